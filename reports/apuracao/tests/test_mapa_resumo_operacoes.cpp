// The summary map of operations over a real period: six parts between the terms, fillers to full
// sheets, totals, dashes and headings by kind and direction, one sheet numbering and one run of
// payload pages across the parts, the thousand mode and the notices.

#include "reports/apuracao/mapa_resumo_operacoes.h"
#include "reports/books/gerador_cod_barras.h"
#include "reports/books/termo_livro_fiscal.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "database/datamodules/trabalho_sql.h"
#include "reports/engine/relatorio.h"
#include "reports/engine/tests/verificacao_plano.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/fixture_relatorios/importacao_guardada_teste.h"
#include "tools/testsupport/pdf_teste.h"
#include "tools/testsupport/test_support.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QRegularExpression>
#include <QTextItem>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace tavir::test::test_mapa_resumo_operacoes {
namespace {

// The pattern takes any spacing before the colon because the label is drawn as "FOLHA    :". It
// returns the sheet and total as printed, such as "3/9", or an empty string when the page has no
// such label, so a comparison with an expected number fails instead of crashing.
QString folhaDaPagina(const QString &pTexto)
{
    return QRegularExpression(QStringLiteral("FOLHA\\s*:\\s*(\\d+/\\d+)")).match(pTexto).captured(1);
}

//! What a page draws, as drawn through a painter: texts at their baselines, lines and frames, in
//! millimetres from the paper's top left corner.
class GravadorPaginaMro final : public QPaintDevice
{
public:
    // Ten pixels per millimetre has to agree with metric(): 2970 pixels over 297 mm, or 254 dots
    // per inch. The engine divides by this same constant, so changing one without the other shifts
    // every recorded position.
    static constexpr double kPxPorMm = 10;
    struct TTextoDesenhado
    {
        QString Texto;
        QPointF Mm;
    };
    std::vector<TTextoDesenhado> Textos;
    std::vector<QLineF> Linhas;
    std::vector<QRectF> Caixas;

    // The page is drawn once, during construction, and the painter is closed before the
    // constructor ends, so the three lists are complete as soon as the object exists. They are
    // declared before m_motor and are therefore already built when drawing reaches them.
    explicit GravadorPaginaMro(const TPlanoRelatorio &pPlano, int pPagina) : m_motor(*this)
    {
        QPainter p(this);
        pPlano.desenhaPagina(p, pPagina, kPxPorMm);
    }
    // QPaintDevice asks for the engine through a const method but hands out a non-const pointer,
    // which is why m_motor is mutable.
    QPaintEngine *paintEngine() const override { return &m_motor; }

    //! The baselines (mm from the top) of a text, in drawing order.
    std::vector<double> topos(const QString &pTexto) const
    {
        std::vector<double> y;
        for (const TTextoDesenhado &t : Textos)
            if (t.Texto == pTexto)
                y.push_back(t.Mm.y());
        return y;
    }

protected:
    // Describes an A4 sheet in landscape at 254 dots per inch. Font sizes given in points are
    // turned into pixels through these resolutions, so they affect the text that is recorded as
    // well as the page size.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return 2970;
        case PdmHeight: return 2100;
        case PdmWidthMM: return 297;
        case PdmHeightMM: return 210;
        case PdmNumColors: return 256;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 254;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return QPaintDevice::metric(m);
        }
    }

private:
    // Records drawing calls instead of producing pixels. Declaring all features keeps QPainter
    // from emulating operations by breaking them into other primitives. State changes are ignored,
    // so the coordinates are taken as plain device pixels: a translation or scale set on the
    // painter would not show in the recorded positions.
    class Motor final : public QPaintEngine
    {
    public:
        explicit Motor(GravadorPaginaMro &g) : QPaintEngine(QPaintEngine::AllFeatures), m_g(g) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        // Pictures and polygons are dropped, since the tests using this recorder measure texts,
        // lines and frames.
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        Type type() const override { return QPaintEngine::User; }
        void drawTextItem(const QPointF &p, const QTextItem &t) override { m_g.Textos.push_back({t.text(), p / kPxPorMm}); }
        void drawLines(const QLineF *l, int n) override
        {
            for (int i = 0; i < n; ++i)
                m_g.Linhas.emplace_back(l[i].p1() / kPxPorMm, l[i].p2() / kPxPorMm);
        }
        void drawRects(const QRectF *r, int n) override
        {
            for (int i = 0; i < n; ++i)
                m_g.Caixas.emplace_back(r[i].topLeft() / kPxPorMm, r[i].size() / kPxPorMm);
        }
        // A frame may reach the engine as a path instead of a rectangle. Its bounding box goes
        // into the same list, so the checks on Caixas do not depend on which call drew it.
        void drawPath(const QPainterPath &p) override
        {
            const QRectF r = p.boundingRect();
            m_g.Caixas.emplace_back(r.topLeft() / kPxPorMm, r.size() / kPxPorMm);
        }

    private:
        GravadorPaginaMro &m_g;
    };
    mutable Motor m_motor;
};

//! Millimetres of one unit of the grid (1/96 inch).
constexpr double kMmPorUnidadeMro = 25.4 / 96;

