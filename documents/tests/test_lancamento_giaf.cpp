// The incentive side of a note typed by hand: the consolidation of its buffered items into partial
// values (a table of cases over datasets in memory), the numbering of new items, and the note's
// incentive entry written, rewritten in place, found again without series, loaded back into the
// buffer and removed over a period imported into a started main data module.

#include "database/datamodules/datasets_leiaute.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "database/datamodules/trabalho_sql.h"
#include "documents/lancamento_giaf.h"
#include "layout/contexto_zet.h"
#include "layout/tabela.h"
#include "documents/tests/ambiente_periodo_importado.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/field.h"
#include "platform/errors/errors.h"
#include "tools/testsupport/texto_teste.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace tavir::test {
namespace {

using namespace tavir::documents;

// Index i names the same quantity here and in kValoresParcial: value with tax, ICMS base, rate,
// ICMS, ST base, ST tax, IPI base, IPI. item() and parcial() pair both lists with Linha::v by
// position, and retrato() prints in this order, so a name moved in one list must move in the other
// and in the rows of the tests.
const char *const kValoresItem[] = {"TA01_VL_CONT_I", "TA01_VL_BC_ICMS_I", "TA01_ALIQ_ICMS", "TA01_VL_ICMS_I", "TA01_VL_BC_ST_I",
                                    "TA01_VL_ICMS_ST_I", "TA01_VL_BC_IPI", "TA01_VL_IPI_I"};
const char *const kValoresParcial[] = {"T371_VL_CONT_P", "T371_VL_BC_ICMS_P", "T371_ALIQ_ICMS", "T371_VL_ICMS_P", "T371_VL_BC_ST_P",
                                       "T371_VL_ICMS_ST_P", "T371_VL_BC_IPI_P", "T371_VL_IPI_P"};

// The item buffer as an in-memory dataset, with no database behind it, so the consolidation and
// numbering tests run without the imported period. The tests on the real period use the same
// structure for the items of their note.
std::unique_ptr<TClientDataSet> itensEmMemoria()
{
    auto ds = std::make_unique<TClientDataSet>(s("cdsItemDocumento"));
    TFieldDefs &d = ds->FieldDefs();
    d.Add(s("T000_MOVIMENTO"), TFieldType::ftInteger);
    d.Add(s("T001_SEQUENCIAL"), TFieldType::ftInteger);
    d.Add(s("TA01_NUM_ITEM"), TFieldType::ftInteger);
    d.Add(s("TA01_COD_ITEM"), TFieldType::ftString, 60);
    d.Add(s("TA01_CFOP"), TFieldType::ftInteger);
    // Scale 2 keeps hundredths; the precision has to be set apart on the definition that Add
    // returns, before CreateDataSet fixes the structure.
    for (const char *c : kValoresItem)
        d.Add(QLatin1String(c), TFieldType::ftFMTBcd, 2).Precision = 18;
    // item() fills only the fuel indicator of these five. The last two tie an item to its stored
    // entry and stay null until the entry is written or loaded.
    for (const char *c : {"TA01_IND_AP", "TA01_IND_ESP", "TA01_IND_PETR_I", "TA01_SEQUENCIAL8_I", "TA01_INCREMENTO8_I"})
        d.Add(QLatin1String(c), TFieldType::ftInteger);
    ds->CreateDataSet();
    return ds;
}

std::unique_ptr<TClientDataSet> parciaisEmMemoria()
{
    auto ds = std::make_unique<TClientDataSet>(s("CdsLancnFValorParcial"));
    TFieldDefs &d = ds->FieldDefs();
    d.Add(s("T371_CFOP"), TFieldType::ftInteger);
    for (const char *c : kValoresParcial)
        d.Add(QLatin1String(c), TFieldType::ftFMTBcd, 2).Precision = 18;
    d.Add(s("T371_IND_PETR"), TFieldType::ftInteger);
    ds->CreateDataSet();
    return ds;
}

// A null pointer clears the field, while an empty or blank text is still assigned as text. The
// series test relies on this difference to feed null, "" and two blanks as separate inputs.
void poe(TDataSet &ds, const QString &campo, const char *v)
{
    if (!v)
        ds.FieldByName(campo).Clear();
    else
        ds.FieldByName(campo).setAsString(QString::fromUtf8(v));
}

// One row: CFOP, then the eight values in the order of kValoresItem (null: empty), fuel indicator.
struct Linha
{
    const char *cfop;
    // A row may list fewer than eight values; aggregate initialization leaves the rest null, so
    // {"100", "100", "18", "18"} means the ST and IPI fields are empty, not zero.
    const char *v[8];
    const char *petr = nullptr;
};

// The item code is derived from the number, so item 1 is "P1"; the loading test checks that text.
// The period and sequence fields are left null.
void item(TDataSet &ds, int num, const Linha &l)
{
    ds.Append();
    ds.FieldByName(s("TA01_NUM_ITEM")).setAsInteger(num);
    ds.FieldByName(s("TA01_COD_ITEM")).setAsString(s("P%1").arg(num));
    poe(ds, s("TA01_CFOP"), l.cfop);
    for (int i = 0; i < 8; ++i)
        poe(ds, QLatin1String(kValoresItem[i]), l.v[i]);
    poe(ds, s("TA01_IND_PETR_I"), l.petr);
    ds.Post();
}

// The fuel indicator of the row is not written, so a partial made here starts with it null and
// retrato() shows "-" until a consolidation sets it.
void parcial(TDataSet &ds, const Linha &l)
{
    ds.Append();
    poe(ds, s("T371_CFOP"), l.cfop);
    for (int i = 0; i < 8; ++i)
        poe(ds, QLatin1String(kValoresParcial[i]), l.v[i]);
    ds.Post();
}

// A value in hundredths as "123,45".
QString dec2(const TField &f)
{
    const FbNumeric n = f.AsBCD();
    // Brings the number to exactly two decimals whatever scale the field reports: unscaled 1505
    // with one decimal becomes 15050 and prints "150,50". Digits beyond the second are cut, not
    // rounded.
    qint64 v = n.unscaled;
    for (int d = n.decimals; d < 2; ++d)
        v *= 10;
    for (int d = n.decimals; d > 2; --d)
        v /= 10;
    // The sign is taken off first because -5 hundredths divided by 100 gives 0, which would lose
    // the minus, and its remainder would be negative. This way it prints "-0,05".
    const qint64 a = v < 0 ? -v : v;
    return (v < 0 ? s("-") : QString()) + QString::number(a / 100) + u',' + QStringLiteral("%1").arg(a % 100, 2, 10, QLatin1Char('0'));
}

// The partial values as "CFOP|values...|fuel" lines, in their order; "-" for empty.
QStringList retrato(TDataSet &ds)
{
    QStringList out;
    // Walks the dataset from the first record, so the cursor ends past the last one. The order of
    // the lines is that of the records, which the expected lists therefore check too.
    for (ds.First(); !ds.Eof(); ds.Next()) {
        QStringList l{ds.FieldByName(s("T371_CFOP")).AsString()};
        for (const char *c : kValoresParcial) {
            const TField &f = ds.FieldByName(QLatin1String(c));
            l << (f.IsNull() ? s("-") : dec2(f));
        }
        const TField &p = ds.FieldByName(s("T371_IND_PETR"));
        l << (p.IsNull() ? s("-") : p.AsString());
        out << l.join(u'|');
    }
    return out;
}

// One case: the rows put in the two datasets, the partials expected afterwards as retrato() prints
// them, and the counts expected from the first run.
struct CasoConsolidacao
{
    const char *nome;
    std::vector<Linha> itens;
    std::vector<Linha> parciais;
    // Passed on as the third argument of ConsolidarValoresParciais. It changes what an item
    // without fuel indicator yields: 0 in the cases with false, empty in the case with true.
    bool saida;
    QStringList esperado;
    int criados, removidos;
};

TEST(ConsolidacaoValoresParciais, TabelaDeCasos)
{
    // Items are grouped by CFOP and rate, "18" and "18,00" being the same rate. A sum stays empty
    // when no item of the group has the value, but a single zero makes it 0,00. In the third case
    // rates 0 and null fall into one group with an empty rate: 80 + 20 = 100 replaces the 999 of
    // the partial already there, so nothing is created or removed. In the fourth the partial of
    // 5949 has no item and goes, while 6102 gets a new one.
    const std::vector<CasoConsolidacao> casos = {
        {"dois itens do mesmo CFOP e aliquota somam numa parcial",
         {{"5102", {"100", "100", "18", "18", nullptr, nullptr, "10", "1"}}, {"5102", {"50,5", "50", "18,00", "9", "20", "2", nullptr, nullptr}}},
         {},
         false,
         {s("5102|150,50|150,00|18,00|27,00|20,00|2,00|10,00|1,00|0")},
         1,
         0},
        {"um CFOP com duas aliquotas da duas parciais",
         {{"5102", {"100", "100", "18", "18"}}, {"5102", {"100", "100", "12", "12"}}},
         {},
         false,
         {s("5102|100,00|100,00|18,00|18,00|-|-|-|-|0"), s("5102|100,00|100,00|12,00|12,00|-|-|-|-|0")},
         2,
         0},
        {"item de aliquota zero da parcial de aliquota vazia, mantida na validacao seguinte",
         {{"5102", {"80", nullptr, "0", nullptr}}, {"5102", {"20", nullptr, nullptr, nullptr}}},
         {{"5102", {"999", nullptr, nullptr, nullptr}}},
         false,
         {s("5102|100,00|-|-|-|-|-|-|-|0")},
         0,
         0},
        {"parcial digitada sem item e removida",
         {{"6102", {"10", "10", "7", "0,7"}}},
         {{"5949", {"5", nullptr, nullptr, nullptr}}},
         false,
         {s("6102|10,00|10,00|7,00|0,70|-|-|-|-|0")},
         1,
         1},
        {"grupo sem valor contabil fica com contabil vazio",
         {{"5102", {nullptr, "10", "18", "1,8"}}, {"5102", {nullptr, "5", "18", "0,9"}}},
         {},
         false,
         {s("5102|-|15,00|18,00|2,70|-|-|-|-|0")},
         1,
         0},
        {"um item de contabil zero da contabil zero",
         {{"5102", {"0", nullptr, nullptr, nullptr}}},
         {},
         false,
         {s("5102|0,00|-|-|-|-|-|-|-|0")},
         1,
         0},
        {"na saida sem indicador de combustivel fica vazio, com indicador o do ultimo item",
         {{"5102", {"10"}}, {"5656", {"10"}, "0"}, {"5656", {"5"}, "1"}},
         {},
         true,
         {s("5102|10,00|-|-|-|-|-|-|-|-"), s("5656|15,00|-|-|-|-|-|-|-|1")},
         2,
         0},
    };
    for (const CasoConsolidacao &c : casos) {
        // Adds the case name to any failure in this round, since all cases share the same
        // assertions.
        SCOPED_TRACE(c.nome);
        // Both datasets are built anew for each case, so no row or filter passes from one case to
        // the next.
        auto itens = itensEmMemoria();
        auto parciais = parciaisEmMemoria();
        int n = 0;
        for (const Linha &l : c.itens)
            item(*itens, ++n, l);
        for (const Linha &l : c.parciais)
            parcial(*parciais, l);
        const TResultadoConsolidacao r = ConsolidarValoresParciais(*parciais, *itens, c.saida);
        EXPECT_EQ(retrato(*parciais), c.esperado);
        // A partial that already matches a group is overwritten and counts neither as created nor
        // as removed.
        EXPECT_EQ(r.Criados, c.criados);
        EXPECT_EQ(r.Removidos, c.removidos);
        // The next validation changes nothing and removes nothing.
        const TResultadoConsolidacao outra = ConsolidarValoresParciais(*parciais, *itens, c.saida);
        // Running again over its own result must be neutral: sums are computed afresh and not
        // added to what the partial holds, and the group with an empty rate must find its own
        // partial again instead of replacing it.
        EXPECT_EQ(retrato(*parciais), c.esperado);
        EXPECT_EQ(outra.Criados + outra.Removidos, 0);
        // The items must come back without a filter, or whoever reads the buffer next would see
        // only one group of them.
        EXPECT_FALSE(itens->Filtered());
    }
}

// With an empty item buffer the partials typed by hand are kept as they are. This differs from the
// case of 5949 in the table, where items exist and a partial without any is removed. Even the null
// fuel indicator stays null here, though the same call fills in 0 when there are items.
TEST(ConsolidacaoValoresParciais, SemItensNadaMuda)
{
    auto itens = itensEmMemoria();
    auto parciais = parciaisEmMemoria();
    parcial(*parciais, {"5102", {"10", "10", "18", "1,8"}});
    const TResultadoConsolidacao r = ConsolidarValoresParciais(*parciais, *itens, false);
    EXPECT_EQ(r.Criados + r.Removidos, 0);
    EXPECT_EQ(retrato(*parciais), QStringList{s("5102|10,00|10,00|18,00|1,80|-|-|-|-|-")});
}

TEST(NumeracaoItens, MaiorNumeroMaisUmNuncaRepete)
{
    auto itens = itensEmMemoria();
    EXPECT_EQ(ProximoNumeroItem(*itens), 1);
    for (int esperado : {1, 2, 3}) {
        itens->Append();
        // The row being inserted has no number yet, and it must not disturb the reading of the
        // highest number among the posted ones.
        EXPECT_EQ(ProximoNumeroItem(*itens), esperado) << "lido com a linha nova em inserção";
        itens->FieldByName(s("TA01_NUM_ITEM")).setAsInteger(ProximoNumeroItem(*itens));
        itens->FieldByName(s("TA01_CFOP")).setAsInteger(5102);
        itens->Post();
    }
    ASSERT_TRUE(itens->Locate(s("TA01_NUM_ITEM"), FbValue(2)));
    itens->Delete();
    // Items 1 and 3 remain, so the next is 4: the gap left by 2 is not filled.
    EXPECT_EQ(ProximoNumeroItem(*itens), 4);
    ASSERT_TRUE(itens->Locate(s("TA01_NUM_ITEM"), FbValue(3)));
    itens->Delete();
    // Only item 1 remains, so the result drops to 2. The number depends on the rows present and
    // not on a count of those handed out.
    EXPECT_EQ(ProximoNumeroItem(*itens), 2);
}

// --- The incentive entry over a real period ----------------------------------------------------

class AmbienteLancamentoGIAF : public TAmbientePeriodoImportado
{
public:
    void prepara() { preparaEm("lancamento_giaf"); }
};

// The period and the data module are shared by the whole suite, while the rows of the three
// incentive tables and the in-memory note are set up again for each test.
class LancamentoQAFTeste : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ambiente = AmbienteCompartilhado<AmbienteLancamentoGIAF>::obtem(); }

    void SetUp() override
    {
        // SetUpTestSuite may leave the pointer null; stopping here keeps the helpers below from
        // dereferencing it.
        ASSERT_NE(ambiente, nullptr);
        ambiente->fixture->abre(ambiente->movimento);
        trabalho::TTransacao t(dm().sqlCon);
        // What an earlier test confirmed is still in the shared database, so each test starts by
        // clearing its period. Items go before entries and entries before the header, so no row is
        // left without its parent on the way.
        for (const char *tabela : {"T814_QAFLANCITEM", "T812_QAFLANC", "T811_QAF"})
            cmd().executa(s("DELETE FROM %1 WHERE T000_MOVIMENTO = :M").arg(QLatin1String(tabela)), {{"M", m()}});
        // The header every entry hangs from. Its sequence 7 is the value the tests expect in the
        // entry and in the link fields of the items; without this row grava() throws.
        cmd().executa(s("insert into T811_QAF (T001_SEQUENCIAL, T000_MOVIMENTO, T811_IND_GIAF) values (7, %1, 1)").arg(ambiente->movimento));
        t.confirma();
        documento = std::make_unique<TClientDataSet>(s("cdsLancNF"));
        TFieldDefs &d = documento->FieldDefs();
        for (const char *c : {"T000_MOVIMENTO", "T370_IND_OPER", "T370_IND_EMIT", "T370_NUM_DOC"})
            d.Add(QLatin1String(c), TFieldType::ftInteger);
        d.Add(s("T370_COD_PART"), TFieldType::ftString, 60);
        d.Add(s("T370_COD_MOD"), TFieldType::ftString, 2);
        d.Add(s("T370_SER"), TFieldType::ftString, 4);
        d.Add(s("T370_DT_DOC"), TFieldType::ftDate);
        for (const char *c : {"T370_VL_CONT", "T370_VL_BC_ICMS", "T370_VL_ICMS"})
            d.Add(QLatin1String(c), TFieldType::ftFMTBcd, 2).Precision = 18;
        documento->CreateDataSet();
        documento->Append();
        documento->FieldByName(s("T000_MOVIMENTO")).setAsInteger(ambiente->movimento);
        documento->FieldByName(s("T370_IND_OPER")).setAsInteger(1);
        documento->FieldByName(s("T370_IND_EMIT")).setAsInteger(0);
        documento->FieldByName(s("T370_NUM_DOC")).setAsInteger(4711);
        documento->FieldByName(s("T370_COD_PART")).setAsString(s("PART1"));
        documento->FieldByName(s("T370_COD_MOD")).setAsString(s("55"));
        documento->FieldByName(s("T370_SER")).setAsString(s("1"));
        documento->FieldByName(s("T370_DT_DOC")).setValue(FbValue(QDate(2015, 3, 10)));
        // Equals the 100 + 50 of the two items below. The entry takes its value from this field,
        // and the item values are stored apart.
        documento->FieldByName(s("T370_VL_CONT")).setAsString(s("150"));
        documento->Post();
        itens = itensEmMemoria();
        item(*itens, 1, {"5102", {"100", "100", "18", "18"}});
        item(*itens, 2, {"5102", {"50", "50", "18", "9"}});
    }

    static TDM &dm() { return ambiente->fixture->dm(); }
    static FbValue m() { return FbValue(ambiente->movimento); }
    // Created on first use and then kept for the rest of the test, always on the connection of the
    // open data module.
    trabalho::TComando &cmd()
    {
        if (!comando)
            comando = std::make_unique<trabalho::TComando>(dm().sqlCon);
        return *comando;
    }
    // Runs a query whose only parameter is the period, :M, and returns one text per row with the
    // columns joined by "|". The tests pick columns by position with section(), so the order of
    // the select list matters to them.
    QStringList linhas(const char *pSql)
    {
        QStringList out;
        cmd().linhas(QString::fromUtf8(pSql), {{"M", m()}}, [&](const TDataSet &ds) {
            QStringList l;
            for (int i = 0; i < ds.FieldCount(); ++i)
                l << (ds.Fields(i).IsNull() ? s("null") : ds.Fields(i).AsString());
            out << l.join(u'|');
        });
        return out;
    }
    // Columns by position: 0 header sequence, 1 entry increment, 2 series, 3 value. Sorted by
    // increment, so the entry written first comes first when the numbers grow.
    QStringList entradas() { return linhas("select T001_SEQUENCIAL, T002_1_INCREMENTO, T812_SER, T812_VL_CONT from T812_QAFLANC where T000_MOVIMENTO = :M order by 2"); }
    QStringList itensGravados()
    {
        // Columns by position: 0 entry increment, 1 item increment, 2 item number, 3 value. Sorted
        // by item number, so index 0 is item 1 while a single entry is stored.
        return linhas("select T002_1_INCREMENTO, T002_2_INCREMENTO, T814_NUM_ITEM, T814_VL_CONT_I from T814_QAFLANCITEM "
                      "where T000_MOVIMENTO = :M order by 3");
    }
    // Writes the current note and items and returns the increment of the entry. A new writer is
    // built on each call, so nothing kept in the object carries over to a second write. An
    // exception leaves before confirma(), which the test without header counts on.
    int grava()
    {
        TGravacaoLancamentoQAF q(dm().sqlCon, dm().GeradorChaves(), &dm().Contexto()->Tabelas());
        trabalho::TTransacao t(dm().sqlCon);
        const int inc = q.GravarLancamentoQAF(*documento, *itens);
        t.confirma();
        return inc;
    }

    static inline AmbienteLancamentoGIAF *ambiente = nullptr;
    std::unique_ptr<trabalho::TComando> comando;
    std::unique_ptr<TClientDataSet> documento, itens;
};

