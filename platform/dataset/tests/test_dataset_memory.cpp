// Client datasets in memory: values and their checks, states and events, moving, bookmarks,
// Locate, index order, filters, master-detail, the change log and the dataset file.

#include "platform/firebird/fb_error.h"
#include "tools/testsupport/print_qt.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/data_set_file_reader.h"
#include "platform/dataset/data_set_file_writer.h"
#include "platform/dataset/data_set_table_model.h"
#include "platform/dataset/filter_expression.h"
#include "platform/errors/errors.h"
#include "tools/testsupport/test_support.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace tavir;

namespace {

// A dataset with one field of every kind the program uses.
void defineAllKinds(TClientDataSet &ds)
{
    // The order of these calls fixes the field indexes. TEXTO comes first, so it is index 0, and
    // the callers that mark Items(0) as required depend on that.
    TFieldDefs &d = ds.FieldDefs();
    d.Add(QStringLiteral("TEXTO"), TFieldType::ftString, 10);
    d.Add(QStringLiteral("MEMO"), TFieldType::ftMemo);
    d.Add(QStringLiteral("CURTO"), TFieldType::ftSmallint);
    d.Add(QStringLiteral("INTEIRO"), TFieldType::ftInteger);
    d.Add(QStringLiteral("PALAVRA"), TFieldType::ftWord);
    d.Add(QStringLiteral("LONGO"), TFieldType::ftLargeint);
    d.Add(QStringLiteral("LOGICO"), TFieldType::ftBoolean);
    d.Add(QStringLiteral("REAL"), TFieldType::ftFloat);
    d.Add(QStringLiteral("MOEDA"), TFieldType::ftCurrency);
    // The 2 is the number of decimals and Precision the total of digits, so DECIMAL takes 13 whole
    // digits and 2 decimals: 1234567890123,45 fits and 12345678901234,5 does not.
    TFieldDef &bcd = d.Add(QStringLiteral("DECIMAL"), TFieldType::ftFMTBcd, 2);
    bcd.Precision = 15;
    d.Add(QStringLiteral("DATA"), TFieldType::ftDate);
    d.Add(QStringLiteral("HORA"), TFieldType::ftTime);
    d.Add(QStringLiteral("MOMENTO"), TFieldType::ftDateTime);
    d.Add(QStringLiteral("BYTES"), TFieldType::ftBlob);
    d.Add(QStringLiteral("BCD"), TFieldType::ftBCD, 4);
    d.Add(QStringLiteral("SELO"), TFieldType::ftTimeStamp);
}

// The dataset of every kind (its first field required) with pLinhas rows: a numbered text, the memo
// pMemo gives the row, a decimal on four rows of five, a real and a timestamp.
template <typename Memo>
void preencheTodosOsTipos(TClientDataSet &ds, int pLinhas, Memo pMemo)
{
    defineAllKinds(ds);
    // The flag has to be set between the definitions and CreateDataSet, because CreateDataSet
    // makes the fields from the definitions.
    ds.FieldDefs().Items(0).Required = true;
    ds.CreateDataSet();
    for (int i = 0; i < pLinhas; ++i) {
        ds.Append();
        // TEXTO takes 10 characters. "linha " uses six of them, so row numbers up to 9999 fit; a
        // larger pLinhas would make this assignment throw.
        ds.FieldByName(QStringLiteral("TEXTO")).setAsString(QStringLiteral("linha %1").arg(i));
        ds.FieldByName(QStringLiteral("MEMO")).setAsString(pMemo(i));
        // Rows 0, 5, 10 and so on keep DECIMAL null. The others cross zero: row 6 holds 6006 -
        // 7000 = -994, which is -9.94, and row 7 holds 7, which is 0.07.
        if (i % 5)
            ds.FieldByName(QStringLiteral("DECIMAL")).setAsBCD(FbNumeric{qint64(i) * 1001 - 7000, 2});
        ds.FieldByName(QStringLiteral("REAL")).setAsFloat(i / 3.0);
        // The remainders keep each part in its range whatever the row count: days 1 to 28, hours 0
        // to 23, milliseconds 0 to 999. Row 30 gets 3 March at 06:05:00.030.
        ds.FieldByName(QStringLiteral("SELO")).setValue(FbValue::timestamp(QDate(2024, 3, 1 + i % 28), QTime(i % 24, 5, 0, i % 1000)));
        // Fields not assigned above, such as CURTO or BYTES, go in as null, so each row mixes
        // nulls with values.
        ds.Post();
    }
}

// Notas: ID, MODELO (texto), OPER (inteiro), VALOR (decimal 2).
class Notas : public ::testing::Test
{
protected:
    // Runs before each Notas test. The five rows come in through Append and Post, so they stand in
    // the change log as inserts until a test calls MergeChangeLog. Row 4 has a null VALOR and row
    // 5 a null NOME, which the searches and filters on nulls depend on.
    void SetUp() override
    {
        // ID is the one required field. A test that adds a row must give it an ID, directly or in
        // OnNewRecord, or Post throws.
        ds.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger, 0, true);
        ds.FieldDefs().Add(QStringLiteral("MODELO"), TFieldType::ftString, 2);
        ds.FieldDefs().Add(QStringLiteral("OPER"), TFieldType::ftInteger);
        ds.FieldDefs().Add(QStringLiteral("VALOR"), TFieldType::ftFMTBcd, 2);
        ds.FieldDefs().Add(QStringLiteral("NOME"), TFieldType::ftString, 30);
        ds.CreateDataSet();
        add(1, u"01", 0, u"10.50", u"Ana");
        add(2, u"55", 1, u"20.00", u"bruno");
        add(3, u"55", 0, u"7.25", u"Carla");
        add(4, u"04", 1, nullptr, u"DANIEL");
        add(5, u"01", 1, u"99.99", nullptr);
    }

    // Adds one row at the end and posts it. A nullptr for valor or nome leaves that field
    // unassigned and so null, which is not the same as an empty text. The amounts are written with
    // a point here and read back with a comma: u"7.25" becomes "7,25".
    void add(int id, const char16_t *modelo, int oper, const char16_t *valor, const char16_t *nome)
    {
        ds.Append();
        ds.FieldByName(QStringLiteral("ID")).setAsInteger(id);
        ds.FieldByName(QStringLiteral("MODELO")).setAsString(QString::fromUtf16(modelo));
        ds.FieldByName(QStringLiteral("OPER")).setAsInteger(oper);
        if (valor)
            ds.FieldByName(QStringLiteral("VALOR")).setAsString(QString::fromUtf16(valor));
        if (nome)
            ds.FieldByName(QStringLiteral("NOME")).setAsString(QString::fromUtf16(nome));
        ds.Post();
    }

    // Walks the current view from the first row and collects the IDs, so the result reflects the
    // active index and filter. The walk moves the cursor: a changed row still in edit or insert
    // gets posted, an unchanged new one is dropped, and scroll events fire. An empty view gives an
    // empty list.
    QList<int> ids()
    {
        QList<int> out;
        // Taken before First, which would otherwise lose the caller's position.
        const TBookmark here = ds.GetBookmark();
        ds.First();
        while (!ds.Eof()) {
            out.append(ds.FieldByName(QStringLiteral("ID")).AsInteger());
            ds.Next();
        }
        // GotoBookmark throws when the row is gone, so the cursor goes back only if the bookmark
        // still stands.
        if (ds.BookmarkValid(here))
            ds.GotoBookmark(here);
        return out;
    }

    // The name is part of the error texts: the bad filter test expects a message that begins with
    // "cdsNotas:".
    TClientDataSet ds{QStringLiteral("cdsNotas")};
};

} // namespace

// --- Values ----------------------------------------------------------------------------------

TEST(DataSetValues, EveryKindKeepsWhatIsStored)
{
    TClientDataSet ds(QStringLiteral("cdsTipos"));
    defineAllKinds(ds);
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName(QStringLiteral("TEXTO")).setAsString(QStringLiteral("Ação"));
    ds.FieldByName(QStringLiteral("MEMO")).setAsString(QStringLiteral("linha 1\nlinha 2"));
    // The lowest value of a signed 16-bit integer; one less is refused, as the next test shows.
    ds.FieldByName(QStringLiteral("CURTO")).setAsInteger(-32768);
    // Blanks around a number are ignored when the text is converted.
    ds.FieldByName(QStringLiteral("INTEIRO")).setAsString(QStringLiteral(" 123456 "));
    ds.FieldByName(QStringLiteral("PALAVRA")).setAsInteger(65535);
    // This is 2^53 + 1, which a double cannot hold. If the value passed through floating point it
    // would come back as 9007199254740992.
    ds.FieldByName(QStringLiteral("LONGO")).setAsLargeInt(9007199254740993LL);
    ds.FieldByName(QStringLiteral("LOGICO")).setAsString(QStringLiteral("True"));
    // A comma is the decimal separator in text. The result is compared below with the literal 0.1
    // without tolerance, so the conversion must give the nearest double.
    ds.FieldByName(QStringLiteral("REAL")).setAsString(QStringLiteral("0,1"));
    ds.FieldByName(QStringLiteral("MOEDA")).setAsString(QStringLiteral("1234,5678"));
    // The double nearest to 1.005 lies slightly below it, so rounding its binary value to two
    // decimals would give 1.00. Expecting 101 with scale 2 pins the rounding to the decimal
    // digits.
    ds.FieldByName(QStringLiteral("DECIMAL")).setAsFloat(1.005);
    ds.FieldByName(QStringLiteral("DATA")).setAsString(QStringLiteral("29/02/2024"));
    ds.FieldByName(QStringLiteral("HORA")).setAsString(QStringLiteral("13:45:10"));
    ds.FieldByName(QStringLiteral("MOMENTO")).setAsString(QStringLiteral("31/12/2023 23:59:58"));
    // The length is given because the data starts with a zero byte; read as a C string it would be
    // empty.
    ds.FieldByName(QStringLiteral("BYTES")).setAsBytes(QByteArray("\x00\xff\x10", 3));
    ds.Post();

    EXPECT_EQ(ds.FieldByName(QStringLiteral("TEXTO")).AsString(), QStringLiteral("Ação"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("CURTO")).AsInteger(), -32768);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("INTEIRO")).AsInteger(), 123456);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("LONGO")).AsLargeInt(), 9007199254740993LL);
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("LOGICO")).AsBoolean());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("REAL")).AsFloat(), 0.1);
    // Money and decimals are exact: no binary floating point on the way.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("MOEDA")).AsCurrency().scaled, 12345678);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("MOEDA")).AsString(), QStringLiteral("1234,5678"));
    // 1.005 as the user means it (15 significant digits), rounded half away from zero.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("DECIMAL")).AsBCD(), (FbNumeric{101, 2}));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("DECIMAL")).AsString(), QStringLiteral("1,01"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("DATA")).AsDateTime(), format::encodeDate(2024, 2, 29));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("HORA")).AsString(), QStringLiteral("13:45:10"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("MOMENTO")).AsString(), QStringLiteral("31/12/2023 23:59:58"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("BYTES")).AsBytes(), QByteArray("\x00\xff\x10", 3));
    // A memo is held as text, not as bytes, even though a blob field stands in the same set of
    // kinds.
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("MEMO")).Value().type() == FbValue::Type::Text);
}

