/*
 * Computes CRC-32 checksums of texts and files and keeps the last outcome in CRCResult. A text is
 * reduced to bytes and hashed in one go, while a file is read block by block with the running CRC
 * passed on to the next block. When a file fails, ErrorResult is stored before the matching event
 * is fired, so a handler already finds it in CRCResult.
 */
#include "util/checksum.h"

#include "platform/crc/crc32.h"
#include "platform/text/win1252.h"
#include "util/text_routines.h"

#include <QCoreApplication>
#include <QFile>

#include <new>
#include <vector>

namespace tavir {

namespace {
constexpr qsizetype kBlock = 32768;
}

TChecksum::TChecksum(QObject *owner) : QObject(owner) {}

quint32 TChecksum::crcOfBytes(const char *data, qsizetype size, quint32 crc)
{
    return crc::ofBytes(data, size, crc);
}

QString TChecksum::crcHex(quint32 crc)
{
    // Leading zeros are kept: 0x1A2B gives "00001A2B".
    return QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0')).toUpper();
}

QString TChecksum::CRCString(const QString &rec)
{
    StringRecord = rec;
    // A text of 65540 characters is hashed over its first 4 only; stored checksums rely on this.
    const QByteArray bytes = text::lowBytes(QStringView(rec).left(rec.size() % 65536));
    CRCResult = crcHex(crcOfBytes(bytes.constData(), bytes.size()));
    if (Background)
        QCoreApplication::processEvents();
    return CRCResult;
}

QString TChecksum::CRCFile(const QString &fileName)
{
    std::vector<char> buffer;
    try {
        buffer.assign(kBlock, 0);
    } catch (const std::bad_alloc &) {
        CRCResult = ErrorResult;
        if (OnMemAllocError)
            OnMemAllocError(this);
        return CRCResult;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        CRCResult = ErrorResult;
        if (OnFileOpenError)
            OnFileOpenError(this);
        return CRCResult;
    }
    // An empty file leaves the loop at once with this 0 and gives "00000000".
    quint32 crc = 0;
    for (;;) {
        const qint64 got = file.read(buffer.data(), kBlock);
        if (got < 0) {
            CRCResult = ErrorResult;
            if (OnFileOpenError)
                OnFileOpenError(this);
            return CRCResult;
        }
        if (got == 0)
            break;
        crc = crcOfBytes(buffer.data(), got, crc);
        if (Background)
            QCoreApplication::processEvents();
    }
    CRCResult = crcHex(crc);
    return CRCResult;
}

double TChecksum::CRCToInt(const QString &crc)
{
    return static_cast<double>(hexaParaNumero(crc));
}

void TChecksum::setCRCStringExecute(bool execute)
{
    if (execute)
        CRCString(StringRecord);
}

} // namespace tavir
