// The register of printing of fiscal documents over a real period of the report fixture with
// the authorisations each case needs: its lines and fillers, the cells printed once per key, the
// sheets of the composite read back from its PDF, the footer lines of each generation state,
// the placeholder symbol and the refusal of corrupt transmission data.

#include "reports/books/registro_impressao.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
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

// Holds the database that the RegistroImpressao tests share: the fixture with the imported period,
// the combo lists and the key of the open movement. prepara builds it, then each test swaps the
// authorisation rows through autorizacoes and reads them back through a register built on the same
// data module. Rows written by one test stay there for the next, so a test has to set up the
// authorisations it counts on.
class AmbienteRIDF
{
public:
    // The order matters: the import needs the fixture, abre needs the movement key that the import
    // returns, and the combos are built on the fixture's data module.
    void prepara()
    {
        fixture = std::make_unique<fixture::TFixtureRelatorios>(tempDir() + QStringLiteral("/ridf"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO), fixture::TFixtureRelatorios::semBanco);
        movimento = fixture::importaGuardado(*fixture, fixture::arquivoRegistrosMarco2015(testDataDir()));
        fixture->abre(movimento);
        combos = std::make_unique<TDMCombos>(&fixture->dm());
        combos->DataModuleCreate();
        // Gives the species list the two codes that autorizacoes uses, so that 01 prints as NF and
        // 02 as NFVC. When the list is not found, the seeding is skipped and the register has no
        // siglas from here.
        if (TMemData *l = combos->Lista(QStringLiteral("mdtEspeciesDocumentosFiscaisIcms"))) {
            for (const auto &[codigo, sigla] : {std::pair{"01", "NF"}, std::pair{"02", "NFVC"}}) {
                l->Append();
                l->FieldByName(QStringLiteral("CODIGOALFA")).setAsString(QLatin1String(codigo));
                l->FieldByName(QStringLiteral("COMPLEMENTO")).setAsString(QLatin1String(sigla));
                l->Post();
            }
        }
        // GRAFICA_C is the participant that each authorisation row names in T402_COD_PART; its
        // name and CNPJ are what the register prints beside the authorisation number.
        executa(QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, T110_NOME, T110_CNPJ, "
                               "T110_IE, T110_UF) values (:M, 70001, 'GRAFICA_C', 'COMPRADOR DE IMPRESSOS', '11222333000181', '123456789', 'SP')"));
    }
    // The combos hold a pointer to the fixture's data module, so they go before the fixture that
    // owns it.
    void encerra()
    {
        combos.reset();
        fixture.reset();
    }
    // Runs one statement in a transaction of its own. A statement that throws leaves before
    // confirma is reached.
    void executa(const QString &pSql, trabalho::Parametros pParametros = {})
    {
        TDM &dm = fixture->dm();
        trabalho::TTransacao tr(dm.sqlCon);
        trabalho::TComando c(dm.sqlCon);
        // Without parameters the statement gets :M bound to the movement. A caller that passes
        // parameters binds them all itself, as geracao does with :C and :G for an update that has
        // no :M.
        if (pParametros.size() == 0)
            c.executa(pSql, {{"M", movimento}});
        else
            c.executa(pSql, pParametros);
        tr.confirma();
    }
    //! Replaces the period's authorisations: pAutorizacoes of pDocumentos requested documents of
    //! pFaixas released ranges each.
    void autorizacoes(int pAutorizacoes, int pDocumentos, int pFaixas)
    {
        // Ranges go first, then requested documents, then authorisations, so that no child row is
        // left under a parent already deleted. With zero authorisations the loops below do not run
        // and the period stays empty.
        for (const char *t : {"T404_DOCUMENTOLIBERADO", "T403_DOCUMENTOSOLICITADO", "T402_SOLICITACAOIMPRESSAO"})
            executa(QStringLiteral("delete from %1 where T000_MOVIMENTO = :M").arg(QLatin1String(t)));
        // One transaction covers the whole set of inserts. It opens after the deletes, since each
        // executa call opens and confirms its own on the same connection.
        TDM &dm = fixture->dm();
        trabalho::TTransacao tr(dm.sqlCon);
        trabalho::TComando c(dm.sqlCon);
        // Runs on across documents and authorisations instead of restarting, which keeps the
        // ranges from overlapping.
        int numero = 0;
        for (int a = 1; a <= pAutorizacoes; ++a) {
            // The key and the printed number differ on purpose: the first authorisation has key
            // 501 and number AUT0001, so a test can tell which of the two the register shows.
            c.executa(QStringLiteral("insert into T402_SOLICITACAOIMPRESSAO (T000_MOVIMENTO, T001_SEQUENCIAL, T402_NUM_AUT, T402_COD_PART) "
                                     "values (:M, :S, :A, 'GRAFICA_C')"),
                      {{"M", movimento}, {"S", 500 + a}, {"A", QStringLiteral("AUT%1").arg(a, 4, 10, QLatin1Char('0'))}});
            for (int d = 1; d <= pDocumentos; ++d) {
                // Odd documents take model 01 and even ones 02, and the subseries is the
                // document's own index, so the second document is an NFVC of series A, subseries
                // 2.
                c.executa(QStringLiteral("insert into T403_DOCUMENTOSOLICITADO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T403_COD_MOD, "
                                         "T403_SER, T403_SUB, T403_QTD_AUT) values (:M, :S, :D, :MOD, 'A', :SUB, 5000)"),
                          {{"M", movimento}, {"S", 500 + a}, {"D", d}, {"MOD", d % 2 ? QStringLiteral("01") : QStringLiteral("02")}, {"SUB", d}});
                for (int f = 1; f <= pFaixas; ++f) {
                    ++numero;
                    // Each range spans 100 numbers: numero 1 gives 100100 to 100199, numero 2
                    // gives 100200 to 100299. The release date and the observation OB1 are the
                    // same in each row, so counting them on a page counts the ranges printed.
                    c.executa(QStringLiteral("insert into T404_DOCUMENTOLIBERADO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                                             "T404_COD_MOD, T404_SER, T404_SUB, T404_NUM_DOC, T404_NUM_DOC_INI, T404_NUM_DOC_FIN, T404_DT_LIB, "
                                             "T404_COD_INF_OBS) values (:M, :S, :D, :F, :MOD, 'A', :SUB, :N, :I, :FIM, :DT, 'OB1')"),
                              {{"M", movimento}, {"S", 500 + a}, {"D", d}, {"F", f}, {"MOD", d % 2 ? QStringLiteral("01") : QStringLiteral("02")},
                               {"SUB", d}, {"N", numero}, {"I", 100000 + numero * 100}, {"FIM", 100000 + numero * 100 + 99},
                               {"DT", QDate(2015, 3, 2)}});
                }
            }
        }
        tr.confirma();
    }

    // Declared before combos, so that plain destruction, which runs in reverse order, also drops
    // the combos first.
    std::unique_ptr<fixture::TFixtureRelatorios> fixture;
    std::unique_ptr<TDMCombos> combos;
    int movimento = 0;
};

