/*
 * Archives are written with ZipWriter, or laid out entry by entry with rawZip when they must be
 * malformed, and read back with ZipReader; the unzip and zip programs serve as a second opinion on
 * the format. ZipWriter collects entries and reads their sources at close, so errors in a source
 * appear there, while bad names are refused on adding. After a failure the cases look at the
 * folder as well as the message, since neither a partial archive nor an extracted file may stay
 * behind. The small helpers build, read and list the files in the test's temporary folder.
 */
#include "platform/zip/zip_archive.h"
#include "platform/errors/errors.h"

#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/zip_bruto.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>

using tavir::zip::EZipError;
using tavir::zip::ZipLimits;
using tavir::zip::ZipReader;
using tavir::zip::ZipWriter;

namespace {

QString path(const QString &name)
{
    return QDir(tavir::test::tempDir()).filePath(name);
}

// Makes missing parent folders and replaces an earlier file. A failed ASSERT leaves just this
// helper, not the calling test, which goes on and fails later on the missing content.
void writeFile(const QString &file, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(data), data.size());
}

// A file that can't be opened gives the same empty array as an empty file, so a comparison of two
// results needs its own check that they are not empty.
QByteArray readFile(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The clock handed to ZipWriter, so the time stored in an archive does not depend on when the test
// runs.
QDateTime fixedTime()
{
    return QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30));
}

using tavir::test::RawEntry;
using tavir::test::rawZip;

// Hidden and system entries are listed too, so a temporary file left under a dotted name is
// caught. The list is also empty for a folder that does not exist.
QStringList everythingIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Returns standard output alone: unzip's complaints go to the error stream, and a program that did
// not start looks like empty output.
QString unzipOutput(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), args);
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// --- Writing ----------------------------------------------------------------------------------

TEST(ZipWriter, EntriesInTheGivenOrderUnderBareNames)
{
    // The order c, a, b is sorted neither by name nor by folder, so an archive that sorted its
    // entries would fail.
    writeFile(path(QStringLiteral("src/one/c.txt")), "ccc");
    writeFile(path(QStringLiteral("src/two/a.txt")), "a");
    writeFile(path(QStringLiteral("src/b.txt")), "bb");
    const QString archive = path(QStringLiteral("order.zip"));
    ZipWriter writer(archive, fixedTime);
    writer.addFile(path(QStringLiteral("src/one/c.txt")));
    writer.addFile(path(QStringLiteral("src/two/a.txt")));
    writer.addFile(path(QStringLiteral("src/b.txt")), QStringLiteral("Renomeado.txt"));
    writer.close();

    // -Z1 lists bare names, one to a line, in the order of the archive's directory.
    EXPECT_EQ(unzipOutput({QStringLiteral("-Z1"), archive}), QStringLiteral("c.txt\na.txt\nRenomeado.txt\n"));
    ZipReader reader(archive);
    EXPECT_EQ(reader.entryNames(),
              (QStringList{QStringLiteral("c.txt"), QStringLiteral("a.txt"), QStringLiteral("Renomeado.txt")}));
    // Entries are found whatever the case of the letters, while entryNames keeps the spelling they
    // were stored with.
    EXPECT_EQ(reader.readEntry(QStringLiteral("A.TXT")), QByteArray("a"));
    EXPECT_EQ(reader.readEntry(QStringLiteral("renomeado.txt")), QByteArray("bb"));
}

