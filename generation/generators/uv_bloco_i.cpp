#include "generation/generators/uv_bloco_i.h"

#include "generation/generators/geradores_bloco_0.h"
#include "generation/generators/uv_documento.h"

namespace tavir {

namespace {

// Block I: each accounting record with the tree of its dependents, in file order.
const TDefinicaoGerador kBlocoI[] = {
    {.nome = u"TuvEscritaContabilLivAux", .bloco = u'I', .id = u"I012", .dataSet = u"EscritaContabilLivAux",
     .dependentes = {{.id = u"I015", .dataSet = u"EscritaContabilLivAuxCta"}}},
    {.nome = u"TuvEscritaContabilTermoAbert", .bloco = u'I', .id = u"I030", .dataSet = u"EscritaContabilTermoAbert"},
    {.nome = u"TuvPlanoContas", .bloco = u'I', .id = u"I050", .dataSet = u"PlanoContas",
     .dependentes = {{.id = u"I051", .dataSet = u"PlanoContasReferencial"}}},
    {.nome = u"TuvHistoricoPadronizado", .bloco = u'I', .id = u"I075", .dataSet = u"HistoricoPadronizado"},
    {.nome = u"TuvCentroCusto", .bloco = u'I', .id = u"I100", .dataSet = u"CentroCusto"},
    // The signatures first, then the details.
    {.nome = u"TuvSaldoPeriodico", .bloco = u'I', .id = u"I150", .dataSet = u"SaldoPeriodico",
     .dependentes = {{.id = u"I151", .dataSet = u"SaldoPeriodicoAssDigital"}, {.id = u"I155", .dataSet = u"SaldoPeriodicoDetalhe"}}},
    {.nome = u"TuvLancContabil", .bloco = u'I', .id = u"I200", .dataSet = u"LancContabil",
     .dependentes = {{.id = u"I250", .dataSet = u"LancContabilPartidaLanc"}}},
};

} // namespace

const TClasseUtilValidacao *TuvBlocoI::getUtilValidacao(const QString &pIdRegistro)
{
    // Built on the first call and kept, since callers receive pointers into this vector; it runs
    // parallel to kBlocoI, one entry per definition at the same index.
    static const std::vector<TClasseUtilValidacao> classes = TuvDocumento::classesDe(kBlocoI);
    if (pIdRegistro == QLatin1String("I010"))
        return &classeTuvIdentificacao();
    // Only the top-level ids of the table are compared, so I150 is found but its dependents I151
    // and I155 give null.
    return TuvDocumento::classeDoId(kBlocoI, classes, pIdRegistro);
}

} // namespace tavir
