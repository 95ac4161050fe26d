// The totals of the block-E documents, the substitute states and GIEF/STDA skeleton of a period,
// the incentive marks and the period maintenance operations of the main data module, over real
// database files. The columns of the GIEF/STDA, incentive and natureza tables that the test layout
// lacks, and the temporary participant table, each test database gets here.

#include "database/datamodules/tests/inicio_teste.h"
#include "database/tabela_auto_incremento.h"
#include "layout/registro_zet.h"
#include "platform/dataset/client_data_set.h"
#include "platform/firebird/fb_error.h"

#include <tuple>

using namespace tavir;
using namespace tavir::test;

namespace {

// The incentive tables are later filled with T002 increment columns that these statements do not
// list, so a statement here is not the full shape of its table. The numeric(18,2) columns are why
// totals read back from the database show two decimals and a point, as in 50.25.
const QStringList kTabelasExtras = {
    QStringLiteral("create table T121_INSCRICOESSUBSTITUTAS (T000_MOVIMENTO integer not null, T001_SEQUENCIAL integer not null, "
                   "T121_UF varchar(2), T121_IE_ST varchar(14), primary key (T000_MOVIMENTO, T001_SEQUENCIAL))"),
    QStringLiteral("create table T540_GIEFSTDADA (T000_MOVIMENTO integer not null, T001_SEQUENCIAL integer not null, "
                   "T540_VL_TOT_DA numeric(18,2), primary key (T000_MOVIMENTO, T001_SEQUENCIAL))"),
    QStringLiteral("create table T541_GIEFSTDADAUF (T000_MOVIMENTO integer not null, T001_SEQUENCIAL integer not null, "
                   "T002_1_INCREMENTO integer not null, T541_IND_SIT smallint, T541_VL_TOT_DA_ANTC numeric(18,2), "
                   "primary key (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO))"),
    QStringLiteral("create table T544_GIEFSTDAST (T000_MOVIMENTO integer not null, T001_SEQUENCIAL integer not null, "
                   "T544_IND_OPER smallint, T544_IND_EMIT smallint, T544_VL_TOT_ST_DEC numeric(18,2), T544_VL_TOT_ST_COMB numeric(18,2), "
                   "primary key (T000_MOVIMENTO, T001_SEQUENCIAL))"),
    QStringLiteral("create table T545_GIEFSTDASTUF (T000_MOVIMENTO integer not null, T001_SEQUENCIAL integer not null, "
                   "T002_1_INCREMENTO integer not null, T545_UF varchar(2), T545_IND_TP_ST smallint, T545_VL_TOT_DEC_ST numeric(18,2), "
                   "primary key (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO))"),
    QStringLiteral("create table TA02_GIEFSTDASTTOTALUF (T000_MOVIMENTO integer not null, T001_SEQUENCIAL integer not null, "
                   "T002_1_INCREMENTO integer not null, TA02_IND_OPER smallint, TA02_IND_EMIT smallint, TA02_UF varchar(2), "
                   "TA02_VL_TOT_ST_DEC numeric(18,2), TA02_VL_TOT_ST_COMB numeric(18,2), "
                   "primary key (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO))"),
    QStringLiteral("create table TA02_PARTICIPANTE_PRUMO (T000_MOVIMENTO integer not null, T001_SEQUENCIAL integer not null, "
                   "TA02_COD_PART varchar(60), TA02_UF varchar(2), primary key (T000_MOVIMENTO, T001_SEQUENCIAL))"),
    QStringLiteral("create table T115_NATUREZAOPERACAO (T000_MOVIMENTO integer not null, T001_SEQUENCIAL integer not null, "
                   "T115_COD_NAT varchar(10), primary key (T000_MOVIMENTO, T001_SEQUENCIAL))"),
    QStringLiteral("create table T819_QAFAPURACAOCALDRIMINDCP (T000_MOVIMENTO integer not null, T001_SEQUENCIAL integer not null, "
                   "T819_IND_ALT char(1), primary key (T000_MOVIMENTO, T001_SEQUENCIAL))"),
    QStringLiteral("create table T821_QAFAPURACAOCALDRIMIMPDECP (T000_MOVIMENTO integer not null, T001_SEQUENCIAL integer not null, "
                   "T821_IND_ALT char(1), primary key (T000_MOVIMENTO, T001_SEQUENCIAL))"),
    QStringLiteral("create table T822_QAFAPURACAOCALDRIMIMPFA (T000_MOVIMENTO integer not null, T001_SEQUENCIAL integer not null, "
                   "T822_IND_ALT char(1), primary key (T000_MOVIMENTO, T001_SEQUENCIAL))"),
    QStringLiteral("create table T823_QAFAPURACAOCALDRIMCD (T000_MOVIMENTO integer not null, T001_SEQUENCIAL integer not null, "
                   "T823_IND_ALT char(1), primary key (T000_MOVIMENTO, T001_SEQUENCIAL))"),
};

class ManutencaoPeriodo : public Inicio
{
protected:
    void SetUp() override
    {
        Inicio::SetUp();
        // A failed start returns here, before any of the extra schema statements is run.
        ASSERT_TRUE(inicia());
        completaEsquema(kTabelasExtras);
    }

    //! A taxpayer of the state with a period of March 2015; returns the period's number.
    int periodo(int m, const QString &uf, const QString &bloqueado = QStringLiteral("N"))
    {
        // The same number serves as taxpayer and as period, so a test can register data for
        // taxpayer 12 and expect it in period 12. The state is written both to CONTRIBUINTE and to
        // the T101 row. With m = 12 and uf = AL the period row reads (12, 12, '2015-03-01',
        // '2015-03-31', 'N').
        executa({QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, UF) values (%1, 'Atacado Sol', '%2')").arg(m).arg(uf),
                 QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, DATA_INICIAL, DATA_FINAL, MOVIMENTO_BLOQUEADO) "
                                "values (%1, %1, '2015-03-01', '2015-03-31', '%2')")
                     .arg(m)
                     .arg(bloqueado),
                 QStringLiteral("insert into T101_IDENTIFICACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T101_UF) values (%1, 1, '%2')").arg(m).arg(uf)});
        return m;
    }

    QString contador(const QString &tabela, const QString &campo)
    {
        // The table name is matched as stored, with the seven-digit period number in front, as in
        // 0000007T301_DOCNF. A counter without a row gives "sem contador", so a missing counter
        // cannot pass for one that stands at 0.
        const QStringList v = coluna(QStringLiteral("select Valor from ControleAutoIncremento where Tabela = '%1' and Campo = '%2'").arg(tabela, campo));
        return v.isEmpty() ? QStringLiteral("sem contador") : v.front();
    }

    //! Every row of the period's substitute and GIEF/STDA tables and its counters, as texts.
    QStringList estadoGief(int m)
    {
        QStringList out;
        // The period number goes into the %1 of each query. The order of these calls is the order
        // of the lines in the result, and kAlBaSe has to follow it.
        const auto junta = [&](const QString &sql) { out += coluna(sql.arg(m)); };
        junta(QStringLiteral("select 'T121 ' || T001_SEQUENCIAL || ' ' || T121_UF || ' ' || coalesce(T121_IE_ST, '-') "
                             "from T121_INSCRICOESSUBSTITUTAS where T000_MOVIMENTO = %1 order by T121_UF"));
        // Joining a null to a text gives null for the whole line, so columns that may be null are
        // wrapped in coalesce. A null total then shows as -1, which keeps it apart from a stored
        // zero.
        junta(QStringLiteral("select 'T540 ' || T001_SEQUENCIAL || ' ' || coalesce(T540_VL_TOT_DA, -1) from T540_GIEFSTDADA "
                             "where T000_MOVIMENTO = %1"));
        junta(QStringLiteral("select 'T541 ' || T002_1_INCREMENTO || ' ' || T541_IND_SIT || ' ' || T541_VL_TOT_DA_ANTC "
                             "from T541_GIEFSTDADAUF where T000_MOVIMENTO = %1 order by T002_1_INCREMENTO"));
        // A null T544_VL_TOT_ST_COMB shows up as -1.00 in the expected lines, because the
        // replacement value takes the two decimals of the column.
        junta(QStringLiteral("select 'T544 ' || T544_IND_OPER || ' ' || T544_IND_EMIT || ' ' || T544_VL_TOT_ST_DEC || ' ' "
                             "|| coalesce(T544_VL_TOT_ST_COMB, -1) from T544_GIEFSTDAST where T000_MOVIMENTO = %1"));
        junta(QStringLiteral("select 'T545 ' || T002_1_INCREMENTO || ' ' || T545_UF || ' ' || T545_IND_TP_ST || ' ' || T545_VL_TOT_DEC_ST "
                             "from T545_GIEFSTDASTUF where T000_MOVIMENTO = %1 order by T002_1_INCREMENTO"));
        junta(QStringLiteral("select 'TA02 ' || T002_1_INCREMENTO || ' ' || TA02_UF || ' ' || TA02_IND_OPER || ' ' || TA02_IND_EMIT || ' ' "
                             "|| TA02_VL_TOT_ST_DEC || ' ' || coalesce(TA02_VL_TOT_ST_COMB, -1) from TA02_GIEFSTDASTTOTALUF "
                             "where T000_MOVIMENTO = %1 order by T002_1_INCREMENTO"));
        // Counter names start with the period number padded to seven digits, so period 12 is found
        // by the prefix 0000012. The fixed width keeps period 7 (0000007) from matching the
        // counters of period 70 (0000070).
        junta(QStringLiteral("select Tabela || ' ' || Campo || ' ' || Valor from ControleAutoIncremento "
                             "where Tabela starting with lpad(%1, 7, '0') order by Tabela, Campo"));
        return out;
    }

    static QStringList linhasDe(std::initializer_list<const char *> linhas)
    {
        // The literals go through QLatin1String, so these expected texts have to stay within
        // Latin-1.
        QStringList out;
        for (const char *l : linhas)
            out.append(QLatin1String(l));
        return out;
    }
};

