#include "platform/errors/errors.h"

#include <utility>

namespace tavir {

TavirError::TavirError(QString message, QString where)
    : m_message(std::move(message)), m_where(std::move(where)), m_utf8(m_message.toUtf8())
{
}

QString mensagemDe(const std::exception &e)
{
    if (const auto *t = dynamic_cast<const TavirError *>(&e))
        return t->message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace tavir
