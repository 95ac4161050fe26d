// Rule evaluation over the test layout's contexto.rgv: fields against constants, the layout's own
// rules and factors line by line, the CFOP and municipality look-ups, the accumulators its
// groupers feed, the run-time mirror of its fields and records, key texts and reference rules.

#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/contexto_zet.h"
#include "layout/funcao_agrupador.h"
#include "layout/funcao_campo_zet.h"
#include "layout/registro_zet.h"
#include "platform/errors/errors.h"
#include "rules/exp_fz_funcoes.h"
#include "rules/exp_fzs.h"
#include "rules/rt_contexto.h"
#include "rules/tests/leitor_leiaute.h"
#include "rules/tests/qstring_gtest.h"
#include "tools/compilador_regras/compilador_regras.h"
#include "tools/testsupport/texto_teste.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tavir;
using tavir::test::LeitorLeiaute;

namespace {

// Checks what compiled rules, field conversions, keys and accumulators yield over the test layout.
// Single expressions follow one path: raw text goes into a field's run-time buffer, then the
// expression is compiled and executed against it. Whole lines follow another: a reader takes the
// fields of one record, runs the layout's own rules and groupers and returns the critiques. Both
// paths share the fixture's context, so buffers, accumulators and read keys carry over from step
// to step within a test. The order of lines and of table rows therefore matters, while GoogleTest
// builds a new fixture for the next test.
const QString o = QString(QChar(kSeparadorChaveAgrupador));

// Joins the critiques held by the context's error list, one to a line, so that a layout that fails
// to load shows its reasons in the assertion message.
QString criticas(const TContextoZET &ctx)
{
    QStringList l;
    ctx.Erros().recuperaCriticas(l);
    return l.join(QLatin1Char('\n'));
}

class Leiaute : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here returns from SetUp, and GoogleTest then skips the test body, so the
        // tests can rely on a loaded layout. The message is built only when the load fails.
        ASSERT_TRUE(ctx.carregarContextoTxt(test::pastaContextoTeste())) << criticas(ctx).toStdString();
        // The rules can read these application data, so they are set before any line is read.
        // Obligation D is one of those the layout's rules apply to; under Q the finality rule, for
        // one, raises no critique.
        ctx.DadosAplicacao().TipoValidacao = QLatin1Char('V');
        ctx.DadosAplicacao().PerfilValidacao = QLatin1Char('A');
        ctx.DadosAplicacao().Obrigatoriedade = QLatin1Char('D');
    }

    // Looks a field up by record and name. An ASSERT cannot be used in a function that returns a
    // value, so an unknown name is only recorded as a failure and the null pointer is still
    // returned; callers must pass names the layout has.
    TCampoZET *campo(const char *reg, const char *nome)
    {
        TCampoZET *c = ctx.Campos().getCampoByName(s(reg), s(nome));
        EXPECT_NE(c, nullptr) << reg << "." << nome;
        return c;
    }
    // Reaches the run-time field through the layout field's own link, so a test writes to the same
    // object the expressions read. It dereferences at once, hence the name must exist.
    TrtCampo &rt(const char *reg, const char *nome) { return *campo(reg, nome)->RefCampoRunTime; }
    // Puts the text into the buffer as it stands, bypassing the line reader: no conversion is
    // checked here, and an unreadable number such as 12a shows up only when an expression uses it.
    // The value stays until something overwrites it.
    void define(const char *reg, const char *nome, const char *valor)
    {
        rt(reg, nome).setFieldBufferValue(s(valor));
    }

    // Compiles a name-form expression into a list of its own and evaluates it for pCampo.
    TValor avalia(const char *expressao, TCampoZET *pCampo = nullptr)
    {
        // A new list for each call means no node value computed by an earlier evaluation can be
        // reused. The lists are held through unique_ptr, so the objects stay where they are when
        // the vector grows.
        listas.push_back(std::make_unique<TExpFzs>(&ctx));
        TExpFzs &l = *listas.back();
        // The compiler adds the expression's nodes to the list and returns the index of the root,
        // which is where execution starts. A null field means the evaluation has no current field
        // to shape its numbers.
        return l.execute(TCompiladorRegras(ctx).compila(s(expressao), l), pCampo, nullptr);
    }

    TContextoZET ctx;
    // Declared after the context on purpose: members are destroyed in reverse order, so the lists,
    // which were given a pointer to the context, go before it does.
    std::vector<std::unique_ptr<TExpFzs>> listas;
};

// A file's first lines: the period of March 2014 in São Paulo.
void abreArquivo(LeitorLeiaute &l)
{
    // Later lines are checked against this opening: a document dated 01042014 is criticised
    // because the period ends on 31032014. An empty list means the line raised no critique, so a
    // mistake in this setup is reported here and not only in the case that relies on it.
    EXPECT_EQ(l.le("0000", {{"LFPD", "LFPD"}, {"DT_INI", "01032014"}, {"DT_FIN", "31032014"},
                            {"NOME_EMPR", "Comercial Teste Ltda"}, {"CNPJ", "11222333000181"}, {"UF", "SP"},
                            {"COD_MUN", "3550308"}, {"COD_FIN", "0"}, {"COD_CTD", "10"}, {"PAIS", "1058"}}),
              QStringList());
    // The participant of the notes, issued by it.
    EXPECT_EQ(l.le("0150", {{"COD_PART", "p1"}, {"NOME", "FORNECEDOR PAULISTA S.A."}, {"COD_PAIS", "01058"}, {"CNPJ", "11222333000181"},
                            {"CPF", ""}, {"UF", "SP"}, {"COD_MUN", "3550308"}}),
              QStringList());
}

// A consistent NF-e: 1000 of goods, 50 of discount, 100 of freight and 50 of IPI.
const std::initializer_list<LeitorLeiaute::Valor> kNota = {
    {"IND_OPER", "0"},      {"IND_EMIT", "1"},        {"COD_PART", "p1"},      {"COD_MOD", "55"},
    {"COD_SIT", "00"},      {"SER", "1"},             {"NUM_DOC", "1234"},
    {"CHV_NFE", "35140311222333000181550010000012341000012345"},
    {"DT_EMIS", "05032014"}, {"DT_DOC", "05032014"},  {"IND_PGTO", "0"},       {"VL_DOC", "1100,00"},
    {"VL_DESC", "50,00"},   {"VL_ACMO", "0,00"},      {"VL_MERC", "1000,00"},  {"VL_FRT", "100,00"},
    {"VL_SEG", "0,00"},     {"VL_OUT_DA", "0,00"},    {"VL_ICMS_ST", "0,00"},  {"VL_IPI", "50,00"}};

// kNota with some values changed.
std::vector<LeitorLeiaute::Valor> nota(std::initializer_list<LeitorLeiaute::Valor> trocas)
{
    // Works on a copy, so the base note stays consistent for the next caller; an empty list of
    // changes returns it as it is.
    std::vector<LeitorLeiaute::Valor> v(kNota);
    for (const auto &t : trocas) {
        bool achou = false;
        // The names are character pointers, so one side is turned into a std::string to compare
        // the letters and not the addresses.
        for (auto &x : v)
            if (std::string(x.first) == t.first) {
                x.second = t.second;
                achou = true;
            }
        // A name the base note lacks is appended and not dropped, so a case can also supply an
        // additional field of the record.
        if (!achou)
            v.push_back(t);
    }
    return v;
}

} // namespace

TEST_F(Leiaute, FieldsComparedWithConstants)
{
    struct Caso
    {
        const char *expressao;
        // Fields of C020 to set before evaluating. The others keep what earlier rows left in the
        // buffers, so a row must list each field its expression reads.
        std::vector<std::pair<const char *, const char *>> valores;
        const char *esperado;
    };
    // Numbers are equal when they differ by less than the default precision: 1234.0005 equals
    // 1234, but 1234.002 does not, and 1099,9995 is not below 1100. For dates, 05032014 would be
    // the smaller number beside 28022014, yet 5 March comes after 28 February, so the comparison
    // must give T.
    const Caso casos[] = {
        {"C020.NUM_DOC = 1234", {{"NUM_DOC", "000001234"}}, "T"},
        {"C020.NUM_DOC = 1234.0005", {{"NUM_DOC", "1234"}}, "T"}, // below the precision
        {"C020.NUM_DOC = 1234.002", {{"NUM_DOC", "1234"}}, "F"},
        {"C020.NUM_DOC > 999", {{"NUM_DOC", "1234"}}, "T"},
        {"C020.SER = \"abc\"", {{"SER", "ABC"}}, "T"}, // texts ignore letter case
        {"C020.COD_MOD = 55", {{"COD_MOD", "55"}}, "T"},
        {"C020.COD_MOD = 0", {{"COD_MOD", "1B"}}, "T"}, // a text that is no number reads as 0
        {"C020.VL_DOC = 0", {{"VL_DOC", ""}}, "T"},
        {"C020.VL_DOC >= 1100", {{"VL_DOC", "1100,00"}}, "T"},
        {"C020.VL_DOC < 1100", {{"VL_DOC", "1099,9995"}}, "F"}, // below the precision
        // Dates compare as dates, not as their day-first digits.
        {"C020.DT_DOC > C020.DT_EMIS", {{"DT_DOC", "05032014"}, {"DT_EMIS", "28022014"}}, "T"},
        {"C020.DT_DOC = C020.DT_EMIS", {{"DT_DOC", "05032014"}, {"DT_EMIS", "05032014"}}, "T"},
        {"REGYMD(C020.DT_DOC) < REGYMD(C020.DT_EMIS)", {{"DT_DOC", "05032014"}, {"DT_EMIS", "28022014"}}, "F"},
        {"C020.COD_SIT IN [02,03]", {{"COD_SIT", "02"}}, "T"},
        {"C020.COD_SIT IN [02,03]", {{"COD_SIT", "2"}}, "F"}, // membership compares the text
        {"C020.COD_SIT IN [02,03]", {{"COD_SIT", ""}}, "F"},
        {"NOT C020.COD_SIT IN [02,03]", {{"COD_SIT", ""}}, "T"},
        {"C020.IND_OPER = 0 AND C020.IND_EMIT = 1", {{"IND_OPER", "0"}, {"IND_EMIT", "1"}}, "T"},
        {"C020.IND_OPER = 1 OR C020.IND_EMIT = 0", {{"IND_OPER", "0"}, {"IND_EMIT", "1"}}, "F"},
        {"ISNULL(C020.CHV_NFE)", {{"CHV_NFE", ""}}, "T"},
        {"C020.VL_MERC - C020.VL_DESC = 950", {{"VL_MERC", "1000,00"}, {"VL_DESC", "50,00"}}, "T"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.expressao);
        for (const auto &v : c.valores)
            define("C020", v.first, v.second);
        // A condition's result is read as text: T for true, F for false.
        EXPECT_EQ(avalia(c.expressao).ValueS, s(c.esperado));
    }
    // A number field whose text is no number cannot be read.
    define("C020", "NUM_DOC", "12a");
    // A numeric field does not fall back to 0 or to its leading digits: 12a throws, whereas the
    // text field COD_MOD with 1B simply compares as 0.
    EXPECT_THROW(avalia("C020.NUM_DOC = 12"), EConvertError);
}

