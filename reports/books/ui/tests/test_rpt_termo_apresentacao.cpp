// The term of presentation offscreen over a real period of the report fixture: the document
// label and number, the address, the signer's caption, a period never generated and a generated
// one (the symbol read back from the PDF with ZXing), both pages' texts, and one preview or print
// through the window's entries.

#include "reports/books/ui/rpt_termo_apresentacao.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/errors/errors.h"
#include "forms/framework/frm_gen_form_pdf_prev.h"
#include "forms/framework/tests/caixas_teste.h"
#include "reports/books/gerador_cod_barras.h"
#include "reports/books/rodape_relatorio.h"
#include "reports/books/tests/pdf_livro_teste.h"
#include "reports/books/visao_linhas.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/fixture_relatorios/importacao_guardada_teste.h"
#include "reports/engine/tests/verificacao_plano.h"
#include "tools/testsupport/test_support.h"
#include "util/string_cipher.h"

#include <QAction>
#include <QApplication>
#include <QFile>

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

namespace tavir::test {
namespace {

// Checks the report window at three levels: the values it exposes after construction, the text and
// symbol of its prepared plan, and the PDF rendered from that plan. One imported period is shared
// by the cases, so SetUp clears its footer data and rewrites its identification before each test.
// A case writes its rows first, records a generation, transmission or signature if it needs them,
// and only then builds the report, whose values are read straight after construction. Preview and
// print go through replaceable static hooks, which let the tests count calls without a dialog or a
// printer and which must be put back afterwards.
class AmbienteTermo
{
public:
    // The order matters: the import returns the period number that the fixture then opens, and the
    // combos are built on the data module the fixture holds.
    void prepara()
    {
        fixture = std::make_unique<fixture::TFixtureRelatorios>(tempDir() + QStringLiteral("/termo_apresentacao"),
                                                                QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO), fixture::TFixtureRelatorios::semBanco);
        movimento = fixture::importaGuardado(*fixture, fixture::arquivoRegistrosMarco2015(testDataDir()));
        fixture->abre(movimento);
        combos = std::make_unique<TDMCombos>(&fixture->dm());
        combos->DataModuleCreate();
    }
    // The combos go first because they were built on the fixture's data module, which must still
    // exist while they are destroyed.
    void encerra()
    {
        combos.reset();
        fixture.reset();
    }
    // Declared before the combos so that implicit destruction, which runs in reverse order, also
    // releases the combos first.
    std::unique_ptr<fixture::TFixtureRelatorios> fixture;
    std::unique_ptr<TDMCombos> combos;
    // Zero means that no period was imported; SetUp refuses to go on with it.
    int movimento = 0;
};

//! The identification columns a case sets.
struct TIdentificacaoCaso
{
    // An empty string is stored as null. By default the accountant and the person responsible
    // share one CPF, so a case about the signer's caption has to set both.
    const char *cnpj = "77449828000156";
    const char *cpf = "";
    const char *num = "1817";
    const char *compl_ = "Sala 101";
    const char *cpfResp = "46005018531";
    const char *cpfContabilista = "46005018531";
};

class TermoApresentacao : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ambiente = AmbienteCompartilhado<AmbienteTermo>::obtem(); }

    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, and it comes before fx() would
        // dereference the null environment.
        ASSERT_NE(ambiente, nullptr);
        ASSERT_NE(ambiente->movimento, 0);
        // Rows left by an earlier test would make this shared period look already generated, so
        // they are cleared before the identification is written and the period reopened.
        fx().limpaRodape(ambiente->movimento);
        identifica({});
    }
    void TearDown() override
    {
        // Tests replace this hook with lambdas that capture their locals by reference. Leaving one
        // installed would let a later preview write to dead variables.
        TfrmGenFormPDFPrev::Executa() = [](TfrmGenFormPDFPrev &p) { p.exec(); };
        // The case without a configured site depends on this file being absent, whatever order the
        // tests run in.
        QFile::remove(dm().Pastas().dados + QStringLiteral("/config_uf.ini"));
    }

    static fixture::TFixtureRelatorios &fx() { return *ambiente->fixture; }
    static TDM &dm() { return fx().dm(); }

    //! Writes the period's identification and accountant, then opens the period afresh.
    void identifica(const TIdentificacaoCaso &c, const QString &pIE = QStringLiteral("123456789"))
    {
        {
            // The inner block ends the transaction's life before the period is reopened below, so
            // the reopening comes after the confirmed update.
            trabalho::TTransacao tr(dm().sqlCon);
            trabalho::TComando cmd(dm().sqlCon);
            // Only a zero-length string becomes null. A string of blanks is stored as it stands,
            // which lets a case tell a blank CNPJ from a missing one.
            const auto nulo = [](const char *v) { return *v ? FbValue(QString::fromUtf8(v)) : FbValue(); };
            cmd.executa(QStringLiteral("update T101_IDENTIFICACAO set T101_CNPJ = :CNPJ, T101_CPF = :CPF, T101_NUM = :NUM, T101_COMPL = :COMPL, "
                                       "T101_CPF_RESP = :RESP, T101_IE = :IE where T000_MOVIMENTO = :M"),
                        {{"CNPJ", nulo(c.cnpj)},
                         {"CPF", nulo(c.cpf)},
                         {"NUM", nulo(c.num)},
                         {"COMPL", nulo(c.compl_)},
                         {"RESP", nulo(c.cpfResp)},
                         {"IE", FbValue(pIE)},
                         {"M", FbValue(ambiente->movimento)}});
            // The period's one accountant, when the case has one.
            cmd.executa(QStringLiteral("delete from T108_CONTABILISTA where T000_MOVIMENTO = :M"), {{"M", FbValue(ambiente->movimento)}});
            // The accountant is inserted with the fixed sequence 1, so the delete above is needed
            // when a test calls this method several times in a loop.
            if (*c.cpfContabilista)
                cmd.executa(QStringLiteral("insert into T108_CONTABILISTA (T000_MOVIMENTO, T001_SEQUENCIAL, T108_NOME, T108_CPF, T108_CRC) "
                                           "values (:M, 1, 'José da Silva Gonçalves', :CPF, 'MS012345O1')"),
                            {{"CPF", FbValue(QString::fromUtf8(c.cpfContabilista))}, {"M", FbValue(ambiente->movimento)}});
            tr.confirma();
        }
        // Without reopening, the data module could still show the identification read before the
        // update.
        fx().abre(ambiente->movimento);
    }

    // Records a generation together with its transmission and returns the generation code, which
    // assina needs to attach a signature. It does not reopen the period, so the report has to be
    // built after it.
    int gera()
    {
        const int codigo = fx().gravaGeracaoDoMovimento(ambiente->movimento);
        fx().gravaTransmissao(codigo, QStringLiteral("12345678.123456.1234"), QDateTime(QDate(2015, 3, 25), QTime(9, 5, 7)));
        return codigo;
    }
    // The name is decoded as UTF-8 because the cases use accented letters; the CPF holds digits
    // only, so Latin-1 is enough. The date is fixed so that the printed signing time can be
    // compared exactly.
    void assina(int pGeracao, const char *pCpf, const char *pNome)
    {
        fixture::TAssinaturaRodape a;
        a.Cpf = QLatin1String(pCpf);
        a.Nome = QString::fromUtf8(pNome);
        a.DataHora = QDateTime(QDate(2015, 3, 24), QTime(18, 0, 1));
        a.Certificado = QStringLiteral("CN=ASSINANTE DE TESTE");
        a.Hash = QStringLiteral("ABCDEF");
        fx().gravaAssinatura(pGeracao, a);
    }

    // Each call builds a new window over the period's present state. Rows written after the call
    // are not what the tests expect it to show.
    std::unique_ptr<TrptTermoApresentacao> termo() { return std::make_unique<TrptTermoApresentacao>(&dm(), ambiente->combos.get()); }

    // Drops the empty lines and keeps the order, to match the page text, where the texts' empty
    // lines are not expected.
    static QStringList semVazias(const QStringList &l)
    {
        QStringList out;
        for (const QString &s : l)
            if (!s.isEmpty())
                out << s;
        return out;
    }

    static inline AmbienteTermo *ambiente = nullptr;
};