TEST(ZipWriter, SameFilesAndClockGiveTheSameBytes)
{
    const QString file = path(QStringLiteral("same/dados.txt"));
    writeFile(file, QByteArray(5000, 'x') + "fim");
    const auto build = [&](const QString &name, const tavir::zip::Clock &clock) {
        ZipWriter writer(path(name), clock);
        writer.addFile(file);
        writer.close();
        return readFile(path(name));
    };
    const QByteArray first = build(QStringLiteral("same1.zip"), fixedTime);
    // The file's own time and mode do not enter the archive.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // setFileTime works on an open file, hence the open without any write. The content stays the
    // same; just the time and the mode differ from the first build.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(1, 1)), QFileDevice::FileModificationTime);
    f.close();
    const QByteArray second = build(QStringLiteral("same2.zip"), fixedTime);
    // Two failed builds would both read as empty and compare equal.
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(first, second);
    // The same file with a clock one day ahead must differ, which shows that the clock does reach
    // the archive.
    const QByteArray later = build(QStringLiteral("same3.zip"), [] { return fixedTime().addDays(1); });
    EXPECT_NE(first, later);
    EXPECT_TRUE(unzipOutput({QStringLiteral("-Zl"), path(QStringLiteral("same1.zip"))})
                    .contains(QStringLiteral("24-Mar-15 10:20")));
}

TEST(ZipWriter, RefusesNamesWithFoldersAndDuplicates)
{
    ZipWriter writer(path(QStringLiteral("names.zip")), fixedTime);
    EXPECT_THROW(writer.addFile(path(QStringLiteral("x")), QStringLiteral("a/b")), EZipError);
    EXPECT_THROW(writer.addFile(path(QStringLiteral("x")), QStringLiteral("..")), EZipError);
    // The source x need not exist: sources are opened at close, which this case never calls. The
    // name is what is checked here, and A.TXT below clashes with a.txt because case is ignored.
    writer.addFile(path(QStringLiteral("x")), QStringLiteral("a.txt"));
    EXPECT_THROW(writer.addFile(path(QStringLiteral("y")), QStringLiteral("A.TXT")), EZipError);
}

TEST(ZipWriter, MissingSourceLeavesNoArchive)
{
    const QString archive = path(QStringLiteral("missing_source.zip"));
    ZipWriter writer(archive, fixedTime);
    // Adding a missing file is accepted; close is what raises, naming the file.
    writer.addFile(path(QStringLiteral("no/such/file.txt")));
    try {
        writer.close();
        FAIL() << "no error";
    } catch (const EZipError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("file.txt"))) << e.what();
    }
    EXPECT_FALSE(QFileInfo::exists(archive));
}

TEST(ZipWriter, PasswordUsesTheTraditionalCipher)
{
    const QString file = path(QStringLiteral("secret/Remessa.Txt"));
    writeFile(file, "conteúdo sigiloso");
    const QString archive = path(QStringLiteral("secret.zip"));
    ZipWriter writer(archive, fixedTime);
    // Letters outside ASCII make the password depend on its encoding: writer and reader must turn
    // it into the same bytes.
    writer.setPassword(QStringLiteral("senhação"));
    writer.addFile(file);
    writer.close();
    EXPECT_FALSE(readFile(archive).contains("sigiloso"));
    ZipReader reader(archive);
    try {
        reader.readEntry(QStringLiteral("Remessa.Txt"));
        FAIL() << "read without a password";
    } catch (const EZipError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("exige senha"))) << e.what();
    }
    reader.setPassword(QStringLiteral("errada"));
    try {
        reader.readEntry(QStringLiteral("Remessa.Txt"));
        FAIL() << "read with a wrong password";
    } catch (const EZipError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Senha incorreta para o arquivo compactado"))) << e.what();
    }
    const QString target = path(QStringLiteral("secret_out"));
    // extractTo meets the wrong password as well, and must not leave an empty or garbled
    // Remessa.Txt in the target.
    EXPECT_THROW(reader.extractTo(target), EZipError);
    EXPECT_TRUE(everythingIn(target).isEmpty());
    // The same reader is used throughout: earlier failures must not keep a corrected password from
    // working.
    reader.setPassword(QStringLiteral("senhação"));
    EXPECT_EQ(QString::fromUtf8(reader.readEntry(QStringLiteral("remessa.txt"))), QStringLiteral("conteúdo sigiloso"));
}

