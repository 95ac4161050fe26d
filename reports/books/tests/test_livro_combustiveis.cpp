// The fuel movement book over a real period of the report fixture with the fuel records each
// case needs: the slots filled across the day's tanks, the cut volumes and their totals, the
// blank opening total, negative sales, the month's value per fuel, the invoices received only,
// the period without movements, the continuation page of a day that overflows its form, the
// queries against the size of the period, and the footer of each generation state.

#include "reports/books/livro_combustiveis.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/errors/errors.h"
#include "reports/books/rodape_relatorio.h"
#include "reports/books/tests/pdf_livro_teste.h"
#include "reports/engine/relatorio.h"
#include "reports/engine/tests/verificacao_plano.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/fixture_relatorios/importacao_guardada_teste.h"
#include "tools/testsupport/test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace tavir::test {
namespace {

// Both helpers take a scaled integer, so no binary fraction enters the fixture: n3(1234567) is
// 1234.567 and n2(12345) is 123.45. A case field whose name ends in Milesimos goes through n3; the
// plain qint64 fields of a day go through n2.
FbValue n3(qint64 milesimos) { return FbValue::numeric(milesimos, 3); }
FbValue n2(qint64 centesimos) { return FbValue::numeric(centesimos, 2); }

//! A day of one fuel: its tanks, each with its invoices and readings.
struct TNotaCaso
{
    int Numero = 1;
    qint64 VolumeMilesimos = 1000000;
    // Value 0 is an invoice the book lists; the test with an invoice of operation 1 expects it to
    // be left out.
    int Operacao = 0;
};
struct TLeituraCaso
{
    // A borrowed pointer: text built at run time must stay alive until dias() has copied it into
    // the query parameters.
    const char *Bico = "B1";
    // Whole meter readings. The defaults sell 1500 - 1000 = 500 litres, which the pages print as
    // 500,000.
    int Inicial = 1000, Final = 1500;
    // Thousandths of a litre, taken off the volume sold: 20500 lowers the sale by 20.500.
    qint64 AfericaoMilesimos = 0;
};
struct TTanqueCaso
{
    const char *Nome = "T1";
    // Thousandths of a litre: the defaults open the tank with 1000.000 and close it with 900.000,
    // so a day's physical total is 900 times its number of tanks unless a case changes the closing
    // volume.
    qint64 InicialMilesimos = 1000000, FechamentoMilesimos = 900000;
    std::vector<TNotaCaso> Notas{};
    std::vector<TLeituraCaso> Leituras{};
};
struct TDiaCaso
{
    // Only 1 and 2 work, because dias() creates just these two fuel rows and derives the foreign
    // sequence number from this value.
    int Combustivel = 1;
    QDate Data{2015, 3, 2};
    // Hundredths, unlike the volumes of tanks and invoices: 100000 received is 1000.00 and 12345
    // of sales is 123.45.
    qint64 Entradas = 100000, ValorSaidas = 12345, Sobras = 0, Perdas = 0;
    std::vector<TTanqueCaso> Tanques{};
};

// The database state shared by the tests of this suite. The fuel rows outlive a test, so a test
// must call dias() before it prepares a book; otherwise it reads the days of the test that ran
// before it.
class AmbienteCombustiveis
{
public:
    void prepara()
    {
        fixture = std::make_unique<fixture::TFixtureRelatorios>(tempDir() + QStringLiteral("/combustiveis"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO), fixture::TFixtureRelatorios::semBanco);
        // The movement number returned here keys the rows that dias() deletes and inserts, so it
        // must be set before the first call.
        movimento = fixture::importaGuardado(*fixture, fixture::arquivoRegistrosMarco2015(testDataDir()));
        fixture->abre(movimento);
    }
    void encerra() { fixture.reset(); }

