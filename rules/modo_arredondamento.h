#pragma once

#include <cfenv>

namespace tavir {

//! What std::fegetround() answers (FE_TONEAREST, FE_TOWARDZERO...), without the call where the
//! answer is one instruction: on x86 the C library reads the rounding bits of the x87 control
//! word, and so does this, in place. The rules ask for the mode on every number they read.
inline int modoFenvAtual() noexcept
{
#if defined(__GNUC__) && defined(__GLIBC__) && (defined(__x86_64__) || defined(__i386__))
    unsigned short controle;
    // Kept in its place among the calls that may set the mode.
    __asm__ volatile("fnstcw %0" : "=m"(controle) : : "memory");
    return controle & 0xc00;
#else
    return std::fegetround();
#endif
}

//! 10^k as std::pow(10.0L, k) gives it in the current rounding mode, bit for bit: in some modes
//! pow is not exact from 10^4 up, and the values must stay those it gives. The powers the
//! rounding to decimals needs come from a table made once for each mode.
long double potenciaDeDezNoModoAtual(int k);

//! The floating-point rounding modes the rules run under.
enum class TModoArredondamento { maParaMaisProximo, maParaZero, maParaCima, maParaBaixo };

//! The rounding mode of the calling thread.
TModoArredondamento modoArredondamentoAtual();

//! Sets the rounding mode of the calling thread for as long as it lives, and gives the caller's
//! mode back on every way out of the scope.
class TEscopoArredondamento
{
public:
    explicit TEscopoArredondamento(TModoArredondamento pModo);
    ~TEscopoArredondamento();
    TEscopoArredondamento(const TEscopoArredondamento &) = delete;
    TEscopoArredondamento &operator=(const TEscopoArredondamento &) = delete;

private:
    int m_anterior;
};

//! The value rounded to an integer under the current rounding mode.
long double arredondaModoAtual(long double valor);
//! The value rounded to `casas` decimals, halves to the even neighbour, whatever the mode.
long double arredondaParaPar(long double valor, int casas);
//! The value rounded to `casas` decimals as rule arithmetic rounds: toward zero while the
//! rounding mode is toward zero (a validation run), else halves to the even neighbour.
long double arredondaCasasModoAtual(long double valor, int casas);

} // namespace tavir
