#pragma once

#include <QString>

#include <ostream>

//! Lets GoogleTest show texts in failure messages, control characters escaped.
inline void PrintTo(const QString &text, std::ostream *os)
{
    QString t;
    for (const QChar c : text)
        t += c.unicode() < 0x20 ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')) : QString(c);
    *os << '"' << t.toStdString() << '"';
}
