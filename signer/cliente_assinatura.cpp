/*
 * Signs documents with a certificate the user chooses or with the application's own.
 * `ObterCertificado` picks and checks the certificate and writes its chain file; the private key
 * is opened on first use, by `AbrirChave` or by the first signature, and then kept for the
 * following ones. The signing methods take a document's text or digest, widen it to two bytes per
 * character, have `Assinar` make a detached CMS signature and leave the saving to `m_atachador`.
 * One chain verifier is shared by checks, audit and attachment. Requests covering several files
 * remove what they recorded as written when a later step fails.
 */
#include "signer/cliente_assinatura.h"

#include "platform/certstore/openssl_setup.h"
#include "platform/certstore/pkcs11_token.h"
#include "platform/certstore/pkcs12_store.h"
#include "platform/crc/crc32.h"
#include "platform/paths/app_paths.h"
#include "rules/file_csv.h"
#include "signer/auditor_cert_zet.h"
#include "signer/carrega_dados.h"
#include "signer/classes_excecoes_assinatura_digital_cliente.h"
#include "util/secret_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

#include <openssl/cms.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <unistd.h>

namespace tavir {

namespace {


using namespace assinatura_cliente;

// Cuts the Base64 text into lines of 64 characters, each ended by CR LF, the last one included. An
// empty input gives an empty text.
QByteArray base64EmLinhas(const QByteArray &der)
{
    const QByteArray b64 = der.toBase64();
    QByteArray texto;
    // Each full line adds 2 bytes per 64 characters, which is 1 per 32, and the extra 2 cover a
    // partial last line: 100 characters need 104 bytes and 105 are reserved.
    texto.reserve(b64.size() + b64.size() / 32 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 64)
        texto += b64.mid(i, 64) + "\r\n";
    return texto;
}

// Compares canonical paths, so symbolic links and ".." are resolved before the test. A file or
// folder that does not exist has an empty canonical path and gives false.
bool dentroDe(const QString &arquivo, const QString &pasta)
{
    const QString a = QFileInfo(arquivo).canonicalFilePath();
    const QString p = QFileInfo(pasta).canonicalFilePath();
    // The slash is needed: without it, a file in "/a/regras2" would count as being inside
    // "/a/regras".
    return !a.isEmpty() && !p.isEmpty() && a.startsWith(p + QLatin1Char('/'));
}

//! Runs a signing step: the zero-length signature and the password or PIN refused after its
//! tries pass as they are, every other error becomes the signing error with its message.
template<typename F>
void comoAssinatura(F &&passo)
{
    // The first matching handler wins, so the specific types must stay above TavirError.
    // Exceptions not derived from TavirError go through unchanged.
    try {
        passo();
    } catch (const EAssinaturaDeComprimentoZeroException &) {
        throw;
    } catch (const ESenhaIncorretaError &) {
        throw;
    } catch (const EProblemaAoAssinarDadosException &) {
        // Already wrapped by an inner step; wrapping it again would repeat the message's prefix.
        throw;
    } catch (const TavirError &e) {
        throw EProblemaAoAssinarDadosException(e.message());
    }
}

} // namespace

namespace {
//! Tries of a password or PIN before the signing gives up.
constexpr int kTentativasSenha = 3;
} // namespace

// An opened key in one of two forms. From a PKCS#12 file, `identidade` holds both certificate and
// private key and `token` is null; from a token, `identidade` holds only the certificate, and the
// key is reached through `token` with `pin`.
struct TClienteAssinatura::Chave
{
    A1Identity identidade;
    std::unique_ptr<Pkcs11Token> token;
    QByteArray pin;
    // OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is about
    // to be freed.
    ~Chave() { OPENSSL_cleanse(pin.data(), size_t(pin.size())); }
};

// `m_verificador` is read to build `m_verifica`, so it must be declared before it in the class.
// Sharing the one object matters: certificates added to it when a key is opened then serve the
// chains built by the other members too.
TClienteAssinatura::TClienteAssinatura(TSeletorCertificado &seletor, std::shared_ptr<ChainVerifier> verificador)
    : m_seletor(seletor), m_verificador(verificador ? std::move(verificador) : ChainVerifier::installed()),
      m_verifica(m_verificador)
{
    m_atachador.setVerificador(m_verificador);
}

// Defined in this file because `Chave` is complete only here, and deleting it through a unique_ptr
// needs the full type.
TClienteAssinatura::~TClienteAssinatura() = default;

QStringList TClienteAssinatura::PastasCertificadoAplicacao()
{
    return {AppPaths::installDir() + QStringLiteral("/RegrasValidacao"), AppPaths::rulesDir()};
}

// Opens the application's PKCS#12 file without asking the user anything. The path must lie in one
// of the accepted folders and the password must be in the secret settings; both are checked before
// the file is opened.
void TClienteAssinatura::carregaAplicacao(const QString &caminho)
{
    bool aceito = false;
    for (const QString &pasta : PastasCertificadoAplicacao())
        aceito = aceito || dentroDe(caminho, pasta);
    if (!aceito)
        throw TavirError(QStringLiteral("O certificado da aplicação %1 não está na pasta de regras da instalação.").arg(caminho));
    const QString senha = secretSetting(QStringLiteral("SenhaCertificadoAplicacao"), QString());
    if (senha.isEmpty())
        throw TavirError(QStringLiteral("A senha do certificado da aplicação não está configurada nesta instalação."));
    auto chave = std::make_unique<Chave>();
    chave->identidade = Pkcs12Store::open(caminho, senha.toUtf8());
    // No token and no module: `chave()` reads an empty token as a PKCS#12 file.
    m_escolhido = TCertificadoEscolhido{chave->identidade.certificate, caminho, std::nullopt, {}};
    m_verificador->addCandidates(chave->identidade.otherCertificates);
    // With the key already stored, `chave()` returns it at once and the selector is never asked
    // for a password.
    m_chave = std::move(chave);
    m_aplicacao = true;
}

// Returns the opened key, opening it on the first call and asking the selector for the password or
// PIN. `m_chave` is set only after a form of the key has been accepted, so a failed attempt leaves
// nothing half-opened behind.
TClienteAssinatura::Chave &TClienteAssinatura::chave()
{
    if (m_chave)
        return *m_chave;
    if (!m_escolhido)
        throw TavirError(QStringLiteral("Nenhum certificado foi escolhido para assinar."));
    // A mistyped password or PIN is asked again, up to three tries in all.
    for (int tentativa = 1;; ++tentativa) {
        // An empty optional means that no password was given; it ends the request and does not
        // count as a wrong try.
        const std::optional<QByteArray> senha = m_seletor.Senha(*m_escolhido);
        if (!senha)
            throw TavirError(QStringLiteral("A senha do certificado não foi informada."));
        auto chave = std::make_unique<Chave>();
        try {
            if (m_escolhido->Token) {
                chave->token = std::make_unique<Pkcs11Token>(m_escolhido->ModuloPkcs11);
                // The PIN is tried at once (a log-in and out), so that a wrong one is asked again.
                chave->token->withPrivateKey(*m_escolhido->Token, *senha, [](EVP_PKEY *) {});
                // Kept because each signature made with the token goes through `withPrivateKey`
                // again and has to present the PIN.
                chave->pin = *senha;
                chave->identidade.certificate = m_escolhido->Certificado;
                m_chave = std::move(chave);
                return *m_chave;
            }
            chave->identidade = Pkcs12Store::open(m_escolhido->ArquivoPkcs12, *senha);
        } catch (const ESenhaIncorretaError &) {
            // With three tries, a first failure leaves 2 and a second leaves 1, both reported to
            // the selector; the third leaves 0 and raises.
            const int restantes = kTentativasSenha - tentativa;
            if (restantes <= 0)
                throw ESenhaIncorretaError(m_escolhido->Token ? QStringLiteral("PIN do token incorreto.")
                                                              : QStringLiteral("Senha do certificado incorreta."));
            m_seletor.SenhaIncorreta(*m_escolhido, restantes);
            continue;
        }
        // The file is read again by its path, so its content may differ from what was chosen. A
        // mismatch is no password error and is not retried.
        if (!chave->identidade.certificate->sameAs(*m_escolhido->Certificado))
            throw TavirError(QStringLiteral("O arquivo do certificado não guarda a chave do certificado escolhido."));
        // The other certificates in the file become candidates for chain building, so that
        // intermediates found only there can still be used.
        m_verificador->addCandidates(chave->identidade.otherCertificates);
        m_chave = std::move(chave);
        return *m_chave;
    }
}

// Lets a caller have the password or PIN asked before the signing starts; later signatures then
// reuse the stored key. Failures are reported as signing errors.
void TClienteAssinatura::AbrirChave()
{
    comoAssinatura([this] { chave(); });
}

// Writes the certificate's chain as a PKCS#7 signed-data structure without signers, which serves
// only as a container for certificates. Callers go on to use this file for the audit and the
// attachment.
void TClienteAssinatura::escreveCadeia(const CertificateRef &cert, const QString &caminho) const
{
    const QFileInfo info(caminho);
    // Catches an empty path and one that ends in a slash.
    if (info.fileName().isEmpty())
        throw ECaminhoParaArquivoPKCS7Invalido(caminho);
    // `mkdir` creates the last folder only; when its parent is missing too, the path is refused.
    if (!info.absoluteDir().exists() && !QDir().mkdir(info.absolutePath()))
        throw ECaminhoParaArquivoPKCS7Invalido(caminho);
    const QList<ChainPosition> cadeia = const_cast<TClienteVerifica &>(m_verifica).Uteis().ConstruirCadeia(cert);
    PKCS7 *p7 = PKCS7_new();
    PKCS7_set_type(p7, NID_pkcs7_signed);
    PKCS7_content_new(p7, NID_pkcs7_data);
    // PKCS7_add_certificate takes its own reference to the certificate, so freeing `p7` below
    // leaves the chain's objects valid.
    for (const ChainPosition &p : cadeia)
        PKCS7_add_certificate(p7, p.certificate->x509());
    // A null pointer makes i2d_PKCS7 allocate the buffer itself, which is then copied and has to
    // be released with OPENSSL_free.
    unsigned char *der = nullptr;
    const int n = i2d_PKCS7(p7, &der);
    PKCS7_free(p7);
    if (n <= 0)
        throw ECertStoreError(QStringLiteral("Não foi possível montar o arquivo da cadeia %1.").arg(caminho), takeOpenSslErrors());
    const QByteArray bytes(reinterpret_cast<const char *>(der), n);
    OPENSSL_free(der);
    QSaveFile out(caminho);
    // The taxpayer's certificate chain is this user's alone from its first byte.
    if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || out.write(bytes) != bytes.size() || !out.commit())
        throw ECaminhoParaArquivoPKCS7Invalido(caminho);
}