//! Where the vertical strokes cross the row of pixels pYUnidades units below the top margin of
//! 18 mm, in units from the left margin of 15 mm: the centre of each run of dark pixels.
std::vector<double> tracosVerticais(const QImage &pPagina, double pYUnidades)
{
    // The scale comes from the image width over the 297 mm of the landscape sheet, so the function
    // works at whatever resolution the page was rendered.
    const double pxPorMm = pPagina.width() / 297.0;
    // For an image 2970 pixels wide, 73 units give 18 + 73 × 0.2646 = 37.31 mm, which is pixel row
    // 373.
    const int y = int(std::lround((18 + pYUnidades * kMmPorUnidadeMro) * pxPorMm));
    std::vector<double> x;
    int inicio = -1;
    // The loop runs one step past the last pixel, where escuro is false without reading the image.
    // That extra step closes a dark run touching the right edge, which would otherwise be lost.
    for (int i = 0; i <= pPagina.width(); ++i) {
        const bool escuro = i < pPagina.width() && qGray(pPagina.pixel(i, y)) < 128;
        if (escuro && inicio < 0)
            inicio = i;
        if (!escuro && inicio >= 0) {
            // Dark pixels 332 and 333 at ten pixels per millimetre have their centre at 332.5, or
            // 33.25 mm. Less the 15 mm margin that is 18.25 mm, about 69 units: the right limit of
            // the first column.
            x.push_back(((inicio + i - 1) / 2.0 / pxPorMm - 15) / kMmPorUnidadeMro);
            inicio = -1;
        }
    }
    return x;
}

void esperaPosicoes(const std::vector<double> &pVistas, const std::vector<double> &pEsperadas)
{
    // The sizes must match before the loop indexes both lists. A failed ASSERT leaves this helper
    // only; the calling test goes on with its next row. The tolerance below is one unit, about
    // 0.26 mm.
    ASSERT_EQ(pVistas.size(), pEsperadas.size()) << ::testing::PrintToString(pVistas);
    for (size_t i = 0; i < pVistas.size(); ++i)
        EXPECT_NEAR(pVistas[i], pEsperadas[i], 1.0) << i;
}

// Holds what is costly to build and is shared by the tests of the fixture: the imported period and
// the lookup lists. Tests change the summary lines of this one period, so
// MapaResumoOperacoes::SetUp has to clear them each time.
class AmbienteMapaOperacoes
{
public:
    // The order matters: the import needs the fixture, opening needs the imported movement's
    // number, and the lists are built on the data module of the opened fixture.
    void prepara()
    {
        fixture = std::make_unique<fixture::TFixtureRelatorios>(tempDir() + QStringLiteral("/mapas_operacoes"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO), fixture::TFixtureRelatorios::semBanco);
        movimento = fixture::importaGuardado(*fixture, fixture::arquivoRegistrosMarco2015(testDataDir()));
        fixture->abre(movimento);
        combos = std::make_unique<TDMCombos>(&fixture->dm());
        combos->DataModuleCreate();
        // Adds one known operation code to the entries list and one to the exits list. Parts 3 to
        // 6 look their descriptions up here; a code left out, such as XX99, serves to test the
        // empty description.
        for (const auto &[lista, codigo, nome] : {std::tuple{"mdtNOPICMSCFOPEntradas", "CP01", "COMPRAS PARA COMERCIALIZAÇÃO"},
                                                  std::tuple{"mdtNOPICMSCFOPSaidas", "VD01", "VENDAS DE MERCADORIAS"}}) {
            TMemData *l = combos->Lista(QLatin1String(lista));
            if (!l)
                continue;
            l->Append();
            l->FieldByName(QStringLiteral("CODIGOALFA")).setAsString(QLatin1String(codigo));
            l->FieldByName(QStringLiteral("DESCRICAO")).setAsString(QString::fromUtf8(nome));
            l->Post();
        }
    }
    // The lists were built on the fixture's data module, so they are released before it.
    void encerra()
    {
        combos.reset();
        fixture.reset();
    }
    std::unique_ptr<fixture::TFixtureRelatorios> fixture;
    std::unique_ptr<TDMCombos> combos;
    int movimento = 0;
};

// Keeps the composite, the plan made from it and the path of the PDF together. Pdf stays empty
// when documento() is called without a file name.
struct TDocumento
{
    TRelatorioComposto Composto;
    TPlanoRelatorio Plano;
    QString Pdf;
};

//! A summary line: kind, direction, day, operation code and amounts (every amount the same).
struct TLinhaResumo
{
    int resumo;
    int operacao;
    int dia;
    QString cop;
    // In hundredths: 1000 is stored as 10,00.
    qint64 valor = 1000;
};