// Fixture of the register tests. The environment is obtained once for the suite, while the footer
// data is reset before each test and erros starts empty, because GoogleTest builds a new object
// for each test.
class RegistroImpressao : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ambiente = AmbienteCompartilhado<AmbienteRIDF>::obtem(); }
    void SetUp() override
    {
        // A fatal failure here ends SetUp before the pointer is used, and GoogleTest then skips
        // the test body.
        ASSERT_NE(ambiente, nullptr);
        // Some tests record a generation and others expect a draft period in the same database, so
        // the footer state must not carry over from one test to the next.
        fx().limpaRodape(ambiente->movimento);
    }
    static fixture::TFixtureRelatorios &fx() { return *ambiente->fixture; }

    // Builds a register whose outside inputs are fixed: the clock gives the "imp 20/04/2015 *
    // 09:10:11" of the footers, and the constant 7 makes the placeholder symbol repeatable. The
    // error handler writes to erros through this, so the register must not outlive the test
    // object.
    std::unique_ptr<TRegistroImpressaoDocFiscais> registro()
    {
        auto r = std::make_unique<TRegistroImpressaoDocFiscais>(fx().dm(), ambiente->combos.get());
        r->Agora = [] { return QDateTime(QDate(2015, 4, 20), QTime(9, 10, 11)); };
        r->Aleatorio = [] { return 7; };
        r->OnErro = [this](const QString &t) { erros << t; };
        return r;
    }
    // Keeps the pieces of one printed document together on the heap, so the raw pointer that the
    // OnAddReports callback holds stays good when the unique_ptr is handed to the test.
    struct TDocumento
    {
        TRelatorio Registro;
        TRelatorioComposto Composto;
        TPlanoRelatorio Plano;
        QString Pdf;
    };
    // Takes a register through its whole path: Prepara loads it, montaRelatorio lays out its
    // report, the composite collects the parts through OnAddReports, and the resulting plan is
    // rendered to a PDF. Prepara has to come first, since montaRelatorio throws on a register that
    // is not prepared.
    std::unique_ptr<TDocumento> documento(TRegistroImpressaoDocFiscais &r, const QString &pPdf)
    {
        auto d = std::make_unique<TDocumento>();
        r.Prepara();
        r.montaRelatorio(d->Registro);
        TDocumento *p = d.get();
        // The callback keeps a reference to r after this method returns, so tests declare the
        // register before the document and it is destroyed after it.
        d->Composto.OnAddReports = [&r, p](TRelatorioComposto &c) { r.compoe(c, p->Registro); };
        d->Plano = d->Composto.prepara();
        d->Pdf = tempDir() + QLatin1Char('/') + pPdf;
        renderizaPDF(d->Plano, d->Pdf);
        return d;
    }
    //! A generation of the obligation given (empty: the open period's).
    int geracao(const QString &pCrc, const QString &pObrigatoriedade = {})
    {
        fixture::TGeracaoRodape g;
        g.DataHora = QDateTime(QDate(2015, 4, 10), QTime(8, 30, 15));
        g.Obrigatoriedade = pObrigatoriedade.isEmpty() ? obrigatoriedadeAberta() : pObrigatoriedade;
        const int codigo = fx().gravaGeracao(ambiente->movimento, g);
        ambiente->executa(QStringLiteral("update GERACAO set CRCZIPGERADO = :C where CODIGO_GERACAO = :G"),
                          {{"C", pCrc}, {"G", codigo}});
        return codigo;
    }

    // A blank obligation in the open period counts as "D". A value that is not blank is returned
    // as it stands, untrimmed.
    static QString obrigatoriedadeAberta()
    {
        const QString o(fx().dm().ContextoAplicacao()->DadosMovimento().Obrigatoriedade);
        return o.trimmed().isEmpty() ? QStringLiteral("D") : o;
    }

    QStringList erros;
    static inline AmbienteRIDF *ambiente = nullptr;
};

