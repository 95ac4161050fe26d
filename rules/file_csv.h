#pragma once

#include "platform/errors/errors.h"
#include "platform/text/utf8.h"

#include <QByteArray>
#include <QChar>
#include <QFile>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <vector>

// Readers of delimited record lines ("|0000|a|b|"), from a file or from a string list. A reader
// splits each line into fields at its separator and remembers the line's first and last
// character, its 1-based number and where it starts. The file reader works on blocks of
// 131072 bytes and decodes only what it stores (Windows-1252, one byte one character).
//
// Line breaks: CR LF, a lone LF and a lone CR each end exactly one line; a NUL byte is data.
//
// Derived readers take the fields as they are split through the protected hooks:
//  - field 1 (the record id) goes to registroLido(), whose default decodes it into the reader's
//    field array, then calls idRegistroLido();
//  - fields 2 and up go to armazenaCampo() (the default keeps them in the field array), or to a
//    sink of the reader's own given to splitLineCom() (rules/file_csv_p.h).
// ReadLn always consumes the whole line: a failure while splitting (too many fields, or an
// exception raised by a hook) is raised only after the line break has been consumed, so the
// next ReadLn starts at the next line. Hooks are not called again for the rest of that line.

namespace tavir {

//! The field values of a line, indexed by position (position 0 is never filled).
using TArrStr = std::vector<QString>;

//! A line with more fields than the reader accepts, or a field position outside the reader's
//! array: "Quantidade máxima de campos no registro é: <max>\r\n. Indice procurado: <i>".
class EQuantidadeMaximaCampos : public TavirError
{
public:
    EQuantidadeMaximaCampos(int pMaximo, qint64 pIndice);
    //! The highest field position the reader accepts.
    int Maximo() const { return m_maximo; }
    //! The position asked for (or the count reached).
    qint64 Indice() const { return m_indice; }

private:
    int m_maximo;
    qint64 m_indice;
};

//! A line longer than any record line may be: "A linha tem mais de <n> bytes ...".
class ELinhaMuitoLonga : public TavirError
{
public:
    explicit ELinhaMuitoLonga(qint64 pMaximo);
};

//! Base of the line readers.
class TFileCSV
{
public:
    //! A reader with pMaxFields positions in its field array (so pMaxFields - 1 fields a line).
    TFileCSV(QChar pSeparator, int pMaxFields);
    virtual ~TFileCSV();
    TFileCSV(const TFileCSV &) = delete;
    TFileCSV &operator=(const TFileCSV &) = delete;

    //! Fields split from the current line.
    int FieldCount() const { return fFieldCount; }
    //! The first byte of the current line that no record file may carry (NUL, a control character
    //! other than the line break, DEL, a byte Windows-1252 leaves undefined), -1 when none; and
    //! the position of the field that holds it.
    //! The file is written in UTF-8, not in Windows-1252, and this line is where that shows first
    //! (its first multi-byte sequence, or the byte-order mark).
    bool LinhaTextoUtf8() const { return fLinhaTextoUtf8; }
    int ByteProibido() const { return fByteProibido; }
    int CampoByteProibido() const { return fCampoByteProibido; }
    //! Whether a record file may not carry the byte.
    static constexpr bool byteProibido(unsigned char b)
    {
        return (b < 0x20 && b != '\r' && b != '\n') || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
    }
    //! First character of the current line; NUL for a line without characters.
    QChar FirstCharLine() const { return fFirstCharLine; }
    void setFirstCharLine(QChar pChar) { fFirstCharLine = pChar; }
    //! Last character of the current line before its break; NUL for a line without characters.
    QChar LastCharLine() const { return FLastCharLine; }
    void setLastCharLine(QChar pChar) { FLastCharLine = pChar; }
    //! Lines read so far (the 1-based number of the current line).
    qint64 RecNo() const { return fRecNo; }
    //! Bytes of the file, or characters of the list (each line counted with a 2-character break).
    quint64 Size() const { return fSize; }
    //! Characters of the current line without its line break.
    qint64 RegSize() const { return fRegSize; }
    //! The field separator.
    QChar Separator() const { return fSeparator; }
    //! The highest field position accepted (fields a line may hold).
    int MaxFields() const { return fMaxFields; }
    //! Field pIndex of the current line; empty beyond FieldCount; raises EQuantidadeMaximaCampos
    //! for a position below 0 or above MaxFields.
    QString FieldValue(int pIndex) const { return getFieldValue(pIndex); }
    //! Copies the field array (positions 0..MaxFields; those beyond FieldCount are empty).
    void copyFieldsTo(TArrStr &pDest) const;