// The entry and its items draw their increments from the counters the layout names, those of the
// import, the forms and the posting run, and not from counters of another spelling of the tables.
TEST_F(LancamentoQAFTeste, IncrementosVemDosContadoresDoLeiaute)
{
    const TTabelas &tabelas = dm().Contexto()->Tabelas();
    const TTabela *lancamento = tabelas.getTabelaByName(s("QAFLanc"));
    const TTabela *item = tabelas.getTabelaByName(s("QAFLancItem"));
    ASSERT_TRUE(lancamento && item);
    const int mov = ambiente->movimento;
    // Sets the two counters to distinct values, so the next numbers must be 41 for the entry and
    // 71 and 72 for its items. Drawing from another counter, or mixing up the two, would show at
    // once. SetUp has removed any entry of this note; an existing one would keep its old
    // increment.
    dm().GeradorChaves().AtualizaID(leiaute::contadorPeriodo(mov, *lancamento), s("T002_1_INCREMENTO"), 40);
    dm().GeradorChaves().AtualizaID(leiaute::contadorPeriodo(mov, *item), s("T002_2_INCREMENTO"), 70);
    EXPECT_EQ(grava(), 41);
    const QStringList i = itensGravados();
    ASSERT_EQ(i.size(), 2);
    EXPECT_EQ(i[0].section(u'|', 0, 1), s("41|71"));
    EXPECT_EQ(i[1].section(u'|', 0, 1), s("41|72"));
    // The code's spelling of a table finds the same counter.
    EXPECT_EQ(leiaute::contadorPeriodo(mov, s("T812_QAFLanc"), &tabelas), leiaute::contadorPeriodo(mov, *lancamento));
    // A name the layout does not know is used as given, after the period padded with zeros to
    // seven digits: period 12 would give "0000012T999_QAFLanc".
    EXPECT_EQ(leiaute::contadorPeriodo(mov, s("T999_QAFLanc"), &tabelas), s("%1T999_QAFLanc").arg(mov, 7, 10, QLatin1Char('0')));
}