TEST_F(RegistroImpressao, VinteEOitoLinhasUmaPaginaTrintaQuatroFolhas)
{
    // 28 ranges: one page without fillers, sheets 1/3 to 3/3.
    ambiente->autorizacoes(1, 1, 28);
    auto r = registro();
    auto d = documento(*r, QStringLiteral("ridf28.pdf"));
    // The lines come in blocks of 28, one block per page: 28 ranges need no filler, 30 are brought
    // up to 56. With the opening and closing terms this gives 3 and 4 sheets.
    ASSERT_EQ(r->Linhas().size(), 28u);
    for (const TLinhaRIDF &l : r->Linhas())
        EXPECT_EQ(l.Tipo, 1);
    EXPECT_EQ(r->TotalFolhas(), 3);
    ASSERT_EQ(d->Plano.quantidadePaginas(), 3);
    verificaRelatorio(d->Plano, QStringLiteral("registro_impressao"), 1);
    EXPECT_TRUE(textoPdf(d->Pdf, 2).contains(QStringLiteral("2/3")));

    // 30 ranges: 26 fillers, two pages of lines between the terms, sheets 1/4 to 4/4.
    ambiente->autorizacoes(1, 1, 30);
    // A second register is needed because the first one keeps the lines it loaded before the
    // ranges were replaced.
    auto t = registro();
    auto e = documento(*t, QStringLiteral("ridf30.pdf"));
    ASSERT_EQ(t->Linhas().size(), 56u);
    EXPECT_EQ(std::count_if(t->Linhas().begin(), t->Linhas().end(), [](const TLinhaRIDF &l) { return l.Tipo == 9; }), 26);
    // The single authorisation has key 501, and the 26 fillers take 502 to 527.
    EXPECT_EQ(t->Linhas().back().Sequencial, 501 + 26) << "fillers number on from the last key";
    EXPECT_EQ(t->TotalFolhas(), 4);
    ASSERT_EQ(e->Plano.quantidadePaginas(), 4);
    verificaPaginas(e->Plano, QStringLiteral("registro_impressao"), {0, 1, 2, 3});
    for (int p = 1; p <= 4; ++p)
        EXPECT_TRUE(textoPdf(e->Pdf, p).contains(QStringLiteral("%1/4").arg(p))) << p;
    EXPECT_TRUE(textoPdf(e->Pdf, 4).contains(QStringLiteral("CONTÉM 4 FOLHAS")));
    EXPECT_TRUE(textoPdf(e->Pdf, 1).contains(QStringLiteral("REGISTRO DE IMPRESSÃO DE DOCUMENTOS FISCAIS(RIDF)")));
    // The second page carries the same heading as the first, in the shorter header.
    EXPECT_TRUE(textoPdf(e->Pdf, 3).contains(QStringLiteral("NOME EMPRESARIAL")));
}

