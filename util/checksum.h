#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace tavir {

//! The program's one checksum: the standard CRC-32 (zip, PNG) of a text or a file as eight
//! upper-case hexadecimal digits. Stored record checksums depend on the text rule: one byte per
//! character (the low byte of each UTF-16 unit), over the first (length mod 65536) characters.
class TChecksum : public QObject
{
    Q_OBJECT
public:
    using Event = std::function<void(TChecksum *sender)>;

    explicit TChecksum(QObject *owner = nullptr);

    //! The CRC-32 of the text; also kept in CRCResult, the text in StringRecord.
    QString CRCString(const QString &rec);
    //! The CRC-32 of the file's bytes, or ErrorResult when it cannot be read.
    QString CRCFile(const QString &fileName);
    //! The value of a hexadecimal text (upper-case digits; other characters count as positions only).
    static double CRCToInt(const QString &crc);

    //! When set, pending events are processed after each block of a file and after a text.
    bool Background = false;
    //! What CRCFile gives for a file it cannot read.
    QString ErrorResult = QStringLiteral("********");
    //! The last result.
    QString CRCResult;
    //! The last text given to CRCString.
    QString StringRecord;
    //! Fired when the read buffer cannot be had.
    Event OnMemAllocError;
    //! Fired when the file cannot be opened or read.
    Event OnFileOpenError;

    //! Setting it to true computes CRCString(StringRecord) into CRCResult at once.
    void setCRCStringExecute(bool execute);

    //! The CRC-32 text of raw bytes, for callers that already hold them.
    static QString crcHex(quint32 crc);
    static quint32 crcOfBytes(const char *data, qsizetype size, quint32 crc = 0);
};

} // namespace tavir
