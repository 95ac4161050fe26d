// The ECF summary map over a real period: reductions of three days with their day totals and the
// month total, the rate columns, the debits, the thousand mode, the sheets and terms, and every
// page's symbol read back from the PDF.

#include "reports/apuracao/mapa_resumo.h"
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
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

namespace tavir::test::test_mapa_resumo {
namespace {

// Returns the sheet mark as printed, such as "2/3". A page without one gives an empty string, so a
// comparison with the expected sheet fails instead of passing by accident.
QString folhaDaPagina(const QString &pTexto)
{
    return QRegularExpression(QStringLiteral("FOLHA\\s*:\\s*(\\d+/\\d+)")).match(pTexto).captured(1);
}

// The expensive part of the suite: an imported period opened in a data module, plus the combos
// built on it. It is obtained once and shared by the tests, so each test has to leave the period
// and the context as it found them or rely on SetUp to clear its rows.
class AmbienteMapa
{
public:
    // The order is fixed: the import needs the fixture, its result names the movement to open, and
    // the combos take a pointer to the fixture's data module, so they are created last.
    void prepara()
    {
        fixture = std::make_unique<fixture::TFixtureRelatorios>(tempDir() + QStringLiteral("/mapas"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO), fixture::TFixtureRelatorios::semBanco);
        movimento = fixture::importaGuardado(*fixture, fixture::arquivoRegistrosMarco2015(testDataDir()));
        fixture->abre(movimento);
        combos = std::make_unique<TDMCombos>(&fixture->dm());
        combos->DataModuleCreate();
    }
    void encerra()
    {
        // The combos hold a pointer into the fixture's data module and go first.
        combos.reset();
        fixture.reset();
    }
    std::unique_ptr<fixture::TFixtureRelatorios> fixture;
    std::unique_ptr<TDMCombos> combos;
    // Stays 0 until the import has returned a movement; SetUp refuses to run a test with that
    // value.
    int movimento = 0;
};

// Keeps together what one rendering needs. The composite's callback refers to Livro by address, so
// the whole set lives on the heap and is handed over by pointer, never moved.
struct TDocumento
{
    TRelatorio Livro;
    TRelatorioComposto Composto;
    TPlanoRelatorio Plano;
    QString Pdf;
};

//! A reduction of the fixture: day of March 2015, serial, till, counter, partial values (rate in
//! hundredths, base in cents), observation code, final grand total in cents.
struct TReducao
{
    int dia;
    const char *serie;
    int caixa;
    int crz;
    std::vector<std::pair<qint64, qint64>> parciais;
    const char *obs = "";
    qint64 gtFinal = 100000;
};

// Each test starts with empty reduction and total tables, inserts its own rows with reducao() and
// total(), and then builds a map over them with mapa() and documento().
class MapaResumo : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ambiente = AmbienteCompartilhado<AmbienteMapa>::obtem(); }

    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test dereferences a
        // missing environment.
        ASSERT_NE(ambiente, nullptr);
        ASSERT_NE(ambiente->movimento, 0);
        fx().limpaRodape(ambiente->movimento);
        // Partial values are deleted before the reductions and totals they belong to, so no detail
        // row is ever left without its parent.
        for (const char *t : {"T375_LANCCFREDUCAOZVLPARCIAL", "T374_LANCCFREDUCAOZ", "T377_LANCMRVALORPARCIAL", "T376_LANCMR"})
            executaSql(QStringLiteral("delete from %1 where T000_MOVIMENTO = :M").arg(QLatin1String(t)), {{"M", ambiente->movimento}});
        m_seq = 500;
    }

    static fixture::TFixtureRelatorios &fx() { return *ambiente->fixture; }
    static TDM &dm() { return fx().dm(); }

    // Runs one statement in its own transaction and commits it, so the rows are already stored
    // when the map reads the period.
    void executaSql(const QString &pSql, trabalho::Parametros pParametros)
    {
        trabalho::TTransacao tr(dm().sqlCon);
        trabalho::TComando(dm().sqlCon).executa(pSql, pParametros);
        tr.confirma();
    }

    // Scale 2 serves both amounts and rates: n(1700) is 17,00, either as money or as a percentage.
    static FbNumeric n(qint64 pCentavos) { return FbNumeric{pCentavos, 2}; }

    // Inserts one reduction and a detail row for each partial value. Fields outside TReducao get
    // fixed amounts that the tests rely on: gross 500,00, exempt 7,00, not taxed 3,00.
    void reducao(const TReducao &r)
    {
        // Reductions and totals draw from the same counter, so a sequence number is unique within
        // the test; the first one is 501.
        const int s = ++m_seq;
        executaSql(QStringLiteral("insert into T374_LANCCFREDUCAOZ (T000_MOVIMENTO, T001_SEQUENCIAL, T374_COD_MOD, T374_ECF_CX, T374_ECF_FAB, "
                                  "T374_CRO, T374_CRZ, T374_DT_DOC, T374_NUM_DOC_INI, T374_NUM_DOC_FIN, T374_GT_INI, T374_GT_FIN, "
                                  "T374_VL_BRT, T374_VL_LIQ, T374_VL_ICMS, T374_VL_ISN, T374_VL_NT, T374_VL_ST, T374_COD_INF_OBS) "
                                  "values (:M, :S, '2D', :CX, :FAB, 1, :CRZ, :DT, :INI, :FIN, :GTI, :GTF, :BRT, :LIQ, :ICMS, :ISN, :NT, "
                                  ":ST, :OBS)"),
                   {{"M", ambiente->movimento}, {"S", s}, {"CX", r.caixa}, {"FAB", QString::fromLatin1(r.serie)}, {"CRZ", r.crz},
                    {"DT", QDate(2015, 3, r.dia)}, {"INI", r.crz * 100}, {"FIN", r.crz * 100 + 50}, {"GTI", n(1000)}, {"GTF", n(r.gtFinal)},
                    {"BRT", n(50000)}, {"LIQ", n(45000)}, {"ICMS", n(3000)}, {"ISN", n(700)}, {"NT", n(300)}, {"ST", n(200)},
                    {"OBS", QString::fromLatin1(r.obs)}});
        // Detail rows are numbered from 1 within their reduction and linked to it by movement and
        // sequence.
        int k = 0;
        for (const auto &[aliquota, base] : r.parciais)
            executaSql(QStringLiteral("insert into T375_LANCCFREDUCAOZVLPARCIAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T375_CFOP, "
                                      "T375_ALIQ_ICMS, T375_IND_IMUN, T375_VL_BC_ICMS_P) values (:M, :S, :K, 5102, :A, 0, :B)"),
                       {{"M", ambiente->movimento}, {"S", s}, {"K", ++k}, {"A", n(aliquota)}, {"B", n(base)}});
    }

    //! A total: indicator 0 (day) or 1 (period), with its partial values and gross sale.
    void total(int pIndicador, int pDia, const std::vector<std::pair<qint64, qint64>> &pParciais, qint64 pBruta = 123400)
    {
        const int s = ++m_seq;
        // The gross sale fills both value columns, through the one :BRT parameter, and the
        // sequence number doubles as the map number.
        executaSql(QStringLiteral("insert into T376_LANCMR (T000_MOVIMENTO, T001_SEQUENCIAL, T376_IND_TOT, T376_COD_MOD, T376_NUM_MR, T376_DT_DOC, "
                                  "T376_VL_BRT, T376_VL_CONT) values (:M, :S, :I, '2D', :NUM, :DT, :BRT, :BRT)"),
                   {{"M", ambiente->movimento}, {"S", s}, {"I", pIndicador}, {"NUM", s}, {"DT", QDate(2015, 3, pDia)}, {"BRT", n(pBruta)}});
        int k = 0;
        for (const auto &[aliquota, base] : pParciais)
            executaSql(QStringLiteral("insert into T377_LANCMRVALORPARCIAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T377_CFOP, "
                                      "T377_ALIQ_ICMS, T377_IND_IMUN, T377_VL_BC_ICMS_P) values (:M, :S, :K, 5102, :A, 0, :B)"),
                       {{"M", ambiente->movimento}, {"S", s}, {"K", ++k}, {"A", n(aliquota)}, {"B", n(base)}});
    }

    //! Five reductions over three days, a total for each day and the month's, whose partial
    //! values carry four rates (17%, 12% and 7% the largest bases, 25% the smallest).
    void tresDias(qint64 pGrandeTotal = 100000)
    {
        // Only this reduction takes the grand total given by the caller. Its 25% and 4% rates are
        // there to fall outside the three rate columns.
        reducao({2, "BE0123456789", 1, 10, {{1700, 10000}, {1200, 3333}, {2500, 1000}, {400, 2000}}, "", pGrandeTotal});
        reducao({2, "BE0987654321", 2, 20, {{700, 5000}}, "12"});
        reducao({3, "BE0123456789", 1, 11, {}});
        // Day 5 is inserted with till 2 before till 1, while the tests expect till 1 printed
        // first, so the print order cannot simply be the insertion order.
        reducao({5, "BE0987654321", 2, 21, {{1700, 100}}});
        reducao({5, "BE0123456789", 1, 12, {{1200, 999}}});
        total(0, 2, {{1700, 10000}});
        total(0, 3, {});
        total(0, 5, {{1700, 100}, {1200, 999}});
        // These bases decide the rate columns: 5.000,00 at 17%, 3.000,00 at 12% and 1.000,00 at 7%
        // take the three columns, and 500,00 at 25% is left to the others. They are listed out of
        // order so that the ranking has work to do.
        total(1, 31, {{1200, 300000}, {1700, 500000}, {2500, 50000}, {700, 100000}});
    }

    std::unique_ptr<TLivroMapaResumo> mapa() { return std::make_unique<TLivroMapaResumo>(&dm(), ambiente->combos.get()); }

    // Runs the whole chain: the map loads its rows, lays out the book, and the composite then
    // calls back to assemble the pages into the plan. A PDF is written only when a file name is
    // given.
    std::unique_ptr<TDocumento> documento(TLivroMapaResumo &pMapa, const QString &pPdf = {})
    {
        auto d = std::make_unique<TDocumento>();
        pMapa.Prepara();
        pMapa.montaRelatorio(d->Livro);
        TDocumento *p = d.get();
        // The callback keeps a reference to the map and a raw pointer to the document. The pointer
        // stays valid after the return because only the unique_ptr moves, not the object; the map
        // must outlive any further use of the composite.
        d->Composto.OnAddReports = [&pMapa, p](TRelatorioComposto &c) { pMapa.compoe(c, p->Livro); };
        d->Plano = d->Composto.prepara();
        if (!pPdf.isEmpty()) {
            d->Pdf = tempDir() + QLatin1Char('/') + pPdf;
            renderizaPDF(d->Plano, d->Pdf);
        }
        return d;
    }

    int gera() { return fx().gravaGeracaoDoMovimento(ambiente->movimento); }

    // Set by SetUpTestSuite from the shared environment and not released by this class.
    static inline AmbienteMapa *ambiente = nullptr;
    int m_seq = 500;
};