TEST_F(RegistroImpressao, SemAutorizacaoUmaPaginaEmBranco)
{
    ambiente->autorizacoes(0, 0, 0);
    auto r = registro();
    auto d = documento(*r, QStringLiteral("ridf_vazio.pdf"));
    // An empty period still prints a full block of 28 lines, so the sheet count equals that of a
    // period with 28 ranges.
    EXPECT_EQ(r->Linhas().size(), 28u);
    EXPECT_EQ(r->TotalFolhas(), 3);
    EXPECT_EQ(d->Plano.quantidadePaginas(), 3);
    EXPECT_TRUE(textoPdf(d->Pdf, 3).contains(QStringLiteral("3/3")));
}

TEST_F(RegistroImpressao, CelulasDeCadaChaveUmaVez)
{
    // One authorisation, two requested documents with two ranges each.
    ambiente->autorizacoes(1, 2, 2);
    auto r = registro();
    auto d = documento(*r, QStringLiteral("ridf_chaves.pdf"));
    const auto &l = r->Linhas();
    // Fatal, because the loop below indexes the first four lines.
    ASSERT_GE(l.size(), 4u);
    // The lines run document 1 with its two ranges, then document 2 with its two. The
    // authorisation opens on the first line alone, each document on its first range. From here the
    // array hides the fixture's documento method, so the PDF is made before it.
    const bool autorizacao[] = {true, false, false, false}, documento[] = {true, false, true, false};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(l[size_t(i)].AbreAutorizacao, autorizacao[i]) << i;
        EXPECT_EQ(l[size_t(i)].AbreDocumento, documento[i]) << i;
    }
    EXPECT_EQ(l[0].NumAut, QStringLiteral("AUT0001")) << "the authorisation's number, not its key";
    EXPECT_EQ(l[0].Cnpj, QStringLiteral("11.222.333/0001-81"));
    EXPECT_EQ(l[0].SiglaSolicitado, QStringLiteral("NF"));
    EXPECT_EQ(l[2].SiglaSolicitado, QStringLiteral("NFVC"));
    EXPECT_EQ(l[2].SerieSolicitada, QStringLiteral("A/2"));
    const QString texto = textoPdf(d->Pdf, 2);
    // Four lines carry this authorisation, yet its number and participant appear once, because the
    // cells print just where AbreAutorizacao is set.
    EXPECT_EQ(texto.count(QStringLiteral("AUT0001")), 1);
    EXPECT_EQ(texto.count(QStringLiteral("COMPRADOR DE IMPRESSOS")), 1);
    EXPECT_EQ(texto.count(QStringLiteral("5000")), 2) << "each requested document's quantity once";
    EXPECT_EQ(texto.count(QStringLiteral("02/03/2015")), 4) << "every range prints";
    // The outer limits of each document: numero 1 and 2 cover 100100 to 100299 for the first, 3
    // and 4 cover 100300 to 100499 for the second.
    for (const char *faixa : {"100100", "100299", "100300", "100499"})
        EXPECT_TRUE(texto.contains(QLatin1String(faixa))) << faixa;
    EXPECT_EQ(texto.count(QStringLiteral("OB1")), 4);
}