    //! Replaces the period's fuel records with these days (fuel 1 "GASOLINA", fuel 2 "DIESEL").
    void dias(const std::vector<TDiaCaso> &pDias)
    {
        TDM &dm = fixture->dm();
        trabalho::TTransacao tr(dm.sqlCon);
        trabalho::TComando c(dm.sqlCon);
        // Children go before parents: readings and invoices, then tanks, then days, then fuels. In
        // the reverse order a step would leave rows whose parent is already gone.
        for (const char *t : {"T408_ENCERRANTE", "T411_TANQUEENTRADA", "T407_TANQUEMOVIMENTACAO", "T410_COMBUSTIVELMOVIMENTACAO", "T406_COMBUSTIVEL"})
            c.executa(QStringLiteral("delete from %1 where T000_MOVIMENTO = :M").arg(QLatin1String(t)), {{"M", movimento}});
        // Only the products this class creates go; the other products of the imported period stay
        // as they were.
        c.executa(QStringLiteral("delete from T112_PRODUTO where T000_MOVIMENTO = :M and T112_COD_ITEM starting with 'COMB'"), {{"M", movimento}});
        // Both fuels are written even when the list of days is empty, so the case without
        // movements has fuels but no day. The sequence numbers are 73001 and 73002 for the
        // products, 74001 and 74002 for the fuels, joined by the item codes COMB1 and COMB2.
        for (int k = 1; k <= 2; ++k) {
            c.executa(QStringLiteral("insert into T112_PRODUTO (T000_MOVIMENTO, T001_SEQUENCIAL, T112_COD_ITEM, T112_DESCR_ITEM) values (:M, :S, :C, :D)"),
                      {{"M", movimento}, {"S", 73000 + k}, {"C", QStringLiteral("COMB%1").arg(k)},
                       {"D", k == 1 ? QStringLiteral("GASOLINA COMUM") : QStringLiteral("OLEO DIESEL")}});
            c.executa(QStringLiteral("insert into T406_COMBUSTIVEL (T000_MOVIMENTO, T001_SEQUENCIAL, T406_COD_ITEM) values (:M, :S, :C)"),
                      {{"M", movimento}, {"S", 74000 + k}, {"C", QStringLiteral("COMB%1").arg(k)}});
        }
        // Runs on over all the days and does not restart with the fuel, so a day's key stays
        // unique whatever order the case lists its days in.
        int incremento = 0;
        for (const TDiaCaso &d : pDias) {
            const int s = 74000 + d.Combustivel, i1 = ++incremento;
            // The outgoing volume and the stocks are constants that no case changes. The
            // accumulated value of the month is stored as 0, so the running value the tests expect
            // in 10.2 can only come from adding up the sales values of the days.
            c.executa(QStringLiteral("insert into T410_COMBUSTIVELMOVIMENTACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T410_IND_TOT, "
                                     "T410_DT_MOV, T410_ENTRADAS, T410_SAIDAS, T410_ESTQ_FIN, T410_ESTQ_FECH, T410_SOBRAS, T410_PERDAS, "
                                     "T410_VL_SAID, T410_VL_UNIT, T410_VOL_DISP_TOT, T410_VL_ACUM_MES) values (:M, :S, :I, 0, :D, :E, 50000, 60000, 59000, :SO, :PE, :V, "
                                     "0, 0, 0)"),
                      {{"M", movimento}, {"S", s}, {"I", i1}, {"D", d.Data}, {"E", n2(d.Entradas)}, {"SO", n2(d.Sobras)}, {"PE", n2(d.Perdas)},
                       {"V", n2(d.ValorSaidas)}});
            // The tank number within the day starts again at 1 for each day and follows the order
            // of the case's list.
            int i2 = 0;
            for (const TTanqueCaso &t : d.Tanques) {
                ++i2;
                c.executa(QStringLiteral("insert into T407_TANQUEMOVIMENTACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                                         "T407_TANQUE, T407_VOL_INI, T407_VOL_FECH, T407_VOL_DISP_TANQUE, T407_ESTQ_FIN_TANQUE) values (:M, :S, :I1, :I2, :T, :VI, :VF, 0, 0)"),
                          {{"M", movimento}, {"S", s}, {"I1", i1}, {"I2", i2}, {"T", QString::fromLatin1(t.Nome)}, {"VI", n3(t.InicialMilesimos)},
                           {"VF", n3(t.FechamentoMilesimos)}});
                // One counter serves the invoices and the readings of a tank. With two invoices
                // the first reading gets 3, not 1, so the code under test can't rely on readings
                // numbered from 1.
                int i3 = 0;
                // The invoice is dated on the day itself and has a fixed issuer and state, which
                // is where the text "EMITIDA EM 02/03/2015, POR CNPJ 33000167000101, DE RJ" in the
                // first test comes from.
                for (const TNotaCaso &n : t.Notas)
                    c.executa(QStringLiteral("insert into T411_TANQUEENTRADA (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                                             "T002_3_INCREMENTO, T411_IND_OPER, T411_NUM_DOC, T411_DT_EMIS, T411_COD_PART, T411_VAZIO1, T411_VOL) "
                                             "values (:M, :S, :I1, :I2, :I3, :O, :N, :D, '33000167000101', 'RJ', :V)"),
                              {{"M", movimento}, {"S", s}, {"I1", i1}, {"I2", i2}, {"I3", ++i3}, {"O", n.Operacao}, {"N", n.Numero}, {"D", d.Data},
                               {"V", n3(n.VolumeMilesimos)}});
                // The volume per nozzle is stored as 0, so the sales the tests expect have to be
                // worked out from the two meter values and the calibration volume.
                for (const TLeituraCaso &l : t.Leituras)
                    c.executa(QStringLiteral("insert into T408_ENCERRANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                                             "T002_3_INCREMENTO, T408_BOMBA, T408_BICO, T408_ENC_INI, T408_ENC_FIN, T408_VOL_AFER, T408_VOL_BICO) "
                                             "values (:M, :S, :I1, :I2, :I3, 'BOMBA1', :B, :EI, :EF, :A, 0)"),
                              {{"M", movimento}, {"S", s}, {"I1", i1}, {"I2", i2}, {"I3", ++i3}, {"B", QString::fromLatin1(l.Bico)}, {"EI", l.Inicial},
                               {"EF", l.Final}, {"A", n3(l.AfericaoMilesimos)}});
            }
        }
        // The deletions and the new rows are confirmed together, so a book never reads a half
        // replaced period.
        tr.confirma();
    }

    std::unique_ptr<fixture::TFixtureRelatorios> fixture;
    int movimento = 0;
};

