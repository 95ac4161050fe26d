/*
 * Describes the block F documents as a constant table and looks up their generators by record id,
 * with the header records going to the identification generator instead. The vehicle movement has
 * a generator class of its own, whose factories replace the ones derived from the table. While its
 * row is being edited, that generator runs the ordinary document generation and then rebuilds the
 * shared list of lines around the result.
 */
#include "generation/generators/uv_bloco_f.h"

#include "generation/generators/geradores_bloco_0.h"
#include "generation/registros_gerados.h"

namespace tavir {

namespace {

// Row positions matter: the accessors and kIndiceVeiculo index into this table.
const TDefinicaoGerador kBlocoF[] = {
    {.nome = u"TuvSolicitacaoImpressao", .bloco = u'F', .id = u"F025", .dataSet = u"SolicitacaoImpressao",
     .dependentes = {{.id = u"F030", .dataSet = u"DocumentoSolicitado",
                      .filhos = {{.id = u"F035", .dataSet = u"DocumentoLiberado"}}}},
     .cabecalho = u"F020"},
    {.nome = u"TuvCadastroBomba", .bloco = u'F', .id = u"F205", .dataSet = u"CadastroBomba"},
    {.nome = u"TuvCombustivel", .bloco = u'F', .id = u"F210", .dataSet = u"Combustivel",
     .dependentes = {{.id = u"F215", .dataSet = u"CombustivelMovimentacao",
                      .filhos = {{.id = u"F220", .dataSet = u"TanqueMovimentacao",
                                  .filhos = {{.id = u"F225", .dataSet = u"TanqueEntrada"},
                                             {.id = u"F230", .dataSet = u"Encerrante"}}}}}},
     .antes = {{.id = u"F205", .dataSet = u"CadastroBomba", .doPeriodo = true}},
     .cabecalho = u"F200"},
    {.nome = u"TuvVeiculoMovimentacao", .bloco = u'F', .id = u"F255", .dataSet = u"VeiculoMovimentacao"},
};

// Must stay the position of the F255 row; the constructor, both factories and the accessor use it.
constexpr size_t kIndiceVeiculo = 3;

const std::vector<TClasseUtilValidacao> &classesBlocoF()
{
    static const std::vector<TClasseUtilValidacao> v = [] {
        std::vector<TClasseUtilValidacao> c;
        for (const TDefinicaoGerador &d : kBlocoF)
            c.push_back(TuvDocumento::classeDe(d));
        // Both factories are replaced, since either may create the generator and the plain one
        // would miss the gerarClasseZet override.
        c[kIndiceVeiculo].Create = [](TContextoZET *ctx) -> std::unique_ptr<TUtilValidacao> {
            return std::make_unique<TuvVeiculoMovimentacao>(ctx);
        };
        // The string argument is ignored: this generator has no use for a creation value.
        c[kIndiceVeiculo].CreatePar = [](TContextoZET *ctx, const QString &) -> std::unique_ptr<TUtilValidacao> {
            return std::make_unique<TuvVeiculoMovimentacao>(ctx);
        };
        return c;
    }();
    return v;
}

} // namespace

const TClasseUtilValidacao &classeTuvSolicitacaoImpressao() { return classesBlocoF()[0]; }
const TClasseUtilValidacao &classeTuvCadastroBomba() { return classesBlocoF()[1]; }
const TClasseUtilValidacao &classeTuvCombustivel() { return classesBlocoF()[2]; }
const TClasseUtilValidacao &classeTuvVeiculoMovimentacao() { return classesBlocoF()[kIndiceVeiculo]; }

TuvVeiculoMovimentacao::TuvVeiculoMovimentacao(TContextoZET *pContexto) : TuvDocumento(pContexto, kBlocoF[kIndiceVeiculo]) {}

std::unique_ptr<TZetReg> TuvVeiculoMovimentacao::gerarClasseZet(bool pGerarInicioFimBloco)
{
    // Outside editing the ordinary generation is enough, with no F250 and no markers added here.
    if (!emEdicao(DataSetDoc()))
        return TuvDocumento::gerarClasseZet(pGerarInicioFimBloco);
    // The edited movement: its F250 header, then the F255 alone between the markers.
    const QChar bloco(QLatin1Char('F'));
    if (pGerarInicioFimBloco)
        adicionaAberturaBloco(bloco, QLatin1Char('0'));
    std::unique_ptr<TZetReg> objeto;
    {
        // The document's own run clears the list: its lines are taken and put after the header.
        QStringList cabecalho = *RegistrosGerados().RegStrLst();
        // Emptied after the copy, so that the list next holds just the F250 lines; they are then
        // appended to the copy.
        RegistrosGerados().Clear();
        gerarRegistroIdentificacao(QStringLiteral("F250"));
        cabecalho.append(*RegistrosGerados().RegStrLst());
        // Passes false because the opening is already saved in cabecalho and the closing is added
        // below; true would ask for them twice.
        objeto = TuvDocumento::gerarClasseZet(false);
        const QStringList documento = *RegistrosGerados().RegStrLst();
        // The list is rebuilt in its final order: opening if asked for, F250, start marker, F255,
        // end marker. The header and markers are there even when no opening was asked for.
        RegistrosGerados().Clear();
        RegistrosGerados().AddStrings(cabecalho);
        RegistrosGerados().Add(marcaInicioBloco());
        RegistrosGerados().AddStrings(documento);
        RegistrosGerados().Add(marcaFimBloco());
    }
    // Added after the rebuild, so the closing falls outside the markers.
    if (pGerarInicioFimBloco)
        adicionaFechamentoBloco(bloco);
    return objeto;
}

const TClasseUtilValidacao *TuvBlocoF::getUtilValidacao(const QString &pIdRegistro)
{
    // These ids are headers, not roots of kBlocoF, so the search below would not find them.
    if (pIdRegistro == QLatin1String("F020") || pIdRegistro == QLatin1String("F200") || pIdRegistro == QLatin1String("F250"))
        return &classeTuvIdentificacao();
    for (size_t i = 0; i < std::size(kBlocoF); ++i)
        if (pIdRegistro == QString::fromUtf16(kBlocoF[i].id))
            return &classesBlocoF()[i];
    return nullptr;
}

} // namespace tavir
