#pragma once

// The allocations of the process so far, for a benchmark linked with tavir_bench_alocacoes
// (contagem_alocacoes.cpp, which replaces malloc and operator new to count them).

namespace tavir::bench {

//! Allocations (malloc, calloc, realloc, aligned, operator new) since the process began.
unsigned long long alocacoes() noexcept;
//! From now on the call stack of every pCada-th allocation is written to the file descriptor
//! pSaida (backtrace_symbols_fd's lines, then "--"); pSaida < 0 stops.
void amostraAlocacoes(unsigned long long pCada, int pSaida) noexcept;

} // namespace tavir::bench
