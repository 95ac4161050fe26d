// The translation of a layout context's rule expressions, which lives with the rule language.

#include "layout/contexto_zet.h"
#include "rules/expressao_parser_ex.h"
#include "rules/expressao_zet_parser.h"
#include "rules/tradutor_expressoes.h"

namespace tavir {

void TContextoZET::traduzExpressoes_NomeParaCodigo(bool pIgnoreUltimaTraducao)
{
    if (pIgnoreUltimaTraducao)
        ExpressoesTraduzidas = false;
    if (ExpressoesTraduzidas)
        return;
    // Versions compare as text, so "10.0.0.0" counts as older than "2.0.0.0".
    if (VersaoValidador.compare(QLatin1String("2.0.0.0")) < 0) {
        TTradutorExpressoes::traduzExpressoes(ttNomeParaCodigo, *this);
        if (Erros().Count() == 0)
            TExpressaoZETParser::validarExpressao(*this);
    } else {
        TExpressaoParserEx::validarExpressao(*this);
        if (Erros().Count() == 0)
            TTradutorExpressoes::traduzExpressoes(ttNomeParaCodigo, *this);
    }
    ExpressoesTraduzidas = Erros().Count() == 0;
}

void TContextoZET::traduzExpressoes_CodigoParaNome() { TTradutorExpressoes::traduzExpressoes(ttCodigoParaNome, *this); }

} // namespace tavir
