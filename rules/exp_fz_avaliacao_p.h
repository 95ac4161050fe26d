#pragma once

#include "rules/valor.h"

#include <QString>

// Value forms shared by the operator and built-in nodes (not exported).

namespace tavir {

class TExpFz;
class TExpFzs;

namespace internal {

//! The relations of the rule language.
enum class Relacao { eq, ne, gt, lt, ge, le };
//! The relation of two numbers of type 'N' as the relation nodes answer it: within the list's
//! precision and, inside a TOLERANCE, its margins.
bool relacaoNumerica(const TExpFzs &lista, Relacao r, long double eN, long double dN);
//! The relation of two node values as the relation nodes answer it.
bool relacaoDosValores(const TExpFzs &lista, Relacao r, const TValor &e, const TValor &d);

//! Type 'C', empty text, number 0.
TValor valorVazio();
//! 'C' "T" or "F", number 0.
TValor valorLogico(bool v);
//! The value becomes valorLogico(v), written over what it held; the text is a static one, and a
//! node mostly gives the same answer line after line: then only the type and the number are written.
inline void defineLogico(TValor &value, bool v)
{
    value.Tipo = QLatin1Char('C');
    value.ValueS.defineLogico(v);
    value.ValueN = 0;
}
//! The number with two decimals and a decimal comma.
QString textoDecimal(long double n);
//! The number without decimals.
QString textoInteiro(long double n);
//! textoDecimal when the list's current field has decimals, else textoInteiro.
QString textoDoCampo(const TExpFzs &lista, long double n);
//! The decimals of textoDoCampo: 2 or 0.
int casasDoCampo(const TExpFzs &lista);
//! Type 'N', the number, and its text with that many decimals written when it is read.
TValor valorNumerico(long double n, int casas);
//! A quotient rounded, halves to even, to the decimals the list's current field gives it.
long double arredondaDivisao(const TExpFzs &lista, long double valor);
//! "\r\n Linha: " and the number of the line being read, or empty without a line reader.
QString linhaAtual(const TExpFz &no);
//! CASE and IIF write a chosen number as the list's current field writes it.
inline void textoDeCampo(const TExpFzs &lista, TValor &value)
{
    if (value.Tipo == QLatin1Char('N') && !value.ValueS.isEmpty())
        value.ValueS.defineNumero(value.ValueN, casasDoCampo(lista));
}

//! Evaluation state a node changes for its inner nodes and gives back on every way out.
template <class T>
class Restaura
{
public:
    Restaura(T &alvo, T valor) : m_alvo(alvo), m_anterior(alvo) { m_alvo = valor; }
    ~Restaura() { m_alvo = m_anterior; }
    Restaura(const Restaura &) = delete;
    Restaura &operator=(const Restaura &) = delete;

private:
    T &m_alvo;
    T m_anterior;
};

} // namespace internal
} // namespace tavir
