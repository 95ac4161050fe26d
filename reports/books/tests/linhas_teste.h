#pragma once

// Print rows in memory for the payload writers' tests, and the header values of a transmitted
// period (book 03/2015, 25/03/2015 09:05:07, protocol 12345678.123456.1234).

#include "reports/books/rodape_relatorio.h"
#include "reports/books/visao_linhas.h"

#include <QDate>
#include <QVariant>

#include <functional>

namespace tavir::test {

inline void cabecalhoTransmitido(TRodapeRelatorio &r)
{
    r.setLivroInt(32015);
    r.setDataTrans(QStringLiteral("25/03/2015"));
    r.setHoraTrans(QStringLiteral("09:05:07"));
    r.setProtTrans(QStringLiteral("12345678.123456.1234"));
}

//! The header of that period's sheet n.
inline QString cabecalhoEsperado(int n)
{
    return QStringLiteral("00032015") + QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0')) +
           QStringLiteral("2015032595") + QString(20, QLatin1Char('0')) + QStringLiteral("123456781234561234") +
           QString(20, QLatin1Char('0'));
}

//! n rows made by pLinha(i) for i = 0 … n-1.
inline TLinhasMemoria linhas(int n, const std::function<TLinhasMemoria::TLinha(int)> &pLinha)
{
    TLinhasMemoria m;
    for (int i = 0; i < n; ++i)
        m.Append(pLinha(i));
    return m;
}

inline QVariant c(qint64 centavos)
{
    return QVariant(centavos);
}
inline QVariant t(const char *texto)
{
    return QVariant(QString::fromUtf8(texto));
}

} // namespace tavir::test
