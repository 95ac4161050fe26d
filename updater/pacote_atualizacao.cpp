/*
 * Writes and reads the update package, and supplies the file steps that the updater also uses for
 * the installation. gravaPacoteAtualizacao() is the writing side: it hashes the download, copies
 * it, hashes the copy and then writes the manifest. leManifesto(), sha256Arquivo() and
 * comparaVersoes() serve the reading side, so textoManifesto() and leManifesto() must agree on
 * keys and digest form. Package and manifest are written under a temporary name, synced and then
 * renamed, so that an interruption does not leave half a file under the final name.
 */
#include "updater/pacote_atualizacao.h"

#include "platform/errors/errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavir {

namespace {

QString textoErro(int erro)
{
    return QString::fromLocal8Bit(std::strerror(erro));
}

// Forces the entries of a folder (a rename, a new file) to the disk.
void sincronizaPasta(const QString &pasta)
{
    // The fsync() of a file does not cover its name in the folder, which needs one of its own.
    // Errors are ignored: by now the file or rename is already in place.
    const int fd = ::open(QFile::encodeName(pasta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Upper case is refused because digests are compared byte by byte with the lower-case output of
// sha256Arquivo(). Empty text passes, so the caller checks the length.
bool hexMinusculo(const QByteArray &t)
{
    for (char c : t)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

void gravaArquivoSincronizado(const QString &destino, const QByteArray &conteudo)
{
    const QByteArray nome = QFile::encodeName(destino);
    const int fd = ::open(nome.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(destino, textoErro(errno)));
    // write() may take less than it was given: of 100 bytes, 60 may go first, and the next turn
    // writes 40 from offset 60.
    qsizetype feito = 0;
    while (feito < conteudo.size()) {
        const ssize_t n = ::write(fd, conteudo.constData() + feito, size_t(conteudo.size() - feito));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Saved first, because close() and unlink() may change errno.
            const int erro = errno;
            ::close(fd);
            ::unlink(nome.constData());
            throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(destino, textoErro(erro)));
        }
        feito += n;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int erro = errno;
        ::unlink(nome.constData());
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(destino, textoErro(erro)));
    }
}

} // namespace

QString arquivoPacote(const QString &pastaDados, const QString &programa)
{
    // Cleaning after the join removes a doubled separator: "/dados/" and "TAVIR" give
    // "/dados/NEW_TAVIR".
    return QDir::cleanPath(pastaDados + QStringLiteral("/NEW_") + programa);
}

QString arquivoManifesto(const QString &pastaDados, const QString &programa)
{
    return arquivoPacote(pastaDados, programa) + QStringLiteral(".manifesto");
}

QByteArray textoManifesto(const TManifestoAtualizacao &m)
{
    // Values are not escaped, so a line break in the program name would be read back as a separate
    // line.
    return "programa=" + m.programa.toUtf8() + "\nversao=" + m.versao.toUtf8() + "\nsha256=" + m.sha256 + '\n';
}

std::optional<TManifestoAtualizacao> leManifesto(const QByteArray &texto)
{
    TManifestoAtualizacao m;
    // Each flag follows the last line with its key: a valid "versao" followed by a malformed one
    // refuses the manifest. Unknown keys are skipped.
    bool programa = false, versao = false, sha = false;
    for (QByteArray linha : texto.split('\n')) {
        if (linha.endsWith('\r'))
            linha.chop(1);
        if (linha.isEmpty())
            continue;
        const qsizetype igual = linha.indexOf('=');
        // Catches both a line without "=" (-1) and one with an empty key (0). Only the first "="
        // separates, so a value may contain others.
        if (igual <= 0)
            return std::nullopt;
        const QByteArray chave = linha.left(igual);
        const QByteArray valor = linha.mid(igual + 1);
        if (chave == "programa") {
            m.programa = QString::fromUtf8(valor);
            programa = !m.programa.isEmpty();
        } else if (chave == "versao") {
            m.versao = QString::fromUtf8(valor);
            versao = versaoValida(m.versao);
        } else if (chave == "sha256") {
            m.sha256 = valor;
            sha = valor.size() == 64 && hexMinusculo(valor);
        }
    }
    if (!programa || !versao || !sha)
        return std::nullopt;
    return m;
}

QByteArray sha256Arquivo(const QString &arquivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(arquivo, f.errorString()));
    QCryptographicHash h(QCryptographicHash::Sha256);
    // Reads the file in pieces, so its size does not matter for memory; false means that the end
    // was not reached.
    if (!h.addData(&f))
        throw EInOutError(QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(arquivo, f.errorString()));
    return h.result().toHex();
}

bool versaoValida(const QString &versao)
{
    if (versao.isEmpty())
        return false;
    for (const QString &parte : versao.split(QLatin1Char('.'))) {
        // Empty parts refuse "1..2" and "1.". Nine digits, at most 999999999, fit a 32-bit long,
        // so toLong() in comparaVersoes() cannot overflow.
        if (parte.isEmpty() || parte.size() > 9)
            return false;
        for (QChar c : parte)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
    }
    return true;
}

