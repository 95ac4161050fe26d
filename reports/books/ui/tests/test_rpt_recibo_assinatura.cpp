// The declaration summary offscreen: one page per receipt line through the preview hook, the
// captions and values each receipt gives, the sheet of each page, the symbol read back from the
// PDF with ZXing, and the forms of a call freed also when a line cannot be read.

#include "reports/books/ui/rpt_recibo_assinatura.h"

#include "forms/framework/frm_gen_form_pdf_prev.h"
#include "forms/framework/msg_espera.h"
#include "platform/dataset/client_data_set.h"
#include "platform/errors/errors.h"
#include "reports/books/tests/pdf_livro_teste.h"
#include "reports/engine/tests/verificacao_plano.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace tavir::test {
namespace {

using R = TReciboCapsulaTAVIR;

//! A receipt of a transmitted file of March 2015 of a taxpayer of Mato Grosso do Sul.
std::map<R::Campo, QString> reciboBase()
{
    // Some values keep outer blanks, such as the receipt number " 1234 " and the hour " 08:30:15",
    // and the signer's CPF has no punctuation, which lets the tests tell stored values from
    // trimmed or formatted ones. There is no signature of a responsible person and no fax; a test
    // that needs them adds them to its copy of the map.
    return {{R::Documento_EXERCICIO, QStringLiteral("2015")},
            {R::Documento_PERIODO, QStringLiteral("01/03/2015 a 31/03/2015")},
            {R::Documento_DESCRICAO_FINALIDADE, QStringLiteral("Remessa regular")},
            {R::Contribuinte_NOME_EMPRESARIAL, QStringLiteral("  Farmácia Popular do Gama Ltda ")},
            {R::Contribuinte_NOME_MUNICIPIO, QStringLiteral("Campo Grande")},
            {R::Contribuinte_UF, QStringLiteral("MS")},
            {R::Contribuinte_INSCRICAO_ESTADUAL_DV, QStringLiteral("284712809")},
            {R::InscricoesSubstitutas_IE, QStringLiteral("110042490114")},
            {R::Contribuinte_CNPJ, QStringLiteral("77.449.828/0001-56")},
            {R::Contribuinte_TELEFONE, QStringLiteral("6733221100")},
            {R::Contabilista_NOME, QStringLiteral("José da Silva Gonçalves")},
            {R::Contabilista_CPF, QStringLiteral("460.050.185-31")},
            {R::Conteudo_RST, QStringLiteral("Sim")},
            {R::Geracao_RECIBO, QStringLiteral(" 1234 ")},
            {R::Geracao_PROTOCOLO, QStringLiteral("567890")},
            {R::Geracao_DATA, QStringLiteral("10/04/2015")},
            {R::Geracao_HORA, QStringLiteral(" 08:30:15")},
            {R::Transmissao_PROTOCOLO, QStringLiteral("12345678.123456.1234 ")},
            {R::Transmissao_DATA, QStringLiteral("25/03/2015")},
            {R::Transmissao_HORA, QStringLiteral("09:05:07")},
            {R::AssinaturaContabilista_CONTABILISTA, QStringLiteral("José da Silva Gonçalves")},
            {R::AssinaturaContabilista_CPF, QStringLiteral("46005018531")},
            {R::AssinaturaContabilista_ASSINADO_EM, QStringLiteral("24/03/2015 18:00:01")},
            {R::AssinaturaContabilista_CERTIFICADO_DIGITAL, QStringLiteral("CN=JOSE DA SILVA GONCALVES:46005018531")},
            {R::Arquivo_Hash, QStringLiteral("0123456789abcdef0123456789abcdef")}};
}

// Makes the text line that a TItem carries. A field left out of the map is never set on the
// receipt, which is how a test describes a receipt without a transmission.
QString linha(const std::map<R::Campo, QString> &pCampos)
{
    TReciboCapsulaTAVIR r;
    for (const auto &[c, v] : pCampos)
        r.setValor(c, v);
    return r.serialize(QStringLiteral("3.1"), QStringLiteral("2024.1"));
}

//! What one page showed while its call was in progress.
struct TPaginaVista
{
    // Captions by label name, such as lblConIE. They are copied because the forms that own them
    // are gone when the call returns.
    QMap<QString, QString> Rotulos;
    QString Texto;
    QString TextoCodigoBarras;
};

// Each test previews receipts through exibe or uma. The hook set in SetUp runs inside that call
// and copies every page into paginas, and the test compares the copies afterwards, when the forms
// no longer exist. A test that needs the plan itself, which is at hand only during the preview,
// sets aoExibir before the call.
class ResumoDeclaracao : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // pathDados ends with a slash and pathDados2 does not, so names are appended to them
        // differently.
        pathDados = tempDir() + QStringLiteral("/dados/");
        pathDados2 = tempDir() + QStringLiteral("/dados/Dados/1_201503");
        // The period's folder is removed first, so a barcode-data file found there after a preview
        // comes from this test and not from an earlier run.
        QDir(pathDados2).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(pathDados + QStringLiteral("cdsLimpos")));
        // An empty data set with a single integer field is enough as the clean copy from which the
        // period's folder gets its file.
        TClientDataSet modelo;
        modelo.FieldDefs().Add(QStringLiteral("CODPAGINA"), TFieldType::ftInteger);
        modelo.CreateDataSet();
        modelo.SaveToFile(pathDados + QStringLiteral("cdsLimpos/CodBarraDados.cds"));
        TfrmGenFormPDFPrev::Executa() = [this](TfrmGenFormPDFPrev &p) {
            ++previas;
            // Only the pages of the latest preview are kept, while previas goes on counting
            // through the whole test.
            paginas.clear();
            const auto &formularios = TrptReciboAssinatura::Formularios();
            for (int k = 0; k < p.Plano().quantidadePaginas(); ++k) {
                TPaginaVista v;
                v.Texto = p.Plano().textoPagina(k);
                // The page with index k belongs to the form with index k. A page beyond the forms
                // keeps its text and gets empty captions instead of an access out of range.
                if (size_t(k) < formularios.size()) {
                    v.Rotulos = formularios[size_t(k)]->Rotulos;
                    v.TextoCodigoBarras = formularios[size_t(k)]->TextoCodigoBarras;
                }
                paginas.push_back(v);
            }
            // Runs last, when paginas is already filled. An empty std::function would throw if
            // called, hence the test before it.
            if (aoExibir)
                aoExibir(p);
        };
    }
    // GoogleTest calls this also after a fatal failure in the test body, so the lambda that holds
    // this pointer never outlives the fixture.
    void TearDown() override { TfrmGenFormPDFPrev::Executa() = [](TfrmGenFormPDFPrev &p) { p.exec(); }; }

    //! Previews the lines, each with its state of destination.
    void exibe(const std::vector<std::pair<QString, QString>> &pItens)
    {
        // The items are owned here and stay alive until the call has returned.
        std::vector<std::unique_ptr<TItem>> itens;
        for (const auto &[uf, texto] : pItens)
            itens.push_back(std::make_unique<TItem>(uf, texto));
        TRelatorioComposto composto;
        TrptReciboAssinatura::ExibirRelatorioRecibo(composto, itens, pathDados, pathDados2);
        // After each preview neither the composite nor the list of forms may keep anything, or the
        // next call would start with old pages.
        EXPECT_TRUE(composto.Relatorios.empty());
        EXPECT_TRUE(TrptReciboAssinatura::Formularios().empty());
    }
    //! One receipt previewed alone; its page.
    TPaginaVista uma(const std::map<R::Campo, QString> &pCampos, const QString &pUF = QStringLiteral("MS"))
    {
        exibe({{pUF, linha(pCampos)}});
        EXPECT_EQ(paginas.size(), 1u);
        // EXPECT_EQ does not stop the function, and front() on an empty vector is undefined, so a
        // missing page becomes an empty one and the caller's comparisons fail normally.
        return paginas.empty() ? TPaginaVista{} : paginas.front();
    }

    QString pathDados, pathDados2;
    int previas = 0;
    std::vector<TPaginaVista> paginas;
    std::function<void(TfrmGenFormPDFPrev &)> aoExibir;
};

