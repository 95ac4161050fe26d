#pragma once

// The command line of the benchmarks that work in a scratch folder: the amount of work
// ("<option> N") and "--guarda", which keeps the folder for a look afterwards.

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tavir::bench {

//! What the command line asked for.
struct TOpcoesPasta
{
    int quantidade = 0;
    bool guarda = false;
};

//! Reads "pOpcao N" (pPadrao without it) and "--guarda" from the command line.
inline TOpcoesPasta leOpcoesPasta(int argc, char **argv, const char *pOpcao, int pPadrao)
{
    TOpcoesPasta o;
    o.quantidade = pPadrao;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], pOpcao) == 0 && i + 1 < argc)
            o.quantidade = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--guarda") == 0)
            o.guarda = true;
    }
    return o;
}

//! Keeps pPasta when pGuarda, printing "pasta: <path>"; else it is removed at the end.
inline void preparaPasta(QTemporaryDir &pPasta, bool pGuarda)
{
    pPasta.setAutoRemove(!pGuarda);
    if (pGuarda)
        std::printf("pasta: %s\n", qPrintable(pPasta.path()));
}

} // namespace tavir::bench
