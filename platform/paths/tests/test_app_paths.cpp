/*
 * Exercises the path functions against real folders and a changed environment. AppPaths reads its
 * variables at each call, so a test can set one, ask, and see the effect at once; the process is
 * shared, so values that other tests rely on are put back. The tests that create files or folders
 * look at the disk afterwards, with lstat where the mode matters, instead of trusting the returned
 * path.
 */
#include "platform/paths/app_paths.h"
#include "platform/errors/errors.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QFile>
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

TEST(AppPaths, WithoutTavirHomeDataFolderIsTheUsersAndInstallationFolderTheExecutables)
{
    // The answers are collected first and compared after the variables are restored, so no
    // comparison runs under the changed environment.
    const QByteArray saved = qgetenv("TAVIR_HOME");
    const QByteArray savedXdg = qgetenv("XDG_DATA_HOME");
    qunsetenv("TAVIR_HOME");
    qputenv("XDG_DATA_HOME", QByteArray("/srv/xdg"));
    const QString comXdg = AppPaths::programDir();
    qunsetenv("XDG_DATA_HOME");
    const QString semXdg = AppPaths::userDataDir();
    qputenv("XDG_DATA_HOME", QByteArray("relativo"));
    const QString xdgRelativo = AppPaths::userDataDir();
    qputenv("TAVIR_HOME", saved);
    // An empty saved value is taken as unset, so the variable is removed rather than left present
    // and empty.
    if (savedXdg.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", savedXdg);
    EXPECT_EQ(comXdg, QStringLiteral("/srv/xdg/tavir"));
    EXPECT_EQ(semXdg, QDir::homePath() + QStringLiteral("/.local/share/tavir"));
    EXPECT_EQ(xdgRelativo, semXdg);
    // Dropping the last "/" section leaves the folder: "/b/test_app_paths" gives "/b". This holds
    // only while no installation folder is named.
    EXPECT_EQ(AppPaths::installDir(),
              QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2));
    EXPECT_EQ(AppPaths::programName(), QStringLiteral("test_app_paths"));
    // The data files keep the application's name whatever the executable is called.
    EXPECT_EQ(AppPaths::applicationName(), QStringLiteral("TAVIR"));
}

