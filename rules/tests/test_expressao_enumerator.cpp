/*
 * Exercises the translation of rule expressions between a readable form, such as E310.VL_X > 0,
 * and a short code form, ¿(7) > 0. The fixture builds a small layout context, then the tables of
 * cases pass through confere and traduz, which choose the direction and compare both the text and
 * the list of fields left untranslated. Codes hold indexes into the context's field list, so the
 * expected strings depend on the order in which montaE310 adds fields. The other tests cover bad
 * indexes, separator counts, the nesting limit, long flat texts and field positions in messages.
 */
#include "rules/expressao_enumerator.h"

#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/layout_error.h"
#include "layout/registro_zet.h"
#include "platform/errors/errors.h"
#include "rules/erro_parser.h"
#include "rules/tests/qstring_gtest.h"
#include "tools/testsupport/texto_teste.h"

#include <gtest/gtest.h>

using namespace tavir;

namespace {

// Record E310 with its fields at the indexes 0 to 10, then 0000 at 11 and 12.
void montaE310(TContextoZET &ctx)
{
    struct Campo
    {
        const char *nome;
        char tipo;
    };
    struct Registro
    {
        const char *id;
        std::initializer_list<Campo> campos;
    };
    // A field inserted or moved here shifts every later index, and with it the codes expected in
    // the tables. The index runs on across records, so 0000.UF is expected as ¿(12); a new field
    // at the very end disturbs nothing.
    static const Registro registros[] = {
        {"E310",
         {{"REG", 'C'},
          {"COD", 'C'},
          {"DT", 'D'},
          {"A", 'N'},
          {"B", 'N'},
          {"LIN", 'N'},
          {"COP", 'N'},
          {"VL_X", 'N'},
          {"VL_Y", 'N'},
          {"ANO", 'N'},
          {"INDOC", 'C'}}},
        {"0000", {{"REG", 'C'}, {"UF", 'C'}}},
    };
    for (const auto &[id, campos] : registros) {
        TRegistroZET *r = ctx.Registros().add();
        r->setId(s(id));
        // Positions start again at 1 in each record, while indexes start at 0 and run through the
        // whole context. VL_X is position 8 but index 7: traduzTexto works with the first number,
        // ¿(7) with the second.
        int pos = 1;
        for (const auto &[nome, tipo] : campos) {
            auto c = std::make_unique<TCampoZET>(&ctx.Campos(), s(id), pos++, s(nome), s(nome), s(nome), QString(),
                                                 QString(), QString(), false, QLatin1Char(tipo), 0, 0, 0, QString());
            // The record takes the raw pointer first, because the next line gives c away with
            // std::move. The context then holds the field and the record just points to it.
            r->addCampo(c.get());
            ctx.Campos().add(std::move(c));
        }
    }
}

// Runs one translation and returns the member which that direction fills: fExpressaoCrv from names
// to codes, fExpressao from codes to names. A list passed in naoTraduzidos is overwritten, not
// extended.
QString traduz(TContextoZET &ctx, const QString &texto, TTipoTraducao tipo, QStringList *naoTraduzidos = nullptr)
{
    // The source text goes in through the same argument for both directions. The results come back
    // in par, so it has to outlive the call below.
    TParametroExpressaoEnumerator par(nullptr, texto, ctx, tipo);
    TExpressaoEnumerator::traduzExpressao(par);
    if (naoTraduzidos)
        *naoTraduzidos = par.fCamposNaoTraduzidos;
    return tipo == ttNomeParaCodigo ? par.fExpressaoCrv : par.fExpressao;
}

// One row of a table. The label nome only shows up in failure output. An empty naoTraduzidos is
// itself an expectation: the translation must report no field.
struct Traducao
{
    const char *nome;
    const char *entrada;
    const char *saida;
    std::initializer_list<const char *> naoTraduzidos;
};

// The test framework builds a new fixture for each test, so each starts with its own context and
// the indexes begin at 0 again.
class ExpressaoEnumerator : public ::testing::Test
{
protected:
    void SetUp() override { montaE310(ctx); }
    // Checks a whole table in one direction. EXPECT is used instead of ASSERT, so a failing row
    // does not hide the rows after it.
    void confere(TTipoTraducao tipo, std::initializer_list<Traducao> casos)
    {
        for (const Traducao &c : casos) {
            // All rows fail on the same source lines, so without this trace a failure would not
            // tell which case it came from.
            SCOPED_TRACE(c.nome);
            QStringList naoTraduzidos;
            EXPECT_EQ(traduz(ctx, s(c.entrada), tipo, &naoTraduzidos), s(c.saida));
            QStringList esperados;
            for (const char *m : c.naoTraduzidos)
                esperados << s(m);
            // The lists are compared in order and with duplicates, so a field reported twice fails
            // the row as well.
            EXPECT_EQ(naoTraduzidos, esperados);
        }
    }
    TContextoZET ctx;
};

} // namespace

