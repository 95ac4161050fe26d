#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

namespace tavir::test {

//! While it lives, a timer of the calling thread's event loop fires every few milliseconds and
//! records the longest gap between two of its turns: how long the window stood without
//! repainting or taking a click while an operation ran.
class MedidorDoLaco : public QObject
{
public:
    explicit MedidorDoLaco(int pIntervaloMs = 20);

    //! The longest gap so far, in ms, the time since the last turn included.
    qint64 maiorIntervaloMs() const;
    //! How late the timer came at worst: the longest gap less the timer's interval.
    qint64 maiorAtrasoMs() const;
    //! The turns counted so far.
    int voltas() const noexcept { return m_voltas; }
    //! Prints "<operacao>: maior intervalo do laço N ms em K voltas" to the standard output and
    //! returns the longest gap.
    qint64 imprime(const QString &pOperacao) const;

private:
    void volta();

    int m_intervalo;
    QTimer m_timer;
    QElapsedTimer m_relogio;
    qint64 m_ultima = 0;
    qint64 m_maior = 0;
    int m_voltas = 0;
};

} // namespace tavir::test
