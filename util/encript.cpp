/*
 * Enciphers and deciphers byte streams and single text records with a 16-byte block cipher whose
 * round keys are built anew from Key on each call. Streams are read in pieces, with bytes that do
 * not yet fill a block carried over to the next read, and a short tail is combined with a key
 * stream. Records go from text to bytes, through optional compaction and filling, then through the
 * blocks and back to text; decipherment takes these steps in reverse. The two routes form their
 * words differently, so the output of one cannot be read by the other. Nothing in the output tells
 * which Key or Compact was used: both sides must agree on them.
 */
#include "util/encript.h"

#include "platform/text/win1252.h"
#include "util/secret_settings.h"

#include <array>
#include <cstring>

namespace tavir {

namespace {

using Word = qint32;
using Block = std::array<Word, 4>;

constexpr Word kM = 2147483647; // 2^31 - 1
// Entry k of the round-key table starts as kStart + k * kStep modulo 2^32, before the key is mixed
// in.
constexpr quint32 kStart = 0xB7E15163u;
constexpr quint32 kStep = 0x9E3779B9u;
constexpr int kRounds = 20;
// Two words go in before the first round, two in each of the 20 rounds and two after the last: 2 +
// 40 + 2 = 44.
constexpr int kTable = 2 * kRounds + 4; // 44
// This one byte is the fill of short records, the run marker of compact and the starting value of
// lastCipher in runStream. Changing it breaks the reading of existing data in all three places.
constexpr char kFill = 0x40;
constexpr qsizetype kBlockBytes = 16;
constexpr qsizetype kBuffer = 4096;

// Word arithmetic wraps modulo 2^32; "rem" keeps the sign of the dividend.
Word add(Word a, Word b) { return static_cast<Word>(static_cast<quint32>(a) + static_cast<quint32>(b)); }
Word sub(Word a, Word b) { return static_cast<Word>(static_cast<quint32>(a) - static_cast<quint32>(b)); }
Word mul(Word a, Word b) { return static_cast<Word>(static_cast<quint32>(a) * static_cast<quint32>(b)); }
Word rem(Word x) { return x % kM; }
Word rotl(Word v, Word n)
{
    // Only the low five bits of the count matter, so a negative word is a valid count: -1 rotates
    // by 31. Zero returns early because a shift by 32 is undefined.
    const quint32 x = static_cast<quint32>(v);
    const unsigned s = static_cast<quint32>(n) & 31u;
    return s == 0 ? v : static_cast<Word>((x << s) | (x >> (32 - s)));
}
Word rotr(Word v, Word n)
{
    const quint32 x = static_cast<quint32>(v);
    const unsigned s = static_cast<quint32>(n) & 31u;
    return s == 0 ? v : static_cast<Word>((x >> s) | (x << (32 - s)));
}
// x * (2x + 1), wrapped to 32 bits first and only then reduced: f(3) = 3 * 7 = 21. It need not be
// reversible, since decipher also computes it forwards, from the same words.
Word f(Word x) { return rem(mul(x, add(add(x, x), 1))); }

class RoundKeys
{
public:
    explicit RoundKeys(const QString &key)
    {
        // Key bytes after the 32nd have no effect. The material is then read as eight
        // little-endian words.
        QByteArray material = text::toWin1252(key).left(32);
        material.append(32 - material.size(), '\0');
        std::array<Word, 8> l{};
        for (int j = 0; j < 8; ++j) {
            const auto *b = reinterpret_cast<const uchar *>(material.constData()) + 4 * j;
            l[j] = static_cast<Word>(quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24);
        }
        s[0] = static_cast<Word>(kStart);
        for (int k = 1; k < kTable; ++k)
            s[k] = add(s[k - 1], static_cast<Word>(kStep));
        Word a = 0;
        // Table and key words are mixed in step, each result feeding the next through a. With 108
        // = 2 * 44 + 20 steps, entries 0 to 19 are changed three times and the others twice. The
        // order of the three statements is part of the cipher.
        for (int n = 0, i = 0, j = 0; n < 108; ++n, i = (i + 1) % kTable, j = (j + 1) % 8) {
            s[i] = rotl(add(s[i], a), 3);
            a = s[i];
            l[j] = rotl(add(l[j], a), a);
        }
    }

    void encipher(Block &w) const
    {
        Word a = w[0], b = w[1], c = w[2], d = w[3];
        b = add(b, rem(s[0]));
        d = add(d, rem(s[1]));
        for (int r = 1; r <= kRounds; ++r) {
            // b and d stay unchanged while they supply t and u for a and c; this is what lets
            // decipher compute the same t and u again. Afterwards the four words move one place to
            // the left.
            const Word t = rotl(f(b), 5);
            const Word u = rotl(f(d), 5);
            a = rem(add(rotl(a ^ t, u), s[2 * r]));
            c = rem(add(rotl(c ^ u, t), s[2 * r + 1]));
            const Word first = a;
            a = b;
            b = c;
            c = d;
            d = first;
        }
        a = rem(add(a, s[2 * kRounds + 2]));
        c = rem(add(c, s[2 * kRounds + 3]));
        w = {a, b, c, d};
    }