// Gives the tests the shared environment, a book with a fixed clock and random source, and the way
// from a book to its PDF.
class LivroCombustiveis : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ambiente = AmbienteCompartilhado<AmbienteCombustiveis>::obtem(); }
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so the bodies use the pointer
        // without checking it again.
        ASSERT_NE(ambiente, nullptr);
        // The footer tests write generations into the shared movement. A generation left behind
        // would turn the draft expected by a later test into a generated book.
        fx().limpaRodape(ambiente->movimento);
    }
    static fixture::TFixtureRelatorios &fx() { return *ambiente->fixture; }

    std::unique_ptr<TLivroMovimentacaoCombustiveis> livro()
    {
        auto l = std::make_unique<TLivroMovimentacaoCombustiveis>(fx().dm());
        // The footer prints this moment as "20/04/2015 * 09:10:11", and the symbol's text depends
        // on the random source below; with both fixed the tests can compare exact strings.
        l->Agora = [] { return QDateTime(QDate(2015, 4, 20), QTime(9, 10, 11)); };
        l->Aleatorio = [] { return 42; };
        return l;
    }
    // Keeps the report beside the plan prepared from it. Members are destroyed in reverse order,
    // so the plan goes before the report.
    struct TDocumento
    {
        TRelatorio Livro;
        TPlanoRelatorio Plano;
        QString Pdf;
    };
    // Takes a new book through the whole chain: read the database, build the report, plan the
    // pages, write the PDF. The caller keeps the book and can still look at its pages, while the
    // result holds the plan and the path of the file.
    std::unique_ptr<TDocumento> documento(TLivroMovimentacaoCombustiveis &l, const QString &pPdf)
    {
        auto d = std::make_unique<TDocumento>();
        // Must come before montaRelatorio, since this call reads the period and fills the pages
        // the report is built from.
        l.Prepara();
        l.montaRelatorio(d->Livro);
        d->Plano = d->Livro.prepara();
        d->Pdf = tempDir() + QLatin1Char('/') + pPdf;
        renderizaPDF(d->Plano, d->Pdf);
        return d;
    }

    static inline AmbienteCombustiveis *ambiente = nullptr;
};

