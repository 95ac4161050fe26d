// The main window's operations with a certificate picked by the test, the test PKI's trust
// anchors and the message boxes answered by the test.

#include "signer/ui/frm_assinador_zet.h"
#include "signer/ui/frm_assinar_zet.h"

#include "platform/ui/dialogos.h"
#include "signer/classes_excecoes_assinatura_digital_cliente.h"
#include "signer/tests/ambiente_assinador_teste.h"
#include "signer/tests/arquivos_teste.h"

#include <QDir>
#include <QLabel>

#include <gtest/gtest.h>

using namespace tavir;
using tavir::test::ambientePki;
using tavir::test::certificadoDaPki;

namespace {

// Runs the main window's signing, extraction, chain offer and validation routines against a test
// PKI, with nobody at the screen. A selector hands over the certificate the test named, and a
// message responder records each box and gives a preset answer. The requests point at documents
// written under the environment's folder. A test calls escolhe and setArqAss first, then runs an
// operation and checks three things: the values it returned, the window's labels and the recorded
// boxes. The selector, the answer and the box list are fixture state that later calls in the same
// test keep using, so tests with several runs change or clear them in between.
class SeletorTeste : public TSeletorCertificado
{
public:
    QString titular;  //!< empty: the user gives up
    QString arquivo;
    // The certificate comes from the test PKI by holder name, while the private key comes from the
    // file in arquivo. Both must belong to the same holder, which is why escolhe sets the two
    // together.
    std::optional<TCertificadoEscolhido> Escolher() override
    {
        if (titular.isEmpty())
            return std::nullopt;
        return TCertificadoEscolhido{certificadoDaPki(titular), arquivo, std::nullopt, {}};
    }
    // Must equal the password escolhe gives to pkcs12, or the key file would not open. It is
    // returned whatever certificate is asked about.
    std::optional<QByteArray> Senha(const TCertificadoEscolhido &) override { return QByteArray("senha-teste"); }
};

class FrmAssinadorZET : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ambientePki().http.silencia(false);
        ambientePki().publicaListas();
        pasta = ambiente.base + QStringLiteral("/pedido");
        repositorio = ambiente.base + QStringLiteral("/PKCS7");
        QDir().mkpath(pasta);
        QDir().mkpath(repositorio);
        // The lambda reads resposta when a box is raised, not when it is installed, so a test can
        // change the answer between two runs. It captures this, so TearDown must put the previous
        // responder back before the fixture is gone.
        anterior = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas.push_back(p);
            return resposta;
        });
        frm = std::make_unique<TfrmAssinadorZET>(QStringList(), &seletor, ambiente.verificador);
        frm->RepositorioPKCS7 = repositorio;
    }
    void TearDown() override { setRespondedorMensagens(anterior); }

    //! A request for TAVIR that signs `quantos` documents by digest.
    TArquivosAssinar pedido(int quantos, TTipoChamada tipo = TTipoChamada::tcAssinar) const
    {
        TArquivosAssinar p;
        p.TipoChamada = tipo;
        p.Sistema = QStringLiteral("TAVIR");
        p.PKCS7 = pasta + QStringLiteral("/Assinatura.P7B");
        p.QtdArq = quantos;
        for (int i = 1; i <= quantos; ++i) {
            TArquivoAssinar a;
            a.Nome = pasta + QStringLiteral("/doc%1.txt").arg(i);
            a.Assinatura = pasta + QStringLiteral("/doc%1.sig").arg(i);
            a.InformacoesAssinatura = pasta + QStringLiteral("/doc%1.ini").arg(i);
            // Each document holds its own number, for instance "|0000|documento 1|" for doc1, so
            // their digests differ and a signature of one can be refused for another. With quantos
            // at 0 nothing is written and the list stays empty, which is enough for extracting a
            // certificate.
            test::grava(a.Nome, QByteArray("|0000|documento ") + QByteArray::number(i) + "|\r\n");
            p.Arquivos.append(a);
        }
        return p;
    }

    // The names in cadeia go into the PKCS#12 file beside the holder's certificate. Leaving them
    // out gives a file without its intermediate, which is what OfertaDeCadeia relies on.
    void escolhe(const QString &titular, const QStringList &cadeia = {})
    {
        seletor.titular = titular;
        seletor.arquivo = ambientePki().pki->pkcs12(titular, QStringLiteral("senha-teste"), false, cadeia);
    }

    // ok starts as true, so a test that expects a refusal passes only if the window itself writes
    // false.
    struct Resultado
    {
        bool ok = true;
        QString certificado, mensagem;
    };
    // Runs the request last given to setArqAss. Each call starts from a fresh Resultado, so
    // nothing from an earlier run can satisfy a check.
    Resultado assinaVarios()
    {
        Resultado r;
        frm->AssinarVariosArquivos(r.ok, r.certificado, r.mensagem);
        return r;
    }

    test::AmbienteAssinador ambiente;
    SeletorTeste seletor;
    QString pasta, repositorio;
    std::vector<TPedidoMensagem> caixas;
    TRespostaMensagem resposta = TRespostaMensagem::Ok;
    TRespondedorMensagens anterior;
    // Declared last so that it is destroyed first: the window was given the address of seletor,
    // which must outlive it.
    std::unique_ptr<TfrmAssinadorZET> frm;
};

} // namespace