// Each case writes one value that must be refused and then compares the field with what it held
// before. Two error classes are told apart: text that cannot be read as the field's kind gives
// EConvertError, while a readable value that is too long or out of range gives EDatabaseError.
TEST(DataSetValues, ValuesThatDoNotFitAreRefusedAndTheOldValueStays)
{
    struct Case
    {
        const char *field;
        FbValue value;
        bool conversion; // EConvertError rather than EDatabaseError
    };
    // The range cases sit just past the limit: 11 characters for a width of 10, 32768 and -32769
    // for a smallint, -1 for a word, and 2^31 for an integer. The DECIMAL text has 14 whole
    // digits, and its two stored decimals bring it to 16.
    const Case cases[] = {
        {"TEXTO", FbValue(QStringLiteral("12345678901")), false},
        {"CURTO", FbValue(32768), false},
        {"CURTO", FbValue(-32769), false},
        {"PALAVRA", FbValue(-1), false},
        {"INTEIRO", FbValue(qint64(1) << 31), false},
        {"INTEIRO", FbValue(QStringLiteral("12a")), true},
        {"INTEIRO", FbValue(QStringLiteral("1,5")), true},
        {"REAL", FbValue(QStringLiteral("abc")), true},
        {"MOEDA", FbValue(QStringLiteral("1.2.3")), true},
        {"DECIMAL", FbValue(QStringLiteral("12345678901234,5")), false}, // 16 digits; precision 15
        {"DATA", FbValue(QStringLiteral("30/02/2024")), true},
        {"DATA", FbValue(QStringLiteral("ontem")), true},
        {"HORA", FbValue(QStringLiteral("25:00")), true},
        {"LOGICO", FbValue(QStringLiteral("talvez")), true},
    };
    TClientDataSet ds(QStringLiteral("cdsTipos"));
    defineAllKinds(ds);
    ds.CreateDataSet();
    ds.Append();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + c.value.toText().toStdString());
        TField &f = ds.FieldByName(QLatin1String(c.field));
        // Nothing has been stored in the row yet, so each of these values is null. The comparison
        // after the throw shows that a refused value does not leave a partial or clipped one
        // behind.
        const FbValue before = f.Value();
        if (c.conversion)
            EXPECT_THROW(f.setValue(c.value), EConvertError);
        else
            EXPECT_THROW(f.setValue(c.value), EDatabaseError);
        EXPECT_TRUE(f.Value() == before);
    }
    // The largest values that fit are stored.
    ds.FieldByName(QStringLiteral("DECIMAL")).setAsString(QStringLiteral("1234567890123,45"));
    // Thirteen whole digits and two decimals use up the precision of 15 exactly, and the unscaled
    // number keeps all of them.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("DECIMAL")).AsBCD(), (FbNumeric{123456789012345, 2}));
    ds.FieldByName(QStringLiteral("TEXTO")).setAsString(QStringLiteral("1234567890"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("TEXTO")).AsString().size(), 10);
}

TEST(DataSetValues, UnknownFieldAndWritingOutsideEditAreErrors)
{
    TClientDataSet ds(QStringLiteral("cdsX"));
    ds.FieldDefs().Add(QStringLiteral("A"), TFieldType::ftInteger);
    ds.CreateDataSet();
    // A try block is used instead of EXPECT_THROW because the wording is checked too, including
    // the dataset name at its start. FAIL leaves the test if no exception comes.
    try {
        ds.FieldByName(QStringLiteral("B"));
        FAIL() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("cdsX: Campo 'B' não encontrado."));
    }
    // FindField answers a missing name with null where FieldByName throws.
    EXPECT_EQ(ds.FindField(QStringLiteral("b")), nullptr);
    // Names match in any letter case, and both routes give the same field object, not a copy.
    EXPECT_EQ(&ds.FieldByName(QStringLiteral("a")), &ds.Fields(0));
    // CreateDataSet leaves the dataset in browse, where fields cannot be written; Append or Edit
    // must come first.
    EXPECT_THROW(ds.Fields(0).setAsInteger(1), EDatabaseError);
    ds.Fields(0).setReadOnly(true);
    ds.Append();
    // The state now allows writing, so this error comes from the read-only flag alone.
    EXPECT_THROW(ds.Fields(0).setAsInteger(1), EDatabaseError);
}

TEST(DataSetValues, FieldNamesInAnyFormAndListsResolvedOnceFollowTheFields)
{
    TClientDataSet ds(QStringLiteral("cdsX"));
    ds.FieldDefs().Add(QStringLiteral("T101_COD"), TFieldType::ftInteger);
    ds.FieldDefs().Add(QStringLiteral("Ação"), TFieldType::ftString, 5);
    ds.CreateDataSet();
    // The name as columns come, in any letter case, with blanks around, with accents.
    const struct
    {
        const char16_t *nome;
        // Index of the field expected, or -1 when no field may match. A name one character short
        // or one too long counts as no match.
        int campo;
    } casos[] = {{u"T101_COD", 0}, {u"t101_cod", 0}, {u" T101_COD ", 0}, {u"\tT101_Cod", 0},
                 {u"AÇÃO", 1},     {u"ação", 1},     {u"T101_CO", -1},  {u"T101_COD_", -1}, {u"", -1}};
    for (const auto &c : casos) {
        SCOPED_TRACE(QString::fromUtf16(c.nome).toStdString());
        EXPECT_EQ(ds.FindField(QString::fromUtf16(c.nome)), c.campo < 0 ? nullptr : &ds.Fields(c.campo));
    }
    // A list of names resolved once: the fields FindField gives, kept until the fields change.
    const QStringList nomes{QStringLiteral("ação"), QStringLiteral("T101_COD"), QStringLiteral("NOVO")};
    // Both calls of this lambda pass the same arguments, so a result kept from the first call
    // would be wrong after the fields are replaced. The written return type makes the inner lambda
    // hand out a reference to the string in nomes; without it a copy would be returned.
    const auto resolve = [&] {
        return ds.resolveFields(42, int(nomes.size()), [&](int i) -> const QString & { return nomes[i]; });
    };
    std::vector<TField *> r = resolve();
    // The result follows the order of the names, not of the fields, and has a null in the place of
    // a name that has no field.
    EXPECT_EQ(r, (std::vector<TField *>{&ds.Fields(1), &ds.Fields(0), nullptr}));
    // The dataset is closed before its fields are replaced. The pointers in r belong to the old
    // fields and are not used again until r is assigned anew.
    ds.Close();
    ds.clearFields();
    ds.addField(TFieldDef{QStringLiteral("NOVO"), TFieldType::ftInteger});
    ds.addField(TFieldDef{QStringLiteral("T101_COD"), TFieldType::ftInteger});
    r = resolve();
    // Now NOVO is field 0 and T101_COD field 1, while the first name is gone. The old list had its
    // null in the last place and the new one has it in the first, so a stale result could not
    // pass.
    EXPECT_EQ(r, (std::vector<TField *>{nullptr, &ds.Fields(1), &ds.Fields(0)}));
}

// Post checks the required fields before it stores the row. When it throws, the dataset stays in
// insert with what was typed, so the missing value can be filled in and Post called again.
TEST(DataSetValues, RequiredFieldKeepsTheRowInInsertWithItsValues)
{
    TClientDataSet ds(QStringLiteral("cdsX"));
    ds.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger, 0, true);
    ds.FieldDefs().Add(QStringLiteral("NOME"), TFieldType::ftString, 20);
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("digitado"));
    try {
        ds.Post();
        FAIL() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("O campo 'ID' deve ser preenchido."));
    }
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NOME")).AsString(), QStringLiteral("digitado"));
    ds.FieldByName(QStringLiteral("ID")).setAsInteger(7);
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 1);
    // The failed Post left no entry in the change log; the row counts once.
    EXPECT_EQ(ds.ChangeCount(), 1);
}

