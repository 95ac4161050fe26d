/*
 * Checks the server side verification of signed documents, of chain files and of single encoded
 * certificates. The fixture writes a small document, signs it through the openssl command and
 * builds verifiers that accept the ICP-Brasil hierarchy. Tests then feed them intact, altered,
 * revoked, expired and foreign input, and compare exceptions, messages and status codes. Chain
 * file tests also compare the stores before and after, since verification must leave them as they
 * were.
 */
#include "signer/servidor_verifica.h"

#include "signer/tests/ambiente_assinador_teste.h"

#include <gtest/gtest.h>

using namespace tavir;
using tavir::assinatura_servidor::ERequisitosGeraisNaoAtendidos;
using tavir::test::ambientePki;
using tavir::test::certificadoDaPki;

namespace {

class ServidorVerifica : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The PKI environment and its HTTP server outlive a single test. Turning answers back on
        // and publishing the lists again removes what an earlier test may have changed.
        ambientePki().http.silencia(false);
        ambientePki().publicaListas();
        pasta = ambiente.base + QStringLiteral("/assinaturas");
        QDir().mkpath(pasta);
        documento = pasta + QStringLiteral("/documento.txt");
        // The file object is local, so it is flushed and closed when SetUp returns, before openssl
        // reads the document.
        QFile f(documento);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(conteudo);
    }

    // Each call builds a fresh verifier, so properties set for one case do not leak into the next.
    // Callers still choose between detached and attached mode themselves.
    std::unique_ptr<TServidorVerifica> servidor() const
    {
        auto s = std::make_unique<TServidorVerifica>(ambiente.verificador);
        s->HierarquiasAceitas = {THierarquias::haICPBrasil};
        // In seconds; it limits how long a revocation list download may hold up a test.
        s->UteisVerificacaoCertificado().TimeoutDownloadCRL = 5;
        return s;
    }

    //! A detached CMS signature of `arquivo` by `titular`, made by the openssl command, in Base64
    //! lines of 64 characters ended by CR LF.
    QByteArray assina(const QString &titular, const QString &autoridade, const QString &arquivo) const
    {
        const test::PkiTeste &pki = *ambientePki().pki;
        // Named after the holder, so a second signature by the same holder in one test overwrites
        // the first file.
        const QString saida = pasta + QStringLiteral("/") + titular + QStringLiteral(".p7s");
        // The -binary option keeps openssl from translating line ends, so the digest covers
        // exactly the bytes of the document. The -certfile option embeds the issuing authority
        // next to the signer's certificate. Without -nodetach, the content stays out of the
        // signature.
        test::PkiTeste::openssl({QStringLiteral("cms"), QStringLiteral("-sign"), QStringLiteral("-binary"), QStringLiteral("-in"),
                                 arquivo, QStringLiteral("-signer"), pki.certificado(titular), QStringLiteral("-inkey"),
                                 pki.chave(titular), QStringLiteral("-certfile"), pki.certificado(autoridade),
                                 QStringLiteral("-md"), QStringLiteral("sha256"), QStringLiteral("-outform"),
                                 QStringLiteral("DER"), QStringLiteral("-out"), saida});
        QFile f(saida);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray b64 = f.readAll().toBase64();
        QByteArray texto;
        // The last line may be shorter and still gets its CR LF: 130 characters become lines of
        // 64, 64 and 2.
        for (qsizetype i = 0; i < b64.size(); i += 64)
            texto += b64.mid(i, 64) + "\r\n";
        return texto;
    }

    test::AmbienteAssinador ambiente;
    QString pasta;
    QString documento;
    // The same bytes SetUp writes to disk. The signature is made from the file and checked against
    // this member, so the two must not drift apart.
    const QByteArray conteudo = "|0000|LECD|01012024|31012024|EMPRESA DE TESTE|\r\n|9999|2|\r\n";
};

} // namespace