TEST_F(ResumoDeclaracao, DuasGeracoesDuasPaginasCadaUmaComSeuEstado)
{
    // The second receipt differs only in its number, so a page that took the other receipt's data
    // shows it in the RECIBO line.
    auto outro = reciboBase();
    outro[R::Geracao_RECIBO] = QStringLiteral("4321");
    exibe({{QStringLiteral("MS"), linha(reciboBase())}, {QStringLiteral("SP"), linha(outro)}});
    // Both lines go into one preview, not one each.
    EXPECT_EQ(previas, 1);
    ASSERT_EQ(paginas.size(), 2u);
    const QString estados[] = {QStringLiteral("ESTADO: MATO GROSSO DO SUL"), QStringLiteral("ESTADO: SÃO PAULO")};
    // The sheet number runs over the whole call: two receipts give 1 / 2 and 2 / 2.
    const QString folhas[] = {QStringLiteral("\nFOLHA    :\n1 / 2\n"), QStringLiteral("\nFOLHA    :\n2 / 2\n")};
    // Number and protocol are joined as stored: " 1234 " and "567890" give " 1234 /567890", with
    // both blanks kept.
    const QString recibos[] = {QStringLiteral("\nRECIBO   :\n 1234 /567890\n"), QStringLiteral("\nRECIBO   :\n4321/567890\n")};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const QString &t = paginas[size_t(k)].Texto;
        EXPECT_TRUE(t.contains(estados[k])) << t.toStdString();
        // Exactly one state per page: the other receipt's state must not appear as well.
        EXPECT_EQ(t.count(QStringLiteral("ESTADO: ")), 1);
        EXPECT_TRUE(t.contains(folhas[k])) << t.toStdString();
        // The footer's receipt as stored, the generation's trimmed as a whole.
        EXPECT_TRUE(t.contains(recibos[k])) << t.toStdString();
        EXPECT_TRUE(t.contains(QStringLiteral("RESUMO DA DECLARAÇÃO\nDADOS CADASTRAIS\n")));
        EXPECT_TRUE(t.contains(QStringLiteral("\nNOME EMPRESARIAL:\nFarmácia Popular do Gama Ltda\n")));
    }
    EXPECT_EQ(paginas[1].Rotulos.value(QStringLiteral("lblGeracaoRecibo")), QStringLiteral("4321/567890"));
    // The period's folder received its barcode-data file from the clean copy.
    EXPECT_TRUE(QFileInfo::exists(pathDados2 + QStringLiteral("/CodBarraDados.cds")));
}