TEST_F(LivroCombustiveis, TresTanquesNasVagasNaOrdemDosTanques)
{
    TDiaCaso d;
    // T1 has two invoices and one reading, T2 one and two, T3 no invoice and one reading. The
    // unequal counts show that invoice lines and reading lines are filled independently of the
    // tank slots.
    d.Tanques = {{.Nome = "T1", .Notas = {{.Numero = 11}, {.Numero = 12}}, .Leituras = {{.Bico = "B11"}}},
                 {.Nome = "T2", .Notas = {{.Numero = 21}}, .Leituras = {{.Bico = "B21"}, {.Bico = "B22"}}},
                 {.Nome = "T3", .Leituras = {{.Bico = "B31"}}}};
    ambiente->dias({d});
    auto l = livro();
    auto doc = documento(*l, QStringLiteral("lmc_tanques.pdf"));
    // Fatal, because the next line indexes the first page.
    ASSERT_EQ(l->Paginas().size(), 1u);
    const TPaginaLMC &p = l->Paginas()[0];
    const char *tanques[] = {"T1", "T2", "T3"};
    for (int f = 0; f < 9; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(p.TanqueAbertura[size_t(f)], f < 3 ? QLatin1String(tanques[f]) : QLatin1String(""));
        EXPECT_EQ(p.TanqueFisico[size_t(f)], f < 3 ? QLatin1String(tanques[f]) : QLatin1String(""));
        // A slot without a tank is blank and not "0"; a tank that opens with nothing does print
        // "0", as the test of the cut volumes checks.
        EXPECT_EQ(p.VolumeAbertura[size_t(f)].isEmpty(), f >= 3);
    }
    // The lines run on over the tanks without gaps: T1 takes two, T2 the third, and T3, which has
    // no invoice, takes none.
    const char *notas[] = {"T1", "T1", "T2", ""};
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(p.NotaTanque[size_t(n)], QLatin1String(notas[n])) << n;
    EXPECT_TRUE(p.NotaTexto[0].startsWith(QStringLiteral("Nº 11, EMITIDA EM 02/03/2015, POR CNPJ 33000167000101, DE RJ")));
    EXPECT_TRUE(p.NotaTexto[2].startsWith(QStringLiteral("Nº 21,")));
    const char *bicos[][2] = {{"T1", "B11"}, {"T2", "B21"}, {"T2", "B22"}, {"T3", "B31"}, {"", ""}};
    for (int a = 0; a < 5; ++a) {
        EXPECT_EQ(p.BicoTanque[size_t(a)], QLatin1String(bicos[a][0])) << a;
        EXPECT_EQ(p.Bico[size_t(a)], QLatin1String(bicos[a][1])) << a;
    }
    // 1500 - 1000 - 0 = 500 litres.
    EXPECT_EQ(p.Vendas[0], QStringLiteral("500,000"));
    EXPECT_EQ(p.VolumeFisico[0], QStringLiteral("900,000")) << "the first physical slot in the volume pattern";
    EXPECT_EQ(p.VolumeFisico[1], QStringLiteral("900")) << "the others plain";
    // Three tanks closing at 900 litres each give 2700.
    EXPECT_EQ(p.FisicoTotal, QStringLiteral("2.700,000"));
    // The form's fixed texts and the figures on the page.
    const QString texto = textoPdf(doc->Pdf, 1);
    // Reads the text back from the written PDF, so a fixed text that the plan holds but the file
    // loses would also be caught.
    for (const char *fixo : {"LIVRO DE MOVIMENTAÇÃO DE COMBUSTÍVEIS", "3) ESTOQUE DE ABERTURA (EM LITROS)", "4.4) VOLUME DISPONÍVEL (3.1 + 4.3)",
                             "5.6) VENDAS BICO (-)", "10.1) VALOR DE VENDAS DO DIA (5.7 x VL_UN)", "CONCILIAÇÃO DOS ESTOQUES",
                             "LMC: PORT. DNC Nº 26/92", "9ª NF:", "GASOLINA COMUM", "FOLHA", "1/1"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(fixo))) << fixo;
    EXPECT_TRUE(texto.contains(QStringLiteral("2.700,000")));
}

TEST_F(LivroCombustiveis, VolumesCortadosTotaisEVendasNegativas)
{
    // An opening total of 0: 3.1 and 4.4 blank, 4.3 prints.
    TDiaCaso zero;
    zero.Tanques = {{.Nome = "T1", .InicialMilesimos = 0}};
    // Three decimals cut in the slot and summed cut; the invoice keeps its three decimals; a
    // closing meter below the opening one sells a negative volume.
    TDiaCaso cortado;
    cortado.Data = QDate(2015, 3, 3);
    // 1234.567 is cut to 1234.56, not rounded to 1234.57. The second tank opens with 0.009, which
    // is cut to nothing and so prints "0".
    cortado.Tanques = {{.Nome = "T1", .InicialMilesimos = 1234567, .Notas = {{.VolumeMilesimos = 500125}},
                        .Leituras = {{.Inicial = 2000, .Final = 1990, .AfericaoMilesimos = 20500}}},
                       {.Nome = "T2", .InicialMilesimos = 9}};
    ambiente->dias({zero, cortado});
    auto l = livro();
    l->Prepara();
    ASSERT_EQ(l->Paginas().size(), 2u);
    const TPaginaLMC &z = l->Paginas()[0], &c = l->Paginas()[1];
    EXPECT_TRUE(z.Abertura31.isEmpty());
    EXPECT_TRUE(z.Disponivel44.isEmpty());
    // The volume received comes from the day's own row, 100000 hundredths, and not from the
    // invoices: this day has none.
    EXPECT_EQ(z.Recebido43, QStringLiteral("1.000,000"));
    EXPECT_EQ(z.VolumeAbertura[0], QStringLiteral("0"));
    EXPECT_EQ(c.VolumeAbertura[0], QStringLiteral("1234,56"));
    EXPECT_EQ(c.VolumeAbertura[1], QStringLiteral("0"));
    // The cut volumes are added, 1234.56 + 0.00. Adding first would give 1234.576 and a different
    // third decimal.
    EXPECT_EQ(c.Abertura31, QStringLiteral("1.234,560"));
    // 1234.56 of opening stock plus 1000.00 received.
    EXPECT_EQ(c.Disponivel44, QStringLiteral("2.234,560"));
    EXPECT_EQ(c.NotaVolume[0], QStringLiteral("500,125"));
    EXPECT_EQ(c.Fechamento[0], QStringLiteral("1.990,000"));
    EXPECT_EQ(c.Afericao[0], QStringLiteral("020,500"));
    // 1990 - 2000 - 20.500 = -30.500. The whole part is padded to three digits after the sign, as
    // in 020,500 above.
    EXPECT_EQ(c.Vendas[0], QStringLiteral("-030,500"));
}