TEST_F(RegistroImpressao, RodapeDePeriodoNaoGerado)
{
    ambiente->autorizacoes(1, 1, 1);
    auto r = registro();
    auto d = documento(*r, QStringLiteral("ridf_rascunho.pdf"));
    // Without a generation the footer has three lines instead of five; the last two stay empty,
    // and the first three move down.
    const auto &l = r->LinhasRodape();
    EXPECT_EQ(l[0], QStringLiteral("Quira/DV"));
    EXPECT_TRUE(l[1].startsWith(QStringLiteral("TAVIR * vrS ")));
    EXPECT_TRUE(l[2].startsWith(QStringLiteral("imp 20/04/2015 * 09:10:11 * rgV "))) << l[2].toStdString();
    EXPECT_TRUE(l[3].isEmpty());
    EXPECT_TRUE(l[4].isEmpty());
    // Lines 1 to 3 at the places of lines 3 to 5.
    EXPECT_EQ(r->TopoLinhasRodape()[0], 34);
    EXPECT_EQ(r->TopoLinhasRodape()[1], 51);
    EXPECT_EQ(r->TopoLinhasRodape()[2], 65);
    EXPECT_TRUE(textoPdf(d->Pdf, 2).contains(QStringLiteral("RASCUNHO SEM VALOR FISCAL")));
    // Plan pages count from 0 and PDF pages from 1, so this is the same page of lines as textoPdf
    // with 2.
    EXPECT_TRUE(d->Plano.simboloPagina(1).isEmpty());
    EXPECT_EQ(textoPdf(d->Pdf, 2).count(QStringLiteral("Quira/DV")), 1);
}

TEST_F(RegistroImpressao, GeradoETransmitidoCincoLinhasESimboloFicticio)
{
    ambiente->autorizacoes(1, 1, 30);
    // The generation comes first because the transmission is recorded against its code.
    const int g = geracao(QStringLiteral("00BC614E"));
    fx().gravaTransmissao(g, QStringLiteral("12345678.123456.1234"), QDateTime(QDate(2015, 4, 11), QTime(14, 5, 6)));
    auto r = registro();
    auto d = documento(*r, QStringLiteral("ridf_gerado.pdf"));
    const auto &l = r->LinhasRodape();
    EXPECT_TRUE(l[0].startsWith(QStringLiteral("ger 10/04/2015 * 08:30:15 * rgv "))) << l[0].toStdString();
    // The CRC 00BC614E is 12345678 in decimal: its last four digits give the receipt 5678, the
    // rest, padded to six, the protocol 001234.
    EXPECT_TRUE(l[1].startsWith(QStringLiteral("rec/prt 5678/001234 * TAVIR + vrS "))) << l[1].toStdString();
    EXPECT_EQ(l[2], QStringLiteral("imp 20/04/2015 * 09:10:11 + Quira/DV"));
    EXPECT_EQ(l[3], QStringLiteral("trm-prt 12345678.123456.1234"));
    EXPECT_EQ(l[4], QStringLiteral("trm 11/04/2015 * 14:05:06"));
    // All five lines are in use, so the first one starts at the top place, 4, and not at 34 as in
    // a draft.
    EXPECT_EQ(r->TopoLinhasRodape()[0], 4);
    EXPECT_TRUE(r->Aviso().isEmpty());
    // Every page of lines shows the placeholder from the injected source, and the same footer.
    const QByteArray ficticio = TRegistroImpressaoDocFiscais::TextoFicticio([] { return 7; }).toLatin1();
    for (int p = 2; p <= 3; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(d->Plano.simboloPagina(p - 1), ficticio);
        // Reads the symbols back from the rendered page, which proves that the text planned for
        // the page also reaches the PDF.
        const std::vector<QByteArray> lidos = simbolosDaPagina(d->Pdf, p);
        EXPECT_NE(std::find(lidos.begin(), lidos.end(), ficticio), lidos.end());
        const QString texto = textoPdf(d->Pdf, p);
        EXPECT_TRUE(texto.contains(QStringLiteral("trm-prt 12345678.123456.1234")));
        EXPECT_FALSE(texto.contains(QStringLiteral("RASCUNHO SEM VALOR FISCAL")));
    }
}

