/*
 * Describes the block D documents as a constant table and looks up their generators by record id.
 * Dependents are nested under their parent, and those without a data set take their values from
 * the parent's object. The classes are made from the table at the first lookup and shared by later
 * ones; no line is written here.
 */
#include "generation/generators/uv_bloco_d.h"

#include "generation/generators/uv_documento.h"

namespace tavir {

namespace {

// Block D: each transport or communication document with the tree of its dependents, in file
// order.
const TDefinicaoGerador kBlocoD[] = {
    // D025 from the document's own object, right after its D020.
    {.nome = u"TuvDocServTransp", .bloco = u'D', .id = u"D020", .dataSet = u"DocServTransp",
     .dependentes = {{.id = u"D025"},
                     {.id = u"D030", .dataSet = u"DocServTranspNFST"},
                     {.id = u"D040", .dataSet = u"DocServTranspItem"},
                     {.id = u"D050", .dataSet = u"DocServTranspCTRodoviario"},
                     {.id = u"D060", .dataSet = u"DocServTranspCTAquaviario"},
                     {.id = u"D070", .dataSet = u"DocServTranspCTAereo"},
                     {.id = u"D080", .dataSet = u"DocServTranspCTMultiMod"},
                     {.id = u"D090", .dataSet = u"DocServTranspCTMultiModMd"},
                     {.id = u"D100", .dataSet = u"DocServTranspFatura", .filhos = {{.id = u"D105", .dataSet = u"DocServTranspFaturaParc"}}},
                     {.id = u"D180", .dataSet = u"DocServTranspCargaTransp"},
                     {.id = u"D185", .dataSet = u"DocServTranspColetaEnt"},
                     {.id = u"D190", .dataSet = u"DocServTranspVeiculoComp"}}},
    {.nome = u"TuvDocBilhete", .bloco = u'D', .id = u"D200", .dataSet = u"DocBilhete",
     .dependentes = {{.id = u"D210", .dataSet = u"DocBilheteBP"},
                     {.id = u"D240", .dataSet = u"DocBilheteResumoDiario", .filhos = {{.id = u"D250", .dataSet = u"DocBilheteResumoDiarioDet"}}}}},
    {.nome = u"TuvDocManifesto", .bloco = u'D', .id = u"D260", .dataSet = u"DocManifesto",
     .dependentes = {{.id = u"D270", .dataSet = u"DocManifestoCidade"}, {.id = u"D280", .dataSet = u"DocManifestoBilhete"}}},
    // The terminals, one D410 from the invoice itself, then each item's D450 and D455.
    {.nome = u"TuvDocNFSC", .bloco = u'D', .id = u"D400", .dataSet = u"DocNFSC",
     .dependentes = {{.id = u"D405", .dataSet = u"DocNFSCTerminalFaturado"},
                     {.id = u"D410"},
                     {.id = u"D450", .dataSet = u"DocNFSCItem", .filhos = {{.id = u"D455"}}}}},
};

} // namespace

// Answers for root records alone: D400 finds the TuvDocNFSC row, while D450 lies inside that row's
// tree and gives null. Callers must therefore test the result.
const TClasseUtilValidacao *TuvBlocoD::getUtilValidacao(const QString &pIdRegistro)
{
    // Initialised once, on the first call, even if several threads arrive together. The vector
    // lives until the program ends, so classes handed out from it can be kept.
    static const std::vector<TClasseUtilValidacao> classes = TuvDocumento::classesDe(kBlocoD);
    // The vector must come from this same table, since the id is known to the table and the class
    // to the vector.
    return TuvDocumento::classeDoId(kBlocoD, classes, pIdRegistro);
}

} // namespace tavir