// With @, every field must exist: E310.A@B gives ¾(3;4), but E310.A@Z stays as written and Z is
// reported. The REGM list differs and keeps the unknown name in place, ¾(3;4,Z). An unknown
// record, as in E999.VL_X, leaves the text alone and reports nothing. Letter case counts:
// e310.vl_x and the words in x and y pass through unchanged.
TEST_F(ExpressaoEnumerator, NomesParaCodigos)
{
    // Some functions are rebuilt, not just renamed. REG(E310.VL_X,0) grows into ½(©(¿(7)),0,¿(7)),
    // the code of IIF(ISNULL(x),0,x). TOLERANCE moves its numbers to the front and adds a 0 when
    // just one is given, so TOLERANCE(E310.VL_X,5) gives ª(0,5,¿(7)). When semicolons part the
    // arguments, a comma is a decimal mark: W1(E310.VL_X;1,5;2) gives ª(1.5,2,¿(7)). CONTIDOEM
    // compared with F takes the code ß of NOT IN; compared with T, or with nothing, it takes Þ of
    // IN.
    confere(ttNomeParaCodigo,
            {
                {"campo", "E310.VL_X > 0", "¿(7) > 0", {}},
                {"campos de um registro", "E310.A@B", "¾(3;4)", {}},
                {"um dos campos falta", "E310.A@Z", "E310.A@Z", {"Campo \"Z\" do Registro \"E310\""}},
                {"campo inexistente", "E310.XX = 1", "E310.XX = 1", {"Campo \"XX\" do Registro \"E310\""}},
                {"registro inexistente", "E999.VL_X = 1", "E999.VL_X = 1", {}},
                {"caixa baixa não é registro", "e310.vl_x", "e310.vl_x", {}},
                {"ponto sem nome", "E310.", "E310.", {}},
                {"reg com padrão", "REG(E310.VL_X,0)", "½(©(¿(7)),0,¿(7))", {}},
                {"reg sem padrão", "LIN(E310.VL_X) > 1", "¿(7) > 1", {}},
                {"reg inexistente", "REG(E310.XX)", "E310.XX)", {"Campo \"XX\" do Registro \"E310\""}},
                {"anterior com padrão traduzido", "PREVIOUS(E310.VL_X,E310.VL_Y)", "¹(7,¿(8))", {}},
                {"anterior", "ANT(E310.VL_X)", "¹(7)", {}},
                {"anterior inexistente", "ANT(E310.XX,0)", "E310.XX", {"Campo \"XX\" do Registro \"E310\""}},
                {"soma", "SOMA(E310.VL_X) + SUM(E310.VL_Y,0)", "·(7) + ·(8,0)", {}},
                {"soma com branco antes do parêntese",
                 "SUM (E310.VL_X)",
                 "(E310.VL_X).",
                 {"Campo \"\" do Registro \"(E310.VL_X)\""}},
                {"data e cópia perdem o padrão", "REGDYMD(E310.DT,1) = COP(E310.COD,2)", "¸(2) = ¶(1)", {}},
                {"campos listados", "REGM(E310.A;B;Z)", "¾(3;4,Z)", {"Campo \"Z\" do Registro \"E310\""}},
                {"chave de campo", "REGCHV(E310.VL_X,E310.COD)", "º(7,¿(1))", {}},
                {"get de campo", "GET(E310.COD,E310.VL_X)", "º(7,¿(1))", {}},
                {"get de agrupador", "GET(E310.COD,TOTAL)", "®(¿(1),TOTAL)", {}},
                {"get com condição", "GET(E310.COD,TOTAL,E310.A > 0)", "®(¿(1),TOTAL,¿(3) > 0)", {}},
                {"grupo", "GRUPO(E310.COD,TOTAL,1)", "®(¿(1),TOTAL,1)", {}},
                {"máximo e mínimo", "GETMAX(E310.COD,T) < GRPL(E310.COD,T)", "\u00AD(¿(1),T) < ¬(¿(1),T)", {}},
                {"fator com ponto", "FACTOR.F1 AND RFATOR.F2", "»(F1) & »(F2)", {}},
                {"fator com parênteses", "FATOR(F3)", "»(F3)", {}},
                {"iif", "IIF(E310.A = 1,\"S\",\"N\")", "½(¿(3) = 1,\"S\",\"N\")", {}},
                {"iif incompleto", "IIF(E310.A", "½((¿(3)", {}},
                {"case", "CASE(E310.A = 1:\"X\",E310.A = 2:\"Y\",\"Z\")", "¼(¿(3) = 1:\"X\",¿(3) = 2:\"Y\",\"Z\")", {}},
                {"in", "E310.COD IN [1,2]", "¿(1)  Þ [ 1,2]", {}},
                {"not in", "E310.COD NOT IN [1,2]", "¿(1)  ß [ 1,2]", {}},
                {"operadores lógicos",
                 "NOT E310.A = 1 AND E310.B = 2 OR E310.A = 3",
                 "! ¿(3) = 1 & ¿(4) = 2 | ¿(3) = 3",
                 {}},
                {"caixa baixa não é palavra-chave", "x and y", "x and y", {}},
                {"palavras que não são separadores",
                 "PERFIL = 1 AND DTATUYMD > 0 AND OBGR",
                 "PERFIL = 1 & DTATUYMD > 0 & OBGR",
                 {}},
                {"alfa", "ALFA(A@B)", "\"AøB\"", {}},
                {"texto literal", "E310.COD = \"x@y\"", "¿(1) = \"xøy\"", {}},
                {"arroba fora de texto", "X@Y", "XøY", {}},
                {"contido em falso", "CONTIDOEM(E310.COD,(1,2))=F", "¿(1) ß [1,2]", {}},
                {"contido em verdadeiro", "CONTIDOEM(E310.COD,(1,2))=T AND 1", "¿(1) Þ [1,2] & 1", {}},
                {"contido em sem igual", "CONTIDOEM(E310.COD,(1,2)) AND 1", "¿(1) Þ [1,2] & 1", {}},
                {"substr e div", "SUBSTR(E310.COD,1,2) $ DIV(E310.COD,3,1)", "²(¿(1),1,2) $ ²(¿(1),3,1)", {}},
                {"percentual", "%(E310.VL_X;1,5)", "%(¿(7),1.5)", {}},
                {"constantes", "DOC = RTV OR VALIDACAO # NULL", "´ = § | § # ¦", {}},
                {"difdfi", "DIFDFI(E310.VL_X,E310.VL_Y)", "±(¿(7),¿(8))", {}},
                {"linhas do arquivo perdem o separador", "LINFILE>1", "¨1", {}},
                {"linhas do arquivo com brancos", "LINFILE > 1", "¨> 1", {}},
                {"quantidades",
                 "QTDREG(C100) + LINREG(E310) + QTDBLC(E) + LINBLC(C)",
                 "°(C100) + °(E310) + ¯(E) + ¯(C)",
                 {}},
                {"tolerância com um número", "TOLERANCE(E310.VL_X,5)", "ª(0,5,¿(7))", {}},
                {"tolerância com dois", "TOLERANCE(E310.VL_X,0.5,2)", "ª(0.5,2,¿(7))", {}},
                {"w1 com vírgula decimal", "W1(E310.VL_X;1,5;2)", "ª(1.5,2,¿(7))", {}},
                {"precisão", "PRECISAO(E310.VL_X;2) = PRECISION(E310.VL_Y,3)", "ñ(2,¿(7)) = ñ(3,¿(8))", {}},
                {"rateio", "RATEIO(E310,A;E310,B;E310,VL_X)", "«(3,4,7)", {}},
                {"prorate", "PRORATE(E310.A,E310.B,E310.XX)", "«(3,4,XX)", {"Campo \"XX\" do Registro \"E310\""}},
                {"funções de um argumento",
                 "ISNULL(E310.A) OR ENUM(E310.A) OR NUM(E310.A) OR ANO(E310.DT) OR MONTH(E310.DT) OR DIA(E310.DT)",
                 "©(¿(3)) | ¥(¿(3)) | ¤(¿(3)) | ¡(¿(2)) | ¢(¿(2)) | £(¿(2))",
                 {}},
                {"mais funções de um argumento",
                 "ANOMES(E310.DT) $ MONTHYEAR(E310.DT) $ UFMUN(E310.COD) $ TRIM(E310.COD)",
                 "Å(¿(2)) $ Æ(¿(2)) $ Ð(¿(1)) $ Ø(¿(1))",
                 {}},
                {"branco antes do parêntese numa função", "ISNULL (E310.VL_X)", "©(¿(7))", {}},
                {"argumentos não informam campos", "IIF(E310.XX = 1,1,2)", "½(E310.XX = 1,1,2)", {}},
                {"comentário", "/* comentário */ E310.A = 1", " ¿(3) = 1", {}},
                {"fim de comentário colado não fecha", "/* comentário */E310.A = 1", "", {}},
                // CR LF is a two-character separator, so it only counts before another separator.
                {"quebras de linha", "E310.A = 1 \r\nAND\nE310.B = 2", "¿(3) = 1 &¿(4) = 2", {}},
                {"cr lf antes de um número", "E310.A =\r\n1", "¿(3) =\r1", {}},
                {"campos com nome de palavra-chave", "E310.LIN + E310.COP + E310.ANO", "¿(5) + ¿(6) + ¿(9)", {}},
                {"nome que começa por palavra-chave", "E310.INDOC", "E310.IN´", {}},
                {"registro só com dígitos", "0000.UF = \"SP\"", "¿(12) = \"SP\"", {}},
            });
}

