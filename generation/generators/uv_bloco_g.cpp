#include "generation/generators/uv_bloco_g.h"

#include "database/datamodules/dm_consulta.h"
#include "generation/generators/geradores_bloco_0.h"
#include "generation/leitura_fluxo.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "platform/dataset/data_set.h"
#include "platform/dataset/field.h"
#include "platform/format/numbers.h"
#include "records/base/campo_classe_zet.h"
#include "records/base/classe_registro.h"
#include "records/base/registro_declarado.h"
#include "rules/interface_registro.h"

#include <cmath>
#include <optional>

namespace tavir {

namespace {

//! The row's UF column equals the substitute UF, both in capitals.
bool mesmaUF(const TDataSet &linha, const QString &coluna, const QString &uf)
{
    const TField *f = linha.FindField(coluna);
    return f && !linha.IsEmpty() && !f->IsNull() && f->AsString().toUpper() == uf.toUpper();
}

//! Copies a column into a value of the record's map, only when the column is not null.
void copiaValor(TRegistroDeclarado &obj, const char16_t *id, const char16_t *campo, const TDataSet &linha, const QString &coluna)
{
    const TField *f = linha.FindField(coluna);
    if (!f || f->IsNull())
        return;
    TColecaoCampos *mapa = obj.InfoCampos(QStringView(id));
    TCampoClasseZet *c = mapa ? mapa->FieldByName(QStringView(campo)) : nullptr;
    if (!c)
        return;
    long double valor = 0;
    if (f->DataType() == TFieldType::ftFMTBcd) {
        const FbNumeric n = f->AsBCD();
        valor = static_cast<long double>(n.unscaled) / static_cast<long double>(format::power10(n.decimals));
    } else {
        valor = f->AsFloat();
    }
    obj.setReal(QStringView(campo), valor);
    c->setIsNull(false);
}

//! G610 of a substitute UF: the three totals of the first row of that UF.
void totaisATDaUF(TuvDocumento &g, TRegistroDeclarado &g610, const TDataSet &linha)
{
    bool achou = false;
    g.percorreLinhas(QStringLiteral("GIEFSTDAATUF"), &linha, [&](TDataSet &uf) {
        if (achou || !mesmaUF(uf, QStringLiteral("T543_UF"), g.ValorCriacao()))
            return;
        achou = true;
        copiaValor(g610, u"G610", u"VL_TOT_PART_DEC", uf, QStringLiteral("T543_VL_TOT_PART_UF_DEC"));
        copiaValor(g610, u"G610", u"VL_TOT_PART_NF", uf, QStringLiteral("T543_VL_TOT_PART_UF_NF"));
        copiaValor(g610, u"G610", u"VL_TOT_AJ_PART", uf, QStringLiteral("T543_VL_TOT_AJ_PART_UF"));
    });
}

//! A column's value in hundredths (cents); none for a null or missing column.
std::optional<qint64> centavos(const TDataSet &linha, const QString &coluna)
{
    const TField *f = linha.FindField(coluna);
    if (!f || f->IsNull())
        return std::nullopt;
    if (f->DataType() == TFieldType::ftFMTBcd) {
        const FbNumeric n = f->AsBCD();
        qint64 v = n.unscaled;
        for (int d = n.decimals; d < 2; ++d)
            v *= 10;
        for (int d = n.decimals; d > 2; --d)
            v /= 10;
        return v;
    }
    return static_cast<qint64>(std::llround(f->AsFloat() * 100.0L));
}

//! Sets a value of the record's map from hundredths, or empties it.
void defineCentavos(TRegistroDeclarado &obj, const char16_t *id, const char16_t *campo, std::optional<qint64> valor)
{
    TColecaoCampos *mapa = obj.InfoCampos(QStringView(id));
    TCampoClasseZet *c = mapa ? mapa->FieldByName(QStringView(campo)) : nullptr;
    if (!c)
        return;
    obj.setReal(QStringView(campo), valor ? static_cast<long double>(*valor) / 100.0L : 0.0L);
    c->setIsNull(!valor);
}

//! G620 of a substitute UF: the totals of the G625 lines of that UF the file carries, the fuels'
//! apart, so that the state's declaration adds up (the per-state table keeps the declared sum of
//! every kind and no invoice or adjustment totals, which would leave the taxpayer's own figures
//! in another state's file). A total none of the lines fills stays empty; the declared one is
//! always written.
void totaisSTDaUF(TuvDocumento &g, TRegistroDeclarado &g620, const TDataSet &linha)
{
    std::optional<qint64> nf, aj, dec, comb;
    const auto soma = [](std::optional<qint64> &total, std::optional<qint64> v) {
        if (v)
            total = total.value_or(0) + *v;
    };
    bool algumaLinha = false;
    g.percorreLinhas(QStringLiteral("GIEFSTDASTUF"), &linha, [&](TDataSet &uf) {
        if (!mesmaUF(uf, QStringLiteral("T545_UF"), g.ValorCriacao()))
            return;
        algumaLinha = true;
        const TField *tipo = uf.FindField(QStringLiteral("T545_IND_TP_ST"));
        const std::optional<qint64> declarado = centavos(uf, QStringLiteral("T545_VL_TOT_DEC_ST"));
        if (tipo && !tipo->IsNull() && tipo->AsInteger() == 3) {
            soma(comb, declarado);
            return;
        }
        soma(nf, centavos(uf, QStringLiteral("T545_VL_TOT_ST_NF")));
        soma(aj, centavos(uf, QStringLiteral("T545_VL_TOT_AJ_ST")));
        soma(dec, declarado);
    });
    defineCentavos(g620, u"G620", u"VL_TOT_ST_NF", nf);
    defineCentavos(g620, u"G620", u"VL_TOT_AJ_ST", aj);
    defineCentavos(g620, u"G620", u"VL_TOT_ST_DEC", dec.value_or(0));
    // A state without lines gets the block's zero lines, the fuels' among them (linhasZeradasST).
    if (!algumaLinha)
        comb = 0;
    // The fuels' total as the period's own G620 keeps it: present once the state has a fuel line.
    defineCentavos(g620, u"G620", u"VL_TOT_ST_COMB", comb);
}

//! How many lines of a record the run has written so far.
qint64 linhasEscritas(TContextoZET *pContexto, const QString &pId)
{
    const TRegistroZET *r = pContexto ? pContexto->Registros().getByIdRegistro(pId) : nullptr;
    return r ? r->QtdRegLidos() : 0;
}

bool ufG615(const TuvDocumento &g, const TRegistroDeclarado &, const TDataSet &linha)
{
    return mesmaUF(linha, QStringLiteral("T543_UF"), g.ValorCriacao());
}

bool ufG625(const TuvDocumento &g, const TRegistroDeclarado &, const TDataSet &linha)
{
    return mesmaUF(linha, QStringLiteral("T545_UF"), g.ValorCriacao());
}

//! A single-record GIEF generator.
constexpr TDefinicaoGerador simples(const char16_t *nome, const char16_t *id, const char16_t *dataSet)
{
    return {.nome = nome, .bloco = u'G', .id = id, .dataSet = dataSet};
}

// The GIEF generators in the block's order, then G600, G610, G620 and the two per-UF variants.
const TDefinicaoGerador kBlocoG[] = {
    simples(u"TuvGIEFDocumento", u"G025", u"GIEFDocumento"),
    simples(u"TuvGIEFCupomRegistrado", u"G030", u"GIEFCupomRegistrado"),
    simples(u"TuvGIEFMapaResumo", u"G050", u"GIEFMapaResumo"),
    simples(u"TuvGIEFISSNaturezaOperacao", u"G200", u"GIEFISSNaturezaOperacao"),
    simples(u"TuvGIEFISSValorAliquota", u"G210", u"GIEFISSValorAliquota"),
    simples(u"TuvGIEFISSOperacoesMunicipio", u"G215", u"GIEFISSOperacoesMunicipio"),
    simples(u"TuvGIEFISSTotalAquisPrest", u"G220", u"GIEFISSTotalAquisPrest"),
    simples(u"TuvGIEFISSSaldoApurado", u"G230", u"GIEFISSSaldoApurado"),
    simples(u"TuvGIEFISSObrigacaoRecFilial", u"G240", u"GIEFISSObrigacaoRecFilial"),
    simples(u"TuvGIEFISSObrigacaoRecolher", u"G260", u"GIEFISSObrigacaoRecolher"),
    simples(u"TuvGIEFISSValorRetidoTomador", u"G270", u"GIEFISSValorRetidoTomador"),
    simples(u"TuvGIEFICMSConsolidadoCFOP", u"G400", u"GIEFICMSConsolidadoCFOP"),
    simples(u"TuvGIEFICMSTotalEntradaSaida", u"G410", u"GIEFICMSTotalEntradaSaida"),
    simples(u"TuvGIEFICMSSaldoApuracao", u"G420", u"GIEFICMSSaldoApuracao"),
    simples(u"TuvGIEFICMSTotalAjuApuracao", u"G430", u"GIEFICMSTotalAjuApuracao"),
    simples(u"TuvGIEFICMSTotalObrigacaoRec", u"G440", u"GIEFICMSTotalObrigacaoRec"),
    {.nome = u"TuvGIEFICMSInterEstadualES", .bloco = u'G', .id = u"G450", .dataSet = u"GIEFICMSInterEstadualES",
     .dependentes = {{.id = u"G460", .dataSet = u"GIEFICMSInterEstadualUF"}}},
    {.nome = u"TuvGIEFSTDADA", .bloco = u'G', .id = u"G600", .dataSet = u"GIEFSTDADA",
     .dependentes = {{.id = u"G605", .dataSet = u"GIEFSTDADAUF"}}},
    {.nome = u"TuvGIEFSTDAAT", .bloco = u'G', .id = u"G610", .dataSet = u"GIEFSTDAAT",
     .dependentes = {{.id = u"G615", .dataSet = u"GIEFSTDAATUF"}}},
    {.nome = u"TuvGIEFSTDAST", .bloco = u'G', .id = u"G620", .dataSet = u"GIEFSTDAST",
     .dependentes = {{.id = u"G625", .dataSet = u"GIEFSTDASTUF"}}},
    {.nome = u"TuvGIEFSTDAAT_OutraUF", .bloco = u'G', .id = u"G610", .dataSet = u"GIEFSTDAAT",
     .dependentes = {{.id = u"G615", .dataSet = u"GIEFSTDAATUF", .condicao = ufG615, .unico = true}},
     .preparoDocumento = totaisATDaUF},
    {.nome = u"TuvGIEFSTDAST_OutraUF", .bloco = u'G', .id = u"G620", .dataSet = u"GIEFSTDAST",
     .dependentes = {{.id = u"G625", .dataSet = u"GIEFSTDASTUF", .condicao = ufG625}},
     .preparoDocumento = totaisSTDaUF},
};

constexpr size_t kQtdGief = 17;
constexpr size_t kIndiceSTDADA = 17;
constexpr size_t kIndiceATOutraUF = 20;
constexpr size_t kIndiceSTOutraUF = 21;

const std::vector<TClasseUtilValidacao> &classesBlocoG()
{
    static const std::vector<TClasseUtilValidacao> v = [] {
        std::vector<TClasseUtilValidacao> c;
        for (const TDefinicaoGerador &d : kBlocoG)
            c.push_back(TuvDocumento::classeDe(d));
        return c;
    }();
    return v;
}

} // namespace

const TClasseUtilValidacao &classeTuvGIEFDocumento() { return classesBlocoG()[0]; }
const TClasseUtilValidacao &classeTuvGIEFCupomRegistrado() { return classesBlocoG()[1]; }
const TClasseUtilValidacao &classeTuvGIEFMapaResumo() { return classesBlocoG()[2]; }
const TClasseUtilValidacao &classeTuvGIEFISSNaturezaOperacao() { return classesBlocoG()[3]; }
const TClasseUtilValidacao &classeTuvGIEFISSValorAliquota() { return classesBlocoG()[4]; }
const TClasseUtilValidacao &classeTuvGIEFISSOperacoesMunicipio() { return classesBlocoG()[5]; }
const TClasseUtilValidacao &classeTuvGIEFISSTotalAquisPrest() { return classesBlocoG()[6]; }
const TClasseUtilValidacao &classeTuvGIEFISSSaldoApurado() { return classesBlocoG()[7]; }
const TClasseUtilValidacao &classeTuvGIEFISSObrigacaoRecFilial() { return classesBlocoG()[8]; }
const TClasseUtilValidacao &classeTuvGIEFISSObrigacaoRecolher() { return classesBlocoG()[9]; }
const TClasseUtilValidacao &classeTuvGIEFISSValorRetidoTomador() { return classesBlocoG()[10]; }
const TClasseUtilValidacao &classeTuvGIEFICMSConsolidadoCFOP() { return classesBlocoG()[11]; }
const TClasseUtilValidacao &classeTuvGIEFICMSTotalEntradaSaida() { return classesBlocoG()[12]; }
const TClasseUtilValidacao &classeTuvGIEFICMSSaldoApuracao() { return classesBlocoG()[13]; }
const TClasseUtilValidacao &classeTuvGIEFICMSTotalAjuApuracao() { return classesBlocoG()[14]; }
const TClasseUtilValidacao &classeTuvGIEFICMSTotalObrigacaoRec() { return classesBlocoG()[15]; }
const TClasseUtilValidacao &classeTuvGIEFICMSInterEstadualES() { return classesBlocoG()[16]; }
const TClasseUtilValidacao &classeTuvGIEFSTDADA() { return classesBlocoG()[kIndiceSTDADA]; }
const TClasseUtilValidacao &classeTuvGIEFSTDAAT() { return classesBlocoG()[18]; }
const TClasseUtilValidacao &classeTuvGIEFSTDAST() { return classesBlocoG()[19]; }
const TClasseUtilValidacao &classeTuvGIEFSTDAAT_OutraUF() { return classesBlocoG()[kIndiceATOutraUF]; }
const TClasseUtilValidacao &classeTuvGIEFSTDAST_OutraUF() { return classesBlocoG()[kIndiceSTOutraUF]; }

void TuvBlocoG::gerarRegistrosBloco()
{
    // G001 and G020 from the query module's identification, ahead of every document. The object
    // is built from the row alone: the identification's own lines are block 0's.
    const auto abre = [&](const TDataSet &linha) {
        const TClasseRegistro *classe = TuvDocumento::classeDoDataSet(linha.Name());
        if (fRegistroAberturaGerado || !classe || linha.IsEmpty())
            return;
        std::unique_ptr<TZetReg> objeto = criaRegistroDoDataSet(*classe, nullptr, linha);
        fRegistroAberturaGerado = true;
        adicionaAberturaBloco(fBloco, QLatin1Char('0'));
        gerarRegistro(static_cast<TRegistroDeclarado &>(*objeto), QStringLiteral("G020"));
    };
    TDMConsulta *consulta = Consulta();
    TDataSet *doc = consulta ? consulta->FindDataSet(QStringLiteral("cdsIdentificacao")) : nullptr;
    if (TLeituraFluxo *fluxo = LeituraFluxo(); fluxo && doc) {
        fluxo->percorre(doc->Name(), nullptr, abre);
    } else if (doc) {
        if (!doc->Active())
            doc->Open();
        abre(*doc);
    }

    for (size_t i = 0; i < kQtdGief; ++i)
        gerarRegistrosClasse(classesBlocoG()[i]);
    if (fUFSubstituto.isEmpty()) {
        for (size_t i = kIndiceSTDADA; i < kIndiceSTDADA + 3; ++i)
            gerarRegistrosClasse(classesBlocoG()[i]);
        return;
    }
    gerarRegistrosClasse(classesBlocoG()[kIndiceATOutraUF], fUFSubstituto);
    const qint64 g620 = linhasEscritas(fContexto, QStringLiteral("G620"));
    const qint64 g625 = linhasEscritas(fContexto, QStringLiteral("G625"));
    gerarRegistrosClasse(classesBlocoG()[kIndiceSTOutraUF], fUFSubstituto);
    // A G620 is never left without its G625 lines: a state the period holds no substitution for
    // declares zero in each of the four kinds, as the public writers do for every state of 0002.
    if (linhasEscritas(fContexto, QStringLiteral("G620")) > g620 && linhasEscritas(fContexto, QStringLiteral("G625")) == g625)
        linhasZeradasST();
}

void TuvBlocoG::linhasZeradasST()
{
    TInterfaceRegistro &ir = *fInterfaceRegistro;
    for (int tipo = 0; tipo < 4; ++tipo) {
        ir.setIdRegistro(QStringLiteral("G625"));
        ir.Clear();
        if (TCampoZET *c = ir.FieldByName(QStringLiteral("UF")))
            c->setAsString(fUFSubstituto.toUpper());
        if (TCampoZET *c = ir.FieldByName(QStringLiteral("IND_TP_ST")))
            c->setAsInteger(tipo);
        if (TCampoZET *c = ir.FieldByName(QStringLiteral("VL_TOT_DEC_ST")))
            c->setAsString(QStringLiteral("0,00"));
        adicionaRegistroGerado();
    }
}

const TClasseUtilValidacao *TuvBlocoG::getUtilValidacao(const QString &pIdRegistro)
{
    if (pIdRegistro == QLatin1String("G020"))
        return &classeTuvIdentificacao();
    for (size_t i = 0; i < kIndiceATOutraUF; ++i)
        if (pIdRegistro == QString::fromUtf16(kBlocoG[i].id))
            return &classesBlocoG()[i];
    return nullptr;
}

const TClasseBloco &TuvBlocoG::classe()
{
    static const TClasseBloco c{QStringLiteral("TuvBlocoG"), QLatin1Char('G'),
                                [](TContextoZET *ctx, TRegistrosGerados *lista, const QString &uf) -> std::unique_ptr<TuvBloco> {
                                    return std::make_unique<TuvBlocoG>(ctx, QLatin1Char('G'), lista, uf);
                                }};
    return c;
}

} // namespace tavir
