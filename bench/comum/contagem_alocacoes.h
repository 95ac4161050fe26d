#pragma once

// The allocations of the process so far, for a benchmark linked with tavir_bench_alocacoes
// (contagem_alocacoes.cpp, which replaces malloc and operator new to count them).

namespace tavir::bench {

//! Allocations (malloc, calloc, realloc, aligned, operator new) since the process began.
unsigned long long alocacoes() noexcept;

} // namespace tavir::bench