// A list written in a rule holds texts: IN looks the left operand's text up among its items as
// written (blanks dropped, letters upper-cased), whatever the operands' types, so a number
// matches only the item written with the same digits.
TEST_F(Leiaute, ListMembershipComparesTheTextsOfTheItems)
{
    struct Caso
    {
        // The one field to set, its text and the expected verdict. Register and field are given by
        // row because the dates come from 0000 and the rest from C020.
        const char *expressao, *reg, *nome, *valor, *esperado;
    };
    // A match must begin and end at a separator, but it may run over a comma inside the list. That
    // is why 10,50 is found in [10,50] and 50,7 in [10,50,7], while ABCD is not found in [AB,CD]
    // and a lone minus is not found in [-1,0,1]. Blanks are dropped from the rule's items only: a
    // field holding a blank before CD does not match.
    const Caso casos[] = {
        // Numbers of numeric fields, as the line writes them.
        {"C020.COD_SIT IN [1,5,7]", "C020", "COD_SIT", "5", "T"},
        {"C020.COD_SIT IN [1,5,7]", "C020", "COD_SIT", "05", "F"},
        {"C020.COD_SIT IN [01,05,07]", "C020", "COD_SIT", "05", "T"},
        {"C020.COD_SIT IN [05]", "C020", "COD_SIT", "5", "F"},
        {"C020.COD_SIT IN [00]", "C020", "COD_SIT", "00", "T"},
        {"C020.COD_SIT IN [4,6]", "C020", "COD_SIT", "6", "T"}, // two items, not the number 4,6
        {"C020.COD_SIT IN [1, 5 ,7]", "C020", "COD_SIT", "5", "T"},
        {"C020.COD_SIT NOT IN [1,2]", "C020", "COD_SIT", "1", "F"},
        {"C020.COD_SIT NOT IN [1,2]", "C020", "COD_SIT", "3", "T"},
        // Decimals: the comma separates items, so a decimal amount spans two of them.
        {"C020.VL_DOC IN [10,50]", "C020", "VL_DOC", "10,50", "T"},
        {"C020.VL_DOC IN [10,50,7]", "C020", "VL_DOC", "50,7", "T"},
        {"C020.VL_DOC IN [10.50]", "C020", "VL_DOC", "10,50", "F"},
        {"C020.VL_DOC IN [1.5,2]", "C020", "VL_DOC", "1.5", "T"},
        {"C020.VL_DOC IN [0]", "C020", "VL_DOC", "", "F"},
        {"C020.VL_DOC NOT IN [0]", "C020", "VL_DOC", "", "T"},
        // A computed number has the two decimals of its text.
        {"C020.COD_SIT + 1 IN [3]", "C020", "COD_SIT", "2", "F"},
        {"C020.COD_SIT + 1 IN [3,00]", "C020", "COD_SIT", "2", "T"},
        // Dates: the parts are texts of two digits (the year of four).
        {"MONTH(0000.DT_FIN) IN [4,6,9,11]", "0000", "DT_FIN", "30042014", "F"},
        {"MONTH(0000.DT_FIN) IN [04,06,09,11]", "0000", "DT_FIN", "30042014", "T"},
        {"MONTH(0000.DT_FIN) IN [04,06,09,11]", "0000", "DT_FIN", "31052014", "F"},
        {"DAY(0000.DT_FIN) IN [1,2]", "0000", "DT_FIN", "01042014", "F"},
        {"DAY(0000.DT_FIN) IN [30,31]", "0000", "DT_FIN", "30042014", "T"},
        {"YEAR(0000.DT_FIN) IN [2012,2014]", "0000", "DT_FIN", "30042014", "T"},
        {"MONTH(0000.DT_FIN) IN [04]", "0000", "DT_FIN", "", "F"},
        // Texts: exact and case-sensitive, the rule's letters upper-cased.
        {"C020.SER IN [AB,CD]", "C020", "SER", "CD", "T"},
        {"C020.SER IN [AB,CD]", "C020", "SER", "cd", "F"},
        {"C020.SER IN [ab,cd]", "C020", "SER", "AB", "T"},
        {"C020.SER IN [AB,CD]", "C020", "SER", "ABCD", "F"},
        {"C020.SER IN [AB,CD]", "C020", "SER", " CD", "F"},
        {"C020.SER IN [A B,X]", "C020", "SER", "AB", "T"},
        {"C020.SER IN [IN,OR,AND]", "C020", "SER", "OR", "T"},
        // Mixed and signed items.
        {"C020.SER IN [1,A,02]", "C020", "SER", "A", "T"},
        {"C020.SER IN [1,A,02]", "C020", "SER", "02", "T"},
        {"C020.SER IN [1,A,02]", "C020", "SER", "2", "F"},
        {"C020.SER IN [-1,0,1]", "C020", "SER", "-1", "T"},
        {"C020.SER IN [-1,0,1]", "C020", "SER", "-", "F"},
        {"C020.SER IN [U-1,X]", "C020", "SER", "U-1", "T"},
        {"C020.SER NOT IN [-1,0,1]", "C020", "SER", "-0", "T"},
        // An empty list holds no item; an empty left text is in no list.
        {"C020.SER IN []", "C020", "SER", "1", "F"},
        {"C020.SER NOT IN []", "C020", "SER", "1", "T"},
        {"NOT C020.SER IN []", "C020", "SER", "1", "T"},
        {"C020.SER IN [AB,CD]", "C020", "SER", "", "F"},
        {"C020.SER NOT IN [AB,CD]", "C020", "SER", "", "T"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.expressao) + " com " + c.nome + " = \"" + c.valor + "\"");
        define(c.reg, c.nome, c.valor);
        EXPECT_EQ(avalia(c.expressao).ValueS, s(c.esperado));
    }
    // A signed number is no number of a numeric field.
    define("C020", "COD_SIT", "-1");
    // The failure comes from the field's type and not from the list: SER is a text, so the same -1
    // is found in the same list above, while COD_SIT has to be read as a number first.
    EXPECT_THROW(avalia("C020.COD_SIT IN [-1,0,1]"), EConvertError);
}

// A node computes into its own value: one whose evaluation failed keeps nothing the next
// evaluation of the same line could take for its value, and the next line reads afresh.
TEST_F(Leiaute, AFailedEvaluationFailsAgainAndLeavesNoValueBehind)
{
    struct Caso
    {
        // The field to spoil, its unreadable text, the readable text that replaces it, and the
        // verdict expected after the replacement.
        const char *expressao, *campo, *ruim, *bom, *esperado;
    };
    const Caso casos[] = {
        {"C020.NUM_DOC = 12", "NUM_DOC", "12a", "12", "T"},
        {"C020.NUM_DOC > 5 AND C020.IND_OPER = 1", "NUM_DOC", "1-2", "7", "T"},
        {"C020.VL_MERC - C020.VL_DESC = 950", "VL_DESC", "5O,00", "50,00", "T"},
        {"NOT (C020.VL_DOC >= 1100)", "VL_DOC", "1100;00", "1100,00", "F"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.expressao);
        // Every field the expressions use is first given a readable value, so the exception can
        // come only from the one field spoiled just below, and nothing left by the previous row
        // plays a part.
        define("C020", "NUM_DOC", "1");
        define("C020", "IND_OPER", "1");
        define("C020", "VL_MERC", "1000,00");
        define("C020", "VL_DESC", "50,00");
        define("C020", "VL_DOC", "1100,00");
        define("C020", c.campo, c.ruim);
        // The list is kept here and not created through avalia, because the same compiled nodes
        // have to be executed several times.
        TExpFzs l(&ctx);
        const int raiz = TCompiladorRegras(ctx).compila(s(c.expressao), l);
        EXPECT_THROW(l.execute(raiz, nullptr, nullptr), EConvertError);
        // Repeated without clearing the nodes. If the failed run had left a partial result marked
        // as computed, this call would return it instead of throwing.
        EXPECT_THROW(l.execute(raiz, nullptr, nullptr), EConvertError);
        define("C020", c.campo, c.bom);
        // Stands for the step to the next line. Nodes keep their value between executions, so
        // without clearing them an operand that was read successfully would not be read again from
        // the buffer.
        l.ClearValues();
        EXPECT_EQ(l.execute(raiz, nullptr, nullptr).ValueS, s(c.esperado));
    }
}