class MapaResumoOperacoes : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ambiente = AmbienteCompartilhado<AmbienteMapaOperacoes>::obtem(); }

    // Leaves the shared period without summary lines or footer data. Tests that loop over cases
    // call it again by hand at the start of each case, so that lines of the previous case do not
    // add to the totals.
    void SetUp() override
    {
        ASSERT_NE(ambiente, nullptr);
        fx().limpaRodape(ambiente->movimento);
        executaSql(QStringLiteral("delete from T383_ICMSMAPARESUMO where T000_MOVIMENTO = :M"), {{"M", ambiente->movimento}});
        // The summary lines are inserted under period row 900. That row is not deleted between
        // tests, hence the check before inserting it a second time.
        if (!trabalho::TComando(dm().sqlCon).existe(QStringLiteral("select 1 from T382_ICMSPERIODOAPURACAO where T000_MOVIMENTO = :M and T001_SEQUENCIAL = 900"),
                                                    {{"M", ambiente->movimento}}))
            executaSql(QStringLiteral("insert into T382_ICMSPERIODOAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL) values (:M, 900)"), {{"M", ambiente->movimento}});
        // The counter forms part of each inserted line's key. It can restart from zero because the
        // lines that used those numbers have just been deleted.
        m_incremento = 0;
    }

    static fixture::TFixtureRelatorios &fx() { return *ambiente->fixture; }
    static TDM &dm() { return fx().dm(); }

    // Each statement runs in a transaction of its own and is confirmed before returning, so the
    // data is committed by the time the map or the generation reads it.
    void executaSql(const QString &pSql, trabalho::Parametros pParametros)
    {
        trabalho::TTransacao tr(dm().sqlCon);
        trabalho::TComando(dm().sqlCon).executa(pSql, pParametros);
        tr.confirma();
    }

    // The amount of the line goes to five columns, while the four substitution amounts and the
    // advance get fixed, distinct values from 1,01 to 5,05. A column taken from the wrong field
    // therefore prints a recognisable number. The document count is 2 on every line.
    void linha(const TLinhaResumo &l)
    {
        const FbNumeric v{l.valor, 2};
        executaSql(QStringLiteral("insert into T383_ICMSMAPARESUMO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T383_IND_MRO, T383_IND_OPER, "
                                  "T383_DT_DOC, T383_COP, T383_QTD_LCTO, T383_VL_CONT, T383_VL_OP_ISS, T383_VL_BC_ICMS, T383_VL_ICMS, "
                                  "T383_VL_ST_FNT, T383_VL_ST_ENT, T383_VL_ST_UF, T383_VL_ST_OE, T383_VL_AT, T383_VL_IPI) values (:M, 900, :K, "
                                  ":MRO, :OPER, :DT, :COP, 2, :V, :V, :V, :V, :FNT, :ENT, :UF, :OE, :AT, :V)"),
                   {{"M", ambiente->movimento}, {"K", ++m_incremento}, {"MRO", l.resumo}, {"OPER", l.operacao}, {"DT", QDate(2015, 3, l.dia)},
                    {"COP", l.cop}, {"V", v}, {"FNT", FbNumeric{101, 2}}, {"ENT", FbNumeric{202, 2}},
                    {"UF", FbNumeric{303, 2}}, {"OE", FbNumeric{404, 2}}, {"AT", FbNumeric{505, 2}}});
    }
    // Days cycle through 1 to 28, and codes and amounts grow with the index, so lines stay
    // distinguishable. Index 29, for instance, gives day 2, code "0029" and 10,29 with the default
    // amount.
    void linhas(int n, int pResumo, int pOperacao, qint64 pValor = 1000)
    {
        for (int i = 0; i < n; ++i)
            linha({pResumo, pOperacao, 1 + i % 28, QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')), pValor + i});
    }

    std::unique_ptr<TMapaResumoOperacoes> mapa() { return std::make_unique<TMapaResumoOperacoes>(&dm(), ambiente->combos.get()); }

    // Prepara() has to come first, because composing asks the map for its parts and compoe()
    // throws on a map that was not prepared. The callback keeps a reference to pMapa, so the map
    // must outlive any further use of the composite. The PDF is written only when a name is given.
    std::unique_ptr<TDocumento> documento(TMapaResumoOperacoes &pMapa, const QString &pPdf = {})
    {
        auto d = std::make_unique<TDocumento>();
        pMapa.Prepara();
        d->Composto.OnAddReports = [&pMapa](TRelatorioComposto &c) { pMapa.compoe(c); };
        d->Plano = d->Composto.prepara();
        if (!pPdf.isEmpty()) {
            d->Pdf = tempDir() + QLatin1Char('/') + pPdf;
            renderizaPDF(d->Plano, d->Pdf);
        }
        return d;
    }

    // Stores a generation for the period from the lines present at that moment. Tests that read
    // symbols or payload pages call it after inserting their lines and before preparing the map.
    int gera() { return fx().gravaGeracaoDoMovimento(ambiente->movimento); }

    static inline AmbienteMapaOperacoes *ambiente = nullptr;
    int m_incremento = 0;
};

// Part, kind and direction in the member table's order.
constexpr int kResumo[6] = {2, 2, 1, 1, 0, 0};
// Index p stands for part p + 1. Kind 2 is the daily summary, 1 the summary by operation and 0 the
// one by day and operation; direction 0 is entries and 1 is exits. Index 3 gives kind 1 and
// direction 1: part 4, exits by operation.
constexpr int kOperacao[6] = {0, 1, 0, 1, 0, 1};

TEST(MapaResumoOperacoesMembros, PartesELimites)
{
    for (int p = 0; p < 6; ++p) {
        const TMembroMapaResumoOperacoes &m = kPartesMapaResumoOperacoes[size_t(p)];
        EXPECT_EQ(m.Parte, p + 1);
        EXPECT_EQ(int(m.Resumo), kResumo[p]);
        EXPECT_EQ(m.Operacao, kOperacao[p]);
    }
    // Twelve limits enclose eleven columns, with column n running from limit n - 1 to limit n.
    // Column 2, for example, goes from 69 to 206 units.
    EXPECT_EQ(kLimitesMapaResumoOperacoes, (std::array<int, 12>{0, 69, 206, 291, 373, 455, 536, 625, 715, 810, 892, 972}));
    EXPECT_EQ(TMapaResumoOperacoes::DescricaoTipoImposto(QLatin1Char('I')), QStringLiteral("Simples Nacional"));
    EXPECT_EQ(TMapaResumoOperacoes::DescricaoTipoImposto(QLatin1Char('D')), QStringLiteral("ICMS/IPI"));
}

TEST_F(MapaResumoOperacoes, PeriodoSemLinhas)
{
    auto m = mapa();
    auto d = documento(*m, QStringLiteral("mro_vazio.pdf"));
    EXPECT_TRUE(m->FlagRelatorioVazio);
    // A part without lines still takes one sheet, so the document has the opening term, six sheets
    // and the closing term.
    EXPECT_EQ(m->TotalFolhas(), 8);
    ASSERT_EQ(d->Plano.quantidadePaginas(), 8);
    const char *subtitulos[] = {"RESUMO DIÁRIO", "RESUMO DIÁRIO", "RESUMO POR OPERAÇÃO", "RESUMO POR OPERAÇÃO", "RESUMO DIÁRIO POR OPERAÇÃO",
                                "RESUMO DIÁRIO POR OPERAÇÃO"};
    for (int p = 1; p <= 8; ++p) {
        SCOPED_TRACE(p);
        const QString t = textoPdf(d->Pdf, p);
        EXPECT_TRUE(t.contains(TMapaResumoOperacoes::kSemConteudo));
        EXPECT_EQ(folhaDaPagina(t), QStringLiteral("%1/8").arg(p));
        // Pages 1 and 8 are the terms, which have no map heading. Page p holds part p - 1, whose
        // subtitle is at index p - 2. Without lines there is no totals row either, hence no
        // "TOTAL" on these sheets.
        if (p > 1 && p < 8) {
            EXPECT_TRUE(t.contains(QStringLiteral("MAPA-RESUMO DE OPERAÇÕES")));
            EXPECT_TRUE(t.contains(QString::fromUtf8(subtitulos[p - 2])));
            EXPECT_TRUE(t.contains(QStringLiteral("NOME EMPRESARIAL:")));
            EXPECT_FALSE(t.contains(QStringLiteral("TOTAL")));
        }
    }
    EXPECT_TRUE(textoPdf(d->Pdf, 1).contains(QStringLiteral("TERMO DE ABERTURA DE MAPA FISCAL")));
    const QString fim = textoPdf(d->Pdf, 8);
    EXPECT_TRUE(fim.contains(QStringLiteral("TERMO DE ENCERRAMENTO DE MAPA FISCAL")));
    EXPECT_TRUE(fim.contains(QStringLiteral("CONTÉM 8 FOLHAS"))) << fim.toStdString();
    // The single sheet of an empty part is made up entirely of filler rows, 28 of them.
    for (int p = 1; p <= 6; ++p)
        EXPECT_EQ(m->Parte(p).cdsImpressao.RecordCount(), 28);
}

TEST_F(MapaResumoOperacoes, CabecalhoMaisAltoNaPrimeiraFolhaDaParte1)
{
    // Part 1 takes two sheets; parts 2 to 6 one each.
    linhas(30, 2, 0);
    auto m = mapa();
    auto d = documento(*m);
    // Thirty lines and their totals row make 31 rows, more than the 28 of one sheet, so part 1
    // takes two: 1 + 2 + 5 + 1 = 9.
    ASSERT_EQ(m->TotalFolhas(), 9);
    ASSERT_EQ(d->Plano.quantidadePaginas(), 9);
    verificaRelatorio(d->Plano, QStringLiteral("mapa_resumo_operacoes"), 1);
    const double u = kMmPorUnidadeMro;
    struct Caso
    {
        int pagina;           // 0-based page of the document
        double desce;         // how far the header's contents sit below the top margin, in units
        double cabecalho;     // the header band's height, in units
        const char *subtitulo;
        const char *folha;
        bool total;
    } const casos[] = {
        {1, 30, 115, "ENTRADAS E AQUISIÇÕES: RESUMO DIÁRIO", "2/9", false},
        {2, 0, 85, "ENTRADAS E AQUISIÇÕES: RESUMO DIÁRIO", "3/9", true},
        {3, 0, 85, "SAÍDAS E PRESTAÇÕES: RESUMO DIÁRIO", "4/9", false},
    };
    std::map<int, double> titulo, rotuloFolha;
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.pagina);
        const GravadorPaginaMro g(d->Plano, k.pagina);
        // The header prints once, with its frame k.desce units below the top margin.
        const std::vector<double> t = g.topos(QStringLiteral("MAPA-RESUMO DE OPERAÇÕES"));
        ASSERT_EQ(t.size(), 1u);
        titulo[k.pagina] = t[0];
        EXPECT_EQ(g.topos(QString::fromUtf8(k.subtitulo)).size(), 1u);
        EXPECT_EQ(g.topos(QStringLiteral("NOME EMPRESARIAL:")).size(), 1u);
        const std::vector<double> f = g.topos(QStringLiteral("FOLHA    :"));
        ASSERT_EQ(f.size(), 1u);
        rotuloFolha[k.pagina] = f[0];
        std::vector<QRectF> quadro, linhasGrade, rodape;
        // Only boxes as wide as the whole band are wanted. The band measures 972 units, about 257
        // mm, so the 250 mm limit leaves out the narrower cells. The kept boxes are told apart by
        // height: about 22.2 mm for the header frame, 4.5 mm for a grid row and 26.5 mm for the
        // footer.
        for (const QRectF &c : g.Caixas) {
            if (c.width() < 250)
                continue;
            if (std::abs(c.height() - 84 * u) < 0.2)
                quadro.push_back(c);
            else if (std::abs(c.height() - 17 * u) < 0.2)
                linhasGrade.push_back(c);
            else if (std::abs(c.height() - 100 * u) < 0.2)
                rodape.push_back(c);
        }
        ASSERT_EQ(quadro.size(), 1u);
        EXPECT_NEAR(quadro[0].top(), 18 + k.desce * u, 0.1);
        EXPECT_NEAR(quadro[0].left(), 15, 0.1);
        // 28 rows under the header band, then the footer right below them.
        ASSERT_EQ(linhasGrade.size(), 28u);
        EXPECT_NEAR(linhasGrade.front().top(), 18 + k.cabecalho * u, 0.1);
        EXPECT_NEAR(linhasGrade.back().bottom(), 18 + (k.cabecalho + 28 * 17) * u, 0.1);
        ASSERT_EQ(rodape.size(), 1u);
        EXPECT_NEAR(rodape[0].top(), linhasGrade.back().bottom(), 0.2);
        // The first sheet is the tight one: 115 + 28 × 17 + 100 = 691 units, which end at 18 +
        // 182.8 = 200.8 mm, just above the 201 mm allowed. A taller header, row or footer there
        // would break this limit.
        EXPECT_LE(rodape[0].bottom(), 210 - 9);
        const QString texto = d->Plano.textoPagina(k.pagina);
        EXPECT_EQ(folhaDaPagina(texto), QString::fromLatin1(k.folha));
        // The totals row belongs to the last sheet of a part that has lines. The first sheet of
        // part 1 goes on to another, and part 2 is empty, so neither prints it.
        EXPECT_EQ(texto.contains(QStringLiteral("TOTAL")), k.total);
    }
    // Every content of the first sheet's header sits 30 units lower; later sheets and parts
    // print the 85-unit header at the top margin.
    EXPECT_NEAR(titulo[1] - titulo[2], 30 * u, 0.05);
    EXPECT_NEAR(titulo[2], titulo[3], 0.01);
    EXPECT_NEAR(rotuloFolha[1] - rotuloFolha[2], 30 * u, 0.05);
    EXPECT_NEAR(rotuloFolha[2], rotuloFolha[3], 0.01);
    // The first sheet holds rows 1 to 28 and the second goes on with rows 29 and 30 and the
    // totals row: the dates printed in the first column.
    const QRegularExpression data(QStringLiteral("^\\d\\d/03/2015$"));
    for (const auto &[pagina, datas] : {std::pair{1, 28}, std::pair{2, 2}}) {
        const GravadorPaginaMro g(d->Plano, pagina);
        int n = 0;
        // Counts the dates that start left of the first column's right limit, about 33.3 mm from
        // the paper's edge. The anchored pattern also leaves out longer texts that merely contain
        // a date.
        for (const auto &t : g.Textos)
            n += t.Mm.x() < 15 + 69 * u && data.match(t.Texto).hasMatch();
        EXPECT_EQ(n, datas) << pagina;
    }
    // Rows count from 0 and columns from 1, so row 30 is the totals row after the thirty lines.
    // Amounts from 10,00 to 10,29 add up to 304,35.
    EXPECT_TRUE(d->Plano.textoPagina(2).contains(m->Parte(1).textoCelula(30, 4))) << "totals row on the second sheet";
}

