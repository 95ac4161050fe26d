#include "platform/instance/app_copies.h"

#include "platform/paths/app_paths.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tavir {

namespace {

// A name fit for a file: letters, digits, blanks, "-" and "_" stay; anything else becomes "_".
QString nomeDeArquivo(const QString &nome)
{
    QString out;
    for (const QChar c : nome)
        out.append(c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-') ? c : QLatin1Char('_'));
    return out;
}

} // namespace

TAppCopies::TAppCopies(const QString &nome, const QString &pasta)
    : m_arquivo(nomeDeArquivo(nome) + QStringLiteral(".lock")), m_pasta(pasta)
{
}

TAppCopies::~TAppCopies()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool TAppCopies::adquirir()
{
    if (m_fd >= 0)
        return true;
    QString pasta = m_pasta;
    if (pasta.isEmpty()) {
        try {
            pasta = AppPaths::privateScratchDir();
        } catch (const std::exception &) {
            return true;
        }
    }
    // A first start finds no data folder yet: the guard makes it, so that it guards from the start.
    QDir().mkpath(pasta);
    m_arquivo = pasta + QLatin1Char('/') + m_arquivo.section(QLatin1Char('/'), -1);
    const QByteArray caminho = QFile::encodeName(m_arquivo);
    const int fd = ::open(caminho.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int erro = errno;
        ::close(fd);
        return erro != EWOULDBLOCK;
    }
    m_fd = fd;
    return true;
}

} // namespace tavir