// --- Entry-header totals -----------------------------------------------------------------------

class TotaisE020 : public ManutencaoPeriodo
{
protected:
    void SetUp() override
    {
        ManutencaoPeriodo::SetUp();
        // The period has to exist and be the current one in the application context before the
        // header set is opened. Only the header gets an Open here; nota appends details straight
        // after appending a header.
        periodo(12, QStringLiteral("AL"));
        dm->ContextoAplicacao()->DadosMovimento().Movimento = 12;
        doc = dm->FindClientDataSet(QStringLiteral("cdsLANCNF"));
        det = dm->FindClientDataSet(QStringLiteral("cdsLANCNFVALORPARCIAL"));
        ASSERT_NE(doc, nullptr);
        ASSERT_NE(det, nullptr);
        doc->Open();
    }

    static void poe(TDataSet &ds, const char *campo, const char *valor)
    {
        // A null pointer clears the field, which is not the same as writing "0": the tests tell a
        // null header value from a zero one. Values are written with a decimal comma, as in
        // "10,01".
        if (valor)
            ds.FieldByName(QLatin1String(campo)).setAsString(QLatin1String(valor));
        else
            ds.FieldByName(QLatin1String(campo)).Clear();
    }

    // A note with the header values and one detail per accounting value (bases and taxes given).
    void nota(std::initializer_list<std::pair<const char *, const char *>> cabecalho, std::initializer_list<const char *> contabeis)
    {
        // The header is appended but not posted, so the caller can run CalcularE020 on the record
        // while it is still being edited and post it afterwards. Reading the stored values before
        // that Post would miss them.
        doc->Append();
        for (const auto &[c, v] : cabecalho)
            poe(*doc, c, v);
        // Counting up from 5101 gives each detail of the note its own CFOP.
        int cfop = 5101;
        for (const char *v : contabeis) {
            det->Append();
            // The temporary byte array lives until the end of this statement, which covers the
            // whole call that reads its text.
            poe(*det, "T371_CFOP", QByteArray::number(cfop++).constData());
            poe(*det, "T371_VL_CONT_P", v);
            // The base equals the accounting value and the tax is a fixed 17, so three details of
            // 100 must bring the header to a base of 300.00 and a tax of 51.00.
            poe(*det, "T371_VL_BC_ICMS_P", v);
            poe(*det, "T371_VL_ICMS_P", "17");
            poe(*det, "T371_VL_ISNT_IPI_P", "0");
            det->Post();
        }
    }

    // The stored values of a detail column, in order of the details.
    QStringList detalhes(const char *campo)
    {
        // The query has no filter on period or note, so the result is exact only while a single
        // note is stored. The values come from the database and show a decimal point, whereas
        // AsString on a field gives a decimal comma.
        return coluna(QStringLiteral("select %1 from T371_LANCNFVALORPARCIAL order by T002_1_INCREMENTO").arg(QLatin1String(campo)));
    }
    // Takes the first row of the header table, so a note must have been posted before this is
    // called.
    QString cabecalho(const char *campo) { return coluna(QStringLiteral("select %1 from T370_LANCNF").arg(QLatin1String(campo))).front(); }

    TClientDataSet *doc = nullptr;
    TClientDataSet *det = nullptr;
};

TEST_F(TotaisE020, TheHeaderTotalIsSplitByAccountingValueWithTheRemainderOnTheLastDetail)
{
    dm->ContextoAplicacao()->DadosIdentificacao().IND_IPI = QLatin1Char('0');
    nota({{"T370_VL_CONT", "300"}, {"T370_VL_OP_ISS", "100"}, {"T370_VL_ISNT_ICMS", "20"}, {"T370_VL_OUT_ICMS", "0,02"},
          {"T370_VL_ISNT_IPI", "10,01"}, {"T370_VL_OUT_IPI", nullptr}},
         {"100", "100", "100"});
    // Passing true has the exempt and other values split along with the ISS value; the later test
    // that passes false expects those details to stay null.
    dm->CalcularE020(*doc, det, true);
    doc->Post();
    // Each detail but the last gets total × its value / header value, rounded to cents: 100 × 100
    // / 300 = 33.33. The last takes what is left, 100 - 66.66 = 33.34, so the shares add up to the
    // header exactly.
    EXPECT_EQ(detalhes("T371_VL_OP_ISS_P"), linhasDe({"33.33", "33.33", "33.34"}));
    // The remainder can also be the smaller share: 20 / 3 rounds up to 6.67 twice, which leaves 20
    // - 13.34 = 6.66.
    EXPECT_EQ(detalhes("T371_VL_ISNT_ICMS_P"), linhasDe({"6.67", "6.67", "6.66"}));
    // 0,0066... rounds to 0,01 twice, so the last detail is left with nothing: null.
    EXPECT_EQ(detalhes("T371_VL_OUT_ICMS_P"), linhasDe({"0.01", "0.01", "nulo"}));
    // 10.01 / 3 is 3.3366..., rounded to 3.34 twice, so the last detail gets 10.01 - 6.68 = 3.33.
    EXPECT_EQ(detalhes("T371_VL_ISNT_IPI_P"), linhasDe({"3.34", "3.34", "3.33"}));
    // A null header value is passed on as null to all the details, not as zero.
    EXPECT_EQ(detalhes("T371_VL_OUT_IPI_P"), linhasDe({"nulo", "nulo", "nulo"}));
    // The header sums the details up.
    EXPECT_EQ(cabecalho("T370_VL_BC_ICMS"), QStringLiteral("300.00"));
    EXPECT_EQ(cabecalho("T370_VL_ICMS"), QStringLiteral("51.00"));
    // nota fills no substitution tax and no IPI base in the details, and a sum over nulls leaves
    // the header null where a zero would claim a value.
    EXPECT_EQ(cabecalho("T370_VL_ICMS_ST"), QStringLiteral("nulo"));
    EXPECT_EQ(cabecalho("T370_VL_BC_IPI"), QStringLiteral("nulo"));
}

TEST_F(TotaisE020, UnevenSharesAreRoundedAsDecimalsNotAsBinaryFractions)
{
    // 10,05 × 50 / 200 is exactly 2,5125 and 1,15 × 1 / 2 exactly 0,575: both round up.
    nota({{"T370_VL_CONT", "200"}, {"T370_VL_OP_ISS", "10,05"}}, {"50", "150"});
    dm->CalcularE020(*doc, det, false);
    doc->Post();
    // At two decimals 2.5125 becomes 2.51, and the last detail takes 10.05 - 2.51 = 7.54.
    EXPECT_EQ(detalhes("T371_VL_OP_ISS_P"), linhasDe({"2.51", "7.54"}));
    doc->Append();
    poe(*doc, "T370_VL_CONT", "2");
    poe(*doc, "T370_VL_OP_ISS", "1,15");
    // These details are built by hand with nothing but an accounting value, since the split needs
    // only that and the header values.
    det->Append();
    poe(*det, "T371_VL_CONT_P", "1");
    det->Post();
    det->Append();
    poe(*det, "T371_VL_CONT_P", "1");
    det->Post();
    dm->CalcularE020(*doc, det, false);
    // The note posted before has two details of its own, so a count of 2 shows that the set holds
    // just those of the current header.
    EXPECT_EQ(det->RecordCount(), 2);
    det->First();
    // 0.575 has to give 0,58 and leave 0,57. As a binary double 1.15 lies slightly below its
    // decimal value, so half of it would round down and the two shares would come out swapped.
    EXPECT_EQ(det->FieldByName(QStringLiteral("T371_VL_OP_ISS_P")).AsString(), QStringLiteral("0,58"));
    det->Next();
    EXPECT_EQ(det->FieldByName(QStringLiteral("T371_VL_OP_ISS_P")).AsString(), QStringLiteral("0,57"));
    // The second note is read from the open data set and dropped without being stored.
    doc->Cancel();
}

