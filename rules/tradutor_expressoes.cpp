/*
 * Walks the rule expressions of a layout context and converts each between its name form and its
 * code form, in the direction chosen by the caller. The two static entry points drive the same
 * walk, percorreExpressoesContexto, with a callback per expression: one translates, the other
 * empties code forms. A translation run keeps one object for the whole walk, so a failure in one
 * expression is recorded in the context and the remaining ones are still visited. Because
 * name-to-code fills only empty code forms, they have to be cleared first when they must be
 * rebuilt from changed names.
 */
#include "rules/tradutor_expressoes.h"

#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/contexto_zet.h"
#include "layout/funcao_agrupador.h"
#include "layout/registro_zet.h"
#include "platform/errors/errors.h"
#include "rules/expressoes_contexto.h"

namespace tavir {

TTradutorExpressoes::TTradutorExpressoes(TTipoTraducao pTipoTraducao, TContextoZET &pContexto)
    : fTipoTraducao(pTipoTraducao), fContexto(pContexto)
{
}

bool TTradutorExpressoes::traduzExpressoes(TTipoTraducao pTipoTraducao, TContextoZET &pContexto)
{
    TTradutorExpressoes tradutor(pTipoTraducao, pContexto);
    VisitanteExpressoes v;
    v.expressao = [&tradutor](ExpressaoDoContexto &e) {
        // This check runs in both directions and before the translation, so it also covers rules
        // whose translation is then skipped. It adds a configuration error but leaves the flag
        // alone: a missing obligatory record does not by itself make the result false.
        if (e.origem == OrigemExpressao::RegraGeral && e.condicao == CondicaoDona::RegistroObrigatorio)
            tradutor.verificaRegistroObrigatorio(e);
        tradutor.traduz(e);
    };
    percorreExpressoesContexto(pContexto, v);
    return !tradutor.fExisteExpressoesNaoTraduzidas;
}

void TTradutorExpressoes::limpaExpressoesCrv(TContextoZET &pContexto)
{
    VisitanteExpressoes v;
    v.expressao = [](ExpressaoDoContexto &e) {
        if (e.origem != OrigemExpressao::ExpressaoUF)
            e.crv->clear();
    };
    percorreExpressoesContexto(pContexto, v);
}

void TTradutorExpressoes::traduz(ExpressaoDoContexto &pExpressao)
{
    // Optional texts are translated only when written.
    const bool opcional = pExpressao.origem == OrigemExpressao::AgrupadorChavePai ||
                          pExpressao.origem == OrigemExpressao::AgrupadorCondicao ||
                          pExpressao.origem == OrigemExpressao::ExpressaoUF ||
                          pExpressao.origem == OrigemExpressao::CondicaoExecucao ||
                          pExpressao.origem == OrigemExpressao::ValorUltimoRegistroGeracao;
    // The name form is tested in both directions, so an optional expression holding only a code
    // form gets no name from it. A mandatory text goes on to the enumerator even when empty.
    if (opcional && pExpressao.nome->isEmpty())
        return;
    const bool paraCodigo = fTipoTraducao == ttNomeParaCodigo;
    // A code form already there is kept; a missing one never erases the name form.
    if (paraCodigo ? !pExpressao.crv->isEmpty() : pExpressao.crv->isEmpty())
        return;

    TParametroExpressaoEnumerator par(pExpressao.regra, paraCodigo ? *pExpressao.nome : *pExpressao.crv, fContexto,
                                      fTipoTraducao);
    try {
        TExpressaoEnumerator::traduzExpressao(par);
    } catch (const TavirError &e) {
        // When the enumerator throws, neither form is written: the expression keeps what it had
        // and the walk goes on.
        fExisteExpressoesNaoTraduzidas = true;
        fContexto.erroConfiguracao(ccExpressao, rotulo(pExpressao) + QStringLiteral("\r\n") + e.message());
        return;
    }
    // The result is stored even if some fields stayed untranslated. After a name-to-code pass that
    // leaves a non-empty code form, a later pass skips the expression and does not report those
    // fields again.
    if (paraCodigo)
        *pExpressao.crv = par.fExpressaoCrv;
    else
        *pExpressao.nome = par.fExpressao;
    if (par.fCamposNaoTraduzidos.isEmpty())
        return;
    fExisteExpressoesNaoTraduzidas = true;
    QString texto = rotulo(pExpressao) + QStringLiteral("\r\nCampos não traduzidos:\r\n");
    for (const QString &campo : std::as_const(par.fCamposNaoTraduzidos))
        texto += campo + QStringLiteral("\r\n");
    fContexto.erroConfiguracao(ccExpressao, texto);
}

void TTradutorExpressoes::verificaRegistroObrigatorio(const ExpressaoDoContexto &pExpressao)
{
    const TRegra *regra = pExpressao.regra;
    if (fContexto.Registros().getByIdRegistro(regra->IdRegistroObrigatorio))
        return;
    // The four values go in one arg call, which substitutes in a single pass, so a "%1" inside the
    // rule text stays as written.
    fContexto.erroConfiguracao(
        ccExpressao, QStringLiteral("(%1,condicao de registro obrigatório)\r\nRegra: %2\r\nExpressão: \"%3\" "
                                    "\r\nRegistro obrigatório inexistente \"%4\"")
                         .arg(pExpressao.registro->Id(), regra->Nome, regra->RegraGeral, regra->IdRegistroObrigatorio));
}

QString TTradutorExpressoes::rotulo(const ExpressaoDoContexto &pExpressao) const
{
    // Reads the name form as it is now: the old one after an exception, the newly written one when
    // code-to-name reports untranslated fields.
    const QString expressao = QStringLiteral("\r\nExpressão: \"%1\" ").arg(*pExpressao.nome);
    if (pExpressao.caRegistro) {
        // A generation rule: its position, record rule, interaction and field, then which text.
        QString registro, campo, r;
        rotulosVerificacao(pExpressao, registro, campo, r);
        switch (pExpressao.origem) {
        case OrigemExpressao::CondicaoExecucao:
            r += QStringLiteral("\r\nCondição de execução");
            break;
        case OrigemExpressao::ValorUltimoRegistroGeracao:
            r += QStringLiteral("\r\nValor do último registro");
            break;
        default:
            r += QStringLiteral("\r\nValor");
            break;
        }
        return r + expressao;
    }
    QString r;
    // Without a field the expression belongs to a condition of the record, so registro must be set
    // here.
    if (pExpressao.campo)
        r = QStringLiteral("(%1,%2)").arg(pExpressao.campo->IdRegistro(), pExpressao.campo->Nome());
    else if (pExpressao.condicao == CondicaoDona::Quebra)
        r = QStringLiteral("(%1,condicao de quebra)").arg(pExpressao.registro->Id());
    else
        r = QStringLiteral("(%1,condicao de registro obrigatório)").arg(pExpressao.registro->Id());
    switch (pExpressao.origem) {
    case OrigemExpressao::Fator:
        return r + QStringLiteral("\r\nRegra: %1 Fator: %2").arg(pExpressao.regra->Nome, pExpressao.fator->Idfator) +
               expressao;
    case OrigemExpressao::RegraGeral:
        return r + QStringLiteral("\r\nRegra: ") + pExpressao.regra->Nome + expressao;
    case OrigemExpressao::ExpressaoUF:
        // The expression text is already part of this label, so the common suffix is not appended.
        return r + QStringLiteral("\r\nExpressao de Campo UF para tipo de validacao de digito: \"%1\"")
                       .arg(*pExpressao.nome);
    // The remaining origins are taken as grouping function texts, so agrupador must be set for
    // them.
    default:
        return r + QStringLiteral("\r\nAgrupador: ") + pExpressao.agrupador->Nome + expressao;
    }
}

} // namespace tavir