TEST(DataSetValues, DisplayAndEditTexts)
{
    TClientDataSet ds(QStringLiteral("cdsX"));
    ds.FieldDefs().Add(QStringLiteral("V"), TFieldType::ftFMTBcd, 2);
    ds.FieldDefs().Add(QStringLiteral("M"), TFieldType::ftCurrency);
    ds.FieldDefs().Add(QStringLiteral("D"), TFieldType::ftDate);
    ds.FieldDefs().Add(QStringLiteral("F"), TFieldType::ftFloat);
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName(QStringLiteral("V")).setAsString(QStringLiteral("-1234567,5"));
    ds.FieldByName(QStringLiteral("M")).setAsString(QStringLiteral("1234,5"));
    ds.FieldByName(QStringLiteral("D")).setAsString(QStringLiteral("05/03/2024"));
    ds.FieldByName(QStringLiteral("F")).setAsFloat(1234.5);
    ds.Post();
    TField &v = ds.FieldByName(QStringLiteral("V"));
    // In the picture the comma stands for grouping and the point for the decimals, whatever
    // characters are shown in the end: the output has points between the thousands and a comma
    // before the cents.
    v.setDisplayFormat(QStringLiteral("#,##0.00"));
    EXPECT_EQ(v.DisplayText(), QStringLiteral("-1.234.567,50"));
    EXPECT_EQ(v.Text(), QStringLiteral("-1.234.567,50")); // no edit picture: the display one
    // Once an edit picture exists, Text follows it and DisplayText keeps its own.
    v.setEditFormat(QStringLiteral("0.00"));
    EXPECT_EQ(v.Text(), QStringLiteral("-1234567,50"));
    TField &m = ds.FieldByName(QStringLiteral("M"));
    // With no picture set, the currency flag adds the symbol and the grouping to the display text
    // only. The edit text stays plain, so that it can be typed over.
    m.setCurrency(true);
    EXPECT_EQ(m.DisplayText(), QStringLiteral("R$ 1.234,50"));
    EXPECT_EQ(m.Text(), QStringLiteral("1234,50"));
    TField &d = ds.FieldByName(QStringLiteral("D"));
    d.setDisplayFormat(QStringLiteral("mm/yyyy"));
    EXPECT_EQ(d.DisplayText(), QStringLiteral("03/2024"));
    // Unlike the decimal field above, a date does not lend its display picture to the edit text.
    // Editing "03/2024" would lose the day.
    EXPECT_EQ(d.Text(), QStringLiteral("05/03/2024"));
    TField &f = ds.FieldByName(QStringLiteral("F"));
    // Precision counts significant digits here, so 1234.5 with two of them is shown as 1,2E3. The
    // stored value keeps its digits, as AsString shows.
    f.setPrecision(2);
    EXPECT_EQ(f.DisplayText(), QStringLiteral("1,2E3"));
    EXPECT_EQ(f.AsString(), QStringLiteral("1234,5"));
    // The handler replaces both texts, and its last argument tells which of them is wanted.
    f.OnGetText = [](TField &, QString &text, bool display) { text = display ? QStringLiteral("mostra") : QStringLiteral("edita"); };
    EXPECT_EQ(f.DisplayText(), QStringLiteral("mostra"));
    EXPECT_EQ(f.Text(), QStringLiteral("edita"));
    // setText writes the field, so the dataset must be in edit first.
    ds.Edit();
    // The handler takes over the conversion as well: "abc" is not a number and would be refused by
    // a float field, but the handler stores its length, 3.
    f.OnSetText = [](TField &sender, const QString &text) { sender.setAsFloat(text.size()); };
    f.setText(QStringLiteral("abc"));
    EXPECT_EQ(f.AsFloat(), 3.0);
}

// --- States and events ----------------------------------------------------------------------

TEST_F(Notas, EventsFollowTheStates)
{
    QStringList log;
    // Makes a handler that only notes its name. It refers to log and does not copy it, so the
    // handlers all add to one list and the order between events can be compared.
    auto rec = [&log](const char *name) { return [&log, name](TDataSet &) { log.append(QLatin1String(name)); }; };
    ds.BeforeInsert = rec("BeforeInsert");
    // Called when the row is already in insert, so fields can be written. It must fill ID, or the
    // Post below would fail on the required field.
    ds.OnNewRecord = [&log](TDataSet &d) {
        log.append(QStringLiteral("OnNewRecord"));
        EXPECT_EQ(d.State(), TDataSetState::dsInsert);
        d.FieldByName(QStringLiteral("ID")).setAsInteger(99);
    };
    ds.AfterInsert = rec("AfterInsert");
    ds.BeforeScroll = rec("BeforeScroll");
    ds.AfterScroll = rec("AfterScroll");
    ds.BeforePost = rec("BeforePost");
    ds.AfterPost = rec("AfterPost");
    ds.BeforeEdit = rec("BeforeEdit");
    ds.AfterEdit = rec("AfterEdit");
    ds.BeforeCancel = rec("BeforeCancel");
    ds.AfterCancel = rec("AfterCancel");
    ds.BeforeDelete = rec("BeforeDelete");
    ds.AfterDelete = rec("AfterDelete");

    ds.Append();
    EXPECT_FALSE(ds.Modified()); // what OnNewRecord fills is not the user's change
    ds.FieldByName(QStringLiteral("MODELO")).setAsString(QStringLiteral("57"));
    EXPECT_TRUE(ds.Modified());
    // The row has its ID from OnNewRecord and MODELO from the assignment above; the rest stays
    // null.
    ds.Post();
    // The scroll pair is nested in the insert pair: BeforeScroll comes before the new row exists,
    // AfterScroll comes last. Post keeps the cursor on its row and adds no scroll events.
    EXPECT_EQ(log, (QStringList{QStringLiteral("BeforeInsert"), QStringLiteral("BeforeScroll"), QStringLiteral("OnNewRecord"),
                                QStringLiteral("AfterInsert"), QStringLiteral("AfterScroll"), QStringLiteral("BeforePost"),
                                QStringLiteral("AfterPost")}));
    log.clear();
    // Edit and Cancel stay on the same row, so they bring no scroll events. Delete does, because
    // the cursor has to move to another row.
    ds.Edit();
    ds.Cancel();
    ds.Delete();
    EXPECT_EQ(log, (QStringList{QStringLiteral("BeforeEdit"), QStringLiteral("AfterEdit"), QStringLiteral("BeforeCancel"),
                                QStringLiteral("AfterCancel"), QStringLiteral("BeforeDelete"), QStringLiteral("BeforeScroll"),
                                QStringLiteral("AfterDelete"), QStringLiteral("AfterScroll")}));
    // Delete removed the row with ID 99 that was just posted, so the five rows of SetUp remain.
    EXPECT_EQ(ids(), (QList<int>{1, 2, 3, 4, 5}));
}

// BeforeInsert runs before anything changes, so a handler that throws EAbort stops the insert
// whole: the exception reaches the caller and neither the state nor the row count moves.
TEST_F(Notas, AbortInBeforeInsertLeavesTheDatasetInBrowse)
{
    ds.BeforeInsert = [](TDataSet &) { throw EAbort(); };
    EXPECT_THROW(ds.Append(), EAbort);
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds.RecordCount(), 5);
}

TEST_F(Notas, AnUnchangedNewRowIsDroppedWhenTheCursorMovesAndAChangedOneIsPosted)
{
    // Supplies the required ID. Values set here do not mark the row as modified, so it still
    // counts as unchanged when the cursor leaves it.
    ds.OnNewRecord = [](TDataSet &d) { d.FieldByName(QStringLiteral("ID")).setAsInteger(50); };
    ds.Insert();
    // Leaving an unmodified new row cancels it, hence still five rows.
    ds.First();
    EXPECT_EQ(ds.RecordCount(), 5);
    ds.Append();
    ds.FieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("Nova"));
    // NOME was assigned, so the row is modified and First posts it before moving. The post passes
    // because OnNewRecord gave it ID 50.
    ds.First();
    EXPECT_EQ(ds.RecordCount(), 6);
    EXPECT_EQ(ids(), (QList<int>{1, 2, 3, 4, 5, 50}));
}

TEST_F(Notas, InsertPlacesTheRowBeforeTheCurrentOne)
{
    // Record numbers start at 1, so this is the row with ID 3. Insert puts the new row in its
    // place and pushes it down, while Append adds at the end.
    ds.setRecNo(3);
    ds.Insert();
    ds.FieldByName(QStringLiteral("ID")).setAsInteger(30);
    ds.Post();
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(ids(), (QList<int>{1, 2, 30, 3, 4, 5}));
    // On the first row, Insert puts the new one at the very top.
    ds.First();
    ds.Insert();
    ds.FieldByName(QStringLiteral("ID")).setAsInteger(10);
    ds.Post();
    EXPECT_EQ(ids(), (QList<int>{10, 1, 2, 30, 3, 4, 5}));
}

TEST_F(Notas, EditOfAnEmptyDatasetInserts)
{
    ds.EmptyDataSet();
    EXPECT_TRUE(ds.IsEmpty());
    // There is no row to edit, so Edit starts a new one instead of throwing.
    ds.Edit();
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
}

TEST_F(Notas, MovingSetsBofAndEof)
{
    ds.First();
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.Eof());
    // Prior on the first row moves nothing and leaves Bof set.
    ds.Prior();
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.RecNo(), 1);
    // MoveBy returns the rows really moved: from row 1 only 4 of the 10 are possible. Running into
    // the end sets Eof, with the cursor still on the last row.
    EXPECT_EQ(ds.MoveBy(10), 4);
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 5);
    int scrolls = 0;
    ds.AfterScroll = [&scrolls](TDataSet &) { ++scrolls; };
    ds.Next(); // already at the end: nothing happens
    EXPECT_EQ(scrolls, 0);
    // Last fires a scroll even though the cursor is already on row 5; with the one from Prior that
    // makes two.
    ds.Last();
    ds.Prior();
    EXPECT_EQ(ds.RecNo(), 4);
    EXPECT_EQ(scrolls, 2);
    // With no rows both ends are true at once, the record number is 0 and there is nothing to
    // delete.
    ds.EmptyDataSet();
    EXPECT_TRUE(ds.Bof() && ds.Eof());
    EXPECT_EQ(ds.RecNo(), 0);
    EXPECT_THROW(ds.Delete(), EDatabaseError);
}

TEST_F(Notas, DeletingTheLastRowMovesToTheNewLast)
{
    ds.Last();
    ds.Delete();
    // No row follows the deleted one, so the cursor falls back to the row before it.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID")).AsInteger(), 4);
    ds.First();
    // Delete at the top leaves the cursor on the next row, so the loop needs no Next.
    while (!ds.IsEmpty())
        ds.Delete();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.ChangeCount(), 0); // rows inserted and deleted again leave nothing to write
}

