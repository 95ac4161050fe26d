#include "util/file_routines.h"

#include "platform/errors/errors.h"
#include "tools/testsupport/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tavir;

TEST(FileRoutines, TextFilesAreWindows1252)
{
    const QString path = test::tempDir() + QStringLiteral("/a.txt");
    gravaArquivoTexto(QStringLiteral("Ação €\r\n"), path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("A\xe7\xe3o \x80\r\n"));
    EXPECT_EQ(lerArquivoTexto(path), QStringLiteral("Ação €\r\n"));

    gravaArquivoTexto(QString(), path);
    EXPECT_EQ(lerArquivoTexto(path), QString());
}

TEST(FileRoutines, FailuresNameTheFile)
{
    const QString missing = test::tempDir() + QStringLiteral("/none/x.txt");
    try {
        lerArquivoTexto(missing);
        FAIL();
    } catch (const EInOutError &e) {
        EXPECT_TRUE(e.message().contains(missing));
    }
    EXPECT_THROW(gravaArquivoTexto(QStringLiteral("x"), missing), EInOutError);
}
