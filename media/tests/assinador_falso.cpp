// A stand-in for the signer KELDOR in the signing client's tests. It takes KELDOR's four arguments
// ("0", link token, request file, check value), reads the request through TCriptoIniFile, checks
// the check value and behaves as TAVIR_ASSINADOR_FALSO_MODO says:
//   assina (default)  links, signs (PKCS#7 detached, DER, as the openssl command does) and answers
//   recusa            links and refuses
//   nunca             never links
//   silencia          links once and then says nothing
//   antes             answers before linking, links, then says nothing
//   lento             links and sends ten heartbeats, TAVIR_ASSINADOR_FALSO_PASSO_MS apart, before it signs
//   sai / fecha       links and exits / closes the link without answering
//   intruso           links, lets another process connect and answer "TRUE", then reports
//                     whether that process was turned away
//   adultera          changes the request file before reading it
//   altera-texto      signs, then appends a line to the first file it signed
// TAVIR_ASSINADOR_FALSO_CPF and _CPF_RESP, when set, go into the signature-information files.
// TAVIR_ASSINADOR_FALSO_CERT and _CHAVE name the PEM certificate and key, _VEREDITO replaces the
// verdict "TRUE" of a success, and _COPIA names a file that receives the request's path and text.

#include "platform/winmsg/signer_link.h"
#include "util/cripto_ini_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <openssl/cms.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <memory>