// --- Bookmarks and searching ----------------------------------------------------------------

TEST_F(Notas, BookmarksSurviveInsertsAndDieWithTheirRow)
{
    ds.setRecNo(2);
    // The bookmark stands for the row, not for its number. After a row is inserted above, the same
    // row is found again at record 3 instead of 2.
    const TBookmark b = ds.GetBookmark();
    ds.First();
    ds.Insert();
    ds.FieldByName(QStringLiteral("ID")).setAsInteger(0);
    ds.Post();
    ds.GotoBookmark(b);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID")).AsInteger(), 2);
    EXPECT_EQ(ds.RecNo(), 3);
    ds.Delete();
    // BookmarkValid asks without throwing, so a caller can check before GotoBookmark.
    EXPECT_FALSE(ds.BookmarkValid(b));
    EXPECT_THROW(ds.GotoBookmark(b), EDatabaseError);
}

// The field list is separated by semicolons and takes one value for each name. Options loosen the
// comparison for texts: loCaseInsensitive ignores case, loPartialKey accepts a beginning.
TEST_F(Notas, LocateByOneOrSeveralFieldsWithOptions)
{
    struct Case
    {
        const char *fields;
        TVariantArray values;
        TLocateOptions options;
        int id; // 0: not found
    };
    // Numbers are compared by value and not by scale: 20.00 is found by the numeric 2000 with two
    // decimals and also by the integer 20. A text that cannot be converted is a miss, not an
    // error.
    const Case cases[] = {
        {"ID", {FbValue(3)}, 0, 3},
        {"ID", {FbValue(QStringLiteral("4"))}, 0, 4},        // text converted to the field's kind
        {"ID", {FbValue(QStringLiteral("quatro"))}, 0, 0},   // does not convert: no row
        {"NOME", {FbValue(QStringLiteral("BRUNO"))}, 0, 0},
        {"NOME", {FbValue(QStringLiteral("BRUNO"))}, loCaseInsensitive, 2},
        {"NOME", {FbValue(QStringLiteral("Car"))}, loPartialKey, 3},
        {"NOME", {FbValue(QStringLiteral("car"))}, loPartialKey | loCaseInsensitive, 3},
        {"MODELO;OPER", {FbValue(QStringLiteral("55")), FbValue(0)}, 0, 3},
        {"modelo;oper", {FbValue(QStringLiteral("01")), FbValue(1)}, 0, 5},
        {"VALOR", {FbValue(QStringLiteral("7,25"))}, 0, 3},
        {"VALOR", {FbValue::numeric(2000, 2)}, 0, 2},
        {"VALOR", {FbValue(20)}, 0, 2},
        {"VALOR", {FbValue()}, 0, 4}, // null finds the null
        {"NOME", {FbValue()}, 0, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fields);
        // Puts the cursor on ID 1 before each case, so a failed Locate can be seen to leave it
        // there.
        ds.First();
        const bool found = ds.Locate(QLatin1String(c.fields), c.values, c.options);
        EXPECT_EQ(found, c.id != 0);
        EXPECT_EQ(ds.FieldByName(QStringLiteral("ID")).AsInteger(), c.id != 0 ? c.id : 1);
    }
    // A name that does not exist, or two names with one value, is a mistake in the call and
    // throws; it is not reported as "not found".
    EXPECT_THROW(ds.Locate(QStringLiteral("XX"), FbValue(1)), EDatabaseError);
    EXPECT_THROW(ds.Locate(QStringLiteral("ID;NOME"), FbValue(1)), EDatabaseError);
}

