#pragma once

#include <QtGlobal>

namespace tavir {

//! The pause a self-starting window shows itself for before its work begins: pPausaMs as shipped.
//! TAVIR_TESTE_PAUSA_JANELA_MS (milliseconds, set by the test runner only) shortens it for tests.
inline int pausaJanela(int pPausaMs)
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("TAVIR_TESTE_PAUSA_JANELA_MS", &ok);
    return ok && ms >= 0 && ms < pPausaMs ? ms : pPausaMs;
}

} // namespace tavir
