#include "platform/paths/app_paths.h"
#include "platform/errors/errors.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

using tavir::AppPaths;

TEST(AppPaths, ProgramFolderFollowsTavirHome)
{
    // The test main points TAVIR_HOME at the private folder.
    EXPECT_EQ(AppPaths::programDir(), QDir::cleanPath(tavir::test::tempDir()));
    EXPECT_EQ(AppPaths::rulesDir(), AppPaths::programDir() + QStringLiteral("/RegrasValidacao"));
    EXPECT_EQ(AppPaths::tempDir(), AppPaths::programDir() + QStringLiteral("/Temp"));
}

TEST(AppPaths, ProgramFolderIsTheExecutablesWithoutTavirHome)
{
    const QByteArray saved = qgetenv("TAVIR_HOME");
    qunsetenv("TAVIR_HOME");
    const QString dir = AppPaths::programDir();
    qputenv("TAVIR_HOME", saved);
    EXPECT_EQ(dir, QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2));
    EXPECT_EQ(AppPaths::programName(), QStringLiteral("test_app_paths"));
}

TEST(AppPaths, ResolveReadsBackslashesAsSlashes)
{
    const QString base = AppPaths::programDir();
    EXPECT_EQ(AppPaths::resolve(QStringLiteral("Dados\\Info\\faq.xml")), base + QStringLiteral("/Dados/Info/faq.xml"));
    EXPECT_EQ(AppPaths::resolve(QStringLiteral("\\temp\\db\\")), base + QStringLiteral("/temp/db"));
    EXPECT_EQ(AppPaths::resolve(QString()), base);
}

TEST(AppPaths, ScratchFolderIsPrivate)
{
    const QString dir = AppPaths::privateScratchDir();
    struct stat st {};
    ASSERT_EQ(lstat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A loosened mode is tightened again on the next use.
    chmod(QFile::encodeName(dir).constData(), 0755);
    AppPaths::privateScratchDir();
    ASSERT_EQ(lstat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(AppPaths, ScratchFolderRefusesALinkInItsPlace)
{
    // TMPDIR is private to this test; plant a link where the scratch folder goes.
    const QString target = tavir::test::tempDir() + QStringLiteral("/elsewhere");
    QDir().mkpath(target);
    const QString link = QDir::tempPath() + QStringLiteral("/tavir-") + QString::number(getuid());
    QDir(link).removeRecursively();
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_THROW(AppPaths::privateScratchDir(), tavir::EInOutError);
    QFile::remove(link);
}