TEST_F(LancamentoQAFTeste, GravarDuasVezesAtualizaAsMesmasLinhasEPreencheOVinculo)
{
    const int inc = grava();
    ASSERT_GT(inc, 0);
    const QStringList e = entradas(), i = itensGravados();
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e[0], s("7|%1|1|150").arg(inc));
    ASSERT_EQ(i.size(), 2);
    // Writing also changes the buffer: every item receives the header sequence and the entry
    // increment.
    for (itens->First(); !itens->Eof(); itens->Next()) {
        EXPECT_EQ(itens->FieldByName(s("TA01_SEQUENCIAL8_I")).AsInteger(), 7);
        EXPECT_EQ(itens->FieldByName(s("TA01_INCREMENTO8_I")).AsInteger(), inc);
    }
    // Again, one value changed: the same rows with the new value.
    ASSERT_TRUE(itens->Locate(s("TA01_NUM_ITEM"), FbValue(2)));
    itens->Edit();
    itens->FieldByName(s("TA01_VL_CONT_I")).setAsString(s("60"));
    itens->Post();
    EXPECT_EQ(grava(), inc);
    // The entry still shows 150 although the items now add up to 160, because the document itself
    // was not changed.
    EXPECT_EQ(entradas(), e);
    const QStringList depois = itensGravados();
    ASSERT_EQ(depois.size(), 2);
    EXPECT_EQ(depois[0], i[0]);
    // Both increments and the item number are the same as before, so the row was updated in place.
    // Deleting and inserting again would have drawn a new item increment.
    EXPECT_EQ(depois[1].section(u'|', 0, 2), i[1].section(u'|', 0, 2));
    EXPECT_EQ(depois[1].section(u'|', 3), s("60"));
    // An item taken out of the buffer leaves the entry too.
    ASSERT_TRUE(itens->Locate(s("TA01_NUM_ITEM"), FbValue(1)));
    itens->Delete();
    // Writing brings the stored items in line with the buffer, removals included: only item 2 is
    // left.
    grava();
    ASSERT_EQ(itensGravados().size(), 1);
    EXPECT_EQ(itensGravados()[0].section(u'|', 2, 2), s("2"));
}