TEST_F(Notas, IndexOrdersTheRowsAndFindKeySearchesIt)
{
    ds.setRecNo(3);
    ds.setIndexFieldNames(QStringLiteral("MODELO;VALOR"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID")).AsInteger(), 3); // the cursor stays on its row
    // MODELO 01 gives 10.50 then 99.99 (rows 1 and 5), 04 gives row 4 with its null, and 55 gives
    // 7.25 then 20.00 (rows 3 and 2).
    EXPECT_EQ(ids(), (QList<int>{1, 5, 4, 3, 2}));
    // Fewer values than index fields are allowed. They are matched against the leading fields, and
    // the cursor goes to the first row that fits: with 55 that is row 3, which has the lower
    // VALOR.
    EXPECT_TRUE(ds.FindKey({FbValue(QStringLiteral("55"))}));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID")).AsInteger(), 3);
    EXPECT_TRUE(ds.FindKey({FbValue(QStringLiteral("01")), FbValue(QStringLiteral("99,99"))}));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID")).AsInteger(), 5);
    // A failed FindKey leaves the cursor where it was.
    EXPECT_FALSE(ds.FindKey({FbValue(QStringLiteral("02"))}));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID")).AsInteger(), 5);
    // A new row takes its place in the order when posted.
    ds.Append();
    ds.FieldByName(QStringLiteral("ID")).setAsInteger(6);
    ds.FieldByName(QStringLiteral("MODELO")).setAsString(QStringLiteral("04"));
    ds.Post();
    // Its key is 04 and null, the same as that of row 4. The new row goes after its equal, so it
    // is fourth in the order.
    EXPECT_EQ(ds.RecNo(), 4);
    EXPECT_EQ(ids(), (QList<int>{1, 5, 4, 6, 3, 2}));
    // The names are checked before the index is changed, so a bad list leaves the old one in
    // force.
    EXPECT_THROW(ds.setIndexFieldNames(QStringLiteral("NADA")), EDatabaseError);
    EXPECT_EQ(ds.IndexFieldNames(), QStringLiteral("MODELO;VALOR"));
    // Without an index the rows return to the order in which they were added, with the new one
    // last.
    ds.setIndexFieldNames(QString());
    EXPECT_EQ(ids(), (QList<int>{1, 2, 3, 4, 5, 6}));
}

// --- Filters --------------------------------------------------------------------------------

TEST_F(Notas, FilterExpressionsOfTheFormsCatalogue)
{
    struct Case
    {
        const char *filter;
        QList<int> ids;
    };
    // Row 4 has a null VALOR and row 5 a null NOME, so comparisons on those fields leave them out.
    // LIKE tells upper case from lower: '%a%' finds Ana and Carla but not DANIEL. Arithmetic is
    // worked out before the comparison, so ID + 1 > 5 leaves only row 5.
    const Case cases[] = {
        {"MODELO = '55'", {2, 3}},
        {"OPER = 0 and MODELO = 01", {1}},                       // a text field against a number
        {"(OPER = 1) AND ((MODELO = '01') or (MODELO ='04'))", {4, 5}},
        {"(MODELO = '55') or (MODELO = '04')", {2, 3, 4}},
        {"not (MODELO = '55')", {1, 4, 5}},
        {"VALOR > 10", {1, 2, 5}},
        {"VALOR >= 7.25 and VALOR < 20", {1, 3}},
        {"VALOR <> 20", {1, 3, 5}},                              // the null value is neither
        {"VALOR is null", {4}},
        {"VALOR is not null and NOME is not null", {1, 2, 3}},
        {"NOME = 'Car*'", {3}},                                  // partial compare
        {"NOME like '%a%'", {1, 3}},
        {"NOME like '_runo'", {2}},
        {"upper(NOME) = 'BRUNO'", {2}},
        {"ID in (1, 3, 5)", {1, 3, 5}},
        {"ID not in (1, 3, 5)", {2, 4}},
        {"[ID] * 2 = 8", {4}},
        {"ID + 1 > 5", {5}},
        {"true", {1, 2, 3, 4, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        // Switching off first means that each expression is taken up from the unfiltered rows, by
        // the setFiltered(true) below.
        ds.setFiltered(false);
        ds.setFilter(QLatin1String(c.filter));
        ds.setFiltered(true);
        EXPECT_EQ(ids(), c.ids);
        // RecordCount counts the rows in view, not those held.
        EXPECT_EQ(ds.RecordCount(), c.ids.size());
    }
    // The filter is still on here, so the next setFilter takes effect at once, with no new
    // setFiltered.
    ds.setFilterOptions(foCaseInsensitive);
    ds.setFilter(QStringLiteral("NOME = 'daniel'"));
    EXPECT_EQ(ids(), (QList<int>{4}));
    ds.setFilterOptions(foNoPartialCompare);
    // Without partial compare the asterisk is an ordinary character, and no NOME is literally
    // "Car*".
    ds.setFilter(QStringLiteral("NOME = 'Car*'"));
    EXPECT_TRUE(ids().isEmpty());
}

TEST_F(Notas, ABadFilterIsRefusedAndTheRowsStayAsTheyWere)
{
    struct Case
    {
        const char *filter;
        const char *message; // beginning of the message
    };
    const Case cases[] = {
        {"NADA = 1", "cdsNotas: Campo 'NADA' não encontrado."},
        {"MODELO = '55", "Expressão de filtro inválida: texto sem aspas de fechamento"},
        {"MODELO = ", "Expressão de filtro inválida: fim inesperado"},
        {"MODELO", "Expressão de filtro inválida: a expressão não é uma condição"},
        {"(OPER = 1", "Expressão de filtro inválida: esperava ')'"},
        {"OPER = 1 ; drop table X", "Expressão de filtro inválida: caractere ';'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        ds.setFiltered(false);
        // This does not throw even for a bad text, because the expression is not parsed while the
        // filter is off. The error comes from setFiltered(true).
        ds.setFilter(QLatin1String(c.filter));
        try {
            ds.setFiltered(true);
            FAIL() << "no error";
        } catch (const EDatabaseError &e) {
            // Only the beginning is compared, as some messages go on with more detail.
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.message))) << e.message().toStdString();
        }
        // A refused expression leaves the filter off, so the five rows are still in view.
        EXPECT_FALSE(ds.Filtered());
        EXPECT_EQ(ds.RecordCount(), 5);
    }
    // While filtered, a bad new expression keeps the old one working.
    ds.setFilter(QStringLiteral("OPER = 1"));
    ds.setFiltered(true);
    // With the filter on, setFilter parses at once. It throws before replacing anything, so the
    // old text and the old rows stay.
    EXPECT_THROW(ds.setFilter(QStringLiteral("OPER = ")), EDatabaseError);
    EXPECT_EQ(ds.Filter(), QStringLiteral("OPER = 1"));
    EXPECT_EQ(ids(), (QList<int>{2, 4, 5}));
}

TEST_F(Notas, OnFilterRecordSeesEachRowThroughTheFields)
{
    int calls = 0;
    // While the event runs, the fields give the values of the row being judged, not of the
    // cursor's row, and the state is dsFilter.
    ds.OnFilterRecord = [&calls](TDataSet &d, bool &accept) {
        ++calls;
        EXPECT_EQ(d.State(), TDataSetState::dsFilter);
        accept = d.FieldByName(QStringLiteral("ID")).AsInteger() % 2 == 1;
    };
    ds.setFilter(QStringLiteral("OPER = 1"));
    ds.setFiltered(true);
    // The expression lets rows 2, 4 and 5 through and the event then keeps the odd one.
    EXPECT_EQ(ids(), (QList<int>{5}));
    // The count is taken after ids() has walked the view, so it also shows that moving does not
    // judge the rows again.
    EXPECT_EQ(calls, 3); // only the rows the expression let through
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    // A posted row that no longer passes leaves the view.
    ds.First();
    ds.Edit();
    // The row now fails OPER = 1. It was the only one in view, so posting it leaves the view empty
    // although the dataset still holds five rows.
    ds.FieldByName(QStringLiteral("OPER")).setAsInteger(0);
    ds.Post();
    EXPECT_TRUE(ds.IsEmpty());
    ds.setFiltered(false);
    EXPECT_EQ(ds.RecordCount(), 5);
}

TEST(FilterExpression, ParsedOnceEvaluatedPerRow)
{
    TClientDataSet ds(QStringLiteral("cdsD"));
    ds.FieldDefs().Add(QStringLiteral("DIA"), TFieldType::ftDate);
    ds.FieldDefs().Add(QStringLiteral("OK"), TFieldType::ftBoolean);
    ds.CreateDataSet();
    // The dataset serves only to resolve the field names and kinds; it has no rows. The values are
    // passed in the order of the fields, DIA then OK, and the quoted date is compared as a date.
    const auto e = TFilterExpression::parse(QStringLiteral("DIA >= '01/03/2024' and OK = true"), ds);
    EXPECT_TRUE(e->accepts({FbValue(QDate(2024, 3, 1)), FbValue(true)}));
    EXPECT_FALSE(e->accepts({FbValue(QDate(2024, 2, 29)), FbValue(true)}));
    // A null date makes the comparison unknown. Unknown AND true is still unknown, and a row is
    // accepted only when the result is true.
    EXPECT_FALSE(e->accepts({FbValue(), FbValue(true)}));
    EXPECT_FALSE(e->accepts({FbValue(QDate(2024, 3, 2)), FbValue(false)}));
    const auto n = TFilterExpression::parse(QStringLiteral("not (DIA = '01/03/2024')"), ds);
    EXPECT_FALSE(n->accepts({FbValue(), FbValue()})); // unknown stays unknown under NOT
}

// --- Master-detail --------------------------------------------------------------------------

TEST(MasterDetail, TheDetailShowsTheRowsOfTheMastersCurrentRow)
{
    TClientDataSet notas(QStringLiteral("cdsNota"));
    notas.FieldDefs().Add(QStringLiteral("NUM"), TFieldType::ftInteger);
    notas.CreateDataSet();
    TClientDataSet itens(QStringLiteral("cdsItem"));
    itens.FieldDefs().Add(QStringLiteral("NOTA"), TFieldType::ftInteger);
    itens.FieldDefs().Add(QStringLiteral("ITEM"), TFieldType::ftInteger);
    itens.CreateDataSet();
    for (int n = 1; n <= 3; ++n) {
        notas.Append();
        notas.Fields(0).setAsInteger(n);
        notas.Post();
    }
    // The items of the notes are mixed on purpose of order: note 1 has three, notes 2 and 3 one
    // each. The index must bring them together.
    const int pairs[][2] = {{1, 1}, {2, 1}, {1, 2}, {3, 1}, {1, 3}};
    for (const auto &p : pairs) {
        itens.Append();
        itens.Fields(0).setAsInteger(p[0]);
        itens.Fields(1).setAsInteger(p[1]);
        itens.Post();
    }
    TDataSource dts(&notas);
    int detailScrolls = 0;
    itens.AfterScroll = [&detailScrolls](TDataSet &) { ++detailScrolls; };
    // The master's NUM is matched with NOTA because NOTA is the first index field; the names need
    // not agree. ITEM only orders the rows within a note.
    itens.setIndexFieldNames(QStringLiteral("NOTA;ITEM"));
    itens.setMasterSource(&dts);
    itens.setMasterFields(QStringLiteral("NUM"));
    notas.First();
    EXPECT_EQ(itens.RecordCount(), 3);
    notas.Next();
    EXPECT_EQ(itens.RecordCount(), 1);
    EXPECT_EQ(itens.FieldByName(QStringLiteral("NOTA")).AsInteger(), 2);
    // A lower bound, since the master moved twice, each move scrolls the detail, and linking the
    // two may scroll it as well.
    EXPECT_GE(detailScrolls, 2);
    // A new item takes its master's key.
    itens.Append();
    // The key is already there after Append, before any assignment. Without it the new item would
    // not belong to note 2 and would leave the view when posted.
    EXPECT_EQ(itens.FieldByName(QStringLiteral("NOTA")).AsInteger(), 2);
    itens.FieldByName(QStringLiteral("ITEM")).setAsInteger(2);
    itens.Post();
    EXPECT_EQ(itens.RecordCount(), 2);
    // A new master row shows no items; a closed master shows them all.
    notas.Append();
    EXPECT_TRUE(itens.IsEmpty());
    notas.Cancel();
    notas.Close();
    // The five items from the start and the one added above: with the master closed there is no
    // key to restrict them.
    EXPECT_EQ(itens.RecordCount(), 6);
    // Reopened, the master has no rows (it had no provider), so no item shows.
    notas.CreateDataSet();
    EXPECT_TRUE(itens.IsEmpty());
}

TEST(MasterDetail, DisableControlsHoldsTheDetailUntilEnabled)
{
    TClientDataSet notas(QStringLiteral("cdsNota"));
    notas.FieldDefs().Add(QStringLiteral("NUM"), TFieldType::ftInteger);
    notas.CreateDataSet();
    TClientDataSet itens(QStringLiteral("cdsItem"));
    itens.FieldDefs().Add(QStringLiteral("NOTA"), TFieldType::ftInteger);
    itens.CreateDataSet();
    for (int n : {1, 2, 2}) {
        itens.Append();
        itens.Fields(0).setAsInteger(n);
        itens.Post();
    }
    for (int n : {1, 2}) {
        notas.Append();
        notas.Fields(0).setAsInteger(n);
        notas.Post();
    }
    TDataSource dts(&notas);
    itens.setIndexFieldNames(QStringLiteral("NOTA"));
    itens.setMasterSource(&dts);
    itens.setMasterFields(QStringLiteral("NUM"));
    notas.First();
    EXPECT_EQ(itens.RecordCount(), 1);
    // While controls are disabled, the master can move without the detail following, which spares
    // a refresh at each step of a long walk.
    notas.DisableControls();
    notas.Next();
    // The master is on note 2, but the detail still shows the single row of note 1.
    EXPECT_EQ(itens.RecordCount(), 1);
    // EnableControls makes up for the missed move, and the detail now shows the two rows of note
    // 2. Each DisableControls needs this call, or the detail stays behind.
    notas.EnableControls();
    EXPECT_EQ(itens.RecordCount(), 2);
}

// --- Change log -----------------------------------------------------------------------------

TEST_F(Notas, CancelUpdatesRestoresEveryRowWhereItWas)
{
    // The rows of SetUp are still pending inserts. Merging makes them the base state that
    // CancelUpdates goes back to; without it they would be undone too.
    ds.MergeChangeLog();
    EXPECT_EQ(ds.ChangeCount(), 0);
    ds.setRecNo(2);
    ds.Edit();
    ds.FieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("mudado"));
    ds.Post();
    EXPECT_EQ(ds.UpdateStatus(), TUpdateStatus::usModified);
    ds.setRecNo(4);
    ds.Delete();
    ds.Append();
    ds.FieldByName(QStringLiteral("ID")).setAsInteger(9);
    ds.Post();
    EXPECT_EQ(ds.UpdateStatus(), TUpdateStatus::usInserted);
    // One modified, one deleted and one inserted row. The deleted row is out of the view but still
    // counts.
    EXPECT_EQ(ds.ChangeCount(), 3);
    EXPECT_EQ(ids(), (QList<int>{1, 2, 3, 5, 9}));
    ds.CancelUpdates();
    EXPECT_EQ(ds.ChangeCount(), 0);
    // The deleted row returns between 3 and 5, not at the end, and the inserted one is gone.
    EXPECT_EQ(ids(), (QList<int>{1, 2, 3, 4, 5}));
    ds.setRecNo(2);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NOME")).AsString(), QStringLiteral("bruno"));
}

TEST_F(Notas, EditingARowTwiceIsOneChangeAndAnUnchangedPostIsNone)
{
    // Clears the pending inserts first, since editing a row that is itself a new insert would not
    // show up as a change of its own.
    ds.MergeChangeLog();
    ds.First();
    ds.Edit();
    ds.Post();
    EXPECT_EQ(ds.ChangeCount(), 0);
    // The second edit joins the entry of the first, so the log keeps one change for the row.
    for (const char *nome : {"x", "y"}) {
        ds.Edit();
        ds.FieldByName(QStringLiteral("NOME")).setAsString(QLatin1String(nome));
        ds.Post();
    }
    EXPECT_EQ(ds.ChangeCount(), 1);
    ds.CancelUpdates();
    // The value that returns is the one from before the first edit, "Ana", not the "x" in between.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NOME")).AsString(), QStringLiteral("Ana"));
}

// --- Dataset file ---------------------------------------------------------------------------

TEST(DataSetFile, RoundTripKeepsEveryKindNullsAndDecimalsExactly)
{
    TClientDataSet ds(QStringLiteral("cdsTipos"));
    defineAllKinds(ds);
    ds.FieldDefs().Items(0).Required = true;
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName(QStringLiteral("TEXTO")).setAsString(QStringLiteral("São Paulo"));
    ds.FieldByName(QStringLiteral("MEMO")).setAsString(QStringLiteral("€ – “aspas” ✓"));
    ds.FieldByName(QStringLiteral("CURTO")).setAsInteger(-7);
    // Written as a subtraction because 2147483648 does not fit an int, so the literal with a minus
    // sign would have a wider type.
    ds.FieldByName(QStringLiteral("INTEIRO")).setAsInteger(-2147483647 - 1);
    ds.FieldByName(QStringLiteral("PALAVRA")).setAsInteger(65535);
    ds.FieldByName(QStringLiteral("LONGO")).setAsLargeInt(std::numeric_limits<qint64>::max());
    ds.FieldByName(QStringLiteral("LOGICO")).setAsBoolean(false);
    // This sum differs from 0.3 in its last bits, so the value survives only if the double is
    // stored whole.
    ds.FieldByName(QStringLiteral("REAL")).setAsFloat(0.1 + 0.2);
    // The scaled number has four decimals: it stands for -92233720368547.7580, more digits than a
    // double can keep.
    ds.FieldByName(QStringLiteral("MOEDA")).setAsCurrency(Currency::fromScaled(-922337203685477580LL));
    ds.FieldByName(QStringLiteral("DECIMAL")).setAsBCD(FbNumeric{-123456789012345, 2});
    ds.FieldByName(QStringLiteral("DATA")).setAsString(QStringLiteral("01/01/0001"));
    ds.FieldByName(QStringLiteral("HORA")).setAsString(QStringLiteral("23:59:59"));
    ds.FieldByName(QStringLiteral("MOMENTO")).setAsString(QStringLiteral("31/12/9999 23:59:59"));
    // 301 bytes, nearly all zero. They come back only if the length is stored, as no byte can
    // serve as an end mark.
    ds.FieldByName(QStringLiteral("BYTES")).setAsBytes(QByteArray(300, '\0') + QByteArray("\xff", 1));
    ds.FieldByName(QStringLiteral("BCD")).setAsString(QStringLiteral("-0,0001"));
    // In zones that follow the daylight saving dates of the United States this hour does not exist
    // on that day, so a passage through local time could shift it. The milliseconds must survive
    // too.
    ds.FieldByName(QStringLiteral("SELO")).setValue(FbValue::timestamp(QDate(2024, 3, 10), QTime(2, 30, 0, 123)));
    ds.Post();
    ds.Append(); // a row of nulls but the text
    // TEXTO is required, yet a null QString passes: setAsString stores it as an empty text, not as
    // a null.
    ds.FieldByName(QStringLiteral("TEXTO")).setAsString(QString());
    ds.Post();
    ds.Append();
    ds.FieldByName(QStringLiteral("TEXTO")).setAsString(QStringLiteral("zero"));
    ds.FieldByName(QStringLiteral("DECIMAL")).setAsString(QStringLiteral("0"));
    // Negative zero, whose sign is checked separately after loading.
    ds.FieldByName(QStringLiteral("REAL")).setAsFloat(-0.0);
    ds.Post();

    const QString path = test::tempDir() + QStringLiteral("/tipos.tds");
    ds.SaveToFile(path);
    TClientDataSet back(QStringLiteral("cdsVolta"));
    // The second dataset has no definitions of its own; its fields come from the file.
    back.LoadFromFile(path);
    // ASSERT and not EXPECT, because the loops below use one count to index both datasets.
    ASSERT_EQ(back.FieldCount(), ds.FieldCount());
    ASSERT_EQ(back.RecordCount(), 3);
    // Loaded rows are the base state, not pending inserts.
    EXPECT_EQ(back.ChangeCount(), 0);
    for (int i = 0; i < ds.FieldCount(); ++i) {
        SCOPED_TRACE(ds.Fields(i).FieldName().toStdString());
        EXPECT_EQ(back.Fields(i).FieldName(), ds.Fields(i).FieldName());
        EXPECT_EQ(back.Fields(i).DataType(), ds.Fields(i).DataType());
        EXPECT_EQ(back.Fields(i).Size(), ds.Fields(i).Size());
        EXPECT_EQ(back.Fields(i).Precision(), ds.Fields(i).Precision());
        EXPECT_EQ(back.Fields(i).Required(), ds.Fields(i).Required());
    }
    ds.First();
    back.First();
    // Both cursors move in step, which works because the row counts were found equal.
    while (!ds.Eof()) {
        for (int i = 0; i < ds.FieldCount(); ++i) {
            SCOPED_TRACE(ds.Fields(i).FieldName().toStdString());
            const FbValue a = ds.Fields(i).Value();
            const FbValue b = back.Fields(i).Value();
            // The type is compared apart from the value, so that equal numbers held in different
            // kinds do not pass.
            EXPECT_EQ(a.type(), b.type());
            EXPECT_TRUE(a == b) << a.toText().toStdString() << " / " << b.toText().toStdString();
            if (a.type() == FbValue::Type::Numeric) {
                // The scale is part of what is kept: the zero in the third row must come back with
                // two decimals.
                EXPECT_EQ(a.toNumeric().decimals, b.toNumeric().decimals);
            }
            if (a.type() == FbValue::Type::Double) {
                // A plain comparison of doubles takes -0.0 and 0.0 as equal, so the sign bit is
                // compared by itself.
                EXPECT_EQ(std::signbit(a.toDouble()), std::signbit(b.toDouble()));
            }
        }
        ds.Next();
        back.Next();
    }
    // The text of the second row is empty, not null.
    back.setRecNo(2);
    EXPECT_FALSE(back.FieldByName(QStringLiteral("TEXTO")).IsNull());
    EXPECT_TRUE(back.FieldByName(QStringLiteral("MEMO")).IsNull());
}

TEST(DataSetFile, WrittenRowByRowInPartsIsTheFileTheDatasetSaves)
{
    TClientDataSet ds(QStringLiteral("cdsTipos"));
    preencheTodosOsTipos(ds, 500, [](int i) { return i % 3 ? QStringLiteral("ação %1").arg(i) : QString(); });
    QBuffer inteiro;
    inteiro.open(QIODevice::WriteOnly);
    ds.SaveToStream(inteiro);

    std::vector<TFieldDef> defs;
    for (int i = 0; i < ds.FieldCount(); ++i)
        defs.push_back(ds.Fields(i).Def());
    // The number of rows is given in advance, because it is written in the head, before the rows.
    TDataSetFileWriter w(defs, quint64(ds.RecordCount()), QStringLiteral("cdsTipos"));
    QByteArray partes;
    int tomadas = 0;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        std::vector<FbValue> linha;
        for (int i = 0; i < ds.FieldCount(); ++i)
            linha.push_back(ds.Fields(i).Value());
        w.addRow(linha);
        // take() hands over the bytes gathered so far and leaves the writer to go on. With 500
        // rows it is called at 37, 74 and so on up to 481, thirteen times.
        if (ds.RecNo() % 37 == 0) {
            partes += w.take();
            ++tomadas;
        }
    }
    // One row more than the 500 announced is refused. The throw leaves the writer usable, since
    // finish below still completes the file.
    EXPECT_THROW(w.addRow(std::vector<FbValue>(size_t(ds.FieldCount()))), EInOutError);
    // finish adds the closing bytes, so the last take must come after it.
    w.finish();
    partes += w.take();
    EXPECT_GT(tomadas, 10);
    EXPECT_EQ(partes, inteiro.data());

    // A file that gets fewer rows than it announced is not finished.
    TDataSetFileWriter curto(defs, 2, QStringLiteral("cdsCurto"));
    // A row of nulls. The writer takes it although the first field is required; that rule is
    // enforced by Post, not here.
    curto.addRow(std::vector<FbValue>(defs.size()));
    EXPECT_THROW(curto.finish(), EInOutError);
    EXPECT_FALSE(curto.finished());
}

