#pragma once

// Whole-file reads and writes of the updater's tests.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace tavir::test {

//! The bytes of a file; empty when it cannot be read.
inline QByteArray leArquivo(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

//! Writes a file whole; false when it cannot be written.
inline bool gravaArquivo(const QString &arquivo, const QByteArray &conteudo)
{
    QFile f(arquivo);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(conteudo) == conteudo.size();
}

} // namespace tavir::test
