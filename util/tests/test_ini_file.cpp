/*
 * Checks that an ini object keeps its file as Windows-1252 bytes, saves a change as soon as it is
 * made, and raises EInOutError when the path cannot be read or written. The tests compare the raw
 * bytes of the file while the ini object still lives, so a write put off until destruction would
 * fail, as would a change of encoding, line ends or section spacing.
 */
#include "util/ini_file.h"

#include "platform/errors/errors.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using tavir::TIniFile;

namespace {

// A file that cannot be opened gives an empty array, so a missing file and an empty one look alike
// here.
QByteArray conteudo(const QString &caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(TIniFile, ReadsAndWritesWindows1252TextAtEveryChange)
{
    const QString caminho = tavir::test::tempDir() + QStringLiteral("/config.ini");
    {
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The byte F3 is "ó" in Windows-1252; read as UTF-8 it would be malformed.
        f.write("[Backup]\r\nDirDadosRestauraCopiaSeguranca=/dados/C\xf3pias\r\n");
    }
    TIniFile ini(caminho);
    // Section and key are asked for in another letter case than the file has, so the lookup must
    // ignore case.
    EXPECT_EQ(ini.ReadString(QStringLiteral("backup"), QStringLiteral("DIRDADOSRESTAURACOPIASEGURANCA"), {}),
              QStringLiteral("/dados/Cópias"));
    ini.WriteString(QStringLiteral("Parametros"), QStringLiteral("UFOrigem"), QStringLiteral("São"));
    // Untouched entries keep their spelling, the new section goes to the end, and the writer puts
    // a blank line after each section.
    EXPECT_EQ(conteudo(caminho), QByteArray("[Backup]\r\nDirDadosRestauraCopiaSeguranca=/dados/C\xf3pias\r\n\r\n"
                                            "[Parametros]\r\nUFOrigem=S\xe3o\r\n\r\n"));
    // A missing file is empty and is made at the first write.
    const QString novo = tavir::test::tempDir() + QStringLiteral("/novo.ini");
    TIniFile vazio(novo);
    EXPECT_TRUE(vazio.ReadSections().isEmpty());
    EXPECT_FALSE(QFile::exists(novo));
    vazio.WriteString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"));
    EXPECT_EQ(conteudo(novo), QByteArray("[A]\r\nB=C\r\n\r\n"));
}

TEST(TIniFile, AFileThatCannotBeReadOrWrittenRaises)
{
    // A folder bears the ini name, so the path exists but cannot be read as a file.
    const QString pasta = tavir::test::tempDir() + QStringLiteral("/pasta.ini");
    ASSERT_TRUE(QDir().mkpath(pasta));
    EXPECT_THROW(TIniFile{pasta}, tavir::EInOutError);

    // A file in a folder that cannot be made: the write fails and raises.
    const QString bloqueio = tavir::test::tempDir() + QStringLiteral("/arquivo");
    {
        QFile f(bloqueio);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The parent is a plain file, so no folder can be made there. Construction still passes,
    // because a missing file counts as empty; only the write raises.
    TIniFile semPasta(bloqueio + QStringLiteral("/dentro.ini"));
    EXPECT_THROW(semPasta.WriteString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")), tavir::EInOutError);
}