TEST_F(ResumoDeclaracao, InscricaoPropriaSoNoEstadoDoContribuinte)
{
    // The receipt's own state is MS. For the destination MS the page shows the taxpayer's own
    // registration, 284712809; for another destination it shows the substitute one, 110042490114.
    struct Caso
    {
        const char *nome, *destino, *esperada;
    } const casos[] = {
        {"o próprio estado", "MS", "284712809"},
        {"outro estado", "SP", "110042490114"},
        // The states compare as stored, with their case.
        {"o próprio estado em minúsculas", "ms", "110042490114"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const TPaginaVista p = uma(reciboBase(), QLatin1String(c.destino));
        EXPECT_EQ(p.Rotulos.value(QStringLiteral("lblConIE")), QLatin1String(c.esperada));
        EXPECT_TRUE(p.Texto.contains(QStringLiteral("\nINSCRIÇÃO ESTADUAL:\n") + QLatin1String(c.esperada) + QLatin1Char('\n')));
    }
}

TEST_F(ResumoDeclaracao, RotuloDoDocumentoPelosDigitos)
{
    // Punctuation plays no part: fourteen digits give CNPJ and eleven give CPF, with or without
    // dots. An empty document also falls to CPF.
    struct Caso
    {
        const char *documento, *rotulo;
    } const casos[] = {
        {"77.449.828/0001-56", "CNPJ:"}, {"77449828000156", "CNPJ:"}, {"529.982.247-25", "CPF:"}, {"52998224725", "CPF:"}, {"", "CPF:"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.documento);
        auto campos = reciboBase();
        campos[R::Contribuinte_CNPJ] = QLatin1String(c.documento);
        const TPaginaVista p = uma(campos);
        EXPECT_EQ(p.Rotulos.value(QStringLiteral("QRLabel15")), QLatin1String(c.rotulo));
        EXPECT_EQ(p.Rotulos.value(QStringLiteral("lblConCNPJ")), QLatin1String(c.documento));
        // Without a document there is no value line to look for in the text, so the empty case
        // rests on the two captions alone.
        if (*c.documento) {
            EXPECT_TRUE(p.Texto.contains(QLatin1Char('\n') + QLatin1String(c.rotulo) + QLatin1Char('\n') + QLatin1String(c.documento) + QLatin1Char('\n')))
                << p.Texto.toStdString();
        }
    }
}

TEST_F(ResumoDeclaracao, TipoDoDocumentoPeloUltimoSim)
{
    // Where several contents are marked, the later one in the order of the list below wins: LMC
    // and RI give RI, and RIDF and RV give RV. The printed kind need not equal the field's name,
    // as GISN prints GI-ISS.
    struct Caso
    {
        const char *nome;
        std::vector<R::Campo> sim;
        const char *tipo;
    } const casos[] = {
        {"nenhum", {}, ""},
        {"LMC e RI", {R::Conteudo_LMC, R::Conteudo_RI}, "RI"},
        {"só GISN", {R::Conteudo_GISN}, "GI-ISS"},
        {"GISN, CX e DeSTDA", {R::Conteudo_GISN, R::Conteudo_CX, R::Conteudo_DeSTDA}, "DeSTDA"},
        {"RIDF e RV", {R::Conteudo_RIDF, R::Conteudo_RV}, "RV"},
    };
    // The document's kind prints whole beside the finality, on the page's first row.
    aoExibir = [](TfrmGenFormPDFPrev &p) { verificaPaginas(p.Plano(), QStringLiteral("resumo_declaracao_tipo"), {0}); };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        auto campos = reciboBase();
        // All seven are set to "Não" first so that only the case's own fields say yes.
        // Conteudo_RST keeps its "Sim" from the base receipt and yields no kind, as the case
        // without any mark shows.
        for (R::Campo k : {R::Conteudo_GISN, R::Conteudo_RIDF, R::Conteudo_LMC, R::Conteudo_RV, R::Conteudo_RI, R::Conteudo_CX, R::Conteudo_DeSTDA})
            campos[k] = QStringLiteral("Não");
        for (R::Campo k : c.sim)
            campos[k] = QStringLiteral(" Sim ");
        const TPaginaVista p = uma(campos);
        EXPECT_EQ(p.Rotulos.value(QStringLiteral("lblDocMovimento")), QLatin1String(c.tipo));
    }
}

