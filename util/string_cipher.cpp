/*
 * Enciphers and deciphers texts under a key derived from a configured pass phrase, and computes
 * digests of bytes, texts, streams and files. Both cipher directions meet in one byte routine,
 * with a conversion to Windows-1252 before it and back after it; the file functions only put
 * reading and writing around the text functions. The key and initial vector are shared by the
 * whole process behind a mutex: the first use derives them, and each call then works on its own
 * copy.
 */
#include "util/string_cipher.h"

#include "platform/errors/errors.h"
#include "platform/text/win1252.h"
#include "util/file_routines.h"
#include "util/secret_settings.h"

#include <QFile>

// Must come before the Crypto++ headers: md4.h and md5.h offer the namespace Weak, used below,
// only when it is defined.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/blowfish.h>
#include <cryptopp/md4.h>
#include <cryptopp/md5.h>
#include <cryptopp/ripemd.h>
#include <cryptopp/secblock.h>
#include <cryptopp/sha.h>

#include <memory>
#include <mutex>

namespace tavir {

namespace {

constexpr const char *kPassPhraseSetting = "FraseCifra";
constexpr const char *kDefaultPassPhrase = "bolo quente sobre mesa velha perto do forno azul";
constexpr size_t kBlocoBlowfish = CryptoPP::Blowfish::BLOCKSIZE; // 8
constexpr size_t kKeySize = 32;

// The key and initial vector, derived once and wiped when the program ends.
struct CipherKey
{
    std::mutex mutex;
    // False until deriveKey has filled both blocks; read and written with the mutex held.
    bool ready = false;
    CryptoPP::SecByteBlock key{kKeySize};
    CryptoPP::SecByteBlock iv{kBlocoBlowfish};
};

CipherKey &cipherKey()
{
    static CipherKey k;
    return k;
}

// Gives a new object each time, because a hash keeps running state between Update and Final.
std::unique_ptr<CryptoPP::HashTransformation> newHash(TAlgoritmoResumo algoritmo)
{
    switch (algoritmo) {
    case TAlgoritmoResumo::MD4: return std::make_unique<CryptoPP::Weak::MD4>();
    case TAlgoritmoResumo::MD5: return std::make_unique<CryptoPP::Weak::MD5>();
    case TAlgoritmoResumo::RIPEMD256: return std::make_unique<CryptoPP::RIPEMD256>();
    case TAlgoritmoResumo::SHA512: return std::make_unique<CryptoPP::SHA512>();
    }
    return nullptr;
}

// Called with the mutex held.
void deriveKey(CipherKey &k)
{
    const QByteArray phrase = text::toWin1252(secretSetting(QLatin1String(kPassPhraseSetting), QLatin1String(kDefaultPassPhrase)));
    CryptoPP::SecByteBlock k1(CryptoPP::Weak::MD4::DIGESTSIZE);
    CryptoPP::Weak::MD4().CalculateDigest(k1, reinterpret_cast<const CryptoPP::byte *>(phrase.constData()), phrase.size());
    static_assert(CryptoPP::RIPEMD256::DIGESTSIZE == kKeySize);
    // The 16 bytes of the MD4 digest are hashed again to give the 32 bytes of the key; the digest
    // is written straight into k.key, hence the size check above.
    CryptoPP::RIPEMD256().CalculateDigest(k.key, k1, k1.size());
    CryptoPP::Blowfish::Encryption bf(k.key, k.key.size());
    CryptoPP::byte ones[kBlocoBlowfish];
    std::fill(std::begin(ones), std::end(ones), CryptoPP::byte(0xFF));
    // The initial vector is a block of eight FF bytes enciphered under the key itself, so the same
    // phrase gives the same vector and nothing has to be stored beside a cipher text.
    bf.ProcessBlock(ones, k.iv);
    // Set last: if reading the setting raises on first use, the key still counts as missing and
    // the next use tries again.
    k.ready = true;
}

// Copies the key while holding the lock, so the ciphering runs outside it and geraChaveCifra may
// replace the key meanwhile. The assignments also size the caller's empty blocks.
void currentKey(CryptoPP::SecByteBlock &key, CryptoPP::SecByteBlock &iv)
{
    CipherKey &k = cipherKey();
    std::lock_guard lock(k.mutex);
    if (!k.ready)
        deriveKey(k);
    key = k.key;
    iv = k.iv;
}

using Byte = CryptoPP::byte;

// Of 20 bytes, the first 16 go through the chain as two blocks and the last 4 are only XORed, so
// the output is 20 bytes too.
QByteArray cipher(QByteArrayView in, bool encipher)
{
    QByteArray out(in.size(), Qt::Uninitialized);
    // An empty text returns before the key is asked for, so it never causes a derivation.
    if (in.isEmpty())
        return out;
    CryptoPP::SecByteBlock key, iv;
    currentKey(key, iv);
    // Needed in both directions: the short last block uses the encipherment even when deciphering.
    CryptoPP::Blowfish::Encryption enc(key, key.size());
    CryptoPP::Blowfish::Decryption dec(key, key.size());

    const auto *src = reinterpret_cast<const Byte *>(in.data());
    auto *dst = reinterpret_cast<Byte *>(out.data());
    Byte feedback[kBlocoBlowfish];
    std::copy(iv.begin(), iv.end(), feedback);
    Byte block[kBlocoBlowfish];
    const size_t size = static_cast<size_t>(in.size());
    size_t pos = 0;
    for (; pos + kBlocoBlowfish <= size; pos += kBlocoBlowfish) {
        if (encipher) {
            for (size_t i = 0; i < kBlocoBlowfish; ++i)
                block[i] = src[pos + i] ^ feedback[i];
            enc.ProcessBlock(block, dst + pos);
            std::copy(dst + pos, dst + pos + kBlocoBlowfish, feedback);
        } else {
            dec.ProcessBlock(src + pos, block);
            for (size_t i = 0; i < kBlocoBlowfish; ++i)
                dst[pos + i] = block[i] ^ feedback[i];
            // The chain carries the cipher block, which is the input here and the output when
            // enciphering; carrying the plain block instead would spoil the following blocks.
            std::copy(src + pos, src + pos + kBlocoBlowfish, feedback);
        }
    }
    if (pos < size) {
        // The short last block: XOR with the encipherment of the last cipher block (or of the
        // initial vector), the same in both directions.
        enc.ProcessBlock(feedback, block);
        for (size_t i = 0; pos + i < size; ++i)
            dst[pos + i] = src[pos + i] ^ block[i];
    }
    CryptoPP::SecureWipeArray(block, kBlocoBlowfish);
    return out;
}

QString hexa(const CryptoPP::SecByteBlock &digest)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest.data()), static_cast<qsizetype>(digest.size())).toHex().toUpper());
}

} // namespace

