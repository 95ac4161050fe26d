#pragma once

#include <QString>

#include <functional>

// The plain message box of the program. The libraries below the user interface call
// showMessage; the program installs a handler that shows a dialog. Without one (tests, tools)
// the message goes to the log.

namespace tavir {

using MessageHandler = std::function<void(const QString &message)>;

//! Installs the handler that shows messages; returns the previous one.
MessageHandler setMessageHandler(MessageHandler handler);
//! Shows a message to the user.
void showMessage(const QString &message);

} // namespace tavir