TEST_F(ServidorVerifica, AssinaturaDesatachadaEDocumentoComComprimento)
{
    const QByteArray assinatura = assina(QStringLiteral("bom"), QStringLiteral("intA"), documento);

    auto s = servidor();
    // Detached mode: the signature is passed as the argument and the document is supplied through
    // ConteudoDesatachado.
    s->VerificarArquivoZETAssinado = false;
    s->ArquivoAtachado = false;
    s->ConteudoDesatachado = conteudo;
    // A copy, because the argument is an in-out buffer; the original signature is needed again
    // further down.
    QByteArray sozinha = assinatura;
    EXPECT_NO_THROW(s->VerificarAssinatura(sozinha, false));

    const TAtachador atachador;
    QByteArray sig = assinatura, doc = conteudo;
    // Leaves the combined document and signature in doc, which is the form the verifier z takes
    // with its default properties.
    atachador.AtacharAssinaturaAoDocumento(sig, doc, QString());
    auto z = servidor();
    EXPECT_NO_THROW(z->VerificarAssinatura(doc, true));
    // With true as the second argument, the buffer holds the bare document again after
    // verification, without the signature and without the length.
    EXPECT_EQ(doc, conteudo);

    // One byte changed, in the content or in the signature.
    QByteArray alterado = conteudo;
    // Index 10 is the separator after "LECD". Replacing it keeps the length the same, so the
    // failure comes from the content and not from a wrong size.
    alterado[10] = 'X';
    s->ConteudoDesatachado = alterado;
    QByteArray outra = assinatura;
    EXPECT_THROW(s->VerificarAssinatura(outra, false), ECertStoreError);
    sig = assinatura;
    doc = alterado;
    atachador.AtacharAssinaturaAoDocumento(sig, doc, QString());
    EXPECT_THROW(z->VerificarAssinatura(doc, false), ECertStoreError);
    QByteArray adulterada = QByteArray::fromBase64(assinatura);
    // Flips one bit close to the end of the DER data, leaving the size unchanged. Decoding the
    // Base64 first makes sure that the encoding stays valid.
    adulterada[adulterada.size() - 5] = char(adulterada[adulterada.size() - 5] ^ 0x01);
    // The intact content goes back first, so the next failure can be blamed on the signature
    // alone.
    s->ConteudoDesatachado = conteudo;
    QByteArray b64 = adulterada.toBase64();
    EXPECT_THROW(s->VerificarAssinatura(b64, false), ECertStoreError);
    QByteArray lixo = "nao e assinatura";
    EXPECT_THROW(s->VerificarAssinatura(lixo, false), ECertStoreError);
}

TEST_F(ServidorVerifica, AssinanteForaDaHierarquiaOuRevogado)
{
    struct Caso
    {
        const char *titular;
        const char *autoridade;
        // A prefix of the expected message: the hierarchy error goes on with the identifier of the
        // root, which the table leaves open.
        const char *erro;
    };
    const Caso casos[] = {
        {"sobB", "intB", "Hierarquia inválida. Id da raiz: ["},
        {"revogado", "intA", "Requisitos gerais não atendidos:\rCertificado revogado (TRUST_IS_REVOKED): Titular Revogado."},
        {"expirado", "intA",
         "Requisitos gerais não atendidos:\rCertificado expirado (TRUST_IS_NOT_TIME_VALID): Titular Expirado."},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.titular);
        const QByteArray assinatura = assina(QLatin1String(c.titular), QLatin1String(c.autoridade), documento);
        auto s = servidor();
        // Same detached setup as the intact signature that passes above, so what makes these cases
        // fail is the signer's certificate.
        s->VerificarArquivoZETAssinado = false;
        s->ArquivoAtachado = false;
        s->ConteudoDesatachado = conteudo;
        QByteArray sig = assinatura;
        try {
            s->VerificarAssinatura(sig, false);
            // Without this, a signature that was wrongly accepted would let the case pass.
            FAIL() << "assinatura aceita";
        } catch (const TavirError &e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.erro))) << e.message().toStdString();
        }
    }
}

