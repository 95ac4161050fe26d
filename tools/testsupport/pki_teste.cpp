/*
 * Builds a small PKI for certificate tests: roots, intermediate authorities and holders with
 * chosen peculiarities, plus the revocation lists and bundles made from them. Keys and authority
 * state are kept in memory by name, and the same name gives the files on disk. An authority must
 * have its certificate written and then be prepared before it can issue, revoke or sign a list.
 * Certificates and lists are made with libcrypto, while the bundles come from the openssl program;
 * failed steps throw std::runtime_error. A shared environment at the end joins the PKI to the HTTP
 * server that publishes its lists.
 */
#include "tools/testsupport/pki_teste.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <openssl/conf.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tavir::test {

namespace {

// An existing file is replaced, and a short write counts as a failure just as a file that does not
// open.
void escreve(const QString &arquivo, const QByteArray &dados)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly) || f.write(dados) != dados.size())
        throw std::runtime_error("não foi possível escrever " + arquivo.toStdString());
}

// The bytes of the first PEM block.
QByteArray deBase64Pem(const QByteArray &pem)
{
    // The data begins after the line break that ends the BEGIN line and stops at the first END
    // marker; fromBase64 skips the line breaks in between.
    const qsizetype inicio = pem.indexOf('\n', pem.indexOf("-----BEGIN")) + 1;
    const qsizetype fim = pem.indexOf("-----END");
    return QByteArray::fromBase64(pem.mid(inicio, fim - inicio));
}

// The final Z means UTC, hence the conversion first: 21:00 on 31 January 2020 at -03:00 becomes
// 20200201000000Z.
QString dataOpenssl(const QDateTime &t)
{
    return t.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")) + QLatin1Char('Z');
}

using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;
using CertificadoPtr = std::unique_ptr<X509, decltype(&X509_free)>;

// Fails the test (throws) with libcrypto's reason when `ok` is false.
void confere(bool ok, const char *passo)
{
    if (ok)
        return;
    // The oldest queued error is reported and the queue then emptied, so that a later failure does
    // not show a stale reason. For a failed file opening the queue may hold nothing, and the
    // step's name is what tells the cause.
    char razao[256] = {};
    ERR_error_string_n(ERR_get_error(), razao, sizeof razao);
    ERR_clear_error();
    throw std::runtime_error(std::string(passo) + ": " + razao);
}

QByteArray conteudo(BIO *bio)
{
    // The pointer leads into the BIO's own memory; the returned array is a deep copy, so it
    // remains valid once the BIO is freed.
    char *dados = nullptr;
    const long n = BIO_get_mem_data(bio, &dados);
    return QByteArray(dados, int(n));
}

} // namespace

QByteArray PkiTeste::openssl(const QStringList &args, const QString &pastaTrabalho)
{
    QProcess p;
    if (!pastaTrabalho.isEmpty())
        p.setWorkingDirectory(pastaTrabalho);
    p.start(QStringLiteral("openssl"), args);
    // waitForFinished is also false when the program could not be started, so a missing openssl
    // ends here too, as do a timeout of sixty seconds, a crash and a non-zero exit code.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("openssl " + args.join(QLatin1Char(' ')).toStdString() + ": "
                                 + p.readAllStandardError().toStdString());
    return p.readAllStandardOutput();
}

QString PkiTeste::caminho(const QString &nome, const char *sufixo) const
{
    return m_pasta + QLatin1Char('/') + nome + QLatin1String(sufixo);
}

QString PkiTeste::certificado(const QString &nome) const { return caminho(nome, ".pem"); }
QString PkiTeste::chave(const QString &nome) const { return caminho(nome, ".key"); }

QByteArray PkiTeste::der(const QString &nome) const
{
    QFile f(certificado(nome));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("não foi possível ler " + certificado(nome).toStdString());
    return deBase64Pem(f.readAll());
}