TEST_F(Leiaute, ArithmeticWritesItsNumbersAsTheCurrentField)
{
    struct Caso
    {
        // The record and field passed as the current field of the evaluation. They need not appear
        // in the expression: their decimals decide how the result is written.
        const char *expressao, *regAtual, *campoAtual, *texto;
        long double numero;
    };
    // These amounts give round results: 10,500 times 3,000 less 1,50 is 30,00, and 17,50 percent
    // of 30,00 is 5,25.
    define("C300", "VL_UNIT", "10,500");
    define("C300", "QTD", "3,000");
    define("C300", "VL_DESC_I", "1,50");
    define("C300", "VL_BC_ICMS_I", "30,00");
    define("C300", "ALIQ_ICMS", "17,50");
    // The text and the number can be rounded differently. The 5.25 written for NUM_ITEM becomes
    // the text 5, yet the number stays 5.25. A division is rounded in the number too: 30 / 7 is
    // 4.2857..., which gives 4.29 for VL_ITEM and 4.286 for VL_UNIT, while both write 4,29. The
    // constant 3 is written 3,00 for an amount and 3 for NUM_ITEM.
    const Caso casos[] = {
        {"C300.VL_UNIT * C300.QTD - C300.VL_DESC_I", "C300", "VL_ITEM", "30,00", 30},
        {"%(C300.VL_BC_ICMS_I, C300.ALIQ_ICMS)", "C300", "VL_ICMS_I", "5,25", 5.25L},
        {"%(C300.VL_BC_ICMS_I, C300.ALIQ_ICMS)", "C300", "NUM_ITEM", "5", 5.25L},
        {"C300.VL_BC_ICMS_I / 7", "C300", "VL_ITEM", "4,29", 4.29L},
        {"C300.VL_BC_ICMS_I / 7", "C300", "VL_UNIT", "4,29", 4.286L},
        {"IIF(C300.QTD > 1, 3, 0)", "C300", "VL_ITEM", "3,00", 3},
        {"IIF(C300.QTD > 1, 3, 0)", "C300", "NUM_ITEM", "3", 3},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.expressao) + " em " + c.campoAtual);
        const TValor r = avalia(c.expressao, campo(c.regAtual, c.campoAtual));
        EXPECT_EQ(r.Tipo, QLatin1Char('N'));
        EXPECT_EQ(r.ValueS, s(c.texto));
        // EXPECT_NEAR works on double, hence the casts from the long double values. The margin is
        // far below the last decimal a field keeps, so a wrong rounding still fails.
        EXPECT_NEAR(static_cast<double>(r.ValueN), static_cast<double>(c.numero), 1e-9);
    }
}

// Amounts of the file compare as the decimals they are: a total one cent above or below the sum of
// its parts differs from it, whatever binary rounding makes of the two, and equal decimals stay
// equal however they were summed.
TEST_F(Leiaute, AmountsCompareToTheCent)
{
    struct Caso
    {
        const char *total, *nf, *aj;
        // The four verdicts are written out by row and not computed here, since computing them in
        // binary would bring in the very rounding under examination.
        const char *eq, *ge, *gt, *lt; // "T"/"F" of total = / >= / > / < nf + aj, to two decimals
        const char *eqPadrao;          // total = nf + aj under the default precision
    };
    // The rows come in near pairs: 0,30 against 0,10 + 0,20 must be equal although their binary
    // sums differ, and 0,31 or 0,29 must not be. An empty second part counts as 0. The amounts
    // near 98765432109 check that a cent still counts when many digits precede it.
    const Caso casos[] = {
        {"800,01", "800,00", "", "F", "T", "T", "F", "F"},
        {"799,99", "800,00", "", "F", "F", "F", "T", "F"},
        {"800,00", "800,00", "", "T", "T", "F", "F", "T"},
        {"0,30", "0,10", "0,20", "T", "T", "F", "F", "T"},
        {"0,31", "0,10", "0,20", "F", "T", "T", "F", "F"},
        {"0,29", "0,10", "0,20", "F", "F", "F", "T", "F"},
        {"1500,01", "1400,00", "100,00", "F", "T", "T", "F", "F"},
        {"1499,99", "1400,00", "100,00", "F", "F", "F", "T", "F"},
        {"0,03", "0,02", "", "F", "T", "T", "F", "F"},
        {"0,07", "0,06", "", "F", "T", "T", "F", "F"},
        {"4,35", "4,34", "", "F", "T", "T", "F", "F"},
        {"4,33", "4,34", "", "F", "F", "F", "T", "F"},
        {"1234567,91", "1234567,90", "", "F", "T", "T", "F", "F"},
        {"98765432109,88", "98765432109,89", "", "F", "F", "F", "T", "F"},
        {"98765432109,89", "98765432109,88", "0,01", "T", "T", "F", "F", "T"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.total) + " contra " + c.nf + " + " + c.aj);
        define("G620", "VL_TOT_ST_NF", c.total);
        define("G625", "VL_TOT_ST_NF", c.nf);
        define("G625", "VL_TOT_AJ_ST", c.aj);
        // PRECISION with 2 compares at two decimals, and the last relation repeats the equality
        // without it. The # operator means different, so its expected verdict is simply the
        // opposite of the one for equality.
        const struct
        {
            const char *expressao, *esperado;
        } relacoes[] = {
            {"PRECISION(G620.VL_TOT_ST_NF = G625.VL_TOT_ST_NF + G625.VL_TOT_AJ_ST, 2)", c.eq},
            {"PRECISION(G620.VL_TOT_ST_NF >= G625.VL_TOT_ST_NF + G625.VL_TOT_AJ_ST, 2)", c.ge},
            {"PRECISION(G620.VL_TOT_ST_NF > G625.VL_TOT_ST_NF + G625.VL_TOT_AJ_ST, 2)", c.gt},
            {"PRECISION(G620.VL_TOT_ST_NF < G625.VL_TOT_ST_NF + G625.VL_TOT_AJ_ST, 2)", c.lt},
            {"PRECISION(G620.VL_TOT_ST_NF # G625.VL_TOT_ST_NF + G625.VL_TOT_AJ_ST, 2)", s(c.eq) == QLatin1String("T") ? "F" : "T"},
            {"G620.VL_TOT_ST_NF = G625.VL_TOT_ST_NF + G625.VL_TOT_AJ_ST", c.eqPadrao},
        };
        for (const auto &r : relacoes) {
            SCOPED_TRACE(r.expressao);
            EXPECT_EQ(avalia(r.expressao).ValueS.texto(), s(r.esperado));
        }
    }
    // Constants too: 0.1 + 0.2 is 0.3, and a thousandth below the precision is no difference.
    const struct
    {
        const char *expressao, *esperado;
    } constantes[] = {
        {"0.1 + 0.2 = 0.3", "T"},
        {"PRECISION(0.1 + 0.2 = 0.3, 2)", "T"},
        {"PRECISION(0.1 + 0.2 >= 0.3, 2)", "T"},
        {"PRECISION(0.1 + 0.2 > 0.3, 2)", "F"},
        {"PRECISION(0.1 + 0.2 = 0.31, 2)", "F"},
        {"PRECISION(0.1 + 0.2 = 0.29, 2)", "F"},
        {"PRECISION(0.1 + 0.2 = 0.305, 2)", "T"},
        {"1.001 = 1", "F"},
        {"1.0005 = 1", "T"},
    };
    // At two decimals 0.305 still equals 0.3 but 0.31 does not. Under the default precision the
    // limit is finer: 1.0005 equals 1, whereas 1.001 already differs.
    for (const auto &c : constantes) {
        SCOPED_TRACE(c.expressao);
        EXPECT_EQ(avalia(c.expressao).ValueS.texto(), s(c.esperado));
    }
}

