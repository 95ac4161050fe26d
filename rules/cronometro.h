#pragma once

#include "platform/format/date_time.h"

#include <QString>

#include <memory>

namespace tavir {

//! How a stopwatch reading is written.
enum TFormatoResultadoCronometragem {
    frcHHMMSS, //!< "hh:mm:ss" (days are not shown)
    frcLong    //!< "Dias: d, Horas: h, Minutos: m, Segundos: s, Milisegundos: ms"
};

//! One reading of a stopwatch: the difference of two date-times split into days, hours,
//! minutes, seconds and milliseconds.
class TResultadoCronometragem
{
public:
    //! The reading from pInicio to pFim (days since 30/12/1899).
    TResultadoCronometragem(format::TDateTime pInicio, format::TDateTime pFim);

    //! End minus start, in days.
    long double Diferenca() const { return m_diferenca; }
    //! Whole days of the difference.
    int Dias() const { return m_dias; }
    //! Hours of the rest of the day.
    int Horas() const { return m_horas; }
    //! Minutes of the rest of the hour.
    int Minutos() const { return m_minutos; }
    //! Seconds of the rest of the minute.
    int Segundos() const { return m_segundos; }
    //! Milliseconds of the rest of the second.
    int Milisegundos() const { return m_milisegundos; }
    //! The reading written in pFormato.
    QString GetResultadoFormatado(TFormatoResultadoCronometragem pFormato) const;

private:
    long double m_diferenca;
    int m_dias = 0;
    int m_horas = 0;
    int m_minutos = 0;
    int m_segundos = 0;
    int m_milisegundos = 0;
};

//! A stopwatch over the wall clock.
class TCronometro
{
public:
    //! Start := now; the previous result is discarded.
    void IniciarCronometro();
    //! End := now; the result is computed again from start and end.
    void PararCronometro();
    //! A reading from start to now, owned by the caller.
    std::unique_ptr<TResultadoCronometragem> ObterParcial() const;
    //! The result of the last PararCronometro, or nullptr.
    TResultadoCronometragem *Resultado() const { return m_resultado.get(); }
    //! The start; 0 before the first IniciarCronometro.
    format::TDateTime DataHoraInicial() const { return m_inicio; }
    //! The end of the last PararCronometro; 0 before.
    format::TDateTime DataHoraFinal() const { return m_fim; }
    //! IniciarCronometro has been called.
    bool Iniciado() const { return m_iniciado; }

private:
    format::TDateTime m_inicio = 0;
    format::TDateTime m_fim = 0;
    bool m_iniciado = false;
    std::unique_ptr<TResultadoCronometragem> m_resultado;
};

} // namespace tavir
