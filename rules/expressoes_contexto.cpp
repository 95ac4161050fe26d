/*
 * One traversal finds the rule expressions of a layout context and hands each to a visitor as a
 * descriptor: pointers to its two text forms plus pointers to the objects that own it. Since the
 * descriptor points into the layout itself, a visitor that writes through it changes the context
 * directly. The same descriptor later feeds rotulosVerificacao, which picks the label wording from
 * the owner pointers and the origin set during the walk. The walk runs over fields first, then
 * records, then generation rules, and shares no state between visits beyond the context.
 */
#include "rules/expressoes_contexto.h"

#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/contexto_zet.h"
#include "layout/funcao_agrupador.h"
#include "layout/funcao_campo_zet.h"
#include "layout/registro_zet.h"
#include "layout/regras_geracao.h"

namespace tavir {

namespace {

// Visits each rule's general expression before its factors, so a rule without factors still gives
// one visit. The base descriptor carries the owner and the list kind, and a fresh copy per visit
// keeps a visitor's changes to one descriptor from reaching the next. A null list gives no visits.
void percorreCondicao(TCondicao *pCondicao, ExpressaoDoContexto pBase, const VisitanteExpressoes &pVisitante)
{
    if (!pCondicao)
        return;
    for (int i = 0; i < pCondicao->Count(); ++i) {
        TRegra *regra = pCondicao->getItem(i);
        ExpressaoDoContexto e = pBase;
        e.origem = OrigemExpressao::RegraGeral;
        e.regra = regra;
        e.nome = &regra->RegraGeral;
        e.crv = &regra->RegraGeralCrv;
        pVisitante.expressao(e);
        for (int j = 0; j < regra->Count(); ++j) {
            TFator *fator = regra->getItem(j);
            ExpressaoDoContexto f = pBase;
            f.origem = OrigemExpressao::Fator;
            f.regra = regra;
            f.fator = fator;
            f.nome = &fator->RegraFator;
            f.crv = &fator->RegraFatorCrv;
            pVisitante.expressao(f);
        }
    }
}

void percorreAgrupadores(TFuncaoAgrupadores *pAgrupadores, const ExpressaoDoContexto &pBase,
                         const VisitanteExpressoes &pVisitante)
{
    if (!pAgrupadores)
        return;
    for (int i = 0; i < pAgrupadores->Count(); ++i) {
        TFuncaoAgrupador *g = pAgrupadores->getItem(i);
        // The order of this table is the order of the visits. In each inner pair the name form
        // comes first and the code form second; swapping them would make a translator write into
        // the wrong text.
        const std::pair<OrigemExpressao, std::pair<QString *, QString *>> textos[] = {
            {OrigemExpressao::AgrupadorSoma, {&g->Soma, &g->SomaCrv}},
            {OrigemExpressao::AgrupadorChave, {&g->Chave, &g->ChaveCrv}},
            {OrigemExpressao::AgrupadorChavePai, {&g->ChavePai, &g->ChavePaiCrv}},
            {OrigemExpressao::AgrupadorCondicao, {&g->Condicao, &g->CondicaoCrv}},
        };
        for (const auto &[origem, formas] : textos) {
            ExpressaoDoContexto e = pBase;
            e.origem = origem;
            e.agrupador = g;
            e.nome = formas.first;
            e.crv = formas.second;
            pVisitante.expressao(e);
        }
    }
}

} // namespace

void percorreExpressoesContexto(TContextoZET &pContexto, const VisitanteExpressoes &pVisitante)
{
    TCamposZET &campos = pContexto.Campos();
    for (int i = 0; i < campos.Count(); ++i) {
        TCampoZET *campo = campos.getCampoZET(i);
        // Read once and used until aposCampo, so a visitor must not replace the function of the
        // field being walked. A function given to a later field is picked up when the loop reaches
        // it.
        TFuncaoCampoZET *funcao = campo->Funcao();
        if (!funcao)
            continue;
        // origem has no default value, so each copy made from this base has to set it before the
        // visitor sees it.
        ExpressaoDoContexto base;
        base.campo = campo;
        base.registro = pContexto.Registros().getByIdRegistro(campo->IdRegistro());
        percorreCondicao(funcao->Condicao(), base, pVisitante);
        percorreAgrupadores(funcao->Agrupadores(), base, pVisitante);
        ExpressaoDoContexto uf = base;
        uf.origem = OrigemExpressao::ExpressaoUF;
        uf.nome = &funcao->TipoDigitoExpressaoUF;
        uf.crv = &funcao->TipoDigitoExpressaoUFCrv;
        pVisitante.expressao(uf);
        // Runs once the field's last expression is done, so a visitor can act here on what it
        // gathered over the whole field.
        if (pVisitante.aposCampo)
            pVisitante.aposCampo(*campo, *funcao);
    }
    TRegistrosZET &registros = pContexto.Registros();
    for (int i = 0; i < registros.Count(); ++i) {
        TRegistroZET *registro = registros.getRegistro(i);
        ExpressaoDoContexto base;
        base.registro = registro;
        // Both lists of a record share the same registro and leave campo null, so condicao is the
        // only thing that tells their expressions apart.
        base.condicao = CondicaoDona::Quebra;
        percorreCondicao(registro->CondicaoQuebra(), base, pVisitante);
        base.condicao = CondicaoDona::RegistroObrigatorio;
        percorreCondicao(registro->CondicaoRegistroObrigatorio(), base, pVisitante);
    }
    TcaRegrasGeracao &geracao = pContexto.RegrasGeracao();
    for (int r = 0; r < geracao.Count(); ++r) {
        TcaRegistro *caRegistro = geracao.getcaRegistro(r);
        for (int i = 0; i < caRegistro->Count(); ++i) {
            TcaInteracao *interacao = caRegistro->getInteracao(i);
            ExpressaoDoContexto base;
            base.registro = caRegistro->RegistroZET();
            base.indiceRegraGeracao = r;
            base.caRegistro = caRegistro;
            base.caInteracao = interacao;
            // caCampo stays null in this copy, which is how the labels recognise an execution
            // condition.
            ExpressaoDoContexto condicao = base;
            condicao.origem = OrigemExpressao::CondicaoExecucao;
            condicao.nome = &interacao->condicaoExecucao;
            condicao.crv = &interacao->condicaoExecucaoCrv;
            pVisitante.expressao(condicao);
            for (int c = 0; c < interacao->Count(); ++c) {
                TcaCampo *campo = interacao->getCampo(c);
                // Only a value of kind tvFuncao is an expression.
                if (campo->TipoValor != regra_geracao::tvFuncao)
                    continue;
                ExpressaoDoContexto valor = base;
                valor.caCampo = campo;
                valor.origem = OrigemExpressao::ValorGeracao;
                valor.nome = &campo->Valor;
                valor.crv = &campo->ValorCrv;
                pVisitante.expressao(valor);
                // The same descriptor serves both visits, with only the origin and the two text
                // pointers changed, so anything else a visitor alters in it carries over to the
                // second one.
                valor.origem = OrigemExpressao::ValorUltimoRegistroGeracao;
                valor.nome = &campo->ValorUltimoRegistro;
                valor.crv = &campo->ValorUltimoRegistroCrv;
                pVisitante.expressao(valor);
            }
        }
    }
}

void rotulosVerificacao(const ExpressaoDoContexto &pExpressao, QString &pRegistro, QString &pCampo, QString &pRegra)
{
    // Tested first because generation expressions have no campo and would otherwise be labelled as
    // a record condition. With position 0, record 10, interaction 1 and field X, pRegra holds
    // three lines: "Cálculo automático (0)", "Linha: 10 Interação: [1]" and "Campo: X".
    if (pExpressao.caRegistro) {
        pRegistro = QStringLiteral("Linha: %1 Interação: [%2]")
                        .arg(pExpressao.caRegistro->IdRegistro())
                        .arg(pExpressao.caInteracao->codigo);
        pCampo = pExpressao.caCampo ? QStringLiteral("Campo: ") + pExpressao.caCampo->NomeCampo() : QString();
        pRegra = QStringLiteral("Cálculo automático (%1)\r\n").arg(pExpressao.indiceRegraGeracao) + pRegistro;
        if (pExpressao.caCampo)
            pRegra += QStringLiteral("\r\n") + pCampo;
        return;
    }
    // Takes the id from the field itself, since registro can be null here. The other branch
    // dereferences registro, so a record condition must carry it.
    if (pExpressao.campo) {
        pRegistro = pExpressao.campo->IdRegistro();
        pCampo = QStringLiteral("(%1,%2)").arg(pExpressao.campo->IdRegistro(), pExpressao.campo->Nome());
    } else {
        pRegistro = pExpressao.registro->Id();
        pCampo = QLatin1Char('(') + pExpressao.registro->Id() +
                 (pExpressao.condicao == CondicaoDona::Quebra ? QStringLiteral(",Condição de quebra)")
                                                              : QStringLiteral(",Condição de registro obrigatório)"));
    }
    switch (pExpressao.origem) {
    case OrigemExpressao::RegraGeral:
        // Field VALOR of record 10 with rule R1 gives "(10,VALOR) Regra: R1".
        pRegra = pCampo + QStringLiteral(" Regra: ") + pExpressao.regra->Nome;
        return;
    case OrigemExpressao::Fator:
        // No blank between the field and the rule name.
        pRegra = pCampo + pExpressao.regra->Nome + QStringLiteral(" Fator: ") + pExpressao.fator->Idfator;
        return;
    case OrigemExpressao::AgrupadorSoma:
        pRegra = pCampo + QStringLiteral(" Agrupador (Soma): ") + pExpressao.agrupador->Nome;
        return;
    case OrigemExpressao::AgrupadorChave:
        pRegra = pCampo + QStringLiteral(" Agrupador (Chave): ") + pExpressao.agrupador->Nome;
        return;
    case OrigemExpressao::AgrupadorChavePai:
        pRegra = pCampo + QStringLiteral(" Agrupador (Chave Pai): ") + pExpressao.agrupador->Nome;
        return;
    case OrigemExpressao::AgrupadorCondicao:
        pRegra = pCampo + QStringLiteral(" Agrupador (Condicao): ") + pExpressao.agrupador->Nome;
        return;
    case OrigemExpressao::ExpressaoUF:
        // Ends without a name because a field has just one expression of this kind.
        pRegra = pCampo + QStringLiteral(" TipoDigitoExpressaoUF: ");
        return;
    // Generation expressions have already returned above; listing them keeps the switch complete,
    // so a compiler can warn when a new origin lacks a case.
    case OrigemExpressao::CondicaoExecucao:
    case OrigemExpressao::ValorGeracao:
    case OrigemExpressao::ValorUltimoRegistroGeracao:
        return;
    }
}

// Does not look for an existing function, so callers check for one first. The new object is handed
// to the field and the returned reference points to the field's own copy of it. The flags are
// positional and of one type, so a swapped pair would still compile.
TFuncaoCampoZET &criaFuncaoPadrao(TCampoZET &pCampo)
{
    pCampo.setFuncao(std::make_unique<TFuncaoCampoZET>(&pCampo, false, QString(), QString(), false, false, false, false,
                                                       false, false, QString(), 0, true, false, QString(), false));
    return *pCampo.Funcao();
}

} // namespace tavir
