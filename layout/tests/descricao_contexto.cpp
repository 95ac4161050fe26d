/*
 * Turns a context into one long text, so that the content of two contexts can be compared as
 * strings. It goes from the settings and the layout identity through the reference tables, the
 * database tables and the generation rules, then closes with the text descreveContexto builds for
 * profiles, blocks, records and fields. Everything is gathered in a single list of lines and
 * joined once at the end. The folder functions at the bottom stand apart from this and only return
 * paths that come in as macros.
 */
#include "layout/tests/descricao_contexto.h"

#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "layout/regras_geracao.h"
#include "layout/tabela.h"
#include "layout/tabela_referencia.h"
#include "layout/tests/layout_exemplo.h"
#include "platform/format/date_time.h"
#include "tools/testsupport/texto_teste.h"

#include <QStringList>

namespace tavir::test {

namespace {

QString yn(bool b) { return b ? s("Y") : s("N"); }

// Appends the number of nodes, then one line for each node. The operand numbers a node collects go
// between brackets: operands 0 and 1 print as [0,1], and a node without operands prints []. A
// function of the same name in layout_exemplo.cpp also prints the node's value; both are in
// unnamed namespaces, so they do not clash at link time.
void descreveNos(QStringList &l, const TExpFzs &nos)
{
    l << s("      nós: %1").arg(nos.Count());
    for (int i = 0; i < nos.Count(); ++i) {
        const TExpFz *no = nos.getItem(i);
        QList<int> operandos;
        no->coletaOperandos(operandos);
        QStringList ops;
        for (int o : operandos)
            ops << QString::number(o);
        l << s("        %1 %2 %3 [%4]").arg(no->ClassName()).arg(no->fIndex).arg(no->fExp, ops.join(QLatin1Char(',')));
    }
}

} // namespace

QString descreveContextoCompleto(TContextoZET &ctx)
{
    QStringList l;
    // The first two calls of arg fill %1 and %2, and the call with seven texts fills %3 to %9 in
    // one pass. The values must keep the order of the markers, so a setting added in the middle
    // shifts all those after it.
    l << s("configuração %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9")
             .arg(ctx.VersaoValidador)
             .arg(ctx.QtdLista)
             .arg(ctx.FlagRef, ctx.CamRef, format::formatDate(ctx.DataIncio), ctx.FlagAtualizarXML, ctx.VersaoXML,
                  ctx.CaminhoLocalXML, ctx.VersaoMinZetXML);
    l << s("  %1 | cop %2").arg(ctx.VersaoMinPrumoXML).arg(ctx.IndiceCOP());
    l << s("layout %1 | %2 | %3 | %4").arg(ctx.IdLayout, ctx.VersaoLayout, ctx.DescricaoLayout, ctx.SeparadorLayout);

    // By name: the file keeps the tables sorted by name, the XML files in their load order.
    const TTabelasReferencia &refs = ctx.TabelasReferencia();
    // A copy, because Nomes gives a reference to the list's own names and their load order must
    // survive the sort.
    QStringList nomes = refs.Nomes();
    nomes.sort();
    for (const QString &nome : std::as_const(nomes)) {
        // obtemTabRef returns nullptr for a name that is not registered; these names come from the
        // same list, so the result is used without a test.
        const TTabelaReferencia *t = refs.obtemTabRef(nome);
        l << s("referência %1 | %2 | %3 | %4 | %5 | itens %6")
                 .arg(t->Nome(), t->Descricao(), t->Versao())
                 .arg(t->QtdColunas())
                 .arg(t->TituloColunas())
                 .arg(t->countItem());
        // Walks the items by position and not through the code index, so an item that was never
        // indexed still gets its line, and a code held by two items shows twice.
        for (int i = 0; i < t->countItem(); ++i) {
            const TItemTabelaReferencia *item = t->getItem(i);
            l << s("  %1 | %2 | %3 | %4").arg(item->Tipo, item->Codigo, item->Descricao, item->Complemento);
        }
    }

    const TTabelas &tabelas = ctx.Tabelas();
    for (int i = 0; i < tabelas.Count(); ++i) {
        const TTabela *t = tabelas.getItem(i);
        // A table with no related table prints 0 as its "pai".
        l << s("tabela %1 %2 tipo %3 incremento %4 chave \"%5\" pai %6")
                 .arg(t->Id)
                 .arg(t->NomeCompleto())
                 .arg(t->Tipo)
                 .arg(yn(t->TemIncremento), t->TextoChave())
                 .arg(t->Relacionada() ? t->Relacionada()->Id : 0);
        for (int c = 0; c < t->Count(); ++c) {
            TCampoZET *campo = t->getCampo(c);
            l << s("  coluna %1.%2 %3_%4 key %5 índice %6")
                     .arg(campo->IdRegistro())
                     .arg(campo->Id())
                     .arg(campo->Apelido, campo->Nome(), yn(campo->Key))
                     .arg(campo->IndListaCamposTabela);
        }
        for (int r = 0; r < t->CountReg(); ++r) {
            const TRegistroZET *reg = t->getRegistro(r);
            l << s("  registro %1 tipo %2 %3 %4 id %5 índice %6")
                     .arg(reg->Id())
                     .arg(reg->TipoTabela)
                     .arg(reg->ApelidoTabela, reg->NomeTabela)
                     .arg(reg->TabelaId)
                     .arg(reg->IndListaTabela);
        }
        l << s("  filhas %1 alternativa \"%2\"").arg(t->CountFilhas()).arg(t->AlternateKeyCompleto());
    }

    const TcaRegrasGeracao &geracao = ctx.RegrasGeracao();
    for (int r = 0; r < geracao.Count(); ++r) {
        const TcaRegistro *regra = geracao.getcaRegistro(r);
        // A rule without a parent prints "-" in its place. The children are given as a number
        // only.
        l << s("geração %1 | %2 | pai %3 | filhos %4")
                 .arg(regra->IdRegistro(), regra->CondicaoExclusao,
                      regra->caRegistroPai() ? regra->caRegistroPai()->IdRegistro() : s("-"))
                 .arg(regra->CountcaRegistrosFilhos());
        for (int i = 0; i < regra->Count(); ++i) {
            const TcaInteracao *it = regra->getInteracao(i);
            l << s("  interação %1 pai %2 filhos %3 último %4 agrupador %5 | %6 | %7 | %8")
                     .arg(it->codigo)
                     .arg(it->codigoInteracaoPai)
                     .arg(yn(it->processaRegistrosFilhos), yn(it->temControleUltimoRegistro), it->agrupadorChave,
                          it->condicaoExecucao, it->condicaoExecucaoCrv)
                     .arg(it->condicaoExecucaoFz);
            descreveNos(l, it->ExpressionFzs());
            const TcaRelacaoAgrupadorCampoChave &rel = it->RelacaoAgrupadorCamposChave();
            for (int k = 0; k < rel.Count(); ++k) {
                const TcaAgrupadorCampoChave *e = rel.getAgrupadorCampoChave(k);
                l << s("    chave %1 fixo %2 %3 ordem %4")
                         .arg(e->NomeCampoChave, yn(e->TemValorFixo), e->ValorFixo)
                         .arg(e->OrdemAgrupador);
            }
            for (int c = 0; c < it->Count(); ++c) {
                const TcaCampo *campo = it->getCampo(c);
                // Campo may be null, and the number in parentheses is then 0.
                l << s("    campo %1 (%2) %3 | %4 | %5 | %6 | %7 | %8 | %9")
                         .arg(campo->NomeCampo())
                         .arg(campo->Campo ? campo->Campo->Id() : 0)
                         .arg(TcaCampo::getTipoValor(campo->TipoValor), campo->Valor, campo->ValorCrv,
                              campo->ValorUltimoRegistro, campo->ValorUltimoRegistroCrv)
                         .arg(campo->ValorFz)
                         .arg(campo->ValorUltimoRegistroFz);
                descreveNos(l, campo->ExpressionFzs());
            }
        }
    }
    // Added as one element that already holds line breaks; the join below gives the same text as
    // if its lines had been added one by one.
    l << descreveContexto(ctx);
    return l.join(QLatin1Char('\n'));
}

// The macro's bytes are read as UTF-8, so a path with accents must reach the compiler in that
// encoding.
QString pastaContextoPlano() { return QString::fromUtf8(TAVIR_CONTEXTO_RGV_PLANO); }
QString pastaContextoCifrado() { return QString::fromUtf8(TAVIR_CONTEXTO_RGV_CIFRADO); }
QString pastaLayoutXML() { return QString::fromUtf8(TAVIR_LAYOUT_TESTE_XML); }

} // namespace tavir::test