// Returns true with the certificate set, false when none was chosen, and raises when a check or
// the chain file fails. A blank `CaminhoPfxApp` lets the user choose; any other value loads the
// application's certificate.
bool TClienteAssinatura::ObterCertificado(CertificateRef &CertificadoObj, const QString &CaminhoParaCriarPKCS7,
                                          const QString &CaminhoPfxApp)
{
    // The earlier choice and its opened key go first, so a new request can never sign with the
    // previous certificate's key.
    CertificadoObj.reset();
    m_escolhido.reset();
    m_chave.reset();
    m_aplicacao = false;
    try {
        if (RemoverEspacosExtremos(CaminhoPfxApp).isEmpty())
            m_escolhido = m_seletor.Escolher();
        else
            carregaAplicacao(CaminhoPfxApp);
        if (!m_escolhido || !m_escolhido->Certificado)
            return false;
        const CertificateRef &c = m_escolhido->Certificado;
        m_verifica.VerificarDataDeValidadeDoCertificado(c);
        m_verifica.VerificarSeCertificadoValidoParaAssinatura(c);
        // The validity period and the fitness for signing are checked for both kinds of
        // certificate; the complete chain and the trusted root are required only of one the user
        // chose.
        if (!m_aplicacao) {
            m_verifica.VerificarSeCadeiaDeCerticadosEstaCompleta(c, TCriterioCadeiaCompleta::ccApenasCertificadoFinalComoFinal,
                                                                 HierarquiasAceitas);
            m_verifica.VerificarSeCertificadoRaizEstaNaStoreRoot(c);
        }
        escreveCadeia(c, CaminhoParaCriarPKCS7);
        // Set last, so the caller's reference stays null whenever this method returns false or
        // raises.
        CertificadoObj = c;
        return true;
    } catch (const EProblemaNaVerificacaoDoCertificadoException &) {
        // Check errors keep their type, and with it the certificate they carry. Everything else,
        // an invalid chain file path included, becomes the load error with only its message.
        throw;
    } catch (const TavirError &e) {
        throw EProblemaNaCargaDoCertificadoException(e.message());
    }
}

