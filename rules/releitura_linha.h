#pragma once

#include "rules/file_csv.h"

namespace tavir {

//! The byte where the current line of a file reader starts (0 for the first line).
//! Offset() is the byte before a line; only the second line may share it with the first (a file
//! that begins with a one-byte line break), so the line number tells them apart.
inline quint64 inicioDaLinha(const TFileCSV &pLeitor)
{
    return pLeitor.RecNo() <= 1 ? 0 : pLeitor.Offset() + 1;
}

//! Reads with pLeitor the line that starts at byte pInicio (an inicioDaLinha); false when no line
//! starts there.
inline bool leLinhaEm(TFileTextCSV &pLeitor, quint64 pInicio)
{
    if (pInicio == 0)
        return pLeitor.LocateReg(0);
    // The line after the break at pInicio - 1; a break at byte 0 ends the first line, which
    // LocateReg(0) reads.
    if (!pLeitor.LocateReg(pInicio - 1))
        return false;
    if (pInicio > 1)
        return true;
    if (pLeitor.Eof())
        return false;
    pLeitor.ReadLn();
    return true;
}

} // namespace tavir