// What `openssl ca` keeps in a CA's folder: its certificate, the next serial number, the next
// list number and the revoked entries.
struct PkiTeste::Autoridade
{
    CertificadoPtr certificado{nullptr, X509_free};
    // The first certificate an authority issues gets 4096, the next 4097: raizA gives these to
    // intA and intA2. The roots' own serial is 1.
    long serie = 0x1000;
    // Mutable because making a list is a const operation that still has to advance the number;
    // lists without revoked entries use up a number as well.
    mutable long numeroLista = 1;
    // Serial number and moment of revocation, in the order of the calls; sorting is left to the
    // list itself.
    std::vector<std::pair<long, std::time_t>> revogados;
};

// Makes the key, writes it unencrypted to the name's key file and keeps it in memory for signing.
// A second call with the same name replaces both.
void PkiTeste::novaChave(const QString &nome)
{
    // Every process makes keys of its own: an EC P-256 key is made in well under a millisecond.
    std::shared_ptr<EVP_PKEY> chave(EVP_EC_gen("P-256"), EVP_PKEY_free);
    confere(chave != nullptr, "EVP_EC_gen");
    BioPtr bio(BIO_new(BIO_s_mem()), BIO_free);
    confere(PEM_write_bio_PrivateKey(bio.get(), chave.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1, "PEM_write_bio_PrivateKey");
    // `this->` is needed because the local variable hides the method of the same name.
    escreve(this->chave(nome), conteudo(bio.get()));
    m_chaves.insert(nome, chave);
}

// Reads the certificate back from disk, so it must follow raiz's or emite's writing of it, and it
// must precede any use of the name as issuer, since emite, revoga and lista dereference the stored
// entry without a check. Preparing a name again starts its serials, list numbers and revoked
// entries afresh.
void PkiTeste::preparaCa(const QString &nome)
{
    QFile f(certificado(nome));
    confere(f.open(QIODevice::ReadOnly), "leitura do certificado da autoridade");
    auto a = std::make_shared<Autoridade>();
    const QByteArray pem = f.readAll();
    // The BIO reads from `pem` without copying it, so the array has to live at least as long as
    // the BIO.
    BioPtr bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), BIO_free);
    a->certificado.reset(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    confere(a->certificado != nullptr, "PEM_read_bio_X509");
    m_autoridades.insert(nome, a);
}

namespace {

// A certificate of subject "CN=<cn>" for `chave`, its extensions read from section "v3" of
// `extensoes` as `openssl ca -extfile` and `openssl req -config` read them; signed by
// `chaveEmissor` as `emissor` (itself when null).
void assinaCertificado(X509 *x, const QString &cn, EVP_PKEY *chave, X509 *emissor, EVP_PKEY *chaveEmissor, const QString &extensoes)
{
    // This is the certificate's own name object, so the entry added below changes the certificate
    // directly. Serial number and validity must have been set by the caller, because the function
    // ends by signing.
    X509_NAME *sujeito = X509_get_subject_name(x);
    const QByteArray nome = cn.toUtf8();
    confere(X509_NAME_add_entry_by_txt(sujeito, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(nome.constData()),
                                       int(nome.size()), -1, 0)
                == 1,
            "X509_NAME_add_entry_by_txt");
    // Extensions require version 3. Public key and issuer are set before the extensions are read,
    // since "subjectKeyIdentifier = hash" is computed from the key already in the certificate.
    confere(X509_set_version(x, X509_VERSION_3) == 1 && X509_set_pubkey(x, chave) == 1
                && X509_set_issuer_name(x, emissor ? X509_get_subject_name(emissor) : sujeito) == 1,
            "X509_set");
    const QByteArray texto = extensoes.toUtf8();
    BioPtr bio(BIO_new_mem_buf(texto.constData(), int(texto.size())), BIO_free);
    std::unique_ptr<CONF, decltype(&NCONF_free)> conf(NCONF_new(nullptr), NCONF_free);
    long linhaErrada = 0;
    confere(NCONF_load_bio(conf.get(), bio.get(), &linhaErrada) == 1, "NCONF_load_bio");
    X509V3_CTX ctx;
    // The context tells the extension code whose key identifier to copy for
    // "authorityKeyIdentifier = keyid"; a root stands as its own issuer.
    X509V3_set_ctx(&ctx, emissor ? emissor : x, x, nullptr, nullptr, 0);
    // Gives the context access to the other sections of the text; without it a reference such as
    // "@san" could not be resolved.
    X509V3_set_nconf(&ctx, conf.get());
    confere(X509V3_EXT_add_nconf(conf.get(), &ctx, "v3", x) == 1, "X509V3_EXT_add_nconf");
    // Signing comes last because the signature covers all the fields set before it. X509_sign
    // returns the signature's size, hence the comparison with zero.
    confere(X509_sign(x, chaveEmissor, EVP_sha256()) > 0, "X509_sign");
}

void gravaCertificado(const QString &arquivo, X509 *x)
{
    BioPtr bio(BIO_new(BIO_s_mem()), BIO_free);
    confere(PEM_write_bio_X509(bio.get(), x) == 1, "PEM_write_bio_X509");
    escreve(arquivo, conteudo(bio.get()));
}

// Takes yyyyMMddHHmmssZ and stores it in the form RFC 5280 asks for: 20301231235959Z, being before
// 2050, is kept with a two-digit year.
void defineData(ASN1_TIME *t, const QString &data)
{
    confere(ASN1_TIME_set_string_X509(t, data.toLatin1().constData()) == 1, "ASN1_TIME_set_string_X509");
}

} // namespace

