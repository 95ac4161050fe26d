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

//! The path a process's executable has when it is the file `arquivo`: the resolved path of the
//! file, or of its folder when the file is gone (a program whose file was replaced still runs).
QString caminhoResolvido(const QString &arquivo);

//! The running processes (zombies left out) of this user whose executable is the file `arquivo`
//! itself (the resolved path of /proc/PID/exe), never one of the same name in another folder.
std::vector<TProcessoEncontrado> processosDoExecutavel(const QString &arquivo);

//! Sends `sinal` to every process of this user whose executable is the file `arquivo`, checked
//! again through a pidfd before the signal; the number of processes signalled.
int sinalizaExecutavel(const QString &arquivo, int sinal);

//! Kills every process of this user whose executable is the file `arquivo` (SIGKILL); the number.
int MatarExecutavel(const QString &arquivo);

//! How a graceful stop waits: at most `esperas` waits of `intervaloMs` each while a matching
//! process remains; `esperar` does one wait (the window's keeps repainting), a sleep by default;
//! `aoAguardar`, when set, hears before each wait which processes are still waited for.
struct TEsperaEncerramento
{
    int esperas = 61;
    int intervaloMs = 1000;
    std::function<void(int intervaloMs)> esperar;
    std::function<void(const std::vector<TProcessoEncontrado> &)> aoAguardar;
};

//! Asks every process running the executable `arquivo` to end and asks again after each wait
//! while one remains; after the last wait the remaining ones are killed. Programs of the same name
//! in other folders are left alone. True when none remains at the end.
bool encerraComEspera(const QString &arquivo, const TEsperaEncerramento &espera = {});

} // namespace tavir