TEST_F(LivroCombustiveis, ValorAcumuladoRecomecaComCadaCombustivelENotasDeSaidaFora)
{
    // The days of fuel 1 are the 2nd and the 3rd, and fuel 2 has the 2nd again. The pages expected
    // below run by fuel first and by date within it, so the diesel page of the 2nd comes after the
    // petrol page of the 3rd.
    TDiaCaso g1{.Combustivel = 1, .Data = {2015, 3, 2}, .ValorSaidas = 10000};
    TDiaCaso g2{.Combustivel = 1, .Data = {2015, 3, 3}, .ValorSaidas = 2550};
    TDiaCaso d1{.Combustivel = 2, .Data = {2015, 3, 2}, .ValorSaidas = 700, .Sobras = 1000, .Perdas = 2500};
    // Invoice 2 is the one that is not received. It leaves no empty line: invoice 3 moves up to
    // the second one.
    g1.Tanques = {{.Nome = "T1", .Notas = {{.Numero = 1}, {.Numero = 2, .Operacao = 1}, {.Numero = 3}}}};
    ambiente->dias({g1, g2, d1});
    auto l = livro();
    l->Prepara();
    ASSERT_EQ(l->Paginas().size(), 3u);
    EXPECT_EQ(l->Paginas()[0].Combustivel, QStringLiteral("GASOLINA COMUM")) << "fuels by item code";
    EXPECT_EQ(l->Paginas()[0].Acumulado102, QStringLiteral("100,000"));
    // 100.00 of the first day plus 25.50 of the second.
    EXPECT_EQ(l->Paginas()[1].Acumulado102, QStringLiteral("125,500"));
    EXPECT_EQ(l->Paginas()[2].Combustivel, QStringLiteral("OLEO DIESEL"));
    EXPECT_EQ(l->Paginas()[2].Acumulado102, QStringLiteral("007,000")) << "the month's value starts again with the fuel";
    // Gains minus losses: 10.00 - 25.00 = -15.00.
    EXPECT_EQ(l->Paginas()[2].PerdasGanhos8, QStringLiteral("-015,000"));
    // Only the invoices of fuel received.
    const TPaginaLMC &p = l->Paginas()[0];
    EXPECT_TRUE(p.NotaTexto[0].startsWith(QStringLiteral("Nº 1,")));
    EXPECT_TRUE(p.NotaTexto[1].startsWith(QStringLiteral("Nº 3,")));
    EXPECT_TRUE(p.NotaTexto[2].isEmpty());
}

TEST_F(LivroCombustiveis, PeriodoSemMovimentoUmaPaginaDeIdentificacao)
{
    ambiente->dias({});
    auto l = livro();
    auto doc = documento(*l, QStringLiteral("lmc_vazio.pdf"));
    EXPECT_TRUE(l->Paginas().empty());
    // The book has no day page, yet the report still plans one sheet, which carries the title and
    // the company but none of the numbered fields and no folio.
    ASSERT_EQ(doc->Plano.quantidadePaginas(), 1);
    const QString texto = textoPdf(doc->Pdf, 1);
    EXPECT_TRUE(texto.contains(QStringLiteral("LIVRO DE MOVIMENTAÇÃO DE COMBUSTÍVEIS")));
    EXPECT_TRUE(texto.contains(QStringLiteral("NOME EMPRESARIAL:")));
    EXPECT_FALSE(texto.contains(QStringLiteral("3) ESTOQUE DE ABERTURA")));
    EXPECT_FALSE(texto.contains(QStringLiteral("FOLHA")));
}

