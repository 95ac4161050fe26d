#pragma once

#include "platform/errors/errors.h"

#include <QString>
#include <QStringList>

// Outside programs and plain waits. A program always starts from its path and an argument
// list, never through a shell, so no argument is ever read as a command.

namespace tavir {

//! An outside program that did not end within its time limit or ended abnormally.
class EProcessError : public TavirError
{
public:
    using TavirError::TavirError;
};

//! The time limit of executaEAguarda when the caller gives none: one hour.
inline constexpr int kLimiteExecucaoPadraoMs = 60 * 60 * 1000;

//! Runs the program with its arguments, inheriting this program's standard streams, environment
//! and current folder, and waits for its end while the event loop keeps being served; returns
//! its exit code. Raises EInOutError naming the program when it cannot be started, and
//! EProcessError when it ends abnormally or outlives `limiteMs` (it is then killed).
int executaEAguarda(const QString &program, const QStringList &arguments = {},
                    int limiteMs = kLimiteExecucaoPadraoMs);

//! Blocks the calling thread for the given time, serving no events; true.
bool aguarda(int milliseconds);

} // namespace tavir