// Each case reads the opening line, optionally a document, and then its own line; the critiques
// are those of the layout's own compiled rules and factors for that last line.
TEST_F(Leiaute, TheLayoutsRulesCriticiseTheLinesTheyDescribe)
{
    struct Caso
    {
        const char *nome, *reg;
        std::vector<LeitorLeiaute::Valor> valores;
        // The critiques in the order the reader returns them. The whole list is compared, so an
        // additional critique fails the case just as a lacking one does.
        QStringList esperado;
    };
    // The texts are compared character by character, including the blank that closes them. The one
    // for the benefit code has no such blank, so they cannot be made uniform here without changing
    // the layout.
    const QString periodo = s("E- O período do arquivo deve corresponder a um único mês. ");
    const QString primeiroDia = s("E- A data inicial deve ser o primeiro dia do mês. ");
    const QString ultimoDia = s("E- 0000.DT_FIN: a data final deve ser o último dia do mês. ");
    const QString municipio = s("E- O município informado não pertence à unidade da federação do contribuinte. ");
    const QString participanteAusente = s("E- O participante do documento emitido por terceiros não consta do registro 0150. ");
    const QString cancelado =
        s("E- Documento cancelado, denegado ou inutilizado não deve ter valores; os demais devem ter. ");
    const QString chave =
        s("E- A chave de acesso é obrigatória para a NF-e e não deve ser informada nos demais modelos. ");
    const QString antes = s("E- A data de entrada ou saída é anterior à data de emissão. ");
    const QString depois = s("E- A data de entrada ou saída é posterior ao período do arquivo. ");
    // The base note adds up as 1000,00 + 100,00 + 50,00 - 50,00 = 1100,00. A total of 1100,01 is
    // still accepted and 1100,02 is not; lowering the discount to 40,00 makes the sum 1110,00 and
    // raises this critique.
    const QString soma =
        s("E- O valor do documento difere da soma das mercadorias, despesas, ICMS-ST e IPI, menos os descontos. ");
    const QString cfop = s("E- O CFOP não corresponde ao tipo de operação do documento. ");
    const QString beneficio = s("E- Informe o código do benefício fiscal do ICMS, o do ISS ou ambos.");
    const QString item = s("E- O valor do item difere do valor unitário multiplicado pela quantidade, menos o desconto. ");
    const QString icms = s("E- O valor do ICMS do item difere da base de cálculo multiplicada pela alíquota. ");
    const QString emissao = s("E- Informe a data de emissão do documento de entrada. ");

    const std::vector<LeitorLeiaute::Valor> abertura = {
        {"LFPD", "LFPD"},   {"DT_INI", "01032014"}, {"DT_FIN", "31032014"}, {"CNPJ", "11222333000181"},
        {"UF", "SP"},       {"COD_MUN", "3550308"}, {"COD_FIN", "0"}};
    // Takes the list by value and returns the changed copy. Unlike nota, it ignores a name the
    // list lacks, so a field a case wants to change must be in the base list, if only with an
    // empty value as CPF is for the participant.
    auto com = [](std::vector<LeitorLeiaute::Valor> v, std::initializer_list<LeitorLeiaute::Valor> trocas) {
        for (const auto &t : trocas)
            for (auto &x : v)
                if (std::string(x.first) == t.first)
                    x.second = t.second;
        return v;
    };
    const std::vector<LeitorLeiaute::Valor> participante = {
        {"COD_PART", "P1"}, {"NOME", "FORNECEDOR PAULISTA S.A."}, {"COD_PAIS", "01058"}, {"CNPJ", "11222333000181"},
        {"CPF", ""},        {"UF", "SP"},                         {"COD_MUN", "3550308"}};
    const std::vector<LeitorLeiaute::Valor> lancamento = {
        {"IND_OPER", "0"}, {"IND_EMIT", "1"},       {"COD_PART", "P1"},       {"COD_MOD", "55"},
        {"COD_SIT", "00"}, {"SER", "1"},            {"NUM_DOC", "1234"},      {"DT_EMIS", "04032014"},
        {"DT_DOC", "05032014"}, {"COP", "EA20"},    {"VL_CONT", "110,00"}};
    // The item agrees with itself: 10,500 times 3,000 less 1,50 is 30,00, and 18,00 percent of
    // 30,00 is 5,40. Hence a tax of 5,41 is within the tolerance and 5,50 is not, and a total of
    // 30,05 is criticised unless the unit value is zero.
    const std::vector<LeitorLeiaute::Valor> itemOk = {
        {"NUM_ITEM", "1"},       {"COD_ITEM", "IT1"},     {"UNID", "UN"},           {"VL_UNIT", "10,500"},
        {"QTD", "3,000"},        {"VL_DESC_I", "1,50"},   {"VL_ITEM", "30,00"},     {"CST", "000"},
        {"CFOP", "1102"},        {"VL_BC_ICMS_I", "30,00"}, {"ALIQ_ICMS", "18,00"}, {"VL_ICMS_I", "5,40"}};

    // A bad line is expected to raise the one critique of its own subject. With the end on
    // 01042014 only the period is criticised, although that is not a last day of a month either.
    // The code 9999999 is refused in 0000 but accepted in 0150 under the conditions given there.
    const Caso casos[] = {
        {"abertura correta", "0000", abertura, {}},
        {"período de dois meses", "0000", com(abertura, {{"DT_FIN", "01042014"}}), {periodo}},
        {"fim antes do início", "0000", com(abertura, {{"DT_INI", "01032014"}, {"DT_FIN", "28022014"}}), {periodo}},
        {"início fora do dia 1", "0000", com(abertura, {{"DT_INI", "02032014"}}), {primeiroDia}},
        // The period ends on its month's last day: 30 in April, June, September and November,
        // 28 or 29 in February.
        {"fim em 30 de abril", "0000", com(abertura, {{"DT_INI", "01042014"}, {"DT_FIN", "30042014"}}), {}},
        {"fim em 30 de junho", "0000", com(abertura, {{"DT_INI", "01062014"}, {"DT_FIN", "30062014"}}), {}},
        {"fim em 30 de setembro", "0000", com(abertura, {{"DT_INI", "01092014"}, {"DT_FIN", "30092014"}}), {}},
        {"fim em 30 de novembro", "0000", com(abertura, {{"DT_INI", "01112014"}, {"DT_FIN", "30112014"}}), {}},
        {"fim em 29 de abril", "0000", com(abertura, {{"DT_INI", "01042014"}, {"DT_FIN", "29042014"}}), {ultimoDia}},
        {"fim em 30 de maio", "0000", com(abertura, {{"DT_INI", "01052014"}, {"DT_FIN", "30052014"}}), {ultimoDia}},
        {"fim em 30 de março", "0000", com(abertura, {{"DT_FIN", "30032014"}}), {ultimoDia}},
        {"fim em 28 de fevereiro", "0000", com(abertura, {{"DT_INI", "01022014"}, {"DT_FIN", "28022014"}}), {}},
        {"fim em 29 de fevereiro bissexto", "0000", com(abertura, {{"DT_INI", "01022016"}, {"DT_FIN", "29022016"}}), {}},
        {"fim em 28 de fevereiro bissexto", "0000", com(abertura, {{"DT_INI", "01022016"}, {"DT_FIN", "28022016"}}), {ultimoDia}},
        {"município de outra UF", "0000", com(abertura, {{"COD_MUN", "3304557"}}), {municipio}},
        {"município desconhecido", "0000", com(abertura, {{"COD_MUN", "9999999"}}), {municipio}},
        // A benefit of one of the two taxes is a benefit; a line with neither is not.
        {"benefício só do ICMS", "0025", {{"COD_BF_ICMS", "DV001"}, {"COD_BF_ISS", ""}}, {}},
        {"benefício só do ISS", "0025", {{"COD_BF_ICMS", ""}, {"COD_BF_ISS", "ISS01"}}, {}},
        {"benefício sem código", "0025", {{"COD_BF_ICMS", ""}, {"COD_BF_ISS", ""}}, {beneficio}},
        {"nota correta", "C020", nota({}), {}},
        {"nota de terceiro sem seu participante", "C020", nota({{"COD_PART", "p2"}}), {participanteAusente}},
        {"nota própria de participante sem registro", "C020", nota({{"IND_EMIT", "0"}, {"COD_PART", "p2"}}), {}},
        {"cancelada com valores", "C020", nota({{"COD_SIT", "02"}}), {cancelado}},
        {"cancelada sem valor", "C020",
         nota({{"COD_SIT", "02"}, {"VL_DOC", ""}, {"VL_MERC", ""}, {"VL_DESC", ""}, {"VL_FRT", ""}, {"VL_IPI", ""}}),
         {}},
        {"normal sem valor", "C020",
         nota({{"VL_DOC", ""}, {"VL_MERC", ""}, {"VL_DESC", ""}, {"VL_FRT", ""}, {"VL_IPI", ""}}), {cancelado}},
        {"NF-e sem chave", "C020", nota({{"CHV_NFE", ""}}), {chave}},
        {"modelo 01 com chave", "C020", nota({{"COD_MOD", "01"}}), {chave}},
        {"modelo 01 sem chave", "C020", nota({{"COD_MOD", "01"}, {"CHV_NFE", ""}}), {}},
        {"entrada antes da emissão", "C020", nota({{"DT_DOC", "04032014"}}), {antes}},
        {"entrada depois do período", "C020", nota({{"DT_DOC", "01042014"}}), {depois}},
        {"entrada no mês seguinte à emissão", "C020", nota({{"DT_EMIS", "28022014"}}), {}},
        {"valor dentro da tolerância", "C020", nota({{"VL_DOC", "1100,01"}}), {}},
        {"valor fora da tolerância", "C020", nota({{"VL_DOC", "1100,02"}}), {soma}},
        {"desconto a menor", "C020", nota({{"VL_DESC", "40,00"}}), {soma}},
        // 9999999 (abroad or unknown) for a participant abroad or one with neither CNPJ nor CPF.
        {"participante com CNPJ", "0150", participante, {}},
        {"9999999 sem CNPJ nem CPF", "0150", com(participante, {{"COD_MUN", "9999999"}, {"CNPJ", ""}, {"UF", "DV"}}), {}},
        {"9999999 na UF do exterior", "0150", com(participante, {{"COD_MUN", "9999999"}, {"UF", "EX"}}), {}},
        {"9999999 de outro país", "0150", com(participante, {{"COD_MUN", "9999999"}, {"COD_PAIS", "02496"}, {"UF", ""}}),
         {}},
        // The entry needs its issue date; an exit may lack it.
        {"entrada com emissão", "E020", lancamento, {}},
        {"entrada sem emissão", "E020", com(lancamento, {{"DT_EMIS", ""}}), {emissao}},
        {"saída sem emissão", "E020", com(lancamento, {{"IND_OPER", "1"}, {"DT_EMIS", ""}, {"COP", "SV20"}}), {}},
        {"item correto", "C300", itemOk, {}},
        {"CFOP de saída numa entrada", "C300", com(itemOk, {{"CFOP", "5102"}}), {cfop}},
        {"valor do item errado", "C300", com(itemOk, {{"VL_ITEM", "30,05"}}), {item}},
        {"valor unitário zero", "C300", com(itemOk, {{"VL_ITEM", "30,05"}, {"VL_UNIT", "0,000"}}), {}},
        {"ICMS errado", "C300", com(itemOk, {{"VL_ICMS_I", "5,50"}}), {icms}},
        {"ICMS dentro da tolerância", "C300", com(itemOk, {{"VL_ICMS_I", "5,41"}}), {}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Clears what the previous case left in the context, so that its keys and accumulated
        // values do not count as part of this case's file.
        ctx.limpaValoresUltimaValidacao();
        LeitorLeiaute l(ctx);
        // A case of 0000 is itself the opening line; reading another one first would put two
        // openings in the same file.
        if (std::string(c.reg) != "0000")
            abreArquivo(l);
        // An item is judged against the document above it. The base note is an entry, so CFOP 1102
        // fits it and 5102 raises the critique about the type of operation.
        if (std::string(c.reg) == "C300") {
            EXPECT_EQ(l.le("C020", nota({})), QStringList());
        }
        EXPECT_EQ(l.le(c.reg, c.valores), c.esperado);
    }
    // A signed number is no number of the line: the rule cannot read it (the format check of
    // the validator rejects it before any rule runs).
    LeitorLeiaute l(ctx);
    EXPECT_THROW(l.le("C020", nota({{"VL_DOC", "-5,00"}})), EConvertError);
}

TEST_F(Leiaute, ApplicationDataAndTheFinalityRule)
{
    const QString finalidade = s("E- Código de finalidade incompatível com o documento. ");
    const QString cnpj = s("E- O CNPJ informado difere do CNPJ do contribuinte cadastrado. ");
    struct Caso
    {
        char doc;
        // A null registered CNPJ means that no callback is installed at all; an empty one means
        // that the callback answers with an empty text. Neither leads to a critique.
        const char *codFin, *cnpjCadastrado;
        QStringList esperado;
    };
    const Caso casos[] = {
        {'D', "0", nullptr, {}},           {'D', "1", nullptr, {}},
        {'D', "2", nullptr, {finalidade}}, {'E', "2", nullptr, {finalidade}},
        {'S', "2", nullptr, {finalidade}},
        {'Q', "2", nullptr, {}}, // the rules of this layout apply to obligations D, E and S only
        {'D', "0", "11222333000181", {}},  {'D', "0", "99888777000166", {cnpj}},
        {'D', "0", "", {}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(1, c.doc) + " " + c.codFin + " " + (c.cnpjCadastrado ? c.cnpjCadastrado : "-"));
        ctx.limpaValoresUltimaValidacao();
        ctx.DadosAplicacao().Obrigatoriedade = QLatin1Char(c.doc);
        LeitorLeiaute l(ctx);
        QStringList pedidos;
        // The rule asks the application for the registered CNPJ through this callback. It captures
        // the case and the request list by reference, which holds because it is called while the
        // line below is being read.
        if (c.cnpjCadastrado)
            l.OnRecuperaDadosAplicacao = [&](const QString &nome, const QString &parametros, TValor &v) {
                // Name and parameters are joined by a slash, so a request without parameters is
                // recorded with the slash at its end.
                pedidos << nome + QLatin1Char('/') + parametros;
                // The answer is a text value. Its number is left at 0, since the rule compares the
                // CNPJ as text.
                v = TValor{QLatin1Char('C'), s(c.cnpjCadastrado), 0};
            };
        EXPECT_EQ(l.le("0000", {{"LFPD", "LFPD"}, {"DT_INI", "01032014"}, {"DT_FIN", "31032014"},
                                {"CNPJ", "11222333000181"}, {"UF", "SP"}, {"COD_MUN", "3550308"}, {"COD_FIN", c.codFin}}),
                  c.esperado);
        // One request per line: the shared node keeps its value for the rest of the line.
        EXPECT_EQ(pedidos.size(), c.cnpjCadastrado ? 1 : 0);
        // Without a callback the list is empty, and first() may not be called on an empty
        // QStringList.
        if (!pedidos.isEmpty()) {
            EXPECT_EQ(pedidos.first(), s("CNPJ_CONTRIBUINTE/"));
        }
    }
    // The substitute-file branch of the finality rule, evaluated directly.
    struct Ramo
    {
        char doc;
        const char *codFin, *esperado;
    };
    // Obligation S requires finality 1, while D takes 0 or 1. So the 0 that passes for D fails for
    // S, and 2 fails for D.
    for (const Ramo &r : {Ramo{'S', "1", "T"}, Ramo{'S', "0", "F"}, Ramo{'D', "0", "T"}, Ramo{'D', "2", "F"}}) {
        SCOPED_TRACE(std::string(1, r.doc) + r.codFin);
        // DOC in the expression reads this letter, so it has to be set before the evaluation.
        ctx.DadosAplicacao().Obrigatoriedade = QLatin1Char(r.doc);
        define("0000", "COD_FIN", r.codFin);
        EXPECT_EQ(avalia("IIF(DOC = \"S\", 0000.COD_FIN = 1, 0000.COD_FIN IN [0,1])").ValueS, s(r.esperado));
    }
}

TEST_F(Leiaute, CfopClassesFollowTheLayoutVersionAndMunicipalitiesTheirState)
{
    // The classes expected below hold for this layout version. Stopping here shows a changed test
    // layout as such, and not as a series of wrong classes.
    ASSERT_EQ(ctx.VersaoXML, s("3.95"));
    ASSERT_EQ(ctx.IndiceCOP(), 33);
    struct Caso
    {
        const char *cfop, *cop;
    };
    // The class the summary map reads each under: a purchase, a return of sale, a sale, a remittance.
    for (const Caso &c : {Caso{"1102", "EA10"}, Caso{"1202", "EA20"}, Caso{"5102", "SP10"}, Caso{"5910", "SP30"},
                          Caso{"6108", "SP10"}, Caso{"9999", ""}, Caso{"", ""}}) {
        SCOPED_TRACE(c.cfop);
        define("C300", "CFOP", c.cfop);
        const TValor r = avalia("COP(C300.CFOP)");
        EXPECT_EQ(r.Tipo, QLatin1Char('C'));
        EXPECT_EQ(r.ValueS, s(c.cop));
        // COP replaces the text of the value with the class but leaves the CFOP's number in place:
        // 1102 gives the text EA10 and the number 1102. For the empty CFOP toInt gives 0, which is
        // the number expected as well.
        EXPECT_EQ(r.ValueN, s(c.cfop).toInt()); // the number stays the field's
    }
    struct Versao
    {
        const char *versao, *cop;
    };
    // One CFOP is kept while the version changes, so a different class can come only from the
    // version: 5102 is SP10 under 3.94, SV10 under 3.90 and 3.87, and SV00 under 3.86.
    define("C300", "CFOP", "5102");
    for (const Versao &v : {Versao{"3.94", "SP10"}, Versao{"3.90", "SV10"}, Versao{"3.87", "SV10"},
                            Versao{"3.86", "SV00"}}) {
        SCOPED_TRACE(v.versao);
        ctx.VersaoXML = s(v.versao);
        // The index is derived from the version text, so it is brought up to date after the text
        // is set and before COP is evaluated.
        ctx.atualizaIndiceCOP();
        EXPECT_EQ(avalia("COP(C300.CFOP)").ValueS, s(v.cop));
    }

    struct Municipio
    {
        const char *codigo, *uf;
    };
    // A code the municipality table lacks, or an empty one, gives an empty state and no exception.
    for (const Municipio &m : {Municipio{"3550308", "SP"}, Municipio{"5300108", "DF"}, Municipio{"3304557", "RJ"},
                               Municipio{"1234567", ""}, Municipio{"", ""}}) {
        SCOPED_TRACE(m.codigo);
        define("0000", "COD_MUN", m.codigo);
        EXPECT_EQ(avalia("UFMUN(0000.COD_MUN)").ValueS, s(m.uf));
    }
}

// A small file: two documents with items, the entries that refer to them and an inventory. The
// groupers of C020, C300 and H030 feed their accumulators through their compiled expressions,
// the entry rules read them back, and the closing records check the line counters.
TEST_F(Leiaute, GroupersFeedTheAccumulatorsTheRulesReadBack)
{
    // One reader serves the whole file. Its line counts and the accumulators in the context grow
    // from here to the closing records, so adding or moving a line changes the expected quantities
    // further down.
    LeitorLeiaute l(ctx);
    abreArquivo(l);
    EXPECT_EQ(l.le("0001", {{"IND_DAD", "0"}}), QStringList());
    // 0000, the notes' 0150, 0001 and 0990.
    EXPECT_EQ(l.le("0990", {{"QTD_LIN_0", "4"}}), QStringList());
    EXPECT_EQ(l.le("C001", {{"IND_DAD", "0"}}), QStringList());

    // Builds an item that raises no critique about its amounts: a unit value of zero switches the
    // check of the total off, and a base of 0,00 agrees with a tax of 0,00 at any rate. Only the
    // CFOP, the rate and the total then matter.
    auto item = [&](const char *num, const char *cfop, const char *aliq, const char *vlItem) {
        return l.le("C300", {{"NUM_ITEM", num}, {"COD_ITEM", "IT1"}, {"VL_UNIT", "0,000"}, {"QTD", "1,000"},
                             {"VL_ITEM", vlItem}, {"CST", "000"}, {"CFOP", cfop}, {"ALIQ_ICMS", aliq},
                             {"VL_BC_ICMS_I", "0,00"}, {"VL_ICMS_I", "0,00"}});
    };
    // Document 1234: three items, two of them CFOP 1102 at 18 %.
    EXPECT_EQ(l.le("C020", nota({})), QStringList());
    EXPECT_EQ(item("1", "1102", "18,00", "30,00"), QStringList());
    EXPECT_EQ(item("2", "1102", "18,00", "20,00"), QStringList());
    EXPECT_EQ(item("3", "1403", "12,00", "60,00"), QStringList());

    // The document's key as the groupers write it: the participant p1 in capitals, the number 1234
    // filled up to nine digits, and the parts joined by the separator in the order of the record's
    // key fields.
    const QString doc1 = s("0ø1øP1ø55ø00ø1ø000001234ø05032014");
    TrtListaValoresAgrupador &acc = ctx.ContextoRunTime().ListaValoresAgrupador();
    // The pointer is dereferenced just below, so a layout without this grouper must end the test
    // here.
    ASSERT_NE(acc.getItem(s("ITENS_CFOP")), nullptr);
    // The item grouper extends the document's key with CFOP and rate. Items 1 and 2 share both, so
    // their 30,00 and 20,00 are summed to 50,00.
    EXPECT_EQ(acc.getItem(s("ITENS_CFOP"))->getValor(doc1 + s("ø1102ø18,00")).ValueS, s("50,00"));
    EXPECT_EQ(acc.getItem(s("DOCS_C020"))->getValor(doc1).ValueS, s("1100,00"));
    define("C020", "NUM_DOC", "1234");
    // The first argument is the document's part of the key, and the result is what remains of the
    // key of the chosen group. Document 1234 has 50,00 under 1102 and 60,00 under 1403, so the
    // maximum gives 1403ø12,00 and the minimum 1102ø18,00.
    EXPECT_EQ(avalia("GETMAX(C020.IND_OPER@IND_EMIT@COD_PART@COD_MOD@COD_SIT@SER@NUM_DOC@DT_DOC, ITENS_CFOP)").ValueS,
              s("1403ø12,00"));
    EXPECT_EQ(avalia("GETMIN(C020.IND_OPER@IND_EMIT@COD_PART@COD_MOD@COD_SIT@SER@NUM_DOC@DT_DOC, ITENS_CFOP)").ValueS,
              s("1102ø18,00"));

    // Document 1235 closes 1234: the per-document groups restart, the per-CFOP totals go on.
    EXPECT_EQ(l.le("C020", nota({{"NUM_DOC", "1235"}, {"IND_OPER", "1"}, {"CHV_NFE", "35140311222333000181550010000012351000012350"}})),
              QStringList());
    // The groups are already empty when the new document has been read and before its first item
    // arrives.
    EXPECT_EQ(acc.getItem(s("ITENS_CFOP"))->Count(), 0);
    EXPECT_EQ(item("1", "5102", "18,00", "100,00"), QStringList());
    // Document 1235 is an exit, so the entry CFOP 1102 is criticised. The item is accumulated all
    // the same: it makes the second group counted below, and its 5,00 enters the total of 1102.
    EXPECT_EQ(item("2", "1102", "18,00", "5,00"), QStringList({s("E- O CFOP não corresponde ao tipo de operação do documento. ")}));
    EXPECT_EQ(acc.getItem(s("ITENS_CFOP"))->Count(), 2);
    // A cancelled document keeps its items out of the per-document groups but not out of the totals.
    EXPECT_EQ(l.le("C020", nota({{"NUM_DOC", "1236"}, {"COD_SIT", "02"}, {"VL_DOC", ""}, {"VL_MERC", ""},
                                  {"VL_DESC", ""}, {"VL_FRT", ""}, {"VL_IPI", ""}, {"CHV_NFE", "35140311222333000181550010000012361000012366"}})),
              QStringList());
    EXPECT_EQ(item("1", "1102", "18,00", "7,00"), QStringList());
    EXPECT_EQ(acc.getItem(s("ITENS_CFOP"))->Count(), 0);
    EXPECT_EQ(acc.getItem(s("DOCS_C020"))->Count(), 2); // the cancelled one has no value to store
    // The closing count includes the closing line: C001, three C020, six C300 and this C990 make
    // 11.
    EXPECT_EQ(l.le("C990", {{"QTD_LIN_C", "11"}}), QStringList());

    struct Total
    {
        const char *cfop, *texto;
    };
    // CFOP 1102 adds up over the three documents: 30,00 + 20,00 + 5,00 + 7,00 = 62,00. For 6102
    // there is no group, so GET returns its third argument, written 0 without decimals.
    for (const Total &t : {Total{"1102", "62,00"}, Total{"1403", "60,00"}, Total{"5102", "100,00"}, Total{"6102", "0"}}) {
        SCOPED_TRACE(t.cfop);
        define("C300", "CFOP", t.cfop);
        EXPECT_EQ(avalia("GET(C300.CFOP, TOTAL_CFOP, 0)").ValueS, s(t.texto));
    }
    // With this text as its key, GET returns the number of groups and not a value: 1102, 1403 and
    // 5102.
    EXPECT_EQ(avalia("GET(\"QTDOCOR\", TOTAL_CFOP)").ValueS, s("3"));
    // The sum takes the six items of the three documents, criticised and cancelled ones included:
    // 30 + 20 + 60 + 100 + 5 + 7 = 222.
    EXPECT_EQ(avalia("SUM(C300.VL_ITEM)").ValueS, s("222,00"));

    // The entries: their parts may not exceed the items' total of the same CFOP, and the CFOP
    // class must match the entry's operation class.
    const QString parcela = s("E- A parcela do valor contábil supera o total dos itens com o mesmo CFOP. ");
    const QString classe = s("E- O CFOP não pertence à classe de operação do lançamento. ");
    EXPECT_EQ(l.le("E001", {{"IND_DAD", "0"}}), QStringList());
    EXPECT_EQ(l.le("E020", {{"IND_OPER", "0"}, {"IND_EMIT", "1"}, {"COD_PART", "P1"}, {"COD_MOD", "55"},
                            {"COD_SIT", "00"}, {"SER", "1"}, {"NUM_DOC", "1234"}, {"DT_EMIS", "04032014"},
                            {"DT_DOC", "05032014"}, {"COP", "EA20"}, {"VL_CONT", "110,00"}}),
              QStringList());
    struct Parcela
    {
        const char *cfop, *valor;
        QStringList esperado;
    };
    // The limit for 1102 is the 62,00 accumulated above: 62,01 is within the tolerance and 62,02
    // is not. The class need not be identical to the entry's EA20: 1102 passes although COP gives
    // EA10 for it, while 5102, of class SP10, and 9999, which has no class, are criticised.
    const Parcela parcelas[] = {
        {"1102", "62,00", {}},          {"1102", "62,01", {}},      {"1102", "62,02", {parcela}},
        {"1403", "59,00", {}},          {"5102", "100,00", {classe}}, {"1202", "500,00", {}}, // no total: the part itself
        {"9999", "1,00", {classe}},
    };
    for (const Parcela &p : parcelas) {
        SCOPED_TRACE(std::string(p.cfop) + " " + p.valor);
        EXPECT_EQ(l.le("E025", {{"VL_CONT_P", p.valor}, {"CFOP", p.cfop}, {"ALIQ_ICMS", "18,00"}}), p.esperado);
    }
    // E001, E020, the seven E025 lines of the table and this line make 10; a new row in the table
    // above changes this count.
    EXPECT_EQ(l.le("E990", {{"QTD_LIN_E", "10"}}), QStringList());

    // The inventory: only the goods in the taxpayer's own possession go into the NCM groups.
    EXPECT_EQ(l.le("H001", {{"IND_DAD", "0"}}), QStringList());
    EXPECT_EQ(l.le("H020", {{"IND_DT", "01"}, {"DT_INV", "31032014"}, {"VL_ESTQ", "150,00"}}), QStringList());
    auto estoque = [&](const char *posse, const char *ncm, const char *unid, const char *unit, const char *qtd,
                       const char *vl) {
        return l.le("H030", {{"IND_POSSE", posse}, {"COD_ITEM", "IT1"}, {"COD_NCM", ncm}, {"UNID", unid},
                             {"VL_UNIT", unit}, {"QTD", qtd}, {"VL_ITEM", vl}});
    };
    EXPECT_EQ(estoque("0", "01012100", "UN", "10,000000", "5,000", "50,00"), QStringList());
    EXPECT_EQ(estoque("0", "01012100", "UN", "2,500000", "10,000", "25,00"), QStringList());
    // Possession 1 keeps this item out of the NCM groups, so its 25,00 is not in the 75,00
    // expected for the same NCM. It does count in the sum checked by H990.
    EXPECT_EQ(estoque("1", "01012100", "UN", "1,000000", "25,000", "25,00"), QStringList());
    // 12,500000 times 4,000 is 50,00. A total of 49,99 is within the tolerance, while the 49,90 of
    // the next line is criticised.
    EXPECT_EQ(estoque("0", "22030000", "CX", "12,500000", "4,000", "49,99"), QStringList());
    EXPECT_EQ(estoque("0", "22030000", "CX", "12,500000", "4,000", "49,90"),
              QStringList({s("E- O valor do item difere do valor unitário multiplicado pela quantidade. ")}));
    ASSERT_NE(acc.getItem(s("ESTOQUE_NCM")), nullptr);
    EXPECT_EQ(acc.getItem(s("ESTOQUE_NCM"))->getValor(s("01012100-UN")).ValueS, s("75,00"));
    // The criticised item is accumulated like the other one: 49,99 + 49,90 = 99,89.
    EXPECT_EQ(acc.getItem(s("ESTOQUE_NCM"))->getValor(s("22030000-CX")).ValueS, s("99,89"));
    EXPECT_EQ(acc.getItem(s("ESTOQUE_NCM"))->Count(), 2);
    // The inventory's items sum to 199,89 against a stock of 150: both counts and sums are checked.
    EXPECT_EQ(l.le("H990", {{"QTD_LIN_H", "8"}}),
              QStringList({s("E- A soma dos itens do inventário difere do valor do estoque. ")}));
    // The first H990 was right with 8: H001, H020, five H030 and itself. Reading a second one
    // makes 9 lines, so the same 8 now fails as well, and its critique comes before the one about
    // the sum.
    EXPECT_EQ(l.le("H990", {{"QTD_LIN_H", "8"}}),
              QStringList({s("E- A quantidade de linhas do bloco H não confere. "),
                           s("E- A soma dos itens do inventário difere do valor do estoque. ")}));

    EXPECT_EQ(l.le("9001", {{"IND_DAD", "0"}}), QStringList());
    EXPECT_EQ(l.le("9900", {{"LIN_BLC", "0000"}, {"QTD_LIN_BLC", "1"}}), QStringList());
    // A count must also be the lines of its record: none of C020 was read.
    EXPECT_EQ(l.le("9900", {{"LIN_BLC", "C020"}, {"QTD_LIN_BLC", "0"}}),
              QStringList({s("E- A quantidade de linhas deve ser maior que zero. "),
                           s("E- 9900.QTD_LIN_BLC: a quantidade difere do número de linhas do registro indicado em "
                             "9900.LIN_BLC (ou o registro não está no arquivo). ")}));
    // 9001, two 9900, 9990, and the 9999 still to come; no 9900 line counts the 9900 lines, and the
    // counts do not add up to the lines read.
    EXPECT_EQ(l.le("9990", {{"QTD_LIN_9", "5"}}),
              QStringList({s("E- 9900.QTD_LIN_BLC: a quantidade informada para o registro 9900 difere do número de "
                             "linhas 9900 do arquivo. ")}));
    // The reader's count does not yet include the 9999 about to be read, which must count itself.
    const qint64 linhas = l.linhas + 1;
    // With the right number of lines only the check on the 9900 records fails: their quantities, 1
    // and 0, add up to 1. The temporary QByteArray lives until the end of the full expression, so
    // its characters are still there while the line is read.
    EXPECT_EQ(l.le("9999", {{"QTD_LIN", QByteArray::number(linhas).constData()}}),
              QStringList({s("E- 9900: a soma das quantidades dos registros 9900 difere do total de linhas do arquivo "
                             "(9999.QTD_LIN): falta o registro 9900 de algum registro do arquivo ou há linha sem registro. ")}));
    // Here the two checks change places. The 9900 quantities add up to the declared 1, so that
    // rule is satisfied, but the file has far more lines than that.
    EXPECT_EQ(l.le("9999", {{"QTD_LIN", "1"}}), QStringList({s("E- A quantidade de linhas do arquivo não confere. ")}));
}

TEST_F(Leiaute, TheRunTimeMirrorFollowsTheLayoutsFieldFunctions)
{
    TrtContexto &r = ctx.ContextoRunTime();
    // Both sides must have the same number of fields before the loop below pairs them by index.
    ASSERT_EQ(r.Campos().Count(), ctx.Campos().Count());
    ASSERT_EQ(r.Registros().Count(), 268);
    ASSERT_EQ(r.Blocos().Count(), 14);
    for (int i = 0; i < ctx.Campos().Count(); ++i)
        ASSERT_EQ(ctx.Campos().getCampoZET(i)->RefCampoRunTime, r.Campos().getrTCampo(i));
    for (int i = 0; i < ctx.Registros().Count(); ++i)
        ASSERT_EQ(ctx.Registros().getRegistro(i)->RefRegistroRunTime, r.Registros().getrTRegistro(i));

    struct Caso
    {
        // Expected properties of one run-time field. A null list name means that the field must
        // have no list, so the absence is checked too.
        const char *reg, *nome;
        const char *classe;       // CT trimmed code, C free text, - other
        const char *lista;        // name of the value list, or none
        const char *checarLista;  // REG.FIELD whose list the value is checked against, or none
        TTipoDigitoCampoZET digito;
        bool semValorPadrao;
    };
    using D = TTipoDigitoCampoZET;
    // The two list columns belong together: 0150.COD_PART and 0200.COD_ITEM own a list of values,
    // and the fields of the same name in C020 and C300 have none of their own but point to those
    // as the place to check against.
    const Caso casos[] = {
        {"0000", "LIN", "C", nullptr, nullptr, D::tdcsNone, false},
        {"0000", "CNPJ", "C", nullptr, nullptr, D::tdcsCNPJ, true},
        {"0000", "IE", "C", nullptr, nullptr, D::tdcsIE, true},
        {"0000", "CPF", "C", nullptr, nullptr, D::tdcsCPF, true},
        {"0000", "COD_FIN", "-", nullptr, nullptr, D::tdcsNone, false},
        {"0000", "DT_INI", "-", nullptr, nullptr, D::tdcsNone, true},
        {"0005", "CPF_RESP", "C", nullptr, nullptr, D::tdcsCPF, true},
        {"0150", "COD_PART", "C", "lv_T110_COD_PART", nullptr, D::tdcsNone, true},
        {"0150", "IE", "C", nullptr, nullptr, D::tdcsIE, true},
        {"0200", "COD_ITEM", "C", "lv_T112_COD_ITEM", nullptr, D::tdcsNone, true},
        {"C020", "COD_PART", "C", nullptr, "0150.COD_PART", D::tdcsNone, true},
        {"C020", "SER", "CT", nullptr, nullptr, D::tdcsNone, true},
        {"C020", "COD_MOD", "C", nullptr, nullptr, D::tdcsNone, false},
        {"C020", "VL_DOC", "-", nullptr, nullptr, D::tdcsNone, true},
        {"C300", "COD_ITEM", "C", nullptr, "0200.COD_ITEM", D::tdcsNone, true},
        {"C300", "CST", "CT", nullptr, nullptr, D::tdcsNone, true},
        {"E020", "SER", "CT", nullptr, nullptr, D::tdcsNone, true},
        {"H030", "COD_NCM", "-", nullptr, nullptr, D::tdcsNone, true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.reg) + "." + c.nome);
        TrtCampo &f = rt(c.reg, c.nome);
        // The link back to the layout field is checked too, so that the two objects refer to each
        // other.
        EXPECT_EQ(f.CampoZET(), campo(c.reg, c.nome));
        // CT is tested before C, so a field that answers to both casts is reported as the more
        // particular CT.
        const char *classe = dynamic_cast<TrtCampoCT *>(&f) ? "CT" : dynamic_cast<TrtCampoC *>(&f) ? "C" : "-";
        EXPECT_STREQ(classe, c.classe);
        if (c.lista) {
            ASSERT_NE(f.ListaValor(), nullptr);
            EXPECT_EQ(f.ListaValor()->NomeLista(), s(c.lista));
        } else {
            EXPECT_EQ(f.ListaValor(), nullptr);
        }
        if (c.checarLista) {
            // Record and field name are separated at the dot to look up the layout field whose
            // address is expected.
            const QStringList partes = s(c.checarLista).split(QLatin1Char('.'));
            EXPECT_EQ(f.CampoChecarLista(), ctx.Campos().getCampoByName(partes[0], partes[1]));
        } else {
            EXPECT_EQ(f.CampoChecarLista(), nullptr);
        }
        EXPECT_EQ(f.TipoDigito(), c.digito);
        EXPECT_EQ(f.ValorPadraoIsNull(), c.semValorPadrao);
        EXPECT_EQ(f.TabelaVirtual(), nullptr); // no field of the test layout keeps a key table
    }
    EXPECT_EQ(rt("0000", "COD_FIN").MsgValorPadrao(), s("F- Informe um valor constante na lista. "));

    // Code fields read trimmed, free text keeps its line breaks as markup.
    define("C020", "SER", " 1 ");
    // The reading through the layout field is trimmed, but the buffer is not changed: an
    // expression over the same field still sees both blanks.
    EXPECT_EQ(campo("C020", "SER")->AsString(), s("1"));
    EXPECT_EQ(avalia("C020.SER").ValueS, s(" 1 ")); // rules read the raw text of the line
    // A carriage return and line feed together become one break mark. The conversion happens when
    // the text is set, so the run-time value and the rules see the mark.
    campo("0000", "NOME_EMPR")->setAsString(s("Comercial\r\nTeste"));
    EXPECT_EQ(rt("0000", "NOME_EMPR").Valor(), s("Comercial<br />Teste"));
    EXPECT_EQ(avalia("0000.NOME_EMPR").ValueS, s("Comercial<br />Teste"));

    // Typed writes follow the field's size and decimals.
    TCampoZET *numDoc = campo("C020", "NUM_DOC");
    // An integer is filled with zeros to the field's size: 1234 becomes nine digits, and the 2 set
    // below becomes 02.
    numDoc->setAsInteger(1234);
    EXPECT_EQ(numDoc->AsString(), s("000001234"));
    TCampoZET *codSit = campo("C020", "COD_SIT");
    codSit->setAsInteger(2);
    EXPECT_EQ(codSit->AsString(), s("02"));
    // The filled text is what makes this membership true, since items are compared as texts and a
    // plain 2 would not match 02.
    EXPECT_EQ(avalia("C020.COD_SIT IN [02,03,04,05]").ValueS, s("T"));
    TCampoZET *indAp = campo("C300", "IND_AP");
    indAp->setAsInteger(12);
    EXPECT_EQ(indAp->AsString(), s("12"));
    TCampoZET *vlUnit = campo("C300", "VL_UNIT");
    vlUnit->setAsFloat(10.5L);
    EXPECT_EQ(vlUnit->AsString(), s("10,500"));
    TCampoZET *dtDoc = campo("C020", "DT_DOC");
    dtDoc->setAsString(s("29022016"));
    EXPECT_EQ(dtDoc->AsYYYYMMDD(), s("20160229"));
    // 2014 was no leap year, so this day does not exist. Setting the text is accepted; the error
    // appears only when it is read as a date.
    dtDoc->setAsString(s("29022014"));
    EXPECT_THROW(dtDoc->AsDateTime(), EConvertError);
}