    // The exact inverse of encipher. Every value encipher reduced is already below M, so the
    // reduction is left out here: applied to the recovered input words it would turn the words
    // 2^31 - 1, -(2^31 - 1) and -2^31 into others, and such blocks would not come back.
    void decipher(Block &w) const
    {
        Word a = w[0], b = w[1], c = w[2], d = w[3];
        c = sub(c, s[2 * kRounds + 3]);
        a = sub(a, s[2 * kRounds + 2]);
        for (int r = kRounds; r >= 1; --r) {
            // The words move back one place first, because t and u must come from the b and d that
            // encipher used in this round. Then the subtraction, the rotation and the exclusive or
            // undo the round in reverse order.
            const Word last = d;
            d = c;
            c = b;
            b = a;
            a = last;
            const Word t = rotl(f(b), 5);
            const Word u = rotl(f(d), 5);
            c = rotr(sub(c, s[2 * r + 1]), t) ^ u;
            a = rotr(sub(a, s[2 * r]), u) ^ t;
        }
        d = sub(d, s[1]);
        b = sub(b, s[0]);
        w = {a, b, c, d};
    }

private:
    std::array<Word, kTable> s{};
};

// --- Word forms -------------------------------------------------------------------------------

Block readLittleEndian(const uchar *p)
{
    Block w;
    for (int k = 0; k < 4; ++k, p += 4)
        w[k] = static_cast<Word>(quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24);
    return w;
}

void writeLittleEndian(const Block &w, uchar *p)
{
    for (int k = 0; k < 4; ++k, p += 4) {
        const quint32 x = static_cast<quint32>(w[k]);
        p[0] = uchar(x);
        p[1] = uchar(x >> 8);
        p[2] = uchar(x >> 16);
        p[3] = uchar(x >> 24);
    }
}

// Sign and magnitude, most significant byte first.
Block readSignMagnitude(const uchar *p)
{
    Block w;
    for (int k = 0; k < 4; ++k, p += 4) {
        // The top bit of the first byte is the sign: 80 00 00 05 gives -5.
        const Word magnitude = static_cast<Word>(quint32(p[0] & 0x7F) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]));
        w[k] = (p[0] & 0x80) ? -magnitude : magnitude;
    }
    return w;
}

void writeSignMagnitude(const Block &w, uchar *p)
{
    for (int k = 0; k < 4; ++k, p += 4) {
        const quint32 x = static_cast<quint32>(w[k]);
        // Negation is done unsigned so that it cannot overflow; -5 is written as 80 00 00 05.
        const quint32 magnitude = (w[k] < 0 ? 0u - x : x) & 0x7FFFFFFFu;
        p[0] = uchar((magnitude >> 24) | (w[k] < 0 ? 0x80 : 0));
        p[1] = uchar(magnitude >> 16);
        p[2] = uchar(magnitude >> 8);
        p[3] = uchar(magnitude);
    }
}

// --- Record compaction ------------------------------------------------------------------------

QByteArray compact(const QByteArray &in)
{
    QByteArray out;
    for (qsizetype i = 0; i < in.size();) {
        const char b = in[i];
        qsizetype run = 1;
        while (i + run < in.size() && in[i + run] == b)
            ++run;
        // Runs of four or more take three bytes: marker, count, character, so "AAAAA" becomes 40
        // 05 41 while "AAA" stays. A "@" is coded even when alone (40 01 40), since expand would
        // otherwise take it for a marker.
        if (run > 3 || b == kFill) {
            // The count is one byte, so a run of 300 becomes two groups, of 255 and 45.
            for (qsizetype left = run; left > 0; left -= 255) {
                out.append(kFill);
                out.append(static_cast<char>(std::min<qsizetype>(left, 255)));
                out.append(b);
            }
        } else {
            out.append(run, b);
        }
        i += run;
    }
    return out;
}

QByteArray expand(const QByteArray &in)
{
    QByteArray out;
    for (qsizetype i = 0; i < in.size();) {
        // The count is read unsigned, so FF means 255 copies.
        if (in[i] == kFill && i + 2 < in.size()) {
            out.append(static_cast<uchar>(in[i + 1]), in[i + 2]);
            i += 3;
        } else {
            out.append(in[i++]); // a marker cut short at the end stays as it is
        }
    }
    return out;
}

// --- Streams ----------------------------------------------------------------------------------

