#include "platform/ui/aplicacao.h"
#include "tools/testsupport/test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tavir::test::internal {
extern QTemporaryDir *privateTempDir;
}

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    tavir::TAplicacao app(argc, argv);

    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    tavir::test::internal::privateTempDir = &dir;
    const QByteArray path = QFile::encodeName(dir.path());
    setenv("TMPDIR", path.constData(), 1);
    setenv("TAVIR_HOME", path.constData(), 1);

    const int rc = RUN_ALL_TESTS();
    tavir::test::internal::privateTempDir = nullptr;
    return rc;
}