TEST_F(MapaResumoOperacoes, SeparadoresDasColunasNaPaginaDesenhada)
{
    // The period is left empty on purpose: fillers print no cell text, whose dark pixels would be
    // taken for vertical strokes in the grid rows.
    auto m = mapa();
    auto d = documento(*m);
    ASSERT_EQ(d->Plano.quantidadePaginas(), 8);
    // The column limits, in units from the band's left edge, with the frame at both ends.
    const std::vector<double> todos = {0, 69, 206, 291, 373, 455, 536, 625, 715, 810, 892, 972};
    // Under "SUBSTITUIÇÃO" (the upper heading row) columns 8 and 9 share one cell.
    std::vector<double> semSubstituicao = todos;
    // Index 8 is the limit at 715 units, between columns 8 and 9.
    semSubstituicao.erase(semSubstituicao.begin() + 8);
    struct Caso
    {
        int pagina;
        // The heading rows are found from desce and the grid rows from cabecalho, since the first
        // sheet's header sits lower and its band is taller. The pages are the first sheets of
        // parts 1, 2 and 6.
        double desce, cabecalho;
    } const casos[] = {{1, 30, 115}, {2, 0, 85}, {6, 0, 85}};
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.pagina);
        const QImage img = renderizaImagem(d->Plano, k.pagina, 254);
        {
            SCOPED_TRACE("upper heading row");
            esperaPosicoes(tracosVerticais(img, k.desce + 43), semSubstituicao);
        }
        {
            SCOPED_TRACE("lower heading row");
            esperaPosicoes(tracosVerticais(img, k.desce + 79), todos);
        }
        // First, middle and last rows of the sheet. Adding 8.5 units reads each one at half its
        // height of 17, away from the horizontal lines; row 13 of the first sheet is read at 115 +
        // 221 + 8.5 = 344.5 units.
        for (int linha : {0, 13, 27}) {
            SCOPED_TRACE(linha);
            esperaPosicoes(tracosVerticais(img, k.cabecalho + linha * 17 + 8.5), todos);
        }
    }
}

