#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>

// The program's one text cipher and its hexadecimal digests. The cipher is Blowfish in
// cipher-block chaining with a keyed initial vector; a short last block is XORed with the
// encipherment of the last cipher block, so a text enciphers to exactly its own length. Texts
// become bytes through Windows-1252 (a character the code page lacks becomes "?"), and cipher
// bytes become text the same way, so a cipher text written as a text file gives the raw bytes.
// The key comes from the pass phrase setting "FraseCifra" of the secrets file (secret_settings.h).

namespace tavir {

//! The digests the program knows.
enum class TAlgoritmoResumo { MD4, MD5, RIPEMD256, SHA512 };

//! Derives the cipher key from the pass phrase; done on first use when not called at start-up.
void geraChaveCifra();
//! Enciphers the text; the result has the same length.
QString cifraTexto(const QString &texto);
//! Deciphers a text made by cifraTexto; any other text gives meaningless characters.
QString decifraTexto(const QString &texto);

//! The upper-case hexadecimal digest of the whole stream from position 0: kind 0 MD5, kind 1
//! SHA-512, any other kind the empty text. Raises EInOutError when the stream cannot be read.
QString calculaHash(int tipo, QIODevice &stream);
//! calculaHash over the Windows-1252 bytes of the text.
QString calculaHashTexto(int tipo, const QString &texto);
//! calculaHash over the bytes of the file; raises EInOutError when it cannot be opened.
QString calculaHashArquivo(int tipo, const QString &arquivo);

//! decifraTexto of the file's text; raises EInOutError when it cannot be read.
QString lerArquivoDecifrado(const QString &arquivo);
//! Replaces the file by cifraTexto of its text (the old file stays whole until the new one is).
void cifraArquivo(const QString &arquivo);

//! The raw digest of bytes.
QByteArray calculaResumo(TAlgoritmoResumo algoritmo, QByteArrayView dados);

} // namespace tavir
