#pragma once

// The engine's own reference for a load of rows: a database backed up and restored by gbak (-b,
// then -c: every row, index and constraint loaded by the engine alone), run as programs of their
// own through the engine embedded as this process has it set up, with their wall time and CPU.

#include "platform/firebird/fb_environment.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tavir::bench {

//! A program run to its end: its wall time, its CPU (user and system, its children's included)
//! and its exit code (-1 when it could not start or was killed).
struct TExecucao
{
    double segundos = 0;
    double cpu = 0;
    double cpuUsuario = 0;
    int codigo = -1;
};

//! Runs the program of pArgumentos (found on PATH) to its end, its output and errors to pSaida.
inline TExecucao executaPrograma(const QStringList &pArgumentos, const QString &pSaida)
{
    std::vector<QByteArray> textos;
    for (const QString &a : pArgumentos)
        textos.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &t : textos)
        argv.push_back(t.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    const QByteArray saida = QFile::encodeName(pSaida);
    posix_spawn_file_actions_addopen(&acoes, 1, saida.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&acoes, 1, 2);
    TExecucao e;
    timespec t0{}, t1{};
    clock_gettime(CLOCK_MONOTONIC, &t0);
    pid_t pid = 0;
    const int erro = posix_spawnp(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    if (erro != 0)
        return e;
    int estado = 0;
    rusage uso{};
    if (wait4(pid, &estado, 0, &uso) != pid)
        return e;
    clock_gettime(CLOCK_MONOTONIC, &t1);
    e.segundos = double(t1.tv_sec - t0.tv_sec) + double(t1.tv_nsec - t0.tv_nsec) / 1e9;
    e.cpuUsuario = double(uso.ru_utime.tv_sec) + double(uso.ru_utime.tv_usec) / 1e6;
    e.cpu = e.cpuUsuario + double(uso.ru_stime.tv_sec) + double(uso.ru_stime.tv_usec) / 1e6;
    e.codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    return e;
}

//! gbak -b of a database, then gbak -c of that backup into a new file.
struct TReferenciaGbak
{
    TExecucao copia;
    TExecucao restauracao;
    bool ok() const { return copia.codigo == 0 && restauracao.codigo == 0; }
};

//! gbak -b of the database at pBanco, then gbak -c of that backup into a new file, both in
//! pPasta under names made of pNome and removed after; the database must be free. codigo is not
//! 0 when either failed (gbak's text on stderr).
inline TReferenciaGbak gbak(const QString &pBanco, const QString &pPasta, const QString &pNome)
{
    FbEnvironment::configure();
    const QString copia = pPasta + QLatin1Char('/') + pNome + QStringLiteral(".fbk");
    const QString restaurado = pPasta + QLatin1Char('/') + pNome + QStringLiteral("_restaurado.fdb");
    const QString saida = pPasta + QLatin1Char('/') + pNome + QStringLiteral("_gbak.txt");
    QFile::remove(copia);
    QFile::remove(restaurado);
    TReferenciaGbak r;
    r.copia = executaPrograma({QStringLiteral("gbak"), QStringLiteral("-b"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), pBanco, copia}, saida);
    if (r.copia.codigo == 0)
        r.restauracao = executaPrograma({QStringLiteral("gbak"), QStringLiteral("-c"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), copia, restaurado}, saida);
    if (!r.ok()) {
        QFile f(saida);
        const QByteArray texto = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        std::fprintf(stderr, "gbak falhou (%s): %s\n", pNome.toLocal8Bit().constData(), texto.constData());
    }
    QFile::remove(copia);
    QFile::remove(restaurado);
    return r;
}

} // namespace tavir::bench
