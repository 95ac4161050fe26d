#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

// A text file read or written line by line through a 131072-byte buffer. The file is
// Windows-1252; lines are written with CR LF and read with CR LF, CR or LF as line break.

namespace tavir {

class TFileTextEnumerator;

class TFileText
{
public:
    //! Opens for reading.
    static constexpr quint16 fmRead = 0;
    //! Opens for writing at the end; a missing file is created.
    static constexpr quint16 fmAppend = 1;
    //! Creates the file anew, with its folders.
    static constexpr quint16 fmCreate = 0xFF00;
    //! Bytes of one read block and of the write buffer.
    static constexpr int kTamanhoBuffer = 131072;

    //! Opens the file in the mode; raises EInOutError naming the file when it cannot be opened.
    TFileText(const QString &aFileName, quint16 aMode);
    //! Writes what is still buffered and closes the file; a failure there is only logged (call Close to see it).
    ~TFileText();
    TFileText(const TFileText &) = delete;
    TFileText &operator=(const TFileText &) = delete;

    //! The next line without its break; at the end of the file the last line again, uncounted.
    QString ReadLn();
    //! True when every line has been read (in the write modes always true).
    bool Eof() const;
    //! Adds the line and CR LF, writing the buffer out first when they do not fit in it.
    void WriteLn(const QString &pLine);
    //! WriteLn of every line, in order.
    void WriteStrings(const QStringList &pLines);
    //! Goes to the line after the byte at the offset (0: the first line); false at or beyond Size.
    bool SeekReg(qint64 pOffSet);
    //! SeekReg, then ReadLn when it succeeded.
    bool LocateReg(qint64 pOffSet);
    //! Sorts the lines by their text from the 1-based column and replaces the file atomically;
    //! create mode becomes append mode. Raises EInOutError (file left as it was) when it fails.
    bool Sort(int pPosition);
    //! Writes what is still buffered and closes the file, raising EInOutError when it cannot.
    void Close();

    //! Appends the bytes of the source file to the destination, which is created when missing.
    static void AppendFile(const QString &pSource, const QString &pDest);
    //! The size of the file in bytes; raises EInOutError when it cannot be opened.
    static qint64 FileSizeEx(const QString &pFileName);

    //! An enumerator over the remaining lines.
    TFileTextEnumerator GetEnumerator();

    //! The file's name as given.
    const QString &FileName() const { return fFileName; }
    //! The last line read.
    const QString &Line() const { return fLine; }
    //! The file's size when it was opened.
    qint64 Size() const { return fSize; }
    //! The size of the last line read, without its break.
    int RegSize() const { return ftamLine; }
    //! Lines read (read mode) or written (write modes) so far.
    qint64 RecNo() const { return fRecNo; }

protected:
    qint64 fRecNo = 0;
    qint64 fSize = 0;
    qint64 fFilePosition = 0; // bytes read from the file so far
    qint64 fOffset = 0;       // the byte before the first character of the last line read
    int fTamBuf = kTamanhoBuffer;
    int ftamLine = 0;
    QString fFileName;
    bool fUltimoBlocoLido = false;
    quint16 fMode = fmRead;
    QString fLine;

private:
    void open();
    void readBlock();
    bool fillBlock();
    void flushBuffer();
    void writeBytes(const QByteArray &bytes);
    void requireOpen(bool forReading) const;

    QFile fFile;
    QByteArray fBlock;     // the current read block
    qsizetype fBufP = 0;   // next byte of fBlock
    QByteArray fWriteBuf;  // lines waiting to be written
};

class TFileTextEnumerator
{
public:
    //! Enumerates the lines of the file, which it does not own.
    explicit TFileTextEnumerator(TFileText *aFileText) : FFileText(aFileText) {}
    //! Reads the next line into Current; false at the end of the file.
    bool MoveNext();
    //! The line MoveNext read.
    const QString &Current() const { return FLine; }

private:
    QString FLine;
    TFileText *FFileText;
};

} // namespace tavir
