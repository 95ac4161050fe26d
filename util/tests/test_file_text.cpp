/*
 * Checks a line-based text file type against real files in a temporary folder: reading, seeking,
 * writing, appending, sorting and the errors it raises. Input goes to disk as raw bytes through
 * QFile, and what TFileText writes is compared as raw bytes too, so a mistake shared by its reader
 * and its writer would still show. Written lines gather in a buffer first, so a test that wants
 * the final content closes or destroys the writer before looking. Table tests reuse one path and
 * rewrite it for each row.
 */
#include "util/file_text.h"

#include "frozen_path.h"
#include "platform/errors/errors.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace test_file_text {

using namespace tavir;

namespace {

// Sizes in the tests are derived from the buffer size, so the edge cases stay on the edge if that
// size changes.
constexpr int kBlock = TFileText::kTamanhoBuffer;

QString tmp(const QString &relative)
{
    return test::tempDir() + QLatin1Char('/') + relative;
}

// Truncates, so a shorter row leaves no tail of the row before it. A failed ASSERT returns from
// this helper alone; the calling test goes on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The marker text keeps a missing file apart from an empty one, which reads as an empty array.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}

// A new QFileInfo for each call avoids a cached size. Lines still held in a writer's buffer are
// not counted, which is what the buffer test relies on.
qint64 sizeOnDisk(const QString &path)
{
    return QFileInfo(path).size();
}

// Exposes the offset the reader records for each line.
struct OffsetProbe : TFileText
{
    using TFileText::TFileText;
    qint64 offset() const { return fOffset; }
};

struct ReadResult
{
    QStringList lines;
    std::vector<qint64> offsets;
};

// Eof is asked before each read, so an empty file gives no lines. The offset is taken after ReadLn
// because it belongs to the line just read; lines[i] and offsets[i] go together.
ReadResult readAll(OffsetProbe &file)
{
    ReadResult r;
    while (!file.Eof()) {
        r.lines.append(file.ReadLn());
        r.offsets.push_back(file.offset());
    }
    return r;
}

} // namespace

TEST(FileText, ReadsEveryKindOfLineBreak)
{
    struct Row { const char *name; QByteArray bytes; QStringList lines; };
    const Row rows[] = {
        {"CR LF", "um\r\ndois\r\n", {QStringLiteral("um"), QStringLiteral("dois")}},
        {"LF", "um\n\ndois\n", {QStringLiteral("um"), QString(), QStringLiteral("dois")}},
        {"CR", "um\r\rdois\r", {QStringLiteral("um"), QString(), QStringLiteral("dois")}},
        {"mixed", "a\r\n\nb\r\rc\n\r\nd", {QStringLiteral("a"), QString(), QStringLiteral("b"), QString(),
                                           QStringLiteral("c"), QString(), QStringLiteral("d")}},
        {"no final break", "|0000|Ação €", {QStringLiteral("|0000|Ação €")}},
        {"blank lines only", "\r\n\r\n", {QString(), QString()}},
        {"empty", "", {}},
    };
    const QString path = tmp(QStringLiteral("quebras.txt"));
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        QByteArray bytes = r.bytes;
        // The source text is UTF-8 while the file is read as Windows-1252, so the accented sample
        // is swapped for its single-byte form. Rows without that sample stay as they are.
        bytes.replace("Ação €", "A\xe7\xe3o \x80");
        writeBytes(path, bytes);
        OffsetProbe file(path, TFileText::fmRead);
        // Size counts bytes, line breaks included, not characters or lines.
        EXPECT_EQ(file.Size(), bytes.size());
        EXPECT_EQ(readAll(file).lines, r.lines);
        EXPECT_EQ(file.RecNo(), r.lines.size());
        if (!r.lines.isEmpty()) {
            EXPECT_EQ(file.RegSize(), r.lines.last().size());
            // At the end the last line comes again and is not counted.
            EXPECT_EQ(file.ReadLn(), r.lines.last());
            EXPECT_EQ(file.RecNo(), r.lines.size());
        }
        EXPECT_TRUE(file.Eof());
    }
}

