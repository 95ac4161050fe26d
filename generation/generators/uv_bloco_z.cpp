/*
 * Finds the generator for a block Z record id in a static table, whose definitions TuvDocumento
 * turns into class records and later walks to write the records.
 */
#include "generation/generators/uv_bloco_z.h"

#include "generation/generators/uv_documento.h"

namespace tavir {

namespace {

// Block Z: each record with its dependents, in file order.
const TDefinicaoGerador kBlocoZ[] = {
    {.nome = u"TuvContasPagRec", .bloco = u'Z', .id = u"Z020", .dataSet = u"ContasPagRec",
     .dependentes = {{.id = u"Z025", .dataSet = u"ContasPagRecParcelas"}}},
    {.nome = u"TuvResultadoTipoMovimentacao", .bloco = u'Z', .id = u"Z050", .dataSet = u"ResultadoTipoMovimentacao"},
    {.nome = u"TuvCadastroBens", .bloco = u'Z', .id = u"Z200", .dataSet = u"CadastroBens"},
};

} // namespace

const TClasseUtilValidacao *TuvBlocoZ::getUtilValidacao(const QString &pIdRegistro)
{
    static const std::vector<TClasseUtilValidacao> classes = TuvDocumento::classesDe(kBlocoZ);
    // A dependent id such as Z025 gives null, because only the id of each definition is compared.
    return TuvDocumento::classeDoId(kBlocoZ, classes, pIdRegistro);
}

} // namespace tavir