// The size of a file told from its fields and values (head, a null's byte, each value's fixed
// bytes and its text in UTF-8 or its bytes) is the size the writer writes, for every kind.
TEST(DataSetFile, SizeToldFromFieldsAndValuesIsTheWrittenSize)
{
    TClientDataSet ds(QStringLiteral("cdsTipos"));
    preencheTodosOsTipos(ds, 200, [](int i) { return i % 4 ? QStringLiteral("ação – %1 €").arg(i) : QString(); });
    for (ds.First(); !ds.Eof(); ds.Next())
        if (ds.RecNo() % 3 == 0) {
            ds.Edit();
            // Rows 3, 6, up to 198 get as many bytes as their record number, so 66 rows have blobs
            // of different lengths. The view has no index or filter, so posting does not move the
            // row under the loop.
            ds.FieldByName(QStringLiteral("BYTES")).setAsBytes(QByteArray(ds.RecNo(), '\xe7'));
            ds.Post();
        }
    std::vector<TFieldDef> defs;
    for (int i = 0; i < ds.FieldCount(); ++i)
        defs.push_back(ds.Fields(i).Def());
    // Starts from the bytes that do not depend on the rows. Nothing is added later for finish, so
    // this figure must cover the closing bytes as well as the head.
    qint64 medido = TDataSetFileWriter::headBytes(defs);
    TDataSetFileWriter w(defs, quint64(ds.RecordCount()), QStringLiteral("cdsTipos"));
    QByteArray escrito;
    int nulos = 0, variaveis = 0, bytes = 0;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        std::vector<FbValue> linha;
        for (int i = 0; i < ds.FieldCount(); ++i) {
            const FbValue v = ds.Fields(i).Value();
            // The size is told from the field's definition alone; the value only adds its variable
            // part.
            const TDataSetFileWriter::TValueSize t = TDataSetFileWriter::valueSize(defs[size_t(i)]);
            if (v.isNull()) {
                ++nulos;
                medido += 1;
            } else {
                medido += t.fixedBytes;
                // Text counts in UTF-8 bytes, not in characters: "ação – 1 €" has 10 characters
                // and takes 16 bytes.
                if (t.variable == TDataSetFileWriter::TValueSize::Text)
                    medido += v.toText().toUtf8().size();
                else if (t.variable == TDataSetFileWriter::TValueSize::Bytes) {
                    medido += v.toBytes().size();
                    ++bytes;
                }
                variaveis += t.variable != TDataSetFileWriter::TValueSize::None;
            }
            linha.push_back(v);
        }
        w.addRow(linha);
        escrito += w.take();
    }
    w.finish();
    escrito += w.take();
    // These three counts prove that each branch above was taken. More than 200 variable values
    // means that MEMO was counted as well as TEXTO, which has one in each of the 200 rows.
    EXPECT_GT(nulos, 0);
    EXPECT_GT(variaveis, 200);
    EXPECT_GT(bytes, 50);
    EXPECT_EQ(medido, escrito.size());
}

