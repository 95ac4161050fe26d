#pragma once

#include "platform/errors/errors.h"

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace tavir {

//! Takes SIGTERM, SIGINT and SIGHUP (the updater, Ctrl+C, a logout or a closed terminal, the
//! system's shutdown) for the program: from now to the end of the process each only notes the
//! request, which long work reads at its next safe point (encerramentoPedido) and the event
//! loop gets as a call (TSinalEncerramento). Called first thing in main; once is enough.
void instalaSinaisEncerramento();
//! Takes the three back from a library that set its own handlers since (the embedded database
//! engine shuts its attachments down on SIGINT and SIGTERM when it is left with them); nothing
//! when the program never took them.
void reinstalaSinaisEncerramento();
//! Whether one of the three arrived since the program took them.
bool encerramentoPedido() noexcept;

//! Long work stopped at a safe point because the system asked the program to end; undone as a
//! failure would be, and told with its own sentence, never in a box that would hold the end up.
class ETrabalhoInterrompido : public TavirError
{
public:
    using TavirError::TavirError;
};
//! At a safe point of long work: raises ETrabalhoInterrompido with pTexto when a request to end came.
void paraSeEncerramentoPedido(const QString &pTexto);

//! Turns the requests to end into a call in the event loop, where the program can close in order.
//! One at a time; a request that came before it is called at the first turn of the event loop.
//! When destroyed, the signals go back to what they were when it was made.
class TSinalEncerramento : public QObject
{
    Q_OBJECT
public:
    explicit TSinalEncerramento(std::function<void()> pAoPedido, QObject *pPai = nullptr);
    ~TSinalEncerramento() override;

    //! As reinstalaSinaisEncerramento.
    void reinstala();

private:
    void lePedido();

    std::function<void()> fAoPedido;
    QSocketNotifier *fAviso = nullptr;
    bool fInstalouAgora = false;
};

//! Marks long work in progress (an import, a generation, an export, a backup or a restore): the
//! request to end waits for it to stop at its next safe point instead of closing the window under
//! it. When the last one ends, the hook given to aoTerminar is called once per request.
class TTrabalhoEmCurso
{
public:
    TTrabalhoEmCurso();
    ~TTrabalhoEmCurso();
    TTrabalhoEmCurso(const TTrabalhoEmCurso &) = delete;
    TTrabalhoEmCurso &operator=(const TTrabalhoEmCurso &) = delete;

    //! Whether any is running now.
    static bool algum() noexcept;
    //! Called (in the event loop) when the last running work ends; empty to clear.
    static void aoTerminar(std::function<void()> pGancho);
};

} // namespace tavir