//! The rows in print order.
std::vector<const TLinhaMapaResumo *> impressas(const TLivroMapaResumo &m)
{
    std::vector<const TLinhaMapaResumo *> out;
    for (qint32 i : m.Ordem())
        out.push_back(&m.Mapa.linhas().Linhas[size_t(i)]);
    return out;
}

TEST(MapaResumoRegras, ListaDeAliquotasEColunas)
{
    struct Caso
    {
        const char *nome;
        std::vector<std::pair<qint64, qint64>> parciais;
        QStringList lista;
    } const casos[] = {
        {"sem valores parciais", {}, {"0,00"}},
        {"uma alíquota", {{1700, 100}}, {"17,00"}},
        {"duas, a maior base primeiro", {{700, 100}, {1700, 5000}}, {"17,00", "07,00"}},
        {"quatro: as três maiores bases e o marcador", {{1200, 3000}, {1700, 5000}, {2500, 500}, {700, 1000}}, {"17,00", "12,00", "07,00", "999"}},
        {"alíquota repetida soma numa coluna", {{1200, 3000}, {1700, 2000}, {1700, 2000}}, {"17,00", "12,00"}},
    };
    // The repeated-rate case shows that summing comes before ranking: 17% appears twice with 20,00
    // and reaches 40,00, ahead of 12% with 30,00. Ranked singly, 12% would have come first.
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        EXPECT_EQ(TMapaResumo::listaAliquotas(k.parciais), k.lista);
    }
    // Columns count from 1 and 0 means the other rates. 25,00 is not listed, and the marker 999 is
    // not a rate, so both give 0 even though the marker is in the list.
    const QStringList quatro = {"17,00", "12,00", "07,00", "999"};
    EXPECT_EQ(TMapaResumo::colunaAliquota(quatro, QStringLiteral("17,00")), 1);
    EXPECT_EQ(TMapaResumo::colunaAliquota(quatro, QStringLiteral("07,00")), 3);
    EXPECT_EQ(TMapaResumo::colunaAliquota(quatro, QStringLiteral("25,00")), 0);
    EXPECT_EQ(TMapaResumo::colunaAliquota(quatro, QStringLiteral("999")), 0);
    // The placeholder never matches a rate, which always has two integer digits.
    EXPECT_EQ(TMapaResumo::colunaAliquota({"0,00"}, TMapaResumo::textoAliquota(0)), 0);
}