// The cipher's one-byte check lets about one wrong password in 256 through to the data: every one
// of many wrong passwords is still told as a wrong password, never as damage.
TEST(ZipReader, EveryWrongPasswordIsToldAsSuch)
{
    const QString file = path(QStringLiteral("muitas/Remessa.Txt"));
    writeFile(file, QByteArray("linha do arquivo de remessa\r\n").repeated(200));
    const QString archive = path(QStringLiteral("muitas.zip"));
    ZipWriter writer(archive, fixedTime);
    writer.setPassword(QStringLiteral("correta"));
    writer.addFile(file);
    writer.close();
    ZipReader reader(archive);
    int outrasMensagens = 0;
    // Of 2000 wrong passwords about 2000 / 256, near 8, pass the one-byte check and reach the
    // data. Fewer tries could miss that path altogether. Other messages are counted, so one
    // assertion at the end covers them all.
    for (int i = 0; i < 2000; ++i) {
        reader.setPassword(QStringLiteral("errada%1").arg(i));
        try {
            reader.readEntry(QStringLiteral("Remessa.Txt"));
            ADD_FAILURE() << "read with the wrong password " << i;
        } catch (const EZipError &e) {
            if (!e.message().startsWith(QStringLiteral("Senha incorreta para o arquivo compactado")))
                ++outrasMensagens;
        }
    }
    EXPECT_EQ(outrasMensagens, 0);
}

TEST(ZipWriter, TraditionalCipherOpensInUnzip)
{
    const QString file = path(QStringLiteral("tradicional/a.txt"));
    writeFile(file, "abc123");
    const QString archive = path(QStringLiteral("tradicional.zip"));
    ZipWriter writer(archive, fixedTime);
    writer.setPassword(QStringLiteral("segredo"));
    writer.addFile(file);
    writer.close();
    // -p sends the content alone to standard output. With the wrong password nothing may come out
    // there, and unzip's own message is not part of what unzipOutput returns.
    EXPECT_EQ(unzipOutput({QStringLiteral("-P"), QStringLiteral("segredo"), QStringLiteral("-p"), archive}),
              QStringLiteral("abc123"));
    EXPECT_EQ(unzipOutput({QStringLiteral("-P"), QStringLiteral("outra"), QStringLiteral("-p"), archive}), QString());
}

// --- Reading ----------------------------------------------------------------------------------

namespace {

// Gives `total` bytes of a scrambled counter in parts of at most `part` bytes; raises at read number `failAt`.
class CounterStream : public tavir::zip::ZipStream
{
public:
    // The counters are pointers because the writer takes over the stream; they belong to the test,
    // outlive the stream and can be shared by several. A failAt of -1 never matches, since reads
    // are counted from 1.
    CounterStream(qint64 total, qint64 part, int failAt, int *opens, int *closes)
        : m_total(total), m_part(part), m_failAt(failAt), m_opens(opens), m_closes(closes)
    {
    }
    void open() override
    {
        ++*m_opens;
        m_pos = 0;
    }
    qint64 read(char *data, qint64 max) override
    {
        // The count goes up before the comparison, so failAt 40 lets 39 reads through and raises
        // in the 40th without giving any bytes.
        if (++m_reads == m_failAt)
            throw tavir::TavirError(QStringLiteral("falha de leitura da tabela"));
        // The smallest of the caller's room, the part size and what is left; 0 marks the end. For
        // 3145745 bytes in parts of 70000, given room enough, 44 reads give 3080000 bytes, the
        // 45th gives 65745 and the next 0.
        const qint64 n = qMin(qMin(max, m_part), m_total - m_pos);
        for (qint64 i = 0; i < n; ++i)
            data[i] = byteAt(m_pos + i);
        m_pos += n;
        return n;
    }
    void close() override { ++*m_closes; }