// Makes a self-signed authority and prepares it at once, so it can issue as soon as this returns.
// `ski` goes into the extension text as it is, so it may be "hash" or a literal octet string.
void PkiTeste::raiz(const QString &nome, const QString &cn, const QString &ski)
{
    novaChave(nome);
    // As `openssl req -x509 -days 7300 -set_serial 1`.
    CertificadoPtr x(X509_new(), X509_free);
    confere(ASN1_INTEGER_set(X509_get_serialNumber(x.get()), 1) == 1, "ASN1_INTEGER_set");
    confere(X509_gmtime_adj(X509_getm_notBefore(x.get()), 0) && X509_time_adj_ex(X509_getm_notAfter(x.get()), 7300, 0, nullptr),
            "X509_gmtime_adj");
    assinaCertificado(x.get(), cn, m_chaves.value(nome).get(), nullptr, m_chaves.value(nome).get(),
                      QStringLiteral("[v3]\nbasicConstraints = critical, CA:TRUE\nkeyUsage = critical, keyCertSign, cRLSign\n"
                                     "subjectKeyIdentifier = %1\n")
                          .arg(ski));
    gravaCertificado(certificado(nome), x.get());
    preparaCa(nome);
}

// An authority is recognised by the exact beginning of its extension text, "critical" included. A
// certificate with "basicConstraints = CA:TRUE" therefore counts as a holder here: it gets the
// shared key and the shorter validity. `ca` must already be prepared.
void PkiTeste::emite(const QString &nome, const QString &cn, const QString &ca, const QString &extensoes,
                     const QString &inicio, const QString &fim)
{
    // Authorities get keys of their own; the holders share one key (the subject is given to
    // each certificate), which keeps the PKI quick to make.
    const bool autoridade = extensoes.startsWith(QLatin1String("basicConstraints = critical, CA:TRUE"));
    const QString dono = autoridade ? nome : QStringLiteral("titulares");
    // The holders' shared key is made with the first holder and found in the map by the later
    // ones.
    if (!m_chaves.contains(dono))
        novaChave(dono);
    // Gives the holder a key file under its own name, which is where pkcs12() looks for it.
    if (!autoridade)
        QFile::copy(chave(dono), chave(nome));
    Autoridade &emissor = *m_autoridades.value(ca);
    // As `openssl ca -startdate -enddate`: the CA's next serial number.
    CertificadoPtr x(X509_new(), X509_free);
    confere(ASN1_INTEGER_set(X509_get_serialNumber(x.get()), emissor.serie++) == 1, "ASN1_INTEGER_set");
    const QDateTime agora = QDateTime::currentDateTimeUtc();
    // Without explicit dates the certificate is valid since yesterday, for 365 days from now or
    // 6000 for an authority, which still ends before a root's 7300. Explicit dates must be written
    // as yyyyMMddHHmmssZ.
    defineData(X509_getm_notBefore(x.get()), inicio.isEmpty() ? dataOpenssl(agora.addDays(-1)) : inicio);
    // Authorities outlive their holders, so a holder's last second (in 2030) finds its chain valid.
    defineData(X509_getm_notAfter(x.get()), fim.isEmpty() ? dataOpenssl(agora.addDays(autoridade ? 6000 : 365)) : fim);
    // The extension text falls under "v3" up to the point where it opens another section itself.
    assinaCertificado(x.get(), cn, m_chaves.value(dono).get(), emissor.certificado.get(), m_chaves.value(ca).get(),
                      QStringLiteral("[v3]\n") + extensoes);
    gravaCertificado(certificado(nome), x.get());
}