TEST(MapaResumoRegras, DebitoPorAliquotaCortado)
{
    // Rate in hundredths times base in cents, divided by 10000, gives cents with the fraction
    // dropped: 1200 x 3333 = 3999600, which becomes 399 and not 400. The large case needs a 64-bit
    // product, and the negative one divides exactly, so it checks the sign and not the cut.
    struct Caso
    {
        qint64 aliquota, base, debito;
    } const casos[] = {
        {1700, 10000, 1700},        // 17% of 100,00
        {1200, 3333, 399},          // 3,9996 cut
        {700, 99, 6},               // 0,0693 cut
        {1800, 1, 0},               // 0,0018 cut to nothing
        {2500, 999999999, 249999999}, // 2.499.999,9975 cut
        {0, 5000, 0},
        {1700, -1000, -170},
    };
    for (const Caso &k : casos)
        EXPECT_EQ(TMapaResumo::debito(k.aliquota, k.base), k.debito) << k.aliquota << " x " << k.base;
}

TEST(MapaResumoRegras, RotuloDoImposto)
{
    EXPECT_EQ(TMapaResumo::DescricaoTipoImposto(QLatin1Char('I')), QStringLiteral("Simples Nacional"));
    EXPECT_EQ(TMapaResumo::DescricaoTipoImposto(QLatin1Char('D')), QStringLiteral("ICMS"));
}

