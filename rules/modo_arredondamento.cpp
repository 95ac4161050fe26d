#include "rules/modo_arredondamento.h"

#include "rules/potencia_dez_p.h"

#include <cfenv>
#include <cmath>

namespace tavir {

namespace {

int paraFenv(TModoArredondamento pModo)
{
    switch (pModo) {
    case TModoArredondamento::maParaZero: return FE_TOWARDZERO;
    case TModoArredondamento::maParaCima: return FE_UPWARD;
    case TModoArredondamento::maParaBaixo: return FE_DOWNWARD;
    case TModoArredondamento::maParaMaisProximo: break;
    }
    return FE_TONEAREST;
}

// 10^k as std::pow gives it with the processor in pModo; outside the optimiser's sight, so that
// it is computed in that mode and not folded at build time.
[[gnu::noinline]] long double potenciaNoModo(int pModo, int k)
{
    const int antes = std::fegetround();
    std::fesetround(pModo);
    volatile long double dez = 10.0L;
    volatile long double r = std::pow(static_cast<long double>(dez), k);
    std::fesetround(antes);
    return r;
}

} // namespace

namespace internal {

[[gnu::noinline]] TabelaPotencias montaTabelaPotencias()
{
    TabelaPotencias t{};
    for (int m = 0; m < 4; ++m)
        for (int k = 0; k <= kMaiorPotenciaGuardada; ++k)
            t[m][k] = potenciaNoModo(kModosDaTabela[m], k);
    return t;
}

} // namespace internal

long double potenciaDeDezNoModoAtual(int k) { return potenciaDeDez(k); }

TModoArredondamento modoArredondamentoAtual()
{
    switch (modoFenvAtual()) {
    case FE_TOWARDZERO: return TModoArredondamento::maParaZero;
    case FE_UPWARD: return TModoArredondamento::maParaCima;
    case FE_DOWNWARD: return TModoArredondamento::maParaBaixo;
    default: return TModoArredondamento::maParaMaisProximo;
    }
}

TEscopoArredondamento::TEscopoArredondamento(TModoArredondamento pModo) : m_anterior(modoFenvAtual())
{
    std::fesetround(paraFenv(pModo));
}

TEscopoArredondamento::~TEscopoArredondamento() { std::fesetround(m_anterior); }

long double arredondaModoAtual(long double valor) { return std::rintl(valor); }

long double arredondaParaPar(long double valor, int casas)
{
    if (!std::isfinite(valor))
        return valor;
    const long double escala = potenciaDeDez(casas);
    const long double x = valor * escala;
    // floor and the difference are exact and ignore the rounding mode, so the result does too.
    const long double piso = std::floor(x);
    const long double resto = x - piso;
    long double r = piso;
    if (resto > 0.5L || (resto == 0.5L && std::fmod(piso, 2.0L) != 0))
        r = piso + 1;
    return r / escala;
}

long double arredondaCasasModoAtual(long double valor, int casas)
{
    if (modoFenvAtual() != FE_TOWARDZERO)
        return arredondaParaPar(valor, casas);
    if (!std::isfinite(valor))
        return valor;
    const long double escala = potenciaDeDez(casas);
    const long double x = valor * escala;
    // A product that misses a whole number by a few units of its last place (0,29 x 100) is
    // that whole number, not the one below it.
    // In this mode the rounding to a whole number in the mode (one instruction, rintl) is trunc,
    // without the two changes of the control word that floor and trunc make; floor is one less
    // for a negative number with a fraction.
    const long double meio = x + 0.5L;
    long double inteiro = std::rintl(meio);
    if (inteiro > meio)
        inteiro -= 1;
    if (std::fabs(x - inteiro) <= std::fabs(x) * 1e-15L)
        return inteiro / escala;
    return std::rintl(x) / escala;
}

} // namespace tavir