// In SQL a comparison with null is never true, so a plain equality on the series would miss the
// note's own entry and a second write would add another. All three forms of a missing series must
// find the one entry.
TEST_F(LancamentoQAFTeste, NotaSemSerieEncontraOProprioLancamento)
{
    for (const char *serie : {static_cast<const char *>(nullptr), "", "  "}) {
        SCOPED_TRACE(serie ? serie : "null");
        {
            trabalho::TTransacao t(dm().sqlCon);
            // Clears what the previous round wrote. The item buffer is not rebuilt, so from the
            // second round on its items come in with the link to an entry that no longer exists,
            // and the write has to create a new one.
            cmd().executa(s("DELETE FROM T814_QAFLANCITEM WHERE T000_MOVIMENTO = :M"), {{"M", m()}});
            cmd().executa(s("DELETE FROM T812_QAFLANC WHERE T000_MOVIMENTO = :M"), {{"M", m()}});
            t.confirma();
        }
        documento->Edit();
        poe(*documento, s("T370_SER"), serie);
        documento->Post();
        const int inc = grava();
        EXPECT_EQ(grava(), inc);
        EXPECT_EQ(entradas().size(), 1);
        TGravacaoLancamentoQAF q(dm().sqlCon, dm().GeradorChaves(), &dm().Contexto()->Tabelas());
        // The search by key alone, from a writer that has written nothing, must reach the same
        // entry.
        EXPECT_EQ(q.BuscaLancamento(TChaveLancamentoQAF::doDocumento(*documento)), std::optional<int>(inc));
    }
}