TEST_F(MapaResumoOperacoes, LinhasTotaisEComplementares)
{
    struct Caso
    {
        // The totals row takes a place like any line, and fillers complete the last sheet. With 27
        // lines the total fills row 28 and nothing is added; with 28 it falls alone on a second
        // sheet, followed by 27 fillers; with 56 it opens a third.
        int linhas, folhas, complementares;
    } const casos[] = {{1, 1, 26}, {27, 1, 0}, {28, 2, 27}, {56, 3, 27}};
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.linhas);
        SetUp();
        linhas(k.linhas, 2, 0);
        auto m = mapa();
        m->Prepara();
        const TParteMapaResumoOperacoes &p = m->Parte(1);
        EXPECT_EQ(p.Folhas(), k.folhas);
        // Two terms, the sheets of part 1 and one sheet for each of the other five parts.
        EXPECT_EQ(m->TotalFolhas(), 2 + k.folhas + 5);
        const auto &l = p.cdsImpressao.Linhas;
        ASSERT_EQ(int(l.size()), k.folhas * 28);
        const TLinhaMapaResumoOperacoes &t = l[size_t(k.linhas)];
        EXPECT_EQ(t.Tipo, tipo_mapa_operacoes::Total);
        EXPECT_EQ(t.Sequencial, k.linhas + 1);
        qint64 soma = 0;
        for (int i = 0; i < k.linhas; ++i) {
            EXPECT_EQ(l[size_t(i)].Tipo, tipo_mapa_operacoes::Dado);
            // With 56 lines the inserted days start again at 1 after day 28, so the dates come out
            // in ascending order only if the map sorts them. The first row has no predecessor and
            // is compared with the first day of the month.
            EXPECT_GE(l[size_t(i)].DT_DOC, i > 0 ? l[size_t(i - 1)].DT_DOC : QDate(2015, 3, 1));
            soma += l[size_t(i)].VL_CONT;
        }
        EXPECT_EQ(t.VL_CONT, soma);
        EXPECT_EQ(t.QTD_LCTO, 2 * k.linhas);
        EXPECT_EQ(t.VL_ST_FNT, 101 * k.linhas);
        int complementares = 0;
        for (const auto &x : l)
            complementares += x.Tipo == tipo_mapa_operacoes::Complementar;
        EXPECT_EQ(complementares, k.complementares);
        EXPECT_FALSE(m->FlagRelatorioVazio);
        EXPECT_EQ(m->AvisoValores(), QString());
    }
}