TEST_F(MapaResumo, PeriodoVazio)
{
    // SetUp has already emptied the tables, so the map is built with no reductions or totals at
    // all.
    auto m = mapa();
    auto d = documento(*m, QStringLiteral("mapa_vazio.pdf"));
    EXPECT_TRUE(m->RelatorioSemDados);
    EXPECT_EQ(m->AvisoValores(), QStringLiteral("Mapa sem conteudo informado"));
    // Opening term, one page of blank lines on facing pages, closing term: three sheets.
    ASSERT_EQ(d->Plano.quantidadePaginas(), 4);
    // The facing pages 2 and 3 form a single sheet and repeat its number, which is why four pages
    // count as three sheets.
    const QStringList folhas = {"1/3", "2/3", "2/3", "3/3"};
    for (int p = 1; p <= 4; ++p) {
        const QString t = textoPdf(d->Pdf, p);
        SCOPED_TRACE(p);
        EXPECT_TRUE(t.contains(QStringLiteral("Mapa sem conteudo informado")));
        EXPECT_TRUE(t.contains(QRegularExpression(QStringLiteral("MAPA\\s+:"))));
        // The terms and headings must speak of a map here, without the wording used for books.
        EXPECT_FALSE(t.contains(QStringLiteral("LIVRO")));
        EXPECT_EQ(folhaDaPagina(t), folhas[p - 1]);
    }
    EXPECT_TRUE(textoPdf(d->Pdf, 1).contains(QStringLiteral("TERMO DE ABERTURA DE MAPA FISCAL")));
    const QString encerramento = textoPdf(d->Pdf, 4);
    EXPECT_TRUE(encerramento.contains(QStringLiteral("TERMO DE ENCERRAMENTO DE MAPA FISCAL")));
    EXPECT_TRUE(encerramento.contains(QStringLiteral("CONTÉM 3 FOLHAS"))) << encerramento.toStdString();
    // Only the fillers and the closing row, dated with the period's last day.
    for (const TLinhaMapaResumo *l : impressas(*m))
        EXPECT_EQ(l->DATA_EMISSAO, QDate(2015, 3, 31));
}