// A reader that takes the pending bytes in pieces of its own size, as an archive entry does,
// gets the same file, its checksum included.
TEST(DataSetFile, PendingBytesConsumedInPiecesAreTheFileTheDatasetSaves)
{
    TClientDataSet ds(QStringLiteral("cdsTipos"));
    defineAllKinds(ds);
    ds.CreateDataSet();
    for (int i = 0; i < 300; ++i) {
        ds.Append();
        ds.FieldByName(QStringLiteral("TEXTO")).setAsString(QStringLiteral("linha %1").arg(i));
        // Every seventh row has 20000 characters of two bytes each, 40000 bytes, so one row can
        // fill many pieces of 4096, while a piece of 65536 spans several rows.
        ds.FieldByName(QStringLiteral("MEMO")).setAsString(QString(i % 7 == 0 ? 20000 : i, QChar(u'ç')));
        ds.Post();
    }
    QBuffer inteiro;
    inteiro.open(QIODevice::WriteOnly);
    ds.SaveToStream(inteiro);
    std::vector<TFieldDef> defs;
    for (int i = 0; i < ds.FieldCount(); ++i)
        defs.push_back(ds.Fields(i).Def());

    for (const qsizetype pedaco : {qsizetype(1), qsizetype(4096), qsizetype(65536)}) {
        SCOPED_TRACE(pedaco);
        TDataSetFileWriter w(defs, quint64(ds.RecordCount()), QStringLiteral("cdsTipos"));
        QByteArray lido;
        // Empties what is pending in pieces of exactly pedaco bytes. Before finish a remainder
        // stays with the writer and is joined by the next row; after finish it is taken as a last,
        // shorter piece.
        const auto le = [&] {
            while (w.pending().size() >= pedaco || (w.finished() && !w.pending().isEmpty())) {
                const qsizetype n = qMin(pedaco, w.pending().size());
                lido.append(w.pending().constData(), n);
                // The bytes are copied first, because consume drops them from the writer.
                w.consume(n);
            }
        };
        for (ds.First(); !ds.Eof(); ds.Next()) {
            std::vector<FbValue> linha;
            for (int i = 0; i < ds.FieldCount(); ++i)
                linha.push_back(ds.Fields(i).Value());
            w.addRow(linha);
            le();
        }
        w.finish();
        // Without this call the remainder and the closing bytes would be missing.
        le();
        EXPECT_EQ(lido, inteiro.data());
        QBuffer b(&lido);
        b.open(QIODevice::ReadOnly);
        TClientDataSet volta(QStringLiteral("cdsVolta"));
        // Loading checks the checksum, so it fails if the writer computed it wrongly for bytes
        // taken early.
        volta.LoadFromStream(b);
        EXPECT_EQ(volta.RecordCount(), 300);
    }
}

