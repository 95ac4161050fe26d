#pragma once

// What the updater's tests share: whole-file reads and writes, and the options of a run.

#include "updater/atualizacao_tavir.h"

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

//! The options of a run over this installation and data folder, for a program of this name, with
//! a short grace (three waits of 50 ms).
inline TOpcoesAtualizacao opcoesDeTeste(const QString &instalacao, const QString &dados, const QString &programa)
{
    TOpcoesAtualizacao o;
    o.pastaInstalacao = instalacao;
    o.pastaDados = dados;
    o.programa = programa;
    o.espera.esperas = 3;
    o.espera.intervaloMs = 50;
    return o;
}

} // namespace tavir::test