TEST_F(MapaResumo, ReducoesTotaisDoDiaEDoMes)
{
    tresDias();
    auto m = mapa();
    auto d = documento(*m, QStringLiteral("mapa_tres_dias.pdf"));
    EXPECT_FALSE(m->FlagDividir);
    // The list follows the bases of the month total, not those of the reductions; 999 marks that a
    // fourth rate exists.
    EXPECT_EQ(m->Mapa.Aliquotas(), (QStringList{"17,00", "12,00", "07,00", "999"}));

    // Print order: each day's reductions, its total, the month total, then 27 - 9 fillers.
    const auto l = impressas(*m);
    // Total rows carry no reduction counter. The month total is stored with day 31 but appears
    // dated day 5, the last day with movement in the map.
    struct Esperada
    {
        int tipo;
        int dia;
        int crz;
    } const esperadas[] = {{1, 2, 10}, {1, 2, 20}, {2, 2, 0}, {1, 3, 11}, {2, 3, 0}, {1, 5, 12}, {1, 5, 21}, {2, 5, 0}, {4, 5, 0}};
    // Nine real rows and 18 fillers complete a page of 27, and the closing row makes 28. The check
    // is fatal because the lines below index up to 27.
    ASSERT_EQ(l.size(), 28u);
    for (size_t i = 0; i < std::size(esperadas); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(l[i]->Tipo, esperadas[i].tipo);
        EXPECT_EQ(l[i]->DATA_EMISSAO, QDate(2015, 3, esperadas[i].dia));
        EXPECT_EQ(l[i]->NUM_CONT_REDUCAO_Z, esperadas[i].crz);
    }
    for (size_t i = std::size(esperadas); i < 27; ++i) {
        EXPECT_EQ(l[i]->Tipo, tipo_linha::Complementar);
        EXPECT_EQ(l[i]->DATA_EMISSAO, QDate(2015, 3, 31));
    }
    EXPECT_EQ(l[27]->Tipo, tipo_linha::Encerramento);
    EXPECT_EQ(l[2]->LegendaTotal, QStringLiteral("TOTAIS DO DIA 02/03/2015"));
    EXPECT_EQ(l[8]->LegendaTotal, QStringLiteral("TOTAIS DO MÊS 03/2015"));

    // The first reduction: 17% and 12% in their columns, 25% and 4% (not in the list) summed
    // under the other rates; the debits computed on the map and cut.
    const TLinhaMapaResumo &r = *l[0];
    EXPECT_EQ(r.BaseCalculo1, 10000);
    EXPECT_EQ(r.DebICMSAliq1, 1700);
    EXPECT_EQ(r.BaseCalculo2, 3333);
    EXPECT_EQ(r.DebICMSAliq2, 399);
    EXPECT_EQ(r.BaseCalculo3, 0);
    EXPECT_EQ(r.BaseCalculoOut, 3000);
    // Each rate is worked out by itself before adding: 25% of 10,00 is 2,50 and 4% of 20,00 is
    // 0,80, so 3,30 in all.
    EXPECT_EQ(r.DebICMSAliqOut, 250 + 80);
    // The fixed amounts behind this figure are 700 exempt and 300 not taxed, which add up to 1000;
    // the 300 also shows by itself in the next field.
    EXPECT_EQ(r.Isento, 1000);
    EXPECT_EQ(r.NaoIncidencia, 300);
    EXPECT_EQ(l[1]->BaseCalculo3, 5000);
    EXPECT_EQ(l[1]->DebICMSAliq3, 350);
    EXPECT_EQ(l[1]->OBSERVACAO, 12);
    // The month total spreads its own partial values: 25% goes to the other rates.
    EXPECT_EQ(l[8]->BaseCalculo1, 500000);
    EXPECT_EQ(l[8]->BaseCalculoOut, 50000);
    EXPECT_EQ(l[8]->DebICMSAliqOut, 12500);

    // The printed pages: headings, captions in order, a blank observation blank.
    ASSERT_EQ(d->Plano.quantidadePaginas(), 4);
    verificaRelatorio(d->Plano, QStringLiteral("mapa_resumo"), 1);
    const QString esq = textoPdf(d->Pdf, 2), dir = textoPdf(d->Pdf, 3);
    EXPECT_TRUE(esq.contains(QRegularExpression(QStringLiteral("MAPA-RESUMO DE ECF\\s+ICMS\\s+SAÍDAS E PRESTAÇÕES"))));
    // The 999 marker never reaches the paper: its column is headed DEMAIS %. Each heading is
    // expected twice on the right-hand page.
    for (const char *titulo : {"17,00%", "12,00%", "07,00%", "DEMAIS %"})
        EXPECT_EQ(dir.count(QString::fromUtf8(titulo)), 2) << titulo;
    const qsizetype dia2 = esq.indexOf(QStringLiteral("TOTAIS DO DIA 02/03/2015")), dia3 = esq.indexOf(QStringLiteral("TOTAIS DO DIA 03/03/2015")),
                    dia5 = esq.indexOf(QStringLiteral("TOTAIS DO DIA 05/03/2015")), mes = esq.indexOf(QStringLiteral("TOTAIS DO MÊS 03/2015"));
    // indexOf gives -1 for a missing caption. Once the first is known to be found, the rising
    // chain below proves that the others are present too.
    ASSERT_GE(dia2, 0);
    EXPECT_LT(esq.indexOf(QStringLiteral("BE0987654321")), dia2);
    // 011 is the counter of the day 3 reduction, which has to come after the day 2 total.
    EXPECT_LT(dia2, esq.indexOf(QStringLiteral("011")));
    EXPECT_LT(dia2, dia3);
    EXPECT_LT(dia3, dia5);
    EXPECT_LT(dia5, mes);
    EXPECT_TRUE(dir.contains(QStringLiteral("00.012")));
    // Only one reduction has an observation code, 12, printed as 00.012. A second match would mean
    // that blank codes were printed as zeros.
    EXPECT_EQ(dir.count(QStringLiteral("00.0")), 1) << dir.toStdString();
    EXPECT_TRUE(textoPdf(d->Pdf, 4).contains(QStringLiteral("CONTÉM 3 FOLHAS")));
}