// Records the certificate's serial with the present time; lists made earlier do not change. `ca`
// must be the real issuer, as each authority counts from the same first serial: expiradoRevogado
// is 4097 under intA2, and under intA that number belongs to expirado.
void PkiTeste::revoga(const QString &ca, const QString &nome)
{
    QFile f(certificado(nome));
    confere(f.open(QIODevice::ReadOnly), "leitura do certificado revogado");
    const QByteArray pem = f.readAll();
    BioPtr bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), BIO_free);
    CertificadoPtr x(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
    confere(x != nullptr, "PEM_read_bio_X509");
    m_autoridades.value(ca)->revogados.emplace_back(ASN1_INTEGER_get(X509_get0_serialNumber(x.get())), std::time(nullptr));
}

// Makes a new signed list in DER on each call, from the authority's state at that moment. Without
// `comRevogados` the entries are left out, and the rest is built in the same way.
QByteArray PkiTeste::lista(const QString &ca, bool comRevogados) const
{
    // As `openssl ca -gencrl` with default_crl_days = 30: version 2, the CA's next list number.
    const Autoridade &a = *m_autoridades.value(ca);
    std::unique_ptr<X509_CRL, decltype(&X509_CRL_free)> crl(X509_CRL_new(), X509_CRL_free);
    confere(X509_CRL_set_version(crl.get(), X509_CRL_VERSION_2) == 1
                && X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(a.certificado.get())) == 1,
            "X509_CRL_set");
    // A null first argument makes these functions allocate a new time, which is owned here; the
    // set1 calls store copies of them.
    std::unique_ptr<ASN1_TIME, decltype(&ASN1_TIME_free)> agora(X509_gmtime_adj(nullptr, 0), ASN1_TIME_free),
        proxima(X509_time_adj_ex(nullptr, 30, 0, nullptr), ASN1_TIME_free);
    confere(agora && proxima && X509_CRL_set1_lastUpdate(crl.get(), agora.get()) == 1
                && X509_CRL_set1_nextUpdate(crl.get(), proxima.get()) == 1,
            "X509_CRL_set1_lastUpdate");
    if (comRevogados) {
        for (const auto &[serie, quando] : a.revogados) {
            // Held as a plain pointer because X509_CRL_add0_revoked hands the entry over to the
            // list, which frees it. Serial and date are copied into the entry, so those two keep
            // owners of their own.
            X509_REVOKED *r = X509_REVOKED_new();
            std::unique_ptr<ASN1_INTEGER, decltype(&ASN1_INTEGER_free)> s(ASN1_INTEGER_new(), ASN1_INTEGER_free);
            std::unique_ptr<ASN1_TIME, decltype(&ASN1_TIME_free)> t(ASN1_TIME_set(nullptr, quando), ASN1_TIME_free);
            confere(r && s && t && ASN1_INTEGER_set(s.get(), serie) == 1 && X509_REVOKED_set_serialNumber(r, s.get()) == 1
                        && X509_REVOKED_set_revocationDate(r, t.get()) == 1 && X509_CRL_add0_revoked(crl.get(), r) == 1,
                    "X509_CRL_add0_revoked");
        }
        // Puts the entries in order of serial number; it has to happen before the signature.
        X509_CRL_sort(crl.get());
    }
    std::unique_ptr<ASN1_INTEGER, decltype(&ASN1_INTEGER_free)> numero(ASN1_INTEGER_new(), ASN1_INTEGER_free);
    confere(numero && ASN1_INTEGER_set(numero.get(), a.numeroLista++) == 1
                && X509_CRL_add1_ext_i2d(crl.get(), NID_crl_number, numero.get(), 0, 0) == 1,
            "NID_crl_number");
    confere(X509_CRL_sign(crl.get(), m_chaves.value(ca).get(), EVP_sha256()) > 0, "X509_CRL_sign");
    // Being null, it makes i2d_X509_CRL allocate the buffer, which is released with OPENSSL_free
    // once its bytes are copied.
    unsigned char *bytes = nullptr;
    const int n = i2d_X509_CRL(crl.get(), &bytes);
    confere(n > 0, "i2d_X509_CRL");
    QByteArray der(reinterpret_cast<const char *>(bytes), n);
    OPENSSL_free(bytes);
    return der;
}

