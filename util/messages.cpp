/*
 * Passes each message to the installed handler, or to the log when the handler is empty; both
 * functions share one handler, created on first use.
 */
#include "util/messages.h"

#include <QLoggingCategory>

#include <utility>

namespace tavir {

namespace {
Q_LOGGING_CATEGORY(lcUtil, TAVIR_LOG_CATEGORY)
MessageHandler &handler()
{
    static MessageHandler h;
    return h;
}
} // namespace

MessageHandler setMessageHandler(MessageHandler h)
{
    return std::exchange(handler(), std::move(h));
}

void showMessage(const QString &message)
{
    if (handler())
        handler()(message);
    else
        qCInfo(lcUtil).noquote() << message;
}

} // namespace tavir
