/*
 * Builds a complete record file from bare lines in two passes, tallying records by id and by
 * block, then rewriting the closing lines and appending block 9 from those tallies; the lines
 * passed in must not already hold block 9.
 */
#pragma once

// Record files for the tests of adding documents, written from lines with block 9 computed.

#include "platform/text/win1252.h"

#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace tavir::test {

//! Writes the lines (Windows-1252, CRLF) with block 9 and every block's closing count computed.
inline void gravaArquivo(const QString &arquivo, QStringList linhas)
{
    QMap<QString, qint64> porRegistro;
    QMap<QChar, qint64> porBloco;
    for (const QString &l : linhas) {
        const QString id = l.section(QLatin1Char('|'), 1, 1);
        ++porRegistro[id];
        // Needs a non-empty id between the first two bars, since front() has no character to
        // return otherwise.
        ++porBloco[id.front()];
    }
    for (QString &l : linhas) {
        const QString id = l.section(QLatin1Char('|'), 1, 1);
        if (id.endsWith(QLatin1String("990")) && id.size() == 4)
            l = QLatin1Char('|') + id + QLatin1Char('|') + QString::number(porBloco[id.front()]) + QLatin1Char('|');
    }
    porRegistro[QStringLiteral("9001")] = 1;
    porRegistro[QStringLiteral("9990")] = 1;
    porRegistro[QStringLiteral("9999")] = 1;
    // The right side is evaluated before the key is inserted, so +1 counts 9900 itself: three ids
    // given plus 9001, 9990 and 9999 make 7.
    porRegistro[QStringLiteral("9900")] = porRegistro.size() + 1;
    QStringList bloco9{QStringLiteral("|9001|0|")};
    for (auto it = porRegistro.cbegin(); it != porRegistro.cend(); ++it)
        bloco9 << QStringLiteral("|9900|%1|%2|").arg(it.key()).arg(it.value(), 9, 10, QLatin1Char('0'));
    // Adds 9990 itself and the 9999 still to come.
    bloco9 << QStringLiteral("|9990|%1|").arg(bloco9.size() + 2);
    linhas += bloco9;
    linhas << QStringLiteral("|9999|%1|").arg(linhas.size() + 1);
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (const QString &l : linhas)
        f.write(text::toWin1252(l) + "\r\n");
}

} // namespace tavir::test