TEST_F(MapaResumoOperacoes, TracosTitulosEOperacoesPorParte)
{
    // One line for each pair of kind and direction, so every part gets exactly one line, then its
    // totals row, then fillers.
    for (int p = 0; p < 6; ++p)
        linha({kResumo[p], kOperacao[p], 3, kOperacao[p] ? QStringLiteral("VD01") : QStringLiteral("CP01"), 1000});
    auto m = mapa();
    auto d = documento(*m, QStringLiteral("mro_partes.pdf"));
    // Columns 8 and 9 take different fields by direction: 1,01 and 2,02 on entries, 3,03 and 4,04
    // on exits. Column 10, the advance, has an amount on entries and a dash on exits, in its
    // heading too. Daily parts print a dash for the operation, and parts by operation print one
    // for the date.
    struct Caso
    {
        int parte;
        const char *col1, *col2, *col8, *col9, *col10, *total1, *tit7, *tit10;
    } const casos[] = {
        {1, "03/03/2015", "-", "1,01", "2,02", "5,05", "TOTAL", "ICMS CREDITADO", "ANTECIPAÇÃO"},
        {2, "03/03/2015", "-", "3,03", "4,04", "-", "TOTAL", "ICMS DEBITADO", "-"},
        {3, "-", "COMPRAS PARA COMERCIALIZAÇÃO", "1,01", "2,02", "5,05", "TOTAL", "ICMS CREDITADO", "ANTECIPAÇÃO"},
        {4, "-", "VENDAS DE MERCADORIAS", "3,03", "4,04", "-", "TOTAL", "ICMS DEBITADO", "-"},
        {5, "03/03/2015", "COMPRAS PARA COMERCIALIZAÇÃO", "1,01", "2,02", "5,05", "TOTAL", "ICMS CREDITADO", "ANTECIPAÇÃO"},
        {6, "03/03/2015", "VENDAS DE MERCADORIAS", "3,03", "4,04", "-", "TOTAL", "ICMS DEBITADO", "-"},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.parte);
        const TParteMapaResumoOperacoes &p = m->Parte(k.parte);
        EXPECT_EQ(p.textoCelula(0, 1), QString::fromUtf8(k.col1));
        EXPECT_EQ(p.textoCelula(0, 2), QString::fromUtf8(k.col2));
        EXPECT_EQ(p.textoCelula(0, 4), QStringLiteral("10,00"));
        EXPECT_EQ(p.textoCelula(0, 8), QString::fromUtf8(k.col8));
        EXPECT_EQ(p.textoCelula(0, 9), QString::fromUtf8(k.col9));
        EXPECT_EQ(p.textoCelula(0, 10), QString::fromUtf8(k.col10));
        // The totals row: "TOTAL" first, no description, the advance dash kept on exits.
        EXPECT_EQ(p.textoCelula(1, 1), QString::fromUtf8(k.total1));
        // In the totals row the operation column is blank in parts that list operations, while the
        // daily parts keep the dash they print on every line.
        EXPECT_EQ(p.textoCelula(1, 2), p.Membro.ComOperacao() ? QString() : QStringLiteral("-"));
        EXPECT_EQ(p.textoCelula(1, 10), QString::fromUtf8(k.col10));
        // Fillers print nothing.
        for (int c = 1; c <= 11; ++c)
            EXPECT_EQ(p.textoCelula(2, c), QString());
        EXPECT_EQ(p.titulo(7).second, QString::fromUtf8(k.tit7));
        EXPECT_EQ(p.titulo(10).second, QString::fromUtf8(k.tit10));
        // The opening term is page 1 of the PDF, so part n with a single sheet is on page n + 1.
        const QString t = textoPdf(d->Pdf, k.parte + 1);
        EXPECT_TRUE(t.contains(QString::fromUtf8(k.tit7)));
        EXPECT_TRUE(t.contains(QStringLiteral("SUBSTITUIÇÃO")));
        if (p.Membro.ComOperacao()) {
            EXPECT_TRUE(t.contains(QString::fromUtf8(k.col2)));
        }
    }
    // An operation missing from the list prints an empty description.
    SetUp();
    linha({1, 0, 3, QStringLiteral("XX99"), 1000});
    auto m2 = mapa();
    m2->Prepara();
    EXPECT_EQ(m2->Parte(3).textoCelula(0, 2), QString());
}