// Going back does not restore each original text. Several names share one code and a single name
// returns: GRPL becomes ¬, which reads back as GETMIN. A REG with a default returns as the IIF and
// ISNULL it was expanded into.
TEST_F(ExpressaoEnumerator, CodigosParaNomes)
{
    // The marks þ and ý must survive without disturbing the reading of a code or its index. Inside
    // a field reference they move out to the edge of the name, since the index has no counterpart
    // within it: ¿(þ7ý) gives þE310.VL_Xý. Around an operator or a bracket they stay where they
    // are, as in ¿(7) þ>ý 0.
    confere(
        ttCodigoParaNome,
        {
            {"campo", "¿(7) > 0", "E310.VL_X > 0", {}},
            {"campos de um registro", "¾(3;4)", "E310.A@B", {}},
            {"reg com padrão", "½(©(¿(7)),0,¿(7))", "IIF(ISNULL(E310.VL_X),0,E310.VL_X)", {}},
            {"anterior com padrão", "¹(7,¿(8))", "PREVIOUS(E310.VL_X,E310.VL_Y)", {}},
            {"funções de campo", "¸(2) $ ·(7) $ ¶(1)", "REGYMD(E310.DT) $ SUM(E310.VL_X) $ COP(E310.COD)", {}},
            {"tolerância", "ª(0,5,¿(7))", "TOLERANCE(E310.VL_X,0,5)", {}},
            {"linhas do arquivo", "¨> 1", "LINFILE 1", {}},
            {"arroba de texto fica", "\"AøB\"", "\"AøB\"", {}},
            {"case alterna os separadores", "¼(A:1;B:2;C)", "CASE(A:1,B:2,C)", {}},
            {"fator", "»(F1)", "FACTOR.F1", {}},
            {"listas", "¿(1) Þ [1,2] & ¿(1) ß [3]", "E310.COD  IN  [1,2]  AND  E310.COD  NOT IN  [3]", {}},
            {"constantes", "¦ ´ å ³ §", " NULL   DOC   DTATUYMD   PERFIL   VALIDACAO ", {}},
            {"operadores", "¿(3)=1&!¿(4)=2|¿(7)>0", "E310.A=1 AND  NOT E310.B=2 OR E310.VL_X>0", {}},
            {"referência de tabela", "µ(DV_CFOP,1)", "LOCREF(DV_CFOP,E310.COD)", {}},
            {"get de campo", "º(7,¿(1))", "GET(E310.COD,E310.VL_X)", {}},
            {"get de agrupador", "®(¿(1),TOTAL,¿(3) > 0) + ®(1,T)", "GET(E310.COD,TOTAL,E310.A > 0) + GET(1,T)", {}},
            {"máximo e mínimo", "\u00AD(¿(1),T) < ¬(¿(1),T)", "GETMAX(E310.COD,T) < GETMIN(E310.COD,T)", {}},
            {"substr e difnum", "²(¿(1),1,2) $ ±(¿(7),¿(8))", "SUBSTR(E310.COD,1,2) $ DIFNUM(E310.VL_X,E310.VL_Y)", {}},
            {"quantidades", "°(C100) + ¯(E)", "LINREG(C100) + LINBLC(E)", {}},
            {"prorate", "«(3,4,7)", "PRORATE(E310.A,E310.B,E310.VL_X)", {}},
            {"precisão", "ñ(2,¿(7))", "PRECISION(E310.VL_X,2)", {}},
            {"funções de um argumento",
             "©(¿(3))¥(¿(3))¤(¿(3))£(¿(2))¢(¿(2))¡(¿(2))Å(¿(2))Æ(¿(2))Ð(¿(1))Ø(¿(1))",
             "ISNULL(E310.A)ISNUMBER(E310.A)NUMBER(E310.A)DAY(E310.DT)MONTH(E310.DT)YEAR(E310.DT)"
             "YEARMONTH(E310.DT)MONTHYEAR(E310.DT)UFMUN(E310.COD)TRIM(E310.COD)",
             {}},
            {"iif incompleto", "½(¿(3),1", "IIF(E310.A,1", {}},
            {"marcas em volta do código", "þ¿ý(7) > 0", "þE310.VL_Xý > 0", {}},
            {"marcas no índice", "¿(þ7ý) > 0", "þE310.VL_Xý > 0", {}},
            {"marca logo depois do código", "¿ý(7)", "E310.VL_Xý", {}},
            {"marca no parêntese", "½(¿(3),1,þ(ý2))", "IIF(E310.A,1,þ(ý2))", {}},
            {"marcas fora de campo", "¿(7) þ>ý 0", "E310.VL_X þ>ý 0", {}},
            {"marca depois de um código de função", "þñý(2,¿(7)) > 0", "þPRECISIONý(E310.VL_X,2) > 0", {}},
            {"marcas em volta do parêntese", "©þ(ý¿(7))", "ISNULLþ(ýE310.VL_X)", {}},
            {"marca depois de constante", "þ¨ý> 1", "þLINFILEý 1", {}},
            {"marca em campos de um registro", "¾(3;þ4ý)", "þE310.A@Bý", {}},
            {"marca depois de fator", "þ»ý(F1)", "þFACTOR.F1ý", {}},
        });
}

