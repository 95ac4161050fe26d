#pragma once

// The process's high-water mark of resident memory, from /proc/self: read, and reset to what the
// process holds now (so a phase's peak is measured from what is live when it starts).

#include <fstream>
#include <string>

namespace tavir::bench {

//! VmHWM in kB (0 when it cannot be read).
inline long picoKb()
{
    std::ifstream f("/proc/self/status");
    std::string l;
    while (std::getline(f, l))
        if (l.rfind("VmHWM:", 0) == 0)
            return std::stol(l.substr(6));
    return 0;
}

//! Resets the high-water mark to the resident memory now; false when the kernel refuses it.
inline bool zeraPico()
{
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
    return bool(f);
}

} // namespace tavir::bench