TEST_F(LivroCombustiveis, DiaQueTransbordaGanhaPaginaDeContinuacao)
{
    // Ten tanks and eighteen readings on one day: nothing is lost, the rest goes on a second page.
    TDiaCaso d;
    static const char *const nomes[] = {"T01", "T02", "T03", "T04", "T05", "T06", "T07", "T08", "T09", "T10"};
    // Ten tanks against nine slots, and 10 + 8 = 18 readings against 17 lines, so both lists
    // overflow by exactly one.
    for (const char *n : nomes)
        d.Tanques.push_back({.Nome = n, .Leituras = {{.Bico = "A"}}});
    for (const char *b : {"X1", "X2", "X3", "X4", "X5", "X6", "X7", "X8"})
        d.Tanques[0].Leituras.push_back({.Bico = b});
    // A normal day follows the overflowing one, to show that it starts its own page and that the
    // folios count the continuation: 1/3, 2/3, 3/3.
    ambiente->dias({d, TDiaCaso{.Data = {2015, 3, 3}, .Tanques = {{.Nome = "T01"}}}});
    auto l = livro();
    auto doc = documento(*l, QStringLiteral("lmc_continuacao.pdf"));
    ASSERT_EQ(l->Paginas().size(), 3u);
    const TPaginaLMC &p1 = l->Paginas()[0], &p2 = l->Paginas()[1];
    EXPECT_FALSE(p1.Continuacao);
    EXPECT_TRUE(p2.Continuacao);
    EXPECT_EQ(p2.Dia, p1.Dia);
    EXPECT_EQ(p1.TanqueAbertura[8], QStringLiteral("T09"));
    EXPECT_EQ(p2.TanqueAbertura[0], QStringLiteral("T10"));
    EXPECT_TRUE(p2.TanqueAbertura[1].isEmpty());
    EXPECT_EQ(p1.BicoTanque[16], QStringLiteral("T09")) << "T01's nine readings, then one of each tank";
    EXPECT_EQ(p2.BicoTanque[0], QStringLiteral("T10"));
    EXPECT_TRUE(p2.BicoTanque[1].isEmpty());
    // The day's totals are on its first page only.
    EXPECT_EQ(p1.FisicoTotal, QStringLiteral("9.000,000"));
    EXPECT_TRUE(p2.FisicoTotal.isEmpty());
    // One notice for one extra page, and it names the day that overflowed.
    ASSERT_EQ(l->Continuacoes().size(), 1);
    EXPECT_TRUE(l->Continuacoes()[0].contains(QStringLiteral("02/03/2015")));
    ASSERT_EQ(doc->Plano.quantidadePaginas(), 3);
    verificaRelatorio(doc->Plano, QStringLiteral("livro_combustiveis"), 0);
    for (int p = 1; p <= 3; ++p)
        EXPECT_TRUE(textoPdf(doc->Pdf, p).contains(QStringLiteral("%1/3").arg(p))) << p;
}

