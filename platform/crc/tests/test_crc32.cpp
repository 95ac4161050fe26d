/*
 * Checks the CRC-32 against known values, and checks that a checksum carried over two calls equals
 * that of one call.
 */
#include "platform/crc/crc32.h"

#include <QByteArray>

#include <gtest/gtest.h>

using tavir::crc::ofBytes;

TEST(Crc32, StandardCheckValues)
{
    struct Row { QByteArray data; quint32 crc; };
    const Row rows[] = {
        {QByteArray(), 0x00000000u},
        {QByteArray("123456789"), 0xCBF43926u},
        {QByteArray("The quick brown fox jumps over the lazy dog"), 0x414FA339u},
        {QByteArray(32, '\0'), 0x190A55ADu},
        {QByteArray(32, '\xFF'), 0xFF6CAB0Bu},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.data.toHex().constData());
        EXPECT_EQ(ofBytes(r.data.constData(), r.data.size()), r.crc);
    }
}

TEST(Crc32, DataInPartsGivesTheCrcOfTheWhole)
{
    const QByteArray data("Registro|0000|TAVIR|01012024|31012024|");
    const quint32 whole = ofBytes(data.constData(), data.size());
    // Both ends are included: at cut 0 the first call gets no bytes and returns 0, the normal
    // start; at the full length the second call gets none and must return `head` unchanged.
    for (qsizetype cut = 0; cut <= data.size(); ++cut) {
        SCOPED_TRACE(cut);
        const quint32 head = ofBytes(data.constData(), cut);
        EXPECT_EQ(ofBytes(data.constData() + cut, data.size() - cut, head), whole);
    }
}
