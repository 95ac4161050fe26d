// The delivery receipt's page from receipt lines: what it shows by the receipt's data, the pages
// of a list with untransmitted receipts left out, the symbol's text, the page texts against their
// reference, the PDF read back, and the barcode-data file's clean copy.

#include "media/ui/rpt_recibo.h"

#include "forms/framework/frm_gen_form_pdf_prev.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/field.h"
#include "platform/errors/errors.h"
#include "platform/ui/dialogos.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScreen>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <vector>

namespace tavir {
namespace {

using R = TReciboCapsulaTAVIR;

//! A transmitted receipt of a São Paulo taxpayer, signed by its accountant.
TReciboCapsulaTAVIR reciboBase()
{
    TReciboCapsulaTAVIR r;
    // Some values are chosen for what the page does with them: the purpose has blanks around it to
    // show trimming, the phones are bare digits to show formatting, and the content field is
    // empty. Both an own and a substitute registration are filled, so the destination state
    // decides which one appears.
    const std::pair<R::Campo, const char *> valores[] = {
        {R::Documento_EXERCICIO, "2024"},
        {R::Documento_PERIODO, "Março/2024"},
        {R::Documento_FINALIDADE, "0"},
        {R::Documento_DESCRICAO_FINALIDADE, " Remessa regular  "},
        {R::Contribuinte_NOME_EMPRESARIAL, "Farmácia Popular Ltda"},
        {R::Contribuinte_NOME_MUNICIPIO, "São Paulo"},
        {R::Contribuinte_UF, "SP"},
        {R::Contribuinte_INSCRICAO_ESTADUAL_DV, "110042490114"},
        {R::Contribuinte_CNPJ, "52.127.646/0001-38"},
        {R::Contribuinte_ENDERECO, "Avenida Paulista"},
        {R::Contribuinte_NO, "1000"},
        {R::Contribuinte_BAIRRO, "Bela Vista"},
        {R::Contribuinte_TELEFONE, "1132456789"},
        {R::Contribuinte_FAX, "1132456790"},
        {R::Contribuinte_CEP, "01310100"},
        {R::Contribuinte_E_MAIL, "contato@example.com"},
        {R::Responsavel_NOME, "Ana Souza"},
        {R::Responsavel_CPF, "123.456.789-09"},
        {R::Contabilista_NOME, "José D'Ávila"},
        {R::Contabilista_CRC, "SP123456O8"},
        {R::Contabilista_CPF, "529.982.247-25"},
        {R::Contabilista_TELEFONE, "1133334444"},
        {R::Contabilista_UF, "SP"},
        {R::Conteudo_DeSTDA, ""},
        {R::Geracao_LEIAUTE, "DeSTDA"},
        {R::Geracao_VERSAO_LEIAUTE, "1.0"},
        {R::Geracao_BLOCOS, "3"},
        {R::Geracao_LINHAS, "42"},
        {R::Geracao_SOFTWARE, "TAVIR"},
        {R::Geracao_VERSAO_DO_SOFTWARE, "3.1.4"},
        {R::Geracao_VERSAO_DA_REGRA, "2024.1"},
        {R::Geracao_RECIBO, "4321"},
        {R::Geracao_PROTOCOLO, "098765"},
        {R::Geracao_DATA, "15/03/2024"},
        {R::Geracao_HORA, "10:20:30"},
        {R::Transmissao_ENTREGA, "Internet"},
        {R::Transmissao_PROTOCOLO, "PROT2024000123"},
        {R::Transmissao_DATA, "16/03/2024"},
        {R::Transmissao_HORA, "08:09:10"},
        {R::Transmissao_RECEPCAO, "Recebido"},
        {R::ArquivosAssociados_CONTEUDO, "Nenhum"},
        {R::ArquivosAssociados_QUANTIDADE, "0"},
        {R::AssinaturaContabilista_CONTABILISTA, "José D'Ávila"},
        {R::AssinaturaContabilista_ASSINADO_EM, "15/03/2024 10:25:00"},
        {R::AssinaturaContabilista_CPF, "529.982.247-25"},
        {R::AssinaturaContabilista_CERTIFICADO_DIGITAL, "AB12CD34"},
        {R::InscricoesSubstitutas_IE, "77123456"},
        {R::Arquivo_Hash, "9F86D081884C7D659A2FEAA0C55AD015"},
    };
    for (const auto &[c, v] : valores)
        r.setValor(c, s(v));
    return r;
}

QString linha(TReciboCapsulaTAVIR r)
{
    // The receipt comes by value, so serializing cannot touch the caller's copy. The two versions
    // repeat the software and rule versions set in reciboBase().
    return r.serialize(s("3.1.4"), s("2024.1"));
}

// Gives each test its own data folders and takes over the two places where the code would wait for
// a user: the preview's run and the message box. A preview is recorded in exibidas, which grows by
// one entry each time, while paginas, textos and simbolos describe only the latest preview.
// Messages are collected in mensagens.
class ReciboRelatorio : public ::testing::Test
{
protected:
    void SetUp() override
    {
        raiz = test::tempDir();
        pathDados = raiz + s("/dados/Dados/");
        // pathDados ends with a slash because names such as "cdsLimpos" are appended to it
        // directly; pathDados2 has none, so the tests add "/" before the file name.
        pathDados2 = raiz + s("/dados/Dados/1_032024");
        // A working folder left by an earlier test would already hold a barcode-data file, which
        // is used as it is, and the copy from cdsLimpos would go unnoticed. The parent folder is
        // created again just below.
        QDir(pathDados2).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(pathDados + s("cdsLimpos")));
        // The clean copy as the build writes the installation's.
        QProcess modelo;
        modelo.start(s(TAVIR_MODELO_COD_BARRAS), {pathDados + s("cdsLimpos/CodBarraDados.cds")});
        // This is also false when the program cannot be started, so a missing tool stops the test
        // here and not later with a confusing file error.
        ASSERT_TRUE(modelo.waitForFinished(30000));
        ASSERT_EQ(modelo.exitCode(), 0);
        exibidas.clear();
        // The hook returns without showing anything. The texts and symbols are copied out page by
        // page because the form is at hand only during this call, while the tests look at them
        // after the preview has ended.
        TfrmGenFormPDFPrev::Executa() = [this](TfrmGenFormPDFPrev &j) {
            exibidas.push_back(j.windowTitle());
            paginas = j.Plano().quantidadePaginas();
            textos.clear();
            for (int p = 0; p < paginas; ++p)
                textos.append(j.Plano().textoPagina(p));
            simbolos.clear();
            for (int p = 0; p < paginas; ++p)
                simbolos.append(QString::fromLatin1(j.Plano().simboloPagina(p)));
        };
        mensagens.clear();
        // The previous responder is kept for TearDown. Answering Ok at once keeps a message from
        // waiting for a click.
        anterior = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            mensagens.append(p.texto);
            return TRespostaMensagem::Ok;
        });
    }

    void TearDown() override
    {
        // Both hooks capture this fixture; left installed, they would call into a destroyed object
        // from whatever test runs next.
        TfrmGenFormPDFPrev::Executa() = {};
        setRespondedorMensagens(anterior);
    }

    //! One filled page of the receipt.
    std::unique_ptr<TrptRecibo> pagina(const TReciboCapsulaTAVIR &r, const QString &uf = s("SP"))
    {
        auto f = std::make_unique<TrptRecibo>();
        // The destination state is not taken from the line, so it is set on the form's receipt,
        // and before AtribuirValores, which depends on it: "SP" shows registration 110042490114,
        // "RJ" shows the substitute 77123456.
        f->ReciboCapsulaZET.UFDestino = uf;
        // The receipt passes through its text line instead of being assigned, so the page is
        // filled from what survives writing and reading, as with a stored receipt.
        f->ReciboCapsulaZET.unserialize(linha(r));
        f->AtribuirValores(pathDados, pathDados2);
        return f;
    }

    QString raiz, pathDados, pathDados2;
    std::vector<QString> exibidas;
    int paginas = 0;
    QStringList textos, simbolos, mensagens;
    TRespondedorMensagens anterior;
};

