/*
 * Describes, as tables, the generators of the identification, of the block 0 registries and of
 * block 9's associated files. Each table entry names a record, its data set and its dependents,
 * and TuvDocumento does the generating; the small functions at the top are hooks that admit a
 * record or adjust it beforehand. The accessors hand out class descriptors built on first use,
 * found by position for the registries and written by hand for the two identification classes.
 * Those two share one list of dependents and differ in how 0002 is filtered.
 */
#include "generation/generators/geradores_bloco_0.h"

#include "periods/matriz_obrigatoriedade.h"
#include "platform/dataset/data_set.h"
#include "platform/dataset/field.h"
#include "records/base/campo_classe_zet.h"
#include "records/base/registro_declarado.h"

namespace tavir {

namespace {

// A column that does not exist, an empty data set and a null value all count as not filled, so a
// condition may name a column without checking for it first.
bool colunaPreenchida(const TDataSet &linha, const char *coluna)
{
    const TField *f = linha.FindField(QLatin1String(coluna));
    return f && !linha.IsEmpty() && !f->IsNull();
}

//! 0035, 0040 and 0045 need the entry-mode indicator and their own first column.
template <const char *Coluna>
bool comIndicadorEd(const TuvDocumento &, const TRegistroDeclarado &, const TDataSet &linha)
{
    // Both columns must be filled: an indicator of its own without T101_IND_ED, or the reverse,
    // leaves the record out.
    return colunaPreenchida(linha, "T101_IND_ED") && colunaPreenchida(linha, Coluna);
}
// These are named arrays because a string literal cannot be passed directly as a template
// argument.
constexpr char kIndRs[] = "T101_IND_RS";
constexpr char kIndCrd[] = "T101_IND_CRD";
constexpr char kAliqDed[] = "T101_ALIQ_DED";

//! Sets a value of the object and marks its entry in the record's map as given.
void forcaInteiro(TRegistroDeclarado &obj, const char16_t *id, const char16_t *campo, const char16_t *propriedade, int valor)
{
    obj.setInteiro(QStringView(propriedade), valor);
    // When the record has no map, or the map lacks the field, the value stays set and the step
    // ends without an error.
    if (TColecaoCampos *mapa = obj.InfoCampos(QStringView(id)))
        if (TCampoClasseZet *c = mapa->FieldByName(QStringView(campo)))
            c->setIsNull(false);
}

// Changes the value just when the obligation matrix is in its GIAM mode; otherwise IND_ARQ keeps
// what the object already holds. The mode is read from the shared instance at generation time, so
// it must be set before the generator runs.
void arquivoGiam(TuvDocumento &, TRegistroDeclarado &obj)
{
    const TMatrizObrigatoriedade &m = TMatrizObrigatoriedade::obtemInstancia();
    if (m.ObrigatoriedadeValidacao() == TObrigatoriedadeValidacao::ovGIAM)
        forcaInteiro(obj, u"0030", u"IND_ARQ", u"IndConteudoArquivo", 7);
}

// Judges the object built from the row, not the row itself, so it needs the object's fields
// already loaded.
bool contabilistaPreenchido(const TuvDocumento &, const TRegistroDeclarado &obj, const TDataSet &)
{
    return !obj.registroNulo();
}

bool daUFSubstituta(const TuvDocumento &g, const TRegistroDeclarado &, const TDataSet &linha)
{
    const TField *uf = linha.FindField(QStringLiteral("T121_UF"));
    // The comparison is exact, including case and blanks, and a data set without T121_UF admits
    // nothing. The value compared is the one the generator received at creation.
    return uf && uf->AsString() == g.ValorCriacao();
}

// The parameter exists so that both identification definitions keep the same records in the same
// order; a record added here appears in both. A null condition leaves 0002 without a filter of its
// own.
std::vector<TNoGeracao> dependentesIdentificacao(TCondicaoGeracao condicao0002)
{
    return {
        {.id = u"0002", .dataSet = u"InscricoesSubstitutas", .condicao = condicao0002},
        {.id = u"0005"},
        {.id = u"0007", .dataSet = u"OutraInscricao"},
        {.id = u"0020", .dataSet = u"EscrituracaoCentralizada"},
        {.id = u"0025", .dataSet = u"BeneficioFiscal"},
        {.id = u"0030", .preparo = arquivoGiam},
        {.id = u"0035", .condicao = comIndicadorEd<kIndRs>},
        {.id = u"0040", .condicao = comIndicadorEd<kIndCrd>},
        {.id = u"0045", .condicao = comIndicadorEd<kAliqDed>},
        {.id = u"0100", .dataSet = u"Contabilista", .condicao = contabilistaPreenchido},
        {.id = u"0120", .dataSet = u"EmitenteAvulso"},
    };
}

// The null id means that the identification itself has no record id in this table; the ids belong
// to its dependents.
const TDefinicaoGerador kIdentificacao{
    .nome = u"TuvIdentificacao", .bloco = u'0', .id = nullptr, .dataSet = u"Identificacao",
    .dependentes = dependentesIdentificacao(nullptr)};

// Differs from the definition above in its name and in keeping just the 0002 of the generator's
// UF.
const TDefinicaoGerador kIdentificacaoOutraUF{
    .nome = u"TuvIdentificacao_OutraUF", .bloco = u'0', .id = nullptr, .dataSet = u"Identificacao",
    .dependentes = dependentesIdentificacao(daUFSubstituta)};

// The registries: a rejected 0150 or 0200 takes its dependents with it; a rejected 0450 does not.
const TDefinicaoGerador kRegistros[] = {
    {.nome = u"TuvParticipante", .bloco = u'0', .id = u"0150", .dataSet = u"Participante",
     .moduloEdicao = TModuloEdicao::Manutencao,
     .dependentes = {{.id = u"0175", .soComPaiAdmitido = true},
                     {.id = u"0180", .dataSet = u"ParticipanteRelacionado", .soComPaiAdmitido = true}}},
    {.nome = u"TuvProduto", .bloco = u'0', .id = u"0200", .dataSet = u"Produto",
     .dependentes = {{.id = u"0205", .dataSet = u"ProdutoAnterior", .soComPaiAdmitido = true},
                     {.id = u"0210", .dataSet = u"ProdutoComponente", .soComPaiAdmitido = true},
                     {.id = u"0215", .soComPaiAdmitido = true}}},
    {.nome = u"TuvNaturezaOperacao", .bloco = u'0', .id = u"0400", .dataSet = u"NaturezaOperacao"},
    {.nome = u"TuvObservacao", .bloco = u'0', .id = u"0450", .dataSet = u"Observacao",
     .dependentes = {{.id = u"0455", .dataSet = u"ObservacaoNorma"},
                     {.id = u"0460", .dataSet = u"ObservacaoDocArrecadacao"},
                     {.id = u"0465", .dataSet = u"ObservacaoDocFiscal"},
                     {.id = u"0470", .dataSet = u"ObservacaoCupomFiscal"}}},
    {.nome = u"TuvArquivoAssociado", .bloco = u'9', .id = u"9020", .dataSet = u"ArquivoAssociado",
     .dependentes = {{.id = u"9030", .dataSet = u"RegistroArquivoAssociado"},
                     {.id = u"9040", .dataSet = u"IdentificacaoSignatario"}}},
};

// The list is built on the first call, after which it does not change, so the returned references
// stay valid. The index is not checked and must lie between 0 and 4.
const TClasseUtilValidacao &classeRegistro(int i)
{
    static const std::vector<TClasseUtilValidacao> classes = [] {
        std::vector<TClasseUtilValidacao> v;
        for (const TDefinicaoGerador &d : kRegistros)
            v.push_back(TuvDocumento::classeDe(d));
        return v;
    }();
    return classes[size_t(i)];
}

} // namespace

// These numbers are row positions in kRegistros: inserting or moving a row there without
// renumbering here would hand out another record's generator.
const TClasseUtilValidacao &classeTuvParticipante() { return classeRegistro(0); }
const TClasseUtilValidacao &classeTuvProduto() { return classeRegistro(1); }
const TClasseUtilValidacao &classeTuvNaturezaOperacao() { return classeRegistro(2); }
const TClasseUtilValidacao &classeTuvObservacao() { return classeRegistro(3); }
const TClasseUtilValidacao &classeTuvArquivoAssociado() { return classeRegistro(4); }

const TClasseUtilValidacao &classeTuvIdentificacao()
{
    // Written by hand so that both factories create a TuvIdentificacao, with its own
    // gerarClasseZet. The text given to the second factory has no use here and is ignored.
    static const TClasseUtilValidacao c{
        QStringLiteral("TuvIdentificacao"),
        [](TContextoZET *ctx) -> std::unique_ptr<TUtilValidacao> { return std::make_unique<TuvIdentificacao>(ctx); },
        [](TContextoZET *ctx, const QString &) -> std::unique_ptr<TUtilValidacao> { return std::make_unique<TuvIdentificacao>(ctx); }};
    return c;
}

const TClasseUtilValidacao &classeTuvIdentificacao_OutraUF()
{
    static const TClasseUtilValidacao c{
        QStringLiteral("TuvIdentificacao_OutraUF"),
        [](TContextoZET *ctx) -> std::unique_ptr<TUtilValidacao> { return std::make_unique<TuvIdentificacao_OutraUF>(ctx, QString()); },
        [](TContextoZET *ctx, const QString &uf) -> std::unique_ptr<TUtilValidacao> {
            // The UF passed here becomes the value that daUFSubstituta compares with; the factory
            // above creates the generator with a null one.
            return std::make_unique<TuvIdentificacao_OutraUF>(ctx, uf);
        }};
    return c;
}

TuvIdentificacao::TuvIdentificacao(TContextoZET *pContexto) : TuvDocumento(pContexto, kIdentificacao) {}

// Lets a derived class bring another definition while keeping this class's gerarClasseZet.
TuvIdentificacao::TuvIdentificacao(TContextoZET *pContexto, const TDefinicaoGerador &pDefinicao)
    : TuvDocumento(pContexto, pDefinicao)
{
}

std::unique_ptr<TZetReg> TuvIdentificacao::gerarClasseZet(bool)
{
    // Never framed: block 0 writes 0000 and 0001 ahead of these lines.
    std::unique_ptr<TZetReg> obj = TuvDocumento::gerarClasseZet(false);
    // The cast is unchecked and relies on TuvDocumento building a TRegistroDeclarado. The pointer
    // does not own the object, so Identificacao() may be used just as long as the caller keeps the
    // returned result; a new run replaces it.
    fIdentificacao = static_cast<TRegistroDeclarado *>(obj.get());
    return obj;
}

TuvIdentificacao_OutraUF::TuvIdentificacao_OutraUF(TContextoZET *pContexto, const QString &pUF)
    : TuvIdentificacao(pContexto, kIdentificacaoOutraUF)
{
    // Must be set before generation starts, since the 0002 condition reads it for each row it
    // tests.
    setValorCriacao(pUF);
}

} // namespace tavir