// The order matters: roots, then each intermediate followed by its preparation, then the holders,
// and finally the revocations. Both base addresses are written into the certificates, so they must
// be final when this is called.
PkiTeste::PkiTeste(const QString &pasta, const QString &baseCrl, const QString &urlMorta)
    : m_pasta(pasta), m_base(baseCrl), m_morta(urlMorta)
{
    QDir().mkpath(pasta);
    // The address is the base, a slash, the issuer's name and ".crl"; publicaListas() has to
    // publish under the same path.
    auto cdp = [&](const QString &ca) { return QStringLiteral("crlDistributionPoints = URI:%1/%2.crl\n").arg(m_base, ca); };
    // The text must keep its first line as it is, since emite() tells an authority by it.
    auto extCa = [&](const QString &emissor, const QString &uso) {
        return QStringLiteral("basicConstraints = critical, CA:TRUE\nkeyUsage = critical, %1\n"
                              "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\n")
                   .arg(uso)
               + cdp(emissor);
    };
    const QString titular = QStringLiteral("basicConstraints = CA:FALSE\nkeyUsage = critical, digitalSignature, nonRepudiation\n"
                                           "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\n");
    const QString usoCa = QStringLiteral("keyCertSign, cRLSign");

    raiz(QStringLiteral("raizA"), QStringLiteral("Raiz de Teste A"));
    raiz(QStringLiteral("raizB"), QStringLiteral("Raiz de Teste B"));
    // A fixed identifier of 21 octets, 01 to 14 in hexadecimal and then FF, in place of a hash.
    // Certificates issued by raizC copy it as their authority key identifier.
    raiz(QStringLiteral("raizC"), QStringLiteral("Raiz de Teste C"),
         QStringLiteral("0102030405060708090A0B0C0D0E0F1011121314FF"));
    emite(QStringLiteral("intA"), QStringLiteral("AC Intermediaria A"), QStringLiteral("raizA"), extCa(QStringLiteral("raizA"), usoCa));
    preparaCa(QStringLiteral("intA"));
    emite(QStringLiteral("intA2"), QStringLiteral("AC Intermediaria A2"), QStringLiteral("raizA"), extCa(QStringLiteral("raizA"), usoCa));
    preparaCa(QStringLiteral("intA2"));
    // A CA by its basic constraints whose key usage lacks keyCertSign. Issuing does not look at
    // key usage, so sobIntN can still be signed with it.
    emite(QStringLiteral("intN"), QStringLiteral("AC Sem Assinatura De Certificados"), QStringLiteral("raizA"),
          extCa(QStringLiteral("raizA"), QStringLiteral("digitalSignature, cRLSign")));
    preparaCa(QStringLiteral("intN"));
    // intD's key identifier is raizC's without its last octet: contained in what raizC's
    // holders carry as authority key identifier, yet not their issuer.
    emite(QStringLiteral("intD"), QStringLiteral("AC Identificador Parecido"), QStringLiteral("raizA"),
          QStringLiteral("basicConstraints = critical, CA:TRUE\nkeyUsage = critical, keyCertSign, cRLSign\n"
                         "subjectKeyIdentifier = 0102030405060708090A0B0C0D0E0F1011121314\nauthorityKeyIdentifier = keyid\n")
              + cdp(QStringLiteral("raizA")));
    emite(QStringLiteral("intB"), QStringLiteral("AC Intermediaria B"), QStringLiteral("raizB"), extCa(QStringLiteral("raizB"), usoCa));
    preparaCa(QStringLiteral("intB"));

    const QString intA = QStringLiteral("intA");
    emite(QStringLiteral("bom"), QStringLiteral("Titular Bom"), intA, titular + cdp(intA));
    // A fixed period in the past, which also lies wholly before intA's own validity begins.
    emite(QStringLiteral("expirado"), QStringLiteral("Titular Expirado"), intA, titular + cdp(intA),
          QStringLiteral("20200201000000Z"), QStringLiteral("20210101000000Z"));
    const QDateTime agora = QDateTime::currentDateTimeUtc();
    emite(QStringLiteral("naoValidoAinda"), QStringLiteral("Titular Ainda Nao Valido"), intA, titular + cdp(intA),
          dataOpenssl(agora.addDays(10)), dataOpenssl(agora.addDays(400)));
    // Declares CA:TRUE without "critical", so emite() treats it as a holder, though it carries
    // keyCertSign.
    emite(QStringLiteral("caTrue"), QStringLiteral("Titular Com CA TRUE"), intA,
          QStringLiteral("basicConstraints = CA:TRUE\nkeyUsage = critical, digitalSignature, keyCertSign\n"
                         "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\n")
              + cdp(intA));
    emite(QStringLiteral("revogado"), QStringLiteral("Titular Revogado"), intA, titular + cdp(intA));
    emite(QStringLiteral("ultimoSegundo"), QStringLiteral("Titular Ate 2030"), intA, titular + cdp(intA), {},
          QStringLiteral("20301231235959Z"));
    // Like "bom", except that its list address is on the base given as `urlMorta`.
    emite(QStringLiteral("urlMorta"), QStringLiteral("Titular Lista Inacessivel"), intA,
          titular + QStringLiteral("crlDistributionPoints = URI:%1/intA.crl\n").arg(m_morta));
    emite(QStringLiteral("semIntermediaria"), QStringLiteral("Titular Sem Intermediaria"), QStringLiteral("intA2"),
          titular + cdp(QStringLiteral("intA2")));
    emite(QStringLiteral("sobB"), QStringLiteral("Titular Sob B"), QStringLiteral("intB"), titular + cdp(QStringLiteral("intB")));
    emite(QStringLiteral("sobC"), QStringLiteral("Titular Sob C"), QStringLiteral("raizC"), titular + cdp(QStringLiteral("raizC")));
    emite(QStringLiteral("sobIntN"), QStringLiteral("Titular Sob AC Sem Assinatura"), QStringLiteral("intN"),
          titular + cdp(QStringLiteral("intN")));

    // Holders with ICP-Brasil data in their subject alternative names (other names as OCTET
    // STRING): person data is birth date (8), CPF (11), NIS (11), RG (15) and its issuer (6).
    auto comDados = [&](const QString &nome, const QString &cn, const QStringList &outrosNomes) {
        // "[san]" opens a new section, so this text must come after the other extensions: a line
        // added behind it would belong to "san" and not to "v3". The numbers after otherName keep
        // the entries apart.
        QString san = QStringLiteral("subjectAltName = @san\n[san]\n");
        for (int i = 0; i < outrosNomes.size(); ++i)
            san += QStringLiteral("otherName.%1 = %2\n").arg(i + 1).arg(outrosNomes[i]);
        san += QStringLiteral("email.1 = titular@teste.example\n");
        emite(nome, cn, intA, titular + cdp(intA) + san);
    };
    // The fields are joined without separators, so each argument must have its exact width.
    // Counted from 0, the CPF starts at 8, the NIS at 19, the RG at 30 and its issuer at 45, 51
    // characters in all.
    auto pessoa = [](const char *oid, const char *nascimento, const char *cpf, const char *nis) {
        return QLatin1String(oid) + QStringLiteral(";FORMAT:ASCII,OCT:") + QLatin1String(nascimento) + QLatin1String(cpf)
               + QLatin1String(nis) + QStringLiteral("000000001234567SSP-SP");
    };
    auto texto = [](const char *oid, const char *valor) {
        return QStringLiteral("%1;FORMAT:ASCII,OCT:%2").arg(QLatin1String(oid), QLatin1String(valor));
    };
    comDados(QStringLiteral("titularCpf"), QStringLiteral("Titular Pessoa Fisica"),
             {pessoa("2.16.76.1.3.1", "01011980", "52998224725", "12345678900"), texto("2.16.76.1.3.6", "000000000000"),
              texto("2.16.76.1.3.5", "0000000000000000000")});
    comDados(QStringLiteral("titularCnpj"), QStringLiteral("Empresa de Teste Ltda"),
             {pessoa("2.16.76.1.3.4", "15051975", "11144477735", "00000000000"),
              texto("2.16.76.1.3.2", "RESPONSAVEL DE TESTE"), texto("2.16.76.1.3.3", "11222333000181"),
              texto("2.16.76.1.3.7", "000000000000")});
    // A valid CPF in the NIS place: a window search would take it.
    comDados(QStringLiteral("cpfZerado"), QStringLiteral("Titular CPF Zerado"),
             {pessoa("2.16.76.1.3.1", "01011980", "00000000000", "52998224725")});
    // Eleven equal digits satisfy the check digit arithmetic, so refusing this number takes a rule
    // of its own.
    comDados(QStringLiteral("cpfIguais"), QStringLiteral("Titular CPF Digitos Iguais"),
             {pessoa("2.16.76.1.3.1", "01011980", "11111111111", "52998224725")});
    // 52998224725 is valid; here its last digit is 6 instead of 5, and the valid number sits in
    // the NIS place.
    comDados(QStringLiteral("cpfDigitoErrado"), QStringLiteral("Titular CPF Digito Errado"),
             {pessoa("2.16.76.1.3.1", "01011980", "52998224726", "52998224725")});
    // The CNPJ entry holds zeros while a valid CNPJ stands in the entry that carries a name in
    // titularCnpj.
    comDados(QStringLiteral("cnpjZerado"), QStringLiteral("Empresa CNPJ Zerado"),
             {texto("2.16.76.1.3.3", "00000000000000"), texto("2.16.76.1.3.2", "11222333000181")});

    const QString intA2 = QStringLiteral("intA2");
    emite(QStringLiteral("expiradoRevogado"), QStringLiteral("Titular Expirado E Revogado"), intA2, titular + cdp(intA2),
          QStringLiteral("20200201000000Z"), QStringLiteral("20210101000000Z"));

    // Revoking reads the certificate files and the issuers' state, so it follows the issuing; full
    // lists made after construction contain these entries.
    revoga(intA, QStringLiteral("revogado"));
    revoga(intA2, QStringLiteral("expiradoRevogado"));
}

