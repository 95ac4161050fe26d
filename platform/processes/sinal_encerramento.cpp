#include "platform/processes/sinal_encerramento.h"

#include "platform/errors/errors.h"

#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace tavir {

namespace {

constexpr int kSinais[] = {SIGTERM, SIGINT, SIGHUP};

// Made once and kept for the whole process: a signal may come at any instant, the last one too.
int s_tubo[2] = {-1, -1};
volatile sig_atomic_t s_pedido = 0;
std::atomic<bool> s_instalado{false};
bool s_objetoAtivo = false;

// Only what is safe inside a signal handler: a flag and one byte into the pipe.
void aoSinal(int)
{
    const int salvo = errno;
    s_pedido = 1;
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(s_tubo[1], &c, 1);
    errno = salvo;
}

void preparaTubo()
{
    if (s_tubo[0] >= 0)
        return;
    if (::pipe2(s_tubo, O_CLOEXEC | O_NONBLOCK) != 0)
        throw TavirError(QStringLiteral("Não foi possível preparar o encerramento pedido pelo sistema."));
}

void instalaAcoes()
{
    struct sigaction acao = {};
    acao.sa_handler = aoSinal;
    sigemptyset(&acao.sa_mask);
    for (const int sinal : kSinais)
        sigaddset(&acao.sa_mask, sinal);
    acao.sa_flags = SA_RESTART;
    for (const int sinal : kSinais)
        ::sigaction(sinal, &acao, nullptr);
    s_instalado = true;
}

struct sigaction s_anteriores[std::size(kSinais)];

int s_trabalhos = 0;
std::function<void()> &gancho()
{
    static std::function<void()> g;
    return g;
}

} // namespace

void instalaSinaisEncerramento()
{
    preparaTubo();
    instalaAcoes();
    // A parent that started us with them blocked (the mask survives exec) would keep them from us.
    sigset_t sinais;
    sigemptyset(&sinais);
    for (const int sinal : kSinais)
        sigaddset(&sinais, sinal);
    pthread_sigmask(SIG_UNBLOCK, &sinais, nullptr);
}

void reinstalaSinaisEncerramento()
{
    if (s_instalado)
        instalaAcoes();
}

bool encerramentoPedido() noexcept
{
    return s_pedido != 0;
}

void paraSeEncerramentoPedido(const QString &pTexto)
{
    if (s_pedido != 0)
        throw ETrabalhoInterrompido(pTexto);
}

TSinalEncerramento::TSinalEncerramento(std::function<void()> pAoPedido, QObject *pPai)
    : QObject(pPai), fAoPedido(std::move(pAoPedido))
{
    if (s_objetoAtivo)
        throw TavirError(QStringLiteral("Não foi possível preparar o encerramento pedido pelo sistema."));
    preparaTubo();
    if (!s_instalado) {
        for (std::size_t i = 0; i < std::size(kSinais); ++i)
            ::sigaction(kSinais[i], nullptr, &s_anteriores[i]);
        fInstalouAgora = true;
    }
    s_objetoAtivo = true;
    fAviso = new QSocketNotifier(s_tubo[0], QSocketNotifier::Read, this);
    connect(fAviso, &QSocketNotifier::activated, this, &TSinalEncerramento::lePedido);
    instalaAcoes();
}

void TSinalEncerramento::reinstala()
{
    instalaAcoes();
}

TSinalEncerramento::~TSinalEncerramento()
{
    if (fInstalouAgora) {
        // Not the program's own: everything as it was found, the request too.
        for (std::size_t i = 0; i < std::size(kSinais); ++i)
            ::sigaction(kSinais[i], &s_anteriores[i], nullptr);
        s_instalado = false;
        s_pedido = 0;
    }
    delete fAviso;
    s_objetoAtivo = false;
}

void TSinalEncerramento::lePedido()
{
    char bytes[64];
    bool pedido = false;
    while (::read(s_tubo[0], bytes, sizeof bytes) > 0)
        pedido = true;
    if (pedido && fAoPedido)
        fAoPedido();
}

TTrabalhoEmCurso::TTrabalhoEmCurso()
{
    ++s_trabalhos;
}

TTrabalhoEmCurso::~TTrabalhoEmCurso()
{
    if (--s_trabalhos == 0 && encerramentoPedido() && gancho())
        // After the work's own failure path has unwound, in the event loop.
        QTimer::singleShot(0, [] {
            if (s_trabalhos == 0 && gancho())
                gancho()();
        });
}

bool TTrabalhoEmCurso::algum() noexcept
{
    return s_trabalhos > 0;
}

void TTrabalhoEmCurso::aoTerminar(std::function<void()> pGancho)
{
    gancho() = std::move(pGancho);
}

} // namespace tavir