// Two kinds of bad index raise different exceptions. X is not a number and fails in conversion; 99
// is a number but lies beyond the last index, 12, and fails in the list.
TEST_F(ExpressaoEnumerator, IndiceQueNaoEhCampoLevantaErro)
{
    EXPECT_THROW(traduz(ctx, s("¿(X) = 1"), ttCodigoParaNome), EConvertError);
    EXPECT_THROW(traduz(ctx, s("¿(99) = 1"), ttCodigoParaNome), EListError);
    // The same list error must also come out of a nested argument, here the second one of an IIF,
    // for a negative index.
    EXPECT_THROW(traduz(ctx, s("½(1,¿(-1),2)"), ttCodigoParaNome), EListError);
}

// Pins the number of separators, not their content. Adding or removing one in either form means
// changing the count here too.
TEST_F(ExpressaoEnumerator, OsSeparadoresDasDuasFormas)
{
    EXPECT_EQ(TExpressaoEnumerator::separadoresNome().size(), 98);
    EXPECT_EQ(TExpressaoEnumerator::separadoresCodigo().size(), 68);
}

// Nesting has a limit of 200 levels in both directions. Past it the translation must end in an
// ERangeError that callers can catch, since running out of stack cannot be caught.
TEST_F(ExpressaoEnumerator, AninhamentoAlemDoLimiteNaoEstouraAPilha)
{
    const QString parenteses = QString(100000, QLatin1Char('(')) + s("E310.A") + QString(100000, QLatin1Char(')'));
    for (TTipoTraducao tipo : {ttNomeParaCodigo, ttCodigoParaNome}) {
        try {
            traduz(ctx, parenteses, tipo);
            // Reached only if the translation returns normally; without it, a missing exception
            // would let the test pass.
            ADD_FAILURE() << "sem erro";
        } catch (const ERangeError &e) {
            EXPECT_EQ(e.message(), s("Aninhamento acima do limite de 200 níveis"));
        }
    }
    QString iif;
    // Function arguments count towards the limit just like plain brackets: 250 nested IIF calls
    // exceed 200.
    for (int i = 0; i < 250; ++i)
        iif += s("IIF(E310.A = 1,");
    iif += s("0") + QString(250, QLatin1Char(')'));
    EXPECT_THROW(traduz(ctx, iif, ttNomeParaCodigo), ERangeError);
    // A deep text a checker may see still translates, both ways.
    QString raso;
    QString rasoCodigo;
    // 150 levels stay below the limit. Both texts grow in step, so each is the exact expected
    // result of translating the other.
    for (int i = 0; i < 150; ++i) {
        raso += s("IIF(E310.A = 1,1,");
        rasoCodigo += s("½(¿(3) = 1,1,");
    }
    raso += s("0") + QString(150, QLatin1Char(')'));
    rasoCodigo += s("0") + QString(150, QLatin1Char(')'));
    EXPECT_EQ(traduz(ctx, raso, ttNomeParaCodigo), rasoCodigo);
    EXPECT_EQ(traduz(ctx, rasoCodigo, ttCodigoParaNome), raso);
    // Brackets inside text literals are no nesting.
    const QString texto = s("E310.COD = \"") + QString(300, QLatin1Char('(')) + s("\"");
    // 300 brackets would exceed the limit if they were counted, so an unchanged literal shows that
    // they are not.
    EXPECT_EQ(traduz(ctx, texto, ttNomeParaCodigo), s("¿(1) = \"") + QString(300, QLatin1Char('(')) + s("\""));
}

