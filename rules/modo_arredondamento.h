#pragma once

namespace tavir {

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