TEST_F(Leiaute, RecordKeysAndKeyTexts)
{
    struct Chave
    {
        const char *reg;
        QStringList campos;
    };
    // The names stand in the order of the key, since the key text is joined in that order. 0001
    // and C990 have no key fields.
    const Chave chaves[] = {
        {"0000", {s("DT_INI"), s("DT_FIN"), s("CNPJ"), s("UF"), s("IE")}},
        {"0150", {s("COD_PART")}},
        {"C020", {s("IND_OPER"), s("IND_EMIT"), s("COD_PART"), s("COD_MOD"), s("COD_SIT"), s("SER"), s("NUM_DOC"),
                  s("DT_DOC")}},
        {"C030", {s("IND_TIT"), s("NUM_TIT")}},
        {"H020", {s("IND_DT"), s("DT_INV")}},
        {"0001", {}},
        {"C990", {}},
    };
    for (const Chave &c : chaves) {
        SCOPED_TRACE(c.reg);
        TrtRegistro *r = ctx.Registros().getById(s(c.reg))->RefRegistroRunTime;
        QStringList nomes;
        for (TCampoZET *k : r->ListaCamposChave())
            nomes << k->Nome();
        EXPECT_EQ(nomes, c.campos);
        // A record has a list of read keys exactly when it has key fields, so code that adds or
        // looks up keys must expect a null list for the others.
        EXPECT_EQ(r->ListChavesLidas() != nullptr, !c.campos.isEmpty());
    }
    TrtRegistro *c020 = ctx.Registros().getById(s("C020"))->RefRegistroRunTime;
    // The key is stored as given, without filling up the number, and is found again by the same
    // text; one other digit in the number is enough to miss it.
    c020->addChave(s("0ø1øP1ø55ø00ø1ø1234ø05032014"));
    EXPECT_TRUE(c020->localizaChave(s("0ø1øP1ø55ø00ø1ø1234ø05032014")));
    EXPECT_FALSE(c020->localizaChave(s("0ø1øP1ø55ø00ø1ø1235ø05032014")));

    struct Texto
    {
        const char *reg, *nome, *valor, *esperado;
    };
    // Number fields are brought to their layout form, so different spellings give one key: 2
    // becomes 02, 18 becomes 18,00 and 10,5 becomes 10,500. An empty number stays empty and is not
    // turned into zeros. SER keeps its leading blank here, unlike in the trimmed reading. VAZIO
    // loses its leading zeros, so 0012 becomes 12.
    const Texto textos[] = {
        {"C020", "IND_OPER", "0", "0"},        {"C020", "COD_SIT", "2", "02"},     {"C020", "NUM_DOC", "1234", "000001234"},
        {"C020", "NUM_DOC", "", ""},           {"C020", "SER", " 1", " 1"},        {"C020", "DT_DOC", "05032014", "05032014"},
        {"C300", "ALIQ_ICMS", "18", "18,00"},  {"C300", "VL_UNIT", "10,5", "10,500"}, {"C300", "IND_AP", "07", "07"},
        {"0150", "VAZIO", "0012", "12"},       {"H030", "COD_NCM", "1012100", "01012100"},
    };
    for (const Texto &t : textos) {
        SCOPED_TRACE(std::string(t.reg) + "." + t.nome + "=" + t.valor);
        define(t.reg, t.nome, t.valor);
        EXPECT_EQ(textoCampoChave(*campo(t.reg, t.nome)), s(t.esperado));
    }

    // The document grouper's own key expression joins the key texts, upper-cased.
    TFuncaoAgrupador *docs = campo("C020", "VL_DOC")->Funcao()->Agrupadores()->getItem(0);
    // The grouper is taken by position, so its name is confirmed before its expressions are used.
    ASSERT_EQ(docs->Nome, s("DOCS_C020"));
    for (const LeitorLeiaute::Valor &v : kNota)
        define("C020", v.first, v.second);
    // The grouper's expressions live in a list that lasts as long as the layout, so values from an
    // earlier evaluation are dropped before the key is computed from the fields just set.
    docs->ExpressionFzs().ClearValues();
    const TValor k = docs->ExpressionFzs().execute(docs->ChaveFz, campo("C020", "VL_DOC"), nullptr);
    EXPECT_EQ(k.Tipo, QLatin1Char('C'));
    // The participant p1 and the number 1234 of the note appear as P1 and 000001234, the same key
    // under which the document's total was looked up in the accumulator test.
    EXPECT_EQ(k.ValueS, s("0ø1øP1ø55ø00ø1ø000001234ø05032014"));
    // An index of -1 means that the grouper has no such expression; here neither a parent key nor
    // a condition was compiled.
    EXPECT_EQ(docs->ChavePaiFz, -1);
    EXPECT_EQ(docs->CondicaoFz, -1);
    // The document's value is assigned and not added, so reading the same key again would replace
    // the amount.
    EXPECT_EQ(docs->OperacaoAgrupador, oaAtribuicao);
}