TEST(FileText, LinesAcrossBlocksAndSeekingBackToThem)
{
    // Two bytes short of a block, so the bytes added next choose what falls on the edge. With
    // "\r\n" the break fills the block; with "x\r\n" the CR is the block's last byte and the LF
    // the first of the next, and the pair must still count as one break.
    const QByteArray a(kBlock - 2, 'a');
    struct Row { const char *name; QByteArray bytes; };
    const Row rows[] = {
        {"CR LF ends the block", a + "\r\nb\r\n"},
        {"CR LF cut by the block", a + "x\r\nb"},
        {"LF opens the next block", a + "xy\n\nc"},
        {"CR then CR across the block", a + "x\r\rz\r"},
        {"exactly one block", a + "\r\n"},
        {"line over three blocks", QByteArray(3 * kBlock + 17, 'l') + "\r\nfim\r\n" + a + "\r\nz"},
    };
    const QString path = tmp(QStringLiteral("blocos.txt"));
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        writeBytes(path, r.bytes);
        QStringList expected;
        // CR LF has to be replaced before the lone CR, or each pair would turn into two breaks and
        // add an empty line.
        for (const QByteArray &line : QByteArray(r.bytes).replace("\r\n", "\n").replace('\r', '\n').split('\n'))
            expected.append(QString::fromLatin1(line));
        // Splitting "a\n" gives "a" and an empty piece. A final break ends the last line and does
        // not open another, so that piece is dropped.
        if (r.bytes.endsWith('\n') || r.bytes.endsWith('\r'))
            expected.removeLast();

        OffsetProbe file(path, TFileText::fmRead);
        const ReadResult read = readAll(file);
        ASSERT_EQ(read.lines, expected);
        EXPECT_EQ(file.RegSize(), expected.last().size());

        // Every recorded offset leads back to its line.
        for (int i = int(expected.size()) - 1; i >= 0; --i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(file.LocateReg(read.offsets[i]));
            EXPECT_EQ(file.Line(), expected[i]);
        }
    }
}

TEST(FileText, SeekReg)
{
    const QString path = tmp(QStringLiteral("busca.txt"));
    writeBytes(path, "abc\r\n\r\nde\nf\rgh");
    OffsetProbe file(path, TFileText::fmRead);
    const ReadResult read = readAll(file);
    // Apart from the first line, the recorded offset is that of the byte just before the line, the
    // last one of the previous break. Here "abc" CR LF takes bytes 0 to 4, so the empty line that
    // starts at 5 is recorded as 4. Seeking to such an offset moves on to the line after it; 0
    // gives the first line itself.
    EXPECT_EQ(read.offsets, (std::vector<qint64>{0, 4, 6, 9, 11}));

    // An offset inside a line goes on to the next line.
    ASSERT_TRUE(file.LocateReg(8));
    EXPECT_EQ(file.Line(), QStringLiteral("f"));
    // The file has 14 bytes, numbered 0 to 13, so 14 is already outside, just as -1 is.
    EXPECT_FALSE(file.SeekReg(14));
    EXPECT_FALSE(file.SeekReg(-1));

    // SeekReg only places the reader: the count returns to 0 and the following ReadLn delivers the
    // line.
    ASSERT_TRUE(file.SeekReg(0));
    EXPECT_EQ(file.RecNo(), 0);
    EXPECT_EQ(file.ReadLn(), QStringLiteral("abc"));
    EXPECT_EQ(file.RecNo(), 1);
}

TEST(FileText, WritesWindows1252LinesWithCrLf)
{
    // Neither folder is made by the test, so create mode has to make the whole path.
    const QString path = tmp(QStringLiteral("nova/pasta/saida.txt"));
    {
        TFileText file(path, TFileText::fmCreate);
        file.WriteLn(QStringLiteral("|0000|Ação|"));
        file.WriteStrings({QString(), QStringLiteral("€ fim")});
        // WriteStrings counts each string as a line, the empty one included: one from WriteLn and
        // two from the list.
        EXPECT_EQ(file.RecNo(), 3);
        EXPECT_TRUE(file.Eof());
    }
    EXPECT_EQ(readBytes(path), QByteArray("|0000|A\xe7\xe3o|\r\n\r\n\x80 fim\r\n"));

    // Create mode starts the file anew.
    { TFileText file(path, TFileText::fmCreate); }
    EXPECT_EQ(readBytes(path), QByteArray());
}

