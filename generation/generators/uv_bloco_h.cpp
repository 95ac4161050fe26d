/*
 * Ties record H020 and its four dependents to one generator, which TuvDocumento runs from a static
 * definition. Writing the block and looking up H020 both go through the same class record.
 */
#include "generation/generators/uv_bloco_h.h"

namespace tavir {

namespace {

// The dependents run in list order under an H020: all its H030 rows come before the first H040,
// and the H060 rows come last.
const TDefinicaoGerador kInventario{
    .nome = u"TuvInventario", .bloco = u'H', .id = u"H020", .dataSet = u"Inventario",
    .dependentes = {{.id = u"H030", .dataSet = u"InventarioDetalhe"},
                    {.id = u"H040", .dataSet = u"InventarioTotalPossuidor"},
                    {.id = u"H050", .dataSet = u"InventarioTotalTipoItem"},
                    {.id = u"H060", .dataSet = u"InventarioTotalNCM"}}};

} // namespace

const TClasseUtilValidacao &classeTuvInventario()
{
    // classeDe keeps the address of the definition, so kInventario has to stay a static object.
    static const TClasseUtilValidacao c = TuvDocumento::classeDe(kInventario);
    return c;
}

void TuvBlocoH::gerarRegistrosBloco() { gerarRegistrosClasse(classeTuvInventario()); }

const TClasseUtilValidacao *TuvBlocoH::getUtilValidacao(const QString &pIdRegistro)
{
    return pIdRegistro == QLatin1String("H020") ? &classeTuvInventario() : nullptr;
}

const TClasseBloco &TuvBlocoH::classe()
{
    static const TClasseBloco c{QStringLiteral("TuvBlocoH"), QLatin1Char('H'),
                                [](TContextoZET *ctx, TRegistrosGerados *lista, const QString &uf) -> std::unique_ptr<TuvBloco> {
                                    return std::make_unique<TuvBlocoH>(ctx, QLatin1Char('H'), lista, uf);
                                }};
    return c;
}

} // namespace tavir
