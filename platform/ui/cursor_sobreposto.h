#pragma once

#include <QApplication>
#include <QCursor>

namespace tavir {

//! Puts a cursor over the application's for the scope, and the one in use back at its end. Does
//! nothing when no widget application runs (headless callers and tests).
class TCursorSobreposto
{
public:
    explicit TCursorSobreposto(Qt::CursorShape pForma = Qt::ArrowCursor)
    {
        if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(pForma);
            m_ativo = true;
        }
    }
    ~TCursorSobreposto()
    {
        if (m_ativo)
            QGuiApplication::restoreOverrideCursor();
    }
    TCursorSobreposto(const TCursorSobreposto &) = delete;
    TCursorSobreposto &operator=(const TCursorSobreposto &) = delete;

private:
    bool m_ativo = false;
};

} // namespace tavir