TEST(FileText, TheBufferIsWrittenOnlyWhenTheNextLineDoesNotFit)
{
    struct Row { int extra; qint64 onDiskAfterSecondLine; };
    const Row rows[] = {{0, 0}, {1, 102}}; // 0: the line fills the buffer exactly
    const QString path = tmp(QStringLiteral("buffer.txt"));
    for (const Row &r : rows) {
        SCOPED_TRACE(r.extra);
        const QString first(100, QLatin1Char('p'));
        // The first line takes 100 + 2 bytes. The second takes kBlock - 102 + extra with its CR
        // LF, so both together need kBlock + extra. With extra 0 they fit and nothing is on disk
        // yet; with extra 1 the first line's 102 bytes go out to make room.
        const QString second(kBlock - 102 - 2 + r.extra, QLatin1Char('s'));
        {
            TFileText file(path, TFileText::fmCreate);
            file.WriteLn(first);
            file.WriteLn(second);
            EXPECT_EQ(sizeOnDisk(path), r.onDiskAfterSecondLine);
            file.WriteLn(QStringLiteral("t"));
            // With extra 0 the buffer is full, so the three bytes of "t" and its break force the
            // first write.
            EXPECT_GT(sizeOnDisk(path), 0);
        }
        EXPECT_EQ(readBytes(path), (first + QStringLiteral("\r\n") + second + QStringLiteral("\r\nt\r\n")).toLatin1());
    }

    // A line longer than the whole buffer is written whole.
    const QString huge(kBlock + 5000, QLatin1Char('h'));
    {
        TFileText file(path, TFileText::fmCreate);
        // The short line is still in the buffer when the huge one arrives, so it has to reach the
        // disk first for the order to hold.
        file.WriteLn(QStringLiteral("antes"));
        file.WriteLn(huge);
        file.WriteLn(QStringLiteral("depois"));
    }
    TFileText file(path, TFileText::fmRead);
    EXPECT_EQ(file.ReadLn(), QStringLiteral("antes"));
    EXPECT_EQ(file.ReadLn(), huge);
    EXPECT_EQ(file.ReadLn(), QStringLiteral("depois"));
    EXPECT_TRUE(file.Eof());
}

TEST(FileText, AppendCreatesAMissingFileAndItsFolder)
{
    const QString path = tmp(QStringLiteral("ainda/nao/existe.txt"));
    {
        TFileText file(path, TFileText::fmAppend);
        file.WriteLn(QStringLiteral("1"));
    }
    {
        TFileText file(path, TFileText::fmAppend);
        // Size sees the "1" and its CR LF left by the first writer, while RecNo below counts from
        // the opening and ignores lines that were already there.
        EXPECT_EQ(file.Size(), 3);
        file.WriteLn(QStringLiteral("2"));
        EXPECT_EQ(file.RecNo(), 1);
    }
    EXPECT_EQ(readBytes(path), QByteArray("1\r\n2\r\n"));
}