    //! The FieldValue getter.
    virtual QString getFieldValue(int pIndex) const;
    //! Text of the current line.
    virtual QString Line() const = 0;
    //! Offset of the current line (the byte before its first character; 0 for the first line).
    virtual quint64 Offset() const = 0;
    //! No line is left to read.
    virtual bool Eof() const = 0;
    //! Reads and splits the next line; nothing at the end.
    virtual void ReadLn() = 0;

protected:
    //! Field 1 of the line being split is in the field array (fFields[1]); the default does
    //! nothing. A derived reader looks the record type up here.
    virtual void idRegistroLido(const QString &pIdRegistro);
    //! Called after each block of a file and every 1024 lines of a list; the default serves
    //! pending events when a QCoreApplication exists.
    virtual void pontoAcompanhamento();
    //! Raises EQuantidadeMaximaCampos for pIndice.
    [[noreturn]] void erroQuantidadeCampos(qint64 pIndice) const;
    //! Starts a line: no field, no first or last character, no pending failure.
    void iniciaLinha();
    //! Runs a hook; a failure is kept to be raised at the end of the line and stops the hooks.
    template <class F> void protegido(F &&f)
    {
        if (fFalhaLinha)
            return;
        try {
            f();
        } catch (...) {
            fFalhaLinha = std::current_exception();
        }
    }
    //! Raises the failure kept while splitting the line, if any.
    void relancaFalhaLinha();
    //! A field was split: counts it and refuses it beyond MaxFields; false when it is not stored.
    bool contaCampo()
    {
        if (fFalhaLinha || fFieldCount >= fMaxFields)
            return contaCampoAlemDoLimite();
        ++fFieldCount;
        return true;
    }
    //! contaCampo once the line has failed or is full.
    bool contaCampoAlemDoLimite();

    QChar fFirstCharLine;
    QChar FLastCharLine;
    QChar fSeparator;
    quint64 fSize = 0;
    qint64 fRegSize = 0;
    qint64 fRecNo = 0;
    int fMaxFields = 0;
    int fFieldCount = 0;
    int fByteProibido = -1;
    bool fLinhaTextoUtf8 = false;
    int fCampoByteProibido = 0;
    TArrStr fFields;
    //! The first failure met while splitting the current line.
    std::exception_ptr fFalhaLinha;
};

//! Reader of a record text file, block by block.
class TFileTextCSV : public TFileCSV
{
public:
    //! Opens pFileName (raises EInOutError when it cannot be opened or read) and reads the first
    //! block; pMaxFields positions, so pMaxFields - 1 fields a line.
    TFileTextCSV(const QString &pFileName, QChar pSeparator, int pMaxFields,
                 QIODevice::OpenMode pMode = QIODevice::ReadOnly);
    ~TFileTextCSV() override;

    //! Bytes of one block.
    static constexpr qint64 TamanhoBloco = 131072;
    //! The longest line read: far beyond any record line of a layout (a few thousand bytes), so
    //! a file without line breaks fails on its first line instead of being held in memory.
    static constexpr qint64 TamanhoMaximoLinha = 8 * TamanhoBloco;
    //! The file name.
    const QString &FileName() const { return fFileName; }

    //! The separator, then each field value followed by the separator.
    QString Line() const override;
    //! The byte before the current line's first character; 0 for the first line.
    quint64 Offset() const override { return static_cast<quint64>(fOffset); }
    //! The file is empty, or its last block has been read and consumed.
    bool Eof() const override;
    //! Reads and splits the next line.
    void ReadLn() override;