QByteArray PkiTeste::crlVazia(const QString &ca) const { return lista(ca, false); }

QByteArray PkiTeste::crl(const QString &ca) const { return lista(ca, true); }

QByteArray PkiTeste::crlAdulterada(const QString &ca) const
{
    QByteArray bytes = crl(ca);
    // The last bytes are the signature's: one changed bit leaves the list readable but unsigned.
    bytes[bytes.size() - 3] = char(bytes[bytes.size() - 3] ^ 0x01);
    return bytes;
}

// The older form gets a file name of its own, so both forms of one holder can exist side by side.
QString PkiTeste::pkcs12(const QString &nome, const QString &senha, bool legado, const QStringList &cadeia) const
{
    const QString saida = caminho(nome, legado ? "_legado.pfx" : ".pfx");
    QStringList args{QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-inkey"), chave(nome), QStringLiteral("-in"),
                     certificado(nome), QStringLiteral("-passout"), QStringLiteral("pass:") + senha, QStringLiteral("-out"), saida};
    // The chain is joined into a single PEM file, which is passed to openssl as one -certfile.
    if (!cadeia.isEmpty()) {
        QByteArray juntos;
        for (const QString &c : cadeia) {
            QFile f(certificado(c));
            if (f.open(QIODevice::ReadOnly))
                juntos += f.readAll();
        }
        const QString arquivoCadeia = caminho(nome, "_cadeia.pem");
        escreve(arquivoCadeia, juntos);
        args << QStringLiteral("-certfile") << arquivoCadeia;
    }
    // Asks for the older PKCS#12 algorithms, which OpenSSL 3 no longer uses by default.
    if (legado)
        args << QStringLiteral("-legacy");
    openssl(args);
    return saida;
}