    static QByteArray expected(qint64 total)
    {
        QByteArray b(total, Qt::Uninitialized);
        // Each byte depends on its position alone, so this matches what read gave in any split.
        // For i = 1, 2654435761 shifted right by 13 is 324027, whose low eight bits are 187.
        for (qint64 i = 0; i < total; ++i)
            b[i] = byteAt(i);
        return b;
    }
    // Bytes that do not compress much, the same at each position whatever the parts.
    static char byteAt(qint64 i) { return char((quint64(i) * 2654435761u >> 13) & 0xff); }

private:
    qint64 m_total, m_part, m_pos = 0;
    // m_reads is not reset by open, so failAt counts over the stream's whole life.
    int m_failAt, m_reads = 0;
    int *m_opens, *m_closes;
};

} // namespace

TEST(ZipWriter, StreamedEntriesAreReadOnceInOrderAndReadBackWhole)
{
    const QString archive = path(QStringLiteral("fluxo/dados.zip"));
    QDir().mkpath(QFileInfo(archive).absolutePath());
    writeFile(path(QStringLiteral("fluxo/pequeno.txt")), "arquivo comum");
    int opens = 0, closes = 0;
    ZipWriter w(archive);
    // A size that is no multiple of the part size, so the last read comes back short and its tail
    // must not be lost or padded.
    w.addStream(QStringLiteral("Grande.cds"), std::make_unique<CounterStream>(3 * 1024 * 1024 + 17, 70000, -1, &opens, &closes));
    w.addFile(path(QStringLiteral("fluxo/pequeno.txt")));
    // The first read already returns 0: the entry must still be stored, with no content.
    w.addStream(QStringLiteral("Vazio.cds"), std::make_unique<CounterStream>(0, 10, -1, &opens, &closes));
    // Refused for differing from Grande.cds in case alone. Its stream is never opened, so the
    // counts below stay at 2, one for each stream accepted; the plain file has no part in them.
    EXPECT_THROW(w.addStream(QStringLiteral("grande.CDS"), std::make_unique<CounterStream>(1, 1, -1, &opens, &closes)), EZipError);
    w.close();
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(closes, 2);
    ZipReader r(archive);
    EXPECT_EQ(r.entryNames(), (QStringList{QStringLiteral("Grande.cds"), QStringLiteral("pequeno.txt"), QStringLiteral("Vazio.cds")}));
    EXPECT_EQ(r.readEntry(QStringLiteral("grande.cds")), CounterStream::expected(3 * 1024 * 1024 + 17));
    EXPECT_EQ(r.readEntry(QStringLiteral("Vazio.cds")), QByteArray());
    EXPECT_EQ(r.readEntry(QStringLiteral("pequeno.txt")), QByteArray("arquivo comum"));
}

TEST(ZipWriter, AStreamThatFailsLeavesTheEarlierArchiveAsItWas)
{
    const QString archive = path(QStringLiteral("falha/dados.zip"));
    QDir().mkpath(QFileInfo(archive).absolutePath());
    // Not even a zip: the writer must leave these bytes alone until the new archive is complete.
    writeFile(archive, "o arquivo de antes");
    int opens = 0, closes = 0;
    ZipWriter w(archive);
    w.addStream(QStringLiteral("A.cds"), std::make_unique<CounterStream>(500000, 1000, -1, &opens, &closes));
    // A.cds is read to its end first; B.cds fails at its 40th read, after at most 39000 of 500000
    // bytes, when part of the new archive may already be written.
    w.addStream(QStringLiteral("B.cds"), std::make_unique<CounterStream>(500000, 1000, 40, &opens, &closes));
    try {
        w.close();
        FAIL() << "no error";
    } catch (const EZipError &e) {
        // The stream raises a TavirError; it leaves close as an EZipError that keeps the cause in
        // its text.
        EXPECT_TRUE(e.message().contains(QStringLiteral("falha de leitura da tabela"))) << e.message().toStdString();
    }
    // The stream that failed must be closed as well as the one that ended normally.
    EXPECT_EQ(opens, closes);
    EXPECT_EQ(readFile(archive), QByteArray("o arquivo de antes"));
    EXPECT_EQ(QDir(QFileInfo(archive).absolutePath()).entryList(QDir::Files), QStringList{QStringLiteral("dados.zip")});
}

