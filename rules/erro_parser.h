#pragma once

#include "platform/errors/errors.h"

#include <QString>

namespace tavir {

//! A syntax or reference error found by an expression checker; the message is the error text.
class TErroParser : public TavirError
{
public:
    using TavirError::TavirError;
};

//! The result of checking one expression text.
struct TRetornoAvaliacao
{
    //! True when the check found nothing.
    bool resultado = true;
    //! Every message, each followed by CR LF; empty on success.
    QString erros;
    //! The checker's scan position when the check failed; 0 on success.
    int posicao_erro_expressao = 0;
};

//! The deepest nesting of parentheses, brackets and function arguments a rule expression may
//! have; deeper texts are refused with a critique instead of exhausting the stack.
inline constexpr int ProfundidadeMaximaExpressao = 200;

//! The message of a text nested deeper than ProfundidadeMaximaExpressao.
QString mensagemAninhamentoExcessivo();

//! The deepest nesting of "(" and "[" in pExpressao, text between double quotes left out.
int profundidadeAninhamento(const QString &pExpressao);

} // namespace tavir