// Gives the text as UTF-16 with the low byte first: "A" (0x0041) becomes 41 00 and "€" (0x20AC)
// becomes AC 20. These are the bytes that get signed, so a check of the signature must rebuild
// exactly the same ones.
QByteArray TClienteAssinatura::TextoLargo(const QString &texto)
{
    QByteArray bytes;
    bytes.reserve(texto.size() * 2);
    for (QChar c : texto) {
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// Signs `conteudo` and returns the signature as Base64 lines; the content itself is not included.
// The signing time is the `momento` passed in, not the clock's.
QByteArray TClienteAssinatura::Assinar(const QByteArray &conteudo, const QDateTime &momento)
{
    ensureOpenSslProviders();
    Chave &k = chave();
    const CertificateRef &titular = k.identidade.certificate;
    const QList<ChainPosition> cadeia = m_verifica.Uteis().ConstruirCadeia(titular);
    QByteArray der;
    auto assinaCom = [&](EVP_PKEY *privada) {
        // CMS_PARTIAL postpones the signing until CMS_final, so that signer, time and certificates
        // can be added first. CMS_BINARY keeps the content's bytes from being translated as text.
        CMS_ContentInfo *cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, CMS_PARTIAL | CMS_DETACHED | CMS_BINARY);
        BIO *entrada = BIO_new_mem_buf(conteudo.constData(), int(conteudo.size()));
        ASN1_TIME *quando = ASN1_TIME_set(nullptr, time_t(momento.toSecsSinceEpoch()));
        bool ok = cms && entrada && quando && privada;
        // The signer's own certificate is added by this call, which is why the loop below starts
        // at position 1 of the chain. CMS_PARTIAL leaves the signer open for the attribute that
        // follows.
        CMS_SignerInfo *si = ok ? CMS_add1_signer(cms, titular->x509(), privada, EVP_sha256(), CMS_PARTIAL | CMS_BINARY)
                                : nullptr;
        // A signed attribute is covered by the signature, so it has to be in place before
        // CMS_final; changing the time afterwards would invalidate the signature.
        ok = ok && si && CMS_signed_add1_attr_by_NID(si, NID_pkcs9_signingTime, quando->type, quando, -1) == 1;
        // The intermediates travel with the signature; the root never does.
        for (int i = 1; ok && i < cadeia.size(); ++i)
            if (!cadeia[i].certificate->isSelfIssued())
                ok = CMS_add1_cert(cms, cadeia[i].certificate->x509()) == 1;
        // The digest of the content and the signature are computed here. `ok` is still true only
        // if every earlier step succeeded.
        ok = ok && CMS_final(cms, entrada, nullptr, CMS_DETACHED | CMS_BINARY) == 1;
        if (ok) {
            unsigned char *p = nullptr;
            const int n = i2d_CMS_ContentInfo(cms, &p);
            if (n > 0)
                der = QByteArray(reinterpret_cast<const char *>(p), n);
            OPENSSL_free(p);
        }
        // Released on success and on failure alike, before the throw below; these functions accept
        // null, so a partly built set is no problem.
        ASN1_TIME_free(quando);
        BIO_free(entrada);
        CMS_ContentInfo_free(cms);
        if (!ok)
            throw ECertStoreError(QStringLiteral("Não foi possível assinar com o certificado %1.").arg(titular->simpleName()),
                                  takeOpenSslErrors());
    };
    // The token's key exists only while `withPrivateKey` runs, so the whole signing is handed over
    // as a function. A key from a file is simply passed to the same function.
    if (k.token)
        k.token->withPrivateKey(*m_escolhido->Token, k.pin, assinaCom);
    else
        assinaCom(k.identidade.key.get());
    // Reached when signing succeeded but encoding gave no bytes. `comoAssinatura` lets this error
    // through under its own type.
    if (der.isEmpty())
        throw EAssinaturaDeComprimentoZeroException();
    return base64EmLinhas(der);
}

// Signs the document's whole text, not its digest. The certificate argument is unnamed and unused:
// the key comes from the certificate chosen earlier. A missing or empty document raises.
void TClienteAssinatura::AssinarDocumento(const QString &CaminhoArquivoParaAssinar, const CertificateRef &,
                                          const QDateTime &DataHoraAssinatura, QString &NomeArquivoAssinatura,
                                          QString &NomeArquivoComAssinatura)
{
    comoAssinatura([&] {
        const QString texto = TCarregaDados().CarregaArquivoParaMemoria(CaminhoArquivoParaAssinar);
        const QByteArray assinatura = Assinar(TextoLargo(texto), DataHoraAssinatura);
        m_atachador.AtacharAssinaturaAoDocumento(CaminhoArquivoParaAssinar, assinatura, NomeArquivoAssinatura,
                                                 NomeArquivoComAssinatura);
    });
}

// Signs the SHA-512 digest of each listed document and saves each signature to the path given in
// its entry. Password or PIN are asked at most for the first document, as the key stays open.
void TClienteAssinatura::AssinarHashVariosDocumentos(const TArquivosAssinar &pArquivos, const CertificateRef &pCertificadoObj,
                                                     const QDateTime &pDataHoraAssinatura)
{
    QStringList gravados;
    try {
        comoAssinatura([&] {
            if (pArquivos.QtdArq <= 0 || pArquivos.Arquivos.isEmpty())
                throw TavirError(QStringLiteral("Nenhum documento para assinar."));
            // The smaller of the declared count and the list's real length: a count of 5 with 3
            // entries signs 3.
            const int n = qMin<int>(pArquivos.QtdArq, int(pArquivos.Arquivos.size()));
            const TCarregaDados carrega;
            const format::TDateTime momento = format::fromQDateTime(pDataHoraAssinatura.toLocalTime());
            for (int i = 0; i < n; ++i) {
                const TArquivoAssinar &a = pArquivos.Arquivos[i];
                QString hash;
                carrega.CarregaHashArquivoParaMemoria(a.Nome, THashlAgorithm::haSHA512, hash);
                // What gets signed is the digest's hexadecimal text, widened: 64 digest bytes are
                // 128 characters and 256 signed bytes.
                const QByteArray assinatura = Assinar(TextoLargo(hash), pDataHoraAssinatura);
                m_atachador.gravarAssinaturaDocumentoComHash(a.Nome, assinatura, momento, a.Assinatura,
                                                             a.InformacoesAssinatura, pCertificadoObj, pArquivos.PKCS7, {}, {},
                                                             hash);
                // Recorded only after the save returned; this list is what the handler below
                // deletes.
                gravados << a.Assinatura;
                if (!a.InformacoesAssinatura.isEmpty())
                    gravados << a.InformacoesAssinatura;
            }
        });
    } catch (...) {
        // A failed request leaves none of its signatures behind.
        for (const QString &f : gravados)
            QFile::remove(f);
        throw;
    }
}

// Returns field 3 of the first record "0005", or an empty text when there is none.
// `RegistroSignatario` turns that empty text into a conversion error.
QString TClienteAssinatura::CodAssinDoRegistro0005(const QString &arquivo)
{
    TFileTextCSV leitor(arquivo, QLatin1Char('|'), 80);
    while (!leitor.Eof()) {
        leitor.ReadLn();
        const QString id = leitor.FieldValue(1);
        if (id == QLatin1String("0005"))
            return leitor.FieldValue(3);
        // Relies on records being in ascending order of identifier: the first one above "0005",
        // such as "0100", ends the search without reading the rest of the file.
        if (id > QLatin1String("0005"))
            break;
    }
    return {};
}

// Builds the "9040" line from the audited certificate, with a bar at both ends and no line break;
// the caller adds the break of the line it replaces. The order of the list is the order of the
// fields.
QByteArray TClienteAssinatura::RegistroSignatario(const TAuditorCertZet &auditoria, const QString &OidAlgoritmo,
                                                  const QDateTime &DataHoraAssinatura, const QString &CodAssin, const QString &Crc)
{
    bool numero = false;
    const int cod = CodAssin.trimmed().toInt(&numero);
    if (!numero)
        throw EConvertError(QStringLiteral("\"%1\" não é um valor inteiro válido para COD_ASSIN do registro 0005.").arg(CodAssin));
    // The audit gives "dd/mm/yyyy hh:nn:ss:zzz"; layout 1 reads the first 19 characters and
    // ignores the milliseconds.
    const QDateTime expira = TextoParaDataHora(auditoria.Cert_FinValidade().trimmed(), 1);
    const QDateTime assinado =
        TextoParaDataHora(DataHoraAssinatura.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")), 1);
    // The issuer is cut to 60 characters and the algorithm to 9. The code is padded to three
    // digits, so 7 becomes "007", while a longer number is kept whole.
    const QStringList campos = {
        QStringLiteral("9040"),
        auditoria.Cert_ACemissoraSubject().left(60),
        auditoria.Cert_Serial(),
        expira.toString(QStringLiteral("ddMMyyyy")),
        expira.toString(QStringLiteral("HHmmss")),
        OidAlgoritmo.left(9),
        assinado.toString(QStringLiteral("ddMMyyyy")),
        assinado.toString(QStringLiteral("HHmmss")),
        auditoria.Cert_SimpleName(),
        QStringLiteral("%1").arg(cod, 3, 10, QLatin1Char('0')),
        auditoria.Cert_Thumbprint(),
        Crc,
    };
    return text::toWin1252(QLatin1Char('|') + campos.join(QLatin1Char('|')) + QLatin1Char('|'));
}

// Signs a document and then the index that refers to it. The order is fixed: the index receives
// the first document's digest and CRC, and only then is it digested and signed itself. On failure
// the recorded output files are deleted and the index gets its old content back.
void TClienteAssinatura::AssinarHashDoisDocumentos(const QString &CaminhoArquivoParaAssinar1,
                                                   const QString &CaminhoArquivoParaAssinar2, const QString &PathPKCS7,
                                                   const CertificateRef &CertificadoObj, const QDateTime &DataHoraAssinatura,
                                                   QString &NomeArquivoAssinatura1, QString &NomeArquivoAssinatura2,
                                                   QString &NomeArquivoComAssinatura1, QString &NomeArquivoComAssinatura2,
                                                   QString &PrimeiroArqInfoAssinatura, QString &SegundoArqInfoAssinatura,
                                                   QString &NomeCapsula)
{
    const QString &d1 = CaminhoArquivoParaAssinar1;
    const QString &d2 = CaminhoArquivoParaAssinar2;
    const QString original = d2 + QStringLiteral(".original");
    QStringList gravados;
    // Tells the handler whether the new index has replaced the old one; before that there is
    // nothing to restore.
    bool indiceTrocado = false;
    try {
        comoAssinatura([&] {
            if (!CertificadoObj)
                throw TavirError(QStringLiteral("Certificado do assinante não informado."));
            const format::TDateTime momento = format::fromQDateTime(DataHoraAssinatura.toLocalTime());
            const TCarregaDados carrega;
            QString h1;
            carrega.CarregaHashArquivoParaMemoria(d1, THashlAgorithm::haMD5, h1);
            const QByteArray assinatura1 = Assinar(TextoLargo(h1), DataHoraAssinatura);
            m_atachador.AtacharAssinaturaAoDocumentoZET2ComHash(d1, assinatura1, momento, NomeArquivoAssinatura1,
                                                                NomeArquivoComAssinatura1, PrimeiroArqInfoAssinatura,
                                                                CertificadoObj, PathPKCS7, {}, {}, h1);
            gravados << NomeArquivoComAssinatura1 << PrimeiroArqInfoAssinatura;
            // Without a name for the second output, only the first document is signed and the
            // index is not touched.
            if (RemoverEspacosExtremos(NomeArquivoComAssinatura2).isEmpty())
                return;

            TAuditorCertZet auditoria(m_verificador);
            m_atachador.AuditarCertificado(auditoria, PathPKCS7);
            // Taken before the index is replaced; `depois` is its counterpart afterwards, and both
            // are handed to the attachment of the second signature.
            const QString antes = CalcularCRC32Arquivo(d2);
            const QByteArray linha9040 = RegistroSignatario(auditoria, TAtachador::OidAlgoritmoChave(*CertificadoObj),
                                                            DataHoraAssinatura, CodAssinDoRegistro0005(d1),
                                                            CalcularCRC32Arquivo(d1));
            // The bars belong to the replacement because the search texts include them.
            // "|9020|ARQ_NOME|ASS_HASH|" first becomes "|9020|X|ASS_HASH|", where the second
            // marker still has its leading bar and can be found.
            const QByteArray nome = "|" + text::toWin1252(NomeCapsula) + "|";
            const QByteArray hash = "|" + h1.toLatin1() + "|";

            // The index is rewritten line by line beside itself; its old bytes stay linked to a
            // second name until the request is complete.
            QFile entrada(d2);
            if (!entrada.open(QIODevice::ReadOnly))
                throw EInOutError(QStringLiteral("Não foi possível abrir o arquivo %1.").arg(d2), entrada.errorString());
            QSaveFile saida(d2);
            if (!saida.open(QIODevice::WriteOnly))
                throw EInOutError(QStringLiteral("Não foi possível criar o arquivo %1.").arg(d2), saida.errorString());
            while (!entrada.atEnd()) {
                QByteArray linha = entrada.readLine();
                if (linha.isEmpty() && entrada.error() != QFileDevice::NoError)
                    throw EInOutError(QStringLiteral("Não foi possível ler o arquivo %1.").arg(d2), entrada.errorString());
                qsizetype corpo = linha.size();
                // Splits off the line's own ending, whether LF, CR LF or none on the last line, so
                // that a changed line keeps it.
                while (corpo > 0 && (linha[corpo - 1] == '\n' || linha[corpo - 1] == '\r'))
                    --corpo;
                const QByteArray quebra = linha.mid(corpo);
                // A "9040" line is replaced whole; a "9020" line changes only at the first
                // occurrence of each marker, 10 characters long in both cases; other lines are
                // copied byte for byte.
                if (linha.startsWith("|9040|")) {
                    linha = linha9040 + quebra;
                } else if (linha.startsWith("|9020|")) {
                    QByteArray texto = linha.left(corpo);
                    if (const qsizetype i = texto.indexOf("|ARQ_NOME|"); i >= 0)
                        texto.replace(i, 10, nome);
                    if (const qsizetype i = texto.indexOf("|ASS_HASH|"); i >= 0)
                        texto.replace(i, 10, hash);
                    linha = texto + quebra;
                }
                if (saida.write(linha) != linha.size())
                    throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(d2), saida.errorString());
            }
            entrada.close();
            // `link` fails if the name already exists, so a copy left by an earlier request is
            // removed first.
            QFile::remove(original);
            // A hard link costs no copying: `commit` puts a new file under the name `d2`, and the
            // old bytes remain reachable through `original`.
            if (::link(QFile::encodeName(d2).constData(), QFile::encodeName(original).constData()) != 0)
                throw EInOutError(QStringLiteral("Não foi possível preservar o arquivo %1.").arg(d2));
            if (!saida.commit()) {
                // The index still has its old content at this point, so the second name is simply
                // dropped.
                QFile::remove(original);
                throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(d2), saida.errorString());
            }
            indiceTrocado = true;

            const QString depois = CalcularCRC32Arquivo(d2);
            QString h2;
            // Must follow the commit, as the signature has to cover the index with its markers
            // filled in.
            carrega.CarregaHashArquivoParaMemoria(d2, THashlAgorithm::haSHA512, h2);
            const QByteArray assinatura2 = Assinar(TextoLargo(h2), DataHoraAssinatura);
            m_atachador.AtacharAssinaturaAoDocumentoZET2ComHash(d2, assinatura2, momento, NomeArquivoAssinatura2,
                                                                NomeArquivoComAssinatura2, SegundoArqInfoAssinatura,
                                                                CertificadoObj, PathPKCS7, antes, depois, h2);
            gravados << NomeArquivoComAssinatura2 << SegundoArqInfoAssinatura;
        });
    } catch (...) {
        for (const QString &f : gravados)
            if (!f.trimmed().isEmpty())
                QFile::remove(f);
        // Renaming puts the old index back over the new one in a single step and uses up the
        // ".original" name.
        if (indiceTrocado)
            ::rename(QFile::encodeName(original).constData(), QFile::encodeName(d2).constData());
        throw;
    }
    // Reached only when the request succeeded, after which the old index is no longer needed.
    QFile::remove(original);
}

