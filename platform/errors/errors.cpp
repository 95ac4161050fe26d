/*
 * Turns failures into Portuguese text and keeps a process-wide count of full-disk failures. The
 * exceptions carry their own message, while an errno value is translated by table. The count rises
 * as each EDiscoCheio is built, and TVigiaDiscoCheio compares two readings of it.
 */
#include "platform/errors/errors.h"

#include <atomic>
#include <cerrno>

#include <utility>

namespace tavir {

// m_utf8 is built from the member, not from the moved-out parameter, so m_message must stay
// declared before it.
TavirError::TavirError(QString message, QString where)
    : m_message(std::move(message)), m_where(std::move(where)), m_utf8(m_message.toUtf8())
{
}

QString mensagemDe(const std::exception &e)
{
    if (const auto *t = dynamic_cast<const TavirError *>(&e))
        return t->message();
    // A foreign what() is read in the locale's encoding, whereas ours is UTF-8.
    return QString::fromLocal8Bit(e.what());
}

QString motivoSistema(int pErrno)
{
    switch (pErrno) {
    case 0: return QStringLiteral("falha desconhecida");
    case ENOENT: return QStringLiteral("arquivo ou pasta inexistente");
    case EACCES:
    case EPERM: return QStringLiteral("permissão negada");
    case ENOSPC: return QStringLiteral("não há espaço livre no disco");
    case EDQUOT: return QStringLiteral("cota de disco excedida");
    case EROFS: return QStringLiteral("o disco só permite leitura");
    case EEXIST: return QStringLiteral("o arquivo já existe");
    case EISDIR: return QStringLiteral("é uma pasta");
    case ENOTDIR: return QStringLiteral("não é uma pasta");
    case ENOTEMPTY: return QStringLiteral("a pasta não está vazia");
    case EBUSY: return QStringLiteral("o arquivo está em uso");
    case EMFILE:
    case ENFILE: return QStringLiteral("arquivos abertos demais");
    case ENAMETOOLONG: return QStringLiteral("nome de arquivo longo demais");
    case EIO: return QStringLiteral("erro de leitura ou gravação no disco");
    case EFBIG: return QStringLiteral("arquivo grande demais");
    case ENOMEM: return QStringLiteral("memória insuficiente");
    case EXDEV: return QStringLiteral("origem e destino em discos diferentes");
    // An unlisted value keeps its number: EINVAL, 22 on Linux, gives "erro do sistema 22".
    default: return QStringLiteral("erro do sistema %1").arg(pErrno);
    }
}

// Call it before anything else can change errno.
QString motivoSistema() { return motivoSistema(errno); }

namespace {
// Shared by all threads and never reset, so only a difference between two readings has meaning.
std::atomic<unsigned long> s_discoCheio{0};
}

void notaDiscoCheio() noexcept
{
    s_discoCheio.fetch_add(1);
}

unsigned long contagemDiscoCheio() noexcept
{
    return s_discoCheio.load();
}

bool isDiskFullErrno(int pErrno) noexcept
{
    return pErrno == ENOSPC || pErrno == EDQUOT || pErrno == EFBIG;
}

} // namespace tavir
