// A build killed with SIGKILL leaves no capsule under its final name and its inputs as they were.

#include "capsula_teste.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <signal.h>

namespace tavir::test {
namespace {

class CapsulaInterrompida : public CapsulaTeste
{
};

TEST_F(CapsulaInterrompida, KillDuranteAGravacaoNaoDeixaCapsulaEPreservaAsEntradas)
{
    // A record text large enough for the capsule's writing to be caught in the act.
    {
        QFile f(documento);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QRandomGenerator g(7);
        f.write(textoRegistros());
        QByteArray linha;
        for (int i = 0; i < 400000; ++i) {
            linha = "|C100|" + QByteArray::number(g.generate64(), 36) + "|" + QByteArray::number(g.generate64(), 36) +
                    "|" + QByteArray::number(g.generate64(), 36) + "|" + QByteArray::number(g.generate64(), 36) +
                    "|\r\n";
            f.write(linha);
        }
    }
    const QByteArray antesDoc = QCryptographicHash::hash(leArquivo(documento), QCryptographicHash::Sha256);
    const QByteArray antesApp = leArquivo(certApp);

    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(s(TAVIR_CAPSULA_INTERROMPIDA), {midia, documento, certApp});
    ASSERT_TRUE(p.waitForStarted());
    ASSERT_TRUE(p.waitForReadyRead(60000));
    // Kill as soon as the capsule's partial file shows in the media folder.
    bool emAndamento = false;
    while (p.state() == QProcess::Running) {
        const QStringList vistos = QDir(midia).entryList(QDir::Files | QDir::Hidden);
        if (std::any_of(vistos.begin(), vistos.end(), [](const QString &n) { return n.contains(s(".parcial-")); })) {
            emAndamento = true;
            p.kill(); // SIGKILL, and nothing when the child has already ended
            break;
        }
        QThread::usleep(200);
    }
    p.waitForFinished(60000);
    ASSERT_TRUE(emAndamento) << "the build ended before its capsule was being written";
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);

    // Nothing under a capsule's name; at most the partial file, which no reader takes for one.
    for (const QString &n : QDir(midia).entryList(QDir::Files | QDir::Hidden)) {
        EXPECT_TRUE(n.startsWith(QLatin1Char('.')) && n.contains(s(".parcial-"))) << n.toStdString();
        EXPECT_FALSE(n.endsWith(s(".zet"))) << n.toStdString();
    }
    EXPECT_EQ(QCryptographicHash::hash(leArquivo(documento), QCryptographicHash::Sha256), antesDoc);
    EXPECT_EQ(leArquivo(certApp), antesApp);
}

} // namespace
} // namespace tavir::test