TEST(DataSetFile, DamagedFilesAreRefusedAndTheDatasetStaysClosed)
{
    TClientDataSet ds(QStringLiteral("cdsX"));
    ds.FieldDefs().Add(QStringLiteral("A"), TFieldType::ftString, 5);
    ds.FieldDefs().Add(QStringLiteral("B"), TFieldType::ftInteger);
    ds.CreateDataSet();
    ds.Append();
    ds.Fields(0).setAsString(QStringLiteral("abc"));
    ds.Fields(1).setAsInteger(12);
    ds.Post();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ds.SaveToStream(buffer);
    const QByteArray good = buffer.data();

    struct Case
    {
        const char *what;
        QByteArray bytes;
        const char *message; // part of the message
    };
    QByteArray flipped = good;
    // Changes one bit in the middle of the file, which leaves its length as it was.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x20);
    QByteArray future = good;
    // Byte 9 is the low byte of the two-byte version that follows the first eight bytes. The
    // checksum no longer fits either, yet the message expected is about the version, so the
    // version must be looked at first.
    future[9] = char(2);
    // The cut of 7 bytes takes the four of the checksum and three of the last integer.
    const Case cases[] = {
        {"not ours", QByteArray("PK\x03\x04 not a dataset file"), "não é um arquivo de dados"},
        {"empty", QByteArray(), "não é um arquivo de dados"},
        {"cut", good.left(good.size() - 7), "danificado"},
        {"flipped", flipped, "soma de verificação"},
        {"newer version", future, "versão 2 do formato"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QBuffer in;
        in.setData(c.bytes);
        in.open(QIODevice::ReadOnly);
        // A new dataset for each case, so that an Active left over from another load cannot
        // mislead the check after the error.
        TClientDataSet target(QStringLiteral("cdsY"));
        try {
            target.LoadFromStream(in);
            FAIL() << "no error";
        } catch (const EInOutError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
        }
        EXPECT_FALSE(target.Active());
    }
    QBuffer in;
    in.setData(good);
    in.open(QIODevice::ReadOnly);
    TClientDataSet target(QStringLiteral("cdsY"));
    // The untouched bytes load, so the refusals above come from the damage and not from the file
    // itself.
    target.LoadFromStream(in);
    EXPECT_EQ(target.FieldByName(QStringLiteral("A")).AsString(), QStringLiteral("abc"));
    EXPECT_THROW(target.LoadFromFile(test::tempDir() + QStringLiteral("/nao_existe.tds")), EInOutError);
}

// A source of pBytes from pPos on, at most pPedaco bytes a call.
TDataSetFileReader::Source fonteDe(const QByteArray &pBytes, qsizetype &pPos, qint64 pPedaco)
{
    // The source keeps references to the bytes and to the position, so both must outlive the
    // reader. The caller can look at pPos afterwards to see how much was read.
    return [&pBytes, &pPos, pPedaco](char *data, qint64 max) {
        // The least of what is asked, the chunk limit and what is left. At the end this is 0,
        // which tells the reader that nothing more will come.
        const qint64 n = qMin<qint64>(qMin(max, pPedaco), pBytes.size() - pPos);
        std::memcpy(data, pBytes.constData() + pPos, size_t(n));
        pPos += qsizetype(n);
        return n;
    };
}

// Reads every row of r into one row, comparing each value with the row of ds it stands for, from
// ds's first; the rows read.
int confereLinhas(TDataSetFileReader &r, TClientDataSet &ds)
{
    // One row object serves the whole read, so a value left over from the row before would show up
    // as a difference.
    std::vector<FbValue> linha;
    ds.First();
    int linhas = 0;
    while (r.next(linha)) {
        EXPECT_FALSE(ds.Eof());
        // Stops when the reader gives more rows than the dataset has. If it gives fewer, the
        // returned count falls short, and the callers compare it.
        if (ds.Eof())
            break;
        for (int i = 0; i < ds.FieldCount(); ++i) {
            const FbValue a = ds.Fields(i).Value();
            EXPECT_EQ(a.type(), linha[size_t(i)].type()) << linhas << "/" << i;
            EXPECT_TRUE(a == linha[size_t(i)]) << linhas << "/" << i << ": " << linha[size_t(i)].toText().toStdString();
        }
        ds.Next();
        ++linhas;
    }
    return linhas;
}

// Texts read one after another into the same row, each in the storage the one before left when
// it fits: every text comes back as written, whatever its characters (one to four bytes of UTF-8)
// and whatever was there before it, longer or shorter.
TEST(DataSetFile, TextsReadIntoTheSameRowComeBackAsWritten)
{
    const QStringList textos = {QString(),
                                QStringLiteral("abc"),
                                QStringLiteral("ção"),
                                QStringLiteral("€uro ‰"),
                                QStringLiteral("😀x"),
                                QStringLiteral("aé€😀z"),
                                QString(100, u'a'),
                                QStringLiteral("ÿ"),
                                QStringLiteral("ÁÉÍÓÚ áéíóú ª º § ¼"),
                                QString(300, u'é'),
                                QStringLiteral("x")};
    TClientDataSet ds(QStringLiteral("cdsTextos"));
    // The list runs twice, so the texts at its start are also read after longer ones. Within it
    // the 100 and 300 character texts are followed by a single character, which must not keep a
    // tail of the old text.
    preencheTodosOsTipos(ds, int(textos.size()) * 2, [&](int i) { return textos[i % textos.size()]; });
    QBuffer inteiro;
    inteiro.open(QIODevice::WriteOnly);
    ds.SaveToStream(inteiro);
    const QByteArray bytes = inteiro.data();
    qsizetype pos = 0;
    TDataSetFileReader r(fonteDe(bytes, pos, bytes.size()), QStringLiteral("cdsTextos"), bytes.size());
    EXPECT_EQ(confereLinhas(r, ds), int(textos.size()) * 2);
    // The reader has used the whole file, closing bytes included.
    EXPECT_EQ(pos, bytes.size());
}

// Read row by row from a source that gives a few bytes at a time, a file gives the fields and
// the rows a load gives, whatever the size of the chunks and whether its size is known.
TEST(DataSetFile, ReadRowByRowInChunksGivesWhatALoadGives)
{
    TClientDataSet ds(QStringLiteral("cdsTipos"));
    // Where the row number divides by 11 but not by 3, the memo has 70000 characters, 140000
    // bytes, so one value is larger than a chunk of 65536 and has to be put together from several.
    preencheTodosOsTipos(ds, 400, [](int i) { return i % 3 ? QString(i % 11 == 0 ? 70000 : i, QChar(u'ç')) : QString(); });
    QBuffer inteiro;
    inteiro.open(QIODevice::WriteOnly);
    ds.SaveToStream(inteiro);
    const QByteArray bytes = inteiro.data();
    for (const qint64 pedaco : {qint64(1), qint64(7), qint64(65536), qint64(1) << 22}) {
        for (const bool comTamanho : {false, true}) {
            SCOPED_TRACE(std::to_string(pedaco) + (comTamanho ? " com tamanho" : " sem tamanho"));
            qsizetype pos = 0;
            // A size of -1 tells the reader that the length is not known, as for a stream; it then
            // finds the end only from the data.
            TDataSetFileReader r(fonteDe(bytes, pos, pedaco), QStringLiteral("cdsTipos"), comTamanho ? bytes.size() : -1);
            // The fields are known once the reader is built, before the first next.
            ASSERT_EQ(r.fields().size(), size_t(ds.FieldCount()));
            for (int i = 0; i < ds.FieldCount(); ++i) {
                EXPECT_EQ(r.fields()[size_t(i)].Name, ds.Fields(i).FieldName());
                EXPECT_EQ(r.fields()[size_t(i)].DataType, ds.Fields(i).DataType());
                EXPECT_EQ(r.fields()[size_t(i)].Size, ds.Fields(i).Size());
                EXPECT_EQ(r.fields()[size_t(i)].Required, ds.Fields(i).Required());
            }
            EXPECT_EQ(r.rowCount(), 400u);
            EXPECT_EQ(confereLinhas(r, ds), 400);
            EXPECT_EQ(pos, bytes.size());
            std::vector<FbValue> depois;
            // Asking again after the end gives false once more, not an error.
            EXPECT_FALSE(r.next(depois));
        }
    }
}

TEST(DataSetFile, ReadRowByRowRefusesWhatALoadRefuses)
{
    TClientDataSet ds(QStringLiteral("cdsX"));
    ds.FieldDefs().Add(QStringLiteral("A"), TFieldType::ftString, 5);
    ds.FieldDefs().Add(QStringLiteral("B"), TFieldType::ftInteger);
    ds.CreateDataSet();
    for (int i = 0; i < 3; ++i) {
        ds.Append();
        ds.Fields(0).setAsString(QStringLiteral("abc"));
        ds.Fields(1).setAsInteger(12 + i);
        ds.Post();
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ds.SaveToStream(buffer);
    const QByteArray good = buffer.data();
    QByteArray flipped = good;
    // The last byte of the last row's integer: the rows read, the checksum refuses them.
    flipped[flipped.size() - 5] = char(flipped[flipped.size() - 5] ^ 0x20);
    QByteArray future = good;
    future[9] = char(2);
    QByteArray tag = good;
    // The tag of the first value of the first row (after the header of two fields and the count).
    const qsizetype primeiraLinha = 8 + 2 + 4 + (4 + 1 + 10) * 2 + 8;
    tag[primeiraLinha] = char(1);
    struct Case
    {
        const char *what;
        QByteArray bytes;
        const char *message;
    };
    // Both cuts must be noticed, the one within the last row and the one within the four checksum
    // bytes, where all rows are whole. Bytes after the end are refused as well.
    const Case cases[] = {
        {"not ours", QByteArray("PK\x03\x04 not a dataset file"), "não é um arquivo de dados"},
        {"empty", QByteArray(), "não é um arquivo de dados"},
        {"cut", good.left(good.size() - 7), "arquivo incompleto"},
        {"cut in the checksum", good.left(good.size() - 2), "arquivo incompleto"},
        {"flipped", flipped, "soma de verificação"},
        {"newer version", future, "versão 2 do formato"},
        {"tag of another kind", tag, "valor do campo 'A' não confere com o tipo"},
        {"bytes past the end", good + QByteArray("xyz12"), "dados além do fim"},
    };
    for (const Case &c : cases) {
        for (const bool comTamanho : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (comTamanho ? " com tamanho" : ""));
            qsizetype pos = 0;
            const QByteArray &b = c.bytes;
            // The block covers the constructor and the loop, since a damaged head and a damaged
            // row may show up at different points.
            try {
                // Chunks of 3 bytes split the head, the numbers and the checksum across calls.
                TDataSetFileReader r(fonteDe(b, pos, 3), QStringLiteral("cdsY"), comTamanho ? b.size() : -1);
                std::vector<FbValue> linha;
                // Rows are handed out before the checksum has been read. In the "flipped" case a
                // wrong value is delivered and only a later call throws, so a caller must not rely
                // on the rows until next has returned false.
                while (r.next(linha)) {
                }
                FAIL() << "no error";
            } catch (const EInOutError &e) {
                EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message)))
                    << e.message().toStdString();
            }
        }
    }
}

// --- Grid model -----------------------------------------------------------------------------

TEST_F(Notas, TableModelShowsTheRowsAndEditsThroughTheFields)
{
    TDataSource dts(&ds);
    // Hidden before the model is built, so the columns are ID, MODELO, VALOR and NOME, numbered 0
    // to 3.
    ds.FieldByName(QStringLiteral("OPER")).setVisible(false);
    TDataSetTableModel model(&dts);
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("MODELO"));
    ds.FieldByName(QStringLiteral("VALOR")).setDisplayFormat(QStringLiteral("#,##0.00"));
    EXPECT_EQ(model.data(model.index(4, 2)).toString(), QStringLiteral("99,99"));
    // A null shows as an empty text.
    EXPECT_EQ(model.data(model.index(3, 2)).toString(), QString());
    ds.First();
    // setData moves the dataset to the row of the index, row 2 in the model being record 3, puts
    // it in edit and writes the field. It does not post.
    EXPECT_TRUE(model.setData(model.index(2, 3), QStringLiteral("Carolina")));
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
    // A value that cannot be converted gives false and a text in lastError; no exception leaves
    // the model. The field keeps 7,25, and the new NOME stays in the row being edited.
    EXPECT_FALSE(model.setData(model.index(2, 2), QStringLiteral("dez")));
    EXPECT_FALSE(model.lastError().isEmpty());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("VALOR")).AsString(), QStringLiteral("7,25"));
    EXPECT_TRUE(model.setCurrentRow(0)); // moving posts the edit
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(model.currentRow(), 0);
    // The link works both ways: the dataset moves and the model's current row follows.
    ds.Last();
    EXPECT_EQ(model.currentRow(), 4);
    EXPECT_EQ(model.data(model.index(2, 3)).toString(), QStringLiteral("Carolina"));
    // A row being inserted is already counted by the model, and cancelling takes it away.
    ds.Append();
    EXPECT_EQ(model.rowCount(), 6);
    ds.Cancel();
    EXPECT_EQ(model.rowCount(), 5);
    // The grid follows a filter switched on, changed and switched off.
    ds.setFilter(QStringLiteral("OPER = 1"));
    ds.setFiltered(true);
    EXPECT_EQ(model.rowCount(), 3);
    ds.setFilter(QStringLiteral("MODELO = '55'"));
    EXPECT_EQ(model.rowCount(), 2);
    // Row 1 of the model is now the second row with MODELO 55, which has ID 3. Model rows follow
    // the view, not the stored order.
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("3"));
    ds.setFiltered(false);
    EXPECT_EQ(model.rowCount(), 5);
    ds.Close();
    // The model stays usable with a closed dataset: no rows, and -1 for no current row.
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.currentRow(), -1);
}

TEST_F(Notas, TableModelCaptionsAreTheGridsOwnAndOutliveAReopen)
{
    TDataSource dts(&ds);
    TDataSetTableModel model(&dts);
    // A caption by column and one by field name; the field's own title is left alone.
    EXPECT_TRUE(model.setHeaderData(1, Qt::Horizontal, QStringLiteral("Modelo do documento")));
    // The name is matched in any letter case, so "nome" reaches the field NOME.
    model.setFieldCaption(QStringLiteral("nome"), QStringLiteral("Destinatário"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Modelo do documento"));
    EXPECT_EQ(model.headerData(4, Qt::Horizontal).toString(), QStringLiteral("Destinatário"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("MODELO")).DisplayLabel(), QStringLiteral("MODELO"));
    // Captions exist for columns only; a row header is refused.
    EXPECT_FALSE(model.setHeaderData(1, Qt::Vertical, QStringLiteral("x")));
    // The columns move when a field is hidden; the captions follow their fields.
    ds.FieldByName(QStringLiteral("ID")).setVisible(false);
    // Taking the dataset off the source and putting it back makes the model build its columns
    // again, now without ID. MODELO moves from 1 to 0 and NOME from 4 to 3.
    dts.setDataSet(nullptr);
    dts.setDataSet(&ds);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Modelo do documento"));
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Destinatário"));
    // An empty caption gives the field's title back.
    model.setFieldCaption(QStringLiteral("MODELO"), QString());
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("MODELO"));
}
