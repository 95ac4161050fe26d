#pragma once

// 10^k from a table, for the readers of numbers and the rounding to decimals.

#include "rules/modo_arredondamento.h"

#include <array>
#include <cfenv>
#include <cmath>

namespace tavir {

namespace internal {

constexpr int kMaiorPotenciaGuardada = 27;
using TabelaPotencias = std::array<std::array<long double, kMaiorPotenciaGuardada + 1>, 4>;
//! The modes of the rows of the table, in order.
inline constexpr int kModosDaTabela[] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
//! 10^0 to 10^kMaiorPotenciaGuardada as std::pow gives them in each mode of kModosDaTabela.
TabelaPotencias montaTabelaPotencias();

} // namespace internal

namespace {

//! The table of 10^0 to 10^kMaiorPotenciaGuardada in each mode of kModosDaTabela, made at its
//! first use. Each file that includes this keeps a table of its own, read in place, where a table
//! shared by the library would be reached through its symbol on every power.
[[gnu::always_inline]] inline const internal::TabelaPotencias &tabelaPotencias()
{
    static const internal::TabelaPotencias tabela = internal::montaTabelaPotencias();
    return tabela;
}

// 10^k as std::pow(10.0L, k) gives it in the current rounding mode, bit for bit: in some modes
// pow is not exact from 10^4 up, and the values must stay those it gives. The powers a number's
// decimals need come from the table; the look-up is written in place where it is called.
[[gnu::always_inline]] inline long double potenciaDeDez(int k)
{
    if (k >= 0 && k <= internal::kMaiorPotenciaGuardada) {
        const internal::TabelaPotencias &tabela = tabelaPotencias();
        const int modo = modoFenvAtual();
        for (int m = 0; m < 4; ++m)
            if (modo == internal::kModosDaTabela[m])
                return tabela[m][k];
    }
    return std::pow(10.0L, k);
}

} // namespace

} // namespace tavir