QString executa(const QString &programa, const QStringList &args)
{
    // Runs an external tool to its end and returns its standard output as UTF-8. Failures are
    // recorded without stopping the caller, which may then go on with an empty string; the tool's
    // error text is read only when the exit code is not 0.
    QProcess p;
    p.start(programa, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << programa.toStdString() << " (poppler-utils)";
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// What the page shows by the receipt's data.
TEST_F(ReciboRelatorio, RotulosPelosDadosDoRecibo)
{
    // One row of the table: a change applied to the base receipt, the destination state, and the
    // labels to compare. Labels that are not listed are not checked, so a case states only what it
    // is about.
    struct Caso
    {
        const char *nome;
        std::function<void(TReciboCapsulaTAVIR &)> muda;
        const char *uf;
        std::vector<std::pair<const char *, const char *>> esperados;
    };
    const auto marca = [](std::initializer_list<R::Campo> campos) {
        return [campos](TReciboCapsulaTAVIR &r) {
            for (R::Campo c : campos)
                r.setValor(c, s("Sim"));
        };
    };
    // The first case changes nothing and covers the formatting: 1132456789 becomes (11)3245-6789,
    // and an absent fax stays empty instead of showing bare brackets. The later ones each turn on
    // one choice. A value shaped like 123.456.789-09 in the CNPJ field switches the caption to
    // "CPF:". When several content fields are marked only one name shows: CX over RV, LMC over
    // GISN and RIDF, and DeSTDA over all the others.
    const std::vector<Caso> casos = {
        {"CNPJ, contabilista, estado próprio",
         [](TReciboCapsulaTAVIR &) {},
         "SP",
         {{"lblLegendaCnpjCpf", "CNPJ:"},
          {"lblCnpjCpf", "52.127.646/0001-38"},
          {"lblLegendaAssinatura", "CONTABILISTA:"},
          {"lblAssinaturaNome", "José D'Ávila"},
          {"lblAssinaturaCPF", "529.982.247-25"},
          {"lblInscricaoEstadual", "110042490114"},
          {"lblEstado", "SÃO PAULO"},
          {"lblFinalidade", "Remessa regular"},
          {"lblTelefone", "(11)3245-6789"},
          {"lblFax", "(11)3245-6790"},
          {"lblContabilistaTelefone", "(11)3333-4444"},
          {"lblContabilistaFax", ""},
          {"lblConteudo", ""},
          {"lblAssociadosConteudo", "Nenhum"},
          {"lblReciboProtocolo", "4321/098765"},
          {"lblChancelaTitulo", "CHANCELA/CARIMBO E ASSINATURA"}}},
        {"CPF",
         [](TReciboCapsulaTAVIR &r) { r.setValor(R::Contribuinte_CNPJ, s("123.456.789-09")); },
         "SP",
         {{"lblLegendaCnpjCpf", "CPF:"}, {"lblCnpjCpf", "123.456.789-09"}}},
        {"assinado pelo responsável",
         [](TReciboCapsulaTAVIR &r) {
             // The accountant's signature of the base receipt stays filled, so this case also
             // shows that the responsible person's signature takes precedence. The CPF goes in as
             // bare digits and must come out as 123.456.789-09.
             r.setValor(R::AssinaturaResponsavel_RESPONSAVEL, s("Ana Souza"));
             r.setValor(R::AssinaturaResponsavel_CPF, s("12345678909"));
             r.setValor(R::AssinaturaResponsavel_ASSINADO_EM, s("15/03/2024 11:00:00"));
             r.setValor(R::AssinaturaResponsavel_CERTIFICADO_DIGITAL, s("EE99"));
         },
         "SP",
         {{"lblLegendaAssinatura", "RESPONSÁVEL:"},
          {"lblAssinaturaNome", "Ana Souza"},
          {"lblAssinaturaCPF", "123.456.789-09"},
          {"lblAssinadoEm", "15/03/2024 11:00:00"},
          {"lblCertificadoDigital", "EE99"}}},
        {"outro estado: inscrição substituta",
         [](TReciboCapsulaTAVIR &) {},
         "RJ",
         {{"lblInscricaoEstadual", "77123456"}, {"lblEstado", "RIO DE JANEIRO"}}},
        {"sem estado de destino: inscrição própria", [](TReciboCapsulaTAVIR &) {}, "",
         {{"lblInscricaoEstadual", "110042490114"}, {"lblEstado", ""}}},
        {"RV e CX: CX",
         marca({R::Conteudo_RV, R::Conteudo_CX}),
         "SP",
         {{"lblConteudo", "CX"}, {"lblAssociadosConteudo", "CX"}}},
        {"GISN, RIDF e LMC: LMC",
         marca({R::Conteudo_GISN, R::Conteudo_RIDF, R::Conteudo_LMC}),
         "SP",
         {{"lblConteudo", "LMC"}}},
        {"GISN só", marca({R::Conteudo_GISN}), "SP", {{"lblConteudo", "GI-ISS"}}},
        {"todos: DeSTDA",
         marca({R::Conteudo_GISN, R::Conteudo_RIDF, R::Conteudo_LMC, R::Conteudo_RV, R::Conteudo_RI, R::Conteudo_CX,
                R::Conteudo_DeSTDA}),
         "SP",
         {{"lblConteudo", "DeSTDA"}}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case starts from a fresh base receipt, so no change carries over to the next one.
        TReciboCapsulaTAVIR r = reciboBase();
        c.muda(r);
        const auto f = pagina(r, s(c.uf));
        // value() gives an empty string for a label that is not in the map, so an expected ""
        // holds both for an emptied label and for one that was not set.
        for (const auto &[rotulo, valor] : c.esperados)
            EXPECT_EQ(f->Rotulos.value(s(rotulo)).toStdString(), std::string(valor)) << rotulo;
        EXPECT_TRUE(f->ChancelaHabilitada);
    }
    // Not transmitted: the stamp stays off.
    TReciboCapsulaTAVIR r = reciboBase();
    // Blanks only, not an empty string: a date made of spaces must count as not filled.
    r.setValor(R::Transmissao_DATA, s("  "));
    const auto f = pagina(r);
    EXPECT_FALSE(f->ChancelaHabilitada);
    EXPECT_TRUE(f->Rotulos.value(s("lblChancelaTitulo")).isEmpty());
}

// The symbol's text and the line under it.
TEST_F(ReciboRelatorio, TextoDoCodigoDeBarras)
{
    const auto f = pagina(reciboBase());
    // Four parts joined by bars: generation date and time, transmission date and time with " * "
    // between them, receipt number and media protocol joined by a slash, and the transmission
    // protocol. A change in this order or in the separators changes what a reader of the symbol
    // gets.
    EXPECT_EQ(f->TextoCodigoBarras,
              s("ger 15/03/2024 10:20:30|trm 16/03/2024 * 08:09:10|Recibo 4321/098765|PROT2024000123"));
    EXPECT_EQ(f->Rotulos.value(s("lblCodBarrasLinha")), s("c2D PDF-417 vrB; MD5: 9F86D081884C7D659A2FEAA0C55AD015"));
    // The symbol is checked again in the laid-out plan, since the form's text alone does not prove
    // that it reached the page. Avisos must be empty, so a layout that only succeeds with a
    // warning fails here.
    const TPlanoRelatorio plano = f->QR.prepara();
    ASSERT_EQ(plano.quantidadePaginas(), 1);
    EXPECT_EQ(QString::fromLatin1(plano.simboloPagina(0)), f->TextoCodigoBarras);
    EXPECT_TRUE(plano.Avisos.isEmpty()) << plano.Avisos.join(QLatin1Char('\n')).toStdString();
    // The working folder got its barcode-data file from the clean copy.
    EXPECT_TRUE(QFileInfo::exists(pathDados2 + s("/CodBarraDados.cds")));
}

// A list of three receipts, the second untransmitted: two pages, numbered over the pages printed.
TEST_F(ReciboRelatorio, ListaSemOsNaoTransmitidos)
{
    TReciboCapsulaTAVIR naoTransmitido = reciboBase();
    // An empty date this time, where the label test uses one made of blanks; both mean
    // untransmitted.
    naoTransmitido.setValor(R::Transmissao_DATA, QString());
    TReciboCapsulaTAVIR outro = reciboBase();
    // Only the receipt number differs from the first receipt, so finding 8765 on the second page
    // proves that the third item took the place of the one left out.
    outro.setValor(R::Geracao_RECIBO, s("8765"));
    std::vector<std::unique_ptr<TItem>> itens;
    itens.push_back(std::make_unique<TItem>(s("SP"), linha(reciboBase())));
    itens.push_back(std::make_unique<TItem>(s("SP"), linha(naoTransmitido)));
    itens.push_back(std::make_unique<TItem>(s("RJ"), linha(outro)));
    TRelatorioComposto composto;
    TrptRecibo::ExibirRelatorioRecibo(composto, itens, pathDados, pathDados2);
    // One preview for the whole list, not one for each receipt; the composite holds both pages.
    ASSERT_EQ(exibidas.size(), 1u);
    ASSERT_EQ(paginas, 2);
    EXPECT_TRUE(textos[0].contains(s("FOLHA    : 1 / 2"))) << textos[0].toStdString();
    EXPECT_TRUE(textos[1].contains(s("FOLHA    : 2 / 2")));
    EXPECT_TRUE(textos[0].contains(s("ESTADO: SÃO PAULO")));
    EXPECT_TRUE(textos[1].contains(s("ESTADO: RIO DE JANEIRO")));
    EXPECT_TRUE(textos[1].contains(s("Recibo 8765/098765")));
    EXPECT_EQ(simbolos[1], s("ger 15/03/2024 10:20:30|trm 16/03/2024 * 08:09:10|Recibo 8765/098765|PROT2024000123"));
    // The composite keeps nothing of the forms once the preview closed.
    EXPECT_TRUE(composto.Relatorios.empty());

    // The pair: one line, then two.
    TrptRecibo::ExibirRelatorioRecibo(composto, 1, linha(reciboBase()), linha(outro), pathDados, pathDados2);
    // With a count of 1 the second line is ignored even though it is a valid, transmitted receipt.
    EXPECT_EQ(paginas, 1);
    TrptRecibo::ExibirRelatorioRecibo(composto, 2, linha(reciboBase()), linha(outro), pathDados, pathDados2);
    EXPECT_EQ(paginas, 2);
    // One line on its own.
    TrptRecibo::ExibirRelatorio(linha(outro), pathDados, pathDados2);
    EXPECT_EQ(paginas, 1);
    EXPECT_TRUE(textos[0].contains(s("FOLHA    : 1 / 1")));
    // The previews so far: one for the list, two for the pair, one for the single line.
    EXPECT_EQ(exibidas.size(), 4u);

    // Nothing transmitted: a message, no preview.
    std::vector<std::unique_ptr<TItem>> nenhum;
    nenhum.push_back(std::make_unique<TItem>(s("SP"), linha(naoTransmitido)));
    TrptRecibo::ExibirRelatorioRecibo(composto, nenhum, pathDados, pathDados2);
    EXPECT_EQ(exibidas.size(), 4u);
    // The whole list is compared, so this also shows that none of the four previews before it
    // raised a message.
    EXPECT_EQ(mensagens, QStringList{TrptRecibo::kMsgNenhumTransmitido});
}

// Failures show no preview: an unreadable line, a missing clean copy of the barcode-data file.
TEST_F(ReciboRelatorio, FalhasSemPrevia)
{
    std::vector<std::unique_ptr<TItem>> itens;
    itens.push_back(std::make_unique<TItem>(s("SP"), linha(reciboBase())));
    // The good receipt comes first on purpose: its form is already filled when the second line
    // fails, and still nothing may be previewed.
    itens.push_back(std::make_unique<TItem>(s("SP"), s("|9995|curta|")));
    TRelatorioComposto composto;
    EXPECT_THROW(TrptRecibo::ExibirRelatorioRecibo(composto, itens, pathDados, pathDados2), EConvertError);
    EXPECT_TRUE(exibidas.empty());

    // The first receipt was filled: its working copy is there; without it and its clean copy, no preview.
    ASSERT_TRUE(QFile::remove(pathDados2 + s("/CodBarraDados.cds")));
    ASSERT_TRUE(QFile::remove(pathDados + s("cdsLimpos/CodBarraDados.cds")));
    // Without the unreadable line, the only error left to raise is the one of the missing file.
    itens.pop_back();
    EXPECT_THROW(TrptRecibo::ExibirRelatorioRecibo(composto, itens, pathDados, pathDados2), EInOutError);
    EXPECT_THROW(TrptRecibo::ExibirRelatorio(linha(reciboBase()), pathDados, pathDados2), EInOutError);
    EXPECT_TRUE(exibidas.empty());
    // A working copy already there is used as it is.
    QDir().mkpath(pathDados2);
    // A data set with a single column and no rows is enough here. The clean copy is still missing
    // at this point, so the preview can succeed only by taking the working copy that it finds.
    TClientDataSet copia;
    copia.FieldDefs().Add(s("CODPAGINA"), TFieldType::ftInteger);
    copia.CreateDataSet();
    copia.SaveToFile(pathDados2 + s("/CodBarraDados.cds"));
    TrptRecibo::ExibirRelatorio(linha(reciboBase()), pathDados, pathDados2);
    EXPECT_EQ(exibidas.size(), 1u);
}

// The prepared page's texts against their reference; the PDF read back.
TEST_F(ReciboRelatorio, PaginaDeReferenciaEPdf)
{
    const auto f = pagina(reciboBase());
    const TPlanoRelatorio plano = f->QR.prepara();
    const QString obtido = plano.textoPagina(0);
    const QString arquivo = test::testData(s("golden/media/recibo.txt"));
    // With TAVIR_GRAVA_REFERENCIAS set, the text obtained becomes the new reference and nothing is
    // compared in that run, so the file written has to be read by a person before it is kept.
    if (qEnvironmentVariableIsSet("TAVIR_GRAVA_REFERENCIAS")) {
        QDir().mkpath(QFileInfo(arquivo).absolutePath());
        QFile g(arquivo);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly | QIODevice::Truncate));
        g.write(obtido.toUtf8());
    } else {
        QFile g(arquivo);
        ASSERT_TRUE(g.open(QIODevice::ReadOnly))
            << "reference missing: " << arquivo.toStdString()
            << "\nto create it: TAVIR_GRAVA_REFERENCIAS=1 ctest --test-dir build -R PaginaDeReferenciaEPdf";
        // Both sides are compared as std::string so that a failure prints readable text with the
        // lines that differ.
        EXPECT_EQ(obtido.toStdString(), QString::fromUtf8(g.readAll()).toStdString());
    }

    const QString pdf = raiz + s("/recibo.pdf");
    // The PDF is drawn from the same plan whose text was just compared, so the two checks speak of
    // one layout.
    renderizaPDF(plano, pdf);
    const QString info = executa(s("pdfinfo"), {pdf});
    // The word boundary keeps a count such as 10 or 12 from passing as 1.
    EXPECT_TRUE(info.contains(QRegularExpression(s("Pages:\\s+1\\b")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(s("Page size:.*\\(A4\\)")))) << info.toStdString();
    // The "-" as output name sends the text to standard output, which executa() returns.
    const QString texto = executa(s("pdftotext"), {s("-layout"), pdf, s("-")});
    for (const char *t : {"RECIBO DE ENTREGA DE DOCUMENTOS DIGITAIS", "Farmácia Popular Ltda",
                          "CHANCELA/CARIMBO E ASSINATURA", "c2D PDF-417 vrB; MD5: 9F86D081884C7D659A2FEAA0C55AD015"})
        EXPECT_TRUE(texto.contains(s(t))) << t;
    // pdftoppm appends the page number to the name it is given, so "recibo" becomes recibo-1.png.
    // At 50 dots per inch an A4 page is about 413 by 585 pixels, small enough to scan pixel by
    // pixel.
    executa(s("pdftoppm"), {s("-r"), s("50"), s("-png"), pdf, raiz + s("/recibo")});
    const QImage imagem(raiz + s("/recibo-1.png"));
    ASSERT_FALSE(imagem.isNull());
    // Drawn: a good share of the page is not white (the frames, the texts and the symbol).
    int escuros = 0;
    for (int y = 0; y < imagem.height(); ++y)
        for (int x = 0; x < imagem.width(); ++x)
            escuros += qGray(imagem.pixel(x, y)) < 128;
    // One pixel in fifty, that is 2%: of some 240,000 pixels, more than about 4,800 must be darker
    // than mid-grey. A blank page, or one with only a few lines of text, stays below that.
    EXPECT_GT(escuros, imagem.width() * imagem.height() / 50);
}

// The words of a PDF's first page with their boxes, as pdftotext -bbox reads them.
struct PalavraPdf
{
    QString texto;
    // The box in PDF points, measured from the page's top left corner, so y0 is the upper edge and
    // y1 the lower one.
    double x0, y0, x1, y1;
};

QList<PalavraPdf> palavrasPdf(const QString &pPdf, const QString &pHtml)
{
    // Only page 1 is read, and the result goes to the file named last, not to standard output; the
    // string executa() returns is therefore ignored.
    executa(s("pdftotext"), {s("-bbox"), s("-f"), s("1"), s("-l"), s("1"), pPdf, pHtml});
    QFile f(pHtml);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    QList<PalavraPdf> out;
    // Matches the word elements in the form pdftotext writes them, with the four coordinates in
    // this fixed order. The text is taken as it stands in the HTML, so a character written as an
    // entity, such as &amp;, stays in that form.
    const QRegularExpression re(
        s("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    for (auto m = re.globalMatch(html); m.hasNext();) {
        const auto w = m.next();
        // The text is the fifth capture but the first member of PalavraPdf, hence the order of the
        // arguments.
        out.append({w.captured(5), w.captured(1).toDouble(), w.captured(2).toDouble(), w.captured(3).toDouble(),
                    w.captured(4).toDouble()});
    }
    return out;
}

// A receipt with the values a delivery gives (a transmission protocol of 21 characters, long
// receipt and media numbers) and a profile without payment regime: no value runs into the caption
// beside it ("PROTOCOLO:" into "DATA:"), every value is whole, and the empty regime shows nothing.
TEST_F(ReciboRelatorio, ValoresLongosNaoInvademALegendaAoLado)
{
    TReciboCapsulaTAVIR r = reciboBase();
    r.setValor(R::Transmissao_PROTOCOLO, s("P20240405000012345678"));
    r.setValor(R::Transmissao_ENTREGA, s("Transmissão eletrônica"));
    r.setValor(R::Transmissao_RECEPCAO, s("Recebido com sucesso"));
    r.setValor(R::Geracao_RECIBO, s("20240405081011"));
    r.setValor(R::Geracao_PROTOCOLO, s("0987654321AB"));
    // The profile has its data filled and its bookkeeping regime empty, the combination in which a
    // pair of empty brackets could be left on the page.
    r.setValor(R::Perfil_cadastral_DADOS, s("Importação"));
    r.setValor(R::Perfil_cadastral_ESCRITURACAO_FISCAL, QString());
    const auto f = pagina(r);
    EXPECT_TRUE(f->Rotulos.value(s("lblPerfilRegime")).isEmpty());
    const QString pdf = raiz + s("/recibo_longo.pdf");
    renderizaPDF(f->QR.prepara(), pdf);
    // The page as printed, kept in the pictures' folder when a run asks for them.
    if (qEnvironmentVariableIsSet("TAVIR_CAPTURAS"))
        executa(s("pdftoppm"), {s("-r"), s("110"), s("-png"), s("-singlefile"), pdf,
                                QDir(qEnvironmentVariable("TAVIR_CAPTURAS")).filePath(s("recibo_valores_longos"))});
    const QList<PalavraPdf> palavras = palavrasPdf(pdf, raiz + s("/recibo_longo.html"));
    ASSERT_FALSE(palavras.isEmpty());
    QStringList todas;
    for (const PalavraPdf &p : palavras)
        todas << p.texto;
    // contains() on the list looks for an entry equal to the value, not for a part of one. A
    // number that was cut or wrapped would come out as other words and fail, and 20240405081011
    // must also stand alone, apart from the joined form with the slash.
    for (const char *inteiro : {"P20240405000012345678", "20240405081011/0987654321AB", "20240405081011", "0987654321AB"})
        EXPECT_TRUE(todas.contains(s(inteiro))) << inteiro;
    EXPECT_FALSE(todas.contains(s("()"))) << "an empty regime shows nothing";
    // No two words of one line overlap: a value that overflowed its column would cover the next
    // caption (the symbol's box and the stamp are apart from the sections).
    for (qsizetype i = 0; i < palavras.size(); ++i)
        for (qsizetype j = i + 1; j < palavras.size(); ++j) {
            const PalavraPdf &a = palavras[i], &b = palavras[j];
            // Two words are on one line when their boxes share more than half the height of the
            // lower one. With heights of 10, boxes at 100–110 and 104–114 share 6 and count as one
            // line; at 100–110 and 106–116 they share 4 and do not.
            const bool mesmaLinha = std::min(a.y1, b.y1) - std::max(a.y0, b.y0) > 0.5 * std::min(a.y1 - a.y0, b.y1 - b.y0);
            // The 0.3 point margin lets boxes that merely touch pass: a word ending at 90 beside
            // one starting at 89.8 is accepted, one starting at 89 is not. A negative result means
            // there is a gap between them.
            const bool cruzam = std::min(a.x1, b.x1) - std::max(a.x0, b.x0) > 0.3;
            EXPECT_FALSE(mesmaLinha && cruzam) << a.texto.toStdString() << " overlaps " << b.texto.toStdString();
        }
}

TEST(ItemUFs, VinteESeteEstadosPorNome)
{
    std::vector<std::unique_ptr<TItem>> itens;
    // One call gives both results: it fills itens and returns the display lines, which have to
    // stay index for index in step, as the loop at the end checks.
    const QStringList linhas = TItem::RetornaListaUFs(itens);
    ASSERT_EQ(linhas.size(), 27);
    ASSERT_EQ(itens.size(), 27u);
    EXPECT_EQ(linhas.front(), s("AC - Acre"));
    EXPECT_EQ(linhas.back(), s("TO - Tocantins"));
    const int para = int(linhas.indexOf(s("PA - Pará")));
    // indexOf gives -1 for a missing entry, which must not reach mid() below.
    ASSERT_GE(para, 0);
    // These three tell an order by name from an order by code: by code PE and PI would stand
    // between PB and PR, by name Paraná follows Paraíba directly.
    EXPECT_EQ(linhas.mid(para, 3), (QStringList{s("PA - Pará"), s("PB - Paraíba"), s("PR - Paraná")}));
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(linhas[i], itens[std::size_t(i)]->Chave + s(" - ") + itens[std::size_t(i)]->Texto);
}

// The preview of a receipt as the user sees it, saved in the build folder (under xvfb-run).
TEST_F(ReciboRelatorio, CapturaDaPrevia)
{
    const char *pasta = std::getenv("TAVIR_CAPTURAS");
    if (!pasta)
        GTEST_SKIP() << "TAVIR_CAPTURAS not set";
    // Replaces the hook installed by SetUp, so exibidas and textos stay empty in this test;
    // TearDown removes this one in the same way.
    TfrmGenFormPDFPrev::Executa() = [pasta](TfrmGenFormPDFPrev &j) {
        j.resize(900, 1000);
        j.show();
        // The page is fitted after the window has its final size and is shown, since the fit
        // depends on the room available.
        j.BtnFitPageClick();
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        EXPECT_TRUE(j.grab().save(QDir(QString::fromLocal8Bit(pasta)).filePath(s("previa_recibo.png"))));
    };
    std::vector<std::unique_ptr<TItem>> itens;
    itens.push_back(std::make_unique<TItem>(s("SP"), linha(reciboBase())));
    TRelatorioComposto composto;
    TrptRecibo::ExibirRelatorioRecibo(composto, itens, pathDados, pathDados2);
}

// The receipt's preview as the main window shows it after a delivery, under a window manager
// (openbox on xvfb): it opens at the screen's free area with the whole page in view, not as a
// bar above an empty page. The picture goes to the build folder.
TEST_F(ReciboRelatorio, PreviaSobGerenciadorDeJanelas)
{
    const char *pasta = std::getenv("TAVIR_CAPTURAS");
    // Both variables are required: the first names the folder for the picture, the second tells
    // that a window manager is running, without which the measured size would mean nothing.
    if (!pasta || !std::getenv("TAVIR_GERENCIADOR_JANELAS"))
        GTEST_SKIP() << "runs under xvfb-run with a window manager, TAVIR_CAPTURAS and TAVIR_GERENCIADOR_JANELAS set";
    QWidget principal;
    principal.setWindowTitle(s("TAVIR"));
    principal.resize(1000, 700);
    principal.show();
    QRect geometria;
    QSize area;
    // The locals are captured by reference, which holds because the preview runs and ends inside
    // ExibirRelatorioRecibo below. The sizes are copied out here because the form is at hand only
    // during this call.
    TfrmGenFormPDFPrev::Executa() = [&](TfrmGenFormPDFPrev &j) {
        // The window manager maps and places the window; the preview then fits the page.
        QElapsedTimer espera;
        espera.start();
        // The window manager answers in its own time and gives no single event to wait for, so
        // events are processed for a fixed four seconds before measuring.
        while (espera.elapsed() < 4000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        // The frame's geometry includes the title bar and borders, so it can be compared with the
        // screen's free area.
        geometria = j.frameGeometry();
        area = j.screen()->availableGeometry().size();
        QScreen *tela = QGuiApplication::primaryScreen();
        // Window 0 stands for the whole screen, so the picture also shows where the preview lies
        // and its decorations, which grabbing the form alone would leave out.
        EXPECT_TRUE(tela->grabWindow(0).save(QDir(QString::fromLocal8Bit(pasta)).filePath(s("previa_recibo_gerenciador.png"))));
        j.close();
    };
    std::vector<std::unique_ptr<TItem>> itens;
    itens.push_back(std::make_unique<TItem>(s("SP"), linha(reciboBase())));
    TRelatorioComposto composto;
    QApplication::setActiveWindow(&principal);
    TrptRecibo::ExibirRelatorioRecibo(composto, itens, pathDados, pathDados2);
    std::cout << "[ prévia ] " << geometria.width() << "x" << geometria.height() << " de " << area.width() << "x" << area.height()
              << std::endl;
    // At least 90% of the free height, the rest allowing for differences in how a window manager
    // places the frame: on a free area 1000 high, 900 is enough. The width need only reach half,
    // as an upright page does not fill a wide screen.
    EXPECT_GE(geometria.height(), area.height() * 9 / 10) << "the preview opens at the screen's height, not as a bar";
    EXPECT_GE(geometria.width(), area.width() / 2);
}

} // namespace
} // namespace tavir