// The CNPJ wins when both numbers exist, and blanks count as no CNPJ. With neither number the
// caption falls back to the CNPJ one with an empty value.
TEST_F(TermoApresentacao, RotuloENumeroDoDocumento)
{
    struct Caso
    {
        const char *nome, *cnpj, *cpf, *rotulo, *numero;
    } const casos[] = {
        {"com CNPJ", "77449828000156", "52998224725", "CNPJ:", "77.449.828/0001-56"},
        {"só CPF", "", "52998224725", "CPF:", "529.982.247-25"},
        {"CNPJ em branco e CPF", "   ", "52998224725", "CPF:", "529.982.247-25"},
        {"nenhum", "", "", "CNPJ:", ""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TIdentificacaoCaso id;
        id.cnpj = c.cnpj;
        id.cpf = c.cpf;
        identifica(id);
        auto t = termo();
        EXPECT_EQ(t->qrlCNPJEsq(), QLatin1String(c.rotulo));
        EXPECT_EQ(t->qdbCNPJEsq().trimmed(), QLatin1String(c.numero));
        const QString pagina = t->qrcRelatorio.prepara().textoPagina(0);
        // The line breaks around caption and number require two whole, consecutive lines, so a
        // number printed elsewhere on the page cannot satisfy the check. Without a number only the
        // caption line is required.
        if (*c.numero)
            EXPECT_TRUE(pagina.contains(QLatin1Char('\n') + QLatin1String(c.rotulo) + QLatin1Char('\n') + QLatin1String(c.numero) + QLatin1Char('\n')))
                << pagina.toStdString();
        else
            EXPECT_TRUE(pagina.contains(QStringLiteral("\nCNPJ:\n")));
    }
}

// The complement is stored with blanks around it and must print trimmed: number 120 and "  sala 3
// " give "120 sala 3" after the street and a comma.
TEST_F(TermoApresentacao, EnderecoInscricaoMunicipioEEstado)
{
    TIdentificacaoCaso id;
    id.num = "120";
    id.compl_ = "  sala 3 ";
    identifica(id);
    auto t = termo();
    EXPECT_EQ(t->qrdbtEndereco(), QStringLiteral("Avenida das Nações, 120 sala 3"));
    // The nine-digit registration as seven digits, a hyphen and two, whatever the state.
    EXPECT_EQ(t->qdbInscEstadualEsq(), QStringLiteral("1234567-89"));
    EXPECT_EQ(t->lblUF(), QStringLiteral("MATO GROSSO DO SUL"));
    // The municipality comes from the imported period, so the test fixes only that it is present
    // and in capitals, not which one it is.
    EXPECT_FALSE(t->lblMunicipio().isEmpty());
    EXPECT_EQ(t->lblMunicipio(), t->lblMunicipio().toUpper());
    const QString pagina = t->qrcRelatorio.prepara().textoPagina(0);
    EXPECT_TRUE(pagina.contains(QStringLiteral("\nENDEREÇO:\nAvenida das Nações, 120 sala 3\n"))) << pagina.toStdString();
    EXPECT_TRUE(pagina.contains(QStringLiteral("\nINSCRIÇÃO ESTADUAL: \n1234567-89\n")));
    EXPECT_TRUE(pagina.contains(QStringLiteral("\nESTADO:\nMATO GROSSO DO SUL\n")));
}

TEST_F(TermoApresentacao, PeriodoNuncaGeradoImprimeOAvisoSemSimbolo)
{
    identifica({}, QStringLiteral("111111111"));
    auto t = termo();
    EXPECT_FALSE(t->RodapeRelatorio().FlgMovimentoJaGerado());
    // The demonstration notice takes the room of the first two footer lines, which is why the
    // remaining lines start lower than in a generated period.
    EXPECT_EQ(t->qrlDocSemValorFiscal(), TRodapeRelatorio::kDocSemValorFiscalDemonstracao);
    // Lines 1 to 3 in the places of lines 3 to 5.
    EXPECT_EQ(t->TopoLinhas()[0], 686);
    EXPECT_EQ(t->TopoLinhas()[1], 704);
    EXPECT_EQ(t->TopoLinhas()[2], 720);
    EXPECT_TRUE(t->Simbolo().isEmpty());
    EXPECT_EQ(t->RodapeRelatorio().cdsCodBarDados().RecordCount(), 0);
    // The signer's captions print with empty values.
    EXPECT_TRUE(t->QrNomeAssinante().isEmpty());
    EXPECT_TRUE(t->QrDatahora_Assinatura().isEmpty());
    EXPECT_TRUE(t->QrCpf().isEmpty());
    EXPECT_TRUE(t->QrCertificado_Digital().isEmpty());
    const TPlanoRelatorio plano = t->qrcRelatorio.prepara();
    verificaRelatorio(plano, QStringLiteral("termo_apresentacao"), 0);
    ASSERT_EQ(plano.quantidadePaginas(), 2);
    EXPECT_TRUE(plano.simboloPagina(0).isEmpty());
    const QString pagina = plano.textoPagina(0);
    for (const char *rotulo : {"\nCPF:\n", "\nASSINADO EM: \n", "\nCERTIFICADO DIGITAL:  \n"})
        EXPECT_TRUE(pagina.contains(QString::fromUtf8(rotulo))) << rotulo;
    EXPECT_TRUE(pagina.contains(TRodapeRelatorio::kDocSemValorFiscalDemonstracao));
    const QString pdf = tempDir() + QStringLiteral("/termo_nao_gerado.pdf");
    renderizaPDF(plano, pdf);
    // PDF pages count from 1 and plan pages from 0, so this looks at the same page as
    // simboloPagina(0) above.
    EXPECT_TRUE(simbolosDaPagina(pdf, 1).empty());
    EXPECT_TRUE(textoPdf(pdf, 1).contains(QStringLiteral("MODO DE DEMONSTRAÇÃO")));
    // On the page, lines 1 to 3 stand level with the period, book and sheet captions.
    const std::vector<TPalavra> palavras = palavrasPdf(pdf, 1);
    // Gives the height of the first matching word near the left margin, or -1 when there is none.
    // The limit on x1 keeps the same word further right on the page from being taken for the
    // caption.
    const auto altura = [&palavras](const QString &pPalavra) {
        for (const TPalavra &w : palavras)
            if (w.texto == pPalavra && w.x1 < 100)
                return w.y1;
        return -1.0;
    };
    const QString *linhas[] = {&t->RodapeRelatorio().Linha01(), &t->RodapeRelatorio().Linha02(), &t->RodapeRelatorio().Linha03()};
    const char *rotulos[] = {"PERÍODO", "LIVRO", "FOLHA"};
    int conferidas = 0;
    // An empty footer line leaves nothing to find on the page and is skipped; the counter makes
    // the test fail if all three were skipped.
    for (int i = 0; i < 3; ++i) {
        if (linhas[i]->isEmpty())
            continue;
        ++conferidas;
        // The line's words one after the other.
        const QStringList tokens = linhas[i]->split(QLatin1Char(' '), Qt::SkipEmptyParts);
        double y = -1;
        // Slides a window of the line's length over the page's words: with 3 tokens and 10 words
        // the start goes from 0 to 7. The unsigned sum in the condition avoids a subtraction that
        // would wrap when the page has fewer words than the line. The first full match sets y and
        // ends the search.
        for (std::size_t j = 0; j + tokens.size() <= palavras.size() && y < 0; ++j) {
            bool igual = true;
            for (qsizetype k = 0; k < tokens.size() && igual; ++k)
                igual = palavras[j + std::size_t(k)].texto == tokens[k];
            if (igual)
                y = palavras[j].y1;
        }
        const double yRotulo = altura(QString::fromUtf8(rotulos[i]));
        ASSERT_GT(y, 0) << linhas[i]->toStdString();
        // The tolerance absorbs small differences between the text boxes of caption and line,
        // while staying well below the 16 to 18 units between neighbouring lines in the report's
        // own layout.
        EXPECT_NEAR(y, yRotulo, 3.0) << i << " " << linhas[i]->toStdString();
    }
    EXPECT_GT(conferidas, 0);
}

TEST_F(TermoApresentacao, PeriodoGeradoImprimeAsLinhasEOSimboloDoTermo)
{
    // The generation has to exist first, since its code ties the signature to it.
    assina(gera(), "46005018531", "José da Silva Gonçalves");
    auto t = termo();
    verificaRelatorio(t->qrcRelatorio.prepara(), QStringLiteral("termo_apresentacao_gerado"), 0);
    EXPECT_TRUE(t->RodapeRelatorio().FlgMovimentoJaGerado());
    EXPECT_TRUE(t->qrlDocSemValorFiscal().isEmpty());
    const int topos[] = {654, 670, 686, 704, 720};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(t->TopoLinhas()[i], topos[i]) << i;
    EXPECT_FALSE(t->lblCodBarra().isEmpty());
    EXPECT_EQ(t->lblCodBarra(), t->RodapeRelatorio().Hash());
    EXPECT_EQ(t->QrNomeAssinante(), QStringLiteral("José da Silva Gonçalves"));
    // The stored digits 46005018531 print with the CPF mask, and the signing time prints day first
    // with seconds.
    EXPECT_EQ(t->QrCpf(), QStringLiteral("460.050.185-31"));
    EXPECT_EQ(t->QrDatahora_Assinatura(), QStringLiteral("24/03/2015 18:00:01"));

    // The payload the term's writer gives for this identification, written apart.
    TRodapeRelatorio r;
    // This footer is filled by hand, separately from the report's own. The fixed data must be
    // processed before the writer runs, and the fictitious barcode flag is turned off so that the
    // result can be compared with a real symbol.
    r.Limpar();
    r.setObrigatoriedade(QString(dm().ContextoAplicacao()->DadosMovimento().Obrigatoriedade));
    ASSERT_TRUE(r.ProcessarDadosFixosRodape(dm()));
    r.setCodBarraFicticio(false);
    // The view resolves the writer's field list against the open identification dataset, so
    // columns are then read by position. Reading through it moves that dataset's cursor.
    const TVisaoDataSet visao(*dm().FindClientDataSet(QStringLiteral("cdsIdentificacao")), TGeradorCodBarras::CamposTermos());
    TGeradorCodBarras().GeraCodigoDeBarrasRelTermoApresentacao(0, visao, r);
    ASSERT_EQ(r.cdsCodBarDados().RecordCount(), 1);
    // Latin-1 turns each character into one byte, so the comparisons with the report's symbol and
    // with the scanned one are made byte by byte.
    const QByteArray payload = r.cdsCodBarDados().Linhas()[0].DADOSCOMPACTADOS.toLatin1();
    EXPECT_EQ(t->Simbolo(), payload);

    const TPlanoRelatorio plano = t->qrcRelatorio.prepara();
    ASSERT_EQ(plano.quantidadePaginas(), 2);
    const QString pagina = plano.textoPagina(0);
    for (const QString *l : {&r.Linha01(), &r.Linha02(), &r.Linha03(), &r.Linha04(), &r.Linha05()}) {
        EXPECT_FALSE(l->isEmpty());
        // The printing line carries the clock's time, which may have turned a second between the
        // report and this writer: any time of day stands for it.
        QString padrao = QRegularExpression::escape(QLatin1Char('\n') + *l + QLatin1Char('\n'));
        // Escaping has already put a backslash before each colon, so a time such as 18:00:01
        // stands in the pattern as 18\:00\:01. That is the form searched for here, and it is
        // replaced by a pattern for two digits in each place.
        padrao.replace(QRegularExpression(QStringLiteral("\\d\\d\\\\:\\d\\d\\\\:\\d\\d")),
                       QStringLiteral("\\d\\d:\\d\\d:\\d\\d"));
        EXPECT_TRUE(pagina.contains(QRegularExpression(padrao))) << l->toStdString();
    }
    EXPECT_TRUE(pagina.contains(QLatin1Char('\n') + r.Hash()));
    const QString pdf = tempDir() + QStringLiteral("/termo_gerado.pdf");
    renderizaPDF(plano, pdf);
    // Keeps a copy of the PDF for viewing when the variable names a path. QFile::copy does not
    // overwrite, so an existing file at that path stays as it was.
    if (const QByteArray destino = qgetenv("TAVIR_CAPTURA_TERMO"); !destino.isEmpty())
        QFile::copy(pdf, QString::fromLocal8Bit(destino));
    const std::vector<QByteArray> lidos = simbolosDaPagina(pdf, 1);
    ASSERT_EQ(lidos.size(), 1u);
    EXPECT_EQ(lidos[0], payload);
    EXPECT_TRUE(simbolosDaPagina(pdf, 2).empty());
}

// The caption names the person responsible when that person is also the accountant, whoever signs,
// or when the signer's CPF is the responsible one's. In the remaining cases it names the
// accountant, even for a third signer or no signature.
TEST_F(TermoApresentacao, RotuloDoAssinante)
{
    struct Caso
    {
        const char *nome, *contabilista, *responsavel, *assinante, *rotulo;
    } const casos[] = {
        {"o contabilista é o responsável, assina outro", "46005018531", "46005018531", "11144477735", "RESPONSÁVEL:"},
        {"o contabilista é o responsável, sem assinatura", "46005018531", "46005018531", nullptr, "RESPONSÁVEL:"},
        {"assina o responsável", "46005018531", "52998224725", "52998224725", "RESPONSÁVEL:"},
        {"assina o contabilista", "46005018531", "52998224725", "46005018531", "CONTABILISTA:"},
        {"assina um terceiro", "46005018531", "52998224725", "11144477735", "CONTABILISTA:"},
        {"sem assinatura", "46005018531", "52998224725", nullptr, "CONTABILISTA:"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TIdentificacaoCaso id;
        id.cpfContabilista = c.contabilista;
        id.cpfResp = c.responsavel;
        identifica(id);
        // Removes the previous round's generation and signature; otherwise a case without a
        // signature could pick up the signer of the case before it.
        fx().limpaRodape(ambiente->movimento);
        const int g = gera();
        if (c.assinante)
            assina(g, c.assinante, "Assinante");
        auto t = termo();
        EXPECT_EQ(t->qrlAssinante(), QString::fromUtf8(c.rotulo));
        EXPECT_TRUE(t->qrcRelatorio.prepara().textoPagina(0).contains(QLatin1Char('\n') + QString::fromUtf8(c.rotulo) + QLatin1Char('\n')));
    }
}

TEST_F(TermoApresentacao, TextosDasDuasPaginasEFolha)
{
    const QString arquivo = dm().Pastas().dados + QStringLiteral("/config_uf.ini");
    {
        // The file object lives in its own block so that it is flushed and closed before
        // cifraArquivo works on the same path.
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[VERSAO]\r\nCONFIG_UF=1.00\r\n[GERAL]\r\nSITIO_ADMINISTRACAO_TRIBUTARIA=www.quira.dv.gov.br/zet\r\n");
    }
    // The enciphering has to come before the report is built, since the report's closing text
    // depends on this configuration.
    cifraArquivo(arquivo);
    gera();
    auto t = termo();
    // The site is written in lower case above and must come out in capitals as the last line.
    EXPECT_EQ(t->TextoCorpo3().last(), QStringLiteral("WWW.QUIRA.DV.GOV.BR/ZET"));
    const TPlanoRelatorio plano = t->qrcRelatorio.prepara();
    ASSERT_EQ(plano.quantidadePaginas(), 2);
    const QString p1 = plano.textoPagina(0);
    // Comparing from the very start of the page also fixes the order of the headings and leaves no
    // room for text before them.
    EXPECT_TRUE(p1.startsWith(QStringLiteral("ESTADO DE DRAVONIA\nVESMARQUE\nTERMO DE APRESENTAÇÃO\nESCRITURAÇÃO FISCAL DO ICMS\n") +
                              TrptTermoApresentacao::TextoAbertura().join(QLatin1Char('\n')) + QStringLiteral("\nNOME EMPRESARIAL:\n")))
        << p1.toStdString();
    EXPECT_TRUE(p1.contains(QStringLiteral("\nFOLHA    :\n1/2\n")));
    EXPECT_EQ(TrptTermoApresentacao::TextoAbertura().size(), 7);
    // The count includes the empty lines that semVazias removes below, so dropping a spacer line
    // from the text fails here even though the page text would stay the same.
    EXPECT_EQ(TrptTermoApresentacao::TextoTermoParte().size(), 22);
    EXPECT_EQ(TrptTermoApresentacao::TextoCorpo2().size(), 5);
    // Page 2: its headings and the three texts, line by line, and no footer.
    const QString esperada = QStringLiteral("VESMARQUE\nTERMO DE ORIENTAÇÃO\n") + semVazias(TrptTermoApresentacao::TextoTermoParte()).join(QLatin1Char('\n')) +
                             QLatin1Char('\n') + TrptTermoApresentacao::TextoCorpo2().join(QLatin1Char('\n')) + QLatin1Char('\n') +
                             semVazias(t->TextoCorpo3()).join(QLatin1Char('\n'));
    EXPECT_EQ(plano.textoPagina(1).trimmed(), esperada);
    EXPECT_TRUE(plano.simboloPagina(1).isEmpty());

    const QString pdf = tempDir() + QStringLiteral("/termo_textos.pdf");
    renderizaPDF(plano, pdf);
    const QString texto2 = textoPdf(pdf, 2);
    // The sheet number belongs to the first page alone, although it counts both pages.
    EXPECT_FALSE(texto2.contains(QStringLiteral("FOLHA"))) << texto2.toStdString();
    EXPECT_TRUE(texto2.contains(QStringLiteral("WWW.QUIRA.DV.GOV.BR/ZET")));
    // The run of blanks before the equals sign is part of the check: the formula's alignment has
    // to survive rendering.
    EXPECT_TRUE(texto2.contains(QStringLiteral("VENDA BRUTA                 = GRANDE TOTAL FINAL - GRANDE TOTAL INICIAL")));
    EXPECT_TRUE(textoPdf(pdf, 1).contains(QStringLiteral("1/2")));
}

// SetUp writes no configuration file, so the closing text keeps its five lines with the last one
// empty, rather than becoming one line shorter.
TEST_F(TermoApresentacao, SemSitioConfiguradoAUltimaLinhaFicaVazia)
{
    auto t = termo();
    EXPECT_EQ(t->TextoCorpo3().size(), 5);
    EXPECT_TRUE(t->TextoCorpo3().last().isEmpty());
}

TEST_F(TermoApresentacao, TransmissaoCorrompidaNaoImprime)
{
    // The letter in the first group spoils a receipt that is otherwise shaped like the one gera
    // writes, so the generation is recorded directly instead of through gera.
    fx().gravaTransmissao(fx().gravaGeracaoDoMovimento(ambiente->movimento,
                                                       {.DataHora = QDateTime(QDate(2015, 4, 10), QTime(8, 30, 15))}),
                          QStringLiteral("1234567A.123456.1234"), QDateTime(QDate(2015, 3, 25), QTime(9, 5, 7)));
    QStringList mensagens;
    auto anterior = dm().OnMensagem;
    // The handler is in place only while the report is built, because that is when the message is
    // expected. It captures a local list, so the previous handler is put back straight away.
    dm().OnMensagem = [&mensagens](TTipoMensagem, const QString &m) { mensagens.append(m); };
    int previas = 0;
    TfrmGenFormPDFPrev::Executa() = [&previas](TfrmGenFormPDFPrev &) { ++previas; };
    auto t = termo();
    dm().OnMensagem = anterior;
    EXPECT_TRUE(t->PeriodoRecusado());
    EXPECT_EQ(mensagens, QStringList{TRodapeRelatorio::kMensagemTransmissaoCorrompida});
    EXPECT_EQ(t->RodapeRelatorio().cdsCodBarDados().RecordCount(), 0);
    EXPECT_TRUE(t->Simbolo().isEmpty());
    // A refused period must leave no way to a preview: after showing the window, handling pending
    // events and triggering the entry, the count is still zero and the window is closed.
    t->show();
    QApplication::processEvents();
    t->NavItemVisualizar->trigger();
    EXPECT_EQ(previas, 0);
    EXPECT_FALSE(t->isVisible());
}

TEST_F(TermoApresentacao, VisualizarEImprimirUmaVezEFecham)
{
    gera();
    // Each round builds its own window, because using an entry closes it. The two counters show
    // that the chosen entry ran once and the other not at all.
    for (const bool imprimir : {false, true}) {
        SCOPED_TRACE(imprimir ? "imprimir" : "visualizar");
        int previas = 0, impressas = 0, paginas = 0;
        // Takes the place of the modal dialog, which would block the test, and reads the page
        // count from the plan handed to it.
        TfrmGenFormPDFPrev::Executa() = [&](TfrmGenFormPDFPrev &p) {
            ++previas;
            paginas = p.Plano().quantidadePaginas();
        };
        // The hook is returned by reference, so the previous function is copied before being
        // replaced; a reference would show the new one.
        auto anterior = TfrmGenRelatorioQR::Imprime();
        TfrmGenRelatorioQR::Imprime() = [&](const TPlanoRelatorio &p, TProgressoRelatorio *) {
            ++impressas;
            paginas = p.quantidadePaginas();
        };
        auto t = termo();
        EXPECT_EQ(t->windowTitle(), QStringLiteral("Termo de apresentação"));
        // The export entries show, with no action of their own.
        EXPECT_TRUE(t->NavItemGerarPDF->isVisible());
        EXPECT_TRUE(t->NavItemGerarTXT->isVisible());
        t->show();
        QApplication::processEvents();
        (imprimir ? t->NavItemImprimir : t->NavItemVisualizar)->trigger();
        // Put back before the checks, while the counters captured by the lambda are still alive.
        TfrmGenRelatorioQR::Imprime() = anterior;
        EXPECT_EQ(previas, imprimir ? 0 : 1);
        EXPECT_EQ(impressas, imprimir ? 1 : 0);
        EXPECT_EQ(paginas, 2);
        EXPECT_FALSE(t->isVisible());
        EXPECT_TRUE(t->NavItemVisualizar->isEnabled());
        EXPECT_TRUE(t->NavItemImprimir->isEnabled());
    }
}

// A print that fails says why, and the window still closes with both entries enabled again.
TEST_F(TermoApresentacao, ImpressaoQueFalhaFechaEReabilitaAsEntradas)
{
    gera();
    // Must exist before the entry is triggered, so that the error box is recorded instead of
    // waiting for an answer.
    Caixas caixas;
    auto anterior = TfrmGenRelatorioQR::Imprime();
    int tentativas = 0;
    // The hook throws in place of a printer failure. The window has to handle the exception
    // itself, since the restoring line below is reached only if nothing escapes from trigger().
    TfrmGenRelatorioQR::Imprime() = [&tentativas](const TPlanoRelatorio &, TProgressoRelatorio *) {
        ++tentativas;
        throw EInOutError(QStringLiteral("Impressora indisponível."));
    };
    auto t = termo();
    t->show();
    QApplication::processEvents();
    t->NavItemImprimir->trigger();
    TfrmGenRelatorioQR::Imprime() = anterior;
    EXPECT_EQ(tentativas, 1);
    // Comparing the whole list requires exactly one box, with the exception's own text.
    EXPECT_EQ(caixas.textos, QStringList{QStringLiteral("Impressora indisponível.")});
    EXPECT_FALSE(t->isVisible());
    EXPECT_TRUE(t->NavItemVisualizar->isEnabled());
    EXPECT_TRUE(t->NavItemImprimir->isEnabled());
}

} // namespace
} // namespace tavir::test
