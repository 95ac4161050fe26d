#pragma once

#include "rules/expressao_enumerator.h"

namespace tavir {

class TContextoZET;
struct ExpressaoDoContexto;

//! Translates every rule expression of a layout context in one direction and reports, as
//! critiques of the context, the expressions in which some field was not translated.
class TTradutorExpressoes
{
public:
    //! ttNomeParaCodigo fills each empty code form from its name form; ttCodigoParaNome rewrites
    //! each name form from its code form. True when no expression was reported.
    static bool traduzExpressoes(TTipoTraducao pTipoTraducao, TContextoZET &pContexto);
    //! Empties the code form of every expression except the fields' UF expressions.
    static void limpaExpressoesCrv(TContextoZET &pContexto);

private:
    TTradutorExpressoes(TTipoTraducao pTipoTraducao, TContextoZET &pContexto);
    //! Translates one expression and reports its untranslated fields.
    void traduz(ExpressaoDoContexto &pExpressao);
    //! A rule of an obligation condition must name a record of the context.
    void verificaRegistroObrigatorio(const ExpressaoDoContexto &pExpressao);
    //! The text that names where the expression lives.
    QString rotulo(const ExpressaoDoContexto &pExpressao) const;

    TTipoTraducao fTipoTraducao;
    bool fExisteExpressoesNaoTraduzidas = false;
    TContextoZET &fContexto;
};

} // namespace tavir