TEST_F(ResumoDeclaracao, AssinaturaDoResponsavelOuDoContabilista)
{
    // The base receipt has only the accountant's signature, so that one is printed, its CPF
    // 46005018531 shown as 460.050.185-31.
    const TPaginaVista contabilista = uma(reciboBase());
    EXPECT_EQ(contabilista.Rotulos.value(QStringLiteral("qrlContabilista")), QStringLiteral("CONTABILISTA:"));
    EXPECT_TRUE(contabilista.Texto.contains(QStringLiteral("\nCONTABILISTA:\nJosé da Silva Gonçalves\nCPF:\n460.050.185-31\n")))
        << contabilista.Texto.toStdString();

    // The accountant's signature is still in this copy, so the receipt now has both and the
    // responsible person's must take its place. The CPF " 52998224725 " has to lose its blanks
    // before the mask gives 529.982.247-25.
    auto campos = reciboBase();
    campos[R::AssinaturaResponsavel_RESPONSAVEL] = QStringLiteral("Maria da Conceição");
    campos[R::AssinaturaResponsavel_CPF] = QStringLiteral(" 52998224725 ");
    campos[R::AssinaturaResponsavel_ASSINADO_EM] = QStringLiteral("26/03/2015 07:45:00");
    campos[R::AssinaturaResponsavel_CERTIFICADO_DIGITAL] = QStringLiteral("CN=MARIA DA CONCEICAO:52998224725");
    const TPaginaVista p = uma(campos);
    EXPECT_EQ(p.Rotulos.value(QStringLiteral("qrlContabilista")), QStringLiteral("RESPONSÁVEL:"));
    EXPECT_TRUE(p.Texto.contains(QStringLiteral("\nRESPONSÁVEL:\nMaria da Conceição\nCPF:\n529.982.247-25\nASSINADO EM:\n26/03/2015 07:45:00\n"
                                                "CERTIFICADO DIGITAL:\nCN=MARIA DA CONCEICAO:52998224725\n")))
        << p.Texto.toStdString();
    // The line breaks on both sides restrict the search to a line that holds this caption alone.
    EXPECT_FALSE(p.Texto.contains(QStringLiteral("\nCONTABILISTA:\n")));
}

TEST_F(ResumoDeclaracao, TelefoneEFaxPelaMascara)
{
    // Ten digits are split two, four and four: 1234567890 becomes (12)3456-7890. The fax has a
    // leading blank, which would shift every digit if the mask were applied before trimming. An
    // empty number stays empty and shows no bare brackets.
    auto campos = reciboBase();
    campos[R::Contribuinte_TELEFONE] = QStringLiteral("1234567890");
    campos[R::Contribuinte_FAX] = QStringLiteral(" 1234567890");
    campos[R::Contabilista_TELEFONE] = QStringLiteral("6733221100");
    campos[R::Contabilista_FAX] = QString();
    const TPaginaVista p = uma(campos);
    EXPECT_EQ(p.Rotulos.value(QStringLiteral("lblConFone")), QStringLiteral("(12)3456-7890"));
    EXPECT_EQ(p.Rotulos.value(QStringLiteral("lblConFax")), QStringLiteral("(12)3456-7890"));
    EXPECT_EQ(p.Rotulos.value(QStringLiteral("lblContFone")), QStringLiteral("(67)3322-1100"));
    EXPECT_EQ(p.Rotulos.value(QStringLiteral("lblContFax")), QString());
    EXPECT_TRUE(p.Texto.contains(QStringLiteral("\nTELEFONE:\n(12)3456-7890\n")));
}

