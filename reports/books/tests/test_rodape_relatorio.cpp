// The footer data over a real period of the report fixture in each of its states: never
// generated, generated, transmitted, signed, and transmitted with a corrupt protocol.

#include "reports/books/gerador_cod_barras.h"
#include "reports/books/rodape_relatorio.h"
#include "reports/books/visao_linhas.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "database/datamodules/trabalho_sql.h"
#include "layout/contexto_zet.h"
#include "platform/dataset/client_data_set.h"
#include "platform/errors/errors.h"
#include "platform/format/date_time.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/fixture_relatorios/importacao_guardada_teste.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"
#include "util/text_routines.h"

#include <gtest/gtest.h>

#include <memory>

namespace tavir::test {
namespace {

// Owns the one report fixture that the footer tests share, with the March 2015 records already
// imported. The import runs once, and the tests reach it through a static pointer, so whatever a
// test changes in the movement or in the application context is seen by the next one unless it is
// put back.
class AmbienteRodape
{
public:
    void prepara()
    {
        fixture = std::make_unique<fixture::TFixtureRelatorios>(tempDir() + QStringLiteral("/relatorios"),
                                                                QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO), fixture::TFixtureRelatorios::semBanco);
        // The import yields the number of the movement, which abre needs next. From then on the
        // fixture's dm() works on that movement.
        movimento = fixture::importaGuardado(*fixture, fixture::arquivoRegistrosMarco2015(testDataDir()));
        fixture->abre(movimento);
    }
    void encerra() { fixture.reset(); }

    std::unique_ptr<fixture::TFixtureRelatorios> fixture;
    // Zero means that nothing has been imported; SetUp stops the test in that case.
    int movimento = 0;
};

class RodapeRelatorio : public ::testing::Test
{
protected:
    // The environment is fetched once for the suite, not per test, so SetUp has to bring the
    // shared movement back to a known state.
    static void SetUpTestSuite() { ambiente = AmbienteCompartilhado<AmbienteRodape>::obtem(); }

    void SetUp() override
    {
        ASSERT_NE(ambiente, nullptr);
        ASSERT_NE(ambiente->movimento, 0);
        // Takes away the generation, transmission and signature left by an earlier test, so every
        // test starts from a period that was never generated.
        fx().limpaRodape(ambiente->movimento);
        // AvisoDeDemonstracaoSoParaNoveDigitosIguais leaves its last value in the shared context.
        // This one has nine digits that differ, so the other tests get the ordinary
        // no-fiscal-value text and not the demonstration one.
        dm().ContextoAplicacao()->DadosIdentificacao().IE = QStringLiteral("123456789");
    }

    static fixture::TFixtureRelatorios &fx() { return *ambiente->fixture; }
    static TDM &dm() { return fx().dm(); }
    static QString obrigatoriedade() { return QString(dm().ContextoAplicacao()->DadosMovimento().Obrigatoriedade); }

    //! A footer as a report form prepares it, with a fixed clock and random source.
    std::unique_ptr<TRodapeRelatorio> rodape()
    {
        auto r = std::make_unique<TRodapeRelatorio>();
        // The fixed clock is what makes the "imp 17/12/2026 * 10:11:12" part of Linha03
        // predictable, and the fixed 7 below gives the "777" groups of the placeholder symbol.
        r->Agora = [] { return QDateTime(QDate(2026, 12, 17), QTime(10, 11, 12)); };
        r->Aleatorio = [] { return 7; };
        // Messages are collected in the test object instead of being shown, so a test can require
        // none or exactly one. The callback holds this, so a footer must not outlive its test.
        r->OnErro = [this](const QString &m) { mensagens.append(m); };
        // Limpar runs before the obrigatoriedade is set, so nothing it resets can undo that value.
        r->Limpar();
        r->setObrigatoriedade(obrigatoriedade());
        return r;
    }

    // Records one generation of the shared movement and returns its key, which gravaTransmissao
    // and gravaAssinatura need to attach a transmission or a signature to it. The default version
    // is the one printed as 1.0.1.10.
    int gera(const char *versao = "10110")
    {
        fixture::TGeracaoRodape g;
        g.DataHora = QDateTime(QDate(2015, 4, 10), QTime(8, 30, 15));
        // The spaces are deliberate: Linha01 must end in "rgr 3.94", which shows that the stored
        // rules version is trimmed before printing.
        g.VersaoRegras = QStringLiteral(" 3.94 ");
        g.VersaoGeracao = QString::fromUtf8(versao);
        g.Recibo = QStringLiteral("1234");
        g.Protocolo = QStringLiteral("567890");
        g.Obrigatoriedade = obrigatoriedade();
        return fx().gravaGeracao(ambiente->movimento, g);
    }