TEST_F(TotaisE020, IssOnlyZeroValuesBlockedPeriodsAndNotesWithoutValueLeaveWhatTheyShould)
{
    // ISS only: the ICMS totals of the header stay as typed; a zero ISS value becomes null.
    nota({{"T370_VL_CONT", "300"}, {"T370_VL_OP_ISS", "0"}, {"T370_VL_BC_ICMS", "999"}, {"T370_VL_ISNT_ICMS", "30"}},
         {"100", "200"});
    // With false only the ISS column is worked out: the 30 of T370_VL_ISNT_ICMS is not split, and
    // the typed base of 999 survives although the details add up to 300.
    dm->CalcularE020(*doc, det, false);
    doc->Post();
    EXPECT_EQ(detalhes("T371_VL_OP_ISS_P"), linhasDe({"nulo", "nulo"}));
    EXPECT_EQ(detalhes("T371_VL_ISNT_ICMS_P"), linhasDe({"nulo", "nulo"}));
    EXPECT_EQ(cabecalho("T370_VL_BC_ICMS"), QStringLiteral("999.00"));

    // A blocked period and a note without accounting value leave the details untouched.
    for (const bool bloqueado : {true, false}) {
        // The blocked pass has to come first. It proves that the header keeps 999.00; the second
        // pass, not blocked but with an accounting value of 0, then sums the header up to 300.00
        // while still leaving the details alone. In the reverse order the header would already
        // hold 300.00 before the blocked case ran.
        doc->Edit();
        poe(*doc, "T370_VL_OP_ISS", "50");
        poe(*doc, "T370_VL_CONT", bloqueado ? "300" : "0");
        dm->ContextoAplicacao()->DadosMovimento().MovimentoBloqueado = bloqueado;
        dm->CalcularE020(*doc, det, true);
        doc->Post();
        // The streamed flag tells which of the two passes failed.
        EXPECT_EQ(detalhes("T371_VL_OP_ISS_P"), linhasDe({"nulo", "nulo"})) << bloqueado;
        EXPECT_EQ(cabecalho("T370_VL_BC_ICMS"), bloqueado ? QStringLiteral("999.00") : QStringLiteral("300.00")) << bloqueado;
    }
}

// The in-memory header and details of the other documents: their arithmetic needs no table.
class TotaisOutros : public ManutencaoPeriodo
{
protected:
    static void define(TClientDataSet &cds, std::initializer_list<const char *> valores, std::initializer_list<const char *> textos)
    {
        // The size of 2 limits the value fields to two decimals, so a share written to them is
        // held in cents just as in a numeric(18,2) column.
        for (const char *c : valores)
            cds.FieldDefs().Add(QLatin1String(c), TFieldType::ftFMTBcd, 2).Precision = 18;
        for (const char *c : textos)
            cds.FieldDefs().Add(QLatin1String(c), TFieldType::ftString, 10);
        // The data set is created from the definitions, so every field has to be added before this
        // call.
        cds.CreateDataSet();
    }
    static void linha(TClientDataSet &cds, std::initializer_list<std::pair<const char *, const char *>> valores)
    {
        // Fields that are not named stay null, which the tests use for header values that were not
        // given.
        cds.Append();
        for (const auto &[c, v] : valores)
            cds.FieldByName(QLatin1String(c)).setAsString(QLatin1String(v));
        cds.Post();
    }
    static QStringList valores(TClientDataSet &cds, const char *campo)
    {
        QStringList out;
        // The walk leaves the data set past its last row, so a caller that needs a certain record
        // has to move there again. In-memory values read back without trailing zeros and with a
        // comma, as "30" or "3,33".
        for (cds.First(); !cds.Eof(); cds.Next())
            out.append(cds.FieldByName(QLatin1String(campo)).IsNull() ? QStringLiteral("nulo") : cds.FieldByName(QLatin1String(campo)).AsString());
        return out;
    }
};

TEST_F(TotaisOutros, ConsumerInvoiceZReductionAndSupplyNoteTotals)
{
    TClientDataSet cfop;
    cfop.FieldDefs().Add(QStringLiteral("CFOP"), TFieldType::ftInteger);
    cfop.FieldDefs().Add(QStringLiteral("COP"), TFieldType::ftString, 10);
    cfop.CreateDataSet();
    for (const auto &[c, cop] : {std::pair{5102, "VP"}, std::pair{5405, "VT"}}) {
        cfop.Append();
        cfop.FieldByName(QStringLiteral("CFOP")).setAsInteger(c);
        cfop.FieldByName(QStringLiteral("COP")).setAsString(QLatin1String(cop));
        cfop.Post();
    }
    // The module gets a bare pointer to a data set that lives on this test's stack, so it is set
    // back to null at the end. Only EXPECTs are used in between, so a failed check does not skip
    // that step.
    dm->mdtCFOP = &cfop;

    // E050 with a header without ICMS base: every detail but the last gets 0.
    TClientDataSet cab050, det050;
    define(cab050, {"T372_VL_CONT", "T372_VL_BC_ICMS", "T372_VL_ISNT_ICMS", "T372_VL_OUT_ICMS"}, {"T372_COP"});
    define(det050, {"T373_VL_CONT_P", "T373_VL_ISNT_ICMS_P", "T373_VL_OUT_ICMS_P"}, {"T373_CFOP"});
    linha(cab050, {{"T372_VL_CONT", "90"}, {"T372_VL_BC_ICMS", "0"}, {"T372_VL_ISNT_ICMS", "30"}});
    for (const char *v : {"30", "60"})
        linha(det050, {{"T373_VL_CONT_P", v}, {"T373_CFOP", "5405"}});
    // The calculation writes T372_COP into the header, so the record has to be in edit state. It
    // is not posted afterwards, which is why the next header values can be set without another
    // Edit.
    cab050.Edit();
    dm->CalcularE050(cab050, det050);
    EXPECT_EQ(cab050.FieldByName(QStringLiteral("T372_COP")).AsString(), QStringLiteral("VT"));
    // The first detail gets 0, and the last one the remainder, 30 - 0 = 30.
    EXPECT_EQ(valores(det050, "T373_VL_ISNT_ICMS_P"), linhasDe({"0", "30"}));
    // T372_VL_OUT_ICMS was not given, so the last detail takes over the null while the first still
    // gets its 0.
    EXPECT_EQ(valores(det050, "T373_VL_OUT_ICMS_P"), linhasDe({"0", "nulo"}));
    // With a base the split follows the accounting values, without r2 but at the field's decimals.
    cab050.FieldByName(QStringLiteral("T372_VL_BC_ICMS")).setAsString(QStringLiteral("90"));
    cab050.FieldByName(QStringLiteral("T372_VL_OUT_ICMS")).setAsString(QStringLiteral("10"));
    dm->CalcularE050(cab050, det050);
    // With the base filled in, the first detail gets 30 × 30 / 90 = 10 and the last 30 - 10 = 20.
    // The 10 of the other column splits the same way into 3,33 and 6,67.
    EXPECT_EQ(valores(det050, "T373_VL_ISNT_ICMS_P"), linhasDe({"10", "20"}));
    EXPECT_EQ(valores(det050, "T373_VL_OUT_ICMS_P"), linhasDe({"3,33", "6,67"}));

    // E060: CFOP 5102 base 100, tax 17; 5405 base 50.
    TClientDataSet cab060, det060;
    define(cab060, {"T374_GT_INI", "T374_GT_FIN", "T374_VL_BRT", "T374_VL_LIQ", "T374_VL_CANC_ICMS", "T374_VL_DESC_ICMS",
                    "T374_VL_ACMO_ICMS", "T374_VL_OP_ISS", "T374_VL_BC_ICMS", "T374_VL_ICMS", "T374_VL_ST"},
           {});
    define(det060, {"T375_VL_BC_ICMS_P", "T375_VL_ICMS_P"}, {"T375_CFOP"});
    linha(cab060, {{"T374_GT_INI", "1000"}, {"T374_GT_FIN", "1180,50"}, {"T374_VL_CANC_ICMS", "10"}, {"T374_VL_DESC_ICMS", "5"},
                   {"T374_VL_ACMO_ICMS", "2"}, {"T374_VL_OP_ISS", "15,50"}});
    linha(det060, {{"T375_CFOP", "5102"}, {"T375_VL_BC_ICMS_P", "100"}, {"T375_VL_ICMS_P", "17"}});
    linha(det060, {{"T375_CFOP", "5405"}, {"T375_VL_BC_ICMS_P", "50"}, {"T375_VL_ICMS_P", "3"}});
    cab060.Edit();
    dm->CalcularE060(cab060, det060);
    const auto em060 = [&](const char *c) { return cab060.FieldByName(QLatin1String(c)).AsString(); };
    // The gross value is the difference of the two running totals, 1180.50 - 1000 = 180.5.
    EXPECT_EQ(em060("T374_VL_BRT"), QStringLiteral("180,5"));
    // Net is gross less cancellations, discounts and ISS plus the surcharge: 180.5 - 10 - 5 + 2 -
    // 15.5 = 152.
    EXPECT_EQ(em060("T374_VL_LIQ"), QStringLiteral("152"));
    // Only the CFOP 5102 detail counts towards base and tax. The base of 50 under 5405 goes to
    // T374_VL_ST instead, and its tax of 3 is in none of the totals.
    EXPECT_EQ(em060("T374_VL_BC_ICMS"), QStringLiteral("100"));
    EXPECT_EQ(em060("T374_VL_ICMS"), QStringLiteral("17"));
    EXPECT_EQ(em060("T374_VL_ST"), QStringLiteral("50"));

    // E100: a header without accounting value gives the whole to the last detail instead of
    // dividing by zero; with one the split goes by it.
    TClientDataSet cab100, det100;
    define(cab100, {"T378_VL_CONT", "T378_VL_OP_ISS", "T378_VL_ICMS_ST", "T378_VL_ISNT_ICMS", "T378_VL_OUT_ICMS"},
           {"T378_IND_OPER", "T378_COP"});
    define(det100, {"T379_VL_CONT_P", "T379_VL_OP_ISS_P", "T379_VL_ICMS_ST_P", "T379_VL_ISNT_ICMS_P", "T379_VL_OUT_ICMS_P"},
           {"T379_CFOP"});
    linha(cab100, {{"T378_VL_CONT", "0"}, {"T378_VL_OP_ISS", "9"}, {"T378_VL_OUT_ICMS", "1"}, {"T378_IND_OPER", "1"}});
    linha(det100, {{"T379_CFOP", "5102"}, {"T379_VL_CONT_P", "1"}});
    linha(det100, {{"T379_CFOP", "5405"}, {"T379_VL_CONT_P", "2"}});
    cab100.Edit();
    dm->CalcularE100(cab100, det100);
    // The header came in with "1", so the calculation itself sets this indicator to "0".
    EXPECT_EQ(cab100.FieldByName(QStringLiteral("T378_IND_OPER")).AsString(), QStringLiteral("0"));
    // The COP is that of the first detail: 5102 gives VP, while the 5405 of the last detail would
    // give VT.
    EXPECT_EQ(cab100.FieldByName(QStringLiteral("T378_COP")).AsString(), QStringLiteral("VP"));
    EXPECT_EQ(valores(det100, "T379_VL_OP_ISS_P"), linhasDe({"0", "9"}));
    cab100.FieldByName(QStringLiteral("T378_VL_CONT")).setAsString(QStringLiteral("3"));
    dm->CalcularE100(cab100, det100);
    // The split now goes by the accounting values 1 and 2 over a header of 3: 9 × 1 / 3 = 3, and
    // the last detail gets 6.
    EXPECT_EQ(valores(det100, "T379_VL_OP_ISS_P"), linhasDe({"3", "6"}));
    EXPECT_EQ(valores(det100, "T379_VL_OUT_ICMS_P"), linhasDe({"0,33", "0,67"}));
    // The header's T378_VL_ICMS_ST is null, yet both details get 0; in E050 a null header value
    // left the last detail null.
    EXPECT_EQ(valores(det100, "T379_VL_ICMS_ST_P"), linhasDe({"0", "0"}));

    // A CFOP the list does not hold leaves the COP as it was.
    det100.First();
    det100.Edit();
    det100.FieldByName(QStringLiteral("T379_CFOP")).setAsString(QStringLiteral("6949"));
    det100.Post();
    // The first detail now holds a CFOP missing from the list. The result staying VP also shows
    // that the search does not move on to the second detail, whose 5405 is listed as VT.
    dm->CalcularE100(cab100, det100);
    EXPECT_EQ(cab100.FieldByName(QStringLiteral("T378_COP")).AsString(), QStringLiteral("VP"));
    dm->mdtCFOP = nullptr;
}

