/*
 * Checks the file helpers against real files in the test folder: reading and writing text, making,
 * emptying and deleting folders, listing by mask, and size, CRC and copy. Failures are expected as
 * EInOutError, mostly with the path in the message, so many tests catch it to look at the text.
 * The deletion tests build trees with links leading outside, move HOME, or enter a chroot in a
 * child process, and afterwards look at files that had to survive. Tests that need a folder which
 * refuses changes, or a chroot, skip themselves where the system does not provide one.
 */
#include "util/file_routines.h"

#include "frozen_path.h"
#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tavir;

TEST(FileRoutines, TextFilesAreWindows1252)
{
    const QString path = test::tempDir() + QStringLiteral("/a.txt");
    gravaArquivoTexto(QStringLiteral("Ação €\r\n"), path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file holds one byte per character; the euro sign is 80, a place where Windows-1252
    // differs from Latin-1.
    EXPECT_EQ(f.readAll(), QByteArray("A\xe7\xe3o \x80\r\n"));
    EXPECT_EQ(lerArquivoTexto(path), QStringLiteral("Ação €\r\n"));

    // Empty text must leave an empty file and not the earlier contents.
    gravaArquivoTexto(QString(), path);
    EXPECT_EQ(lerArquivoTexto(path), QString());
}

TEST(FileRoutines, GravaArquivoTextoReplacesTheFileWhole)
{
    const QString folder = test::tempDir() + QStringLiteral("/grava");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/TAVIR.ini");
    gravaArquivoTexto(QStringLiteral("[Geral]\r\nVersao=1\r\n"), path);

    // The new text goes to a new file that takes the old one's place: a reader that had the old
    // file open goes on reading the old text whole, and nothing else is left in the folder.
    QFile reader(path);
    // Opened before the second write but read after it, so the bytes come from whichever file the
    // open handle still refers to.
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    gravaArquivoTexto(QStringLiteral("[Geral]\r\nVersao=2\r\nNovo=S\r\n"), path);
    EXPECT_EQ(reader.readAll(), QByteArray("[Geral]\r\nVersao=1\r\n"));
    EXPECT_EQ(lerArquivoTexto(path), QStringLiteral("[Geral]\r\nVersao=2\r\nNovo=S\r\n"));
    // Hidden entries are listed too, so a temporary file left under a dotted name would show.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("TAVIR.ini")});

    // When the new file cannot be made the old one stays as it was, never cut short.
    FrozenPath frozen(folder);
    if (!frozen.frozen())
        GTEST_SKIP() << "no way to freeze a folder here";
    EXPECT_THROW(gravaArquivoTexto(QStringLiteral("x"), path), EInOutError);
    // The folder is released before the last check; the old text must still be complete after the
    // refused write.
    frozen.release();
    EXPECT_EQ(lerArquivoTexto(path), QStringLiteral("[Geral]\r\nVersao=2\r\nNovo=S\r\n"));
}

TEST(FileRoutines, FailuresNameTheFile)
{
    const QString missing = test::tempDir() + QStringLiteral("/none/x.txt");
    try {
        lerArquivoTexto(missing);
        // FAIL ends the test at once; it is reached only when the call returns without throwing.
        FAIL();
    } catch (const EInOutError &e) {
        EXPECT_TRUE(e.message().contains(missing));
    }
    EXPECT_THROW(gravaArquivoTexto(QStringLiteral("x"), missing), EInOutError);
}

namespace {

QString tmp(const QString &relative)
{
    return test::tempDir() + QLatin1Char('/') + relative;
}

// Creates the file, or replaces its contents. A failed ASSERT leaves only this function, which has
// to return void for that, and the calling test goes on.
void touch(const QString &path, const QByteArray &bytes = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// QFileInfo follows links, so a link to nothing counts as missing; the second test finds it all
// the same.
bool exists(const QString &path)
{
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

} // namespace

TEST(FileRoutines, ProgramFolderEndsWithItsSeparator)
{
    EXPECT_EQ(diretorioAplicacao(), AppPaths::programDir() + QLatin1Char('/'));
}

TEST(FileRoutines, CriaDiretorioCreatesEveryMissingLevel)
{
    const QString deep = tmp(QStringLiteral("A/B/C"));
    EXPECT_TRUE(criaDiretorio(deep));
    EXPECT_TRUE(QFileInfo(tmp(QStringLiteral("A/B"))).isDir());
    EXPECT_TRUE(QFileInfo(deep).isDir());
    // A folder that is already there counts as success, and so does an empty path, for which there
    // is nothing to make.
    EXPECT_TRUE(criaDiretorio(deep));
    EXPECT_TRUE(criaDiretorio(QString()));

    // A file in the way is reported, naming the folder, instead of a silent true.
    touch(tmp(QStringLiteral("arquivo")));
    // The file blocks in two ways: as the folder asked for, and as a parent of it. Both times the
    // message must name the path given.
    for (const QString &blocked : {tmp(QStringLiteral("arquivo")), tmp(QStringLiteral("arquivo/sub"))}) {
        SCOPED_TRACE(blocked.toStdString());
        try {
            criaDiretorio(blocked);
            ADD_FAILURE() << "no error";
        } catch (const EInOutError &e) {
            EXPECT_TRUE(e.message().contains(blocked));
        }
    }
}

// A tree with hidden files, nesting and links that point outside it.
class DeletionTree : public ::testing::Test
{
protected:
    // Runs before each test, and is also called by hand between routines, so it first clears what
    // an earlier run left behind.
    void SetUp() override
    {
        root = tmp(QStringLiteral("arvore"));
        outside = tmp(QStringLiteral("fora"));
        QDir(root).removeRecursively();
        QDir(outside).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/sub/fundo")));
        ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/pasta")));
        touch(root + QStringLiteral("/a.txt"));
        touch(root + QStringLiteral("/.oculto"));
        touch(root + QStringLiteral("/sub/b.txt"));
        touch(root + QStringLiteral("/sub/fundo/c.txt"));
        touch(outside + QStringLiteral("/guardado.txt"));
        touch(outside + QStringLiteral("/pasta/guardado.txt"));
        // The first argument is the target and the second the link. Following this link would
        // reach the file kept in the outside folder.
        ASSERT_TRUE(QFile::link(outside + QStringLiteral("/pasta"), root + QStringLiteral("/link_pasta")));
        ASSERT_TRUE(QFile::link(outside + QStringLiteral("/guardado.txt"), root + QStringLiteral("/sub/link_arquivo")));
        // The target does not exist. A routine that asks only whether a path exists would miss
        // this link and then fail to remove its folder.
        ASSERT_TRUE(QFile::link(tmp(QStringLiteral("nao_existe")), root + QStringLiteral("/quebrado")));
    }

    // Both files are reachable from the tree only through the links, so a missing one means that a
    // link was followed.
    void expectOutsideIntact()
    {
        EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/guardado.txt")));
        EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/pasta/guardado.txt")));
    }

    QString root;
    QString outside;
};

TEST_F(DeletionTree, RoutinesDeleteTheTreeWithoutFollowingLinks)
{
    // The routines share one signature, so a function pointer lets the same checks run on each;
    // folderStays tells emptying from deleting.
    struct Row { const char *name; void (*routine)(const QString &); bool folderStays; };
    const Row rows[] = {{"apagaDiretorio", apagaDiretorio, false},
                        {"esvaziaDiretorio", esvaziaDiretorio, true},
                        {"DelTree", DelTree, false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // The routine before has used up the tree. On the first pass this only repeats what the
        // fixture did.
        SetUp();
        r.routine(root);
        EXPECT_EQ(QFileInfo(root).isDir(), r.folderStays);
        if (r.folderStays) {
            // QDir leaves broken links out of a listing unless System is given, so without it a
            // leftover "quebrado" would go unseen.
            EXPECT_TRUE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty());
        }
        expectOutsideIntact();

        // A missing folder is no error for any of them.
        EXPECT_NO_THROW(r.routine(tmp(QStringLiteral("nao_existe/sub"))));
    }
}

TEST_F(DeletionTree, ALinkGivenAsTheFolderIsRemovedNotFollowed)
{
    const QString link = tmp(QStringLiteral("atalho"));
    for (void (*routine)(const QString &) : {apagaDiretorio, DelTree}) {
        // QFile::link does not replace an existing name, so the second pass also depends on the
        // first routine having removed the link.
        ASSERT_TRUE(QFile::link(outside, link));
        routine(link);
        EXPECT_FALSE(exists(link));
        expectOutsideIntact();
    }
}

TEST_F(DeletionTree, DelTreeReportsATreeItCannotRemove)
{
    // With the deepest folder frozen its file cannot go, and so neither can the folders above it.
    FrozenPath frozen(root + QStringLiteral("/sub/fundo"));
    if (!frozen.frozen())
        GTEST_SKIP() << "no way to make a folder undeletable here";
    try {
        DelTree(root);
        ADD_FAILURE() << "no error";
    } catch (const EInOutError &e) {
        // The message is compared whole and ends with the folder that was passed in, not with the
        // one that resisted.
        EXPECT_EQ(e.message(), QStringLiteral("Erro no DelTree dodiretório: ") + root);
    }
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/sub/fundo/c.txt")));
    // Deletion is not all or nothing: what could be removed is gone even though the call failed.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/a.txt")));

    // The quiet routines delete what they can and go on.
    touch(root + QStringLiteral("/a.txt"));
    // The same obstacle raises nothing here, so a caller of these two routines cannot learn from
    // them that something stayed.
    EXPECT_NO_THROW(esvaziaDiretorio(root));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/a.txt")));
    EXPECT_NO_THROW(apagaDiretorio(root));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/sub/fundo/c.txt")));

    frozen.release();
    // With the folder released the same call succeeds, which shows that the freeze caused the
    // failure and that a partly deleted tree can be deleted later.
    DelTree(root);
    EXPECT_FALSE(exists(root));
}

TEST(FileRoutines, FolderDeletionRefusesTheHomeAndWhatHoldsIt)
{
    const QByteArray savedHome = qgetenv("HOME");
    const QString home = tmp(QStringLiteral("casa/usuario"));
    ASSERT_TRUE(QDir().mkpath(home));
    touch(home + QStringLiteral("/documento.txt"));
    // HOME is moved to a folder made for this test, so a routine that failed to refuse would
    // delete only that. The value belongs to the whole process and is put back at the end.
    qputenv("HOME", QFile::encodeName(home));
    ASSERT_TRUE(QFile::link(home, tmp(QStringLiteral("atalho_casa"))));

    // Empty and blank paths, the home in three spellings, two folders that contain it, and a link
    // to it. Comparing the text alone would miss several, so the paths have to be resolved before
    // they are judged.
    const QString paths[] = {QString(), QStringLiteral("   "), home, home + QStringLiteral("/"),
                             home + QStringLiteral("/../usuario"), tmp(QStringLiteral("casa")), test::tempDir(),
                             tmp(QStringLiteral("atalho_casa"))};
    for (void (*routine)(const QString &) : {apagaDiretorio, esvaziaDiretorio, DelTree}) {
        for (const QString &path : paths) {
            SCOPED_TRACE(path.toStdString());
            EXPECT_THROW(routine(path), EInOutError);
            // Checked after each call, because a routine might delete first and throw afterwards.
            EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/documento.txt")));
        }
    }
    qputenv("HOME", savedHome);
}

TEST(FileRoutines, FolderDeletionRefusesTheRoot)
{
    // Run inside a jail so that a refusal that failed could only empty the jail.
    const QString jail = tmp(QStringLiteral("jaula"));
    ASSERT_TRUE(QDir().mkpath(jail));
    touch(jail + QStringLiteral("/sentinela"));
    const QByteArray jailPath = QFile::encodeName(jail);
    // chroot holds for a whole process and is not undone here, so only a child enters the jail and
    // the test program keeps its own root.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // chroot leaves the working directory where it was, possibly outside the jail, hence the
        // chdir. Entering usually takes root rights; code 77 tells the parent that it was not
        // possible.
        if (chroot(jailPath.constData()) != 0 || chdir("/") != 0)
            _exit(77);
        int refused = 0;
        for (void (*routine)(const QString &) : {apagaDiretorio, esvaziaDiretorio, DelTree}) {
            // Four spellings of the root, the last one passing through the sentinel file.
            for (const char *path : {"/", "//", "/.", "/sentinela/.."}) {
                try {
                    routine(QString::fromLatin1(path));
                } catch (const EInOutError &) {
                    ++refused;
                }
            }
        }
        // Three routines times four spellings make 12 refusals. _exit ends the child at once, so
        // it does not go on into the remaining tests or flush output buffers copied from the
        // parent.
        _exit(refused == 12 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code, so this must hold before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "cannot enter a jail here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The parent looks from outside the jail, by the full path, and so checks the files themselves
    // besides the child's count.
    EXPECT_TRUE(QFileInfo::exists(jail + QStringLiteral("/sentinela")));
}

TEST(FileRoutines, ListaArquivosListsMatchingFilesOnly)
{
    const QString dir = tmp(QStringLiteral("lista"));
    // Folders whose names match the mask, this one and one without write permission, must stay out
    // of the list.
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/pasta.xml")));
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/protegida.xml")));
    chmod(QFile::encodeName(dir + QStringLiteral("/protegida.xml")).constData(), 0555);
    for (const char *name : {"a.xml", "B.XML", "c.txt", "semextensao", ".oculto.xml", "d.xml.bak"})
        touch(dir + QLatin1Char('/') + QLatin1String(name));

    struct Row { const char *mask; QStringList expected; };
    // The mask follows a separator of either kind and ignores case. "*.*" also matches a name
    // without a dot, hidden files are included, and the order ignores case, with "a.xml" before
    // "B.XML".
    const Row rows[] = {
        {"\\*.xml", {QStringLiteral(".oculto.xml"), QStringLiteral("a.xml"), QStringLiteral("B.XML")}},
        {"/*.*", {QStringLiteral(".oculto.xml"), QStringLiteral("a.xml"), QStringLiteral("B.XML"), QStringLiteral("c.txt"),
                  QStringLiteral("d.xml.bak"), QStringLiteral("semextensao")}},
        {"\\?.txt", {QStringLiteral("c.txt")}},
        {"\\*extensao", {QStringLiteral("semextensao")}},
        {"\\*.pdf", {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.mask);
        // The list starts with an entry because the routine appends to it and must not clear it.
        QStringList list{QStringLiteral("anterior")};
        listaArquivos(dir, list, QString::fromLatin1(r.mask));
        EXPECT_EQ(list, QStringList{QStringLiteral("anterior")} + r.expected);
    }

    QStringList none;
    // A missing folder adds nothing and raises nothing.
    listaArquivos(tmp(QStringLiteral("nao_existe")), none, QStringLiteral("\\*.*"));
    EXPECT_TRUE(none.isEmpty());
}

TEST(FileRoutines, TamanhoArquivoKB)
{
    struct Row { qint64 bytes; const char *text; };
    // Bytes over 1024, with decimal comma and thousands points. 1023 gives 0.999 and rounds to
    // 1,00; 1264197 gives 1234.567 and so 1.234,57; the last gives 1258291.2, which six digits
    // turn into 1258290.
    const Row rows[] = {{0, "0,00"}, {1023, "1,00"}, {1536, "1,50"}, {1264197, "1.234,57"},
                        {1288490189, "1.258.290,00"}}; // the last keeps 6 significant digits
    const QString path = tmp(QStringLiteral("tamanho.bin"));
    for (const Row &r : rows) {
        SCOPED_TRACE(r.bytes);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Sets the size without writing data, so the file of more than a gigabyte is made quickly,
        // and on many file systems takes hardly any space.
        ASSERT_TRUE(f.resize(r.bytes));
        f.close();
        EXPECT_EQ(tamanhoArquivoKB(path), QString::fromLatin1(r.text));
    }
    const QString missing = tmp(QStringLiteral("nao_existe.bin"));
    try {
        tamanhoArquivoKB(missing);
        ADD_FAILURE() << "no error";
    } catch (const EInOutError &e) {
        EXPECT_TRUE(e.message().contains(missing));
    }
}

TEST(FileRoutines, CalculaCRCArquivo)
{
    const QString empty = test::tempDir() + QStringLiteral("/crc_vazio.txt");
    const QString digits = test::tempDir() + QStringLiteral("/crc_digitos.txt");
    const QString large = test::tempDir() + QStringLiteral("/crc_grande.bin");
    gravaArquivoTexto(QString(), empty);
    gravaArquivoTexto(QStringLiteral("123456789"), digits);
    {
        // More than one read block: the value runs on across blocks.
        QFile f(large);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The inner block closes the file, which flushes it before the CRC is taken.
        f.write(QByteArray(100000, 'a'));
    }
    EXPECT_EQ(calculaCRCArquivo(empty), QStringLiteral("00000000"));
    // CBF43926 is the well-known check value of CRC-32 for these nine digits, so it confirms the
    // polynomial, the bit order and the final inversion.
    EXPECT_EQ(calculaCRCArquivo(digits), QStringLiteral("CBF43926"));
    EXPECT_EQ(calculaCRCArquivo(large), QStringLiteral("1BE2FA87"));
}

TEST(FileRoutines, CalculaCRCArquivoRaisesNamingAnUnreadableFile)
{
    const QString missing = test::tempDir() + QStringLiteral("/nao_existe.zip");
    // The second name exists but is a folder. It has to raise the same message as a missing file
    // and not give the CRC of nothing.
    for (const QString &name : {missing, test::tempDir()}) {
        try {
            calculaCRCArquivo(name);
            FAIL() << "no error for " << name.toStdString();
        } catch (const EInOutError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Ocorreu um error na abertura do arquivo, não será possível concluir a "
                                                  "gravação: ") + name);
        }
    }
}

TEST(FileRoutines, CopiaArquivo)
{
    const QString source = test::tempDir() + QStringLiteral("/copia_origem.bin");
    const QString target = test::tempDir() + QStringLiteral("/copia_destino.bin");
    QByteArray data;
    // The period of 251 does not divide a power of two, so a block copied twice or out of place
    // would show: byte 4096 is 80, not 0.
    for (int i = 0; i < 5000; ++i)
        data.append(char(i % 251));
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // The target already exists with other, shorter contents, which the copy has to replace.
    gravaArquivoTexto(QStringLiteral("antigo"), target);
    EXPECT_TRUE(copiaArquivo(source, target));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), data);

    const QString missing = test::tempDir() + QStringLiteral("/copia_nada.bin");
    try {
        copiaArquivo(missing, target);
        FAIL();
    } catch (const EInOutError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Arquivo ") + missing + QStringLiteral(" não pode ser aberto"));
    }
    const QString nowhere = test::tempDir() + QStringLiteral("/sem/pasta/destino.bin");
    try {
        copiaArquivo(source, nowhere);
        FAIL();
    } catch (const EInOutError &e) {
        // The wording tells which side failed: this one names the target, the one above names the
        // source.
        EXPECT_EQ(e.message(), QStringLiteral("Arquivo ") + nowhere + QStringLiteral(" não pode ser criado"));
    }
    EXPECT_FALSE(QFileInfo::exists(nowhere));
}
