#pragma once

#include <QBuffer>
#include <QIODevice>
#include <QObject>
#include <QString>

// The program's own block cipher of the control files of the older transmission media: 16-byte
// blocks of four 32-bit words, 20 rounds over a 44-word round-key table. Whole control files go
// through the stream operations, single control records through the record operations, which
// fill the text with "@" to whole blocks and may run-length compact it first.

namespace tavir {

class TEncript : public QObject
{
    Q_OBJECT
public:
    //! Key starts as the setting "ChaveEncript" of the secrets file (empty when not set).
    explicit TEncript(QObject *owner = nullptr);

    //! Key text: its first 32 Windows-1252 bytes are the key material, filled with zero bytes.
    QString Key;
    //! Records are run-length compacted before encipherment and expanded after decipherment.
    bool Compact = false;

    //! Enciphers the whole input from its start into the output, which is emptied first; a short
    //! last block keeps its length. False when the input could not be read or the output written.
    bool EncipherStream(QIODevice &input, QBuffer &output) const;
    //! Deciphers what EncipherStream made.
    bool DecipherStream(QIODevice &input, QBuffer &output) const;
    //! One record enciphered: 16 characters per block of 16 bytes (filled with "@").
    QString EncriptRecord(const QString &pRec) const;
    //! One record deciphered; a part after the last whole block is ignored, trailing "@" removed.
    QString DecriptRecord(const QString &pRec) const;
};

} // namespace tavir