TEST_F(ResumoDeclaracao, SimboloComOsCarimbosSemFiltro)
{
    const QString pdf = tempDir() + QStringLiteral("/resumo.pdf");
    // The plan is checked and written to the PDF during the preview; the symbols are read back
    // from that file after the call has returned.
    aoExibir = [&pdf](TfrmGenFormPDFPrev &p) {
        verificaRelatorio(p.Plano(), QStringLiteral("resumo_declaracao"), 0);
        renderizaPDF(p.Plano(), pdf);
        // QFile::copy does not replace an existing file, so an older capture at that path stays as
        // it is.
        if (const QByteArray destino = qgetenv("TAVIR_CAPTURA_RESUMO"); !destino.isEmpty())
            QFile::copy(pdf, QString::fromLocal8Bit(destino));
    };
    // The second receipt has been generated but not transmitted.
    auto semTransmissao = reciboBase();
    semTransmissao.erase(R::Transmissao_DATA);
    semTransmissao.erase(R::Transmissao_HORA);
    semTransmissao.erase(R::Transmissao_PROTOCOLO);
    exibe({{QStringLiteral("MS"), linha(reciboBase())}, {QStringLiteral("MS"), linha(semTransmissao)}});
    ASSERT_EQ(paginas.size(), 2u);
    // The parts stand between bars: generation, transmission, receipt, transmission protocol.
    // Missing values leave their separators in place, so without a transmission the second part is
    // "trm  * |" and the text ends with a bar. The blank inside "1234 /567890" stays, while the
    // one after the protocol is gone.
    const QString esperados[] = {QStringLiteral("ger 10/04/2015 08:30:15|trm 25/03/2015 * 09:05:07|Recibo 1234 /567890|12345678.123456.1234"),
                                 QStringLiteral("ger 10/04/2015 08:30:15|trm  * |Recibo 1234 /567890|")};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(paginas[size_t(k)].TextoCodigoBarras, esperados[k]);
        // Pages are counted from 1 in the PDF and from 0 in paginas.
        const std::vector<QByteArray> lidos = simbolosDaPagina(pdf, k + 1);
        // This must stop the test when no symbol was read, because lidos[0] is used next.
        ASSERT_EQ(lidos.size(), 1u);
        EXPECT_EQ(QString::fromLatin1(lidos[0]), esperados[k]);
        EXPECT_TRUE(paginas[size_t(k)].Texto.contains(QStringLiteral("\nc2D PDF-417 vrB; MD5: 0123456789abcdef0123456789abcdef")));
    }
    // The PDF's own text is read here, not the plan's, so the check also covers the accented
    // letters as they were written to the file.
    const QString texto = textoPdf(pdf, 1);
    EXPECT_TRUE(texto.contains(QStringLiteral("RESUMO DA DECLARAÇÃO"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("MATO GROSSO DO SUL")));
}

TEST_F(ResumoDeclaracao, LinhaIlegivelLiberaOsFormulariosSemExibir)
{
    // The readable line comes first and the unreadable one second, so anything already built for
    // the first has to be released as well.
    std::vector<std::unique_ptr<TItem>> itens;
    itens.push_back(std::make_unique<TItem>(QStringLiteral("MS"), linha(reciboBase())));
    itens.push_back(std::make_unique<TItem>(QStringLiteral("SP"), QStringLiteral("|9995|2015|03|")));
    TRelatorioComposto composto;
    // The conversion error reaches the caller. The composite is declared outside the call so that
    // its state can be checked afterwards.
    EXPECT_THROW(TrptReciboAssinatura::ExibirRelatorioRecibo(composto, itens, pathDados, pathDados2), EConvertError);
    // One bad line stops the whole call: the good receipt is not previewed alone.
    EXPECT_EQ(previas, 0);
    EXPECT_TRUE(TrptReciboAssinatura::Formularios().empty());
    EXPECT_TRUE(composto.Relatorios.empty());
    // The next call starts afresh.
    exibe({{QStringLiteral("MS"), linha(reciboBase())}});
    // The failed call added nothing to the count, so this is the first preview of the test.
    EXPECT_EQ(previas, 1);
    EXPECT_EQ(paginas.size(), 1u);
}

} // namespace
} // namespace tavir::test
