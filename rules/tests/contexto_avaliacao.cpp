/*
 * Builds, entirely in code, a small context in which single rule nodes can be evaluated, and gives
 * tests short ways to feed it. montaContextoAvaliacao creates blocks, then records, then fields,
 * because a field is attached to a record that must already be there, and fills the reference
 * tables after them. A test then stores line values through defineValor and builds its node list
 * through Nos. Both find fields by record and name through indiceCampo, so a misspelt name fails
 * the test at the look-up.
 */
#include "rules/tests/contexto_avaliacao.h"

#include "layout/bloco.h"
#include "layout/campo_zet.h"
#include "layout/funcao_agrupador.h"
#include "layout/funcao_campo_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela_referencia.h"
#include "rules/exp_fz_funcoes.h"
#include "rules/rt_contexto.h"
#include "tools/testsupport/texto_teste.h"

#include <gtest/gtest.h>

namespace tavir::test {

namespace {

struct DefRegistro
{
    const char *id, *pai;
    int nivel;
    // chave holds numbers joined by bars, copied unchanged to CamposChave: C100 has "2|3|4|5", and
    // its fields 2 to 5 are IND_OPER, COD_PART, SER and NUM_DOC.
    const char *bloco, *descricao, *chave, *obrigatoriedades;
};

// Parents stand before their children, and the records are added in this order. An empty parent
// goes with level 0, as in 0000 and 9999; C170 at level 3 hangs below C100 at level 2.
const DefRegistro kRegistros[] = {
    {"0000", "", 0, "0", "Abertura do Arquivo Digital e Identificação da entidade", "", "ABCD"},
    {"0150", "0000", 2, "0", "Tabela de Cadastro do Participante", "2", "ABCD"},
    {"C100", "0000", 2, "C", "Nota Fiscal (código 01), NF-e (código 55)", "2|3|4|5", "ABCD"},
    {"C170", "C100", 3, "C", "Itens do Documento", "2", "AB"},
    {"C190", "C100", 3, "C", "Registro Analítico do Documento", "2|3|4", "ABCD"},
    {"9900", "0000", 2, "9", "Registros do Arquivo", "2", "ABCD"},
    {"9999", "", 0, "9", "Encerramento do Arquivo Digital", "", "ABCD"},
};

// Creates a field, gives it to the context's field list, which owns it from then on, and links it
// to its record. The record must exist already, since the result of getById is used unchecked. One
// name serves as all three name arguments of the constructor.
TCampoZET *novoCampo(TContextoZET &ctx, const char *reg, int id, const char *nome, char tipo, int tamanho,
                     int decimal, const char *formato, const char *valorPadrao = "")
{
    auto c = std::make_unique<TCampoZET>(&ctx.Campos(), s(reg), id, s(nome), s(nome), s(nome), s(valorPadrao),
                                         QString(), s(formato), false, QLatin1Char(tipo), tamanho, decimal, 0,
                                         QString());
    // Taken before the move, which leaves c empty; the record and the caller need the plain
    // pointer.
    TCampoZET *p = c.get();
    ctx.Campos().add(std::move(c));
    ctx.Registros().getById(s(reg))->addCampo(p);
    return p;
}

// The function object is created on the first call and returned again on later ones, so
// consecutive calls for one field set options on the same object.
TFuncaoCampoZET &funcao(TCampoZET *c)
{
    if (!c->Funcao())
        c->setFuncao(std::make_unique<TFuncaoCampoZET>(c));
    return *c->Funcao();
}

// A CFOP row: code, description and columns 3 to 40, with the two columns the CFOP look-up
// reads by layout version.
void cfop(TTabelaReferencia &t, const char *codigo, const char *descricao, const char *col31, const char *col33)
{
    QStringList colunas;
    // Gives 38 values, so that code, description and these make the 40 columns declared for
    // DV_CFOP. Columns other than 31 and 33 get a filler that tells their number, such as "c5", so
    // a look-up that reads the wrong column shows which one it took.
    for (int c = 3; c <= 40; ++c)
        colunas << (c == 31 ? s(col31) : c == 33 ? s(col33) : QStringLiteral("c%1").arg(c));
    // addItem returns the row's index, which indexaCodigo then ties to the code; both must get the
    // same code.
    const int i = t.addItem(s("CFOP"), s(codigo), s(descricao), colunas.join(QLatin1Char(';')));
    t.indexaCodigo(s(codigo), i);
}

} // namespace

void montaContextoAvaliacao(TContextoZET &ctx)
{
    ctx.Blocos().addBloco(s("B0"), s("0"), s("S"), s("EFD"), s("Abertura, Identificação e Referências"));
    ctx.Blocos().addBloco(s("BC"), s("C"), s("S"), s("EFD"), s("Documentos Fiscais I - Mercadorias (ICMS/IPI)"));
    ctx.Blocos().addBloco(s("B9"), s("9"), s("S"), s("EFD"), s("Controle e Encerramento do Arquivo Digital"));
    for (const DefRegistro &d : kRegistros) {
        TRegistroZET *r = ctx.Registros().add();
        r->setId(s(d.id));
        r->IdPai = s(d.pai);
        r->Nivel = d.nivel;
        // Matches the second argument of addBloco ("C"), not the first ("BC").
        r->IdBloco = s(d.bloco);
        r->Descricao = s(d.descricao);
        r->DescricaoResumida = s(d.id);
        r->CamposChave = s(d.chave);
        r->Obrigatoriedades = s(d.obrigatoriedades);
    }

    // Field numbers start at 1 in each record and follow the order of the fields; other settings
    // below refer to fields by these numbers.
    novoCampo(ctx, "0000", 1, "REG", 'C', 4, 0, "XXXX", "|0000|");
    novoCampo(ctx, "0000", 2, "DT_INI", 'D', 8, 0, "DDMMYYYY");
    novoCampo(ctx, "0000", 3, "DT_FIN", 'D', 8, 0, "DDMMYYYY");
    novoCampo(ctx, "0000", 4, "NOME", 'C', 100, 0, "");
    novoCampo(ctx, "0000", 5, "UF", 'C', 2, 0, "XX");
    novoCampo(ctx, "0000", 6, "COD_MUN", 'N', 7, 0, "9999999");
    // A date of six digits, month and year, beside the eight-digit dates above.
    novoCampo(ctx, "0000", 7, "DT_REF", 'D', 6, 0, "MMYYYY");

    novoCampo(ctx, "0150", 1, "REG", 'C', 4, 0, "XXXX", "|0150|");
    TCampoZET *codPart = novoCampo(ctx, "0150", 2, "COD_PART", 'C', 60, 0, "");
    funcao(codPart).TemListaValor = true;
    funcao(codPart).TemTabelaVirtual = true;
    novoCampo(ctx, "0150", 3, "NOME", 'C', 100, 0, "");
    novoCampo(ctx, "0150", 4, "COD_MUN", 'N', 7, 0, "9999999");

    novoCampo(ctx, "C100", 1, "REG", 'C', 4, 0, "XXXX", "|C100|");
    novoCampo(ctx, "C100", 2, "IND_OPER", 'C', 1, 0, "X", "|0|1|");
    TCampoZET *part = novoCampo(ctx, "C100", 3, "COD_PART", 'C', 60, 0, "");
    funcao(part).IdRegistroChecarLista = s("0150");
    // Field 2 of 0150 is COD_PART, the field given a value list above; renumbering 0150 means
    // changing this too.
    funcao(part).PosicaoCampoChecarLista = 2;
    novoCampo(ctx, "C100", 4, "SER", 'C', 3, 0, "");
    novoCampo(ctx, "C100", 5, "NUM_DOC", 'N', 9, 0, "999999999");
    novoCampo(ctx, "C100", 6, "DT_DOC", 'D', 8, 0, "DDMMYYYY");
    TCampoZET *vlDoc = novoCampo(ctx, "C100", 7, "VL_DOC", 'N', 0, 2, "9,99");
    funcao(vlDoc).Soma = true;
    novoCampo(ctx, "C100", 8, "VL_DESC", 'N', 0, 2, "9,99");

    novoCampo(ctx, "C170", 1, "REG", 'C', 4, 0, "XXXX", "|C170|");
    novoCampo(ctx, "C170", 2, "NUM_ITEM", 'N', 3, 0, "999");
    novoCampo(ctx, "C170", 3, "QTD", 'N', 0, 5, "9,99999");
    TCampoZET *vlItem = novoCampo(ctx, "C170", 4, "VL_ITEM", 'N', 0, 2, "9,99");
    funcao(vlItem).Soma = true;
    funcao(vlItem).TemListaValor = true;
    funcao(vlItem).DescartarLista = true;
    novoCampo(ctx, "C170", 5, "CST", 'C', 3, 0, "");
    novoCampo(ctx, "C170", 6, "IND_AP", 'N', 1, 0, "9");
    novoCampo(ctx, "C170", 7, "DESCR_COMPL", 'C', 0, 0, "");
    novoCampo(ctx, "C170", 8, "VL_UNIT", 'N', 0, 3, "9,999");

    novoCampo(ctx, "C190", 1, "REG", 'C', 4, 0, "XXXX", "|C190|");
    novoCampo(ctx, "C190", 2, "CST_ICMS", 'N', 3, 0, "999");
    TCampoZET *cfopCampo = novoCampo(ctx, "C190", 3, "CFOP", 'N', 4, 0, "9999");
    // The 3 in this text is the number of CFOP within C190.
    cfopCampo->Referencia = s("DV_CFOP.codigo=?3|E- O CFOP informado não existe na tabela. ");
    novoCampo(ctx, "C190", 4, "ALIQ_ICMS", 'N', 0, 2, "9,99");
    TCampoZET *vlOpr = novoCampo(ctx, "C190", 5, "VL_OPR", 'N', 0, 2, "9,99");
    funcao(vlOpr).Soma = true;
    // The groupers get a pointer to the field's function object, so funcao must have created it
    // before; setAgrupadores then hands them over to that same object.
    auto agrupadores = std::make_unique<TFuncaoAgrupadores>(&funcao(vlOpr));
    agrupadores->addAgrupador(s("TOTAL_CFOP"), s("C190.VL_OPR"), s("C190.CFOP"), s("C190.CST_ICMS"), QString(), true,
                              QString(), oaIncremento);
    // Differs from TOTAL_CFOP in operation, in having one key instead of two and in naming a
    // record, C100, so that tests have both forms at hand.
    agrupadores->addAgrupador(s("ULTIMO_CST"), s("C190.CST_ICMS"), s("C190.CFOP"), QString(), QString(), true,
                              s("C100"), oaAtribuicao);
    funcao(vlOpr).setAgrupadores(std::move(agrupadores));

    novoCampo(ctx, "9900", 1, "REG", 'C', 4, 0, "XXXX", "|9900|");
    novoCampo(ctx, "9900", 2, "REG_BLC", 'C', 4, 0, "XXXX");
    novoCampo(ctx, "9900", 3, "QTD_REG_BLC", 'N', 0, 0, "");
    novoCampo(ctx, "9999", 1, "REG", 'C', 4, 0, "XXXX", "|9999|");
    novoCampo(ctx, "9999", 2, "QTD_LIN", 'N', 0, 0, "");

    TTabelaReferencia *cfops = ctx.TabelasReferencia().add(s("DV_CFOP"), s("CÓDIGO FISCAL DE OPERAÇÕES"), s("1"), 40,
                                                           s("CODIGO;DESCRICAO"));
    cfop(*cfops, "1102", "Compra para comercialização", "ENTRADA-31", "ENTRADA");
    cfop(*cfops, "5102", "Venda de mercadoria adquirida ou recebida de terceiros", "SAIDA-31", "SAIDA");
    cfop(*cfops, "6108", "Venda de mercadoria a não contribuinte de outra UF", "SAIDA-31", "SAIDA INTERESTADUAL");
    TTabelaReferencia *municipios = ctx.TabelasReferencia().add(s("DV_MUNICIPIOS"), s("MUNICÍPIOS"), s("1"), 3,
                                                                s("CODIGO;NOME;UF"));
    // The inner addItem runs first and its row index goes straight to indexaCodigo, so the row can
    // be found by its code.
    municipios->indexaCodigo(s("3550308"), municipios->addItem(s("M"), s("3550308"), s("São Paulo"), s("SP")));
    municipios->indexaCodigo(s("3304557"), municipios->addItem(s("M"), s("3304557"), s("Rio de Janeiro"), s("RJ")));
    municipios->indexaCodigo(s("5300108"), municipios->addItem(s("M"), s("5300108"), s("Brasília"), s("DF")));

    ctx.VersaoXML = s("4.0");
    // Kept after the last field and table, so that what is derived from the layout covers all of
    // it.
    ctx.atualizaIndiceCOP();
    ctx.limpaValoresUltimaValidacao();
}

// EXPECT_GE marks the test as failed but does not stop it, so a negative index still reaches the
// caller.
int indiceCampo(TContextoZET &ctx, const char *reg, const char *nome)
{
    const int i = ctx.Campos().indexOf(s(reg), s(nome));
    EXPECT_GE(i, 0) << reg << "." << nome;
    return i;
}

TCampoZET *campo(TContextoZET &ctx, const char *reg, const char *nome)
{
    return ctx.Campos().getCampoZET(indiceCampo(ctx, reg, nome));
}

// Writes to the field's run-time object, not to its definition, so the context must have been
// through montaContextoAvaliacao first.
void defineValor(TContextoZET &ctx, const char *reg, const char *nome, const QString &valor)
{
    campo(ctx, reg, nome)->RefCampoRunTime->setFieldBufferValue(valor);
}

int Nos::cnt(const QString &texto) { return no<TExpFz_Cnt>(texto); }

int Nos::alfa(const QString &texto) { return no<TExpFz_Fator_Alfa>(texto); }

int Nos::campo(const char *reg, const char *nome)
{
    // The node gets both the text, such as "C100.VL_DOC", and the index of the field in the
    // context of this node list; the index holds for that context alone.
    return no<TExpFz_Fator_RegCmp>(s(reg) + QLatin1Char('.') + s(nome), indiceCampo(*l.Contexto(), reg, nome));
}

int Nos::valor(const TValor &v)
{
    // Numbers the literals from 1 ("literal 1", "literal 2"), so that nodes of one Nos have
    // distinct texts. The value is set before the node is handed to the list.
    auto no = std::make_unique<TExpFz>(&l, QStringLiteral("literal %1").arg(++m_literais));
    no->fValor = v;
    return l.add(std::move(no));
}

// Text and number are stored as given, with no conversion between them: valor('N', "12") has the
// text "12" and the number 0.
TValor valor(char tipo, const QString &texto, long double numero) { return TValor{QLatin1Char(tipo), texto, numero}; }

} // namespace tavir::test