TEST(ZipReader, ExtractsMatchingEntriesUnderTheirNewNamesAndReplacesOldFiles)
{
    const QString archive = path(QStringLiteral("members.zip"));
    writeFile(archive, rawZip({{"Remessa.Ind", "indice"}, {"pasta/Remessa.Zip", "interno", true}, {"pasta/", ""}}));
    const QString target = path(QStringLiteral("members_out"));
    writeFile(QDir(target).filePath(QStringLiteral("Remessa.Zip")), "antigo");
    ZipReader reader(archive);
    // The folder entry pasta/ is left out and pasta/Remessa.Zip appears under its bare name.
    EXPECT_EQ(reader.entryNames(), (QStringList{QStringLiteral("Remessa.Ind"), QStringLiteral("Remessa.Zip")}));
    // The pattern matches Remessa.Zip although the case differs; Remessa.Ind is not extracted. The
    // old file of that name, put there above, has to be replaced.
    const QStringList written = reader.extractTo(target, {QStringLiteral("*.zip")});
    EXPECT_EQ(written, QStringList{QDir(target).filePath(QStringLiteral("Remessa.Zip"))});
    EXPECT_EQ(readFile(QDir(target).filePath(QStringLiteral("Remessa.Zip"))), QByteArray("interno"));
    EXPECT_EQ(everythingIn(target), QStringList{QStringLiteral("Remessa.Zip")});

    // The rename gives the same name whatever the entry, so one Remessa.Txt joins the Remessa.Zip
    // of the first extraction.
    reader.extractTo(target, {}, [](const QString &) { return QStringLiteral("Remessa.Txt"); });
    EXPECT_EQ(everythingIn(target), (QStringList{QStringLiteral("Remessa.Txt"), QStringLiteral("Remessa.Zip")}));

    // A folder where the file goes: the system's reason in Portuguese, not the C library's English.
    const QString ocupado = path(QStringLiteral("members_folder"));
    // Writing a file below it makes Remessa.Zip a folder that is not empty, so the extracted file
    // can't take its place.
    writeFile(QDir(ocupado).filePath(QStringLiteral("Remessa.Zip/dentro.txt")), "x");
    try {
        reader.extractTo(ocupado, {QStringLiteral("*.zip")});
        ADD_FAILURE() << "extracted over a folder";
    } catch (const tavir::TavirError &e) {
        // Two wordings are accepted because the system may report either that the target is a
        // folder or that it is not empty.
        EXPECT_TRUE(e.message().contains(QStringLiteral("é uma pasta")) || e.message().contains(QStringLiteral("não está vazia")))
            << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(QStringLiteral("directory"), Qt::CaseInsensitive)) << e.message().toStdString();
    }
}

// One refused archive: the label names the case and its target folder, and the message is a part
// of the expected error text.
struct Hostile
{
    const char *label;
    std::vector<RawEntry> entries;
    const char *message;
    // Last, so that a case without caps of its own can leave it out and get the defaults.
    ZipLimits limits = {};
};

// Sets three caps and leaves the compression ratio at its default.
ZipLimits limits(qint64 entries, qint64 entrySize, qint64 total)
{
    ZipLimits l;
    l.maxEntries = entries;
    l.maxEntrySize = entrySize;
    l.maxTotalSize = total;
    return l;
}

