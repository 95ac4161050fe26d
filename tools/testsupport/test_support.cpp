#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QTemporaryDir>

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

} // namespace tavir::test