// Returns the file's CRC-32 as eight upper-case hexadecimal digits, with leading zeros: 0xABC
// gives "00000ABC".
QString TClienteAssinatura::CalcularCRC32Arquivo(const QString &caminho)
{
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Ocorreu um error na abertura do arquivo, não será possível concluir a gravação"),
                          caminho + QStringLiteral(": ") + f.errorString());
    QByteArray bloco(32768, Qt::Uninitialized);
    quint32 crc = 0;
    for (;;) {
        const qint64 n = f.read(bloco.data(), bloco.size());
        if (n < 0)
            throw EInOutError(QStringLiteral("Ocorreu um error na abertura do arquivo, não será possível concluir a gravação"),
                              caminho + QStringLiteral(": ") + f.errorString());
        if (n == 0)
            break;
        // The previous result goes back in as the starting value, so the blocks add up to the CRC
        // of the whole file and memory use does not grow with its size.
        crc = crc::ofBytes(bloco.constData(), qsizetype(n), crc);
    }
    return QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0')).toUpper();
}

// Reads a date and time by position, counted from 1. Layout 0 has the year first (year at 1, month
// at 6, day at 9), layout 1 the day first (day at 1, month at 4, year at 7); the time is at 12, 15
// and 18 in both. Separators are not checked, and text after position 19 is ignored.
QDateTime TClienteAssinatura::TextoParaDataHora(const QString &texto, int tipo)
{
    auto falha = [&] { return TavirError(QStringLiteral("Data no formato inválido : ") + texto); };
    auto numero = [&](int inicio, int tamanho) {
        bool ok = false;
        const int v = texto.mid(inicio - 1, tamanho).toInt(&ok);
        // `mid` shortens its result at the end of the text, so a cut-off "1" could pass for a
        // two-digit hour; the length test refuses it.
        if (!ok || texto.size() < inicio - 1 + tamanho)
            throw falha();
        return v;
    };
    int ano = 0, mes = 0, dia = 0;
    if (tipo == 0) {
        ano = numero(1, 4);
        mes = numero(6, 2);
        dia = numero(9, 2);
    } else if (tipo == 1) {
        dia = numero(1, 2);
        mes = numero(4, 2);
        ano = numero(7, 4);
    } else {
        throw falha();
    }
    const QDateTime t(QDate(ano, mes, dia), QTime(numero(12, 2), numero(15, 2), numero(18, 2)));
    // Digits alone do not make a date: 31/02/2024 passes `numero` and is refused here.
    if (!t.isValid())
        throw falha();
    return t;
}

} // namespace tavir
