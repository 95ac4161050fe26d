#pragma once

// Sampling a benchmark's measured phase only: started under perf with a control pipe
// (perf record -D -1 --control=fifo:CTL,ACK … --perf CTL ACK), the benchmark turns perf on just
// before the phase and off after it. And the machine's load, printed beside a figure, since the
// same work runs at half the speed on a busy shared machine. Under callgrind started with
// --instr-atstart=no the same two calls turn its instrumentation on and off, every thread's.

#include <fcntl.h>
#include <unistd.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif

#include <cstdlib>
#include <cstring>

namespace tavir::bench {

struct TControlePerf
{
    int ctl = -1, ack = -1;
    //! Opens the two pipes perf was given; false when one cannot be opened.
    bool abre(const char *pCtl, const char *pAck)
    {
        ctl = ::open(pCtl, O_WRONLY);
        ack = ::open(pAck, O_RDONLY);
        return ctl >= 0 && ack >= 0;
    }
    void envia(const char *pComando) const
    {
#ifdef CALLGRIND_START_INSTRUMENTATION
        if (std::strcmp(pComando, "enable") == 0)
            CALLGRIND_START_INSTRUMENTATION;
        else if (std::strcmp(pComando, "disable") == 0)
            CALLGRIND_STOP_INSTRUMENTATION;
#endif
        if (ctl < 0)
            return;
        if (::write(ctl, pComando, std::strlen(pComando)) < 0)
            return;
        char resposta[16];
        if (ack >= 0 && ::read(ack, resposta, sizeof resposta) < 0)
            return;
    }
};

//! The 1-minute load average; -1 when it cannot be read.
inline double cargaMaquina()
{
    double carga[1] = {-1};
    getloadavg(carga, 1);
    return carga[0];
}

} // namespace tavir::bench
