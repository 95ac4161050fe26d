#include "generation/generators/uv_bloco_a.h"

#include "generation/generators/uv_documento.h"

namespace tavir {

namespace {

// Block A: each service document with the tree of its dependents, in file order.
const TDefinicaoGerador kBlocoA[] = {
    {.nome = u"TuvDocNFS", .bloco = u'A', .id = u"A020", .dataSet = u"DocNFS",
     .dependentes = {{.id = u"A035", .dataSet = u"DocNFSNotaConjugada"},
                     {.id = u"A040", .dataSet = u"DocNFSTransporte", .filhos = {{.id = u"A045", .dataSet = u"DocNFSTransporteColetaEnt"}}},
                     {.id = u"A050", .dataSet = u"DocNFSFatura", .filhos = {{.id = u"A055", .dataSet = u"DocNFSFaturaParcela"}}},
                     {.id = u"A200", .dataSet = u"DocNFSItem"}}},
    {.nome = u"TuvDocNFSS", .bloco = u'A', .id = u"A300", .dataSet = u"DocNFSS",
     .dependentes = {{.id = u"A310", .dataSet = u"DocNFSSItem"}}},
    // A355 from the coupon's own object, A365 from each item's.
    {.nome = u"TuvDocCFS", .bloco = u'A', .id = u"A350", .dataSet = u"DocCFS",
     .dependentes = {{.id = u"A355"}, {.id = u"A360", .dataSet = u"DocCFSItem", .filhos = {{.id = u"A365"}}}}},
};

} // namespace

const TClasseUtilValidacao *TuvBlocoA::getUtilValidacao(const QString &pIdRegistro)
{
    static const std::vector<TClasseUtilValidacao> classes = TuvDocumento::classesDe(kBlocoA);
    return TuvDocumento::classeDoId(kBlocoA, classes, pIdRegistro);
}

} // namespace tavir
