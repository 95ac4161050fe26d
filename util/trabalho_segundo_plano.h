#pragma once

// Long work (a transfer, a file read) run on a worker thread while the window's event loop keeps
// turning: the window repaints, shows the progress and takes the user's Cancel. The work never
// touches the database; what comes before and after it stays on the window's thread.

#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace tavir {

//! What a piece of work tells the window while it runs, and the user's Cancel; shared by both
//! threads.
class TAcompanhamento
{
public:
    bool cancelado() const noexcept { return m_cancelado.load(std::memory_order_relaxed); }
    void cancela() noexcept { m_cancelado.store(true, std::memory_order_relaxed); }
    //! How far the work is: done of total (total 0 while unknown).
    void progresso(qint64 pFeitos, qint64 pTotal) noexcept
    {
        m_feitos.store(pFeitos, std::memory_order_relaxed);
        m_total.store(pTotal, std::memory_order_relaxed);
    }
    qint64 feitos() const noexcept { return m_feitos.load(std::memory_order_relaxed); }
    qint64 total() const noexcept { return m_total.load(std::memory_order_relaxed); }
    void setTexto(const QString &pTexto);
    QString texto() const;

    //! The work the calling thread runs for executaEmSegundoPlano, or null on any other thread.
    static TAcompanhamento *atual() noexcept;

private:
    friend struct TAcompanhamentoAtual;
    std::atomic<bool> m_cancelado{false};
    std::atomic<qint64> m_feitos{0}, m_total{0};
    mutable QMutex m_mutex;
    QString m_texto;
};

//! How the window shows a piece of work: made when it starts, told to refresh while it runs,
//! destroyed when it ends.
class TApresentacaoTrabalho
{
public:
    virtual ~TApresentacaoTrabalho() = default;
    virtual void atualiza() = 0;
};
using TFabricaApresentacao = std::function<std::unique_ptr<TApresentacaoTrabalho>(const QString &pTitulo, TAcompanhamento &)>;
//! The presentation the program installs (a modal progress with "Cancelar"); none: the work runs
//! with the event loop turning and the user's input held back.
TFabricaApresentacao &apresentacaoTrabalho();

//! Runs pTrabalho on a worker thread while the calling thread's event loop turns, and returns
//! when it ended, raising what it raised. Called off the main thread, or without an application
//! object, it runs pTrabalho in place.
void executaEmSegundoPlano(const QString &pTitulo, const std::function<void(TAcompanhamento &)> &pTrabalho);

} // namespace tavir
