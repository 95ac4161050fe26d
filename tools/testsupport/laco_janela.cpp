/*
 * Measures how long an event loop stood still: a repeating timer notes the elapsed time at each
 * turn, and the largest gap is kept.
 */
#include "tools/testsupport/laco_janela.h"

#include <cstdio>

namespace tavir::test {

MedidorDoLaco::MedidorDoLaco(int pIntervaloMs) : m_intervalo(pIntervaloMs)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(m_intervalo);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { volta(); });
    m_relogio.start();
    m_timer.start();
}

void MedidorDoLaco::volta()
{
    const qint64 agora = m_relogio.elapsed();
    m_maior = qMax(m_maior, agora - m_ultima);
    m_ultima = agora;
    ++m_voltas;
}

qint64 MedidorDoLaco::maiorIntervaloMs() const
{
    // volta() cannot run while the loop is blocked, so the gap still open is compared too: with
    // m_maior at 30 and 500 ms since m_ultima, the result is 500.
    return qMax(m_maior, m_relogio.elapsed() - m_ultima);
}

qint64 MedidorDoLaco::maiorAtrasoMs() const
{
    return qMax<qint64>(0, maiorIntervaloMs() - m_intervalo);
}

qint64 MedidorDoLaco::imprime(const QString &pOperacao) const
{
    const qint64 maior = maiorIntervaloMs();
    std::printf("%s: maior intervalo do laço %lld ms em %d voltas\n", pOperacao.toUtf8().constData(), static_cast<long long>(maior),
                m_voltas);
    std::fflush(stdout);
    return maior;
}

} // namespace tavir::test