TEST_F(LancamentoQAFTeste, ExcluirLevaOLancamentoESeusItensEPoupaOutraSerie)
{
    grava();
    // The same note in series 2, written apart.
    documento->Edit();
    documento->FieldByName(s("T370_SER")).setAsString(s("2"));
    documento->Post();
    grava();
    ASSERT_EQ(entradas().size(), 2);
    ASSERT_EQ(itensGravados().size(), 4);
    // The key for the removal is built from the document as it stands, so the series goes back to
    // 1 before it is used.
    documento->Edit();
    documento->FieldByName(s("T370_SER")).setAsString(s("1"));
    documento->Post();
    TGravacaoLancamentoQAF q(dm().sqlCon, dm().GeradorChaves(), &dm().Contexto()->Tabelas());
    {
        trabalho::TTransacao t(dm().sqlCon);
        EXPECT_TRUE(q.ExcluirLancamentoQAFItens(TChaveLancamentoQAF::doDocumento(*documento), *itens));
        t.confirma();
    }
    // The removal also empties the item buffer handed to it, not only the stored rows.
    EXPECT_TRUE(itens->IsEmpty());
    const QStringList e = entradas();
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e[0].section(u'|', 2, 2), s("2"));
    EXPECT_EQ(itensGravados().size(), 2);
    trabalho::TTransacao t(dm().sqlCon);
    // The entry of series 1 is already gone, so a second removal reports false. Nothing is
    // confirmed in this transaction.
    EXPECT_FALSE(q.ExcluirLancamentoQAF(TChaveLancamentoQAF::doDocumento(*documento)));
}