    // Read from the running program's file information, so the expected lines need no edit when
    // the version changes.
    QString versao() const { return dm().FileInfo.FileVersion(); }

    QStringList mensagens;
    static inline AmbienteRodape *ambiente = nullptr;
};

// Walks the period through its states, each adding to the one before: a transmission needs a
// generation, and a signature is recorded only on a transmitted one. The same assertions run for
// every row, and the null columns choose which branch of the expectations applies.
TEST_F(RodapeRelatorio, LinhasDosEstadosDoPeriodo)
{
    const QString imp = QStringLiteral("imp 17/12/2026 * 10:11:12 * ");
    // The fixed part of the hash line of a generated period. What follows "MD5: " comes from the
    // signature record, so it stays empty until the book is signed.
    const QString hashGerado = QStringLiteral("c2D PDF-417 vrB; arquivo: 0KB; MD5: ");
    struct Caso
    {
        const char *nome;
        bool gerado;
        const char *protocolo; // null: not transmitted
        const char *cpf;       // null: not signed
        const char *nome_assinante;
    } const casos[] = {
        {"não gerado", false, nullptr, nullptr, nullptr},
        {"gerado com a versão 10110", true, nullptr, nullptr, nullptr},
        {"transmitido", true, "12345678.123456.1234", nullptr, nullptr},
        {"assinado pelo contabilista", true, "12345678.123456.1234", "52998224725", "José D'Ávila"},
        {"assinado por outra pessoa", true, "12345678.123456.1234", "11144477735", "Maria da Conceição"},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        // Each case builds its state from nothing; without this the rows written for the previous
        // case would still count.
        fx().limpaRodape(ambiente->movimento);
        if (k.gerado) {
            // The key ties the transmission and the signature below to this generation.
            const int g = gera();
            if (k.protocolo)
                fx().gravaTransmissao(g, QString::fromUtf8(k.protocolo), QDateTime(QDate(2015, 3, 25), QTime(9, 5, 7)));
            if (k.cpf) {
                fixture::TAssinaturaRodape a;
                a.Cpf = QString::fromUtf8(k.cpf);
                a.Nome = QString::fromUtf8(k.nome_assinante);
                // The signature is dated 24/03 and the transmission 25/03, with different times,
                // so a footer that mixed up the two would fail on Linha05 or on
                // datahoraAssinatura.
                a.DataHora = QDateTime(QDate(2015, 3, 24), QTime(18, 0, 1));
                a.Certificado = QStringLiteral("3f:a1:09:7c");
                a.Hash = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
                fx().gravaAssinatura(g, a);
            }
        }
        auto r = rodape();
        ASSERT_TRUE(r->ProcessarDadosFixosRodape(dm()));
        EXPECT_EQ(r->Exercicio(), QStringLiteral("2015"));
        EXPECT_EQ(r->Livro(), QStringLiteral("03/2015"));
        // The number is the month times 10000 plus the year: 3 * 10000 + 2015 = 32015, so the
        // leading zero of "03/2015" is lost.
        EXPECT_EQ(r->LivroInt(), 32015);
        EXPECT_EQ(r->Periodo(), QStringLiteral("01/03 a 31/03"));
        // Processing the fixed data leaves the placeholder mode on. The caller turns it off once
        // the real payloads exist, as SimboloDeCadaPagina does.
        EXPECT_TRUE(r->CodBarraFicticio());
        EXPECT_EQ(r->FlgMovimentoJaGerado(), k.gerado);
        EXPECT_EQ(r->FlgMovimentoJaTransmitido(), k.protocolo != nullptr);
        EXPECT_EQ(r->FlgMovimentoJaAssinado(), k.cpf != nullptr);
        if (!k.gerado) {
            // Without a generation there is no stored version to print, so the rules version comes
            // from the layout context and the program version from the running program. The page
            // carries the no-fiscal-value notice instead of the bar code and the PDF image.
            EXPECT_EQ(r->Linha01(), QStringLiteral("rgr ") + dm().Contexto()->VersaoXML);
            EXPECT_EQ(r->Linha02(), QStringLiteral("ZET * vrS ") + versao());
            EXPECT_EQ(r->Linha03(), imp + QStringLiteral("rgV ") + versao());
            EXPECT_EQ(r->Hash(), QString());
            EXPECT_TRUE(r->ShowDocSemValorFiscal());
            EXPECT_EQ(r->DocSemValorFiscal(), TRodapeRelatorio::kDocSemValorFiscal);
            EXPECT_FALSE(r->ShowbcodRelatorio());
            EXPECT_FALSE(r->ShowqimPDF());
        } else {
            // Here the date, rules version, receipt and generator version come from the record
            // written by gera. Only Linha03 still shows the running program, because it describes
            // the printing and not the generation.
            EXPECT_EQ(r->Linha01(), QStringLiteral("ger 10/04/2015 * 08:30:15 * rgr 3.94"));
            EXPECT_EQ(r->Linha02(), QStringLiteral("rec/prt 1234-567890 * ZET v 1.0.1.10"));
            EXPECT_EQ(r->Linha03(), imp + QStringLiteral("ZET v ") + versao());
            EXPECT_EQ(r->Hash(), hashGerado + (k.cpf ? QStringLiteral("0123456789ABCDEF0123456789ABCDEF") : QString()));
            EXPECT_FALSE(r->ShowDocSemValorFiscal());
            EXPECT_EQ(r->DocSemValorFiscal(), QString());
            EXPECT_TRUE(r->ShowbcodRelatorio());
            EXPECT_TRUE(r->ShowqimPDF());
        }
        if (k.protocolo) {
            EXPECT_EQ(r->Linha04(), QStringLiteral("trm-prt 12345678.123456.1234"));
            EXPECT_EQ(r->Linha05(), QStringLiteral("trm 25/03/2015 * 09:05:07"));
            EXPECT_EQ(r->DataTrans(), QStringLiteral("25/03/2015"));
            EXPECT_EQ(r->HoraTrans(), QStringLiteral("09:05:07"));
            EXPECT_EQ(r->ProtTrans(), QStringLiteral("12345678.123456.1234"));
        } else {
            EXPECT_EQ(r->Linha04(), QString());
            EXPECT_EQ(r->Linha05(), QString());
        }
        if (k.cpf) {
            EXPECT_EQ(r->cpfAssinatura(), QString::fromUtf8(k.cpf));
            EXPECT_EQ(r->nomeAssinante(), QString::fromUtf8(k.nome_assinante));
            EXPECT_EQ(format::toQDateTime(r->datahoraAssinatura()), QDateTime(QDate(2015, 3, 24), QTime(18, 0, 1)));
            EXPECT_EQ(r->certificadoDigital(), QStringLiteral("3f:a1:09:7c"));
        } else {
            EXPECT_EQ(r->cpfAssinatura(), QString());
        }
        // The list is not emptied between cases, so a message raised by any earlier state would
        // still be noticed here.
        EXPECT_TRUE(mensagens.isEmpty());
    }
}

TEST_F(RodapeRelatorio, VersoesDoProgramaGerador)
{
    struct
    {
        const char *armazenada, *impressa;
    } const casos[] = {{"10110", "1.0.1.10"},
                       {"2001", "2.0.0.1"},
                       {"1000", "1.0.0.0"},
                       {" v3.2-beta ", "v3.2-beta"},
                       {"3.2.0.17", "3.2.0.17"}};
    for (const auto &k : casos) {
        SCOPED_TRACE(k.armazenada);
        fx().limpaRodape(ambiente->movimento);
        gera(k.armazenada);
        auto r = rodape();
        ASSERT_TRUE(r->ProcessarDadosFixosRodape(dm()));
        EXPECT_EQ(r->Linha02(), QStringLiteral("rec/prt 1234-567890 * ZET v ") + QString::fromUtf8(k.impressa));
    }
}

// The demonstration text needs exactly nine equal digits, zeros included. Eight or ten sevens,
// shorter runs of zeros, an empty value and a list of two such numbers all keep the ordinary text.
// No generation is recorded here, so the notice itself shows in every case and only its wording
// changes.
TEST_F(RodapeRelatorio, AvisoDeDemonstracaoSoParaNoveDigitosIguais)
{
    struct
    {
        const char *ie;
        bool demonstracao;
    } const casos[] = {{"777777777", true},   {"000000000", true},  {"", false},
                       {"0", false},          {"000", false},       {"77777777", false},
                       {"7777777777", false}, {"123456789", false}, {"777777777,888888888", false}};
    for (const auto &k : casos) {
        SCOPED_TRACE(k.ie);
        // This writes to the context shared by the suite; the next SetUp replaces it.
        dm().ContextoAplicacao()->DadosIdentificacao().IE = QString::fromUtf8(k.ie);
        auto r = rodape();
        ASSERT_TRUE(r->ProcessarDadosFixosRodape(dm()));
        EXPECT_TRUE(r->ShowDocSemValorFiscal());
        EXPECT_EQ(r->DocSemValorFiscal(), k.demonstracao ? TRodapeRelatorio::kDocSemValorFiscalDemonstracao
                                                         : TRodapeRelatorio::kDocSemValorFiscal);
    }
}

TEST_F(RodapeRelatorio, ProtocoloCorrompidoRecusaOPeriodo)
{
    // The accepted form in the other tests is 12345678.123456.1234. These values break it by
    // having no groups, by having too few and too short groups, and by a letter inside groups of
    // the right length.
    for (const char *protocolo : {"X", "1234.5", "1234567A.123456.1234"}) {
        SCOPED_TRACE(protocolo);
        // Emptied for each protocol, because the assertion below wants exactly one message per
        // refusal.
        mensagens.clear();
        fx().limpaRodape(ambiente->movimento);
        fx().gravaTransmissao(gera(), QString::fromUtf8(protocolo), QDateTime(QDate(2015, 3, 25), QTime(9, 5, 7)));
        auto r = rodape();
        EXPECT_FALSE(r->ProcessarDadosFixosRodape(dm()));
        EXPECT_TRUE(r->PeriodoRecusado());
        EXPECT_EQ(mensagens, QStringList{TRodapeRelatorio::kMensagemTransmissaoCorrompida});
        // A refusal must leave nothing to print with: no bar code rows, no symbol even for the
        // first page though the placeholder would otherwise supply one, and the identification
        // dataset closed.
        EXPECT_EQ(r->cdsCodBarDados().RecordCount(), 0);
        EXPECT_FALSE(r->ProcessaCodigoBarra(1).has_value());
        EXPECT_FALSE(dm().FindClientDataSet(QStringLiteral("cdsIdentificacao"))->Active());
    }
}

TEST_F(RodapeRelatorio, SimboloDeCadaPagina)
{
    fx().gravaTransmissao(gera(), QStringLiteral("12345678.123456.1234"),
                          QDateTime(QDate(2015, 3, 25), QTime(9, 5, 7)));
    auto r = rodape();
    // Processing comes first because the writer below reads the cdsIdentificacao row and stores
    // its payload in this same footer.
    ASSERT_TRUE(r->ProcessarDadosFixosRodape(dm()));
    // The terms' writer reads the real identification row through the dataset view.
    TClientDataSet &ident = *dm().FindClientDataSet(QStringLiteral("cdsIdentificacao"));
    // The view addresses fields by their position in CamposTermos, so the list has to be the one
    // the writer expects.
    const TVisaoDataSet visao(ident, TGeradorCodBarras::CamposTermos());
    TGeradorCodBarras().GeraCodigoDeBarrasRelTermoApresentacao(0, visao, *r);
    ASSERT_EQ(r->cdsCodBarDados().RecordCount(), 1);
    const QString payload = r->cdsCodBarDados().Linhas()[0].DADOSCOMPACTADOS;
    // The expected prefix is built from the identification row, so it follows the fixture's data.
    // The registration number and the state code are formatted and joined first, then reduced to
    // alphanumeric characters.
    EXPECT_TRUE(payload.startsWith(somenteAlfanumericosNovo(
        TGeradorCodBarras::FmtInscEstadual(ident.FieldByName(QStringLiteral("T101_IE")).AsString()) +
        TGeradorCodBarras::FmtUFSiglaParaCod(ident.FieldByName(QStringLiteral("T101_UF")).AsString()))))
        << payload.toStdString();

    // Before the real payloads the placeholder stands in; a page without payload gets no symbol.
    const std::optional<QString> ficticio = r->ProcessaCodigoBarra(1);
    // Page 1 has a payload row, so it gets the placeholder: the random 7 written three times
    // before, between and after two long runs of text. Page 2 has no row and gets nothing, even in
    // placeholder mode.
    ASSERT_TRUE(ficticio.has_value());
    const QString texto = QStringLiteral("TEXTO TEXTO TEXTO TEXTO TEXTO TEXTO TEXTO TEXTO ").repeated(4);
    EXPECT_EQ(*ficticio, QStringLiteral("777") + texto + QStringLiteral("777") + texto + QStringLiteral("777"));
    EXPECT_FALSE(r->ProcessaCodigoBarra(2).has_value());
    r->setCodBarraFicticio(false);
    EXPECT_EQ(r->ProcessaCodigoBarra(1), payload);
    // A complement takes the place of the payload and is cleaned first: letters become upper case,
    // and spaces, the hyphen and the accented letter are dropped, leaving "AB12". It does not give
    // page 2 a symbol.
    r->setComplemento(QStringLiteral(" ab-ç 12 "));
    EXPECT_EQ(r->ProcessaCodigoBarra(1), QStringLiteral("AB12"));
    EXPECT_FALSE(r->ProcessaCodigoBarra(2).has_value());
}

TEST_F(RodapeRelatorio, PeriodoDeFevereiroBissexto)
{
    const int m = fx().importaGerado(tempDir(), 80, 2, 2016);
    // This makes the February movement the open one in the shared fixture, so the obrigatoriedade
    // and the dates read below belong to it.
    fx().abre(m);
    auto r = rodape();
    r->setObrigatoriedade(obrigatoriedade());
    ASSERT_TRUE(r->ProcessarDadosFixosRodape(dm()));
    EXPECT_EQ(r->Exercicio(), QStringLiteral("2016"));
    EXPECT_EQ(r->Livro(), QStringLiteral("02/2016"));
    // 2 * 10000 + 2016 = 22016. The period below must end on the 29th, since 2016 is a leap year.
    EXPECT_EQ(r->LivroInt(), 22016);
    EXPECT_EQ(r->Periodo(), QStringLiteral("01/02 a 29/02"));
    EXPECT_FALSE(r->FlgMovimentoJaGerado());
    // The other tests expect the March movement to be open, so it is put back.
    fx().abre(ambiente->movimento);
}

TEST_F(RodapeRelatorio, PeriodoSemDatasDeIdentificacao)
{
    // The text goes into the statement as an SQL literal, which lets null pass bare while a date
    // brings its own quotes. The dataset is closed afterwards so that the next processing reads
    // the changed row and not the one already loaded.
    const auto datas = [](const char *valor) {
        trabalho::TComando(dm().sqlCon)
            .executa(QStringLiteral("update T101_IDENTIFICACAO set T101_DT_INI = %1 where T000_MOVIMENTO = :M")
                         .arg(QLatin1String(valor)),
                     {{"M", FbValue(ambiente->movimento)}});
        dm().FindClientDataSet(QStringLiteral("cdsIdentificacao"))->Close();
    };
    datas("null");
    auto r = rodape();
    // The book number cannot be formed: the report's error handling reports the conversion.
    EXPECT_THROW(r->ProcessarDadosFixosRodape(dm()), EConvertError);
    // The failure comes before any of the period's texts is filled, so no half-built period is
    // left behind.
    EXPECT_EQ(r->Exercicio(), QString());
    EXPECT_EQ(r->Periodo(), QString());
    EXPECT_EQ(r->Livro(), QString());
    // Gives the shared row its start date again, and the new footer proves that the period can be
    // processed once more.
    datas("'2015-03-01'");
    EXPECT_TRUE(rodape()->ProcessarDadosFixosRodape(dm()));
}

// Limpar resets the book data but keeps two values: the placeholder mode and the signature time. A
// caller that reuses a footer has to change those itself.
TEST(RodapeRelatorioSemBanco, LimparGuardaFicticioEDataDaAssinatura)
{
    TRodapeRelatorio r;
    r.setCodBarraFicticio(true);
    r.setdatahoraAssinatura(42.5);
    r.setLivroInt(32015);
    r.setFolha(3);
    r.setModeloLivro(QStringLiteral("P1"));
    r.Limpar();
    EXPECT_TRUE(r.CodBarraFicticio());
    EXPECT_EQ(r.datahoraAssinatura(), 42.5);
    EXPECT_EQ(r.LivroInt(), 0);
    EXPECT_EQ(r.Folha(), 0);
    EXPECT_EQ(r.ModeloLivro(), QString());
    EXPECT_FALSE(r.FlgMovimentoJaGerado());
}

} // namespace
} // namespace tavir::test
