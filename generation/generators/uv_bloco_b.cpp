/*
 * Describes the block B documents as a constant table and looks up their generators by record id.
 * A row names a root record, the data set behind it and the nested records that hang from it. The
 * first lookup turns the rows into generator classes and later lookups reuse them. Nothing is
 * written here: the caller gets a class, or null.
 */
#include "generation/generators/uv_bloco_b.h"

#include "generation/generators/uv_documento.h"

namespace tavir {

namespace {

// Block B: each ledger entry, apuração and contract with the tree of its dependents, in file
// order.
const TDefinicaoGerador kBlocoB[] = {
    {.nome = u"TuvLancNFS", .bloco = u'B', .id = u"B020", .dataSet = u"LancNFS",
     .dependentes = {{.id = u"B025", .dataSet = u"LancNFSValorParcial"}}},
    {.nome = u"TuvLancNFSS", .bloco = u'B', .id = u"B030", .dataSet = u"LancNFSS",
     .dependentes = {{.id = u"B035", .dataSet = u"LancNFSSValorParcial"}}},
    {.nome = u"TuvLancCFSReducaoZ", .bloco = u'B', .id = u"B040", .dataSet = u"LancCFSReducaoZ",
     .dependentes = {{.id = u"B045", .dataSet = u"LancCFSReducaoZValorParc"}}},
    {.nome = u"TuvLancMRS", .bloco = u'B', .id = u"B050", .dataSet = u"LancMRS",
     .dependentes = {{.id = u"B055", .dataSet = u"LancMRSValorParcial"}}},
    {.nome = u"TuvLancSIB", .bloco = u'B', .id = u"B350", .dataSet = u"LancSIB"},
    // Each balance: its deductions, each followed by its compensations, then its branches' and
    // its own obligations.
    {.nome = u"TuvISSPeriodoApuracao", .bloco = u'B', .id = u"B400", .dataSet = u"ISSPeriodoApuracao",
     .dependentes = {{.id = u"B405", .dataSet = u"ISSLancamentoDiario"},
                     {.id = u"B450", .dataSet = u"ISSTotalAquisicoes"},
                     {.id = u"B455", .dataSet = u"ISSSaldoApurado",
                      .filhos = {{.id = u"B460", .dataSet = u"ISSDeducao", .filhos = {{.id = u"B465", .dataSet = u"ISSCompensacao"}}},
                                 {.id = u"B475", .dataSet = u"ISSObrigacaoRecFilial"},
                                 {.id = u"B490", .dataSet = u"ISSObrigacaoRecolher"}}}}},
    {.nome = u"TuvISSRegistroContrato", .bloco = u'B', .id = u"B700", .dataSet = u"ISSRegistroContrato"},
};

} // namespace

const TClasseUtilValidacao *TuvBlocoB::getUtilValidacao(const QString &pIdRegistro)
{
    // Built on the first call and kept until the program ends, so a pointer into this vector stays
    // valid after the return.
    static const std::vector<TClasseUtilValidacao> classes = TuvDocumento::classesDe(kBlocoB);
    // The ids are in the table and the classes in the vector, so both are passed. B400 finds its
    // generator, while B405, a mere dependent of B400, gives null.
    return TuvDocumento::classeDoId(kBlocoB, classes, pIdRegistro);
}

} // namespace tavir
