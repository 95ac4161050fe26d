#pragma once

#include <QString>

#include <functional>
#include <vector>

#include <sys/types.h>

namespace tavir {

//! A running process of this user whose executable matched a name.
struct TProcessoEncontrado
{
    pid_t pid = 0;
    //! The full path of its executable, as /proc shows it.
    QString executavel;
};

//! True when the executable `executavel` matches `nome` without regard to case: its file-name part
//! equals it, or the whole path does.
bool executavelCorresponde(const QString &executavel, const QString &nome);

//! The running processes (zombies left out) of this user whose executable matches `nome`, read
//! from /proc. Another user's processes are never listed.
std::vector<TProcessoEncontrado> processosDoUsuario(const QString &nome);

//! True when at least one running process of this user matches `nome`.
bool ExisteProcesso(const QString &nome);

//! Sends `sinal` to every process of this user that matches `nome`, through a pidfd opened and
//! checked again before the signal; the number of processes signalled.
int sinalizaProcessos(const QString &nome, int sinal);

//! Asks every process of this user that matches `nome` to end (SIGTERM); the number asked.
int EncerrarProcessos(const QString &nome);

//! Kills every process of this user that matches `nome` (SIGKILL); the number killed.
int MatarProcessos(const QString &nome);

//! How a graceful stop waits: at most `esperas` waits of `intervaloMs` each while a matching
//! process remains; `esperar` does one wait (the window's keeps repainting), a sleep by default.
struct TEsperaEncerramento
{
    int esperas = 61;
    int intervaloMs = 1000;
    std::function<void(int intervaloMs)> esperar;
};

//! Asks every matching process to end and asks again after each wait while one remains; after
//! the last wait the remaining ones are killed. True when none remains at the end.
bool encerraComEspera(const QString &nome, const TEsperaEncerramento &espera = {});

} // namespace tavir
