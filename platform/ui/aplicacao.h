#pragma once

#include <QApplication>

#include <exception>
#include <functional>
#include <utility>

namespace tavir {

//! The program's application object: every exception that an event handler or a slot lets
//! through is caught here, before it can cross the event loop, and handed to the program-wide
//! error handler; the program goes on.
class TAplicacao : public QApplication
{
public:
    TAplicacao(int &argc, char **argv);

    //! Delivers the event; an exception raised while it is handled goes to trataExcecao.
    bool notify(QObject *receiver, QEvent *event) override;

    //! The program-wide error handler: the object whose event or slot raised it, and the error.
    using TExcecaoEvent = std::function<void(QObject *Sender, const std::exception &E)>;
    //! Sets the handler (the main window's); returns the one replaced.
    static TExcecaoEvent setOnException(TExcecaoEvent pEvento);
    //! Hands the error to the handler; without one, shows its message in an error box.
    static void trataExcecao(QObject *Sender, const std::exception &E);

    //! The application's message handler: sees every event before its receiver and before the
    //! application's event filters (the forms' key handling among them); setting Handled keeps
    //! the event from all of them.
    using TMessageEvent = std::function<void(QObject *Receiver, QEvent *Event, bool &Handled)>;
    //! Installs the handler; returns the one replaced (the new handler calls it first).
    static TMessageEvent setOnMessage(TMessageEvent pEvento);
};

//! The text of an error for the user: a program error's Portuguese message, else what().
QString mensagemDaExcecao(const std::exception &E);

//! A slot that runs pAcao and hands any exception it raises to the program-wide handler, with
//! pSender as the object that raised it.
template<typename F>
auto protegido(QObject *pSender, F pAcao)
{
    return [pSender, acao = std::move(pAcao)]() mutable {
        try {
            acao();
        } catch (const std::exception &e) {
            TAplicacao::trataExcecao(pSender, e);
        }
    };
}

} // namespace tavir
