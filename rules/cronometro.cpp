/*
 * Times an interval on the local wall clock and splits it into days down to milliseconds. Starting
 * stores a date-time; stopping and partial readings both build a result from that start, but only
 * stopping keeps it. The parts are computed once, in the result's constructor.
 */
#include "rules/cronometro.h"

#include <QDateTime>

#include <cmath>

namespace tavir {

namespace {

// The number rounded to 15 decimals, so that 0.9999999999999999 counts as a whole unit.
long double arredonda15(long double valor)
{
    constexpr long double escala = 1e15L;
    return std::round(valor * escala) / escala;
}

// The whole part of `valor` (rounded first); `resto` keeps the fraction left.
int parteInteira(long double valor, long double &resto)
{
    // Rounding comes before the floor, or a product a hair under 12 would give 11 and push almost
    // a full unit into the smaller parts.
    const long double r = arredonda15(valor);
    const long double inteiro = std::floor(r);
    resto = r - inteiro;
    return static_cast<int>(inteiro);
}

format::TDateTime agora() { return format::fromQDateTime(QDateTime::currentDateTime()); }

QString doisDigitos(int valor) { return QStringLiteral("%1").arg(valor, 2, 10, QLatin1Char('0')); }

} // namespace

TResultadoCronometragem::TResultadoCronometragem(format::TDateTime pInicio, format::TDateTime pFim)
    : m_diferenca(static_cast<long double>(pFim) - static_cast<long double>(pInicio))
{
    // An end at or before the start leaves every part 0, while m_diferenca keeps its sign.
    if (m_diferenca <= 0)
        return;
    long double resto = 0;
    m_dias = parteInteira(m_diferenca, resto);
    // Each fraction feeds the next unit: 1.75 days leaves 0.75, which gives 18 hours and nothing
    // below.
    m_horas = parteInteira(resto * 24, resto);
    m_minutos = parteInteira(resto * 60, resto);
    m_segundos = parteInteira(resto * 60, resto);
    m_milisegundos = parteInteira(resto * 1000, resto);
}

QString TResultadoCronometragem::GetResultadoFormatado(TFormatoResultadoCronometragem pFormato) const
{
    if (pFormato == frcHHMMSS)
        return doisDigitos(m_horas) + QLatin1Char(':') + doisDigitos(m_minutos) + QLatin1Char(':') +
               doisDigitos(m_segundos);
    return QStringLiteral("Dias: %1, Horas: %2, Minutos: %3, Segundos: %4, Milisegundos: %5")
        .arg(m_dias)
        .arg(m_horas)
        .arg(m_minutos)
        .arg(m_segundos)
        .arg(m_milisegundos);
}

void TCronometro::IniciarCronometro()
{
    m_inicio = agora();
    m_iniciado = true;
    m_resultado.reset();
}

void TCronometro::PararCronometro()
{
    // m_inicio is kept, so a second stop measures from the same start.
    m_fim = agora();
    m_resultado = std::make_unique<TResultadoCronometragem>(m_inicio, m_fim);
}

std::unique_ptr<TResultadoCronometragem> TCronometro::ObterParcial() const
{
    return std::make_unique<TResultadoCronometragem>(m_inicio, agora());
}

} // namespace tavir