TEST_F(Leiaute, ReferenceRulesLookTheirFieldUpInTheLayoutsTables)
{
    struct Caso
    {
        const char *reg, *nome, *tabela, *campoTab, *valor;
        bool ok;
        const char *mensagem;
    };
    // The look-up compares the text as it stands: sp is not SP, 60 is not 060, and an empty value
    // counts as a code that does not exist. DV_MUNICIPIOS answers with a message of its own, while
    // the other tables name themselves in theirs.
    const Caso casos[] = {
        {"0000", "UF", "DV_UF", "UF", "SP", true, ""},
        {"0000", "UF", "DV_UF", "UF", "sp", false, "E- Código inexistente na tabela DV_UF. "},
        {"0000", "UF", "DV_UF", "UF", "", false, "E- Código inexistente na tabela DV_UF. "},
        {"0000", "COD_MUN", "DV_MUNICIPIOS", "COD_MUN", "5300108", true, ""},
        {"0000", "COD_MUN", "DV_MUNICIPIOS", "COD_MUN", "5300109", false,
         "E- Código do município inexistente na tabela de municípios do IBGE. "},
        {"0150", "UF", "DV_UF", "UF", "RJ", true, ""},
        {"0150", "COD_MUN", "DV_MUNICIPIOS", "COD_MUN", "3304557", true, ""},
        {"C300", "CST", "DV_CST", "CST", "060", true, ""},
        {"C300", "CST", "DV_CST", "CST", "60", false, "E- Código inexistente na tabela DV_CST. "},
        {"C300", "CFOP", "DV_CFOP", "CFOP", "5405", true, ""},
        // The public tables: every CFOP and IBGE municipality, not a sample; a heading is no code.
        {"C300", "CFOP", "DV_CFOP", "CFOP", "5401", true, ""},
        {"C300", "CFOP", "DV_CFOP", "CFOP", "6101", true, ""},
        {"C300", "CFOP", "DV_CFOP", "CFOP", "6401", true, ""},
        {"C300", "CFOP", "DV_CFOP", "CFOP", "5400", false, "E- Código inexistente na tabela DV_CFOP. "},
        {"0150", "COD_MUN", "DV_MUNICIPIOS", "COD_MUN", "4319901", true, ""},
        {"0150", "COD_MUN", "DV_MUNICIPIOS", "COD_MUN", "5101837", true, ""},
        {"E025", "CFOP", "DV_CFOP", "CFOP", "1949", true, ""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.reg) + "." + c.nome + "=" + c.valor);
        TrtCampo &f = rt(c.reg, c.nome);
        EXPECT_EQ(f.NomeTabRef(), s(c.tabela));
        ASSERT_NE(f.TabRef(), nullptr);
        EXPECT_EQ(f.CampoTabRef(), ctx.Campos().indexOf(s(c.reg), s(c.campoTab)));
        define(c.reg, c.nome, c.valor);
        // A new string for each row, so the empty message expected on success cannot be confused
        // with one left by the previous row.
        QString m;
        EXPECT_EQ(f.validaRegraTabRef(m), c.ok);
        EXPECT_EQ(m, s(c.mensagem));
    }
    // This field is checked against the list of 0150 and not against a table, so it has neither a
    // table nor a table name.
    EXPECT_EQ(rt("C020", "COD_PART").TabRef(), nullptr);
    EXPECT_EQ(rt("C020", "COD_PART").NomeTabRef(), QString());
}
