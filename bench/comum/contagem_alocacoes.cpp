// Every allocation of the process counted, so that a benchmark can say how many it made per
// line: operator new is replaced, and so is malloc, through which Qt's containers allocate
// directly. The engine, in the process, counts too where it takes memory from malloc (its own
// pools take large chunks only).

#include "bench/comum/contagem_alocacoes.h"

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<unsigned long long> g_alocacoes{0};
// Every g_cada-th allocation's call stack written to g_saida (0: none).
std::atomic<unsigned long long> g_cada{0};
int g_saida = -1;
thread_local bool t_amostrando = false;

void conta()
{
    const unsigned long long n = g_alocacoes.fetch_add(1, std::memory_order_relaxed) + 1;
    const unsigned long long cada = g_cada.load(std::memory_order_relaxed);
    if (cada == 0 || n % cada != 0 || t_amostrando)
        return;
    // backtrace may itself allocate the first time: that allocation is not sampled.
    t_amostrando = true;
    void *pilha[40];
    const int k = backtrace(pilha, 40);
    backtrace_symbols_fd(pilha, k, g_saida);
    (void)!write(g_saida, "--\n", 3);
    t_amostrando = false;
}
} // namespace

namespace tavir::bench {

unsigned long long alocacoes() noexcept { return g_alocacoes.load(std::memory_order_relaxed); }

void amostraAlocacoes(unsigned long long pCada, int pSaida) noexcept
{
    g_saida = pSaida;
    g_cada.store(pSaida >= 0 ? pCada : 0, std::memory_order_relaxed);
}

} // namespace tavir::bench

extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void *__libc_memalign(std::size_t, std::size_t);
void __libc_free(void *);

void *malloc(std::size_t n)
{
    conta();
    return __libc_malloc(n);
}
void *calloc(std::size_t n, std::size_t t)
{
    conta();
    return __libc_calloc(n, t);
}
void *realloc(void *p, std::size_t n)
{
    conta();
    return __libc_realloc(p, n);
}
void *memalign(std::size_t a, std::size_t n)
{
    conta();
    return __libc_memalign(a, n);
}
void *aligned_alloc(std::size_t a, std::size_t n) { return memalign(a, n); }
int posix_memalign(void **p, std::size_t a, std::size_t n)
{
    *p = memalign(a, n);
    return *p ? 0 : 12; // ENOMEM
}
void free(void *p) { __libc_free(p); }
}

void *operator new(std::size_t n)
{
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t n) { return operator new(n); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept { return std::malloc(n ? n : 1); }
void *operator new[](std::size_t n, const std::nothrow_t &t) noexcept { return operator new(n, t); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