// --- Substitute states and GIEF/STDA -------------------------------------------------------------

class UFsSubstitutas : public ManutencaoPeriodo
{
protected:
    void SetUp() override
    {
        ManutencaoPeriodo::SetUp();
        m = periodo(12, QStringLiteral("AL"));
        // The inscription for BA has a blank at either end on purpose: the expected T121 row holds
        // 123456789 without them.
        executa({QStringLiteral("insert into INSCRICOESSUBSTITUTAS (CONTRIBUINTE, UF, IE_ST) values (12, 'BA', ' 123456789 ')"),
                 QStringLiteral("insert into INSCRICOESSUBSTITUTAS (CONTRIBUINTE, UF, IE_ST) values (12, 'SE', '271234563')")});
    }
    int m = 0;
};

// The taxpayer's own state AL has no T121 row, but it comes first in T545 and TA02. T545 holds one
// row per state for each type 0 to 3, so three states give 12 rows. The last lines are counters,
// each at the highest key given out: 2, 12 and 3. T540, T541 and T544 have rows here but no
// counter line.
const QStringList kAlBaSe = {
    QStringLiteral("T121 1 BA 123456789"), QStringLiteral("T121 2 SE 271234563"), QStringLiteral("T540 1 0.00"),
    QStringLiteral("T541 1 0 0.00"),       QStringLiteral("T541 2 1 0.00"),       QStringLiteral("T541 3 2 0.00"),
    QStringLiteral("T541 4 3 0.00"),       QStringLiteral("T544 1 0 0.00 -1.00"), QStringLiteral("T545 1 AL 0 0.00"),
    QStringLiteral("T545 2 AL 1 0.00"),    QStringLiteral("T545 3 AL 2 0.00"),    QStringLiteral("T545 4 AL 3 0.00"),
    QStringLiteral("T545 5 BA 0 0.00"),    QStringLiteral("T545 6 BA 1 0.00"),    QStringLiteral("T545 7 BA 2 0.00"),
    QStringLiteral("T545 8 BA 3 0.00"),    QStringLiteral("T545 9 SE 0 0.00"),    QStringLiteral("T545 10 SE 1 0.00"),
    QStringLiteral("T545 11 SE 2 0.00"),   QStringLiteral("T545 12 SE 3 0.00"),   QStringLiteral("TA02 1 AL 1 0 0.00 0.00"),
    QStringLiteral("TA02 2 BA 1 0 0.00 0.00"), QStringLiteral("TA02 3 SE 1 0 0.00 0.00"),
    QStringLiteral("0000012T121_INSCRICOESSUBSTITUTAS T001_SEQUENCIAL 2"),
    QStringLiteral("0000012T545_GIEFSTDASTUF T002_1_INCREMENTO 12"),
    QStringLiteral("0000012TA02_GIEFSTDASTTOTALUF T002_1_INCREMENTO 3"),
};

TEST_F(UFsSubstitutas, ARebuildRunTwiceGivesTheSameRowsAndKeys)
{
    dm->ImportarDadosUFsSubstitutas(m);
    EXPECT_EQ(estadoGief(m), kAlBaSe);
    // The counters are part of the comparison, so the second run must reuse the existing keys, not
    // delete the rows and draw new ones.
    dm->ImportarDadosUFsSubstitutas(m);
    EXPECT_EQ(estadoGief(m), kAlBaSe);

    // The fuel totals follow the type-3 substitution rows.
    executa({QStringLiteral("update T545_GIEFSTDASTUF set T545_VL_TOT_DEC_ST = 50.25 where T545_UF = 'BA' and T545_IND_TP_ST = 3"),
             QStringLiteral("update T545_GIEFSTDASTUF set T545_VL_TOT_DEC_ST = 10 where T545_UF = 'AL' and T545_IND_TP_ST = 0")});
    // The amounts are 10 for AL under type 0 and 50.25 for BA under type 3, so each total shows by
    // its value which rows went into it. Both module calls run before the state is read.
    dm->AtualizarDadosG620(m);
    dm->ImportarDadosUFsSubstitutas(m);
    const QStringList depois = estadoGief(m);
    // G620's declared total leaves the fuels out, as the layout sums its G625 lines.
    EXPECT_TRUE(depois.contains(QStringLiteral("T544 1 0 10.00 50.25"))) << depois.join(QLatin1Char('\n')).toStdString();
    // Unlike the T544 total, the declared total of a state in TA02 includes its type-3 amount: BA
    // has 50.25 in both columns, and AL has 10.00 declared and 0.00 for fuel.
    EXPECT_TRUE(depois.contains(QStringLiteral("TA02 2 BA 1 0 50.25 50.25")));
    EXPECT_TRUE(depois.contains(QStringLiteral("TA02 1 AL 1 0 10.00 0.00")));
}

