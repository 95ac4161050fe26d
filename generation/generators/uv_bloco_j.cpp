#include "generation/generators/uv_bloco_j.h"

#include "generation/generators/uv_documento.h"

namespace tavir {

namespace {

// Block J: the statements, their lines, then every closing term of the period (built without a
// parent) with its signatories.
const TDefinicaoGerador kBlocoJ[] = {
    {.nome = u"TuvDemonstracaoContabil", .bloco = u'J', .id = u"J005", .dataSet = u"DemonstracaoContabil",
     .dependentes = {{.id = u"J100", .dataSet = u"BalancoPatrimonial"},
                     {.id = u"J150", .dataSet = u"ResultadoExercicio"},
                     {.id = u"J900", .dataSet = u"TermoEncerramentoContabil", .filhos = {{.id = u"J930", .dataSet = u"SignatarioEscrituracao"}},
                      .doPeriodo = true}}},
};

} // namespace

const TClasseUtilValidacao *TuvBlocoJ::getUtilValidacao(const QString &pIdRegistro)
{
    static const std::vector<TClasseUtilValidacao> classes = TuvDocumento::classesDe(kBlocoJ);
    // The closing term is written under the statements.
    if (pIdRegistro == QLatin1String("J900"))
        return &classes[0];
    return TuvDocumento::classeDoId(kBlocoJ, classes, pIdRegistro);
}

} // namespace tavir