TEST_F(MapaResumoOperacoes, PaginasDeCargaContinuamEntreAsPartes)
{
    // Parts 1 and 2 take two sheets each: part 3 numbers its payloads from 5.
    linhas(30, 2, 0);
    linhas(30, 2, 1);
    linhas(3, 1, 0);
    gera();
    auto m = mapa();
    auto d = documento(*m, QStringLiteral("mro_cargas.pdf"));
    // The offset is the number of sheets of the parts before: two of part 1 and two of part 2.
    // Payload numbers continue from it, so part 2 starts at 3 and part 3 at 5. The terms do not
    // count here, unlike in the sheet numbering.
    EXPECT_EQ(m->Parte(3).Deslocamento, 4);
    const TCodBarDados &c3 = m->Parte(3).RodapeRelatorio().cdsCodBarDados();
    ASSERT_EQ(c3.RecordCount(), 1);
    EXPECT_EQ(c3.Linhas()[0].CODPAGINA, 5);
    ASSERT_EQ(m->Parte(2).RodapeRelatorio().cdsCodBarDados().RecordCount(), 2);
    EXPECT_EQ(m->Parte(2).RodapeRelatorio().cdsCodBarDados().Linhas()[0].CODPAGINA, 3);
    EXPECT_EQ(m->TotalFolhas(), 10);
    ASSERT_EQ(d->Plano.quantidadePaginas(), 10);
    // Document page 6 (opening term, four sheets of parts 1 and 2) shows part 3's payload.
    EXPECT_EQ(folhaDaPagina(textoPdf(d->Pdf, 6)), QStringLiteral("6/10"));
    // The plan counts pages from 0 and the PDF helpers from 1, so index 5 and page 6 are the same
    // sheet. The symbol is read back from the finished PDF and must give the very bytes that were
    // planned.
    const QByteArray esperado = d->Plano.simboloPagina(5);
    ASSERT_FALSE(esperado.isEmpty());
    EXPECT_TRUE(esperado.contains(TGeradorCodBarras::Fmt(qint64(1000), 10, 2).toLatin1()));
    const std::vector<QByteArray> lidos = simbolosDaPagina(d->Pdf, 6);
    ASSERT_EQ(lidos.size(), 1u);
    EXPECT_EQ(lidos[0], esperado);
    // Every page has its own symbol.
    for (int p = 1; p < 10; ++p)
        EXPECT_NE(d->Plano.simboloPagina(p), d->Plano.simboloPagina(p - 1)) << p;
    // With its symbols the footer still has no text under the symbol or too near it.
    verificaRelatorio(d->Plano, QStringLiteral("mapa_resumo_operacoes_gerado"), 5);
}

