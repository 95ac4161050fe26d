#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The program's 8-bit text is Windows-1252 everywhere it meets a file or a database column.
// Inside, text is QString; these are the only conversions.
//
// Decoding never fails: the five bytes that Windows-1252 leaves undefined (81, 8D, 8F, 90, 9D)
// decode to the C1 control characters of the same code, as Windows itself does, so every byte
// string survives a decode and an encode unchanged.
// Encoding never fails either: a character that Windows-1252 cannot hold (a surrogate pair
// counts as one character) becomes "?".

namespace tavir::text {

//! The Unicode character of a Windows-1252 byte.
char16_t win1252ToUnicode(unsigned char byte) noexcept;

//! The Windows-1252 byte of a character, or -1 when the code page has none.
int unicodeToWin1252(char16_t ch) noexcept;

//! Windows-1252 bytes to text.
QString fromWin1252(QByteArrayView bytes);

//! Windows-1252 bytes into dest, reusing its storage when it is not shared.
void assignFromWin1252(QString &dest, QByteArrayView bytes);

//! Text to Windows-1252 bytes; unrepresentable characters become "?".
QByteArray toWin1252(QStringView text);

//! The same bytes appended to dest, reusing its storage when it is not shared.
void appendWin1252(QByteArray &dest, QStringView text);

//! True when every character of the text has a Windows-1252 byte.
bool isWin1252(QStringView text) noexcept;

//! The low 8 bits of every UTF-16 code unit, the byte form that checksums are taken over.
QByteArray lowBytes(QStringView text);

} // namespace tavir::text