TEST(AppPaths, ReadPathPrefersTheDataFoldersCopy)
{
    const QString rel = QStringLiteral("RegrasValidacao\\leitura_teste.txt");
    // With no copy in the data folder the installation path comes back, although no such file
    // needs to exist there.
    EXPECT_EQ(AppPaths::readPath(rel), AppPaths::installDir() + QStringLiteral("/RegrasValidacao/leitura_teste.txt"));
    ASSERT_TRUE(QDir().mkpath(AppPaths::rulesDir()));
    QFile f(AppPaths::rulesDir() + QStringLiteral("/leitura_teste.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // An empty file is enough, since readPath looks only at existence.
    f.close();
    EXPECT_EQ(AppPaths::readPath(rel), AppPaths::rulesDir() + QStringLiteral("/leitura_teste.txt"));
}

TEST(AppPaths, ResolveReadsBackslashesAsSlashes)
{
    const QString base = AppPaths::programDir();
    EXPECT_EQ(AppPaths::resolve(QStringLiteral("Dados\\Info\\faq.xml")), base + QStringLiteral("/Dados/Info/faq.xml"));
    // The lower-case "temp" stays as written: resolve changes separators, never the case of a
    // name.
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
    // The target is a real folder of this same user, so owner and type would pass if the link were
    // followed; only the refusal to follow it can raise.
    QDir().mkpath(target);
    const QString link = QDir::tempPath() + QStringLiteral("/tavir-") + QString::number(getuid());
    // An earlier test may have left the real scratch folder here, and a link cannot be made over
    // it.
    QDir(link).removeRecursively();
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_THROW(AppPaths::privateScratchDir(), tavir::EInOutError);
    // The link goes away again so that a later call can make the folder.
    QFile::remove(link);
}

TEST(AppPaths, CacheFolderFollowsTavirHomeAndXdg)
{
    EXPECT_EQ(AppPaths::userCacheDir(), QDir::cleanPath(QString::fromLocal8Bit(qgetenv("TAVIR_HOME")) + QStringLiteral("/cache")));
    // The first check ran with TAVIR_HOME set; it has to be removed for XDG_CACHE_HOME to be
    // consulted at all.
    const QByteArray home = qgetenv("TAVIR_HOME");
    qunsetenv("TAVIR_HOME");
    qputenv("XDG_CACHE_HOME", "/xdg/cache");
    EXPECT_EQ(AppPaths::userCacheDir(), QStringLiteral("/xdg/cache/tavir"));
    qunsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(AppPaths::userCacheDir(), QDir::homePath() + QStringLiteral("/.cache/tavir"));
    qputenv("TAVIR_HOME", home);
}

TEST(AppPaths, PrivateFolderIsMadeWithItsParentsAndTightened)
{
    // Neither "a" nor "b" is made beforehand, so the call must create both; only the last folder's
    // mode is checked.
    const QString dir = tavir::test::tempDir() + QStringLiteral("/a/b/privada");
    EXPECT_EQ(AppPaths::ensurePrivateDir(dir), dir);
    struct stat st {};
    ASSERT_EQ(lstat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(AppPaths, NamedInstallationFolderIsWhereReadsFallBack)
{
    // Taken before any folder is named, to compare with once the name is withdrawn at the end.
    const QString executavel = AppPaths::installDir();
    const QString pasta = tavir::test::tempDir() + QStringLiteral("/instalacao_nomeada");
    ASSERT_TRUE(QDir().mkpath(pasta + QStringLiteral("/Dados")));
    // The empty result shows that none was named before; the added "/" must be gone from what
    // installDir returns.
    EXPECT_TRUE(AppPaths::defineInstallDir(pasta + QStringLiteral("/")).isEmpty());
    EXPECT_EQ(AppPaths::installDir(), pasta);
    EXPECT_EQ(AppPaths::readPath(QStringLiteral("Dados\\nomeado.txt")), pasta + QStringLiteral("/Dados/nomeado.txt"));
    // The data folder's copy still comes first.
    ASSERT_TRUE(QDir().mkpath(AppPaths::dataDir()));
    QFile f(AppPaths::dataDir() + QStringLiteral("/nomeado.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(AppPaths::readPath(QStringLiteral("Dados/nomeado.txt")), AppPaths::dataDir() + QStringLiteral("/nomeado.txt"));
    // Naming an empty folder returns the one in force and goes back to the executable's, which
    // also leaves the shared state clean for other tests.
    EXPECT_EQ(AppPaths::defineInstallDir(QString()), pasta);
    EXPECT_EQ(AppPaths::installDir(), executavel);
}

// Without a session's runtime folder the program's own goes to memory-backed storage, private;
// a named one of this user is used as it is, and a name that is no folder of ours is passed over.
TEST(AppPaths, RuntimeFolderWithoutASessionsOneIsInMemory)
{
    const QString sistema = QStringLiteral("/run/user/") + QString::number(getuid());
    // Where this folder exists, runtimeDir would choose it before shared memory and the expected
    // paths below would not hold.
    if (QFileInfo(sistema).isDir())
        GTEST_SKIP() << "esta sessão tem " << sistema.toStdString();
    if (!AppPaths::emMemoria(QStringLiteral("/dev/shm")))
        GTEST_SKIP() << "sem /dev/shm em memória";
    const QByteArray salvo = qgetenv("XDG_RUNTIME_DIR");
    const QString propria = tavir::test::tempDir() + QStringLiteral("/sessao");
    QDir().mkpath(propria);
    const QString naMemoria = QStringLiteral("/dev/shm/tavir-run-") + QString::number(getuid());
    // Each value is turned down for its own reason: not set, not absolute, not there, or set but
    // empty. All four must end in the same memory folder.
    const struct
    {
        const char *xdg;
        QString esperado;
    } casos[] = {
        {nullptr, naMemoria},
        {"relativa/sessao", naMemoria},
        {"/nao/existe/sessao", naMemoria},
        {"", naMemoria},
    };
    for (const auto &c : casos) {
        // A null pointer stands for the unset variable and cannot be printed, so the trace gets a
        // text in its place.
        SCOPED_TRACE(c.xdg ? c.xdg : "(sem XDG_RUNTIME_DIR)");
        if (c.xdg)
            qputenv("XDG_RUNTIME_DIR", c.xdg);
        else
            qunsetenv("XDG_RUNTIME_DIR");
        const QString pasta = AppPaths::runtimeDir();
        EXPECT_EQ(pasta, c.esperado);
        struct stat st {};
        ASSERT_EQ(lstat(QFile::encodeName(pasta).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_TRUE(AppPaths::emMemoria(pasta));
    }
    // An absolute folder of this user is accepted, and the program's own "tavir" is made inside
    // it.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(propria));
    EXPECT_EQ(AppPaths::runtimeDir(), propria + QStringLiteral("/tavir"));
    // Null means the variable was not set, while empty means set to nothing; testing for null
    // restores either state exactly.
    if (salvo.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", salvo);
    // /proc is an existing folder on a file system of another type; the second path fails earlier,
    // because it is missing.
    EXPECT_FALSE(AppPaths::emMemoria(QStringLiteral("/proc")));
    EXPECT_FALSE(AppPaths::emMemoria(QStringLiteral("/nao/existe")));
}

// The data folder's Temp is private as it is made, whatever the umask; other folders follow it.
TEST(AppPaths, TempFolderIsPrivateFromItsMaking)
{
    // A fixed umask makes the ordinary result predictable: 0777 without 022 is 0755, the mode
    // expected of the folder that is not Temp.
    const mode_t antes = umask(022);
    // The second case adds a trailing "/" to Temp, which must still be recognised and made
    // private.
    const struct
    {
        QString pasta;
        unsigned modo;
    } casos[] = {
        {AppPaths::tempDir(), 0700u},
        {AppPaths::tempDir() + QStringLiteral("/"), 0700u},
        {AppPaths::userDataDir() + QStringLiteral("/Outra"), 0755u},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.pasta.toStdString());
        // Removed first, so the mode seen below comes from this making and not from an earlier
        // test.
        QDir(c.pasta).removeRecursively();
        ASSERT_TRUE(AppPaths::makeFolder(c.pasta));
        struct stat st {};
        ASSERT_EQ(lstat(QFile::encodeName(c.pasta).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.modo);
    }
    // The umask belongs to the whole process, so it is put back for the tests that follow.
    umask(antes);
}