namespace {

QString env(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// The signatures are made with libcrypto in this process, as `openssl cms -sign -binary -noattr
// -outform DER` and `openssl crl2pkcs7 -nocrl -outform DER` make them (the same bytes): the tests
// start this program for every signing, and two openssl programs per file cost more than the rest.

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

Bio readFile(const QString &name)
{
    return Bio(BIO_new_file(QFile::encodeName(name).constData(), "rb"), &BIO_free);
}

Bio writeFile(const QString &name)
{
    return Bio(BIO_new_file(QFile::encodeName(name).constData(), "wb"), &BIO_free);
}

bool writeCertificate(const QString &target)
{
    if (target.isEmpty())
        return true;
    // Every certificate of the file, in a signed-data of no content, signer or revocation list.
    Bio in = readFile(env("TAVIR_ASSINADOR_FALSO_CERT"));
    if (!in)
        return false;
    std::unique_ptr<PKCS7, decltype(&PKCS7_free)> p7(PKCS7_new(), &PKCS7_free);
    PKCS7_SIGNED *signedData = PKCS7_SIGNED_new();
    if (!p7 || !signedData) {
        PKCS7_SIGNED_free(signedData);
        return false;
    }
    p7->type = OBJ_nid2obj(NID_pkcs7_signed);
    p7->d.sign = signedData;
    signedData->contents->type = OBJ_nid2obj(NID_pkcs7_data);
    if (!ASN1_INTEGER_set(signedData->version, 1))
        return false;
    signedData->cert = sk_X509_new_null();
    STACK_OF(X509_INFO) *infos = PEM_X509_INFO_read_bio(in.get(), nullptr, nullptr, nullptr);
    if (!signedData->cert || !infos) {
        sk_X509_INFO_pop_free(infos, X509_INFO_free);
        return false;
    }
    bool any = false;
    for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
        X509_INFO *info = sk_X509_INFO_value(infos, i);
        if (info->x509 != nullptr) {
            sk_X509_push(signedData->cert, info->x509);
            info->x509 = nullptr;
            any = true;
        }
    }
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
    Bio out = writeFile(target);
    return any && out && i2d_PKCS7_bio(out.get(), p7.get()) > 0;
}

bool sign(const QString &file, const QString &signature)
{
    // No signed attributes (no signing time): an RSA key then signs the same file the same way twice.
    Bio certificateFile = readFile(env("TAVIR_ASSINADOR_FALSO_CERT"));
    Bio keyFile = readFile(env("TAVIR_ASSINADOR_FALSO_CHAVE"));
    Bio in = readFile(file);
    if (!certificateFile || !keyFile || !in)
        return false;
    std::unique_ptr<X509, decltype(&X509_free)> certificate(
        PEM_read_bio_X509(certificateFile.get(), nullptr, nullptr, nullptr), &X509_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(keyFile.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    if (!certificate || !key)
        return false;
    const unsigned int flags = CMS_DETACHED | CMS_BINARY | CMS_NOATTR | CMS_PARTIAL;
    std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(
        CMS_sign(nullptr, nullptr, nullptr, in.get(), flags), &CMS_ContentInfo_free);
    if (!cms || !CMS_add1_signer(cms.get(), certificate.get(), key.get(), nullptr, flags & ~CMS_DETACHED))
        return false;
    if (BIO_reset(in.get()) < 0 || !CMS_final(cms.get(), in.get(), nullptr, flags))
        return false;
    Bio out = writeFile(signature);
    return out && i2d_CMS_bio(out.get(), cms.get()) > 0;
}

bool verify(const QString &file, const QString &signature)
{
    // The signature over the file, the signer's certificate unchecked (`cms -verify -noverify`).
    Bio in = readFile(signature);
    Bio content = readFile(file);
    if (!in || !content)
        return false;
    std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(d2i_CMS_bio(in.get(), nullptr),
                                                                          &CMS_ContentInfo_free);
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), &X509_STORE_free);
    return cms && store &&
           CMS_verify(cms.get(), nullptr, store.get(), content.get(), nullptr,
                      CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) == 1;
}

//! The certificate's Base64 lines (the PEM body).
QString certificateLines()
{
    QFile f(env("TAVIR_ASSINADOR_FALSO_CERT"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QStringList lines;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.isEmpty() && !line.startsWith("-----"))
            lines << QString::fromLatin1(line.trimmed());
    return lines.join(QStringLiteral("\r\n"));
}

//! The plain signature-information file KELDOR leaves for each file, when
//! TAVIR_ASSINADOR_FALSO_CPF or _CPF_RESP is set (a certificate signer gives its CPF).
bool writeInformation(const QString &target)
{
    if (target.isEmpty() ||
        (env("TAVIR_ASSINADOR_FALSO_CPF").isEmpty() && env("TAVIR_ASSINADOR_FALSO_CPF_RESP").isEmpty()))
        return true;
    QFile f(target);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QString text = QStringLiteral("[ASSINADOR]\r\nCPF=") + env("TAVIR_ASSINADOR_FALSO_CPF") +
                         QStringLiteral("\r\nCPF_RESP=") + env("TAVIR_ASSINADOR_FALSO_CPF_RESP") +
                         QStringLiteral("\r\nCNPJ=52127646000138\r\nNomeAssinante=Assinante de Teste\r\n"
                                        "DataHoraAssinatura=15/03/2024 10:00:00\r\nCRC=SP-123456/O-7\r\n"
                                        "Thumbprint=AB12CD34\r\nHashAssinatura=HASH0001\r\nSerieCertificado=0A0B\r\n");
    return f.write(text.toLatin1()) > 0;
}

[[noreturn]] void stayForever()
{
    for (;;)
        QThread::sleep(60);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    const QString token = args[2], request = args[3], check = args[4];
    const QString mode = env("TAVIR_ASSINADOR_FALSO_MODO");
    if (mode == u"nunca")
        stayForever();

    tavir::winmsg::LinkClient link;
    if (!link.connectTo(token))
        return 3;
    if (mode == u"intruso-filho") {
        link.sendHeartbeat();
        link.sendAnswer(QStringLiteral("TRUE\r\nINTRUSO"));
        return link.waitForClosed(5000) ? 0 : 1;
    }
    if (mode == u"antes")
        link.sendAnswer(QStringLiteral("TRUE\r\nResposta antes do link"));
    link.sendHeartbeat();
    if (mode == u"silencia" || mode == u"antes")
        stayForever();
    if (mode == u"sai")
        return 0;
    if (mode == u"fecha") {
        link.close();
        stayForever();
    }
    if (mode == u"intruso") {
        QProcess intruder;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("TAVIR_ASSINADOR_FALSO_MODO"), QStringLiteral("intruso-filho"));
        intruder.setProcessEnvironment(e);
        intruder.start(QCoreApplication::applicationFilePath(), args.mid(1));
        while (!intruder.waitForFinished(100))
            link.sendHeartbeat();
        link.sendAnswer(intruder.exitCode() == 0 ? QStringLiteral("FALSE\r\nintruso recusado")
                                                 : QStringLiteral("FALSE\r\nintruso aceito"));
        return 0;
    }
    if (mode == u"lento") {
        // Ten heartbeats one waiting step of the client apart (the test says how long that is).
        const int passo =
            env("TAVIR_ASSINADOR_FALSO_PASSO_MS").isEmpty() ? 100 : env("TAVIR_ASSINADOR_FALSO_PASSO_MS").toInt();
        for (int i = 0; i < 10; ++i) {
            QThread::msleep(passo);
            link.sendHeartbeat();
        }
    }
    if (mode == u"adultera") {
        tavir::TCriptoIniFile ini(request);
        ini.WriteString(QStringLiteral("ASSINADOR"), QStringLiteral("SISTEMA"), QStringLiteral("OUTRO"));
        ini.UpdateFile();
    }

    QString kind, pkcs7, validar, assinatura;
    QStringList toSign, signatures, infos;
    bool intact = false;
    {
        tavir::TCriptoIniFile ini(request);
        intact = ini.getCrcIni() == check;
        const QString copy = env("TAVIR_ASSINADOR_FALSO_COPIA");
        if (!copy.isEmpty()) {
            QFile out(copy);
            if (out.open(QIODevice::WriteOnly))
                out.write((request + QLatin1Char('\n') + ini.iniText()).toUtf8());
        }
        const QString s = QStringLiteral("ASSINADOR");
        kind = ini.ReadString(s, QStringLiteral("TIPOCHAMADA"), QString());
        pkcs7 = ini.ReadString(s, QStringLiteral("PKCS7"), QString());
        validar = ini.ReadString(s, QStringLiteral("ARQUIVO_VALIDAR"), QString());
        assinatura = ini.ReadString(s, QStringLiteral("ARQUIVO_ASSINATURA"), QString());
        const int count = ini.ReadString(s, QStringLiteral("QTD_ARQUIVOS_ASSINAR"), QStringLiteral("0")).toInt();
        for (int i = 1; i <= count; ++i) {
            const QString section = QStringLiteral("ARQ%1").arg(i, 2, 10, QLatin1Char('0'));
            toSign << ini.ReadString(section, QStringLiteral("ARQUIVO_ASSINAR"), QString());
            signatures << ini.ReadString(section, QStringLiteral("ARQUIVO_ASSINATURA"), QString());
            infos << ini.ReadString(section, QStringLiteral("ARQUIVO_INFORMACOES_ASSINATURA"), QString());
        }
    }
    if (!intact) {
        link.sendAnswer(QStringLiteral("FALSE\r\nArquivo de configuração corrompido"));
        return 0;
    }
    if (mode == u"recusa") {
        link.sendAnswer(QStringLiteral("FALSE\r\nCertificado não selecionado pelo usuário"));
        return 0;
    }
    bool ok = true;
    if (kind == u"ASSINAR") {
        // A heartbeat after each file, as KELDOR keeps announcing itself while it works.
        for (qsizetype i = 0; i < toSign.size(); ++i) {
            ok = ok && sign(toSign[i], signatures[i]) && writeInformation(infos[i]);
            link.sendHeartbeat();
        }
        ok = ok && writeCertificate(pkcs7);
        if (mode == u"altera-texto" && !toSign.isEmpty()) {
            QFile f(toSign.first());
            if (f.open(QIODevice::Append))
                f.write("|9999|0|\r\n");
        }
    } else if (kind == u"VALIDARASSINATURAHASH") {
        ok = verify(validar, assinatura);
    } else {
        ok = writeCertificate(pkcs7);
    }
    const QString verdict = env("TAVIR_ASSINADOR_FALSO_VEREDITO").isEmpty() ? QStringLiteral("TRUE")
                                                                            : env("TAVIR_ASSINADOR_FALSO_VEREDITO");
    link.sendAnswer(ok ? verdict + QStringLiteral("\r\nAssinatura concluída com ação válida\r\n") + certificateLines()
                       : QStringLiteral("FALSE\r\nFalha na assinatura"));
    return 0;
}
