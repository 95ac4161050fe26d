/*
 * Exercises records made of fixed-width fields, from their definition to the splitting and
 * rebuilding of whole lines. A record is defined first, field by field and with repeated groups,
 * and only then receives a line, which it cuts by the field widths. Each field keeps a stored
 * text, seen through Text(), and derives from it the padded or cut piece of the line and the typed
 * values. Dates also depend on the record's DataZerada setting, which decides how a zero date is
 * written and whether it is valid.
 */
#include "media/record_msg.h"

#include "platform/format/date_time.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/texto_teste.h"

#include <gtest/gtest.h>

#include <functional>

using tavir::ERecordMsgError;
using tavir::TFieldMsg;
using tavir::TFieldMsgType;
using tavir::TRecordMsg;
using tavir::format::encodeDate;
using tavir::format::encodeTime;

namespace {

// Runs the call and returns the message of the error it throws. The fallback text matches no
// expected message, so a call that fails to throw is reported by the comparison. Exceptions not
// derived from TavirError pass through and fail the test.
QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const tavir::TavirError &e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

// One field written with asString (the piece of a line) and read back as the line holds it.
struct FieldCase
{
    const char *name;
    TFieldMsgType type;
    int width;
    const char *mask;
    // Given to setAsString in the form a line holds, so the mask applies.
    const char *written;
    // What Text() must return: the field's own form, with a decimal comma and dates with slashes.
    const char *stored;
    // What asString() must return: the stored text put back into the width and mask of the line.
    const char *read;
};

TEST(RecordMsg, FieldsWrittenAndReadBack)
{
    using T = TFieldMsgType;
    // Text keeps its left end when cut and integers their right end: 12345 in four positions gives
    // 2345. V marks a decimal comma that the line does not hold: 001234 under 0000V00 is stored as
    // 0012,34, and 1,5 under 000v00 is read as 00150. A minus sign uses one of the positions, so
    // -1,5 in six gives -00150. Dates are stored with slashes and keep the number of year digits
    // of their mask; a text that is no date is kept but read as zeros.
    const FieldCase cases[] = {
        {"text cut to its width", T::fmtString, 4, "", "ABCDE", "ABCDE", "ABCD"},
        {"text filled with blanks", T::fmtString, 5, "", "AB", "AB", "AB   "},
        {"integer keeps its rightmost digits", T::fmtInteger, 4, "", "12345", "12345", "2345"},
        {"integer filled with zeros", T::fmtInteger, 6, "", "12", "12", "000012"},
        {"integer with a number mask", T::fmtInteger, 8, "000000", "12", "12", "00000012"},
        {"integer that is no number keeps its text", T::fmtInteger, 4, "0000", "ab", "ab", "00ab"},
        {"implied decimals from a line", T::fmtFloat, 6, "0000V00", "001234", "0012,34", "001234"},
        {"implied decimals of a program number", T::fmtFloat, 6, "0000V00", "12,34", "12,34", "001234"},
        {"implied decimals, lower-case v", T::fmtFloat, 5, "000v00", "1,5", "1,5", "00150"},
        {"implied decimals of a negative value", T::fmtFloat, 6, "000V00", "-1,5", "-1,5", "-00150"},
        {"float without mask", T::fmtFloat, 6, "", "1,5", "1,5", "0001,5"},
        {"hexadecimal without width", T::fmtHexa, 2, "", "ABCDEF", "ABCDEF", "ABCDEF"},
        {"boolean", T::fmtBoolean, 3, "", "Sim", "Sim", "Sim"},
        {"date yyyymmdd", T::fmtDateTime, 8, "yyyymmdd", "20240131", "31/01/2024", "20240131"},
        {"date ddmmyyyy", T::fmtDateTime, 8, "ddmmyyyy", "31012024", "31/01/2024", "31012024"},
        {"date ddmmyy", T::fmtDateTime, 6, "ddmmyy", "310124", "31/01/24", "310124"},
        {"date yymmdd", T::fmtDateTime, 6, "yymmdd", "240131", "31/01/24", "240131"},
        {"date and time", T::fmtDateTime, 14, "ddmmyyyyhhnnss", "31012024102030", "31/01/2024 10:20:30",
         "31012024102030"},
        {"date and time with a blank", T::fmtDateTime, 13, "ddmmyy hhnnss", "310124 102030", "31/01/24 10:20:30",
         "310124 102030"},
        {"date and time, four-digit year, blank", T::fmtDateTime, 15, "ddmmyyyy hhnnss", "31012024 235959",
         "31/01/2024 23:59:59", "31012024 235959"},
        {"date and time, two-digit year", T::fmtDateTime, 12, "ddmmyyhhnnss", "310124102030", "31/01/24 10:20:30",
         "310124102030"},
        {"blank date stays blank, reads as zeros", T::fmtDateTime, 8, "yyyymmdd", "        ", "        ", "00000000"},
        {"no date reads as zeros", T::fmtDateTime, 8, "ddmmyyyy", "99999999", "99/99/9999", "00000000"},
        {"other date mask keeps the text", T::fmtDateTime, 8, "dd-mm-yy", "31-01-24", "31-01-24", "00000000"},
        {"date without mask", T::fmtDateTime, 10, "", "31/01/2024", "31/01/2024", "31/01/2024"},
    };
    for (const FieldCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new record for each case, since the same field name twice in one record is an error.
        TRecordMsg record;
        TFieldMsg *f = record.AddField(QStringLiteral("CAMPO"), c.type, c.width, s(c.mask));
        f->setAsString(s(c.written));
        // Both forms are compared because cutting and filling happen only on reading: ABCDE stays
        // whole in a field of width 4.
        EXPECT_EQ(f->Text(), s(c.stored));
        EXPECT_EQ(f->asString(), s(c.read));
    }
}

TEST(RecordMsg, ZeroDateReadsAsZeros)
{
    TRecordMsg record;
    TFieldMsg *f = record.AddField(QStringLiteral("DATA"), TFieldMsgType::fmtDateTime, 8, QStringLiteral("ddmmyyyy"));
    // setText stores the text as given, without the mask. This date is day zero of the date count,
    // so it stands for no date.
    f->setText(QStringLiteral("30/12/1899"));
    EXPECT_EQ(f->asString(), QStringLiteral("00000000"));
    // A zero date with a time reads from the first year instead.
    f->setText(QStringLiteral("00/00/0000 10:00:00"));
    // The time makes the value differ from zero, so day, month and year are each read as one: 01,
    // 01, 0001.
    EXPECT_EQ(f->asString(), QStringLiteral("01010001"));
}

TEST(RecordMsg, GroupsRepeatTheirFieldsInOrder)
{
    TRecordMsg record;
    record.AddField(QStringLiteral("TIPO"), TFieldMsgType::fmtString, 2);
    // Opens a group of three occurrences; the fields added up to EndOccurs belong to it.
    record.AddOccurs(3);
    record.AddField(QStringLiteral("A"), TFieldMsgType::fmtString, 3);
    record.AddField(QStringLiteral("B"), TFieldMsgType::fmtInteger, 2);
    // Closes the group and appends its copies, A__1 and B__1, then A__2 and B__2. FIM is added
    // after this call and so comes last.
    record.EndOccurs();
    record.AddField(QStringLiteral("FIM"), TFieldMsgType::fmtString, 1);
    // The copies come after the field that follows the group, as they are added at its end.
    QStringList names;
    for (int i = 0; i < record.FieldCount(); ++i)
        names << record.Field(i)->FieldName();
    EXPECT_EQ(names, (QStringList{QStringLiteral("TIPO"), QStringLiteral("A"), QStringLiteral("B"),
                                  QStringLiteral("A__1"), QStringLiteral("B__1"), QStringLiteral("A__2"),
                                  QStringLiteral("B__2"), QStringLiteral("FIM")}));
    // An index past the end or below zero gives a null pointer and no error, unlike the lookups by
    // name.
    EXPECT_EQ(record.Fields(record.FieldCount()), nullptr);
    EXPECT_EQ(record.Field(-1), nullptr);
    for (const char *name : {"A", "B__1", "A__2"}) {
        // The copies carry the same group data as the first occurrence: three repetitions of 3 + 2
        // = 5 positions.
        EXPECT_EQ(record.Fieldbyname(s(name))->FieldOccurs(), 3) << name;
        EXPECT_EQ(record.Fieldbyname(s(name))->FieldOccursLength(), 5) << name;
    }
    // Zero marks a field outside any group.
    EXPECT_EQ(record.Fieldbyname(QStringLiteral("TIPO"))->FieldOccurs(), 0);
    // Names are found whatever their case, and a copy keeps the width and type of its original.
    EXPECT_EQ(record.Fieldbyname(QStringLiteral("b__2"))->FieldLength(), 2);
    EXPECT_EQ(record.Fieldbyname(QStringLiteral("B__2"))->FieldType(), TFieldMsgType::fmtInteger);
    EXPECT_EQ(record.LengthRec(), 2 + 3 * 5 + 1);

    // Occurrences count from zero: 0 is the plain name, 2 is B__2, and a negative index also gives
    // the plain name.
    EXPECT_EQ(record.FieldOccbyname(QStringLiteral("B"), 2)->FieldName(), QStringLiteral("B__2"));
    EXPECT_EQ(record.FieldOccbyname(QStringLiteral("b"), 0)->FieldName(), QStringLiteral("B"));
    EXPECT_EQ(record.FieldOccbyname(QStringLiteral("A"), -1)->FieldName(), QStringLiteral("A"));
    // Three occurrences allow 0 to 2, so 3 is refused. TIPO has no group, so even 0 is out of
    // range for it.
    EXPECT_EQ(errorOf([&] { record.FieldOccbyname(QStringLiteral("B"), 3); }),
              QStringLiteral("RecordMsg.Index out of range: 3"));
    EXPECT_EQ(errorOf([&] { record.FieldOccbyname(QStringLiteral("TIPO"), 0); }),
              QStringLiteral("RecordMsg.Index out of range: 0"));
}

TEST(RecordMsg, DefinitionErrors)
{
    TRecordMsg record;
    record.AddField(QStringLiteral("Nome"), TFieldMsgType::fmtString, 3);
    // Names differing only in case are duplicates; the message shows the name as it was passed.
    EXPECT_EQ(errorOf([&] { record.AddField(QStringLiteral("NOME"), TFieldMsgType::fmtString, 3); }),
              QStringLiteral("RecordMsg.FieldName duplicate: NOME"));
    EXPECT_EQ(errorOf([&] { record.AddOccurs(0); }), QStringLiteral("RecordMsg.AddOccurs: Invalid Value (0)"));
    EXPECT_EQ(errorOf([&] { record.Fieldbyname(QStringLiteral("Outro")); }),
              QStringLiteral("RecordMsg.FieldName not found: Outro"));
    // A group whose copy would take an existing name is refused like any duplicate.
    record.AddField(QStringLiteral("X__1"), TFieldMsgType::fmtString, 1);
    // Two occurrences of X need the name X__1, already taken. Adding X itself works, and the clash
    // appears only when EndOccurs makes the copy.
    record.AddOccurs(2);
    record.AddField(QStringLiteral("X"), TFieldMsgType::fmtString, 1);
    EXPECT_EQ(errorOf([&] { record.EndOccurs(); }), QStringLiteral("RecordMsg.FieldName duplicate: X__1"));
    // Clear is called while the group is still unfinished, after the refused EndOccurs.
    record.Clear();
    EXPECT_EQ(record.FieldCount(), 0);
    EXPECT_EQ(record.LengthRec(), 0);
    // Clear ended the open group: a new field is outside any group.
    EXPECT_EQ(record.AddField(QStringLiteral("Y"), TFieldMsgType::fmtString, 1)->FieldOccurs(), 0);
}

TEST(RecordMsg, LinesSplitIntoFieldsAndBack)
{
    TRecordMsg record;
    record.AddField(QStringLiteral("TIPO"), TFieldMsgType::fmtString, 2);
    record.AddField(QStringLiteral("VALOR"), TFieldMsgType::fmtFloat, 8, QStringLiteral("000000V00"));
    record.AddField(QStringLiteral("DATA"), TFieldMsgType::fmtDateTime, 8, QStringLiteral("yyyymmdd"));
    record.AddField(QStringLiteral("NOME"), TFieldMsgType::fmtString, 5);
    // The widths add up: 2 + 8 + 8 + 5 = 23.
    EXPECT_EQ(record.LengthRec(), 23);

    const QString line = QStringLiteral("10"
                                        "00123456"
                                        "20240131"
                                        "Fulano e o resto da linha");
    record.setAsString(line);
    // LengthMsg is the length of the line received, here longer than the 23 positions of the
    // record.
    EXPECT_EQ(record.LengthMsg(), line.size());
    // The last two digits are decimals under 000000V00, so 00123456 is 1234.56.
    EXPECT_EQ(record.Fieldbyname(QStringLiteral("VALOR"))->asFloat(), 1234.56);
    EXPECT_EQ(record.Fieldbyname(QStringLiteral("DATA"))->Text(), QStringLiteral("31/01/2024"));
    EXPECT_EQ(record.Fieldbyname(QStringLiteral("NOME"))->Text(), QStringLiteral("Fulan"));
    // The text beyond the last field belongs to no field, so the rebuilt line ends at position 23.
    EXPECT_EQ(record.asString(), line.left(23));

    // A shorter line leaves the last fields with shorter or empty pieces.
    record.setAsString(QStringLiteral("20000000"));
    EXPECT_EQ(record.LengthMsg(), 8);
    EXPECT_EQ(record.Fieldbyname(QStringLiteral("VALOR"))->Text(), QStringLiteral("0000,00"));
    EXPECT_EQ(record.Fieldbyname(QStringLiteral("DATA"))->Text(), QString());
    EXPECT_EQ(record.Fieldbyname(QStringLiteral("NOME"))->Text(), QString());
    // Rebuilding fills every field to its width again: zeros for the number and the missing date,
    // blanks for the text.
    EXPECT_EQ(record.asString(), QStringLiteral("20"
                                                "00000000"
                                                "00000000"
                                                "     "));
}

TEST(RecordMsg, TypedViews)
{
    TRecordMsg record;
    TFieldMsg *i = record.AddField(QStringLiteral("I"), TFieldMsgType::fmtInteger, 5);
    TFieldMsg *f = record.AddField(QStringLiteral("F"), TFieldMsgType::fmtFloat, 5);
    TFieldMsg *h = record.AddField(QStringLiteral("H"), TFieldMsgType::fmtHexa, 4);
    TFieldMsg *d = record.AddField(QStringLiteral("D"), TFieldMsgType::fmtDateTime, 10);
    TFieldMsg *b = record.AddField(QStringLiteral("B"), TFieldMsgType::fmtBoolean, 3);

    struct IntCase
    {
        TFieldMsg *field;
        const char *text;
        qint64 value;
    };
    // Text that is no number reads as 0 without an error. A hexadecimal field is read in base 16,
    // sign included: -1A is -(16 + 10) = -26.
    for (const IntCase &c :
         {IntCase{i, "", 0}, IntCase{i, "-12", -12}, IntCase{i, "0042", 42}, IntCase{i, "abc", 0}, IntCase{i, "--1", 0},
          IntCase{h, "FF", 255}, IntCase{h, "-1A", -26}, IntCase{h, "XYZ", 0}}) {
        c.field->setText(s(c.text));
        EXPECT_EQ(c.field->asInteger(), c.value) << c.text;
    }
    i->setAsInteger(-7);
    EXPECT_EQ(i->Text(), QStringLiteral("-7"));
    // Writing a negative number to a hexadecimal field keeps only its magnitude, so -255 is stored
    // as FF.
    h->setAsInteger(-255);
    EXPECT_EQ(h->Text(), QStringLiteral("FF"));

    struct FloatCase
    {
        TFieldMsg *field;
        const char *text;
        double value;
    };
    // The comma is the decimal separator, and a blank before or inside the number makes it read as
    // 0. A hexadecimal 10 gives 16 here too.
    for (const FloatCase &c :
         {FloatCase{f, "", 0}, FloatCase{f, "1,5", 1.5}, FloatCase{f, "-2,25", -2.25}, FloatCase{f, " 1,5", 0},
          FloatCase{f, "1, 5", 0}, FloatCase{f, "x", 0}, FloatCase{h, "10", 16}}) {
        c.field->setText(s(c.text));
        EXPECT_EQ(c.field->asFloat(), c.value) << c.text;
    }
    f->setAsFloat(2.5);
    EXPECT_EQ(f->Text(), QStringLiteral("2,5"));
    // The fraction is cut off, not rounded: 31.9 becomes 31, which is 1F.
    h->setAsFloat(31.9);
    EXPECT_EQ(h->Text(), QStringLiteral("1F"));

    // The digits are stored in upper case.
    h->setAsHexa(QStringLiteral("ab09"));
    EXPECT_EQ(h->asHexa(), QStringLiteral("AB09"));
    // The value is checked before it is stored, so the refused 12G leaves AB09 in the field.
    EXPECT_EQ(errorOf([&] { h->setAsHexa(QStringLiteral("12G")); }), QStringLiteral("Invalid hexa value"));
    EXPECT_EQ(h->asHexa(), QStringLiteral("AB09"));

    // Date and time are numbers that add up to one moment. The time is written only when there is
    // one, as the date alone below shows.
    d->setAsDateTime(encodeDate(2024, 1, 31) + encodeTime(10, 20, 30, 0));
    EXPECT_EQ(d->Text(), QStringLiteral("31/01/2024 10:20:30"));
    EXPECT_EQ(d->asDateTime(), encodeDate(2024, 1, 31) + encodeTime(10, 20, 30, 0));
    d->setAsDateTime(encodeDate(2024, 1, 31));
    EXPECT_EQ(d->Text(), QStringLiteral("31/01/2024"));
    // With DataZerada off, a zero date is stored as an empty text.
    d->setAsDateTime(0);
    EXPECT_EQ(d->Text(), QString());
    // The setting also reaches fields added before it was changed: the same zero is now stored as
    // eight zeros and still reads back as 0.
    record.setDataZerada(true);
    d->setAsDateTime(0);
    EXPECT_EQ(d->Text(), QStringLiteral("00000000"));
    EXPECT_EQ(d->asDateTime(), 0);
    // A number beyond the range of dates is refused with an error.
    EXPECT_EQ(errorOf([&] { d->setAsDateTime(1e9); }), QStringLiteral("Invalid DataTime value"));

    b->setAsBoolean(true);
    EXPECT_EQ(b->Text(), QStringLiteral("Sim"));
    EXPECT_TRUE(b->asBoolean());
    b->setAsBoolean(false);
    EXPECT_EQ(b->Text(), s("Não"));
    EXPECT_FALSE(b->asBoolean());
    // The comparison is exact, so only "Sim" with its capital is true.
    b->setText(QStringLiteral("sim"));
    EXPECT_FALSE(b->asBoolean());

    // setValue converts by the field's type and does not throw here: text that is no number is
    // stored as 0.
    i->setValue(QVariant(QStringLiteral("x")));
    EXPECT_EQ(i->Text(), QStringLiteral("0"));
    i->setValue(QVariant(15));
    // An integer field returns a 64-bit number, whereas a hexadecimal one returns its digits as
    // text.
    EXPECT_EQ(i->Value(), QVariant(qint64(15)));
    h->setValue(QVariant(255));
    EXPECT_EQ(h->Value(), QVariant(QStringLiteral("FF")));
    d->setValue(QVariant(QDate(2024, 2, 29)));
    EXPECT_EQ(d->Text(), QStringLiteral("29/02/2024"));
    // Text that is no date becomes a zero date, written as zeros because DataZerada is still on
    // from above.
    d->setValue(QVariant(QStringLiteral("nada")));
    EXPECT_EQ(d->Text(), QStringLiteral("00000000"));
    b->setValue(QVariant(true));
    EXPECT_EQ(b->Value(), QVariant(true));
}

TEST(RecordMsg, Validity)
{
    struct Case
    {
        TFieldMsgType type;
        const char *text;
        // The record's setting while the text is checked.
        bool dataZerada;
        bool valid;
    };
    using T = TFieldMsgType;
    // An integer field accepts any number, even 1,5, but an empty number is invalid. Zero dates,
    // written as day zero, as zeros or as blanks, are valid only with DataZerada on; 99/99/9999 is
    // invalid even then. Text and hexadecimal fields are not checked, so XYZ passes.
    const Case cases[] = {
        {T::fmtInteger, "12", false, true},
        {T::fmtInteger, "1,5", false, true},
        {T::fmtInteger, "abc", false, false},
        {T::fmtFloat, "", false, false},
        {T::fmtDateTime, "31/01/2024", false, true},
        {T::fmtDateTime, "30/12/1899", false, false},
        {T::fmtDateTime, "30/12/1899", true, true},
        {T::fmtDateTime, "00000000", false, false},
        {T::fmtDateTime, "00000000", true, true},
        {T::fmtDateTime, "00/00/0000", true, true},
        {T::fmtDateTime, "   ", true, true},
        {T::fmtDateTime, "", false, false},
        {T::fmtDateTime, "99/99/9999", true, false},
        {T::fmtString, "qualquer", false, true},
        {T::fmtHexa, "XYZ", false, true},
    };
    for (const Case &c : cases) {
        TRecordMsg record;
        record.setDataZerada(c.dataZerada);
        TFieldMsg *f = record.AddField(QStringLiteral("C"), c.type, 10);
        f->setText(s(c.text));
        EXPECT_EQ(f->isValid(), c.valid) << c.text << " DataZerada " << c.dataZerada;
    }
    // A new record starts with DataZerada off.
    TRecordMsg record;
    TFieldMsg *f = record.AddField(QStringLiteral("C"), TFieldMsgType::fmtString, 3);
    EXPECT_FALSE(record.DataZerada());
    // Blanks alone count as empty; one other character among them is enough to make the field
    // filled.
    f->setText(QStringLiteral("   "));
    EXPECT_TRUE(f->isEmpty());
    f->setText(QStringLiteral(" a "));
    EXPECT_FALSE(f->isEmpty());
}

} // namespace