TEST_F(ServidorVerifica, ArquivoDeCadeiaSemGravarNada)
{
    const test::PkiTeste &pki = *ambientePki().pki;
    struct Caso
    {
        const char *nome;
        QStringList cadeia;
        const char *erro;  //!< empty: passes
        // Status code carried by ERequisitosGeraisNaoAtendidos: 1 for expired, 4 for revoked. It
        // stays 0 for errors that do not carry one, such as a missing root.
        qint32 codigo;
    };
    const QString intA = QStringLiteral("intA"), raizA = QStringLiteral("raizA");
    const Caso casos[] = {
        {"bom", {QStringLiteral("bom"), intA, raizA}, "", 0},
        {"expirado", {QStringLiteral("expirado"), intA, raizA},
         "Requisitos gerais não atendidos:\rCertificado expirado (TRUST_IS_NOT_TIME_VALID): Titular Expirado.", 1},
        {"revogado", {QStringLiteral("revogado"), intA, raizA},
         "Requisitos gerais não atendidos:\rCertificado revogado (TRUST_IS_REVOKED).", 4},
        {"sem raiz", {QStringLiteral("bom"), intA}, "Um certificado raiz não foi encontrado.", 0},
        {"sem titular", {intA, raizA}, "Um certificado final não foi encontrado!", 0},
        {"raiz B", {QStringLiteral("sobB"), QStringLiteral("intB"), QStringLiteral("raizB")}, "Hierarquia inválida. Id da raiz: [", 0},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case overwrites the same file, so the path says nothing about the case; the trace
        // name does.
        const QString p7b = pki.p7b(c.cadeia, pasta + QStringLiteral("/cadeia.p7b"));
        // Snapshots are taken per case, so a case that writes to a store is reported under its own
        // name.
        const auto antes = test::AmbienteAssinador::conteudo(ambiente.confianca);
        const auto antesInt = test::AmbienteAssinador::conteudo(ambiente.intermediarias);
        auto s = servidor();
        s->RegistrarEventosSuspeitos = true;
        QString erro;
        qint32 codigo = 0;
        try {
            EXPECT_TRUE(s->VerificarCertificado(p7b, false, true, true));
            EXPECT_EQ(s->CertificadoFinal()->simpleName(), QStringLiteral("Titular Bom"));
        } catch (const ERequisitosGeraisNaoAtendidos &e) {
            // The more specific handler has to come first; the TavirError handler would catch this
            // exception as well and the status code would be lost.
            erro = e.message();
            codigo = e.CapicomErrorCode();
        } catch (const TavirError &e) {
            erro = e.message();
        }
        // Works together with the next line: this one skips the text check when no error is
        // expected, and the next one demands that an error occurs exactly when the table names
        // one.
        EXPECT_TRUE(*c.erro == 0 || erro.startsWith(QString::fromUtf8(c.erro))) << erro.toStdString();
        EXPECT_EQ(erro.isEmpty(), *c.erro == 0);
        EXPECT_EQ(codigo, c.codigo);
        // Holds for "raiz B" too, where the file offers a foreign root and its intermediate.
        EXPECT_EQ(test::AmbienteAssinador::conteudo(ambiente.confianca), antes);
        EXPECT_EQ(test::AmbienteAssinador::conteudo(ambiente.intermediarias), antesInt);
    }
    auto s = servidor();
    // An absent path has its own exception type, separate from the errors about the contents of a
    // chain file.
    EXPECT_THROW(s->VerificarCertificado(QString(), false, false, false), assinatura_servidor::ECaminhoParaArquivoPKCS7Invalido);
}

TEST_F(ServidorVerifica, CertificadoCodificado)
{
    const test::PkiTeste &pki = *ambientePki().pki;
    struct Caso
    {
        const char *nome;
        bool ok;
        const char *diagnostico;
    };
    for (const Caso &c : {Caso{"bom", true, "NAO HA PROBLEMAS"}, Caso{"revogado", false, "Certificado revogado (TRUST_IS_REVOKED)"},
                          Caso{"expirado", false, "Certificado expirado (TRUST_IS_NOT_TIME_VALID)"}}) {
        SCOPED_TRACE(c.nome);
        QString d;
        // This overload takes the certificate as Base64 DER text and reports a bad certificate
        // through the return value and the diagnosis, where the chain file overload throws.
        EXPECT_EQ(servidor()->VerificarCertificado(QString::fromLatin1(pki.der(QLatin1String(c.nome)).toBase64()),
                                                   TFormatoArmazenamentoCertificado::tcCER, d),
                  c.ok);
        EXPECT_EQ(d, QString::fromUtf8(c.diagnostico));
    }
    QString d = QStringLiteral("antes");
    // Unreadable text also ends in false and not in an exception. The diagnosis is left unchecked
    // here.
    EXPECT_FALSE(servidor()->VerificarCertificado(QStringLiteral("não é certificado"), TFormatoArmazenamentoCertificado::tcCER, d));
}