// A database written while these rebuilds kept their counters under another spelling of the
// table names holds those counters still: a state that comes in later takes a key above both
// counters, whichever is higher, and neither counter goes down.
TEST_F(UFsSubstitutas, ANewStateDrawsAboveTheCounterOfTheOldSpelling)
{
    // Names that differ only in letter case are two separate rows in ControleAutoIncremento, since
    // Tabela is compared as text. Each entry pairs the two spellings of one counter.
    struct Contador
    {
        const char *antigo;
        const char *atual;
        const char *campo;
    };
    const Contador t121{"0000012T121_InscricoesSubstitutas", "0000012T121_INSCRICOESSUBSTITUTAS", "T001_SEQUENCIAL"};
    const Contador ta02{"0000012TA02_GIEFSTDASTTotalUF", "0000012TA02_GIEFSTDASTTOTALUF", "T002_1_INCREMENTO"};
    struct Caso
    {
        const char *nome;
        // The counters the database holds (0: none): T121 old and new, TA02 old and new.
        int t121Antigo, t121Atual, ta02Antigo, ta02Atual;
        // The keys of the new state's rows.
        int chaveT121, chaveTA02;
    };
    // The expected key is the higher of the two counters plus one. In the first case T121 gets
    // max(2, 0) + 1 = 3 and TA02 max(3, 0) + 1 = 4; in the last, max(1, 5) + 1 = 6 and max(2, 6) +
    // 1 = 7.
    const Caso casos[] = {
        {"only the old counters", 2, 0, 3, 0, 3, 4},
        {"the old counters above the new ones", 2, 1, 3, 2, 3, 4},
        {"the new counters above the old ones", 1, 5, 2, 6, 6, 7},
    };
    // This local lambda hides the fixture's method of the same name. It returns the text of the
    // query, not the value, and coluna runs it.
    const auto contador = [](const Contador &c, bool antigo) {
        return QStringLiteral("select Valor from ControleAutoIncremento where Tabela = '%1' and Campo = '%2'")
            .arg(QLatin1String(antigo ? c.antigo : c.atual), QLatin1String(c.campo));
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case starts over: the state PE of the case before, the rows with drawn keys and all
        // counters of the period go, including those under the old spelling, which share the
        // prefix. The rebuild then has to produce the known keys from 1 on.
        executa({QStringLiteral("delete from INSCRICOESSUBSTITUTAS where UF = 'PE'"),
                 QStringLiteral("delete from T121_INSCRICOESSUBSTITUTAS"),
                 QStringLiteral("delete from T545_GIEFSTDASTUF"), QStringLiteral("delete from TA02_GIEFSTDASTTOTALUF"),
                 QStringLiteral("delete from ControleAutoIncremento where Tabela starting with '0000012'")});
        dm->ImportarDadosUFsSubstitutas(m);
        ASSERT_EQ(estadoGief(m), kAlBaSe);
        // Only the T121 and TA02 counters are replaced. The T545 counter stays at 12, so the rows
        // of the new state there go on from the existing ones.
        QStringList comandos{QStringLiteral("delete from ControleAutoIncremento where Tabela in ('%1', '%2')")
                                 .arg(QLatin1String(t121.atual), QLatin1String(ta02.atual))};
        // A value of 0 writes no row at all, so the case covers a missing counter and not one that
        // stands at zero.
        for (const auto &[cont, antigo, valor] :
             {std::tuple{&t121, true, c.t121Antigo}, std::tuple{&t121, false, c.t121Atual},
              std::tuple{&ta02, true, c.ta02Antigo}, std::tuple{&ta02, false, c.ta02Atual}})
            if (valor > 0)
                comandos << QStringLiteral(
                                "insert into ControleAutoIncremento (Tabela, Campo, Valor) values ('%1', '%2', %3)")
                                .arg(QLatin1String(antigo ? cont->antigo : cont->atual), QLatin1String(cont->campo))
                                .arg(valor);
        // The new state is registered last, after the rebuild that set up the known rows, so the
        // next rebuild has to draw keys for PE alone.
        comandos << QStringLiteral(
            "insert into INSCRICOESSUBSTITUTAS (CONTRIBUINTE, UF, IE_ST) values (12, 'PE', '032141840')");
        executa(comandos);

        // A key drawn from the lower counter would hit an existing row: with the new counter at 1,
        // T121 would ask for key 2, which SE holds.
        ASSERT_NO_THROW(dm->ImportarDadosUFsSubstitutas(m));
        const QStringList estado = estadoGief(m);
        EXPECT_TRUE(estado.contains(QStringLiteral("T121 %1 PE 032141840").arg(c.chaveT121)))
            << estado.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(estado.contains(QStringLiteral("TA02 %1 PE 1 0 0.00 0.00").arg(c.chaveTA02)))
            << estado.join(QLatin1Char('\n')).toStdString();
        // The rows that were there keep their keys.
        EXPECT_TRUE(estado.contains(QStringLiteral("T121 2 SE 271234563")));
        EXPECT_TRUE(estado.contains(QStringLiteral("TA02 3 SE 1 0 0.00 0.00")));
        // The old counters stay where they were; the new ones stand at the keys drawn.
        EXPECT_EQ(coluna(contador(t121, true)), QStringList{QString::number(c.t121Antigo)});
        EXPECT_EQ(coluna(contador(ta02, true)), QStringList{QString::number(c.ta02Antigo)});
        // The current counter ends at the key just drawn even if it had no row before, so the next
        // draw starts from there.
        EXPECT_EQ(coluna(contador(t121, false)), QStringList{QString::number(c.chaveT121)});
        EXPECT_EQ(coluna(contador(ta02, false)), QStringList{QString::number(c.chaveTA02)});
    }
}

TEST_F(UFsSubstitutas, AStateLeavesUnlessItsGenerationWasTransmitted)
{
    dm->ImportarDadosUFsSubstitutas(m);
    // SE is no longer registered but has a generation with a transmission, so it stays. BA has
    // neither and has to leave every table.
    executa({QStringLiteral("delete from INSCRICOESSUBSTITUTAS where UF in ('BA', 'SE')"),
             QStringLiteral("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, UF) values (1, 12, 'SE')"),
             QStringLiteral("insert into TRANSMISSAO (CODIGO_TRANSMISSAO, CODIGO_GERACAO) values (1, 1)")});
    dm->ImportarDadosUFsSubstitutas(m);
    const QStringList depois = estadoGief(m);
    EXPECT_EQ(coluna(QStringLiteral("select T121_UF from T121_INSCRICOESSUBSTITUTAS order by 1")), QStringList{QStringLiteral("SE")});
    // AL remains because it is the state of the period's own taxpayer, which the substitute
    // registrations do not govern.
    EXPECT_EQ(coluna(QStringLiteral("select distinct T545_UF from T545_GIEFSTDASTUF order by 1")),
              (QStringList{QStringLiteral("AL"), QStringLiteral("SE")}));
    EXPECT_EQ(coluna(QStringLiteral("select TA02_UF from TA02_GIEFSTDASTTOTALUF order by 1")),
              (QStringList{QStringLiteral("AL"), QStringLiteral("SE")}));
    // The rows that stay keep their keys.
    EXPECT_TRUE(depois.contains(QStringLiteral("T121 2 SE 271234563")));
    // BA held keys 5 to 8. That gap is left open: the last SE row is still number 12 and has not
    // moved down.
    EXPECT_TRUE(depois.contains(QStringLiteral("T545 12 SE 3 0.00")));
    EXPECT_TRUE(depois.contains(QStringLiteral("TA02 3 SE 1 0 0.00 0.00")));
}

TEST_F(UFsSubstitutas, ABlockedPeriodIsLeftUntouched)
{
    periodo(13, QStringLiteral("AL"), QStringLiteral("S"));
    // The rows are chosen so that either call would leave a trace: a rebuild would bring in BA,
    // and a recalculation would carry the 7 of the type-3 row into the T544 totals.
    executa({QStringLiteral("insert into INSCRICOESSUBSTITUTAS (CONTRIBUINTE, UF, IE_ST) values (13, 'BA', '123456789')"),
             QStringLiteral("insert into T544_GIEFSTDAST (T000_MOVIMENTO, T001_SEQUENCIAL, T544_IND_OPER, T544_IND_EMIT, "
                            "T544_VL_TOT_ST_DEC) values (13, 1, 1, 0, 0)"),
             QStringLiteral("insert into T545_GIEFSTDASTUF (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T545_UF, "
                            "T545_IND_TP_ST, T545_VL_TOT_DEC_ST) values (13, 1, 1, 'AL', 3, 7)")});
    dm->ImportarDadosUFsSubstitutas(13);
    dm->AtualizarDadosG620(13);
    // The null total still reads as -1.00, there is no row for BA, and no counter was created for
    // period 13.
    EXPECT_EQ(estadoGief(13), (QStringList{QStringLiteral("T544 1 0 0.00 -1.00"), QStringLiteral("T545 1 AL 3 7.00")}));
}