TEST(ZipReader, HostileArchivesAreRefusedAndLeaveNothingBehind)
{
    // 8 MiB of one byte value, which deflate shrinks by far more than 200 to 1.
    const QByteArray zeros(8 << 20, '\0');
    // The caps are set so that just one of them is broken. For the total, two files of 600 bytes
    // pass the entry cap of 1000 but add up to 1200; for the count, three tiny entries meet a cap
    // of 2. The octal modes mark a symbolic link (0120777) and a character device (020644). The
    // name with a NUL has its length given, or it would end after its first letter.
    const std::vector<Hostile> cases = {
        {"parent folder", {{"../x", "fora"}}, "contém o nome de entrada inseguro \"../x\" (\"..\")"},
        {"parent folder inside", {{"a/../../x", "fora"}}, "(\"..\")"},
        {"absolute path", {{"/abs", "fora"}}, "\"/abs\" (caminho absoluto)"},
        {"backslash", {{"a\\b", "fora"}}, "(barra invertida)"},
        {"drive letter", {{"C:x.txt", "fora"}}, "(letra de unidade)"},
        {"NUL byte", {{QByteArray("a\0b", 3), "fora"}}, "(caractere nulo)"},
        {"symbolic link",
         {{"ok.txt", "ok"}, {"link", "/etc/passwd", false, 0120777}},
         "contém o link simbólico \"link\""},
        {"device", {{"dev", "", false, 020644}}, "não é um arquivo comum"},
        {"duplicate", {{"a.txt", "1"}, {"A.TXT", "2"}}, "contém a entrada \"A.TXT\" mais de uma vez"},
        {"duplicate across folders", {{"p/a.txt", "1"}, {"q/a.txt", "2"}}, "mais de uma vez"},
        {"declared size over the cap",
         {{"grande.txt", QByteArray(3000, 'g')}},
         "\"grande.txt\" maior do que o limite de 2000 bytes",
         limits(10, 2000, 100000)},
        {"total over the cap",
         {{"a.txt", QByteArray(600, 'a')}, {"b.txt", QByteArray(600, 'b')}},
         "descompactado ultrapassa o limite total de 1000 bytes",
         limits(10, 1000, 1000)},
        {"too many entries",
         {{"a", "1"}, {"b", "2"}, {"c", "3"}},
         "contém entradas demais (o limite é 2)",
         limits(2, 1000, 1000)},
        {"longer than its header",
         {{"longo.txt", QByteArray(1000, 'l'), true, 0100644, 10}},
         "\"longo.txt\" maior do que o tamanho declarado"},
        {"ratio bomb",
         {{"bomba.txt", zeros, true}},
         "\"bomba.txt\" com taxa de compressão acima do limite de 200 para 1"},
    };
    for (const Hostile &c : cases) {
        SCOPED_TRACE(c.label);
        const QString archive = path(QStringLiteral("hostile.zip"));
        writeFile(archive, rawZip(c.entries));
        const QString target =
            path(QStringLiteral("hostile_") + QString::fromLatin1(c.label).replace(QLatin1Char(' '), QLatin1Char('_')));
        // Made beforehand, so the empty listing below speaks of a folder that exists.
        QDir().mkpath(target);
        try {
            // Inside the try because an archive may be refused on opening or during extraction;
            // both count.
            ZipReader reader(archive, c.limits);
            reader.extractTo(target);
            FAIL() << "accepted";
        } catch (const EZipError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.what();
            EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(archive))) << e.what();
        }
        // Holds also where a good entry comes first, as ok.txt does before the link: nothing of it
        // may remain.
        EXPECT_TRUE(everythingIn(target).isEmpty()) << everythingIn(target).join(u' ').toStdString();
        // From the target, one level below the temporary folder, both ../x and a/../../x would
        // land here.
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("x"))));
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/abs")));
    }
}

TEST(ZipReader, AnEntryLongerThanItsHeaderIsRefusedInMemoryToo)
{
    const QString archive = path(QStringLiteral("longer.zip"));
    // The header declares 10 bytes for 100000 of content. extractTo is covered by the case above;
    // readEntry fills memory instead of a file and must keep the same bound.
    writeFile(archive, rawZip({{"longo.txt", QByteArray(100000, 'l'), true, 0100644, 10}}));
    ZipReader reader(archive);
    EXPECT_THROW(reader.readEntry(QStringLiteral("longo.txt")), EZipError);
}

