/*
 * Checks an INI store held in memory and the enciphered INI file that uses it. The first two tests
 * fill a MemIniFile by calls or by raw lines and compare its lookups and its whole text, without a
 * file. The others put a TCriptoIniFile on a path in the test folder; freeing the object writes
 * the file, so the inner braces decide when the disk changes. Several of them keep the digest from
 * getCrcIni and compare it with that of a later object on the same path, which is how an altered
 * or damaged file shows.
 */
#include "util/cripto_ini_file.h"

#include "platform/errors/errors.h"
#include "tools/testsupport/test_support.h"
#include "util/file_routines.h"
#include "util/messages.h"
#include "util/string_cipher.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

using namespace tavir;

namespace {

QString pathOf(const char *name)
{
    return test::tempDir() + QLatin1Char('/') + QLatin1String(name);
}

// Returns the bytes as they lie on disk, still enciphered. A file that cannot be opened gives an
// empty array, just as an empty file does, so existence has to be checked apart.
QByteArray rawBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The MD5 of zero bytes in upper-case hexadecimal, expected from an INI without sections because
// its text is empty.
const QString kEmptyMd5 = QStringLiteral("D41D8CD98F00B204E9800998ECF8427E");

} // namespace

TEST(MemIniFile, ReadAndWriteInMemory)
{
    MemIniFile ini;
    ini.WriteString(QStringLiteral("Geral"), QStringLiteral("Nome"), QStringLiteral("Empresa Ltda"));
    // Section and key names are matched without regard to case, so this adds to "Geral" instead of
    // making a second section.
    ini.WriteInteger(QStringLiteral("geral"), QStringLiteral("Versao"), 12);
    ini.WriteBool(QStringLiteral("Opcoes"), QStringLiteral("Ativo"), true);
    // Overwrites the value of "Nome" but keeps its first spelling and its place, as the two
    // listings below show.
    ini.WriteString(QStringLiteral("GERAL"), QStringLiteral("NOME"), QStringLiteral("Outra"));

    EXPECT_EQ(ini.ReadSections(), QStringList({QStringLiteral("Geral"), QStringLiteral("Opcoes")}));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Geral")), QStringList({QStringLiteral("Nome"), QStringLiteral("Versao")}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("geral"), QStringLiteral("nome"), QString()), QStringLiteral("Outra"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Geral"), QStringLiteral("Falta"), QStringLiteral("padrão")), QStringLiteral("padrão"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Geral"), QStringLiteral("Versao"), -1), 12);
    // "Outra" is not a number, so the default comes back as it would for a missing key.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Geral"), QStringLiteral("Nome"), -1), -1);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Opcoes"), QStringLiteral("Ativo"), false));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Opcoes"), QStringLiteral("Falta"), true));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("opcoes"), QStringLiteral("ativo")));

    // SetStrings replaces the whole contents: once N is erased below, the text is empty, so
    // "Geral" and "Opcoes" went away here.
    ini.SetStrings({QStringLiteral("[N]"), QStringLiteral("hex=0x1F"), QStringLiteral("dolar=$10"), QStringLiteral("zero=0")});
    // Both 0x and $ introduce hexadecimal: 0x1F is 31 and $10 is 16.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("N"), QStringLiteral("hex"), 0), 31);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("N"), QStringLiteral("dolar"), 0), 16);
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("N"), QStringLiteral("zero"), true));

    ini.DeleteKey(QStringLiteral("n"), QStringLiteral("HEX"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("N"), QStringLiteral("hex")));
    ini.EraseSection(QStringLiteral("n"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("N")));
    EXPECT_EQ(ini.iniText(), QString());
}

TEST(MemIniFile, ParsesLooseLinesIntoTheCanonicalForm)
{
    MemIniFile ini;
    // The comment, the pair before the first section and the blank line are dropped. "[um]"
    // reopens the first section, so c=3 lands under "[Um]" although "[Dois]" came in between.
    ini.SetStrings({QStringLiteral("; comentário"), QStringLiteral("antes=sem seção"), QStringLiteral("  [ Um ]  "),
                    QStringLiteral(" a = 1 "), QString(), QStringLiteral("linha solta"), QStringLiteral("[Dois]"),
                    QStringLiteral("b=x=y"), QStringLiteral("[um]"), QStringLiteral("c=3")});
    EXPECT_EQ(ini.iniText(), QStringLiteral("[Um]\r\na=1\r\nlinha solta\r\nc=3\r\n\r\n[Dois]\r\nb=x=y\r\n\r\n"));
    // A line is split at its first equals sign, and later ones belong to the value.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Dois"), QStringLiteral("b"), QString()), QStringLiteral("x=y"));
    // A line without an equals sign stays in the text but is not listed as a key.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Um")), QStringList({QStringLiteral("a"), QStringLiteral("c")}));
}

TEST(CriptoIniFile, AMissingFileIsWrittenWhenFreed)
{
    const QString path = pathOf("ParametroAssinador.INI");
    {
        TCriptoIniFile ini(path);
        EXPECT_TRUE(ini.ReadSections().isEmpty());
        ini.WriteString(QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("V"));
        // Writing a value changes memory only; the file appears when the object is freed at the
        // closing brace.
        EXPECT_FALSE(QFile::exists(path));
    }
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(lerArquivoDecifrado(path), QStringLiteral("[S]\r\nN=V\r\n\r\n"));
    EXPECT_EQ(rawBytes(path).size(), 12);
}