TEST_F(UFsSubstitutas, AKeyAlreadyTakenByAnotherStateIsRaisedAndNothingIsWritten)
{
    // Rows written outside the key generator hold the keys the counters hand out next; the
    // state whose row would take one must not silently lose it.
    struct Caso
    {
        const char *linha;
        const char *uf;
    } casos[] = {
        {"insert into T545_GIEFSTDASTUF (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T545_UF, T545_IND_TP_ST, "
         "T545_VL_TOT_DEC_ST) values (12, 1, 1, 'SE', 0, 0)",
         "UF AL"},
        {"insert into TA02_GIEFSTDASTTOTALUF (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, TA02_IND_OPER, TA02_IND_EMIT, "
         "TA02_UF, TA02_VL_TOT_ST_DEC, TA02_VL_TOT_ST_COMB) values (12, 1, 1, 1, 0, 'SE', 0, 0)",
         "UF AL"},
    };
    for (const Caso &c : casos) {
        // With rows and counters gone, the next key is 1 for both tables, and the inserted row
        // gives exactly that key to SE. The T544 row is written by "update or insert" so that the
        // statement works whether or not an earlier pass left one.
        executa({QStringLiteral("delete from T545_GIEFSTDASTUF"), QStringLiteral("delete from TA02_GIEFSTDASTTOTALUF"),
                 QStringLiteral("delete from ControleAutoIncremento where Tabela starting with '0000012'"),
                 QStringLiteral("update or insert into T544_GIEFSTDAST (T000_MOVIMENTO, T001_SEQUENCIAL, T544_IND_OPER, T544_IND_EMIT, "
                                "T544_VL_TOT_ST_DEC) values (12, 1, 1, 0, 0) matching (T000_MOVIMENTO, T001_SEQUENCIAL)"),
                 QLatin1String(c.linha)});
        const QStringList antes = estadoGief(12);
        try {
            dm->ImportarDadosUFsSubstitutas(m);
            // Reached only if the rebuild finishes without an error, which would mean that the
            // clash went unnoticed.
            ADD_FAILURE() << "no error for " << c.linha;
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(e.isUniqueViolation()) << e.message().toStdString();
            // The message has to name the state whose row could not be written. That is AL, the
            // first to draw a key, and not SE, which holds it.
            EXPECT_TRUE(e.message().contains(QLatin1String(c.uf))) << e.message().toStdString();
        }
        // The rebuild must end its own transaction when it fails, or the next statements would run
        // inside it.
        EXPECT_FALSE(dm->sqlCon.InTransaction());
        // Only the counters moved: the period's rows are as they were.
        QStringList linhas = estadoGief(12);
        linhas.removeIf([](const QString &l) { return l.startsWith(QLatin1String("0000012")); });
        QStringList esperado = antes;
        esperado.removeIf([](const QString &l) { return l.startsWith(QLatin1String("0000012")); });
        // The comparison also covers T121, so substitute rows written before the clash have to be
        // undone too.
        EXPECT_EQ(linhas, esperado) << c.linha;
    }
}

TEST_F(UFsSubstitutas, IncentiveMarksAndGiafRowsAreClearedTableByTable)
{
    // The marked rows stand under the period's QAF and its apuração, as the layout relates them.
    QStringList linhas;
    for (const int mov : {12, 13})
        linhas << QStringLiteral("insert into T811_QAF (T000_MOVIMENTO, T001_SEQUENCIAL) values (%1, 1)").arg(mov)
               << QStringLiteral("insert into T815_QAFAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO) values (%1, 1, 1)")
                      .arg(mov);
    // T821 is filled before T822 because T822 refers to it through the foreign key that is dropped
    // further down.
    for (const char *t : {"T819_QAFAPURACAOCALDRIMINDCP", "T821_QAFAPURACAOCALDRIMIMPDECP", "T822_QAFAPURACAOCALDRIMIMPFA",
                          "T823_QAFAPURACAOCALDRIMCD"}) {
        const QString tabela = QLatin1String(t);
        // Rows of T822 sit one level deeper and need a fourth increment. For T822 the statement
        // ends in "T002_3_INCREMENTO, T822_IND_ALT) values (12, 1, 1, 1, 1, 'S')"; for the others
        // the extra column and its 1 are left out.
        const bool filhaDaT821 = tabela.startsWith(QLatin1String("T822"));
        for (const int mov : {12, 13})
            linhas.append(QStringLiteral("insert into %1 (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, %2%3_IND_ALT) "
                                         "values (%4, 1, 1, 1, %5'S')")
                              .arg(tabela, filhaDaT821 ? QStringLiteral("T002_3_INCREMENTO, ") : QString(), tabela.left(4))
                              .arg(mov)
                              .arg(filhaDaT821 ? QStringLiteral("1, ") : QString()));
    }
    executa(linhas);
    // Gives eight marks, two for each table in the order T819, T821, T822, T823: the period number
    // followed by the mark, or by "-" for null.
    const auto marcas = [&] {
        return coluna(QStringLiteral("select T000_MOVIMENTO || coalesce(T819_IND_ALT, '-') from T819_QAFAPURACAOCALDRIMINDCP union all "
                                     "select T000_MOVIMENTO || coalesce(T821_IND_ALT, '-') from T821_QAFAPURACAOCALDRIMIMPDECP union all "
                                     "select T000_MOVIMENTO || coalesce(T822_IND_ALT, '-') from T822_QAFAPURACAOCALDRIMIMPFA union all "
                                     "select T000_MOVIMENTO || coalesce(T823_IND_ALT, '-') from T823_QAFAPURACAOCALDRIMCD"))
            .join(QLatin1Char(' '));
    };
    // AjustaTabelasCaldrimCA takes no period, so it works on the current one from the context;
    // DesbloquearGIAF gets the period as an argument.
    dm->ContextoAplicacao()->DadosMovimento().Movimento = 12;
    EXPECT_TRUE(dm->AjustaTabelasCaldrimCA(283));
    // The argument 283 clears the marks of T821 and T822 to null and leaves those of T819 and
    // T823. Period 13 must keep every S throughout.
    EXPECT_EQ(marcas(), QStringLiteral("12S 13S 12- 13S 12- 13S 12S 13S"));
    dm->DesbloquearGIAF(12);
    // Unlocking writes N into T819, T821 and T822, even where the mark was null, and does not
    // touch T823.
    EXPECT_EQ(marcas(), QStringLiteral("12N 13S 12N 13S 12N 13S 12S 13S"));
    EXPECT_TRUE(dm->AjustaTabelasCaldrimCA(0));
    // The argument 0 clears all four tables of the period, T823 included.
    EXPECT_EQ(marcas(), QStringLiteral("12- 13S 12- 13S 12- 13S 12- 13S"));
    // A missing table is shown, not raised.
    executa({QStringLiteral("alter table T822_QAFAPURACAOCALDRIMIMPFA drop constraint FK_T821_T822"),
             QStringLiteral("drop table T821_QAFAPURACAOCALDRIMIMPDECP")});
    mensagens.clear();
    EXPECT_NO_THROW(dm->DesbloquearGIAF(12));
    // Exactly one error text is expected, and the ASSERT also protects the front() call below from
    // an empty list.
    ASSERT_EQ(textos(TTipoMensagem::Erro).size(), 1);
    EXPECT_TRUE(textos(TTipoMensagem::Erro).front().startsWith(QLatin1String("Erro: ")));

    // GIAF rows: the tables of the records under G020 and 8001, named by the layout and checked.
    TContextoZET contexto;
    // The table name is put together from the alias and the name, so T819 and
    // QAFAPURACAOCALDRIMINDCP stand for T819_QAFAPURACAOCALDRIMINDCP. The id and the parent id
    // decide whether the record belongs to the GIAF.
    const auto registro = [&](const char *id, const char *pai, const char *apelido, const char *nome) {
        TRegistroZET *r = contexto.Registros().add();
        r->setId(QLatin1String(id));
        r->IdPai = QLatin1String(pai);
        r->ApelidoTabela = QLatin1String(apelido);
        r->NomeTabela = QLatin1String(nome);
    };
    registro("8005", "8001", "T819", "QAFAPURACAOCALDRIMINDCP");
    registro("8010", "8001", "T822", "QAFAPURACAOCALDRIMIMPFA");
    registro("E020", "E001", "T370", "LANCNF");
    // Records 8005 and 8010 hang under 8001, so their rows for period 12 go, while those of period
    // 13 stay. E020 is under E001 and is no GIAF record.
    dm->ExcluirGIAF(contexto, 12);
    EXPECT_EQ(coluna(QStringLiteral("select T000_MOVIMENTO from T819_QAFAPURACAOCALDRIMINDCP union all "
                                    "select T000_MOVIMENTO from T822_QAFAPURACAOCALDRIMIMPFA")),
              (QStringList{QStringLiteral("13"), QStringLiteral("13")}));
    registro("8020", "8001", "T823", "QAFAPURACAOCALDRIMCD where 1 = 1 or T000_MOVIMENTO");
    // A record whose name is more than a plain table name makes the whole call fail. The counts
    // below show that nothing was deleted, not even from the tables of the valid records
    // registered before it.
    EXPECT_THROW(dm->ExcluirGIAF(contexto, 13), EDatabaseError);
    EXPECT_EQ(coluna(QStringLiteral("select count(*) from T823_QAFAPURACAOCALDRIMCD")), QStringList{QStringLiteral("2")});
    EXPECT_EQ(coluna(QStringLiteral("select count(*) from T819_QAFAPURACAOCALDRIMINDCP")), QStringList{QStringLiteral("1")});
}

