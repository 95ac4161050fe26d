#pragma once

#include "rules/expressoes_contexto.h"

#include <QString>

#include <QStringList>

#include <vector>

namespace tavir {
class TContextoZET;
class TRegra;
struct TRetornoAvaliacao;
} // namespace tavir

namespace tavir::test {

//! Fills an empty context with a slice of the EFD ICMS/IPI layout (records 0000, 0150, C100,
//! C170, C190, E110, 9900, 9999) whose field rules, factors, groupers, UF expression and record
//! conditions carry name-form rule expressions written for validator 2.0.0.0; no code forms.
//! Every expression is valid for both checkers.
void montaContextoExpressoes(TContextoZET &ctx);

//! The index of a field in the context's field list (the number its code form carries); another
//! name than contexto_avaliacao.h's indiceCampo, which checks the field exists, in the same program.
int indiceNoContexto(TContextoZET &ctx, const char *registro, const char *nome);

//! The text with each "#<reg>.<field>#" replaced by the field's index: a code form written
//! readably for the fixture's context.
QString codigo(TContextoZET &ctx, const char *texto);

//! Rule i of the function of the field <registro>.<campo>.
TRegra *regraDoCampo(TContextoZET &ctx, const char *registro, const char *campo, int i = 0);

//! The texts of the context's configuration critiques, in order.
QStringList criticas(const TContextoZET &ctx);

//! Every expression of the context, in the order of the walk.
std::vector<ExpressaoDoContexto> expressoes(TContextoZET &ctx);

//! Expects the result of checking one text: success when pMensagem is empty, else a failure
//! with pMensagem as its only message.
void confereRetorno(const TRetornoAvaliacao &pRetorno, const char *pMensagem);

} // namespace tavir::test