    //! Positions at the line after the line break found at or after pOffSet (0: the first
    //! line); false, with no field, when pOffSet is at or beyond the end or no line follows.
    bool SeekReg(quint64 pOffSet);
    //! SeekReg, then ReadLn; false when no line was read.
    bool LocateReg(quint64 pOffSet);
    //! Reads the next block without serving events.
    void readBufferTo();
    //! Size in bytes of a file (opened read-only); raises EInOutError when it cannot be opened.
    static quint64 FileSizeEx(const QString &pFileName);
    //! From now on keeps the CRC-32 of the bytes read in order from the file's start, the block
    //! already read included (off by default: a plain read pays nothing for it).
    void ligaSomaBytes();
    //! The CRC-32 of the bytes read in order from the start, and how many (0 while off).
    quint32 SomaBytes() const { return fSomaBytes; }
    quint64 BytesSomados() const { return fBytesSomados; }

protected:
    //! Field 1 (the record id) of the line being split: pLen Windows-1252 bytes at pBegin. The
    //! default decodes it into the field array, then calls idRegistroLido.
    virtual void registroLido(const char *pBegin, qsizetype pLen);
    //! Stores field pPos (2 and up) of the line being split: pLen Windows-1252 bytes at pBegin
    //! (a field cut by a block boundary arrives already joined). The default decodes it into
    //! the field array.
    virtual void armazenaCampo(int pPos, const char *pBegin, qsizetype pLen);
    //! The block is about to be overwritten by the next one (or by a seek); the default does
    //! nothing. A reader that keeps views of the block copies them here.
    virtual void antesDeLerBloco();
    //! The value of field pPos used to build Line; the default is the field array's.
    virtual QString valorCampoLinha(int pPos) const;
    //! pLen bytes at pBegin lie in the current block (a field joined across blocks does not).
    bool estaNoBloco(const char *pBegin, qsizetype pLen) const
    {
        const auto ini = reinterpret_cast<quintptr>(fBufferBytes.constData());
        const auto p = reinterpret_cast<quintptr>(pBegin);
        return p >= ini && p + static_cast<quintptr>(pLen) <= ini + static_cast<quintptr>(fTamBuf);
    }
    //! Splits the current line: field 1 goes to registroLido, each later field in the block to
    //! the sink (rules/file_csv_p.h), a field joined across blocks to armazenaCampo. The sink has
    //!  - int prontoAte(): asked after the reader handled a field itself (the id among them), the
    //!    highest position it takes from then on; a later position in the block is dropped;
    //!  - bool operator()(int pos, const char *begin, qsizetype len), for 2 <= pos <= prontoAte():
    //!    stores the field; false once the line has failed.
    //! The sink is called only while the line has not failed.
    template <class Armazena> void splitLineCom(Armazena &&pArmazena);
    //! Splits the current line with armazenaCampo as the sink; a reader with a sink of its own
    //! overrides this.
    virtual void splitLine();
    //! Decodes pLen Windows-1252 bytes into pDestino, reusing its storage.
    static void decodifica(const char *pBegin, qsizetype pLen, QString &pDestino);

private:
    void lerBloco(bool pCederVez);
    bool proximoBloco();
    void armazena(int pPos, const char *pBegin, qsizetype pLen);
    //! Counts the field from pIni to pFim the sink is not known to take: joins a field cut by the
    //! block, hands the id to registroLido; true when the field is for the sink.
    bool fimCampo(qsizetype pIni, qsizetype pFim);
    template <class Armazena> qsizetype separaCampos(qsizetype pDe, Armazena &pArmazena);
    void consomeQuebra();
    //! Marks, a bit for each byte (64 a word), the bytes of the block the split stops at (the
    //! separators, the control bytes with the breaks, the bytes 0x7F to 0x9D), and the block's
    //! end, whose byte becomes a line break.
    void marcaBloco();

    std::unique_ptr<QFile> fFile;
    QString fFileName;
    //! The block, followed by the byte that ends its split and kFolgaPalavra (rules/hash_texto.h)
    //! bytes no read writes: a field kept as a view of the block can be read a word at a time up
    //! to its end.
    QByteArray fBufferBytes;
    qint64 fTamBuf = TamanhoBloco;
    qsizetype fBufP = 0;
    qsizetype fBufwIni = 0;
    quint64 fFilePosition = 0;
    qint64 fOffset = 0;
    bool fUltimoBlocoLido = false;
    //! The bits marcaBloco marks.
    std::unique_ptr<quint64[]> fMarcas;
    //! Bytes of a field cut by the end of a block.
    QByteArray fPartialFieldValue;
    bool fTemParcial = false;
    //! The separator's byte.
    char fSepByte = '|';
    //! Whether the file's bytes are UTF-8, told from the blocks read in order.
    text::DetectorUtf8 fDetectorUtf8;
    bool fUtf8Indicado = false;
    bool fSomando = false;
    quint32 fSomaBytes = 0;
    quint64 fBytesSomados = 0;
};

//! Reader of record lines held in a string list (not owned; it must outlive the reader).
class TFileStringsCSV : public TFileCSV
{
public:
    //! pMaxFields positions, so pMaxFields - 1 fields a line.
    TFileStringsCSV(const QStringList &pLista, QChar pSeparator, int pMaxFields);
    ~TFileStringsCSV() override;

    //! The list line last read, as stored.
    QString Line() const override;
    //! Always 0.
    quint64 Offset() const override { return 0; }
    //! RecNo equals the number of lines.
    bool Eof() const override;
    //! Reads and splits the next line.
    void ReadLn() override;
    //! Splits the line at 0-based index pLineNum, which becomes line RecNo = pLineNum + 1;
    //! false outside the list.
    bool LocateReg(qint64 pLineNum);

protected:
    //! Stores field pPos (2 and up) of the line being split: pLen characters at pBegin. The
    //! default keeps them in the field array.
    virtual void armazenaCampo(int pPos, const QChar *pBegin, qsizetype pLen);

private:
    void splitLine(const QString &pLinha);
    void armazena(int pPos, const QChar *pBegin, qsizetype pLen);

    const QStringList *fLista;
};

} // namespace tavir