// --- Period maintenance -----------------------------------------------------------------------------

TEST_F(ManutencaoPeriodo, KeyCountersFollowRowsWrittenOutsideTheKeyGenerator)
{
    // The numbers 7 and 70 are alike on purpose: 0000007 and 0000070 must not be taken for the
    // same period.
    periodo(7, QStringLiteral("BA"));
    periodo(70, QStringLiteral("BA"));
    dm->ContextoAplicacao()->DadosMovimento().Movimento = 7;
    TTabelaAutoIncremento &g = dm->GeradorChaves();
    // One counter is set above its rows (50, while the highest key is 42) and the next one below
    // them (5, while the highest is 9), so the update has to move one down and the other up.
    g.AtualizaID(QStringLiteral("0000007T301_DOCNF"), QStringLiteral("T001_SEQUENCIAL"), 50);
    g.AtualizaID(QStringLiteral("0000007T370_LANCNF"), QStringLiteral("T001_SEQUENCIAL"), 5);
    g.AtualizaID(QStringLiteral("0000007T110_PARTICIPANTE"), QStringLiteral("T110_COD_PART"), 1040);
    g.AtualizaID(QStringLiteral("0000070T301_DOCNF"), QStringLiteral("T001_SEQUENCIAL"), 80);
    // The field name holds SQL text instead of a column. The update must neither run it nor change
    // this counter: it stays at 3 and MOVIMENTO keeps its two rows.
    g.AtualizaID(QStringLiteral("0000007T301_DOCNF"), QStringLiteral("T001_SEQUENCIAL) from MOVIMENTO; --"), 3);
    QStringList linhas;
    for (const int s : {1, 17, 42})
        linhas.append(QStringLiteral("insert into T301_DOCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T301_NUM_DOC) values (7, %1, %1)").arg(s));
    for (const int s : {3, 9})
        linhas.append(QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T370_NUM_DOC) values (7, %1, %1)").arg(s));
    linhas.append(QStringLiteral("insert into T301_DOCNF (T000_MOVIMENTO, T001_SEQUENCIAL) values (70, 80)"));
    linhas.append(QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART) values (7, 1, '1041')"));
    linhas.append(QStringLiteral("insert into TA02_PARTICIPANTE_PRUMO (T000_MOVIMENTO, T001_SEQUENCIAL, TA02_COD_PART) values (7, 1, '1141')"));
    // The same code in another period does not count.
    linhas.append(QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART) values (70, 1, '1241')"));
    executa(linhas);

    dm->update_autoIncremento(7);
    EXPECT_EQ(contador(QStringLiteral("0000007T301_DOCNF"), QStringLiteral("T001_SEQUENCIAL")), QStringLiteral("42"));
    EXPECT_EQ(contador(QStringLiteral("0000007T370_LANCNF"), QStringLiteral("T001_SEQUENCIAL")), QStringLiteral("9"));
    // The codes 1041 and 1141 are taken, one in T110_PARTICIPANTE and the other in the temporary
    // participant table, so the counter moves on in steps of 100 to 1241.
    EXPECT_EQ(contador(QStringLiteral("0000007T110_PARTICIPANTE"), QStringLiteral("T110_COD_PART")), QStringLiteral("1241"));
    EXPECT_EQ(contador(QStringLiteral("0000070T301_DOCNF"), QStringLiteral("T001_SEQUENCIAL")), QStringLiteral("80"));
    EXPECT_EQ(contador(QStringLiteral("0000007T301_DOCNF"), QStringLiteral("T001_SEQUENCIAL) from MOVIMENTO; --")), QStringLiteral("3"));
    // This counter was not set up above, so the update creates it. Unlike the others, its name has
    // an underscore after the period number.
    EXPECT_EQ(contador(QStringLiteral("0000007_T115_NATUREZAOPERACAO"), QStringLiteral("T115_COD_NAT")), QStringLiteral("1"));
    EXPECT_EQ(coluna(QStringLiteral("select count(*) from MOVIMENTO")), QStringList{QStringLiteral("2")});
    // The next rows of the period take free keys.
    EXPECT_EQ(g.NextID(QStringLiteral("0000007T370_LANCNF"), QStringLiteral("T001_SEQUENCIAL")), 10);
    // The counter holds the last key used, so after 42 the next one is 43.
    EXPECT_EQ(g.NextID(QStringLiteral("0000007T301_DOCNF"), QStringLiteral("T001_SEQUENCIAL")), 43);

    // A free code stays; a code in use grows by hundreds.
    int codigo = 1042;
    // The code is passed by reference and changed in place. The flag goes with the form of the
    // table name: true for one that carries the period number in front, false for the bare name,
    // where the period has to come from the context set above.
    dm->validaIncremento(codigo, QStringLiteral("0000007T110_PARTICIPANTE"), true, QStringLiteral("T110_COD_PART"));
    EXPECT_EQ(codigo, 1042);
    codigo = 1041;
    dm->validaIncremento(codigo, QStringLiteral("T110_PARTICIPANTE"), false, QStringLiteral("T110_COD_PART"));
    EXPECT_EQ(codigo, 1241);
}