// With -nocrl the result is a DER PKCS#7 structure that carries the certificates without any
// revocation list; each name adds a -certfile of its own.
QString PkiTeste::p7b(const QStringList &nomes, const QString &arquivo) const
{
    QStringList args{QStringLiteral("crl2pkcs7"), QStringLiteral("-nocrl"), QStringLiteral("-outform"), QStringLiteral("DER"),
                     QStringLiteral("-out"), arquivo};
    for (const QString &n : nomes)
        args << QStringLiteral("-certfile") << certificado(n);
    openssl(args);
    return arquivo;
}

} // namespace tavir::test

#include "tools/testsupport/test_support.h"

namespace tavir::test {

// The callback makes a 2048-bit RSA key and writes it as chave.key in the folder it is given; the
// key is then taken from the copy of that folder under the test's temporary directory.
void chaveRsaGuardada(const QString &nome, const QString &arquivo)
{
    const QString pasta = tempDir() + QStringLiteral("/chaves_rsa/") + nome;
    copiaPastaGuardada(QStringLiteral("chave_rsa_") + nome, QStringLiteral("rsa2048_1"), pasta, [](const QString &destino) {
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> chave(EVP_RSA_gen(2048), EVP_PKEY_free);
        confere(chave != nullptr, "EVP_RSA_gen");
        BioPtr bio(BIO_new(BIO_s_mem()), BIO_free);
        confere(PEM_write_bio_PrivateKey(bio.get(), chave.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1, "PEM_write_bio_PrivateKey");
        escreve(destino + QStringLiteral("/chave.key"), conteudo(bio.get()));
    });
    // QFile::copy does not overwrite, so an earlier file has to go first.
    QFile::remove(arquivo);
    if (!QFile::copy(pasta + QStringLiteral("/chave.key"), arquivo))
        throw std::runtime_error("não foi possível copiar a chave RSA para " + arquivo.toStdString());
}

// The lists are signed anew at each call, so a revocation made later is published by calling this
// again. The names must be prepared authorities, which intD is not.
void AmbientePki::publicaListas()
{
    for (const char *ca : {"raizA", "raizB", "raizC", "intA", "intA2", "intN", "intB"})
        http.publica(QStringLiteral("/%1.crl").arg(QLatin1String(ca)), pki->crl(QLatin1String(ca)));
}

AmbientePki &ambientePki()
{
    // Made on the first call and shared by the whole process; the object is not deleted, so it
    // stays usable until the process ends. If making it throws, the next call tries again.
    static AmbientePki *ambiente = [] {
        auto *a = new AmbientePki;
        // Both servers must exist before the PKI, because their addresses go into the
        // certificates; the lists can be published once the PKI is complete.
        a->pki = std::make_unique<PkiTeste>(tempDir() + QStringLiteral("/pki"), a->http.base(), a->mudo.base());
        a->publicaListas();
        return a;
    }();
    return *ambiente;
}

} // namespace tavir::test