int comparaVersoes(const QString &a, const QString &b)
{
    const QStringList pa = a.split(QLatin1Char('.'));
    const QStringList pb = b.split(QLatin1Char('.'));
    // Parts compare as numbers, so "1.10" is newer than "1.9", where text order would say the
    // opposite. "1.4" equals "1.4.0".
    for (qsizetype i = 0; i < qMax(pa.size(), pb.size()); ++i) {
        const long va = i < pa.size() ? pa[i].toLong() : 0;
        const long vb = i < pb.size() ? pb[i].toLong() : 0;
        if (va != vb)
            return va < vb ? -1 : 1;
    }
    return 0;
}

void copiaComSincronizacao(const QString &origem, const QString &destino, unsigned modo)
{
    const QByteArray nomeOrigem = QFile::encodeName(origem);
    const QByteArray nomeDestino = QFile::encodeName(destino);
    // Opened before the destination is removed, so a missing source leaves the destination
    // untouched.
    const int de = ::open(nomeOrigem.constData(), O_RDONLY | O_CLOEXEC);
    if (de < 0)
        throw EInOutError(QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(origem, textoErro(errno)));
    ::unlink(nomeDestino.constData());
    // After the unlink this is a new file: a process still running the old one keeps its bytes.
    // O_EXCL fails if the name is taken again in between.
    const int para = ::open(nomeDestino.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(modo));
    if (para < 0) {
        const int erro = errno;
        ::close(de);
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(destino, textoErro(erro)));
    }
    // Does not return: it throws, so the loops below need no exit of their own. errno arrives as
    // an argument, read before the cleanup calls.
    auto falha = [&](int erro) {
        ::close(de);
        ::close(para);
        ::unlink(nomeDestino.constData());
        throw EInOutError(QStringLiteral("Não foi possível copiar %1 para %2: %3").arg(origem, destino, textoErro(erro)));
    };
    char bloco[64 * 1024];
    for (;;) {
        const ssize_t lidos = ::read(de, bloco, sizeof bloco);
        if (lidos < 0 && errno == EINTR)
            continue;
        if (lidos < 0)
            falha(errno);
        if (lidos == 0)
            break;
        ssize_t feito = 0;
        while (feito < lidos) {
            const ssize_t n = ::write(para, bloco + feito, size_t(lidos - feito));
            if (n < 0 && errno == EINTR)
                continue;
            // A write of 0 bytes sets no errno, hence EIO; going on would loop without end.
            if (n <= 0)
                falha(n < 0 ? errno : EIO);
            feito += n;
        }
    }
    // The umask may have narrowed the mode given at creation.
    if (::fchmod(para, mode_t(modo)) != 0 || ::fsync(para) != 0)
        falha(errno);
    ::close(de);
    // Some file systems report a write error only at close. Both descriptors are closed by now, so
    // falha(), which would close them again, is not used.
    if (::close(para) != 0) {
        const int erro = errno;
        ::unlink(nomeDestino.constData());
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(destino, textoErro(erro)));
    }
    sincronizaPasta(QFileInfo(destino).absolutePath());
}

void renomeiaComSincronizacao(const QString &origem, const QString &destino)
{
    // Both names must be on one file system; otherwise rename() fails with EXDEV and this throws.
    if (::rename(QFile::encodeName(origem).constData(), QFile::encodeName(destino).constData()) != 0)
        throw EInOutError(QStringLiteral("Não foi possível renomear %1 para %2: %3").arg(origem, destino, textoErro(errno)));
    sincronizaPasta(QFileInfo(destino).absolutePath());
}

void gravaPacoteAtualizacao(const QString &pastaDados, const QString &arquivoBaixado, const QString &versao,
                            const QByteArray &sha256Esperado, const QString &programa)
{
    if (!versaoValida(versao))
        throw TavirError(QStringLiteral("A versão %1 do programa baixado não é válida.").arg(versao));
    // A digest in upper case is accepted here, but the manifest must hold it in lower case or
    // leManifesto() refuses it.
    const QByteArray esperado = sha256Esperado.toLower();
    if (sha256Arquivo(arquivoBaixado) != esperado)
        throw TavirError(QStringLiteral("O arquivo baixado %1 não confere com a lista de versões; a atualização foi descartada.")
                             .arg(arquivoBaixado));
    const QString pacote = arquivoPacote(pastaDados, programa);
    const QString manifesto = arquivoManifesto(pastaDados, programa);
    // An earlier manifest never stands beside the new file.
    QFile::remove(manifesto);
    copiaComSincronizacao(arquivoBaixado, pacote + QStringLiteral(".tmp"), 0700);
    // The copy is checked again: it is what the manifest vouches for.
    if (sha256Arquivo(pacote + QStringLiteral(".tmp")) != esperado) {
        QFile::remove(pacote + QStringLiteral(".tmp"));
        throw EInOutError(QStringLiteral("A cópia do programa baixado para %1 não confere com o original.").arg(pacote));
    }
    renomeiaComSincronizacao(pacote + QStringLiteral(".tmp"), pacote);
    gravaArquivoSincronizado(manifesto + QStringLiteral(".tmp"), textoManifesto({programa, versao, esperado}));
    renomeiaComSincronizacao(manifesto + QStringLiteral(".tmp"), manifesto);
}

} // namespace tavir
