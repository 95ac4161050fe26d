#pragma once

#include <QByteArrayView>

// Tells a file written in UTF-8 from one in Windows-1252, the encoding of the program's files.

namespace tavir::text {

//! Fed the bytes of a file in order, block after block. The file is UTF-8 when it begins with the
//! UTF-8 byte-order mark, or when the first block that holds a byte above 7F holds, from that byte
//! on, only well-formed UTF-8 multi-byte sequences: Windows-1252 text almost never does (an
//! accented letter is one byte, followed by a plain one; quotes and dashes are bytes that never
//! begin a sequence). It is then decided, and what follows is not read.
class DetectorUtf8
{
public:
    enum class Estado { Indeciso, Utf8, Outro };

    void alimenta(QByteArrayView pBytes) noexcept;
    Estado estado() const noexcept { return m_estado; }
    bool ehUtf8() const noexcept { return m_estado == Estado::Utf8; }
    //! The offset of the first multi-byte sequence (0 with the mark), -1 before one began.
    qint64 primeiroMultibyte() const noexcept { return m_primeiro; }
    //! The bytes fed so far.
    qint64 bytesLidos() const noexcept { return m_lidos; }

private:
    Estado m_estado = Estado::Indeciso;
    qint64 m_lidos = 0;
    qint64 m_primeiro = -1;
    //! Continuation bytes still due, and the range the next one must lie in.
    int m_pendentes = 0;
    //! Whole multi-byte sequences met.
    qint64 m_sequencias = 0;
    unsigned char m_min = 0x80, m_max = 0xBF;
    bool m_invalido = false;
};

} // namespace tavir::text