TEST(ZipReader, SmallFilesOfRepeatedTextAreNoBomb)
{
    const QString archive = path(QStringLiteral("blanks.zip"));
    // 100000 blanks pass 200 to 1 once they are stored in fewer than 500 bytes, which deflate
    // manages easily. An output this small must be read all the same.
    writeFile(archive, rawZip({{"brancos.txt", QByteArray(100000, ' '), true}}));
    ZipReader reader(archive);
    EXPECT_EQ(reader.readEntry(QStringLiteral("brancos.txt")).size(), 100000);
}

TEST(ZipReader, ANonZipFileAndAMissingFileGiveTheirMessages)
{
    const QString text = path(QStringLiteral("capsula.ant"));
    writeFile(text, "Isto não é um arquivo compactado, mas o formato antigo da mídia.\r\n");
    try {
        ZipReader reader(text);
        FAIL() << "opened";
    } catch (const EZipError &e) {
        // Compared whole, since this text is what tells a user with old media why the file can't
        // be read.
        EXPECT_EQ(e.message(),
                  QStringLiteral("O arquivo %1 não é um arquivo compactado zip; mídias no formato compactado "
                                 "antigo não podem ser lidas por este programa")
                      .arg(QDir::toNativeSeparators(text)));
    }
    try {
        ZipReader reader(path(QStringLiteral("nada.zip")));
        FAIL() << "opened";
    } catch (const EZipError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Arquivo não encontrado: ") +
                                   QDir::toNativeSeparators(path(QStringLiteral("nada.zip"))));
    }
}

TEST(ZipReader, ArchivesOfAnotherProgramAreRead)
{
    // Info-ZIP's zip writes extra fields, a folder entry and the traditional cipher.
    const QString folder = path(QStringLiteral("infozip"));
    writeFile(folder + QStringLiteral("/sub/Remessa.Ind"), "indice\r\n");
    const QString archive = path(QStringLiteral("infozip.zip"));
    QProcess zip;
    // Run from inside the folder, so the entries are stored as sub/... and not under the full
    // temporary path.
    zip.setWorkingDirectory(folder);
    zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-P"),
                                      QStringLiteral("segredo"), archive, QStringLiteral("sub")});
    ASSERT_TRUE(zip.waitForFinished(30000));
    ASSERT_EQ(zip.exitCode(), 0);
    ZipReader reader(archive);
    // The names are listed before any password is set: this cipher covers the content of entries,
    // not the directory.
    EXPECT_EQ(reader.entryNames(), QStringList{QStringLiteral("Remessa.Ind")});
    reader.setPassword(QStringLiteral("segredo"));
    EXPECT_EQ(reader.readEntry(QStringLiteral("remessa.ind")), QByteArray("indice\r\n"));
}

TEST(ZipReader, AMissingEntryIsNamed)
{
    const QString archive = path(QStringLiteral("one.zip"));
    writeFile(archive, rawZip({{"a.txt", "a"}}));
    ZipReader reader(archive);
    try {
        reader.readEntry(QStringLiteral("b.txt"));
        FAIL();
    } catch (const EZipError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("não contém a entrada \"b.txt\""))) << e.what();
    }
}

TEST(ZipLimits, ReadFromSettings)
{
    QSettings settings(path(QStringLiteral("limites.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Zip/MaxEntradas"), 5);
    settings.setValue(QStringLiteral("Zip/MaxTaxaCompressao"), 50);
    // Not a number, so the cap must fall back to its default instead of becoming 0. The entry size
    // is not set at all and must do the same.
    settings.setValue(QStringLiteral("Zip/MaxTamanhoTotal"), QStringLiteral("abc"));
    const ZipLimits l = ZipLimits::fromSettings(settings);
    EXPECT_EQ(l.maxEntries, 5);
    EXPECT_EQ(l.maxRatio, 50);
    // Compared with a fresh ZipLimits, so a change of the defaults does not break the case.
    EXPECT_EQ(l.maxTotalSize, ZipLimits().maxTotalSize);
    EXPECT_EQ(l.maxEntrySize, ZipLimits().maxEntrySize);
}

} // namespace