// Does not look at ready, so a later call asks for the phrase again and replaces the key; texts
// enciphered under a different phrase then no longer decipher.
void geraChaveCifra()
{
    CipherKey &k = cipherKey();
    std::lock_guard lock(k.mutex);
    deriveKey(k);
}

QString cifraTexto(const QString &texto)
{
    // Cipher bytes can take any of the 256 values, so deciphering depends on fromWin1252 and
    // toWin1252 undoing each other for each of them.
    return text::fromWin1252(cipher(text::toWin1252(texto), true));
}

QString decifraTexto(const QString &texto)
{
    return text::fromWin1252(cipher(text::toWin1252(texto), false));
}

QByteArray calculaResumo(TAlgoritmoResumo algoritmo, QByteArrayView dados)
{
    const auto hash = newHash(algoritmo);
    QByteArray digest(static_cast<qsizetype>(hash->DigestSize()), Qt::Uninitialized);
    hash->CalculateDigest(reinterpret_cast<Byte *>(digest.data()), reinterpret_cast<const Byte *>(dados.data()), static_cast<size_t>(dados.size()));
    return digest;
}

QString calculaHash(int tipo, QIODevice &stream)
{
    // The kind is settled before the stream is touched, so an unknown kind gives the empty text
    // even for a closed stream.
    std::unique_ptr<CryptoPP::HashTransformation> hash;
    if (tipo == 0)
        hash = newHash(TAlgoritmoResumo::MD5);
    else if (tipo == 1)
        hash = newHash(TAlgoritmoResumo::SHA512);
    else
        return QString();
    // A sequential device cannot go back, so it is read from where it stands; others are rewound
    // first.
    if (!stream.isOpen() || !stream.isReadable() || (!stream.isSequential() && !stream.seek(0)))
        throw EInOutError(QStringLiteral("Não foi possível ler os dados para o resumo: %1").arg(stream.errorString()));
    char buffer[65536];
    for (;;) {
        const qint64 got = stream.read(buffer, sizeof buffer);
        // A failed read raises instead of ending the loop, which would pass off the digest of a
        // part as the result.
        if (got < 0)
            throw EInOutError(QStringLiteral("Não foi possível ler os dados para o resumo: %1").arg(stream.errorString()));
        if (got == 0)
            break;
        hash->Update(reinterpret_cast<const Byte *>(buffer), static_cast<size_t>(got));
    }
    CryptoPP::SecByteBlock digest(hash->DigestSize());
    hash->Final(digest);
    return hexa(digest);
}

QString calculaHashTexto(int tipo, const QString &texto)
{
    // Tested first because the choice below takes anything but 0 as SHA-512.
    if (tipo != 0 && tipo != 1)
        return QString();
    const QByteArray bytes = text::toWin1252(texto);
    return QString::fromLatin1(calculaResumo(tipo == 0 ? TAlgoritmoResumo::MD5 : TAlgoritmoResumo::SHA512, bytes).toHex().toUpper());
}

QString calculaHashArquivo(int tipo, const QString &arquivo)
{
    QFile file(arquivo);
    // Opened before the kind is looked at, so a file that cannot be opened raises even for an
    // unknown kind.
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Não foi possível abrir o arquivo %1: %2").arg(arquivo, file.errorString()));
    return calculaHash(tipo, file);
}

QString lerArquivoDecifrado(const QString &arquivo)
{
    return decifraTexto(lerArquivoTexto(arquivo));
}

void cifraArquivo(const QString &arquivo)
{
    // Nothing in the result marks it as enciphered, so a second call enciphers it once more.
    // Reading and enciphering finish before the writing starts.
    gravaArquivoTexto(cifraTexto(lerArquivoTexto(arquivo)), arquivo);
}

} // namespace tavir
