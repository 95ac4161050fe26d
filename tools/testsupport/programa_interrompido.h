#pragma once

// The frame of the child programs that the interruption tests kill (kill -9) at a chosen step:
// the main data module over the folders of the command line, and the wait to be killed.

#include <QString>
#include <QStringList>

#include <functional>

namespace tavir {
class TDM;
}

namespace tavir::test {

//! Runs a child program of an interruption test. Its command line has pArgumentos entries (the
//! program's own name included; else it ends with 2); arguments 1 to 3 are the installation, data
//! and lock folders, over which the main data module starts, answering yes to every question (1
//! when it does not start). pCorpo gets the data module and the command line and returns the exit
//! code; a TavirError is written to stderr and ends the program with 1.
int executaProgramaInterrompido(int argc, char **argv, qsizetype pArgumentos,
                                const std::function<int(TDM &, const QStringList &)> &pCorpo);

//! Writes pAviso and a line end to stdout and waits there until the process is killed.
[[noreturn]] void avisaEEsperaSerMorto(const QString &pAviso);

} // namespace tavir::test
