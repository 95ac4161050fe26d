/*
 * Encrypts and decrypts texts with AES-GCM under a key kept in a file of the user. protege and
 * desprotege get the key from chave, which holds it in memory behind a mutex and calls
 * carregaChave when it has none or the key path has changed. protegido checks the form of a text
 * before desprotege asks for the key. Texts protected under a key can no longer be opened once its
 * file is lost.
 */
#include "util/protecao_dados.h"

#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/gcm.h>
#include <cryptopp/osrng.h>
#include <cryptopp/secblock.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace tavir::protecao {

namespace {

// The prefix and the sizes below describe texts already stored; after a change to any of them,
// those texts no longer open.
constexpr const char *kPrefixo = "PROT1:";
constexpr int kTamanhoChave = 32;
constexpr int kTamanhoNonce = 12;
constexpr int kTamanhoEtiqueta = 16;

QString erroDoSistema() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool leTudo(int fd, unsigned char *destino, int tamanho)
{
    int lidos = 0;
    while (lidos < tamanho) {
        // read may deliver fewer bytes than asked, so the loop goes on from where it stopped. End
        // of file (0) and an error (-1) both count as failure.
        const ssize_t n = ::read(fd, destino + lidos, std::size_t(tamanho - lidos));
        if (n <= 0)
            return false;
        lidos += int(n);
    }
    return true;
}

// The user's key: read when the file exists, else made and written by the first process to
// create the file (O_EXCL), so two processes never end with different keys.
CryptoPP::SecByteBlock carregaChave()
{
    const QString arquivo = arquivoChave();
    // The result is not looked at: if the folder is still missing, the open below fails and
    // reports it.
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    const QByteArray nome = QFile::encodeName(arquivo);
    CryptoPP::SecByteBlock chave(kTamanhoChave);
    // The mode is given at creation, so there is no moment at which others could open the file.
    int fd = ::open(nome.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        CryptoPP::AutoSeededRandomPool aleatorio;
        aleatorio.GenerateBlock(chave, chave.size());
        // The key counts only when all 32 bytes are written and flushed to disk; otherwise a crash
        // could leave texts encrypted under a key that was never stored.
        const bool ok = ::write(fd, chave.data(), chave.size()) == ssize_t(chave.size()) && ::fsync(fd) == 0;
        ::close(fd);
        // Removing the partial file lets the next call make a new key instead of finding an
        // incomplete one.
        if (!ok) {
            ::unlink(nome.constData());
            throw EInOutError(QStringLiteral("Não foi possível gravar a chave de proteção %1: %2").arg(arquivo, erroDoSistema()));
        }
        return chave;
    }
    // EEXIST is the ordinary case of a key made earlier or by another process, and leads on to
    // reading it; any other error is final.
    if (errno != EEXIST)
        throw EInOutError(QStringLiteral("Não foi possível criar a chave de proteção %1: %2").arg(arquivo, erroDoSistema()));
    // O_NOFOLLOW makes the open fail when the key file itself is a symbolic link.
    fd = ::open(nome.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        throw EInOutError(QStringLiteral("Não foi possível ler a chave de proteção %1: %2").arg(arquivo, erroDoSistema()));
    struct stat st {};
    // The check uses the open descriptor, not the path, so the file examined is the file read. The
    // mask 077 covers the rights of group and others: mode 0600 passes, 0640 does not.
    const bool dono = ::fstat(fd, &st) == 0 && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
    // A key being written by another process at this moment is complete once it has its size.
    bool lida = dono && leTudo(fd, chave.data(), kTamanhoChave);
    // Up to 50 more tries, 20 ms apart, give the writer about one second. Each try starts again at
    // the first byte, as the last one may have stopped midway.
    for (int tentativa = 0; dono && !lida && tentativa < 50; ++tentativa) {
        ::usleep(20000);
        ::lseek(fd, 0, SEEK_SET);
        lida = leTudo(fd, chave.data(), kTamanhoChave);
    }
    ::close(fd);
    if (!dono)
        throw EInOutError(QStringLiteral("A chave de proteção %1 não pertence a este usuário ou pode ser lida por outros.").arg(arquivo));
    if (!lida)
        throw EInOutError(QStringLiteral("A chave de proteção %1 está incompleta.").arg(arquivo));
    return chave;
}

const CryptoPP::SecByteBlock &chave()
{
    static std::mutex trava;
    static CryptoPP::SecByteBlock guardada;
    static QString deArquivo;
    std::lock_guard<std::mutex> lock(trava);
    // The data folder may change between tests of one process: the key follows it.
    const QString arquivo = arquivoChave();
    // deArquivo is set only after a successful load, so when carregaChave throws, the next call
    // tries again.
    if (guardada.empty() || deArquivo != arquivo) {
        guardada = carregaChave();
        deArquivo = arquivo;
    }
    return guardada;
}

} // namespace

QString arquivoChave()
{
    return AppPaths::userDataDir() + QStringLiteral("/protecao.chave");
}

QString protege(const QString &pTexto)
{
    const QByteArray claro = pTexto.toUtf8();
    CryptoPP::AutoSeededRandomPool aleatorio;
    // GCM loses its protection when a nonce is used twice with one key, so each call draws a new
    // one. The same text therefore gives a different result each time.
    unsigned char nonce[kTamanhoNonce];
    aleatorio.GenerateBlock(nonce, sizeof nonce);
    const CryptoPP::SecByteBlock &k = chave();
    CryptoPP::GCM<CryptoPP::AES>::Encryption cifra;
    cifra.SetKeyWithIV(k, k.size(), nonce, sizeof nonce);
    std::string saida;
    // The value true pumps the whole text through within the constructor, so saida is complete
    // afterwards: cipher text, then tag. Each filter owns and deletes the object passed to it with
    // new.
    CryptoPP::StringSource(reinterpret_cast<const CryptoPP::byte *>(claro.constData()), std::size_t(claro.size()), true,
                           new CryptoPP::AuthenticatedEncryptionFilter(cifra, new CryptoPP::StringSink(saida), false,
                                                                       kTamanhoEtiqueta));
    QByteArray pacote(reinterpret_cast<const char *>(nonce), sizeof nonce);
    pacote.append(saida.data(), qsizetype(saida.size()));
    return QLatin1String(kPrefixo) + QString::fromLatin1(pacote.toBase64());
}

bool protegido(const QString &pTexto)
{
    if (!pTexto.startsWith(QLatin1String(kPrefixo)))
        return false;
    // Strict decoding turns away ordinary text that merely starts with the prefix. The least size
    // is 12 + 16 = 28 bytes, which is what an empty text gives when protected.
    const auto decodificado = QByteArray::fromBase64Encoding(pTexto.mid(int(std::strlen(kPrefixo))).toLatin1(),
                                                             QByteArray::AbortOnBase64DecodingErrors);
    return decodificado && decodificado.decoded.size() >= kTamanhoNonce + kTamanhoEtiqueta;
}

std::optional<QString> desprotege(const QString &pTexto)
{
    if (!protegido(pTexto))
        return pTexto;
    // protegido has already shown that this decodes and has at least 28 bytes, so the nonce can be
    // read and the subtraction below cannot go negative.
    const QByteArray pacote = QByteArray::fromBase64(pTexto.mid(int(std::strlen(kPrefixo))).toLatin1());
    // Fetched outside the try block, so trouble with the key file reaches the caller as
    // EInOutError and is not taken for a text that does not open.
    const CryptoPP::SecByteBlock &k = chave();
    try {
        CryptoPP::GCM<CryptoPP::AES>::Decryption decifra;
        decifra.SetKeyWithIV(k, k.size(), reinterpret_cast<const CryptoPP::byte *>(pacote.constData()), kTamanhoNonce);
        std::string claro;
        CryptoPP::AuthenticatedDecryptionFilter filtro(decifra, new CryptoPP::StringSink(claro),
                                                      CryptoPP::AuthenticatedDecryptionFilter::DEFAULT_FLAGS, kTamanhoEtiqueta);
        filtro.Put(reinterpret_cast<const CryptoPP::byte *>(pacote.constData()) + kTamanhoNonce,
                   std::size_t(pacote.size() - kTamanhoNonce));
        // The tag is checked here and a mismatch throws, so claro must not be used before this
        // call returns.
        filtro.MessageEnd();
        return QString::fromUtf8(claro.data(), qsizetype(claro.size()));
    } catch (const CryptoPP::Exception &) {
        return std::nullopt;
    }
}

} // namespace tavir::protecao