TEST_F(FrmAssinadorZET, AssinaEDevolveOCertificado)
{
    escolhe(QStringLiteral("bom"), {QStringLiteral("intA")});
    frm->setArqAss(pedido(2));
    const Resultado r = assinaVarios();
    EXPECT_TRUE(r.ok) << r.mensagem.toStdString();
    EXPECT_EQ(r.mensagem, QStringLiteral("Assinatura realizada com sucesso."));
    // The certificate comes back as Base64 text. Decoding it and reading the holder's name shows
    // that it is the chosen one and not merely some filled string.
    EXPECT_EQ(Certificate::fromBytes(QByteArray::fromBase64(r.certificado.toLatin1()))->simpleName(), QStringLiteral("Titular Bom"));
    EXPECT_EQ(frm->lblDescProcesso->text(), QStringLiteral("Finalizando assinatura de arquivo TAVIR..."));
    EXPECT_EQ(frm->lblDescDetalheProcesso->text(), QStringLiteral("Assinatura finalizada."));
    // The signature of the second document shows that the run went on past the first.
    EXPECT_TRUE(QFile::exists(pasta + QStringLiteral("/doc2.sig")));
    EXPECT_TRUE(caixas.empty());
}

TEST_F(FrmAssinadorZET, CancelarSemCertificado)
{
    seletor.titular.clear();
    frm->setArqAss(pedido(1));
    Resultado r = assinaVarios();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.mensagem, QStringLiteral("Assinatura cancelada pelo usuário."));
    EXPECT_EQ(frm->lblDescProcesso->text(), QStringLiteral("Assinatura cancelada."));
    EXPECT_FALSE(QFile::exists(pasta + QStringLiteral("/doc1.sig")));

    // Extraction needs a certificate but no documents, so the request has none.
    frm->setArqAss(pedido(0, TTipoChamada::tcExtrairCertificadoBase64));
    // The first half left ok false and a message in place. Without this reset, the checks below
    // could pass on old values.
    r = Resultado{};
    frm->ObterCertificadoBase64(r.ok, r.certificado, r.mensagem);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.mensagem, QStringLiteral("Extração cancelada pelo usuário."));
    EXPECT_EQ(frm->lblDescProcesso->text(), QStringLiteral("Extração cancelada."));
    EXPECT_TRUE(r.certificado.isEmpty());
}

TEST_F(FrmAssinadorZET, CertificadoExpiradoSemOferta)
{
    escolhe(QStringLiteral("expirado"), {QStringLiteral("intA")});
    test::grava(repositorio + QStringLiteral("/cadeia.p7b"), QByteArray());
    // The repository does hold a chain file with the intermediate, so a missing file cannot be the
    // reason that no installation is offered. The empty box list below shows that expiry ends the
    // run with a message alone.
    ambientePki().pki->p7b({QStringLiteral("intA")}, repositorio + QStringLiteral("/cadeia.p7b"));
    frm->setArqAss(pedido(1));
    const Resultado r = assinaVarios();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.mensagem, QStringLiteral("Certificado fora do prazo de validade. Certificado: ") +
                              tavir::descricaoCertificado(*test::certificadoDaPki(QStringLiteral("expirado"))) + QLatin1Char('.'));
    EXPECT_TRUE(r.mensagem.contains(QStringLiteral("Titular Expirado, válido de ")));
    EXPECT_TRUE(caixas.empty());
}