bool runStream(const RoundKeys &keys, bool encipher, QIODevice &input, QBuffer &output)
{
    // QBuffer ignores setData while it is open, so it must be closed first. The output is emptied
    // even when the input then proves unusable.
    output.close();
    output.setData(QByteArray());
    if (!output.open(QIODevice::ReadWrite))
        return false;
    // A sequential device cannot seek and is read from where it stands.
    if (!input.isOpen() || !input.isReadable() || (!input.isSequential() && !input.seek(0)))
        return false;

    // The last cipher block seeds the key stream of a short last block; the fill block when the
    // stream is shorter than one block. Both sides know it, so the short block deciphers again.
    uchar lastCipher[kBlockBytes];
    std::memset(lastCipher, kFill, sizeof lastCipher);
    QByteArray pending;
    char buffer[kBuffer];
    for (;;) {
        const qint64 got = input.read(buffer, kBuffer);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        pending.append(buffer, got);
        // Only whole blocks are processed now: of 100 pending bytes, 96 go out and 4 wait for the
        // next read.
        const qsizetype whole = pending.size() / kBlockBytes * kBlockBytes;
        auto *p = reinterpret_cast<uchar *>(pending.data());
        for (qsizetype pos = 0; pos < whole; pos += kBlockBytes) {
            Block w = readLittleEndian(p + pos);
            // The blocks are changed in place, so the cipher bytes are saved before deciphering,
            // but after enciphering.
            if (!encipher)
                std::memcpy(lastCipher, p + pos, kBlockBytes);
            if (encipher)
                keys.encipher(w);
            else
                keys.decipher(w);
            writeLittleEndian(w, p + pos);
            if (encipher)
                std::memcpy(lastCipher, p + pos, kBlockBytes);
        }
        if (output.write(pending.constData(), whole) != whole)
            return false;
        pending.remove(0, whole);
    }
    if (!pending.isEmpty()) {
        // Both directions call encipher here, because the exclusive or with the same key stream
        // undoes itself. In a 20-byte stream the last 4 bytes are combined with the first 4 of the
        // enciphered lastCipher.
        Block w = readLittleEndian(lastCipher);
        keys.encipher(w);
        uchar stream[kBlockBytes];
        writeLittleEndian(w, stream);
        for (qsizetype k = 0; k < pending.size(); ++k)
            pending[k] = static_cast<char>(static_cast<uchar>(pending[k]) ^ stream[k]);
        if (output.write(pending) != pending.size())
            return false;
    }
    // The output stays open with its position at the end; a caller must go back to the start
    // before reading it.
    return true;
}

QString defaultKey()
{
    return secretSetting(QStringLiteral("ChaveEncript"), QString());
}

} // namespace

// The setting is read once, at construction. Assigning Key later takes effect with the next
// operation.
TEncript::TEncript(QObject *owner) : QObject(owner), Key(defaultKey()) {}

bool TEncript::EncipherStream(QIODevice &input, QBuffer &output) const
{
    return runStream(RoundKeys(Key), true, input, output);
}

bool TEncript::DecipherStream(QIODevice &input, QBuffer &output) const
{
    return runStream(RoundKeys(Key), false, input, output);
}

QString TEncript::EncriptRecord(const QString &pRec) const
{
    QByteArray bytes = text::toWin1252(pRec);
    if (Compact)
        bytes = compact(bytes);
    // A record of 20 bytes gets 12 fill bytes; one of 16 gets none, and an empty record stays
    // empty.
    if (const qsizetype tail = bytes.size() % kBlockBytes)
        bytes.append(kBlockBytes - tail, kFill);
    const RoundKeys keys(Key);
    auto *p = reinterpret_cast<uchar *>(bytes.data());
    for (qsizetype pos = 0; pos < bytes.size(); pos += kBlockBytes) {
        Block w = readSignMagnitude(p + pos);
        keys.encipher(w);
        writeSignMagnitude(w, p + pos);
    }
    // Enciphered bytes can have any value, so decipherment depends on the conversion carrying them
    // to text and back unchanged.
    return text::fromWin1252(bytes);
}

QString TEncript::DecriptRecord(const QString &pRec) const
{
    QByteArray bytes = text::toWin1252(pRec);
    // The loop below reads 16 bytes at a time and would run past the end on a partial block.
    bytes.truncate(bytes.size() / kBlockBytes * kBlockBytes);
    const RoundKeys keys(Key);
    auto *p = reinterpret_cast<uchar *>(bytes.data());
    for (qsizetype pos = 0; pos < bytes.size(); pos += kBlockBytes) {
        Block w = readSignMagnitude(p + pos);
        keys.decipher(w);
        writeSignMagnitude(w, p + pos);
    }
    // The fill has to go before expansion, because expand would take it for run markers.
    while (!bytes.isEmpty() && bytes.back() == kFill)
        bytes.chop(1);
    if (Compact)
        bytes = expand(bytes);
    return text::fromWin1252(bytes);
}

} // namespace tavir