TEST(CriptoIniFile, NoSectionsWritesAnEmptyFile)
{
    const QString path = pathOf("vazio.ini");
    {
        TCriptoIniFile ini(path, QStringConverter::Utf8);
        EXPECT_EQ(ini.getCrcIni(), kEmptyMd5);
    }
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

TEST(CriptoIniFile, TheReaderComparesTheWritersDigest)
{
    const QString path = pathOf("pedido.ini");
    QString given;
    {
        TCriptoIniFile writer(path);
        writer.WriteString(QStringLiteral("Assinatura"), QStringLiteral("Arquivo"), QStringLiteral("/dados/SPED ação.txt"));
        writer.WriteInteger(QStringLiteral("Assinatura"), QStringLiteral("Linhas"), 1523);
        writer.WriteString(QStringLiteral("Certificado"), QStringLiteral("Serie"), QStringLiteral("00A1B2"));
        given = writer.getCrcIni();
        // The digest is taken over the plain text, not over the enciphered bytes.
        EXPECT_EQ(given, calculaHashTexto(0, writer.iniText()));
    }
    {
        TCriptoIniFile reader(path);
        // Equality needs the text to survive writing and reading unchanged, accented letters
        // included; a character lost on the way would change the digest.
        EXPECT_EQ(reader.getCrcIni(), given);
        EXPECT_EQ(reader.ReadInteger(QStringLiteral("assinatura"), QStringLiteral("linhas"), 0), 1523);
        EXPECT_EQ(reader.ReadString(QStringLiteral("Assinatura"), QStringLiteral("Arquivo"), QString()), QStringLiteral("/dados/SPED ação.txt"));
    }
    {
        TCriptoIniFile writer(path);
        given = writer.getCrcIni();
        writer.WriteBool(QStringLiteral("Assinatura"), QStringLiteral("Extra"), true); // after the digest was taken
    }
    // This reader lives to the end of the test. It sees the extra key, which the writer saved on
    // being freed, so the digest taken earlier no longer fits.
    TCriptoIniFile reader(path);
    EXPECT_NE(reader.getCrcIni(), given);
}

TEST(CriptoIniFile, ReadingAndFreeingRewritesTheCanonicalForm)
{
    const QString path = pathOf("estado.ini");
    // The input has bare line feeds, a comment, stray blanks, extra empty lines and no final line
    // end, so each of these has to be normalised.
    gravaArquivoTexto(cifraTexto(QStringLiteral("; gerado à mão\n[SP]\n  url = https://sp \n\n\n[RJ]\nurl=https://rj")), path);
    { TCriptoIniFile ini(path); }
    EXPECT_EQ(lerArquivoDecifrado(path), QStringLiteral("[SP]\r\nurl=https://sp\r\n\r\n[RJ]\r\nurl=https://rj\r\n\r\n"));
    const QByteArray once = rawBytes(path);
    { TCriptoIniFile ini(path); }
    // The canonical form is stable: reading and freeing once more must leave the same bytes, or
    // each opening would alter the file.
    EXPECT_EQ(rawBytes(path), once);
}

TEST(CriptoIniFile, DamagedFilesAreRefusedByTheDigest)
{
    const QString path = pathOf("danificado.ini");
    QString given;
    {
        TCriptoIniFile writer(path);
        for (int i = 0; i < 20; ++i)
            writer.WriteString(QStringLiteral("Itens"), QStringLiteral("Item%1").arg(i), QStringLiteral("valor número %1").arg(i));
        given = writer.getCrcIni();
    }
    // Cut short: the part that is left still parses, but its digest differs.
    QByteArray raw = rawBytes(path);
    // The bytes were read before this, because opening for writing empties the file.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(raw.left(raw.size() / 2 + 3));
    f.close();
    {
        TCriptoIniFile reader(path);
        EXPECT_NE(reader.getCrcIni(), given);
        EXPECT_LT(reader.ReadSection(QStringLiteral("Itens")).size(), 20);
    }

    // Bytes that were never enciphered by us decipher to garbage, which parses without harm.
    QByteArray junk;
    // As 131 is odd, the sequence runs through all 256 byte values before it repeats; it begins 7,
    // 138, 13.
    for (int i = 0; i < 3000; ++i)
        junk.append(static_cast<char>((i * 131 + 7) & 0xFF));
    // Freeing the reader above rewrote the file, so it is emptied again before the junk goes in.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(junk);
    f.close();
    TCriptoIniFile reader(path);
    EXPECT_NE(reader.getCrcIni(), given);
}

TEST(CriptoIniFile, AFailedWriteIsReportedNotLost)
{
    const QString path = pathOf("sem-pasta/pedido.ini");
    QStringList shown;
    // The handler holds a reference to the local list, so the previous one must be put back before
    // the test returns.
    const MessageHandler previous = setMessageHandler([&](const QString &m) { shown << m; });
    {
        auto ini = std::make_unique<TCriptoIniFile>(path);
        ini->WriteString(QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("V"));
        // An explicit UpdateFile throws and shows nothing. The destructor tries again, fails too
        // and goes through the handler instead, hence exactly one message below.
        EXPECT_THROW(ini->UpdateFile(), EInOutError);
        EXPECT_TRUE(shown.isEmpty());
    } // freeing does not throw; the user is told
    setMessageHandler(previous);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().contains(path));
}