TEST_F(LivroCombustiveis, UmTanqueAlemDasNotasOuLeiturasDoFormulario)
{
    // One tank whose invoices or readings exceed the form's 9 and 17 lines: every row is read
    // (no 17 readings per tank), and the rest goes on to a continuation page of the same day.
    struct Caso
    {
        // The page count is set by the longer overflow: 19 invoices need 9 + 9 + 1 and 35 readings
        // 17 + 17 + 1, so three pages.
        int Notas, Leituras, Paginas;
        // The last invoice and nozzle expected on the last page; an empty text skips that check.
        const char *NotaSeguinte, *BicoSeguinte;
    } const casos[] = {
        {9, 17, 1, "", ""},
        {10, 0, 2, "Nº 10,", ""},
        {0, 18, 2, "", "B18"},
        {19, 35, 3, "Nº 19,", "B35"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(testing::Message() << c.Notas << " notas, " << c.Leituras << " leituras");
        TTanqueCaso t{.Nome = "T1"};
        for (int n = 1; n <= c.Notas; ++n)
            t.Notas.push_back({.Numero = n});
        // Owns the bytes that the Bico pointers refer to, so it has to outlive the call to dias().
        // The pointers are taken in a second loop, once the vector has stopped growing.
        std::vector<QByteArray> bicos;
        // Two digits, B01 to B35, keep the order of the texts equal to the order of the readings.
        for (int a = 1; a <= c.Leituras; ++a)
            bicos.push_back(QStringLiteral("B%1").arg(a, 2, 10, QLatin1Char('0')).toLatin1());
        for (const QByteArray &b : bicos)
            t.Leituras.push_back({.Bico = b.constData()});
        ambiente->dias({TDiaCaso{.Tanques = {t}}});
        auto l = livro();
        l->Prepara();
        ASSERT_EQ(int(l->Paginas().size()), c.Paginas);
        EXPECT_EQ(int(l->Continuacoes().size()), c.Paginas - 1);
        const TPaginaLMC &primeira = l->Paginas().front(), &ultima = l->Paginas().back();
        EXPECT_EQ(primeira.TanqueAbertura[0], QStringLiteral("T1"));
        // Index 8 is the ninth and last invoice line and index 16, below, the seventeenth reading
        // line; they are filled only if the case has that many rows.
        EXPECT_EQ(primeira.NotaTexto[8].isEmpty(), c.Notas < 9);
        EXPECT_EQ(primeira.Bico[16].isEmpty(), c.Leituras < 17);
        if (c.Paginas == 1)
            continue;
        EXPECT_TRUE(ultima.Continuacao);
        EXPECT_EQ(ultima.Dia, primeira.Dia);
        EXPECT_TRUE(ultima.TanqueAbertura[0].isEmpty()) << "the tank is on the day's first page";
        // The last row read is on the last page, after the ones before it.
        const int notaFinal = (c.Notas - 1) % TPaginaLMC::kNotas, bicoFinal = (c.Leituras - 1) % TPaginaLMC::kBicos;
        if (*c.NotaSeguinte) {
            EXPECT_TRUE(ultima.NotaTexto[size_t(notaFinal)].startsWith(QString::fromUtf8(c.NotaSeguinte)));
            EXPECT_EQ(ultima.NotaTanque[size_t(notaFinal)], QStringLiteral("T1"));
        }
        if (*c.BicoSeguinte) {
            EXPECT_EQ(ultima.Bico[size_t(bicoFinal)], QLatin1String(c.BicoSeguinte));
            EXPECT_EQ(ultima.BicoTanque[size_t(bicoFinal)], QStringLiteral("T1"));
            EXPECT_EQ(ultima.Vendas[size_t(bicoFinal)], QStringLiteral("500,000"));
        }
        // Counting filled lines over all the pages catches a row that is dropped or printed twice
        // at a page break, which the look at the last page alone would miss.
        int notas = 0, leituras = 0;
        for (const TPaginaLMC &p : l->Paginas()) {
            notas += int(std::count_if(p.NotaTexto.begin(), p.NotaTexto.end(), [](const QString &x) { return !x.isEmpty(); }));
            leituras += int(std::count_if(p.Bico.begin(), p.Bico.end(), [](const QString &x) { return !x.isEmpty(); }));
        }
        EXPECT_EQ(notas, c.Notas) << "no invoice lost or repeated";
        EXPECT_EQ(leituras, c.Leituras) << "no reading lost or repeated";
    }
}

TEST_F(LivroCombustiveis, ConsultasNaoCrescemComOsDias)
{
    // One day with a tank, an invoice and a reading: a row at each level, so the reference count
    // isn't lowered by a level that has nothing to read.
    std::vector<TDiaCaso> poucos{TDiaCaso{.Tanques = {{.Nome = "T1", .Notas = {{}}, .Leituras = {{}}}}}};
    ambiente->dias(poucos);
    auto l = livro();
    l->Prepara();
    const int consultas = l->QuantidadeConsultas();
    std::vector<TDiaCaso> muitos;
    // Two fuels with 28 days each are 56 pages, with two tanks a day. One query per day, tank or
    // fuel would raise the count above the reference.
    for (int k = 0; k < 2; ++k)
        for (int dia = 1; dia <= 28; ++dia)
            muitos.push_back({.Combustivel = 1 + k, .Data = QDate(2015, 3, dia),
                              .Tanques = {{.Nome = "T1", .Notas = {{}, {}}, .Leituras = {{.Bico = "B1"}, {.Bico = "B2"}}}, {.Nome = "T2", .Leituras = {{}}}}});
    ambiente->dias(muitos);
    auto m = livro();
    m->Prepara();
    EXPECT_EQ(m->Paginas().size(), 56u);
    EXPECT_EQ(m->QuantidadeConsultas(), consultas);
}

TEST_F(LivroCombustiveis, RodapeDoPeriodoGeradoEDoNaoGerado)
{
    // Two days, so that the footer and the symbol are checked on more than one page.
    ambiente->dias({TDiaCaso{.Tanques = {{.Nome = "T1"}}}, TDiaCaso{.Data = {2015, 3, 3}, .Tanques = {{.Nome = "T1"}}}});
    {
        auto l = livro();
        auto doc = documento(*l, QStringLiteral("lmc_rascunho.pdf"));
        EXPECT_FALSE(l->FlgMovimentoJaGerado());
        EXPECT_EQ(l->LinhasRodape()[0], QStringLiteral("Quira/DV"));
        EXPECT_TRUE(l->LinhasRodape()[2].startsWith(QStringLiteral("imp 20/04/2015 * 09:10:11 * rgV ")));
        EXPECT_TRUE(doc->Plano.simboloPagina(0).isEmpty());
        EXPECT_TRUE(textoPdf(doc->Pdf, 1).contains(QStringLiteral("RASCUNHO SEM VALOR FISCAL")));
    }
    // A generation of another obligation does not count; the open period's one does.
    fixture::TGeracaoRodape outra;
    // Obligation "Z" is not the period's own, so the book must stay a draft although a generation
    // exists.
    outra.DataHora = QDateTime(QDate(2015, 4, 1), QTime(1, 2, 3));
    outra.Obrigatoriedade = QStringLiteral("Z");
    fx().gravaGeracao(ambiente->movimento, outra);
    {
        auto l = livro();
        l->Prepara();
        EXPECT_FALSE(l->FlgMovimentoJaGerado());
    }
    fixture::TGeracaoRodape g;
    g.DataHora = QDateTime(QDate(2015, 4, 10), QTime(8, 30, 15));
    g.Recibo = QStringLiteral("4321");
    g.Protocolo = QStringLiteral("987654");
    // Takes the obligation of the open period, so that this generation counts for it; where the
    // period has none, "D" is written.
    g.Obrigatoriedade = QString(fx().dm().ContextoAplicacao()->DadosMovimento().Obrigatoriedade);
    if (g.Obrigatoriedade.trimmed().isEmpty())
        g.Obrigatoriedade = QStringLiteral("D");
    fx().gravaGeracao(ambiente->movimento, g);
    // A new book is needed after the generation is stored, because the footer's state is read when
    // the book is prepared.
    auto l = livro();
    auto doc = documento(*l, QStringLiteral("lmc_gerado.pdf"));
    ASSERT_TRUE(l->FlgMovimentoJaGerado());
    EXPECT_TRUE(l->LinhasRodape()[0].startsWith(QStringLiteral("ger 10/04/2015 * 08:30:15 * rgv ")));
    EXPECT_TRUE(l->LinhasRodape()[1].startsWith(QStringLiteral("rec/prt 4321/987654 * ZET + vrS ")));
    EXPECT_EQ(l->LinhasRodape()[2], QStringLiteral("imp 20/04/2015 * 09:10:11 + Quira/DV"));
    // Built with the same constant random source as the book, so it must equal the text the book
    // puts in its symbols.
    const QByteArray ficticio = textoSimboloFicticio([] { return 42; }).toLatin1();
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(doc->Plano.simboloPagina(p), ficticio);
        // The plan counts pages from 0 and the PDF from 1. The symbol is decoded from the drawn
        // page, not only compared in the plan.
        const std::vector<QByteArray> lidos = simbolosDaPagina(doc->Pdf, p + 1);
        EXPECT_NE(std::find(lidos.begin(), lidos.end(), ficticio), lidos.end());
        EXPECT_FALSE(textoPdf(doc->Pdf, p + 1).contains(QStringLiteral("RASCUNHO SEM VALOR FISCAL")));
    }
}