TEST_F(FrmAssinadorZET, OfertaDeCadeia)
{
    const QString intermediaria = ambiente.intermediarias + QStringLiteral("/");
    // The message of the chain check itself, as the client raises it.
    escolhe(QStringLiteral("semIntermediaria"));
    QString erro;
    try {
        // Uses the same selector and verifier as the window, so the text caught here is the one
        // the window should pass on.
        TClienteAssinatura c(seletor, ambiente.verificador);
        c.HierarquiasAceitas = {THierarquias::haICPBrasil};
        CertificateRef cert;
        c.ObterCertificado(cert, pasta + QStringLiteral("/x.p7b"), QString());
    } catch (const assinatura_cliente::EProblemaNaVerificacaoDoCertificadoException &e) {
        erro = e.message();
    }
    // Stops the test here, because the later comparisons are built on this text and would mean
    // nothing if it were empty.
    ASSERT_FALSE(erro.isEmpty()) << "a cadeia sem a intermediária foi aceita";

    // No chain file that knows the authority: no boxes.
    frm->setArqAss(pedido(1));
    Resultado r = assinaVarios();
    EXPECT_FALSE(r.ok);
    const QString certificado = QStringLiteral(" Certificado: ") +
                                tavir::descricaoCertificado(*test::certificadoDaPki(QStringLiteral("semIntermediaria"))) + QLatin1Char('.');
    // The final message is a single line, so the expected error goes through simplified(), which
    // turns each run of white space, line breaks included, into one space. The box further down
    // shows the same error with its breaks kept.
    EXPECT_EQ(r.mensagem, (QStringLiteral("Erro na assinatura digital: ") + erro).simplified() + QLatin1Char('.') + certificado);
    EXPECT_TRUE(caixas.empty());

    // From here on the repository has a chain file for this certificate's authority. The request
    // is not set again: the same window repeats it in each of the runs below.
    ambientePki().pki->p7b({QStringLiteral("intA2"), QStringLiteral("raizA")}, repositorio + QStringLiteral("/cadeiaA2.p7b"));
    resposta = TRespostaMensagem::Cancelar;
    r = assinaVarios();
    EXPECT_EQ(r.mensagem, QStringLiteral("Instalação da cadeia de certificados cancelada pelo usuário.") + certificado);
    // Two boxes are raised even when the answer is to cancel: the warning with the error, then the
    // question about installing.
    ASSERT_EQ(caixas.size(), 2u);
    caixas.clear();
    // Taken after the cancelled run, so any growth measured below comes from the accepted one.
    const auto antes = test::AmbienteAssinador::conteudo(ambiente.intermediarias);

    resposta = TRespostaMensagem::Ok;
    r = assinaVarios();
    // Accepting installs the chain but does not sign. The run still ends as a failure that asks
    // the user to try again.
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.mensagem, QStringLiteral("Uma cadeia de certificados foi instalada! Tente assinar novamente.") + certificado);
    ASSERT_EQ(caixas.size(), 2u);
    EXPECT_EQ(caixas[0].texto, erro);
    EXPECT_EQ(caixas[0].icone, TIconeMensagem::Aviso);
    EXPECT_TRUE(caixas[1].texto.startsWith(
        QStringLiteral("A aplicação detectou que a Autoridade Certificadora do seu certificado é:\r\r")));
    EXPECT_TRUE(caixas[1].texto.endsWith(QStringLiteral("assinatura do movimento. Deseja continuar?")));
    EXPECT_EQ(caixas[1].botoes, TBotoesMensagem::OkCancelar);
    EXPECT_GT(test::AmbienteAssinador::conteudo(ambiente.intermediarias).size(), antes.size());

    // The next run finds the chain and signs.
    caixas.clear();
    r = assinaVarios();
    EXPECT_TRUE(r.ok) << r.mensagem.toStdString();
    EXPECT_TRUE(caixas.empty());
}

TEST_F(FrmAssinadorZET, ValidarAssinaturaHash)
{
    escolhe(QStringLiteral("bom"), {QStringLiteral("intA")});
    frm->setArqAss(pedido(2));
    ASSERT_TRUE(assinaVarios().ok);
    const QString doc1 = pasta + QStringLiteral("/doc1.txt"), doc2 = pasta + QStringLiteral("/doc2.txt");
    const QString sig1 = pasta + QStringLiteral("/doc1.sig");

    bool ok = false;
    QString mensagem;
    frm->validarAssinaturaHash(doc1, sig1, ok, mensagem);
    EXPECT_TRUE(ok) << mensagem.toStdString();
    EXPECT_EQ(mensagem, QStringLiteral("Arquivo validado com sucesso"));

    // The signature is good but belongs to doc1. Only the digest of doc2 differs, so the refusal
    // must be about the document.
    frm->validarAssinaturaHash(doc2, sig1, ok, mensagem);
    EXPECT_FALSE(ok);
    EXPECT_EQ(mensagem, QStringLiteral("A assinatura não confere com o documento."));

    // A signature that matches its document but whose signer is outside the trust anchors.
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(test::le(doc2), QCryptographicHash::Sha512).toHex().toUpper());
    const QString conteudo = pasta + QStringLiteral("/hash.utf16"), der = pasta + QStringLiteral("/sobB.der");
    // The signed content is not the document but its SHA-512 as upper-case hexadecimal, 128
    // characters, in the client's wide text form. Any other form would fail as a mismatch before
    // trust came into question.
    test::grava(conteudo, TClienteAssinatura::TextoLargo(hash));
    const test::PkiTeste &pki = *ambientePki().pki;
    // With -binary, openssl signs the bytes as they are instead of converting line endings, which
    // would alter the wide text. The intermediate goes along through -certfile.
    test::PkiTeste::openssl({QStringLiteral("cms"), QStringLiteral("-sign"), QStringLiteral("-binary"), QStringLiteral("-in"), conteudo,
                             QStringLiteral("-signer"), pki.certificado(QStringLiteral("sobB")), QStringLiteral("-inkey"),
                             pki.chave(QStringLiteral("sobB")), QStringLiteral("-certfile"), pki.certificado(QStringLiteral("intB")),
                             QStringLiteral("-outform"), QStringLiteral("DER"), QStringLiteral("-out"), der});
    const QString sigB = pasta + QStringLiteral("/sobB.sig");
    // The window reads signature files as Base64 text, so the DER output is converted first.
    test::grava(sigB, test::le(der).toBase64());
    frm->validarAssinaturaHash(doc2, sigB, ok, mensagem);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(mensagem.isEmpty());
    // The exact wording is left open. What matters is that the reason is neither a mismatch nor a
    // success, so the refusal concerns the signer.
    EXPECT_NE(mensagem, QStringLiteral("A assinatura não confere com o documento."));
    EXPECT_NE(mensagem, QStringLiteral("Arquivo validado com sucesso"));

    frm->validarAssinaturaHash(doc1, pasta + QStringLiteral("/nao_existe.sig"), ok, mensagem);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(mensagem.isEmpty());
}

