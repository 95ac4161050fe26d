#include "tools/testsupport/test_support.h"

#include "platform/firebird/fb_environment.h"
#include "platform/ui/pausa_janela.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace tavir::test {

namespace internal {
QTemporaryDir *privateTempDir = nullptr;
}

QString tempDir()
{
    return internal::privateTempDir ? internal::privateTempDir->path() : QDir::tempPath();
}

QString testDataDir()
{
    const char *dir = std::getenv("TAVIR_TESTDATA_DIR");
    return dir ? QString::fromLocal8Bit(dir) : QStringLiteral("testdata");
}

QString testData(const QString &relative)
{
    return testDataDir() + QLatin1Char('/') + relative;
}

namespace {

int executaNaPastaTemporaria()
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    internal::privateTempDir = &dir;
    const QByteArray path = QFile::encodeName(dir.path());
    setenv("TMPDIR", path.constData(), 1);
    setenv("TAVIR_HOME", path.constData(), 1);
    // The engine's lock folders of the test's data folders go with the test's folder.
    const QByteArray execucao = path + "/execucao";
    QDir().mkpath(QFile::decodeName(execucao));
    QFile::setPermissions(QFile::decodeName(execucao), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("XDG_RUNTIME_DIR", execucao.constData(), 1);
    // A test's databases are thrown away with its folder: no page needs to reach the disk, in
    // this process or in the programs it starts.
    setenv("TAVIR_ESCRITA_FORCADA", "0", 1);
    // The self-starting windows begin their work at once instead of after their shipped pause
    // (platform/ui/pausa_janela.h); a test of the pause itself clears it.
    tavir::pausaJanelaTesteMs() = 10;
    FbEnvironment::setForcedWrites(false);

    const int rc = RUN_ALL_TESTS();
    internal::privateTempDir = nullptr;
    return rc;
}

} // namespace

int executaTestes()
{
    const int rc = executaNaPastaTemporaria();
    // The engine's own shutdown, run from the exit handlers, can wait forever on one of its threads
    // on a loaded machine. Every result is written and the temporary folder is gone by now, so the
    // program ends here without it.
    std::fflush(nullptr);
    std::_Exit(rc);
}

} // namespace tavir::test
