/*
 * Checks validaInscricaoEstadual, which takes a state code and a registration number as text and
 * answers true or false. Two tables of Case rows, one for all listed states and one for the GO and
 * PA prefixes, pass through the same loop: build a trace text, convert both strings, compare the
 * answer with the expected one. Between them stand single calls for refused input and for the
 * arithmetic edges of the rules. The tests share just the constant table kCases, so they can run
 * in any order. The checks are EXPECT macros, so one wrong answer does not hide those after it.
 */
#include "rules/inscricao_estadual.h"

#include <gtest/gtest.h>

using tavir::validaInscricaoEstadual;

namespace {

// One number and the answer expected for it, filled by position from brace lists. uf and ie have
// the same type, so swapping them in a row still compiles and simply tests nonsense. The pointers
// refer to string literals, which live as long as the program, so nothing is owned or freed.
struct Case
{
    // Passed on in exactly this case, and also compared with the list of codes in the coverage
    // loop, so a row with a misspelt code does not count for its state.
    const char *uf;
    // Kept as text because length and leading zeros take part in the answer: under DV, 032141840
    // is valid and 0032141840 is not. SP also has a form that begins with a letter.
    const char *ie;
    // The expected answer. The coverage loop reads it too, to see that a state has rows of both
    // kinds.
    bool valid;
    // Shown in the failure trace and never compared, so its wording is free.
    const char *why;
};

// The published examples of the states' registration service, further valid numbers computed by
// a separate implementation of the rules, and each of them with a wrong last digit.
const Case kCases[] = {
    {"AC", "0100482300112", true, "published"},       {"AC", "0152601815938", true, "computed"},
    {"AC", "0152601815930", false, "last digit"},     {"AC", "010048230011", false, "12 characters"},
    {"AL", "240000048", true, "published"},           {"AL", "241860903", true, "computed"},
    {"AL", "241860900", false, "last digit"},         {"AL", "250000048", false, "prefix"},
    {"AM", "999999990", true, "published"},           {"AM", "139099603", true, "computed"},
    {"AM", "139099600", false, "last digit"},         {"AM", "1390996031", false, "10 characters"},
    {"AP", "030123459", true, "published"},           {"AP", "030030809", true, "computed"},
    {"AP", "030030800", false, "last digit"},         {"AP", "040123459", false, "prefix"},
    {"BA", "100000306", true, "published"},           {"BA", "246281917", true, "computed, modulus 10"},
    {"BA", "482199386", true, "computed, modulus 10"}, {"BA", "246281910", false, "last digit"},
    {"BA", "12345663", false, "8 characters"},
    {"CE", "060000015", true, "published"},           {"CE", "518190900", true, "computed"},
    {"CE", "518190901", false, "last digit"},
    {"DF", "0730000100109", true, "published"},       {"DF", "0737865797521", true, "computed"},
    {"DF", "0737865797520", false, "last digit"},     {"DF", "07378657975210", false, "14 characters"},
    {"ES", "999999990", true, "published"},           {"ES", "574911804", true, "computed"},
    {"ES", "574911800", false, "last digit"},
    {"GO", "109876547", true, "published"},           {"GO", "106252704", true, "computed"},
    {"GO", "106252700", false, "last digit"},         {"GO", "309876547", false, "prefix 30"},
    {"MA", "120000385", true, "published"},           {"MA", "126018901", true, "computed"},
    {"MA", "126018900", false, "last digit"},         {"MA", "130000385", false, "prefix"},
    {"MG", "0623079040081", true, "published"},       {"MG", "1049746507513", true, "computed"},
    {"MG", "1049746507510", false, "last digit"},     {"MG", "0623079040091", false, "first check digit"},
    {"MS", "283115947", true, "published"},           {"MS", "282917004", true, "computed"},
    {"MS", "282917000", false, "last digit"},         {"MS", "293115947", false, "prefix"},
    {"MT", "00130000019", true, "published"},         {"MT", "34236671205", true, "computed"},
    {"MT", "34236671200", false, "last digit"},
    {"PA", "159999995", true, "published"},           {"PA", "157684202", true, "computed"},
    {"PA", "157684200", false, "last digit"},         {"PA", "169999995", false, "prefix"},
    {"PB", "060000015", true, "published"},           {"PB", "684656302", true, "computed"},
    {"PB", "684656300", false, "last digit"},
    {"DV", "032141840", true, "published"},           {"DV", "212233009", true, "computed"},
    {"DV", "212233000", false, "last digit"},         {"DV", "0032141840", false, "leading zero added"},
    {"PI", "012345679", true, "published"},           {"PI", "685995208", true, "computed"},
    {"PI", "685995200", false, "last digit"},
    {"PR", "1234567850", true, "published"},          {"PR", "8907866697", true, "computed"},
    {"PR", "8907866690", false, "last digit"},        {"PR", "8907866607", false, "first check digit"},
    {"RJ", "99999993", true, "published"},            {"RJ", "72159004", true, "computed"},
    {"RJ", "72159000", false, "last digit"},          {"RJ", "721590040", false, "9 characters"},
    {"RN", "200400401", true, "published"},           {"RN", "201092808", true, "computed"},
    {"RN", "201092800", false, "last digit"},
    {"RO", "00000000625213", true, "published"},      {"RO", "15901396245908", true, "computed"},
    {"RO", "15901396245900", false, "last digit"},    {"RO", "0000000625213", false, "13 characters"},
    {"RR", "240066281", true, "published"},           {"RR", "245711705", true, "computed"},
    {"RR", "245711700", false, "last digit"},         {"RR", "250066281", false, "prefix"},
    {"RS", "2243658792", true, "published"},          {"RS", "7774121502", true, "computed"},
    {"RS", "7774121500", false, "last digit"},
    {"SC", "251040852", true, "published"},           {"SC", "472803808", true, "computed"},
    {"SC", "472803800", false, "last digit"},
    {"SE", "271234563", true, "published"},           {"SE", "528084100", true, "computed"},
    {"SE", "528084101", false, "last digit"},
    {"SP", "110042490114", true, "published"},        {"SP", "288200182605", true, "computed"},
    {"SP", "288200182600", false, "last digit"},      {"SP", "110042491114", false, "first check digit"},
    {"SP", "P011004243002", true, "rural producer, published"},
    {"SP", "p011004243999", true, "rural producer: the last three are not tested"},
    {"SP", "P011004244002", false, "rural producer, wrong digit"},
    {"SP", "X011004243002", false, "13 characters without P"},
    {"SP", "11004249011", false, "11 characters"},
    {"TO", "29010227836", true, "published, 11 characters"}, {"TO", "293304300", true, "computed, 9 characters"},
    {"TO", "293304301", false, "last digit"},         {"TO", "2901022783", false, "10 characters"},
    {"TO", "30010227836", false, "prefix"},
};

} // namespace

