/*
 * Builds a small layout in memory and gives tests the means to write it, read it back and describe
 * it. montaLayoutExemplo fills a context with blocks, profiles, records, fields, functions,
 * conditions and expression nodes. gravaSecoes writes the profile, block, record and field
 * sections of a context to text, and carregaSecoes reads such a text into another context in the
 * same order. descreveContexto turns a context into lines, so a round trip can be checked by
 * comparing two texts. Expression nodes are referred to by their position in a list, which makes
 * the order in which they are added part of the data.
 */
#include "layout/tests/layout_exemplo.h"

#include "layout/bloco.h"
#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/contexto_enumerator.h"
#include "layout/contexto_zet.h"
#include "layout/funcao_agrupador.h"
#include "layout/funcao_campo_zet.h"
#include "layout/matriz_ordem_zet.h"
#include "layout/perfil.h"
#include "layout/registro_zet.h"
#include "platform/errors/errors.h"
#include "rules/exp_fz_funcoes.h"
#include "tools/testsupport/texto_teste.h"

#include <gtest/gtest.h>

namespace tavir::test {

namespace {

// One row of the record table below. The rows are filled by position, so a member added anywhere
// but at the end shifts the values of every row.
struct DefRegistro
{
    // pai is the id of the parent record, empty for the two roots, 0000 and 9999. In the table
    // each parent comes before its children.
    const char *id, *pai;
    // One more than the parent's level: C100 is at 2, so its child C170 is at 3. The roots are at
    // 0.
    int nivel;
    char ocorrencia;
    bool obrigatorio;
    // chave lists the names of the key fields separated by "|", as in "CST_ICMS|CFOP|ALIQ_ICMS",
    // and is empty for a record without a key. It is copied as text, so it may name fields that
    // montaLayoutExemplo does not create.
    const char *bloco, *descricao, *resumida, *chave;
};

// A slice of the EFD ICMS/IPI record hierarchy.
const DefRegistro kRegistros[] = {
    {"0000", "", 0, '1', true, "0", "Abertura do Arquivo Digital e Identificação da entidade", "Abertura", ""},
    {"0001", "0000", 1, '1', true, "0", "Abertura do Bloco 0", "Abertura do bloco 0", ""},
    {"0005", "0001", 2, '1', false, "0", "Dados Complementares da entidade", "Complemento", ""},
    {"0150", "0001", 2, 'N', false, "0", "Tabela de Cadastro do Participante", "Participante", "COD_PART"},
    {"0990", "0000", 1, '1', true, "0", "Encerramento do Bloco 0", "Encerramento do bloco 0", ""},
    {"C001", "0000", 1, '1', true, "C", "Abertura do Bloco C", "Abertura do bloco C", ""},
    {"C100", "C001", 2, 'N', false, "C", "Nota Fiscal (código 01), Nota Fiscal Avulsa (código 1B), NF-e (código 55)",
     "Documento", "IND_OPER|IND_EMIT|COD_PART|COD_MOD|SER|NUM_DOC"},
    {"C170", "C100", 3, 'N', false, "C", "Itens do Documento", "Item", "NUM_ITEM"},
    {"C190", "C100", 3, 'N', false, "C", "Registro Analítico do Documento", "Analítico", "CST_ICMS|CFOP|ALIQ_ICMS"},
    {"C990", "0000", 1, '1', true, "C", "Encerramento do Bloco C", "Encerramento do bloco C", ""},
    {"9001", "0000", 1, '1', true, "9", "Abertura do Bloco 9", "Abertura do bloco 9", ""},
    {"9900", "9001", 2, 'N', true, "9", "Registros do Arquivo", "Totalização", "REG_BLC"},
    {"9990", "0000", 1, '1', true, "9", "Encerramento do Bloco 9", "Encerramento do bloco 9", ""},
    {"9999", "", 0, '1', true, "9", "Encerramento do Arquivo Digital", "Encerramento", ""},
};

// Creates a field, gives it to the context's field list and attaches it to its record. The record
// must already be in ctx, because the result of getById is used without a test. The pointer
// returned is for further settings only; the list keeps the ownership.
TCampoZET *campo(TContextoZET &ctx, const char *reg, int id, const char *nome, const char *descricao, char tipo,
                 int tamanho, int decimal, const char *formato, bool obrigatorio, const char *valorPadrao = "")
{
    // The message about the list of values goes in only with a default value: "|0|1|" brings the
    // message, while the empty default leaves it a null string.
    auto c = std::make_unique<TCampoZET>(&ctx.Campos(), s(reg), id, s(descricao), s(nome), s(nome), s(valorPadrao),
                                         valorPadrao[0] ? s("F- Informe um dos valores da lista. ") : QString(),
                                         s(formato), obrigatorio, QLatin1Char(tipo), tamanho, decimal, 0, QString());
    // Taken before the move, since c is empty after it. The record and the field list then refer
    // to the same object.
    TCampoZET *p = c.get();
    ctx.Campos().add(std::move(c));
    ctx.Registros().getById(s(reg))->addCampo(p);
    return p;
}

// Place of the field in the context's whole field list, not inside its record. The field must have
// been added before the call.
int indice(TContextoZET &ctx, const char *reg, const char *nome) { return ctx.Campos().indexOf(s(reg), s(nome)); }

} // namespace

QString sep() { return QString(TContextoEnumerator::Separator()); }

// Lets a test write section text in a readable form: "|" stands for the separator and "~" for a
// line end, so "a|b~c" becomes a, separator, b, CR LF, c. Neither character can therefore appear
// in the data itself.
QString fluxo(const char *texto)
{
    QString r = QString::fromUtf8(texto);
    r.replace(QLatin1Char('|'), TContextoEnumerator::Separator());
    r.replace(QLatin1Char('~'), QStringLiteral("\r\n"));
    return r;
}

// Only adds and never clears, so it expects an empty context. Records come before fields because
// campo looks its record up, and fields come before the nodes that ask for their index. The order
// matrix of the records is not built here, unlike in carregaSecoes.
void montaLayoutExemplo(TContextoZET &ctx)
{
    // The records refer to a block by the second text, such as "0" or "C", and not by the first,
    // "B0" or "BC".
    ctx.Blocos().addBloco(s("B0"), s("0"), s("S"), s("EFD"), s("Abertura, Identificação e Referências"));
    ctx.Blocos().addBloco(s("BC"), s("C"), s("S"), s("EFD"), s("Documentos Fiscais I - Mercadorias (ICMS/IPI)"));
    ctx.Blocos().addBloco(s("B9"), s("9"), s("S"), s("EFD"), s("Controle e Encerramento do Arquivo Digital"));

    ctx.Perfis().addPerfil(s("A"), s("PA"), QLatin1Char('P'), s("Perfil A: escrituração detalhada"));
    ctx.Perfis().addPerfil(s("B"), s("PB"), QLatin1Char('P'), s("Perfil B: escrituração por totais"));
    ctx.Perfis().addPerfil(s("C"), s("PC"), QLatin1Char('P'), s("Perfil C: escrituração simplificada"));

    for (const DefRegistro &d : kRegistros) {
        TRegistroZET *r = ctx.Registros().add();
        r->setId(s(d.id));
        r->IdPai = s(d.pai);
        r->Nivel = d.nivel;
        r->setOcorrencia(QLatin1Char(d.ocorrencia));
        r->Obrigatorio = d.obrigatorio;
        r->IdBloco = s(d.bloco);
        r->Descricao = s(d.descricao);
        r->DescricaoResumida = s(d.resumida);
        r->CamposChave = s(d.chave);
        r->Obrigatoriedades = s("ABCD");
    }

    // The default value holds the accepted values with a bar before and after each one, even when
    // there is only one, as in "|0000|". The number after the record id is the field's position in
    // the record, starting at 1.
    campo(ctx, "0000", 1, "REG", "Texto fixo contendo \"0000\"", 'C', 4, 0, "XXXX", true, "|0000|");
    campo(ctx, "0000", 2, "COD_VER", "Código da versão do leiaute", 'N', 3, 0, "999", true, "|016|017|018|");
    campo(ctx, "0000", 3, "COD_FIN", "Código da finalidade do arquivo", 'N', 1, 0, "9", true, "|0|1|");
    campo(ctx, "0000", 4, "DT_INI", "Data inicial das informações", 'D', 8, 0, "DDMMYYYY", true);
    campo(ctx, "0000", 5, "DT_FIN", "Data final das informações", 'D', 8, 0, "DDMMYYYY", true);
    campo(ctx, "0000", 6, "NOME", "Nome empresarial da entidade", 'C', 100, 0, "", true);
    TCampoZET *cnpj = campo(ctx, "0000", 7, "CNPJ", "Número de inscrição da entidade no CNPJ", 'N', 14, 0,
                            "99999999999999", false);
    auto fCnpj = std::make_unique<TFuncaoCampoZET>(cnpj);
    fCnpj->TipoDigito = s("CNPJ");
    cnpj->setFuncao(std::move(fCnpj));
    campo(ctx, "0000", 8, "UF", "Sigla da unidade da federação da entidade", 'C', 2, 0, "XX", true);
    TCampoZET *ie = campo(ctx, "0000", 9, "IE", "Inscrição Estadual da entidade", 'C', 14, 0, "", true);
    auto fIe = std::make_unique<TFuncaoCampoZET>(ie);
    fIe->TipoDigito = s("IE");
    fIe->TipoDigitoExpressaoUF = s("0000.UF");
    fIe->TipoDigitoExpressaoUFCrv = s("#8");
    // Position of the expression's node in the node list of record 0000, not a field number. It is
    // 0 because the UF node added a few lines below is the first of that list; a node added ahead
    // of it would require another number here.
    fIe->TipoDigitoExpressaoUFFz = 0;
    ie->setFuncao(std::move(fIe));
    ie->Entrada_ICMS_P = ie->Saida_ICMS_P = ie->MarcadorICMS = true;
    ctx.Registros().getById(s("0000"))->ExpressionFzs().add(
        std::make_unique<TExpFz_Fator_RegCmp>(&ctx.Registros().getById(s("0000"))->ExpressionFzs(), s("0000.UF"),
                                              indice(ctx, "0000", "UF")));

    campo(ctx, "0150", 1, "REG", "Texto fixo contendo \"0150\"", 'C', 4, 0, "XXXX", true, "|0150|");
    TCampoZET *codPart = campo(ctx, "0150", 2, "COD_PART", "Código de identificação do participante", 'C', 60, 0,
                               "", true);
    // This field gathers its values in a list, which C100.COD_PART checks further down.
    auto fPart = std::make_unique<TFuncaoCampoZET>(codPart);
    fPart->TemListaValor = true;
    fPart->UnicidadeLista = true;
    fPart->AvaliarLista = true;
    codPart->setFuncao(std::move(fPart));
    campo(ctx, "0150", 3, "NOME", "Nome pessoal ou empresarial do participante", 'C', 100, 0, "", true);
    campo(ctx, "0150", 4, "COD_PAIS", "Código do país do participante", 'N', 5, 0, "99999", true);

    campo(ctx, "C100", 1, "REG", "Texto fixo contendo \"C100\"", 'C', 4, 0, "XXXX", true, "|C100|");
    campo(ctx, "C100", 2, "IND_OPER", "Indicador do tipo de operação: 0 entrada; 1 saída", 'C', 1, 0, "X", true,
          "|0|1|");
    campo(ctx, "C100", 3, "IND_EMIT", "Indicador do emitente do documento fiscal", 'C', 1, 0, "X", true, "|0|1|");
    TCampoZET *part = campo(ctx, "C100", 4, "COD_PART", "Código do participante", 'C', 60, 0, "", false);
    auto fChecar = std::make_unique<TFuncaoCampoZET>(part);
    fChecar->IdRegistroChecarLista = s("0150");
    // Position of COD_PART inside record 0150, counted from 1. It must follow that field if the
    // fields of 0150 are renumbered.
    fChecar->PosicaoCampoChecarLista = 2;
    fChecar->Resultado_erroChecarLista = true;
    fChecar->MensagemChecarLista = s("E- O participante informado não consta do registro 0150. ");
    part->setFuncao(std::move(fChecar));
    campo(ctx, "C100", 5, "NUM_DOC", "Número do documento fiscal", 'N', 9, 0, "999999999", true);
    campo(ctx, "C100", 6, "DT_DOC", "Data da emissão do documento fiscal", 'D', 8, 0, "DDMMYYYY", true);
    TCampoZET *vlDoc = campo(ctx, "C100", 7, "VL_DOC", "Valor total do documento fiscal", 'N', 0, 2, "9,99", true);
    campo(ctx, "C100", 8, "VL_MERC", "Valor total das mercadorias e serviços", 'N', 0, 2, "9,99", false);
    TCampoZET *virtualDoc = campo(ctx, "C100", 9, "ID_DOC", "Identificador do documento na base", 'N', 10, 0, "", false);
    virtualDoc->DaAplicacao = true;
    // Chained assignment: each of the four markers becomes true.
    vlDoc->Entrada_ICMS_M = vlDoc->DocD_E_1Via = vlDoc->DocD_S_Ext = vlDoc->MarcadorIPI = true;

    TRegistroZET *c100 = ctx.Registros().getById(s("C100"));
    TExpFzs &nos = c100->ExpressionFzs();
    // The nodes are numbered from 0 in the order they are added, and an operator names its
    // operands by those numbers, so operands go in first. Here 0 is VL_DOC, 1 the constant 0, and
    // 2 compares 0 with 1, which reads VL_DOC>=0. The conditions below use these numbers written
    // by hand, so a node inserted in the middle means renumbering both.
    nos.add(std::make_unique<TExpFz_Fator_RegCmp>(&nos, s("C100.VL_DOC"), indice(ctx, "C100", "VL_DOC")));
    nos.add(std::make_unique<TExpFz_Cnt>(&nos, s("0")));
    nos.add(std::make_unique<TExpFz_Rge>(&nos, s("C100.VL_DOC>=0"), 0, 1));
    nos.add(std::make_unique<TExpFz_Fator_RegCmp>(&nos, s("C100.VL_MERC"), indice(ctx, "C100", "VL_MERC")));
    // Node 4, which compares node 0 with node 3: VL_DOC is shared with the first comparison and is
    // not added again.
    nos.add(std::make_unique<TExpFz_Rge>(&nos, s("C100.VL_DOC>=C100.VL_MERC"), 0, 3));
    nos.add(std::make_unique<TExpFz_Fator_Factor>(&nos, s("FACTOR.F1"), 0));
    // Node 6, the whole rule: it joins the comparison of node 2 with the factor of node 5.
    nos.add(std::make_unique<TExpFz_AND>(&nos, s("C100.VL_DOC>=0 AND FACTOR.F1"), 2, 5));
    // Node 7, applied to the comparison of node 4. The text uses decimal commas, so "0,05,0,01"
    // holds two numbers and not four: they are the 0.05 and 0.01 passed as values.
    nos.add(std::make_unique<TExpFz_Fator_Tolerance>(&nos, s("TOLERANCE(C100.VL_DOC>=C100.VL_MERC,0,05,0,01)"), 4,
                                                     0.05, 0.01));

    auto fVl = std::make_unique<TFuncaoCampoZET>(vlDoc);
    fVl->Soma = true;
    auto condicao = std::make_unique<TCondicao>();
    TRegra *regra = condicao->addRegra();
    regra->Nome = s("Valor do documento");
    regra->TipoValidacao = s("VI");
    regra->PerfilValidacao = s("ABC");
    regra->Obrigatoriedade = s("DE");
    // The same rule is held in three forms: this text, the Crv text and the node number. Nothing
    // here derives one from another, so a change to the rule has to be made in all three.
    regra->RegraGeral = s("C100.VL_DOC >= 0 AND FACTOR.F1");
    regra->RegraGeralCrv = s("#6>=0&F1");
    // The AND node added above, root of the general rule.
    regra->RegraGeralFz = 6;
    regra->MensagemGeral = s("E- O valor do documento não pode ser negativo. ");
    regra->DocumentacaoGeral = s("Verifica o valor total do documento.");
    regra->IdRegistroCritica = s("C100");
    regra->IdCampoCritica = s("VL_DOC");
    // The id F1 is what the rule's text calls FACTOR.F1, and 7 is the TOLERANCE node in C100's
    // list.
    regra->addFator(std::make_unique<TFator>(s("F1"), s("TOLERANCE(C100.VL_DOC >= C100.VL_MERC, 0,05, 0,01)"),
                                             s("T(#6>=#7,0,05,0,01)"), 7,
                                             s("E- O valor do documento é menor que o das mercadorias. "),
                                             s("Compara com as mercadorias.")));
    // Ownership goes inwards out: the condition into the function, then the function into the
    // field. Both local pointers are empty afterwards, so everything must be set through them
    // before these two lines.
    fVl->setCondicao(std::move(condicao));
    vlDoc->setFuncao(std::move(fVl));

    auto quebra = std::make_unique<TCondicao>();
    TRegra *rq = quebra->addRegra();
    rq->Nome = s("Quebra do documento");
    rq->TipoValidacao = s("V");
    rq->PerfilValidacao = s("ABC");
    rq->Obrigatoriedade = s("D");
    rq->RegraGeral = s("C100.VL_DOC >= 0");
    // Reuses node 2, VL_DOC>=0, which is also an operand of the validation rule; the break
    // condition needs no node of its own.
    rq->RegraGeralFz = 2;
    c100->setCondicaoQuebra(std::move(quebra));

    auto obrigatoria = std::make_unique<TCondicao>();
    TRegra *ro = obrigatoria->addRegra();
    ro->Nome = s("Documento exige participante");
    ro->TipoValidacao = s("V");
    ro->PerfilValidacao = s("AB");
    ro->Obrigatoriedade = s("D");
    // This rule has only its text: no Crv form and no node number are set, and C100's node list
    // holds nothing for IND_EMIT.
    ro->RegraGeral = s("C100.IND_EMIT = 1");
    ro->IdRegistroObrigatorio = s("0150");
    c100->setCondicaoRegistroObrigatorio(std::move(obrigatoria));

    campo(ctx, "C170", 1, "REG", "Texto fixo contendo \"C170\"", 'C', 4, 0, "XXXX", true, "|C170|");
    campo(ctx, "C170", 2, "NUM_ITEM", "Número sequencial do item no documento fiscal", 'N', 3, 0, "999", true);
    campo(ctx, "C170", 3, "VL_ITEM", "Valor total do item", 'N', 0, 2, "9,99", true);

    campo(ctx, "C190", 1, "REG", "Texto fixo contendo \"C190\"", 'C', 4, 0, "XXXX", true, "|C190|");
    campo(ctx, "C190", 2, "CST_ICMS", "Código da Situação Tributária", 'N', 3, 0, "999", true);
    TCampoZET *cfop = campo(ctx, "C190", 3, "CFOP", "Código Fiscal de Operação e Prestação", 'N', 4, 0, "9999", true);
    // Names a reference table that this function does not create. A test that looks codes up must
    // register one under exactly this name.
    cfop->Referencia = s("DV_CFOP");
    TCampoZET *vlOpr = campo(ctx, "C190", 4, "VL_OPR", "Valor da operação", 'N', 0, 2, "9,99", true);
    auto fOpr = std::make_unique<TFuncaoCampoZET>(vlOpr);
    fOpr->TemTabelaVirtual = true;
    // Receives the function's address as its owner while fOpr still holds it. Moving fOpr into the
    // field later moves only the pointer, not the object, so the address stays valid.
    auto agrupadores = std::make_unique<TFuncaoAgrupadores>(fOpr.get());
    // Adds up VL_OPR by CFOP, with CST_ICMS as the parent key and no condition, and is marked to
    // be cleared at the break of C001.
    agrupadores->addAgrupador(s("TOTAL_CFOP"), s("C190.VL_OPR"), s("C190.CFOP"), s("C190.CST_ICMS"), QString(), true,
                              s("C001"), oaIncremento);
    TFuncaoAgrupador *g = agrupadores->getItem(0);
    // Replaces the upper-case name given to addAgrupador, so the description shows Total_Cfop in
    // mixed case.
    g->Nome = s("Total_Cfop");
    g->SomaCrv = s("#25");
    g->ChaveCrv = s("#24");
    g->ChavePaiCrv = s("#23");
    TExpFzs &gn = g->ExpressionFzs();
    // The grouper has its own node list, apart from the record's. The numbers come from what add
    // returns and are not written by hand as for C100, so these three nodes can be reordered
    // freely.
    g->ChaveFz = gn.add(std::make_unique<TExpFz_Fator_RegCmp>(&gn, s("C190.CFOP"), indice(ctx, "C190", "CFOP")));
    g->ChavePaiFz =
        gn.add(std::make_unique<TExpFz_Fator_RegCmp>(&gn, s("C190.CST_ICMS"), indice(ctx, "C190", "CST_ICMS")));
    g->SomaFz = gn.add(std::make_unique<TExpFz_Fator_RegCmp>(&gn, s("C190.VL_OPR"), indice(ctx, "C190", "VL_OPR")));
    // The contrast to the first grouper: a constant key 'X', no parent key, a condition, no
    // clearing at a break, and assignment in place of increment. It gets no nodes and no Crv
    // texts.
    agrupadores->addAgrupador(s("ultimo_cst"), s("C190.CST_ICMS"), s("'X'"), QString(), s("C190.VL_OPR > 0"), false,
                              QString(), oaAtribuicao);
    // Must come before the next line, which leaves fOpr empty.
    fOpr->setAgrupadores(std::move(agrupadores));
    vlOpr->setFuncao(std::move(fOpr));

    campo(ctx, "9900", 1, "REG", "Texto fixo contendo \"9900\"", 'C', 4, 0, "XXXX", true, "|9900|");
    campo(ctx, "9900", 2, "REG_BLC", "Registro que será totalizado no próximo campo", 'C', 4, 0, "XXXX", true);
    campo(ctx, "9900", 3, "QTD_REG_BLC", "Total de registros do tipo informado no campo anterior", 'N', 0, 0, "", true);
}

namespace {

QString yn(bool b) { return b ? s("Y") : s("N"); }

// Writes one line for the condition, one for each rule and one for each factor. onde brings its
// own indentation and opens the first line.
void descreveCondicao(QStringList &l, const QString &onde, const TCondicao *c)
{
    // A missing condition and one without rules give different lines, "sem condição" and "0
    // regras", so a load that turns one into the other is noticed.
    if (!c) {
        l << onde + s(": sem condição");
        return;
    }
    l << onde + s(": %1 regras").arg(c->Count());
    for (int i = 0; i < c->Count(); ++i) {
        const TRegra *r = c->getItem(i);
        // The texts are joined rather than passed to arg, so a "%" inside a rule or message is
        // kept as it is. Empty texts keep their place between the bars, which shows a value that
        // moved to the neighbouring property.
        l << QStringList{r->Nome, r->TipoValidacao, r->PerfilValidacao, r->Obrigatoriedade, r->RegraGeral,
                         r->RegraGeralCrv, QString::number(r->RegraGeralFz), r->MensagemGeral, r->DocumentacaoGeral,
                         r->IdRegistroObrigatorio, r->IdRegistroCritica, r->IdCampoCritica, r->IdCampoRegra}
                 .join(s(" | "));
        for (int j = 0; j < r->Count(); ++j) {
            const TFator *f = r->getItem(j);
            l << s("  fator ") + QStringList{f->Idfator, f->RegraFator, f->RegraFatorCrv,
                                             QString::number(f->RegraFatorFz), f->MensagemFator, f->DocumentacaoFator}
                                     .join(s(" | "));
        }
    }
}

void descreveNos(QStringList &l, const TExpFzs &nos)
{
    l << s("nós: %1").arg(nos.Count());
    for (int i = 0; i < nos.Count(); ++i) {
        const TExpFz *no = nos.getItem(i);
        QList<int> operandos;
        no->coletaOperandos(operandos);
        QStringList ops;
        for (int o : operandos)
            ops << QString::number(o);
        // The value is printed as a double with QString's default of six significant digits: 0.05
        // prints as 0.05, but 1234567 as 1.23457e+06, so smaller differences do not show.
        l << s("  %1 %2 %3 [%4] %5 %6")
                 .arg(no->ClassName())
                 .arg(no->fIndex)
                 .arg(no->fExp, ops.join(QLatin1Char(',')), QString(no->fValor.Tipo),
                      QString::number(static_cast<double>(no->fValor.ValueN)));
    }
}

} // namespace

// Follows the order of the lists in the context, so the same content in another order gives
// another text. The fields are reached through their records, with functions, conditions and
// groupers indented below them.
QString descreveContexto(TContextoZET &ctx)
{
    QStringList l;
    for (int i = 0; i < ctx.Perfis().Count(); ++i) {
        const TPerfil *p = ctx.Perfis().getItem(i);
        l << s("perfil %1 | %2 | %3 | %4").arg(p->Id(), p->Sigla, p->Descricao, QString(p->Tipo_Perfil()));
    }
    for (int i = 0; i < ctx.Blocos().Count(); ++i) {
        const TBloco *b = ctx.Blocos().getItem(i);
        l << s("bloco %1 | %2 | %3 | %4 | %5 | %6").arg(b->Id(), b->Nome(), b->Descricao, b->Layout, b->Obrigatorio,
                                                        b->Importar);
    }
    for (int i = 0; i < ctx.Registros().Count(); ++i) {
        const TRegistroZET *r = ctx.Registros().getRegistro(i);
        l << s("registro %1 ordem %2 pai %3 nível %4 ocorrência %5 obrigatório %6 bloco %7")
                 .arg(r->Id())
                 .arg(r->Ordem())
                 .arg(r->IdPai)
                 .arg(r->Nivel)
                 .arg(QString(r->Ocorrencia()), yn(r->Obrigatorio), r->IdBloco);
        // Prints the two stored field quantities beside the number of fields really attached to
        // the record, so a disagreement between them can be seen.
        l << s("  %1 | %2 | %3 | %4 | %5 | %6 | campos %7")
                 .arg(r->Descricao, r->DescricaoResumida, r->Obrigatoriedades, r->CamposChave)
                 .arg(r->QtdCampos)
                 .arg(r->QtdCamposAdicionais)
                 .arg(r->Count());
        descreveCondicao(l, s("  quebra"), r->CondicaoQuebra());
        descreveCondicao(l, s("  obrigatório"), r->CondicaoRegistroObrigatorio());
        descreveNos(l, r->ExpressionFzs());
        for (int c = 0; c < r->Count(); ++c) {
            const TCampoZET *f = r->getCampoZET(c);
            QString flags;
            // Marcadores holds pointers to members, and f->*m reads the one it points at. The
            // result is one digit for each marker, in the order of that array.
            for (auto m : TCampoZET::Marcadores)
                flags += f->*m ? QLatin1Char('1') : QLatin1Char('0');
            l << s("  campo %1.%2 %3 | %4 | %5 | %6 | %7 | %8 | %9")
                     .arg(f->IdRegistro())
                     .arg(f->Id())
                     .arg(f->Nome(), f->Descricao, f->DescricaoResumida, f->ValorPadrao, f->MsgValorPadrao,
                          f->Formato, f->Referencia);
            // QString takes up to two digits after "%", so the last marker is the tenth value and
            // not the first followed by a zero.
            l << s("    obrig %1 tipo %2 tam %3 dec %4 pre %5 app %6 flags %7 formato %8 %9 %10")
                     .arg(yn(f->Obrigatorio), QString(f->Tipo))
                     .arg(f->Tamanho)
                     .arg(f->Decimal)
                     .arg(f->Preenchido)
                     .arg(yn(f->DaAplicacao), flags, QString(f->TipoFormato()), f->DescricaoFormato())
                     .arg(f->DecimalFormato());
            const TFuncaoCampoZET *fn = f->Funcao();
            // Skips the rest of the loop body, so anything to be printed for every field must come
            // before this test.
            if (!fn)
                continue;
            // The five list flags are printed without spaces. For 0150.COD_PART the first, second
            // and fourth are Y: list, uniqueness and evaluation.
            l << s("    função soma %1 tv %2 lista %3%4%5%6%7 checar %8/%9")
                     .arg(yn(fn->Soma), yn(fn->TemTabelaVirtual), yn(fn->TemListaValor), yn(fn->UnicidadeLista),
                          yn(fn->OrdenadoLista), yn(fn->AvaliarLista), yn(fn->DescartarLista), fn->IdRegistroChecarLista)
                     .arg(fn->PosicaoCampoChecarLista);
            l << s("    %1 %2 %3 | dígito %4 %5 %6 %7")
                     .arg(yn(fn->Resultado_erroChecarLista), yn(fn->Verificar_vazioChecarLista),
                          fn->MensagemChecarLista, fn->TipoDigito, fn->TipoDigitoExpressaoUF,
                          fn->TipoDigitoExpressaoUFCrv)
                     .arg(fn->TipoDigitoExpressaoUFFz);
            descreveCondicao(l, s("    regras"), fn->Condicao());
            if (const TFuncaoAgrupadores *ag = fn->Agrupadores()) {
                for (int a = 0; a < ag->Count(); ++a) {
                    const TFuncaoAgrupador *g = ag->getItem(a);
                    l << s("    agrupador ") +
                             QStringList{g->Nome, g->Soma, g->SomaCrv, g->Chave, g->ChaveCrv, g->ChavePai,
                                         g->ChavePaiCrv, g->Condicao, g->CondicaoCrv, QString::number(g->SomaFz),
                                         QString::number(g->ChaveFz), QString::number(g->ChavePaiFz),
                                         QString::number(g->CondicaoFz), yn(g->LimpaNaQuebra), g->IdRegistroDaQuebra,
                                         TFuncaoAgrupador::traduzOperacaoAgrupadorParaString(g->OperacaoAgrupador)}
                                 .join(s(" | "));
                    descreveNos(l, g->ExpressionFzs());
                }
            }
        }
    }
    // Counts the context's field list, while the lines above show only fields attached to a
    // record; a field left without one appears in this total alone. The example layout gives 9 + 4
    // + 9 + 3 + 4 + 3 = 32.
    l << s("campos no contexto: %1").arg(ctx.Campos().Count());
    return l.join(QLatin1Char('\n'));
}

// Writes a line with the section's name before each section, in the order carregaSecoes reads
// them. EXPECT_TRUE notes a failure and goes on, so the text is returned even then; the ASSERT
// form cannot be used in a function that returns a value.
QString gravaSecoes(const TContextoZET &ctx)
{
    TContextoEnumerator enu;
    QString erro;
    enu.add(s("perfil"));
    EXPECT_TRUE(ctx.Perfis().salvarPerfisTxt(enu, erro)) << erro.toStdString();
    enu.add(s("bloco"));
    EXPECT_TRUE(ctx.Blocos().salvarBlocosTxt(enu, erro)) << erro.toStdString();
    enu.add(s("registro"));
    EXPECT_TRUE(ctx.Registros().salvarTxt(enu, erro)) << erro.toStdString();
    enu.add(s("campo"));
    EXPECT_TRUE(ctx.Campos().salvarTxt(enu, erro)) << erro.toStdString();
    return enu.Text();
}

// The sections must come in the order gravaSecoes writes them, because their names are not
// compared here. Reading stops at the first section that fails, with what was loaded until then
// left in ctx.
bool carregaSecoes(TContextoZET &ctx, const QString &texto)
{
    TContextoEnumerator enu;
    enu.loadFromText(texto);
    QString erro;
    // Records the reason in the context and returns false, so that a failing step can do both in a
    // single return.
    auto falha = [&](const QString &mensagem) {
        ctx.erroConfiguracao(ccArquivo, mensagem);
        return false;
    };
    // Moves the enumerator on by one before the loader takes over; the same step comes before each
    // of the other sections.
    enu.Next();
    if (!ctx.Perfis().carregarPerfisTxt(enu, erro))
        return falha(erro);
    enu.Next();
    if (!ctx.Blocos().carregarBlocosTxt(enu, erro))
        return falha(erro);
    enu.Next();
    if (!ctx.Registros().carregarTxt(enu, erro))
        return falha(erro);
    try {
        // Needs the records already loaded, and runs before the fields are read. It reports
        // trouble by throwing, unlike the loaders, so the exception is turned into the same kind
        // of failure.
        ctx.MatrizOrdemRegistros().constroiMatriz(ctx.Registros());
    } catch (const TavirError &e) {
        return falha(e.message());
    }
    enu.Next();
    if (!ctx.Campos().carregarTxt(enu, erro))
        return falha(erro);
    // Errors noted in the context also count when every loader returned true. Those left from
    // before the call count too, so ctx should start without any.
    return ctx.Erros().Count() == 0;
}

} // namespace tavir::test