TEST_F(RegistroImpressao, PaginasETermosLeemAGeracaoDaObrigatoriedadeDoPeriodo)
{
    ambiente->autorizacoes(1, 1, 3);
    const QString aberta = obrigatoriedadeAberta();
    // A generation of another obligation: pages and terms alike are a draft, without symbols.
    geracao(QStringLiteral("00BC614E"), aberta == QLatin1String("Z") ? QStringLiteral("Y") : QStringLiteral("Z"));
    {
        auto r = registro();
        auto d = documento(*r, QStringLiteral("ridf_outra_obrigatoriedade.pdf"));
        EXPECT_FALSE(r->Estado().Gerado);
        ASSERT_EQ(d->Plano.quantidadePaginas(), 3);
        for (int p = 1; p <= 3; ++p) {
            SCOPED_TRACE(p);
            EXPECT_TRUE(textoPdf(d->Pdf, p).contains(QStringLiteral("RASCUNHO SEM VALOR FISCAL")));
            EXPECT_TRUE(d->Plano.simboloPagina(p - 1).isEmpty());
        }
    }
    // The open period's own: every page, terms included, generated and stamped.
    geracao(QStringLiteral("00BC614E"), aberta);
    auto r = registro();
    auto d = documento(*r, QStringLiteral("ridf_obrigatoriedade_aberta.pdf"));
    EXPECT_TRUE(r->Estado().Gerado);
    ASSERT_EQ(d->Plano.quantidadePaginas(), 3);
    for (int p = 1; p <= 3; ++p) {
        SCOPED_TRACE(p);
        EXPECT_FALSE(textoPdf(d->Pdf, p).contains(QStringLiteral("RASCUNHO SEM VALOR FISCAL")));
        EXPECT_FALSE(d->Plano.simboloPagina(p - 1).isEmpty());
    }
}

TEST_F(RegistroImpressao, ProtocoloDeUmCaracterRecusadoAntesDasPaginas)
{
    ambiente->autorizacoes(1, 1, 1);
    const int g = geracao(QStringLiteral("1"));
    // Trimmed, this protocol has a single character, which the register treats as corrupt
    // transmission data.
    fx().gravaTransmissao(g, QStringLiteral(" X "), QDateTime(QDate(2015, 4, 11), QTime(14, 5, 6)));
    auto r = registro();
    // Prepara is called directly, not through documento, so that the register can be examined
    // after the abort.
    EXPECT_THROW(r->Prepara(), EAbort);
    ASSERT_EQ(erros.size(), 1) << "the message once, not at every footer";
    EXPECT_EQ(erros[0], TRodapeRelatorio::kMensagemTransmissaoCorrompida);
    EXPECT_FALSE(r->Preparado());
    TRelatorio rel;
    // The aborted Prepara leaves the register unprepared and without lines, and montaRelatorio
    // refuses it instead of laying out an empty report.
    EXPECT_THROW(r->montaRelatorio(rel), ERelatorio);
    EXPECT_TRUE(r->Linhas().empty());
}

// Needs no database: PreencheLinhasRodape is static and gets the state, the clock and both
// versions as arguments.
TEST(RegistroImpressaoRodape, ReciboEProtocoloPeloCrc)
{
    struct Caso
    {
        const char *crc, *recibo, *protocolo;
    } const casos[] = {
        {"00BC614E", "5678", "001234"}, {"FFFFFFFF", "7295", "429496"}, {"1", "0001", "000000"}, {"", "0000", "000000"},
    };
    // The CRC is read as unsigned hexadecimal and split at 10000: FFFFFFFF is 4294967295, giving
    // receipt 7295 and protocol 429496. Short values are padded with zeros, and an empty CRC
    // counts as zero.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.crc);
        TEstadoGeracaoRIDF e;
        e.Gerado = true;
        e.DataHoraGeracao = QDateTime(QDate(2015, 4, 10), QTime(8, 30, 15));
        e.CrcZip = QString::fromLatin1(c.crc);
        const auto l = TRegistroImpressaoDocFiscais::PreencheLinhasRodape(e, QDateTime(QDate(2015, 4, 20), QTime(9, 0)), QStringLiteral("3.94"),
                                                                          QStringLiteral("1.2.3.4"));
        EXPECT_EQ(l[1], QStringLiteral("rec/prt %1/%2 * TAVIR + vrS 1.2.3.4").arg(QLatin1String(c.recibo), QLatin1String(c.protocolo)));
        EXPECT_EQ(l[0], QStringLiteral("ger 10/04/2015 * 08:30:15 * rgv 3.94"));
    }
}

} // namespace
} // namespace tavir::test