// Length alone must not use up the nesting limit: 20000 additions follow each other on a single
// level. Both directions are compared in full, so a lost or repeated term would show.
TEST_F(ExpressaoEnumerator, ExpressaoLongaESemAninhamento)
{
    QString nome = s("E310.A");
    QString codigo = s("¿(3)");
    for (int i = 0; i < 20000; ++i) {
        nome += s(" + E310.B");
        codigo += s(" + ¿(4)");
    }
    EXPECT_EQ(traduz(ctx, nome, ttNomeParaCodigo), codigo);
    EXPECT_EQ(traduz(ctx, codigo, ttCodigoParaNome), nome);
}

// The number after the word campo is the position in the record, counted from 1, so campo 8 is
// VL_X although its index is 7. Letter case is ignored when matching, and the result is written as
// E310 campo whatever the input had.
TEST_F(ExpressaoEnumerator, TraduzTextoTrocaPosicaoPorNome)
{
    EXPECT_EQ(TExpressaoEnumerator::traduzTexto(s("Erro no e310 CAMPO 8 e no E310 campo 9."), ctx),
              s("Erro no E310 campo VL_X e no E310 campo VL_Y."));
    // E310 has no position 80, so the text stays as it was; the number is read whole and not as 8
    // followed by a 0.
    EXPECT_EQ(TExpressaoEnumerator::traduzTexto(s("E310 campo 80 fica"), ctx), s("E310 campo 80 fica"));
}