TEST_F(MapaResumo, TotalDoPeriodoSemValoresParciais)
{
    reducao({2, "BE0123456789", 1, 10, {{1700, 10000}, {1200, 3333}}});
    // A period total without partial values leaves no rate to give a column to, even though the
    // reduction has two.
    total(1, 31, {});
    auto m = mapa();
    auto d = documento(*m, QStringLiteral("mapa_sem_parciais.pdf"));
    EXPECT_EQ(m->Mapa.Aliquotas(), QStringList{QStringLiteral("0,00")});
    EXPECT_EQ(m->Mapa.qrlPercent(0), QStringLiteral("0,00%"));
    EXPECT_EQ(m->Mapa.qrlPercent(1), QString());
    const TLinhaMapaResumo &r = *impressas(*m)[0];
    EXPECT_EQ(r.BaseCalculo1, 0);
    // With no column for 17% or 12%, both bases fall to the other rates: 100,00 + 33,33 = 133,33.
    // The debits are still cut rate by rate before they are added.
    EXPECT_EQ(r.BaseCalculoOut, 13333);
    EXPECT_EQ(r.DebICMSAliqOut, 1700 + 399);
    EXPECT_EQ(textoPdf(d->Pdf, 3).count(QStringLiteral("0,00%")), 2);
}

TEST_F(MapaResumo, ModoMilhar)
{
    // A grand total above the limit switches nothing.
    tresDias(15000000000);
    {
        auto m = mapa();
        // Loading the rows is enough to decide the mode, so no document is produced here.
        m->Prepara();
        EXPECT_FALSE(m->FlagDividir);
        EXPECT_EQ(impressas(*m)[0]->VALOR_TOTALIZADOR_GERAL, 15000000000);
    }
    // A gross sale above it divides every amount, the grand totals too.
    reducao({6, "BE0123456789", 1, 13, {}});
    // A gross sale of 200.000.000,00 in a single day total is what turns the mode on. The
    // reduction's grand total then drops from 15000000000 to 15000000.
    total(0, 6, {}, 20000000000);
    auto m = mapa();
    auto d = documento(*m, QStringLiteral("mapa_milhar.pdf"));
    EXPECT_TRUE(m->FlagDividir);
    EXPECT_EQ(impressas(*m)[0]->VALOR_TOTALIZADOR_GERAL, 15000000);
    for (int p = 1; p <= d->Plano.quantidadePaginas(); ++p)
        EXPECT_TRUE(textoPdf(d->Pdf, p).contains(QStringLiteral("Valores divididos por mil"))) << p;
}

