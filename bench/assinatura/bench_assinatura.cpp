// Signs a generated document (1 GiB unless a size in MiB is given) by its SHA-512 digest the way a
// request of the main program is signed, and reports the rate, the peak memory of the signing and
// the rate of sha512sum over the same file.
//   bench_assinatura [MiB]

#include "bench/comum/memoria.h"
#include "platform/certstore/certificate.h"
#include "platform/certstore/chain_verifier.h"
#include "platform/certstore/trust_anchors.h"
#include "signer/cliente_assinatura.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace tavir;

namespace {

// Runs the openssl program with the given arguments and waits up to 120 seconds (120000 ms) for
// it. A start failure, a timeout or a non-zero exit code gives false, after the arguments and the
// program's error output go to stderr, so callers need no message of their own.
bool openssl(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("openssl"), args);
    // The wait comes first because the exit code means something only once the process has ended;
    // a failed wait short-circuits the test.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        std::fprintf(stderr, "openssl %s: %s\n", qPrintable(args.join(QLatin1Char(' '))), p.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Creates the file or truncates an existing one. A short write counts as failure just like a
// failed open, and the file is closed when f leaves scope.
bool grava(const QString &nome, const QByteArray &dados)
{
    QFile f(nome);
    return f.open(QIODevice::WriteOnly) && f.write(dados) == dados.size();
}

// Stands in for a user choosing a certificate: it gives the same holder certificate and PFX path
// on every call, so the signing runs without interaction.
class Seletor : public TSeletorCertificado
{
public:
    Seletor(CertificateRef c, QString pfx) : m_c(std::move(c)), m_pfx(std::move(pfx)) {}
    std::optional<TCertificadoEscolhido> Escolher() override { return TCertificadoEscolhido{m_c, m_pfx, std::nullopt, {}}; }
    // Must equal the password given to openssl pkcs12 in main (pass:bench), or the PFX cannot be
    // opened.
    std::optional<QByteArray> Senha(const TCertificadoEscolhido &) override { return QByteArray("bench"); }

private:
    CertificateRef m_c;
    QString m_pfx;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number converts to 0, which leaves the document empty.
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    // Keys, certificates, document and signature all live under this directory, which is removed
    // on every return from main. It needs room for the whole document, 1 GiB by default.
    QTemporaryDir dir;
    const QString d = dir.path();
    qputenv("TAVIR_HOME", QFile::encodeName(d + QStringLiteral("/dados")));

