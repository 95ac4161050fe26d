#pragma once

namespace tavir {

//! The pause a test program gives the self-starting windows in place of the shipped one, in
//! milliseconds; negative (as shipped): none. Set only by the test runner (tools/testsupport),
//! never from the environment, so that the installed programs always wait as shipped.
inline int &pausaJanelaTesteMs()
{
    static int ms = -1;
    return ms;
}

//! The pause a self-starting window shows itself for before its work begins: pPausaMs as shipped,
//! or the test runner's shorter one.
inline int pausaJanela(int pPausaMs)
{
    const int ms = pausaJanelaTesteMs();
    return ms >= 0 && ms < pPausaMs ? ms : pPausaMs;
}

} // namespace tavir