TEST(FileText, SortOrdersFromTheColumnAndKeepsTheFileUsable)
{
    const QString path = tmp(QStringLiteral("ordena.txt"));

    // Read mode: any line break in, CR LF out; reading starts again at the top.
    writeBytes(path, "c\r\nb\na\r");
    // The group right is set so that the check after the sort can tell whether the file kept its
    // permissions.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    {
        TFileText file(path, TFileText::fmRead);
        // One line is read first, so the zero count after the sort shows a real return to the top.
        EXPECT_EQ(file.ReadLn(), QStringLiteral("c"));
        EXPECT_TRUE(file.Sort(1));
        EXPECT_EQ(file.RecNo(), 0);
        EXPECT_EQ(file.ReadLn(), QStringLiteral("a"));
    }
    EXPECT_EQ(readBytes(path), QByteArray("a\r\nb\r\nc\r\n"));
    // QFile also reports the rights of the current user, here the owner, so the User flags are
    // expected although only Owner and Group were set.
    EXPECT_EQ(QFile::permissions(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);

    // From column 3: shorter lines have an empty key; equal keys keep their order.
    writeBytes(path, "x|b\r\ny|a\r\nz\r\nw|a\r\n\xc7|\xe3\r\n");
    { TFileText(path, TFileText::fmRead).Sort(3); }
    EXPECT_EQ(readBytes(path), QByteArray("z\r\ny|a\r\nw|a\r\nx|b\r\n\xc7|\xe3\r\n"));

    // Create mode: the sorted lines stay and later lines follow them, nothing twice.
    {
        TFileText file(path, TFileText::fmCreate);
        file.WriteStrings({QStringLiteral("3 c"), QStringLiteral("1 a"), QStringLiteral("2 b")});
        // The three lines may still be in the buffer, so the sort has to take them in as well.
        // Writing then goes on at the end, and the count continues from 3 to 4.
        EXPECT_TRUE(file.Sort(1));
        file.WriteLn(QStringLiteral("0 z"));
        EXPECT_EQ(file.RecNo(), 4);
    }
    EXPECT_EQ(readBytes(path), QByteArray("1 a\r\n2 b\r\n3 c\r\n0 z\r\n"));

    {
        TFileText file(path, TFileText::fmRead);
        // Column 0 does not exist. The range error has to come before the file is touched, as the
        // check below shows.
        EXPECT_THROW(file.Sort(0), ERangeError);
    }
    EXPECT_EQ(readBytes(path), QByteArray("1 a\r\n2 b\r\n3 c\r\n0 z\r\n"));
}

TEST(FileText, AFailedSortLeavesTheFileAsItWas)
{
    const QString dir = tmp(QStringLiteral("trancada"));
    const QString path = dir + QStringLiteral("/lista.txt");
    ASSERT_TRUE(QDir().mkpath(dir));
    TFileText file(path, TFileText::fmCreate);
    file.WriteStrings({QStringLiteral("b"), QStringLiteral("a")});

    // With the folder unwritable the sort cannot replace the file. The lines and the open writer
    // have to survive that.
    FrozenPath frozen(dir);
    if (!frozen.frozen())
        GTEST_SKIP() << "no way to make a folder unwritable here";
    try {
        file.Sort(1);
        ADD_FAILURE() << "no error";
    } catch (const EInOutError &e) {
        EXPECT_TRUE(e.message().contains(path));
    }
    frozen.release();
    // Both lines were written without a Close, yet they are on disk in their first order: the
    // failed sort has already emptied the buffer.
    EXPECT_EQ(readBytes(path), QByteArray("b\r\na\r\n"));

    // The file is open again, now appending.
    file.WriteLn(QStringLiteral("c"));
    // The writer lives until the end of the test, so Close is what brings "c" to the disk before
    // the comparison.
    file.Close();
    EXPECT_EQ(readBytes(path), QByteArray("b\r\na\r\nc\r\n"));
}

