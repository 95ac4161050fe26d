// Builds the capsule of a generated record file and reports the rate and the peak memory of the
// process. Without arguments it runs itself for 100 000 and 1 000 000 lines, each in its own
// process, so that each peak is that build's own: the file is never held whole, so the peak must
// not grow with it.

#include "media/assinador.h"
#include "media/ger_midia.h"
#include "platform/errors/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>

namespace {

// Runs the openssl found on the PATH and waits up to two minutes. A program that cannot start, a
// timeout and a non-zero exit code all come back as false.
bool openssl(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("openssl"), args);
    return p.waitForFinished(120000) && p.exitCode() == 0;
}

// Writes exactly `linhas` lines when that is 4 or more: three opening records, C300 records
// numbered 3 to linhas - 2, and the closing 9999. For 100000 that is 3 + 99996 + 1. With a smaller
// count the loop is skipped and four lines are still written.
void escreveRegistros(const QString &arquivo, qint64 linhas)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw tavir::EInOutError(QStringLiteral("Não foi possível gravar %1").arg(arquivo));
    f.write("|0000|LFPD|3952|0|01032024|31032024|Contribuinte de Teste Ltda|52127646000138||AM|040220800|1302603|||0|"
            "20|\r\n|0001|0|\r\n|0005|Contribuinte|Avenida Um|1||Centro|69005010|\r\n");
    // The fixed seed makes two runs of the same size write the same bytes, so their rates can be
    // compared.
    QRandomGenerator g(11);
    QByteArray bloco;
    for (qint64 i = 3; i < linhas - 1; ++i) {
        bloco += "|C300|" + QByteArray::number(i) + "|5102|" + QByteArray::number(g.bounded(1000000)) + ",00|" +
                 QByteArray::number(g.generate64(), 36) + "|Produto de teste " + QByteArray::number(g.bounded(5000)) +
                 "|UN|1,000|\r\n";
        // Flushing each time the block passes 1 MiB keeps the generator's own memory small;
        // holding the whole text here would raise the process peak before the capsule is even
        // begun.
        if (bloco.size() > (1 << 20)) {
            f.write(bloco);
            bloco.clear();
        }
    }
    bloco += "|9999|" + QByteArray::number(linhas) + "|\r\n";
    f.write(bloco);
}

// ru_maxrss is the high-water mark since the process began, in kilobytes on Linux. It never goes
// down, so a later reading includes whatever came before it.
long picoKB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The return value becomes the exit code of the child process, which is how the parent run learns
// of a failure.
int umaCapsula(qint64 linhas)
{
    QTemporaryDir dir;
    qputenv("TAVIR_HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))));
    const QString cert = dir.filePath(QStringLiteral("cert.pem")), chave = dir.filePath(QStringLiteral("chave.pem"));
    const QString app = dir.filePath(QStringLiteral("aplicacao.p7b"));
    // The first command makes a self-signed certificate with an unencrypted key; the second wraps
    // that certificate in a DER PKCS#7 file. The second reads cert.pem, so the order matters, and
    // || skips it when the first fails.
    if (!openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                  QStringLiteral("-nodes"), QStringLiteral("-keyout"), chave, QStringLiteral("-out"), cert,
                  QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                  QStringLiteral("/CN=Bench")}) ||
        !openssl({QStringLiteral("crl2pkcs7"), QStringLiteral("-nocrl"), QStringLiteral("-certfile"), cert,
                  QStringLiteral("-outform"), QStringLiteral("DER"), QStringLiteral("-out"), app})) {
        std::fprintf(stderr, "openssl falhou\n");
        return 1;
    }
    // Both paths go into the process environment, which programs started from here inherit by
    // default.
    qputenv("TAVIR_ASSINADOR_FALSO_CERT", QFile::encodeName(cert));
    qputenv("TAVIR_ASSINADOR_FALSO_CHAVE", QFile::encodeName(chave));
    tavir::TdmGerMidia::setConfiguracaoAssinador(
        [](tavir::TdmAssinador &a) { a.setProgramaAssinador(QStringLiteral(TAVIR_ASSINADOR_FALSO)); });
    const QString texto = dir.filePath(QStringLiteral("registros.txt"));
    escreveRegistros(texto, linhas);
    const QString midia = dir.filePath(QStringLiteral("midia"));
    QDir().mkpath(midia);
    // Taken after the text is written, so the generator's share is already in it and the final
    // peak can be read against it.
    const long antes = picoKB();

    QElapsedTimer t;
    t.start();
    QString capsula, crc, protocolo, recibo;
    QDateTime quando;
    tavir::TdmGerMidia::gerarMidia(QStringLiteral("TAVIR"), QStringLiteral("1"), QStringLiteral("0"),
                                   QStringLiteral("1"), QStringLiteral("C"), midia, QString(), app, texto, QString(),
                                   QStringLiteral("BENCH"), QStringLiteral("zet"), capsula, crc, protocolo, recibo,
                                   quando, {}, QStringLiteral("N"));
    const double s = double(t.nsecsElapsed()) / 1e9;
    benchmark::DoNotOptimize(capsula);
    // The rate is measured on the input text, not on the capsule, with 1 MB as 1024 * 1024 bytes.
    const double mb = double(QFileInfo(texto).size()) / (1024.0 * 1024.0);
    std::printf(
        "%9lld linhas  %8.1f MB  %6.2f s  %7.1f MB/s  capsula %7.1f MB  pico %7.1f MB (antes da cápsula %6.1f MB)\n",
        static_cast<long long>(linhas), mb, s, mb / s, double(QFileInfo(capsula).size()) / (1024.0 * 1024.0),
        double(picoKB()) / 1024.0, double(antes) / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() == 3 && args[1] == QLatin1String("--linhas"))
            return umaCapsula(args[2].toLongLong());
        std::printf("Cápsula de um arquivo de registros (assinatura do controle pelo assinador de teste)\n");
        // The children write straight to the same output. Without the flush, a heading still in
        // the buffer of a redirected stdout would come out after their lines.
        std::fflush(stdout);
        for (const char *n : {"100000", "1000000"}) {
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedChannels);
            p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--linhas"), QLatin1String(n)});
            // Waits without a time limit; the first child that fails ends the whole run.
            if (!p.waitForFinished(-1) || p.exitCode() != 0)
                return 1;
        }
    } catch (const tavir::TavirError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