TEST_F(MapaResumoOperacoes, ModoMilhar)
{
    // saida: the amount of part 2's two lines; impresso and total: what its line and its totals
    // row print. 10.129,00 divided is 10,129: cut, it prints 10,12 (rounded it would be 10,13),
    // and the total adds the printed lines (20,24), not the divided sum (20,25).
    struct Caso
    {
        // The amount of part 6's only line, in hundredths, which decides the mode. At
        // 99.999.999,99 the map prints full amounts; one hundredth more, 100.000.000,00, and every
        // part is divided by a thousand, although the other parts hold small amounts.
        qint64 valor;
        bool divide;
        qint64 saida;
        const char *impresso, *total;
    } const casos[] = {{9999999999, false, 10129, "101,29", "202,58"},
                       {10000000000, true, 10129, "0,10", "0,20"},
                       {10000000000, true, 1012900, "10,12", "20,24"},
                       {9999999999, false, 1012900, "10.129,00", "20.258,00"}};
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.valor);
        SCOPED_TRACE(k.saida);
        SetUp();
        linha({2, 0, 2, QStringLiteral("CP01"), 1000});
        linha({0, 1, 4, QStringLiteral("VD01"), k.valor});
        linha({2, 1, 5, QStringLiteral("VD01"), k.saida});
        linha({2, 1, 6, QStringLiteral("VD01"), k.saida});
        // The generation comes after the four lines so that the symbols carry their amounts.
        gera();
        auto m = mapa();
        auto d = documento(*m, QStringLiteral("mro_milhar.pdf"));
        EXPECT_EQ(m->FlagDividirRel, k.divide);
        const TParteMapaResumoOperacoes &p6 = m->Parte(6);
        const auto &l = p6.cdsImpressao.Linhas;
        EXPECT_EQ(l[0].VL_CONT, k.divide ? k.valor / 1000 : k.valor);
        EXPECT_EQ(l[1].Tipo, tipo_mapa_operacoes::Total);
        EXPECT_EQ(l[1].VL_CONT, l[0].VL_CONT);
        // The totals row adds what its lines print.
        const TParteMapaResumoOperacoes &p2 = m->Parte(2);
        const auto &l2 = p2.cdsImpressao.Linhas;
        // Integer division cuts the hundredths: 10129 / 1000 gives 10, printed as 0,10.
        EXPECT_EQ(l2[0].VL_CONT, k.divide ? k.saida / 1000 : k.saida);
        EXPECT_EQ(l2[2].VL_CONT, l2[0].VL_CONT + l2[1].VL_CONT);
        // These are the columns filled from the line's own amount. Column 3 holds the count, and 8
        // to 10 hold the fixed substitution and advance amounts.
        for (int c : {4, 5, 6, 7, 11}) {
            EXPECT_EQ(p2.textoCelula(0, c).toStdString(), k.impresso) << c;
            EXPECT_EQ(p2.textoCelula(2, c).toStdString(), k.total) << c;
        }
        // Part 2 is the document's third page: its lines and total print so.
        const QString pagina = textoPdf(d->Pdf, 3);
        EXPECT_TRUE(pagina.contains(QString::fromUtf8(k.impresso))) << pagina.toStdString();
        EXPECT_TRUE(pagina.contains(QString::fromUtf8(k.total))) << pagina.toStdString();
        // Part 1's 10,00 becomes 0,01 in thousands, which shows that the mode set by part 6
        // reaches the other parts.
        EXPECT_EQ(m->Parte(1).cdsImpressao.Linhas[0].VL_CONT, k.divide ? 1 : 1000);
        // The symbols hold the undivided amounts.
        EXPECT_TRUE(d->Plano.simboloPagina(6).contains(TGeradorCodBarras::Fmt(k.valor, 10, 2).toLatin1()));
        EXPECT_TRUE(d->Plano.simboloPagina(2).contains(TGeradorCodBarras::Fmt(k.saida, 10, 2).toLatin1()));
        const QString aviso = k.divide ? TMapaResumoOperacoes::kValoresDivididos : QString();
        // The notice must be on all eight pages, terms included, when the amounts are divided, and
        // on none otherwise.
        for (int p = 1; p <= 8; ++p) {
            const QString t = textoPdf(d->Pdf, p);
            EXPECT_EQ(t.contains(TMapaResumoOperacoes::kValoresDivididos), k.divide) << p;
        }
        EXPECT_EQ(m->rptAberturaLivroFiscal()->qrlValoresExpr, aviso);
        EXPECT_EQ(m->rptEncerramentoLivroFiscal()->qrlValoresExpr, aviso);
    }
}

TEST_F(MapaResumoOperacoes, RotuloDoSimplesNacional)
{
    TDadosMovimento &mov = dm().ContextoAplicacao()->DadosMovimento();
    const QChar antes = mov.Obrigatoriedade;
    // The data module is shared with the other tests, so the changed value is put back as soon as
    // the document has been rendered and before any check can fail.
    mov.Obrigatoriedade = QLatin1Char('I');
    auto m = mapa();
    auto d = documento(*m, QStringLiteral("mro_simples.pdf"));
    mov.Obrigatoriedade = antes;
    for (int p = 2; p <= 7; ++p) {
        const QString t = textoPdf(d->Pdf, p);
        EXPECT_TRUE(t.contains(QStringLiteral("Simples Nacional"))) << p;
        EXPECT_FALSE(t.contains(QStringLiteral("ICMS/IPI"))) << p;
    }
}

TEST_F(MapaResumoOperacoes, CancelarNaoImprimeNada)
{
    linhas(5, 2, 1);
    auto m = mapa();
    int vezes = 0;
    // Cancellation is answered from the fourth query on, so preparation has already begun when it
    // stops. The map must then count as not prepared, and compoe() must refuse it instead of
    // printing a partial document.
    m->Cancelado = [&vezes] { return ++vezes > 3; };
    EXPECT_THROW(m->Prepara(), ERelatorioCancelado);
    EXPECT_FALSE(m->Preparado());
    TRelatorioComposto c;
    EXPECT_THROW(m->compoe(c), ERelatorio);
}

} // namespace
} // namespace tavir::test::test_mapa_resumo_operacoes
