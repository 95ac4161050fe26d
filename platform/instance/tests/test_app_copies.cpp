/*
 * Checks the single-instance guard between objects of one process and against a helper process
 * that is killed while it holds the lock. The guards and the helper compete through the same name
 * and folder, which together decide the lock file. The helper reports its outcome on standard
 * output before a test goes on, so the order of the attempts is fixed.
 */
#include "platform/instance/app_copies.h"
#include "tools/testsupport/test_support.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using tavir::TAppCopies;

namespace {

const QString kNome = QStringLiteral("TAVIR - TAVIR");

// A copy in a process of its own that holds the guard until it is killed.
class CopiaEmOutroProcesso
{
public:
    explicit CopiaEmOutroProcesso(const QString &pasta)
    {
        // The helper prints its line after trying the lock, so once the line is read the outcome
        // is settled. If it does not start or answer in time, m_saida stays empty and the
        // comparison in the test fails.
        m_processo.start(QStringLiteral(TAVIR_COPIA_COM_TRAVA), {kNome, pasta});
        if (m_processo.waitForStarted(10000) && m_processo.waitForReadyRead(10000))
            m_saida = QString::fromLatin1(m_processo.readLine()).trimmed();
    }
    // A helper that got the lock waits forever, so it has to be killed here even when a test ends
    // early.
    ~CopiaEmOutroProcesso() { mata(); }
    const QString &saida() const { return m_saida; }
    void mata()
    {
        if (m_processo.state() != QProcess::NotRunning) {
            m_processo.kill(); // SIGKILL: no chance to clean up
            m_processo.waitForFinished(10000);
        }
    }

private:
    QProcess m_processo;
    QString m_saida;
};

} // namespace

TEST(TAppCopies, OneCopyHoldsTheNameUntilItEnds)
{
    const QString pasta = tavir::test::tempDir();
    {
        TAppCopies primeira(kNome, pasta);
        ASSERT_TRUE(primeira.adquirir());
        EXPECT_TRUE(primeira.Ativo());
        // Two guards in one process still exclude each other, because flock belongs to each
        // separate open of the file, not to the process.
        TAppCopies segunda(kNome, pasta);
        EXPECT_FALSE(segunda.adquirir());
        EXPECT_FALSE(segunda.Ativo());
        TAppCopies outroNome(QStringLiteral("KELDOR - KELDOR"), pasta);
        EXPECT_TRUE(outroNome.adquirir());
    }
    // The guards above went out of scope, and closing their descriptors released the locks.
    TAppCopies depois(kNome, pasta);
    EXPECT_TRUE(depois.adquirir());
    // The lock file stays behind and blocks nothing.
    EXPECT_TRUE(QFile::exists(depois.arquivo()));
}

TEST(TAppCopies, ACopyKilledWithoutCleaningUpDoesNotBlockTheNext)
{
    const QString pasta = tavir::test::tempDir();
    CopiaEmOutroProcesso outra(pasta);
    ASSERT_EQ(outra.saida(), QStringLiteral("pronto"));
    TAppCopies enquantoViva(kNome, pasta);
    EXPECT_FALSE(enquantoViva.adquirir());
    // mata also waits for the process to end, so the system has dropped its lock before the next
    // attempt.
    outra.mata();
    TAppCopies depoisDaMorte(kNome, pasta);
    EXPECT_TRUE(depoisDaMorte.adquirir());
}

TEST(TAppCopies, AGuardThatCannotBeMadeLetsTheStartGoOn)
{
    // A folder that cannot be made: its parent is a file.
    QFile arquivo(tavir::test::tempDir() + QStringLiteral("/um_arquivo"));
    ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
    arquivo.close();
    TAppCopies semPasta(kNome, arquivo.fileName() + QStringLiteral("/nao/existe"));
    // With no folder the lock file cannot be opened, so adquirir answers true while Ativo stays
    // false.
    EXPECT_TRUE(semPasta.adquirir());
    EXPECT_FALSE(semPasta.Ativo());
}

TEST(TAppCopies, AFolderNotYetMadeIsMadeAndGuarded)
{
    const QString pasta = tavir::test::tempDir() + QStringLiteral("/ainda/nao/existe");
    TAppCopies primeira(kNome, pasta);
    ASSERT_TRUE(primeira.adquirir());
    EXPECT_TRUE(primeira.Ativo());
    EXPECT_EQ(primeira.arquivo(), pasta + QStringLiteral("/TAVIR - TAVIR.lock"));
    CopiaEmOutroProcesso outra(pasta);
    EXPECT_EQ(outra.saida(), QStringLiteral("recusado"));
}