TEST_F(MapaResumo, SimboloDeCadaPaginaComAsSuasLinhas)
{
    tresDias();
    // Twenty reductions more: two pages of 27 lines.
    for (int i = 0; i < 20; ++i)
        reducao({20, "BE5555555555", 3, 100 + i, {{1700, 1000 + i}}});
    // The generation is recorded before the map is built, so that it is in place when the symbols
    // are made.
    gera();
    auto m = mapa();
    auto d = documento(*m, QStringLiteral("mapa_simbolos.pdf"));
    const auto l = impressas(*m);
    // Eight rows up to the day 5 total, twenty reductions and the month total make 29. Fillers
    // bring them to 54, two full pages, and the closing row to 55.
    ASSERT_EQ(l.size(), 55u);
    // Opening term, two pairs of facing pages and closing term.
    ASSERT_EQ(d->Plano.quantidadePaginas(), 6);
    for (int p = 1; p <= 4; ++p) {
        SCOPED_TRACE(p);
        const QByteArray esperado = d->Plano.simboloPagina(p);
        ASSERT_FALSE(esperado.isEmpty());
        // The left page's payload carries its rows' till, restart and reduction counters.
        if (p % 2 == 1) {
            // Odd pages are the left ones, and integer division finds their first row: page 1
            // starts at row 0 and page 3 at row 27. Row 27 is the last of the twenty reductions,
            // so the second left page has one to check as well.
            const int primeira = (p / 2) * 27;
            for (int i = primeira; i < primeira + 27; ++i) {
                if (l[size_t(i)]->Tipo != tipo_mapa_resumo::Reducao)
                    continue;
                // Fixed widths of 3, 3 and 6 digits, zero-filled: till 1, restart 1 and reduction
                // 10 give 001001000010.
                EXPECT_TRUE(esperado.contains(QStringLiteral("%1%2%3")
                                                       .arg(l[size_t(i)]->NUM_SEQ_EQUIPAMENTO, 3, 10, QLatin1Char('0'))
                                                       .arg(l[size_t(i)]->NUM_CONT_REINICIO_OPERACAO, 3, 10, QLatin1Char('0'))
                                                       .arg(l[size_t(i)]->NUM_CONT_REDUCAO_Z, 6, 10, QLatin1Char('0'))
                                                       .toLatin1()))
                        << i;
            }
        }
        // The plan numbers the map pages from 1, while the PDF has the opening term first, so map
        // page p is PDF page p + 1.
        const std::vector<QByteArray> lidos = simbolosDaPagina(d->Pdf, p + 1);
        ASSERT_EQ(lidos.size(), 1u);
        EXPECT_EQ(lidos[0], esperado);
    }
    // Both are left pages with different rows, so a symbol repeated from one sheet to the next
    // would show here.
    EXPECT_NE(d->Plano.simboloPagina(1), d->Plano.simboloPagina(3));
}

TEST_F(MapaResumo, RotuloDoSimplesNacional)
{
    // This is a reference into the context shared by the tests, so the change is seen by the map
    // and must be undone.
    TDadosMovimento &mov = dm().ContextoAplicacao()->DadosMovimento();
    const QChar antes = mov.Obrigatoriedade;
    mov.Obrigatoriedade = QLatin1Char('I');
    auto m = mapa();
    auto d = documento(*m, QStringLiteral("mapa_simples.pdf"));
    // Restored as soon as the PDF is written and before any check; the checks below read the file
    // and no longer depend on the context.
    mov.Obrigatoriedade = antes;
    const QRegularExpression rotulo(QStringLiteral("MAPA-RESUMO DE ECF\\s+Simples Nacional\\s+SAÍDAS"));
    EXPECT_TRUE(textoPdf(d->Pdf, 2).contains(rotulo));
    EXPECT_TRUE(textoPdf(d->Pdf, 3).contains(rotulo));
    // Back to the period's own obligation.
    auto icms = mapa();
    auto d2 = documento(*icms, QStringLiteral("mapa_icms.pdf"));
    EXPECT_FALSE(textoPdf(d2->Pdf, 2).contains(QStringLiteral("Simples Nacional")));
}

} // namespace
} // namespace tavir::test::test_mapa_resumo