TEST(FileText, AppendFileAndFileSizeEx)
{
    struct Row { const char *name; qint64 destBytes; qint64 sourceBytes; };
    // A destination size of -1 means that no file is there and AppendFile has to create it; 0 or
    // more is the length of its earlier content.
    const Row rows[] = {{"missing destination", -1, 100}, {"empty source", 10, 0},
                        {"exact chunks", 5, 65536}, {"several chunks", 7, 100001}};
    const QString source = tmp(QStringLiteral("origem.bin"));
    const QString dest = tmp(QStringLiteral("destino.bin"));
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        QByteArray src(r.sourceBytes, '\0');
        // The pattern repeats every 251 bytes, which does not divide a power of two, so a chunk
        // copied twice, skipped or swapped would change the result.
        for (qint64 i = 0; i < r.sourceBytes; ++i)
            src[i] = char(i * 7 % 251);
        writeBytes(source, src);
        QFile::remove(dest);
        const QByteArray before(r.destBytes < 0 ? 0 : r.destBytes, 'd');
        if (r.destBytes >= 0)
            writeBytes(dest, before);
        TFileText::AppendFile(source, dest);
        EXPECT_EQ(readBytes(dest), before + src);
        EXPECT_EQ(TFileText::FileSizeEx(dest), before.size() + src.size());
    }

    // Appending a file to itself doubles it once and ends.
    writeBytes(source, QByteArray(40000, 'q'));
    // The copy has to stop at the 40000 bytes present at the start; reading until the end would
    // chase its own output.
    TFileText::AppendFile(source, source);
    EXPECT_EQ(TFileText::FileSizeEx(source), 80000);

    const QString missing = tmp(QStringLiteral("nao_existe.bin"));
    // First the source is missing, then the destination's folder. AppendFile creates a file but no
    // folder, unlike append mode, and the message has to name the path that failed.
    for (const auto &call : {std::pair{missing, dest}, std::pair{source, tmp(QStringLiteral("sem/pasta.bin"))}}) {
        try {
            TFileText::AppendFile(call.first, call.second);
            ADD_FAILURE() << "no error";
        } catch (const EInOutError &e) {
            EXPECT_TRUE(e.message().contains(call.first == missing ? missing : call.second));
        }
    }
    EXPECT_THROW(TFileText::FileSizeEx(missing), EInOutError);
}

TEST(FileText, Enumerator)
{
    const QString path = tmp(QStringLiteral("enum.txt"));
    writeBytes(path, "um\r\ndois\ntr\xeas");
    TFileText file(path, TFileText::fmRead);
    TFileTextEnumerator lines = file.GetEnumerator();
    QStringList seen;
    while (lines.MoveNext())
        seen.append(lines.Current());
    EXPECT_EQ(seen, (QStringList{QStringLiteral("um"), QStringLiteral("dois"), QStringLiteral("três")}));
    // The enumerator reads through the file object itself, so its lines move the file's own count.
    EXPECT_EQ(file.RecNo(), 3);
}

TEST(FileText, BadFilesAndModesAreReported)
{
    const QString missing = tmp(QStringLiteral("nao_existe.txt"));
    try {
        TFileText file(missing, TFileText::fmRead);
        ADD_FAILURE() << "no error";
    } catch (const EInOutError &e) {
        EXPECT_TRUE(e.message().contains(missing));
    }
    // A plain file takes the place where the folder would have to be, so create mode cannot make
    // the path.
    writeBytes(tmp(QStringLiteral("arquivo")), "x");
    EXPECT_THROW(TFileText(tmp(QStringLiteral("arquivo/sub.txt")), TFileText::fmCreate), EInOutError);
    // The file is missing as well, but a mode outside the known ones is reported as a range error,
    // not as a failure to open.
    EXPECT_THROW(TFileText(missing, 2), ERangeError);

    writeBytes(missing, "linha\r\n");
    TFileText reading(missing, TFileText::fmRead);
    EXPECT_THROW(reading.WriteLn(QStringLiteral("x")), EInOutError);
    TFileText writing(tmp(QStringLiteral("saida.txt")), TFileText::fmCreate);
    EXPECT_THROW(writing.ReadLn(), EInOutError);
    writing.Close();
    EXPECT_THROW(writing.WriteLn(QStringLiteral("x")), EInOutError);
}

TEST(FileText, AFailedWriteIsReportedByClose)
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    // On Linux this device opens normally and refuses each write as if the disk were full. The
    // short line only enters the buffer, so the error cannot show before Close.
    TFileText file(QStringLiteral("/dev/full"), TFileText::fmCreate);
    file.WriteLn(QStringLiteral("perdida"));
    try {
        file.Close();
        ADD_FAILURE() << "no error";
    } catch (const EInOutError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("/dev/full")));
    }
    // After the reported failure the file counts as closed, and a second Close does not try the
    // lost line again.
    EXPECT_NO_THROW(file.Close());

    TFileText direct(QStringLiteral("/dev/full"), TFileText::fmCreate);
    // With its CR LF the line is two bytes longer than the buffer, so it goes straight to the
    // device and WriteLn itself has to raise the error.
    EXPECT_THROW(direct.WriteLn(QString(kBlock, QLatin1Char('x'))), EInOutError);
}

} // namespace test_file_text