TEST_F(LancamentoQAFTeste, CarregarItensTrazOsItensComOVinculo)
{
    const int inc = grava();
    // A second, empty buffer: the values and link checked below can only come from the stored
    // rows, not from what grava() left in the other one.
    auto buffer = itensEmMemoria();
    TGravacaoLancamentoQAF q(dm().sqlCon, dm().GeradorChaves(), &dm().Contexto()->Tabelas());
    // The result is the number of items loaded, which is why the repeated call further down gives
    // 0.
    EXPECT_EQ(q.CarregarItensQAF(TChaveLancamentoQAF::doDocumento(*documento), *buffer), 2);
    ASSERT_EQ(buffer->RecordCount(), 2);
    buffer->First();
    EXPECT_EQ(buffer->FieldByName(s("TA01_NUM_ITEM")).AsInteger(), 1);
    EXPECT_EQ(buffer->FieldByName(s("TA01_COD_ITEM")).AsString(), s("P1"));
    EXPECT_EQ(dec2(buffer->FieldByName(s("TA01_VL_ICMS_I"))), s("18,00"));
    EXPECT_EQ(buffer->FieldByName(s("TA01_SEQUENCIAL8_I")).AsInteger(), 7);
    EXPECT_EQ(buffer->FieldByName(s("TA01_INCREMENTO8_I")).AsInteger(), inc);
    // A buffer that holds items already is left alone.
    EXPECT_EQ(q.CarregarItensQAF(TChaveLancamentoQAF::doDocumento(*documento), *buffer), 0);
    EXPECT_EQ(buffer->RecordCount(), 2);
}

TEST_F(LancamentoQAFTeste, SemCabecalhoDoQuadroNadaEGravado)
{
    {
        trabalho::TTransacao t(dm().sqlCon);
        cmd().executa(s("DELETE FROM T811_QAF WHERE T000_MOVIMENTO = :M"), {{"M", m()}});
        t.confirma();
    }
    // The exception must reach the caller. As it skips confirma(), neither an entry nor an item
    // may be found afterwards.
    EXPECT_THROW(grava(), EDatabaseError);
    EXPECT_TRUE(entradas().isEmpty());
    EXPECT_TRUE(itensGravados().isEmpty());
}

} // namespace
} // namespace tavir::test