TEST_F(FrmAssinadorZET, UmDocumentoEDocumentoComIndice)
{
    escolhe(QStringLiteral("bom"), {QStringLiteral("intA")});
    TArquivosAssinar p = pedido(2);
    // With no system name the final label has nothing between "arquivo" and the dots, as checked
    // below.
    p.Sistema.clear();
    frm->setArqAss(p);
    QString assinado = pasta + QStringLiteral("/doc1.assinado"), assinatura = pasta + QStringLiteral("/doc1.tmp");
    // Old content at the signature's path makes it visible that the run replaces the file.
    test::grava(assinatura, "antiga");
    Resultado r;
    frm->AssinarArquivoZET(p.Arquivos[0].Nome, p.PKCS7, QString(), assinado, assinatura, r.ok, r.certificado, r.mensagem);
    EXPECT_TRUE(r.ok) << r.mensagem.toStdString();
    EXPECT_EQ(r.mensagem, QStringLiteral("Assinatura realizada com sucesso."));
    EXPECT_EQ(frm->lblDescProcesso->text(), QStringLiteral("Finalizando assinatura de arquivo ..."));
    // The signed file ends with the document's own bytes, unchanged; whatever the signing adds
    // comes before them.
    EXPECT_TRUE(test::le(assinado).endsWith(test::le(p.Arquivos[0].Nome)));
    EXPECT_NE(test::le(assinatura), QByteArray("antiga"));

    // Without a second signed document only the first is signed and the index stays as it was.
    p.Sistema = QStringLiteral("ZET2");
    frm->setArqAss(p);
    const QByteArray indice = test::le(p.Arquivos[1].Nome);
    // a2 stays empty, and that is what tells the window there is no second signed document. The
    // other paths are filled in, so the absence of s2 afterwards is due to a2 and not to a missing
    // path.
    QString s1 = pasta + QStringLiteral("/z1.sig"), s2 = pasta + QStringLiteral("/z2.sig"), a1 = pasta + QStringLiteral("/z1.zet"),
            a2, i1 = pasta + QStringLiteral("/z1.ini"), i2 = pasta + QStringLiteral("/z2.ini"), capsula = QStringLiteral("CAP");
    r = Resultado{};
    frm->AssinarDoisArquivoZET(p.Arquivos[0].Nome, p.PKCS7, a1, s1, s2, r.ok, r.certificado, r.mensagem, p.Arquivos[1].Nome, a2, i1,
                               i2, capsula);
    EXPECT_TRUE(r.ok) << r.mensagem.toStdString();
    EXPECT_EQ(frm->lblDescProcesso->text(), QStringLiteral("Finalizando assinatura de arquivo ZET2..."));
    EXPECT_TRUE(QFile::exists(a1));
    EXPECT_FALSE(QFile::exists(s2));
    EXPECT_EQ(test::le(p.Arquivos[1].Nome), indice);
}

TEST(FrmAssinadorZETRotinas, MensagemFinalEmUmaLinha)
{
    // A carriage return, alone or followed by a line feed, becomes one space, while a line feed
    // alone is dropped without a space: "a\nb" gives "ab".
    const struct
    {
        const char *entrada, *saida;
    } casos[] = {
        {"primeira\r\nsegunda", "primeira segunda"},
        {"O certificado:\rTitular\rnão é válido", "O certificado: Titular não é válido"},
        {"a\nb", "ab"},
        {"sem quebra", "sem quebra"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(TfrmAssinadorZET::umaLinha(QString::fromUtf8(c.entrada)), QString::fromUtf8(c.saida));
}
