/*
 * Reads a Windows-1252 text file line by line through a block buffer, or gathers written lines in
 * a buffer, and can sort a file or append one to another. The constructor settles the mode and
 * open prepares the state for it. In reading, ReadLn takes bytes from fBlock at fBufP, and
 * fillBlock calls readBlock when the block is used up; SeekReg sets the same state to another
 * place. In writing, WriteLn collects lines that reach the file only when flushBuffer runs, so
 * Close or Sort is needed before others can see them all. Sort closes the file, replaces it and
 * opens it again.
 */
#include "util/file_text.h"

#include "platform/errors/errors.h"
#include "platform/text/win1252.h"
#include "util/file_routines.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

#include <algorithm>
#include <string_view>
#include <vector>

namespace tavir {

namespace {

Q_LOGGING_CATEGORY(lcFileText, TAVIR_LOG_CATEGORY)

constexpr qint64 kAppendChunk = 32768;
constexpr qsizetype kSortWriteChunk = 1 << 20;

[[noreturn]] void throwOpen(const QString &name, const QFileDevice &file)
{
    throw EInOutError(QStringLiteral("Não foi possível abrir o arquivo %1: %2").arg(name, file.errorString()));
}

[[noreturn]] void throwCreate(const QString &name, const QFileDevice &file)
{
    throw EInOutError(QStringLiteral("Não foi possível criar o arquivo %1: %2").arg(name, file.errorString()));
}

[[noreturn]] void throwRead(const QString &name, const QFileDevice &file)
{
    throw EInOutError(QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(name, file.errorString()));
}

[[noreturn]] void throwWrite(const QString &name, const QFileDevice &file)
{
    throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(name, file.errorString()));
}

// A line as a position in the file's bytes, without its break. It copies nothing, so it is valid
// only as long as those bytes are.
struct LineSpan
{
    qsizetype start;
    qsizetype length;
};

// The lines of the bytes, each break being CR LF, CR or LF; a final break opens no further line.
std::vector<LineSpan> splitLines(const QByteArray &data)
{
    std::vector<LineSpan> lines;
    const char *d = data.constData();
    const qsizetype n = data.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (d[i] != '\r' && d[i] != '\n')
            continue;
        lines.push_back({start, i - start});
        // CR LF counts as one break. "a", CR LF, "b", LF, LF, "c" gives the spans (0,1), (3,1),
        // (5,0) and (6,1); the empty line is kept.
        if (d[i] == '\r' && i + 1 < n && d[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.push_back({start, n - start});
    return lines;
}

// Sorts the file's lines (stable, byte order of the text from the 0-based column) into a new
// file that replaces the old one only when it is complete.
void sortFileLines(const QString &name, qsizetype column)
{
    QFile in(name);
    if (!in.open(QIODevice::ReadOnly))
        throwOpen(name, in);
    const QByteArray data = in.readAll();
    if (in.error() != QFileDevice::NoError)
        throwRead(name, in);
    in.close();

    std::vector<LineSpan> lines = splitLines(data);
    // The key is a view into data, so sorting moves only the spans. Bytes compare as unsigned,
    // which puts accented letters after plain ones. Lines that end at or before the column have an
    // empty key and come first, in their old order.
    const auto key = [&](const LineSpan &line) {
        return line.length > column ? std::string_view(data.constData() + line.start + column, line.length - column)
                                    : std::string_view();
    };
    std::stable_sort(lines.begin(), lines.end(),
                     [&](const LineSpan &a, const LineSpan &b) { return key(a) < key(b); });

    QSaveFile out(name);
    if (!out.open(QIODevice::WriteOnly))
        throwCreate(name, out);
    QByteArray chunk;
    chunk.reserve(kSortWriteChunk + 2);
    const auto writeChunk = [&] {
        if (out.write(chunk) != chunk.size())
            throwWrite(name, out);
        // resize(0) keeps the reserved memory for the next chunk.
        chunk.resize(0);
    };
    for (const LineSpan &line : lines) {
        chunk.append(data.constData() + line.start, line.length);
        // Each line is written with CR LF, whatever break it had, including a last line that had
        // none.
        chunk.append("\r\n", 2);
        // The chunk size is a threshold, not a limit: a chunk goes out after the line that reaches
        // it.
        if (chunk.size() >= kSortWriteChunk)
            writeChunk();
    }
    writeChunk();
    if (!out.commit())
        throwWrite(name, out);
}

} // namespace

TFileText::TFileText(const QString &aFileName, quint16 aMode) : fFileName(aFileName), fMode(aMode)
{
    if (aMode != fmRead && aMode != fmAppend && aMode != fmCreate)
        throw ERangeError(QStringLiteral("Modo de abertura inválido (%1) para o arquivo %2.").arg(aMode).arg(aFileName));
    // Appending to a missing file becomes creating it, so that its folder is created as well.
    if (fMode == fmAppend && !QFileInfo::exists(fFileName))
        fMode = fmCreate;
    if (fMode == fmCreate)
        criaDiretorio(QFileInfo(fFileName).absolutePath());
    open();
}

TFileText::~TFileText()
{
    // An exception must not leave a destructor, so a failed last write is only logged here. A
    // caller that has to know whether the last lines were written must call Close itself.
    try {
        Close();
    } catch (const TavirError &e) {
        qCWarning(lcFileText).noquote() << e.message();
    }
}

void TFileText::open()
{
    fFile.setFileName(fFileName);
    bool opened = false;
    switch (fMode) {
    case fmRead:
        opened = fFile.open(QIODevice::ReadOnly);
        break;
    case fmAppend:
        // Unbuffered, because fWriteBuf already collects the lines; a failed write then shows at
        // the call that made it.
        opened = fFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
        break;
    default:
        opened = fFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
        break;
    }
    if (!opened) {
        if (fMode == fmRead)
            throwOpen(fFileName, fFile);
        throwCreate(fFileName, fFile);
    }
    // The size at opening is taken as the end for reading; bytes added later are not seen until
    // the file is opened again.
    fSize = fFile.size();
    fBlock.clear();
    fBufP = 0;
    if (fMode == fmRead) {
        // Only reading starts the count again. In writing it goes on after Sort has reopened the
        // file.
        fRecNo = 0;
        fOffset = 0;
        fFilePosition = 0;
        fUltimoBlocoLido = false;
        readBlock();
    } else {
        fFilePosition = 0;
        fUltimoBlocoLido = true;
        fWriteBuf.reserve(kTamanhoBuffer);
    }
}

void TFileText::readBlock()
{
    const qint64 wanted = std::min<qint64>(kTamanhoBuffer, fSize - fFilePosition);
    // An error left from an earlier call would otherwise be taken for a failure of this read.
    fFile.unsetError();
    fBlock = wanted > 0 ? fFile.read(wanted) : QByteArray();
    if (fFile.error() != QFileDevice::NoError)
        throwRead(fFileName, fFile);
    fFilePosition += fBlock.size();
    fTamBuf = static_cast<int>(fBlock.size());
    // A read shorter than asked also counts as the end, so a file that has shrunk cannot keep
    // fillBlock looping.
    fUltimoBlocoLido = fFilePosition >= fSize || fBlock.size() < wanted;
    fBufP = 0;
}

bool TFileText::fillBlock()
{
    // A new block replaces fBlock, so pointers into the old one must not be used after this call.
    while (fBufP >= fBlock.size() && !fUltimoBlocoLido)
        readBlock();
    return fBufP < fBlock.size();
}

void TFileText::requireOpen(bool forReading) const
{
    if (!fFile.isOpen())
        throw EInOutError(QStringLiteral("O arquivo %1 não está aberto.").arg(fFileName));
    if (forReading && fMode != fmRead)
        throw EInOutError(QStringLiteral("O arquivo %1 foi aberto para gravação, não para leitura.").arg(fFileName));
    if (!forReading && fMode == fmRead)
        throw EInOutError(QStringLiteral("O arquivo %1 foi aberto para leitura, não para gravação.").arg(fFileName));
}

bool TFileText::Eof() const
{
    // This holds as soon as the last byte is taken, because ReadLn and SeekReg finish by loading
    // the next block when the current one is used up.
    return fMode != fmRead || (fUltimoBlocoLido && fBufP >= fBlock.size());
}

QString TFileText::ReadLn()
{
    requireOpen(true);
    // At the end the previous line is returned again, so callers must test Eof before each read.
    if (Eof())
        return fLine;
    // The offset is that of the byte just before the line, or 0 at the start of the file. In "ab",
    // CR LF, "cd" the second line starts at 4 and gets offset 3, the LF, which SeekReg then steps
    // over.
    fOffset = std::max<qint64>(0, fFilePosition - (fBlock.size() - fBufP) - 1);
    QByteArray line;
    for (;;) {
        // Taken anew on each pass, since fillBlock may have replaced the block. A line longer than
        // one block is collected piece by piece and converted to text only once it is complete.
        const char *d = fBlock.constData();
        const qsizetype n = fBlock.size();
        qsizetype i = fBufP;
        while (i < n && d[i] != '\r' && d[i] != '\n')
            ++i;
        line.append(d + fBufP, i - fBufP);
        fBufP = i;
        if (i < n) {
            const char breakChar = d[i];
            ++fBufP;
            // A CR LF pair may be cut by the end of the block.
            if (breakChar == '\r' && fillBlock() && fBlock.at(fBufP) == '\n')
                ++fBufP;
            break;
        }
        if (!fillBlock())
            break;
    }
    fillBlock();
    fLine = text::fromWin1252(line);
    // The length is in bytes as stored in the file, without the break.
    ftamLine = static_cast<int>(line.size());
    ++fRecNo;
    return fLine;
}

bool TFileText::SeekReg(qint64 pOffSet)
{
    requireOpen(true);
    // Offset 0 restarts the count even when the file is empty and the result is false. Other
    // offsets leave fRecNo as it was, so it no longer tells the line's place in the file.
    if (pOffSet == 0) {
        fRecNo = 0;
        fOffset = 0;
    }
    if (pOffSet < 0 || pOffSet >= fSize)
        return false;
    if (!fFile.seek(pOffSet))
        throwRead(fFileName, fFile);
    // readBlock reads from the device's position but works out the amount from fFilePosition, so
    // the two must agree.
    fFilePosition = pOffSet;
    fUltimoBlocoLido = false;
    readBlock();
    if (pOffSet > 0) {
        // The offset is the last byte of the previous line's break, or a byte inside a line:
        // go past the next line break.
        while (fillBlock() && fBlock.at(fBufP) != '\r' && fBlock.at(fBufP) != '\n')
            ++fBufP;
        // Steps over one break: the first byte is consumed within the test, and an LF only when it
        // follows a CR. The bounds are checked again in between because the pair may span two
        // blocks.
        if (fillBlock() && fBlock.at(fBufP++) == '\r' && fillBlock() && fBlock.at(fBufP) == '\n')
            ++fBufP;
        fillBlock();
    }
    // True means only that the offset lay inside the file; when no line follows it, Eof holds.
    return true;
}

bool TFileText::LocateReg(qint64 pOffSet)
{
    if (!SeekReg(pOffSet))
        return false;
    ReadLn();
    return true;
}

void TFileText::writeBytes(const QByteArray &bytes)
{
    if (fFile.write(bytes) != bytes.size())
        throwWrite(fFileName, fFile);
}

void TFileText::flushBuffer()
{
    if (fWriteBuf.isEmpty())
        return;
    // Once a write failed the buffer is dropped, so a later close cannot write part of it twice.
    const QByteArray pending = fWriteBuf;
    fWriteBuf.resize(0);
    writeBytes(pending);
}

void TFileText::WriteLn(const QString &pLine)
{
    requireOpen(false);
    QByteArray bytes = text::toWin1252(pLine);
    // The two extra bytes are for CR LF. With 10 bytes of room, a line of 8 still fits, while one
    // of 9 causes a flush first.
    if (kTamanhoBuffer - fWriteBuf.size() < bytes.size() + 2)
        flushBuffer();
    // A line too long for the whole buffer is written directly. The order is kept, because the
    // test above has already flushed the earlier lines.
    if (bytes.size() + 2 > kTamanhoBuffer) {
        bytes.append("\r\n", 2);
        writeBytes(bytes);
    } else {
        fWriteBuf.append(bytes);
        fWriteBuf.append("\r\n", 2);
    }
    // Lines still waiting in the buffer are counted too.
    ++fRecNo;
}

void TFileText::WriteStrings(const QStringList &pLines)
{
    for (const QString &line : pLines)
        WriteLn(line);
}

bool TFileText::Sort(int pPosition)
{
    if (!fFile.isOpen())
        throw EInOutError(QStringLiteral("O arquivo %1 não está aberto.").arg(fFileName));
    if (pPosition < 1)
        throw ERangeError(QStringLiteral("Coluna inválida (%1) para ordenar o arquivo %2.").arg(pPosition).arg(fFileName));
    // Buffered lines must be in the file before it is sorted, or they would be added after the
    // sorted ones.
    if (fMode != fmRead)
        flushBuffer();
    fFile.close();
    // Opening again in create mode would truncate the file that was just sorted.
    if (fMode == fmCreate)
        fMode = fmAppend;
    try {
        sortFileLines(fFileName, pPosition - 1);
    } catch (...) {
        // The file is opened again even after a failure, so the object stays usable, and the
        // caller still gets the sorting error.
        open();
        throw;
    }
    // In read mode this starts over at the first line.
    open();
    return true;
}

void TFileText::Close()
{
    if (!fFile.isOpen())
        return;
    if (fMode != fmRead) {
        try {
            flushBuffer();
        } catch (...) {
            // The file is closed even when the last write fails, so the destructor's Close finds
            // nothing left to do.
            fFile.close();
            throw;
        }
    }
    fFile.close();
}

void TFileText::AppendFile(const QString &pSource, const QString &pDest)
{
    QFile source(pSource);
    if (!source.open(QIODevice::ReadOnly))
        throwOpen(pSource, source);
    QFile dest(pDest);
    if (!dest.open(QIODevice::WriteOnly | QIODevice::Append))
        throwCreate(pDest, dest);
    const qint64 original = dest.size();
    // Only the bytes the source has now: appending a file to itself must end.
    qint64 remaining = source.size();
    try {
        while (remaining > 0) {
            const QByteArray chunk = source.read(std::min(kAppendChunk, remaining));
            if (source.error() != QFileDevice::NoError)
                throwRead(pSource, source);
            // The source has become shorter since its size was taken; what was copied so far
            // stays.
            if (chunk.isEmpty())
                break;
            // Flushing each chunk brings a write error out here, where the destination can still
            // be cut back to its original size.
            if (dest.write(chunk) != chunk.size() || !dest.flush())
                throwWrite(pDest, dest);
            remaining -= chunk.size();
        }
    } catch (...) {
        // Leave the destination as it was.
        dest.resize(original);
        throw;
    }
}

qint64 TFileText::FileSizeEx(const QString &pFileName)
{
    // The file is opened so that a missing one raises an error; its size alone would be reported
    // as 0.
    QFile file(pFileName);
    if (!file.open(QIODevice::ReadOnly))
        throwOpen(pFileName, file);
    return file.size();
}

TFileTextEnumerator TFileText::GetEnumerator()
{
    // The enumerator works on this object and goes on from the current line, not from the start,
    // so a loop uses up the reading position.
    return TFileTextEnumerator(this);
}

bool TFileTextEnumerator::MoveNext()
{
    // Tested first because ReadLn would repeat the last line at the end. A file opened for writing
    // yields no lines.
    if (FFileText->Eof())
        return false;
    FLine = FFileText->ReadLn();
    return true;
}

} // namespace tavir
