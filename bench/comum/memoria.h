#pragma once

// Counters of the process from /proc/self; its high-water mark of resident memory: read, and reset to what the
// process holds now (so a phase's peak is measured from what is live when it starts).

#include <fstream>
#include <string>

namespace tavir::bench {

//! The number after pCampo (with its ":") on its line of a /proc/self file; 0 when missing.
inline long long valorProc(const char *pArquivo, const std::string &pCampo)
{
    std::ifstream f(pArquivo);
    std::string l;
    while (std::getline(f, l))
        if (l.rfind(pCampo, 0) == 0)
            return std::stoll(l.substr(pCampo.size()));
    return 0;
}

//! VmHWM in kB (0 when it cannot be read).
inline long picoKb()
{
    return long(valorProc("/proc/self/status", "VmHWM:"));
}

//! Resets the high-water mark to the resident memory now; false when the kernel refuses it.
inline bool zeraPico()
{
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
    return bool(f);
}

} // namespace tavir::bench
