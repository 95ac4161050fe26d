#include "platform/processes/sinal_encerramento.h"

#include "platform/errors/errors.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace tavir {

namespace {

int s_tubo[2] = {-1, -1};

// Only what is safe inside a signal handler: one byte into the pipe.
void aoSinal(int)
{
    const int salvo = errno;
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(s_tubo[1], &c, 1);
    errno = salvo;
}

} // namespace

TSinalEncerramento::TSinalEncerramento(std::function<void()> pAoPedido, QObject *pPai)
    : QObject(pPai), fAoPedido(std::move(pAoPedido))
{
    if (s_tubo[0] >= 0 || ::pipe2(s_tubo, O_CLOEXEC | O_NONBLOCK) != 0)
        throw TavirError(QStringLiteral("Não foi possível preparar o encerramento pedido pelo sistema."));
    fAviso = new QSocketNotifier(s_tubo[0], QSocketNotifier::Read, this);
    connect(fAviso, &QSocketNotifier::activated, this, &TSinalEncerramento::lePedido);
    reinstala();
}

void TSinalEncerramento::reinstala()
{
    struct sigaction acao = {};
    acao.sa_handler = aoSinal;
    sigemptyset(&acao.sa_mask);
    acao.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &acao, nullptr);
}

TSinalEncerramento::~TSinalEncerramento()
{
    ::signal(SIGTERM, SIG_DFL);
    delete fAviso;
    ::close(s_tubo[0]);
    ::close(s_tubo[1]);
    s_tubo[0] = s_tubo[1] = -1;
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

} // namespace tavir