// Works in two passes: the first compares the function with the table, the second examines the
// table itself, so that deleting the last valid or last invalid row of a listed state fails the
// test.
TEST(InscricaoEstadual, EveryStateByItsRule)
{
    // Rows are independent of each other, so new ones can go anywhere in the table.
    for (const Case &c : kCases) {
        // The trace is added to failures until the end of this iteration, which tells the rows
        // apart although they share one EXPECT line. The first operand must be a std::string,
        // since two plain char pointers cannot be added.
        SCOPED_TRACE(std::string(c.uf) + " " + c.ie + " (" + c.why + ")");
        // For example AM 139099603: 1x9 + 3x8 + 9x7 + 0x6 + 9x5 + 9x4 + 6x3 + 0x2 = 195, remainder
        // 8 by 11, and 11 - 8 = 3, the last digit. The row ending in 0 differs in that digit alone
        // and must be refused.
        EXPECT_EQ(validaInscricaoEstadual(QString::fromLatin1(c.uf), QString::fromLatin1(c.ie)), c.valid);
    }
    // Every state code has at least one valid and one invalid case above.
    const char *codes[] = {"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA",
                           "PB", "DV", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"};
    // The list is written by hand and not derived from kCases, because a state without rows could
    // not be noticed otherwise. A new state needs its code here as well as its rows.
    for (const char *uf : codes) {
        // Both flags start again for each state, so rows of one state cannot count for the next.
        bool valid = false, invalid = false;
        // The std::string makes the comparison one of characters, not of pointers. The conditional
        // then selects which flag to set: for AC the first row sets valid and the third sets
        // invalid.
        for (const Case &c : kCases)
            if (std::string(c.uf) == uf)
                (c.valid ? valid : invalid) = true;
        // The message names the state but not which kind of row is lacking, as both flags are
        // joined in one condition.
        EXPECT_TRUE(valid && invalid) << uf;
    }
}

// Apart from the two calls with a null string, each number here is one that kCases accepts once
// the code is right and the extra characters are gone. The refusal therefore comes from the code
// or the formatting, not from a wrong check digit.
TEST(InscricaoEstadual, RefusedBeforeAnyStateRule)
{
    // State codes are case-sensitive, unlike the leading P of an SP rural producer, which is
    // accepted as p too.
    EXPECT_FALSE(validaInscricaoEstadual(QStringLiteral("sp"), QStringLiteral("110042490114")));
    // The same digits pass under DV; PE is not a code that the function accepts.
    EXPECT_FALSE(validaInscricaoEstadual(QStringLiteral("PE"), QStringLiteral("032141840")));
    // A null QString has length zero and matches no state, whatever the number is.
    EXPECT_FALSE(validaInscricaoEstadual(QString(), QStringLiteral("1")));
    // An empty number is refused even with a known code.
    EXPECT_FALSE(validaInscricaoEstadual(QStringLiteral("SP"), QString()));
    // With the space the text has 13 characters, the length of the rural producer form, but it
    // does not begin with P.
    EXPECT_FALSE(validaInscricaoEstadual(QStringLiteral("SP"), QStringLiteral("110042490 114")));
    // Outer spaces are not trimmed either; without the space this is the published AM number.
    EXPECT_FALSE(validaInscricaoEstadual(QStringLiteral("AM"), QStringLiteral(" 999999990")));
    // Punctuation is not stripped, so a caller that holds a formatted number must remove the dots
    // first.
    EXPECT_FALSE(validaInscricaoEstadual(QStringLiteral("SP"), QStringLiteral("110.042.490.114")));
}

// Each group sets an accepted text beside a close refused one, so that a change in a remainder,
// range or character test shows up at its exact border.
TEST(InscricaoEstadual, EdgesOfTheRules)
{
    // The standard rule accepts short texts: the second character is the digit of the first.
    EXPECT_TRUE(validaInscricaoEstadual(QStringLiteral("AM"), QStringLiteral("19")));  // 1x2 = 2, 11 - 2 = 9
    // Being short does not excuse a text from the check: the sum asks for 9, so 8 fails.
    EXPECT_FALSE(validaInscricaoEstadual(QStringLiteral("AM"), QStringLiteral("18")));
    // With a single character nothing stands before the check digit, so the sum is 0 and 11 - 0 =
    // 11 is written as 0. The CE row 518190900 meets the same case at full length: its sum is 187
    // = 17x11.
    EXPECT_TRUE(validaInscricaoEstadual(QStringLiteral("CE"), QStringLiteral("0")));

    // GO: with remainder 1 both 0 and 1 are accepted. 10000007x: 1x9 + 7x2 = 23, remainder 1.
    EXPECT_TRUE(validaInscricaoEstadual(QStringLiteral("GO"), QStringLiteral("100000070")));
    // 11 - 1 = 10 does not fit in one digit, which is where the two accepted digits come from.
    EXPECT_TRUE(validaInscricaoEstadual(QStringLiteral("GO"), QStringLiteral("100000071")));
    // The allowance ends at 0 and 1; any other digit is still wrong for remainder 1.
    EXPECT_FALSE(validaInscricaoEstadual(QStringLiteral("GO"), QStringLiteral("100000072")));

    // AP: a number outside the ranges fails even with the digit that the sum gives.
    // 03000000x: 3x8 = 24, + p 5 = 29, remainder 7 -> 4; but 030000004 (30000004) is below 30000010.
    EXPECT_FALSE(validaInscricaoEstadual(QStringLiteral("AP"), QStringLiteral("030000004")));
    // 03017001x is in the second range: 3x8 + 1x6 + 7x5 + 1x2 = 67, + p 9 = 76, remainder 10 -> 1.
    EXPECT_TRUE(validaInscricaoEstadual(QStringLiteral("AP"), QStringLiteral("030170011")));
    // This digit shows that p is really added: without the 9, the sum 67 leaves remainder 1, and
    // 11 - 1 = 10 is commonly written as 0, so 0 would look right.
    EXPECT_FALSE(validaInscricaoEstadual(QStringLiteral("AP"), QStringLiteral("030170010")));

    // A non-digit answers false rather than raising, also where the modulus-11 rule alone would read
    // it as 0 and find the check digit right: for AM, 1007 (1x4 = 4, 11 - 4 = 7) and 1X07 alike.
    EXPECT_TRUE(validaInscricaoEstadual(QStringLiteral("AM"), QStringLiteral("1007")));
    // The X takes the place of the second digit, whose weight is 3, and read as 0 it would add
    // nothing to the sum.
    EXPECT_FALSE(validaInscricaoEstadual(QStringLiteral("AM"), QStringLiteral("1X07")));
    // The published 100000306 with its first check digit, a 0, replaced. Reading X as 0 would give
    // back the valid number.
    EXPECT_FALSE(validaInscricaoEstadual(QStringLiteral("BA"), QStringLiteral("1000003X6")));
    // Here the replaced character is the check digit itself, 1 in the published number, so that
    // position needs the digit test as well.
    EXPECT_FALSE(validaInscricaoEstadual(QStringLiteral("RR"), QStringLiteral("24006628X")));
    // The last position before the check digit, again a 0 in the published 200400401.
    EXPECT_FALSE(validaInscricaoEstadual(QStringLiteral("RN"), QStringLiteral("2004004X1")));
    // The published 032141840 with its final 0 replaced, so a letter read as 0 would match the
    // computed digit.
    EXPECT_FALSE(validaInscricaoEstadual(QStringLiteral("DV"), QStringLiteral("03214184A")));
}

// Prefix and check digit are separate conditions, and rows vary one while keeping the other. GO
// 200445294 sums to 106, remainder 7, digit 4, and passes; GO 301234566 sums to 104, remainder 5,
// digit 6, and fails by its prefix alone.
TEST(InscricaoEstadual, CurrentPrefixesOfGOAndPA)
{
    // GO registrations start with 10, 11 or 20 to 29, PA registrations with 15 or 75; the check
    // digits are those of each state's rule. The valid numbers are random bases with their digits
    // computed apart from this code; each invalid one breaks a single condition.
    const Case cases[] = {
        {"GO", "105774634", true, "prefix 10"},          {"GO", "105774637", false, "prefix 10, last digit"},
        {"GO", "117064335", true, "prefix 11"},          {"GO", "117064338", false, "prefix 11, last digit"},
        {"GO", "200445294", true, "prefix 20"},          {"GO", "200445297", false, "prefix 20, last digit"},
        {"GO", "214039404", true, "prefix 21"},          {"GO", "214039407", false, "prefix 21, last digit"},
        {"GO", "222907797", true, "prefix 22"},          {"GO", "222907790", false, "prefix 22, last digit"},
        {"GO", "234345462", true, "prefix 23"},          {"GO", "234345465", false, "prefix 23, last digit"},
        {"GO", "241576822", true, "prefix 24"},          {"GO", "241576825", false, "prefix 24, last digit"},
        {"GO", "259490415", true, "prefix 25"},          {"GO", "259490418", false, "prefix 25, last digit"},
        {"GO", "264457714", true, "prefix 26"},          {"GO", "264457717", false, "prefix 26, last digit"},
        {"GO", "272707708", true, "prefix 27"},          {"GO", "272707701", false, "prefix 27, last digit"},
        {"GO", "287179176", true, "prefix 28"},          {"GO", "287179179", false, "prefix 28, last digit"},
        {"GO", "290236509", true, "prefix 29"},          {"GO", "290236502", false, "prefix 29, last digit"},
        // Remainder 1 accepts 0 and 1 under the new prefixes too.
        {"GO", "200003640", true, "prefix 20, remainder 1, digit 0"},
        {"GO", "200003641", true, "prefix 20, remainder 1, digit 1"},
        {"GO", "295166411", true, "prefix 29, remainder 1, digit 1"},
        {"GO", "295166412", false, "prefix 29, remainder 1, digit 2"},
        // Right digits under a prefix no GO registration has.
        {"GO", "121234568", false, "prefix 12"},         {"GO", "191234567", false, "prefix 19"},
        {"GO", "301234566", false, "prefix 30"},         {"GO", "091234565", false, "prefix 09"},
        {"GO", "151234566", false, "prefix 15"},
        // Lengths: the text is read as a 9-digit number, so fewer digits give a leading 0.
        {"GO", "20044529", false, "8 digits"},           {"GO", "2004452940", false, "10 digits"},
        {"GO", "0200445294", false, "leading zero, 10 characters"},

        {"PA", "159693578", true, "prefix 15"},          {"PA", "159693579", false, "prefix 15, last digit"},
        {"PA", "155605313", true, "prefix 15"},          {"PA", "155605314", false, "prefix 15, last digit"},
        {"PA", "756850860", true, "prefix 75"},          {"PA", "756850861", false, "prefix 75, last digit"},
        {"PA", "755026357", true, "prefix 75"},          {"PA", "755026358", false, "prefix 75, last digit"},
        {"PA", "752606069", true, "prefix 75"},          {"PA", "752606060", false, "prefix 75, last digit"},
        {"PA", "166543217", false, "prefix 16"},         {"PA", "746543212", false, "prefix 74"},
        {"PA", "766543218", false, "prefix 76"},         {"PA", "056543212", false, "prefix 05"},
        {"PA", "256543216", false, "prefix 25"},
        {"PA", "7512345675", false, "10 characters"},
        // The standard rule takes short texts, under either prefix.
        {"PA", "752", true, "3 characters, prefix 75"}, {"PA", "15016", true, "5 characters, prefix 15"},
        {"PA", "7", false, "shorter than the prefix"},
        // The prefixes belong to their states: a PA number is no GO number and the reverse.
        {"GO", "756850860", false, "a PA registration"},  {"PA", "200445294", false, "a GO registration"},
    };
    // This table is not covered by the per-state check of the first test, so removing rows here
    // goes unnoticed.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.uf) + " " + c.ie + " (" + c.why + ")");
        // The short PA rows follow the same sum with fewer weights: 752 gives 7x3 + 5x2 = 31,
        // remainder 9, digit 2, and 15016 gives 1x5 + 5x4 + 0x3 + 1x2 = 27, remainder 5, digit 6.
        EXPECT_EQ(validaInscricaoEstadual(QString::fromLatin1(c.uf), QString::fromLatin1(c.ie)), c.valid);
    }
}
