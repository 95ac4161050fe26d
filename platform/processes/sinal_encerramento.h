#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace tavir {

//! Turns SIGTERM (the updater, a logout, the system's shutdown asking the program to end) into a
//! call in the event loop, where the program can close in order. One at a time; the default
//! action comes back when it is destroyed.
class TSinalEncerramento : public QObject
{
    Q_OBJECT
public:
    explicit TSinalEncerramento(std::function<void()> pAoPedido, QObject *pPai = nullptr);
    ~TSinalEncerramento() override;

    //! Takes SIGTERM back from a library that set its own handler since (the embedded database
    //! engine shuts its attachments down on SIGTERM when it is left with the signal).
    void reinstala();

private:
    void lePedido();

    std::function<void()> fAoPedido;
    QSocketNotifier *fAviso = nullptr;
};

} // namespace tavir
