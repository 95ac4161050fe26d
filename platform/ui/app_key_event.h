#pragma once

#include "platform/ui/aplicacao.h"

#include <QObject>

class QEvent;
class QWidget;

namespace tavir {

//! The keyboard of a data-entry terminal for every window of the program: remembers the key last
//! pressed (forms ask whether a field was left with Esc) and, while Active, gives Enter, Esc, Tab
//! and the arrows their meaning (Enter moves on, Esc closes the form, the arrows move between
//! fields). It is the application's message handler, so it sees each key before the forms'
//! own key handling and before the focused widget; the handler installed before it runs first.
class TAppKeyEvent : public QObject
{
    Q_OBJECT
public:
    //! Installs itself as the application's message handler, keeping the one before in OnMessage.
    explicit TAppKeyEvent(QObject *AOwner = nullptr);
    //! Gives the handler back to the one it replaced.
    ~TAppKeyEvent() override;

    //! Switches the terminal behaviour on.
    bool Active = false;
    //! Turns the numeric pad's decimal key into the comma key.
    bool PadDotToComma = false;

    //! The key last pressed (Qt::Key, Enter as Qt::Key_Return, Shift+Tab as Qt::Key_Tab with
    //! Shift) and its modifiers; 0 and none after a mouse click.
    int AppActualKey() const noexcept { return m_actualKey; }
    Qt::KeyboardModifiers AppActualSKey() const noexcept { return m_actualSKey; }
    //! The key pressed before that one.
    int AppLastKey() const noexcept { return m_lastKey; }
    Qt::KeyboardModifiers AppLastSKey() const noexcept { return m_lastSKey; }

    //! The message handler installed before this one; it is called first.
    TAplicacao::TMessageEvent OnMessage;

    //! Remembers keys and mouse clicks and applies the terminal keys; Handled when the event must
    //! not reach its receiver.
    void KeyMessage(QObject *Receiver, QEvent *Event, bool &Handled);

    //! The instance installed last (the main window's), or null.
    static TAppKeyEvent *instancia() noexcept;

private:
    void lembra(int pKey, Qt::KeyboardModifiers pSKey, bool pSoComTecla);
    bool aplicaTabela(QWidget *pFoco, int pKey, Qt::KeyboardModifiers pSKey);

    int m_actualKey = 0, m_lastKey = 0;
    Qt::KeyboardModifiers m_actualSKey, m_lastSKey;
    TAppKeyEvent *m_anterior = nullptr;
};

} // namespace tavir