TEST_F(LivroCombustiveis, ProtocoloDeUmCaracterNadaImprime)
{
    ambiente->dias({TDiaCaso{.Tanques = {{.Nome = "T1"}}}});
    fixture::TGeracaoRodape g;
    g.DataHora = QDateTime(QDate(2015, 4, 10), QTime(8, 30, 15));
    g.Obrigatoriedade = QString(fx().dm().ContextoAplicacao()->DadosMovimento().Obrigatoriedade);
    if (g.Obrigatoriedade.trimmed().isEmpty())
        g.Obrigatoriedade = QStringLiteral("D");
    // The transmission belongs to the generation just stored; its protocol is the single character
    // "7".
    fx().gravaTransmissao(fx().gravaGeracao(ambiente->movimento, g), QStringLiteral("7"), QDateTime(QDate(2015, 4, 11), QTime(9, 0)));
    auto l = livro();
    QStringList erros;
    l->OnErro = [&](const QString &t) { erros << t; };
    // The message reaches OnErro exactly once and then EAbort ends the preparation, before any
    // page exists.
    EXPECT_THROW(l->Prepara(), EAbort);
    EXPECT_EQ(erros, QStringList{TRodapeRelatorio::kMensagemTransmissaoCorrompida});
    EXPECT_TRUE(l->Paginas().empty());
}

} // namespace
} // namespace tavir::test