    // A root of its own and a holder under it.
    const QString raiz = d + QStringLiteral("/raiz.pem"), raizKey = d + QStringLiteral("/raiz.key");
    const QString tit = d + QStringLiteral("/titular.pem"), titKey = d + QStringLiteral("/titular.key");
    // This is a complete openssl configuration because it is passed with -config. Its [dn] section
    // can stay empty since -subj supplies the name, and -extensions picks [v3].
    grava(d + QStringLiteral("/raiz.ext"), "[req]\ndistinguished_name=dn\n[dn]\n[v3]\nbasicConstraints=critical,CA:TRUE\n"
                                            "keyUsage=critical,keyCertSign,cRLSign\nsubjectKeyIdentifier=hash\n");
    // Has no section header, as -extfile reads the extensions from the default section. The keyid
    // form of authorityKeyIdentifier copies the issuer's subject key identifier, which is why the
    // root is given one.
    grava(d + QStringLiteral("/titular.ext"), "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,nonRepudiation\n"
                                               "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n");
    // The four commands depend on each other in this order: self-signed root, the holder's key and
    // request, the holder's certificate signed by the root, then the PFX joining key and
    // certificate. The || chain stops at the first failure. With -nodes the key files are
    // unencrypted, so openssl does not prompt for a passphrase.
    if (!openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                  QStringLiteral("-keyout"), raizKey, QStringLiteral("-subj"), QStringLiteral("/CN=Raiz Bench"), QStringLiteral("-days"),
                  QStringLiteral("30"), QStringLiteral("-config"), d + QStringLiteral("/raiz.ext"), QStringLiteral("-extensions"),
                  QStringLiteral("v3"), QStringLiteral("-out"), raiz})
        || !openssl({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                     QStringLiteral("-keyout"), titKey, QStringLiteral("-subj"), QStringLiteral("/CN=Titular Bench"), QStringLiteral("-out"),
                     d + QStringLiteral("/titular.csr")})
        || !openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), d + QStringLiteral("/titular.csr"),
                     QStringLiteral("-CA"), raiz, QStringLiteral("-CAkey"), raizKey, QStringLiteral("-set_serial"), QStringLiteral("9"),
                     QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-extfile"), d + QStringLiteral("/titular.ext"),
                     QStringLiteral("-out"), tit})
        || !openssl({QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-inkey"), titKey, QStringLiteral("-in"), tit,
                     QStringLiteral("-passout"), QStringLiteral("pass:bench"), QStringLiteral("-out"), d + QStringLiteral("/titular.pfx")}))
        return 1;
    const QString confianca = d + QStringLiteral("/Confianca");
    QDir().mkpath(confianca);
    QFile::copy(raiz, confianca + QStringLiteral("/raiz.pem"));
    const CertificateRef raizCert = Certificate::loadAll(raiz).first();
    // The root is listed by its subject key identifier in uppercase hex, one per line. Both this
    // file and the copied root are in place before TrustAnchors is built on the directory.
    grava(confianca + QStringLiteral("/hierarquias.conf"), raizCert->subjectKeyId().toHex().toUpper() + "\n");
    auto verificador = std::make_shared<ChainVerifier>(std::make_shared<TrustAnchors>(confianca), QString(), d + QStringLiteral("/cache"));

    // The document: record lines, 1 MiB written at a time.
    const QString doc = d + QStringLiteral("/documento.txt");
    {
        QByteArray bloco;
        // Each line takes 61 to 63 bytes. The loop stops at 1048496 bytes or more, so the last
        // line added ends at 1048558 at most and still fits in the 1048576-byte block.
        for (int i = 0; bloco.size() < 1024 * 1024 - 80; ++i)
            bloco += "|C170|" + QByteArray::number(i % 999) + "|PRODUTO DE TESTE|10,000|UN|1234,56|0,00|0|000|5102|\r\n";
        // Only pads with spaces, never cuts a line, and makes the block exactly 1 MiB so that mib
        // writes give the requested size.
        bloco.resize(1024 * 1024, ' ');
        // The enclosing block closes the file, flushing what is buffered, before the signing reads
        // it.
        QFile f(doc);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        for (qint64 i = 0; i < mib; ++i)
            f.write(bloco);
    }

    // Declared before the client that uses it, so it is destroyed after it.
    Seletor seletor(Certificate::loadAll(tit).first(), d + QStringLiteral("/titular.pfx"));
    TClienteAssinatura cliente(seletor, verificador);
    cliente.HierarquiasAceitas = {THierarquias::haICPBrasil};
    TArquivosAssinar pedido;
    pedido.PKCS7 = d + QStringLiteral("/cadeia.p7b");
    // Matches the single entry appended to Arquivos on the next line.
    pedido.QtdArq = 1;
    pedido.Arquivos.append({doc, {}, {}, d + QStringLiteral("/documento.sig"), {}});
    CertificateRef cert;
    try {
        if (!cliente.ObterCertificado(cert, pedido.PKCS7, QString()))
            return 1;
        cliente.Assinar("aquecimento", QDateTime::currentDateTime());  // the key is opened outside the measure
        // Reset after the warm-up, so that memory used by opening the key does not count as the
        // peak of the measured signing. The reading taken right after it is the starting level
        // shown in the report.
        bench::zeraPico();
        const long base = bench::picoKb();
        QElapsedTimer t;
        t.start();
        cliente.AssinarHashVariosDocumentos(pedido, cert, QDateTime::currentDateTime());
        const double s = t.nsecsElapsed() / 1e9;
        const long pico = bench::picoKb();

        QElapsedTimer u;
        // Started before the process, so the time includes launching sha512sum.
        u.start();
        QProcess sha;
        sha.start(QStringLiteral("sha512sum"), {doc});
        // No time limit, because hashing a large document can outlast the default wait of 30
        // seconds.
        sha.waitForFinished(-1);
        const double su = u.nsecsElapsed() / 1e9;
        std::printf("documento: %lld MiB\n", mib);
        // The factor 1.048576 turns MiB into MB: 1024 MiB is about 1073.7 MB, so a signing of 2 s
        // reports 536.9 MB/s.
        std::printf("assinatura pelo resumo: %.2f s, %.1f MB/s\n", s, mib * 1.048576 / s);
        std::printf("pico de memória na assinatura: %.1f MiB (início %.1f MiB)\n", pico / 1024.0, base / 1024.0);
        // The last figure is signing time over sha512sum time: 2.4 s against 2.0 s prints 1.20,
        // and a value above 1 means that signing was slower.
        std::printf("sha512sum: %.2f s, %.1f MB/s; razão %.2f\n", su, mib * 1.048576 / su, s / su);
    } catch (const TavirError &e) {
        // Covers what is thrown from obtaining the certificate onwards; the setup above runs
        // outside this try block.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
