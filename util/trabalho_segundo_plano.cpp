#include "util/trabalho_segundo_plano.h"

#include "platform/processes/sinal_encerramento.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <exception>
#include <thread>

namespace tavir {

namespace {
thread_local TAcompanhamento *t_atual = nullptr;
} // namespace

struct TAcompanhamentoAtual
{
    explicit TAcompanhamentoAtual(TAcompanhamento *p) : anterior(t_atual) { t_atual = p; }
    ~TAcompanhamentoAtual() { t_atual = anterior; }
    TAcompanhamento *anterior;
};

void TAcompanhamento::setTexto(const QString &pTexto)
{
    QMutexLocker l(&m_mutex);
    m_texto = pTexto;
}

QString TAcompanhamento::texto() const
{
    QMutexLocker l(&m_mutex);
    return m_texto;
}

TAcompanhamento *TAcompanhamento::atual() noexcept
{
    return t_atual;
}

TFabricaApresentacao &apresentacaoTrabalho()
{
    static TFabricaApresentacao fabrica;
    return fabrica;
}

void executaEmSegundoPlano(const QString &pTitulo, const std::function<void(TAcompanhamento &)> &pTrabalho)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || t_atual) {
        // Already on a worker (or nothing turns an event loop): the work runs where it is.
        TAcompanhamento proprio;
        TAcompanhamento &a = t_atual ? *t_atual : proprio;
        TAcompanhamentoAtual atual(&a);
        pTrabalho(a);
        return;
    }
    // A request to end the program waits for the work instead of closing the windows under it.
    const TTrabalhoEmCurso emCurso;
    TAcompanhamento a;
    std::atomic<bool> terminou{false};
    std::exception_ptr erro;
    std::unique_ptr<TApresentacaoTrabalho> apresentacao;
    if (apresentacaoTrabalho())
        apresentacao = apresentacaoTrabalho()(pTitulo, a);
    QEventLoop laco;
    std::thread trabalhador([&] {
        {
            TAcompanhamentoAtual atual(&a);
            try {
                pTrabalho(a);
            } catch (...) {
                erro = std::current_exception();
            }
        }
        terminou.store(true);
        QMetaObject::invokeMethod(&laco, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer relogio;
    relogio.setInterval(50);
    QObject::connect(&relogio, &QTimer::timeout, &laco, [&] {
        if (apresentacao)
            apresentacao->atualiza();
    });
    relogio.start();
    // The presentation is modal and takes the Cancel; without it no input reaches the windows.
    while (!terminou.load())
        laco.exec(apresentacao ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    trabalhador.join();
    relogio.stop();
    apresentacao.reset();
    if (erro)
        std::rethrow_exception(erro);
}

} // namespace tavir