TEST_F(ManutencaoPeriodo, ThePeriodFolderIsNamedByNumberAndEndMonth)
{
    periodo(12, QStringLiteral("BA"));
    // Period 13 has no dates, so its folder is named by the number alone.
    executa({QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE) values (13, 12)")});
    // The rows were written by direct statements, so the data set is closed and opened again to
    // see them.
    dm->cdsMovimento.Close();
    dm->cdsMovimento.Open();
    // The folder is worked out from the current row of cdsMovimento, so each check first moves to
    // its period.
    ASSERT_TRUE(dm->cdsMovimento.Locate(QStringLiteral("MOVIMENTO"), FbValue(12)));
    // The suffix is year and month of the end date: 2015-03-31 gives 201503.
    EXPECT_EQ(dm->DefinirCaminhoDadosDoMovimento(), pastas.dados + QStringLiteral("/Dados/12_201503"));
    ASSERT_TRUE(dm->cdsMovimento.Locate(QStringLiteral("MOVIMENTO"), FbValue(13)));
    EXPECT_EQ(dm->DefinirCaminhoDadosDoMovimento(), pastas.dados + QStringLiteral("/Dados/13"));
    executa({QStringLiteral("delete from T101_IDENTIFICACAO"), QStringLiteral("delete from MOVIMENTO")});
    dm->cdsMovimento.Close();
    dm->cdsMovimento.Open();
    // With no period there is no current row to take a number from, and the call raises an error
    // instead of returning a path.
    EXPECT_THROW(dm->DefinirCaminhoDadosDoMovimento(), EDatabaseError);
}

TEST_F(ManutencaoPeriodo, StateInscriptionLengthsAndDummyInscriptions)
{
    // The last entry lists inputs that must give 0: a foreign or unknown code, a state in lower
    // case and a single letter. The lookup is therefore sensitive to case.
    const std::pair<int, const char *> tabela[] = {
        {8, "RJ"},
        {9, "AL AM AP BA CE DV ES GO MA MS MT PA PB PE PI RN RR SC SE TO"},
        {10, "PR RS"},
        {12, "SP"},
        {13, "AC DF MG"},
        {14, "RO"},
        {0, "EX XX rj R"},
    };
    int estados = 0;
    for (const auto &[tamanho, ufs] : tabela)
        for (const QString &uf : QString::fromLatin1(ufs).split(QLatin1Char(' '))) {
            EXPECT_EQ(TDM::TamMaxIE(uf), tamanho) << uf.toStdString();
            // The comparison adds 1 for each code with a length, so the entries with 0 do not
            // count: 1 + 20 + 2 + 1 + 3 + 1 = 28.
            estados += tamanho > 0;
        }
    EXPECT_EQ(TDM::TamMaxIE(QString()), 0);
    // Every state of the federation and the DF, and DV.
    EXPECT_EQ(estados, 28);

    // An inscription counts as dummy when it is a single digit repeated to exactly the state's
    // length. Nine ones pass for BA, but eight or ten do not, nor do nine letters. For an unknown
    // state the length is 0, and even an empty text is not a dummy.
    const struct
    {
        const char *ie;
        const char *uf;
        bool falsa;
    } casos[] = {
        {"111111111", "BA", true},   {"11111111", "BA", false},   {"00000000", "RJ", true},   {"999999999999", "SP", true},
        {"111111112", "BA", false},  {"AAAAAAAAA", "BA", false},  {"111111111", "XX", false}, {"", "XX", false},
        {"77777777777777", "RO", true}, {"1111111111", "BA", false},
    };
    for (const auto &c : casos)
        EXPECT_EQ(TDM::IEFake(QLatin1String(c.ie), QLatin1String(c.uf)), c.falsa) << c.ie << " " << c.uf;
}

TEST_F(ManutencaoPeriodo, ProfileDatesTransmissionStatesAndPendingCalculations)
{
    // The month comes from the start date and the year from the end date. From 2014-12-15 to
    // 2015-01-10 therefore gives December 2015, the whole month. February 2016 ends on the 29th
    // because the real length of the month is used.
    const struct
    {
        QDate inicio, fim, novoInicio, novoFim;
    } datas[] = {
        {QDate(2015, 3, 1), QDate(2015, 3, 31), QDate(2015, 3, 1), QDate(2015, 3, 31)},
        {QDate(2014, 12, 15), QDate(2015, 1, 10), QDate(2015, 12, 1), QDate(2015, 12, 31)},
        {QDate(2016, 2, 10), QDate(2016, 2, 11), QDate(2016, 2, 1), QDate(2016, 2, 29)},
    };
    for (const auto &d : datas) {
        // The dates are passed by reference and overwritten, so copies keep the table of cases
        // intact.
        QDate i = d.inicio, f = d.fim;
        TDM::AjustaDataPerfil(i, f);
        EXPECT_EQ(i, d.novoInicio);
        EXPECT_EQ(f, d.novoFim);
    }

    periodo(12, QStringLiteral("AL"));
    periodo(13, QStringLiteral("AL"), QStringLiteral("S"));
    // Period 14 is inserted without a blocked flag, so it stands for a null flag, next to N in 12
    // and S in 13.
    executa({QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, EXEC_CA) values (14, 12, 'N')"),
             QStringLiteral("update MOVIMENTO set EXEC_CA = 'N'"),
             QStringLiteral("insert into T121_INSCRICOESSUBSTITUTAS (T000_MOVIMENTO, T001_SEQUENCIAL, T121_UF, T121_IE_ST) "
                            "values (12, 1, 'BA', '123456789')")});
    dm->ContextoAplicacao()->DadosMovimento().Movimento = 12;
    // Until the function that gives a state's mechanism is set, the answer is false.
    EXPECT_FALSE(dm->TemTransmViaWS(QStringLiteral("W")));
    dm->MecanismoTransmissaoUF = [](const QString &uf) { return uf == QLatin1String("BA") ? QStringLiteral("W") : QStringLiteral("T"); };
    // W is found through the substitute state BA and T through the taxpayer's own state AL, so
    // both sources are searched. R belongs to neither.
    EXPECT_TRUE(dm->TemTransmViaWS(QStringLiteral("W")));
    EXPECT_TRUE(dm->TemTransmViaWS(QStringLiteral("T")));
    EXPECT_FALSE(dm->TemTransmViaWS(QStringLiteral("R")));

    EXPECT_FALSE(dm->VerificarDadosTransmissao());
    executa({QStringLiteral("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, UF) values (1, 12, 'AL')")});
    // A generation alone is not enough; the answer turns true only when a transmission refers to
    // it.
    EXPECT_FALSE(dm->VerificarDadosTransmissao());
    executa({QStringLiteral("insert into TRANSMISSAO (CODIGO_TRANSMISSAO, CODIGO_GERACAO) values (1, 1)")});
    EXPECT_TRUE(dm->VerificarDadosTransmissao());

    // Only periods whose blocked flag is exactly "N" are marked; the current one stays current.
    dm->cdsMovimento.Close();
    dm->cdsMovimento.Open();
    // The current row is put on a blocked period that must not be marked, so the check that it
    // stays current also shows that the run returns to it.
    ASSERT_TRUE(dm->cdsMovimento.Locate(QStringLiteral("MOVIMENTO"), FbValue(13)));
    EXPECT_TRUE(dm->ExecCATodosMovimentos());
    EXPECT_EQ(dm->cdsMovimento.FieldByName(QStringLiteral("MOVIMENTO")).AsInteger(), 13);
    // Only 12 is marked. 13 is blocked and 14 has a null flag, which does not count as "N".
    EXPECT_EQ(coluna(QStringLiteral("select MOVIMENTO || EXEC_CA from MOVIMENTO order by 1")),
              (QStringList{QStringLiteral("12S"), QStringLiteral("13N"), QStringLiteral("14N")}));
    // The marked period carries the checksum of its new values.
    EXPECT_EQ(coluna(QStringLiteral("select MOVIMENTO || ' ' || coalesce(char_length(CHECKREG), 0) from MOVIMENTO order by 1")),
              (QStringList{QStringLiteral("12 8"), QStringLiteral("13 0"), QStringLiteral("14 0")}));
}

TEST_F(ManutencaoPeriodo, CpfAndForeignParticipantsOfLoadedDocuments)
{
    periodo(12, QStringLiteral("AL"));
    executa({QStringLiteral("update CONTRIBUINTE set CPF = '12345678909'"), QStringLiteral("update T101_IDENTIFICACAO set T101_CPF = '12345678909'")});
    dm->update_CPF_TAVIR(12, -1, true);
    // The call leaves both data sets closed, so code that uses them afterwards has to open them
    // again.
    EXPECT_FALSE(dm->cdsMovimento.Active());
    EXPECT_FALSE(dm->cdsContribuinte.Active());
    EXPECT_EQ(coluna(QStringLiteral("select CPF from CONTRIBUINTE")), QStringList{QStringLiteral("12345678909")});
    // With false the CPF is cleared to null in the taxpayer and in the period's identification;
    // with true it was kept.
    dm->update_CPF_TAVIR(12, -1, false);
    EXPECT_EQ(coluna(QStringLiteral("select coalesce(CPF, 'nulo') from CONTRIBUINTE")), QStringList{QStringLiteral("nulo")});
    EXPECT_EQ(coluna(QStringLiteral("select T101_CPF from T101_IDENTIFICACAO")), QStringList{QStringLiteral("nulo")});

    // A loaded document of a foreign partner takes the registered participant of its note.
    const QString doc = QStringLiteral("0, 1, '01', '00', '1', '4711', '2015-03-10'");
    executa({QStringLiteral("insert into TA02_PARTICIPANTE_PRUMO (T000_MOVIMENTO, T001_SEQUENCIAL, TA02_COD_PART, TA02_UF) "
                            "values (12, 1, 'TMP1', 'EX')"),
             QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, T110_UF) values (12, 1, 'EXT9', 'EX')"),
             QStringLiteral("insert into T301_DOCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T301_COD_PART, T301_IND_OPER, T301_IND_EMIT, "
                            "T301_COD_MOD, T301_COD_SIT, T301_SER, T301_NUM_DOC, T301_DT_DOC) values (12, 1, 'TMP1', %1)")
                 .arg(doc),
             QStringLiteral("insert into T301_DOCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T301_COD_PART, T301_IND_OPER, T301_IND_EMIT, "
                            "T301_COD_MOD, T301_COD_SIT, T301_SER, T301_NUM_DOC, T301_DT_DOC) values (12, 2, 'TMP1', "
                            "0, 1, '01', '00', '1', '4712', '2015-03-10')"),
             QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T370_COD_PART, T370_IND_OPER, T370_IND_EMIT, "
                            "T370_COD_MOD, T370_COD_SIT, T370_SER, T370_NUM_DOC, T370_DT_DOC) values (12, 1, 'EXT9', %1)")
                 .arg(doc)});
    std::vector<std::pair<int, int>> progresso;
    dm->AjustarParticipanteEX(12, [&](int p, int m) { progresso.emplace_back(p, m); });
    // The first document takes EXT9 from the note with the same number. The second has nothing to
    // match and keeps TMP1.
    EXPECT_EQ(coluna(QStringLiteral("select T301_COD_PART from T301_DOCNF order by T001_SEQUENCIAL")),
              (QStringList{QStringLiteral("EXT9"), QStringLiteral("TMP1")}));
    // The temporary participants of the period are emptied at the end, even though the second
    // document still carries the code TMP1.
    EXPECT_EQ(coluna(QStringLiteral("select count(*) from TA02_PARTICIPANTE_PRUMO")), QStringList{QStringLiteral("0")});
    ASSERT_FALSE(progresso.empty());
    // Progress starts at 0 of 2 and ends at 2 of 2, so the document left unchanged counts as
    // handled too.
    EXPECT_EQ(progresso.front(), std::make_pair(0, 2));
    EXPECT_EQ(progresso.back(), std::make_pair(2, 2));
}

} // namespace
