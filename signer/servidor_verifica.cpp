/*
 * Verifies a single certificate text, a chain file or a signed document, with the certificate
 * rules delegated to `m_uteis`. The chain-file and document checks accept a chain only under a
 * root of `HierarquiasAceitas` and add the certificates they are given to the verifier as
 * candidates for building chains. These two report a failure by exception, while the check of a
 * single certificate returns false. For documents, the cryptographic signature is checked first
 * and the signers' chains afterwards.
 */
#include "signer/servidor_verifica.h"

#include "platform/certstore/openssl_setup.h"
#include "platform/text/win1252.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <openssl/bio.h>
#include <openssl/cms.h>

namespace tavir {

namespace {

Q_LOGGING_CATEGORY(lcServidor, TAVIR_LOG_CATEGORY)

using assinatura_servidor::EHierarquiInvalida;
using assinatura_servidor::EProblemasNaVerificacaoOffLine;
using assinatura_servidor::EProblemasNaVerificacaoOnLine;
using assinatura_servidor::ERequisitosGeraisNaoAtendidos;
using assinatura_servidor::EUmCertificadoFinalNaoFoiEncontrado;
using assinatura_servidor::EUmCertificadoRaizNaoFoiEncontrado;
using Uteis = TUteisVerificacaoCertificado;

// These small owners free their OpenSSL object on every way out, exceptions included. They must
// not be copied, since both copies would free the same pointer.
struct Cms
{
    CMS_ContentInfo *p = nullptr;
    ~Cms() { CMS_ContentInfo_free(p); }
};

struct Bio
{
    BIO *p = nullptr;
    ~Bio() { BIO_free(p); }
};

// Frees the certificates together with the stack, so it suits only a stack that holds its own
// references, such as the one from CMS_get1_certs.
struct Pilha
{
    STACK_OF(X509) *p = nullptr;
    ~Pilha() { sk_X509_pop_free(p, X509_free); }
};

QList<CertificateRef> daPilha(STACK_OF(X509) *pilha)
{
    QList<CertificateRef> certs;
    for (int i = 0; pilha && i < sk_X509_num(pilha); ++i)
        certs.append(Certificate::fromX509(sk_X509_value(pilha, i)));
    return certs;
}

//! The DER bytes of a signature or certificate text: the first block of a PEM text, Base64 (line
//! breaks and other characters outside the alphabet are skipped), or DER already.
QByteArray decodifica(const QByteArray &texto)
{
    // The Base64 body runs from the line after the opening marker to the closing one. Without a
    // line break indexOf gives -1 and `inicio` becomes 0, which, like a missing end marker, yields
    // empty bytes.
    if (const qsizetype b = texto.indexOf("-----BEGIN"); b >= 0) {
        const qsizetype inicio = texto.indexOf('\n', b) + 1;
        const qsizetype fim = texto.indexOf("-----END", inicio);
        return inicio > 0 && fim > inicio ? QByteArray::fromBase64(texto.mid(inicio, fim - inicio)) : QByteArray();
    }
    // 0x30 is the DER tag of a sequence, the outer form of both certificates and signatures.
    // Base64 of such data starts with "M", because the top six bits of 0x30 are 12, so the two
    // forms are told apart by the first byte.
    if (!texto.isEmpty() && texto.at(0) == char(0x30))
        return texto;
    return QByteArray::fromBase64(texto);
}

} // namespace

TServidorVerifica::TServidorVerifica(std::shared_ptr<ChainVerifier> verificador)
    : m_uteis(std::make_unique<TUteisVerificacaoCertificado>(std::move(verificador)))
{
}

// The format argument is ignored, since decodifica() recognises the form from the content. When an
// exception ends the check, the error goes to the log and `Diagnostico` keeps what the caller had.
bool TServidorVerifica::VerificarCertificado(const QString &CertificadoStr, TFormatoArmazenamentoCertificado,
                                             QString &Diagnostico)
{
    const QString ok = Uteis::IdentificaSatusNaCadeia({}, 0);
    try {
        const CertificateRef cert = Certificate::fromBytes(decodifica(CertificadoStr.toLatin1()));
        if (m_uteis->ResultadoStatus(cert, FlagsVerificacao::ValidadeTemporal | FlagsVerificacao::ValidadeAssinatura
                                               | FlagsVerificacao::RevogacaoOnline)) {
            Diagnostico = ok;
            return true;
        }
        // The check above answers only yes or no; the chain's first position, the certificate
        // itself, supplies the status from which the diagnostic text is made.
        const QList<ChainPosition> cadeia = m_uteis->ConstruirCadeia(cert, true);
        const qint32 status = cadeia.isEmpty() ? 0 : qint32(cadeia.first().status);
        if (status != 0) {
            Diagnostico = Uteis::IdentificaSatusNaCadeia(cert, status);
            return false;
        }
        Diagnostico = ok;
        return true;
    } catch (const TavirError &e) {
        qCInfo(lcServidor).noquote() << "certificado não verificado:" << e.message() << e.where();
        return false;
    }
}

bool TServidorVerifica::VerificarCertificado(const QString &CaminhoParaPKCS7, bool ConsiderarSomenteCadeiaTodaValida,
                                             bool, bool)
{
    return verificaArquivo(CaminhoParaPKCS7, ConsiderarSomenteCadeiaTodaValida, true);
}

bool TServidorVerifica::VerificarCertificadoAudit(const QString &CaminhoParaPKCS7, bool ConsiderarSomenteCadeiaTodaValida,
                                                  bool, bool)
{
    return verificaArquivo(CaminhoParaPKCS7, ConsiderarSomenteCadeiaTodaValida, false);
}

// Each failed step raises, so the only value returned is true. The root is compared with the
// accepted hierarchies before the file's certificates are given to the verifier.
bool TServidorVerifica::verificaArquivo(const QString &caminho, bool cadeiaToda, bool offline)
{
    if (caminho.isEmpty() || !QFileInfo(caminho).isFile())
        throw assinatura_servidor::ECaminhoParaArquivoPKCS7Invalido(caminho);
    const QList<CertificateRef> certs = Certificate::loadAll(caminho);
    CertificateRef final, raiz;
    QList<CertificateRef> intermediarias;
    for (const CertificateRef &c : certs) {
        // When several certificates pass the same test, the last one is kept. The end-entity test
        // comes first, so a certificate that passes both is not taken as the root.
        if (Uteis::EumCertificadoFinalDeCadeia(*c, false))
            final = c;
        else if (Uteis::EumCertificadoRaiz(*c, false, false))
            raiz = c;
        else
            intermediarias.append(c);
    }
    if (!final)
        throw EUmCertificadoFinalNaoFoiEncontrado();
    if (!raiz)
        throw EUmCertificadoRaizNaoFoiEncontrado();
    QString ski;
    if (!m_uteis->EumaHierarquiaValida(raiz, HierarquiasAceitas, ski)) {
        if (RegistrarEventosSuspeitos) {
            QStringList intermed;
            for (const CertificateRef &c : intermediarias)
                intermed << c->subjectName();
            qCWarning(lcServidor).noquote()
                << "cadeia sob raiz não aceita:" << caminho << "| titular:" << final->subjectName()
                << "| emissor:" << final->issuerName() << "| intermediárias:" << intermed.join(QStringLiteral("; "))
                << "| raiz:" << raiz->subjectName() << "| id da raiz:" << ski;
        }
        throw EHierarquiInvalida(ski, raiz);
    }
    // The chain file's authorities help to build the chain for these checks only.
    m_uteis->verificador().addCandidates(certs);
    QString diagnostico;
    if (offline) {
        // The offline pass always asks for the whole chain to be valid, whatever `cadeiaToda`
        // says; that argument counts only in the online pass. Code 0 means passed.
        const qint32 codigo = m_uteis->VerificarRequisitosGeraisAudit(final, diagnostico, true, false);
        if (codigo != 0)
            throw EProblemasNaVerificacaoOffLine(diagnostico, codigo, final);
    }
    const qint32 codigo = m_uteis->VerificarRequisitosGeraisAudit(final, diagnostico, cadeiaToda, true);
    if (codigo != 0)
        throw EProblemasNaVerificacaoOnLine(diagnostico, codigo, final);
    // Stored only after all checks pass, so a failed call leaves the previous value in place.
    m_final = final;
    return true;
}

void TServidorVerifica::VerificarAssinatura(QByteArray &DocumentoAssinado, bool ConsiderarSomenteCadeiaTodaValida)
{
    ensureOpenSslProviders();
    QByteArray assinatura;
    // With this flag the signature is taken out of the document; otherwise the argument itself is
    // the signature.
    if (VerificarArquivoZETAssinado)
        assinatura = m_atachador.DesatacharAssinaturaDoDocumento(DocumentoAssinado);
    else
        assinatura = DocumentoAssinado;
    // Read after the detaching step, so any change that step makes to the document is included.
    const QByteArray conteudo = ArquivoAtachado ? DocumentoAssinado : ConteudoDesatachado;
    const bool desatachada = VerificarArquivoZETAssinado || !ArquivoAtachado;

    const QByteArray bytes = decodifica(assinatura);
    // The memory BIO reads `bytes` in place without copying, so the array must live as long as the
    // BIO does.
    Bio entrada{BIO_new_mem_buf(bytes.constData(), int(bytes.size()))};
    Cms cms;
    cms.p = d2i_CMS_bio(entrada.p, nullptr);
    if (!cms.p)
        throw ECertStoreError(QStringLiteral("A assinatura não pôde ser lida."), takeOpenSslErrors());
    Bio dados;
    if (desatachada)
        dados.p = BIO_new_mem_buf(conteudo.constData(), int(conteudo.size()));
    // The signers' chains are checked below against the trust anchors, with the signer's rules.
    bool confere = CMS_verify(cms.p, nullptr, nullptr, dados.p, nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) == 1;
    // Only detached content gets a second attempt; an attached signature carries its own content.
    if (!confere && desatachada) {
        // The signer signs a document's text in its wide form: the UTF-16LE bytes of the text.
        QByteArray largo;
        const QString texto = text::fromWin1252(conteudo);
        largo.reserve(texto.size() * 2);
        // Low byte first: "A" becomes 41 00, and the euro sign, 80 in Windows-1252 and U+20AC in
        // Unicode, becomes AC 20.
        for (QChar c : texto)
            largo.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
        Bio outro{BIO_new_mem_buf(largo.constData(), int(largo.size()))};
        // Drops the errors of the first attempt, so a final failure reports only those of the
        // second.
        takeOpenSslErrors();
        confere = CMS_verify(cms.p, nullptr, nullptr, outro.p, nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) == 1;
    }
    if (!confere)
        throw ECertStoreError(QStringLiteral("A assinatura não confere com o documento."), takeOpenSslErrors());

    Pilha incluidos{CMS_get1_certs(cms.p)};
    m_uteis->verificador().addCandidates(daPilha(incluidos.p));
    // The signers are known only after a successful CMS_verify. The stack is the caller's but the
    // certificates still belong to the CMS object, so only the stack itself is freed.
    STACK_OF(X509) *assinantes = CMS_get0_signers(cms.p);
    const QList<CertificateRef> signatarios = daPilha(assinantes);
    sk_X509_free(assinantes);
    // Every signer has to pass; the first one that fails raises and ends the check.
    for (const CertificateRef &s : signatarios) {
        if (!Uteis::EumCertificadoFinalDeCadeia(*s, false))
            throw EUmCertificadoFinalNaoFoiEncontrado();
        const QList<ChainPosition> cadeia = m_uteis->ConstruirCadeia(s);
        if (!Uteis::EumCertificadoFinalDeCadeia(*cadeia.first().certificate, false))
            throw EUmCertificadoFinalNaoFoiEncontrado();
        // A chain that could not be completed ends in an intermediate authority and is refused
        // here, before the hierarchy is compared.
        const CertificateRef &topo = cadeia.last().certificate;
        if (!Uteis::EumCertificadoRaiz(*topo, false, false))
            throw EUmCertificadoRaizNaoFoiEncontrado();
        QString ski;
        if (!m_uteis->EumaHierarquiaValida(topo, HierarquiasAceitas, ski))
            throw EHierarquiInvalida(ski, topo);
        QString diagnostico;
        qint32 codigo = m_uteis->VerificarRequisitosGerais(cadeia.first().certificate, diagnostico,
                                                           ConsiderarSomenteCadeiaTodaValida, false);
        // The online check runs only when the offline one found nothing, so the code and text
        // raised below belong to the first check that failed.
        if (codigo == 0)
            codigo = m_uteis->VerificarRequisitosGerais(cadeia.first().certificate, diagnostico,
                                                        ConsiderarSomenteCadeiaTodaValida, true);
        if (codigo != 0)
            throw ERequisitosGeraisNaoAtendidos(diagnostico, codigo);
    }
}

} // namespace tavir
