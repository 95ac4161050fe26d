/*
 * Decides whether a registration number fits the format of its state, judged by length, leading
 * characters and check digits. validaInscricaoEstadual first rejects characters no rule may see,
 * then finds the state's row in kRules and hands the number to standardRule, twoDigitRule or the
 * row's own function. Those recompute the check digits and compare them with the ones given.
 * Several of them index fixed positions, so they count on the row's lengths having been enforced
 * first. Nothing is kept between calls.
 */
#include "rules/inscricao_estadual.h"

#include "platform/format/numbers.h"
#include "util/check_digits.h"

namespace tavir {

namespace {

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool allDigits(QStringView s)
{
    for (QChar c : s)
        if (!isDigit(c))
            return false;
    return true;
}

// A non-digit counts as 0, so callers that must refuse one test for it themselves.
int value(QChar c) { return isDigit(c) ? c.unicode() - u'0' : 0; }

QString digitText(int d) { return QString(QLatin1Char(static_cast<char>('0' + d))); }

// Weights run 2, 3, ... maxWeight from the last character leftwards, then start again at 2. With
// maxWeight 9, "12345678" gives 8*2 + 7*3 + 6*4 + 5*5 + 4*6 + 3*7 + 2*8 + 1*9 = 156.
int weightedSumFromRight(QStringView base, int maxWeight)
{
    int sum = 0, weight = 2;
    for (qsizetype i = base.size() - 1; i >= 0; --i) {
        sum += value(base[i]) * weight;
        weight = weight >= maxWeight ? 2 : weight + 1;
    }
    return sum;
}

// Sum of digits with the given weights, left to right; nullopt-like -1 when a character is no digit.
int weightedSum(QStringView digits, std::initializer_list<int> weights)
{
    int sum = 0;
    qsizetype i = 0;
    for (int w : weights) {
        // The number of weights sets how many characters are read: a shorter text gives -1, and
        // characters past the last weight, such as a check digit, are left out.
        if (i >= digits.size() || !isDigit(digits[i]))
            return -1;
        sum += value(digits[i]) * w;
        ++i;
    }
    return sum;
}

// --- Shapes of rule shared by many states ---

// The last character is digitoIEModulo11 of the others.
bool standardRule(QStringView ie, int weight)
{
    // For "123456789" and weight 9 the base sums to 156, remainder 2, so the last digit must be 11
    // - 2 = 9 and the number passes.
    const QString base = ie.left(ie.size() - 1).toString();
    return ie.right(1) == digitoIEModulo11(base, weight);
}

// The next-to-last and last characters are digitoIEModulo11 of everything before each.
bool twoDigitRule(QStringView ie, int weight)
{
    const qsizetype n = ie.size();
    if (n < 2)
        return false;
    return ie.mid(n - 2, 1) == digitoIEModulo11(ie.left(n - 2).toString(), weight)
           && ie.right(1) == digitoIEModulo11(ie.left(n - 1).toString(), weight);
}

// --- States with rules of their own ---

bool ruleAP(QStringView ie)
{
    int code = 0;
    const int n = format::valInt(ie, code);
    if (code != 0)
        return false;
    int p = 0, d = 0;
    // The range is that of the whole number, check digit included, and chooses two constants: p is
    // added to the sum, d is the digit for remainder 0.
    if (n >= 30000010 && n <= 30170009) {
        p = 5;
        d = 0;
    } else if (n > 30170009 && n <= 30190229) {
        p = 9;
        d = 1;
    } else if (n > 30190229 && n <= 39999999) {
        p = 0;
        d = 0;
    } else {
        return false;
    }
    const int sum = weightedSum(ie, {9, 8, 7, 6, 5, 4, 3, 2});
    if (sum < 0 || !isDigit(ie[8]))
        return false;
    const int r = (sum + p) % 11;
    // For "030000012", in the first range, the sum is 3*8 + 1*2 = 26; 26 + 5 = 31 leaves 9, so the
    // digit is 2.
    const int digit = r == 0 ? d : r == 1 ? 0 : 11 - r;
    return value(ie[8]) == digit;
}

bool ruleBA(QStringView ie)
{
    if (!allDigits(ie))
        return false;
    const QString base = ie.left(7).toString();
    QString first, second;
    // The second character picks modulus 10 or 11. Either way the last digit is computed first,
    // from the seven base digits, and the one before it from those seven plus that last digit.
    if (QStringLiteral("0123458").contains(ie[1])) {
        auto mod10 = [](int sum) { return sum % 10 == 0 ? 0 : 10 - sum % 10; };
        const int d2 = mod10(weightedSum(base, {8, 7, 6, 5, 4, 3, 2}));
        // For the base "1000003", 1*8 + 3*2 = 14 gave 6 as the last digit; now 1*9 + 3*3 + 6*2 =
        // 30 gives 0, so the number ends in "06".
        const int d1 = mod10(weightedSum(base + digitText(d2), {9, 8, 7, 6, 5, 4, 3, 2}));
        first = digitText(d1);
        second = digitText(d2);
    } else if (QStringLiteral("679").contains(ie[1])) {
        second = digitoIEModulo11(base, 8);
        first = digitoIEModulo11(base + second, 9);
    } else {
        return false;
    }
    return ie.mid(7, 2) == first + second;
}

bool ruleES(QStringView ie)
{
    const qsizetype n = ie.size();
    // A comparison of text, not of numbers. Up to "080000000" a number may pass with two check
    // digits or with the single one below; above it only the single digit counts.
    if (n >= 2 && ie.compare(u"080000000") <= 0) {
        const QString base = ie.left(n - 2).toString();
        const QString d1 = digitoIEModulo11Cinco(base, 9);
        if (ie.mid(n - 2, 1) == d1 && ie.right(1) == digitoIEModulo11Cinco(base + d1, 9))
            return true;
    }
    return standardRule(ie, 9);
}

// The text read as an integer and written with `width` digits, or empty when it doesn't convert.
QString asDigits(QStringView ie, int width)
{
    qint64 n = 0;
    if (!allDigits(ie) || !format::tryStrToInt64(ie, n))
        return QString();
    // Shorter input is filled with zeros on the left and a longer value gives the empty string, so
    // callers can index all `width` positions once the result isn't empty.
    const QString s = QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
    return s.size() == width ? s : QString();
}

// The registrations of GO start with 10 or 11, and since 2023 also with 20 to 29.
bool ruleGO(QStringView ie)
{
    const QString d = asDigits(ie, 9);
    if (d.isEmpty())
        return false;
    const int prefix = value(d[0]) * 10 + value(d[1]);
    // A number of fewer than nine digits was padded with 0, so its prefix is below 10 and fails
    // here.
    if (prefix != 10 && prefix != 11 && (prefix < 20 || prefix > 29))
        return false;
    const int r = weightedSum(d, {9, 8, 7, 6, 5, 4, 3, 2}) % 11;
    const int last = value(d[8]);
    if (r >= 2)
        return last == 11 - r;
    if (r == 0)
        return last == 0;
    // Remainder 1 would call for 10, which is no single digit; 0 and 1 are both accepted for it.
    return last == 0 || last == 1;
}

bool ruleMG(QStringView ie)
{
    const QString d = asDigits(ie, 13);
    if (d.isEmpty())
        return false;
    // The weights alternate 1, 2 as if a 0 stood after the third digit, hence the two 1s in a row.
    // The digits of each product are added, not the product: 7 * 2 = 14 counts 1 + 4 = 5.
    static constexpr int w1[] = {1, 2, 1, 1, 2, 1, 2, 1, 2, 1, 2};
    int s1 = 0;
    for (int i = 0; i < 11; ++i) {
        const int product = value(d[i]) * w1[i];
        s1 += product / 10 + product % 10;
    }
    const int d1 = s1 % 10 == 0 ? 0 : 10 - s1 % 10;
    // The second digit also covers the first check digit, with weight 2 and as computed, not as
    // given.
    const int s2 = weightedSum(d, {3, 2, 11, 10, 9, 8, 7, 6, 5, 4, 3}) + 2 * d1;
    const int r = s2 % 11;
    const int d2 = r < 2 ? 0 : 11 - r;
    return value(d[11]) == d1 && value(d[12]) == d2;
}

bool ruleDV(QStringView ie)
{
    if (!allDigits(ie))
        return false;
    const QString base = ie.left(7).toString();
    // The eighth digit has to come first, because the ninth is computed over it.
    const QString d8 = calculaDigitoModulo11(base, 0);
    const QString d9 = calculaDigitoModulo11(base + d8, 0);
    return ie.mid(7, 2) == d8 + d9;
}

bool rulePR(QStringView ie)
{
    const qsizetype n = ie.size();
    if (n < 2)
        return false;
    const QString base = ie.left(n - 2).toString();
    // An eight-digit base outruns weight 7 and is weighted 3, 2, 7, 6, 5, 4, 3, 2 from the left.
    // "12345678" sums to 138, remainder 6, digit 5; with that 5 appended the sum is 166, remainder
    // 1, digit 0.
    const QString d1 = digitoIEModulo11(base, 7);
    return ie.mid(n - 2, 1) == d1 && ie.right(1) == digitoIEModulo11(base + d1, 7);
}

bool ruleRN(QStringView ie)
{
    if (ie.size() <= 9 && standardRule(ie, 9))
        return true;
    if (!allDigits(ie))
        return false;
    int sum = 0;
    if (ie.size() == 9)
        sum = weightedSum(ie, {9, 8, 7, 6, 5, 4, 3, 2});
    else if (ie.size() == 10)
        sum = weightedSum(ie, {10, 9, 8, 7, 6, 5, 4, 3, 2});
    else
        return false;
    // Multiplying by 10 negates modulo 11, so this gives 11 - r directly: sum 15 leaves 4, and 150
    // % 11 = 7.
    const int digit = sum * 10 % 11 % 10; // 10 gives 0
    return value(ie.back()) == digit;
}

bool ruleRO(QStringView ie)
{
    return ie.right(1) == digitoIEModulo11Um(ie.left(13).toString(), 9);
}

bool ruleRR(QStringView ie)
{
    if (!allDigits(ie))
        return false;
    // "24000002" sums to 2*1 + 4*2 + 2*8 = 26, and 26 % 9 = 8 must be the ninth digit.
    return ie.right(1) == digitoIEModulo9(ie.left(8).toString());
}

bool ruleSP(QStringView ie)
{
    const bool rural = ie.size() == 13 && (ie[0] == QLatin1Char('P') || ie[0] == QLatin1Char('p'));
    // Dropping the P puts the first check digit at index 8 in both forms. The rural form has no
    // second one, so its last three digits are free.
    const QStringView digits = rural ? ie.mid(1) : ie;
    if ((!rural && ie.size() != 12) || !allDigits(digits))
        return false;
    auto dv = [](int sum) { return sum % 11 % 10; }; // remainder 10 gives 0
    const int d1 = dv(weightedSum(digits, {1, 3, 4, 5, 6, 7, 8, 10}));
    if (value(digits[8]) != d1)
        return false;
    if (rural)
        return true;
    const int d2 = dv(weightedSum(digits, {3, 2, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
    return value(digits[11]) == d2;
}

bool ruleTO(QStringView ie)
{
    if (ie.size() != 9 && ie.size() != 11)
        return false;
    // The longer form has two extra characters after the "29" which the check digit doesn't cover:
    // "29021234567" is checked as "291234567".
    const QString nine = ie.size() == 11 ? ie.left(2).toString() + ie.mid(4).toString() : ie.toString();
    return nine.startsWith(QLatin1String("29")) && standardRule(nine, 9);
}

// --- The table of states ---

enum class Check { Standard, TwoDigit, Own };

// One row per state. The own function is called without a null test, so a row with Check::Own must
// set it.
struct StateRule
{
    const char *uf;
    int minLength;      // 1 for "at most"
    int maxLength;
    const char *prefix; // fixed first characters, alternatives separated by "|", or ""
    Check check;
    int weight;         // for Standard and TwoDigit
    bool (*own)(QStringView);
};

constexpr StateRule kRules[] = {
    {"AC", 13, 13, "", Check::TwoDigit, 9, nullptr},
    {"AL", 1, 9, "24", Check::Standard, 9, nullptr},
    {"AM", 1, 9, "", Check::Standard, 9, nullptr},
    {"AP", 9, 9, "03", Check::Own, 0, ruleAP},
    {"BA", 9, 9, "", Check::Own, 0, ruleBA},
    {"CE", 1, 9, "", Check::Standard, 9, nullptr},
    {"DF", 1, 13, "", Check::TwoDigit, 9, nullptr},
    {"ES", 1, 9, "", Check::Own, 0, ruleES},
    {"GO", 1, 9, "", Check::Own, 0, ruleGO},
    {"MA", 9, 9, "12", Check::Standard, 9, nullptr},
    {"MG", 13, 13, "", Check::Own, 0, ruleMG},
    {"MS", 9, 9, "28", Check::Standard, 9, nullptr},
    {"MT", 1, 11, "", Check::Standard, 9, nullptr},
    {"PA", 1, 9, "15|75", Check::Standard, 9, nullptr},
    {"PB", 1, 9, "", Check::Standard, 9, nullptr},
    {"DV", 9, 9, "", Check::Own, 0, ruleDV},
    {"PI", 1, 9, "", Check::Standard, 9, nullptr},
    {"PR", 1, 10, "", Check::Own, 0, rulePR},
    {"RJ", 1, 8, "", Check::Standard, 7, nullptr},
    {"RN", 1, 10, "", Check::Own, 0, ruleRN},
    {"RO", 14, 14, "", Check::Own, 0, ruleRO},
    {"RR", 9, 9, "24", Check::Own, 0, ruleRR},
    {"RS", 1, 10, "", Check::Standard, 9, nullptr},
    {"SC", 1, 9, "", Check::Standard, 9, nullptr},
    {"SE", 1, 9, "", Check::Standard, 9, nullptr},
    {"SP", 12, 13, "", Check::Own, 0, ruleSP},
    {"TO", 9, 11, "", Check::Own, 0, ruleTO},
};

bool startsWithOneOf(const QString &ie, const char *prefixes)
{
    const QLatin1StringView list(prefixes);
    qsizetype from = 0;
    for (;;) {
        // "15|75" is tested as "15" and then "75". An empty list is one empty alternative, which
        // any text starts with, so rows without a prefix pass.
        const qsizetype bar = list.indexOf(QLatin1Char('|'), from);
        if (ie.startsWith(list.sliced(from, (bar < 0 ? list.size() : bar) - from)))
            return true;
        if (bar < 0)
            return false;
        from = bar + 1;
    }
}

int remainderFor(const QString &base, int maxWeight) { return weightedSumFromRight(base, maxWeight) % 11; }

} // namespace

QString digitoIEModulo11(const QString &base, int maxWeight)
{
    const int r = remainderFor(base, maxWeight);
    // Remainders 0 and 1 would give 11 and 10, which don't fit in one digit.
    return digitText(r < 2 ? 0 : 11 - r);
}

QString digitoIEModulo11Cinco(const QString &base, int maxWeight)
{
    const int r = remainderFor(base, maxWeight);
    return digitText(r == 0 ? 0 : r == 1 ? 5 : 11 - r);
}

QString digitoIEModulo11Um(const QString &base, int maxWeight)
{
    const int r = remainderFor(base, maxWeight);
    return digitText(r == 0 ? 1 : r == 1 ? 0 : 11 - r);
}

QString digitoIEModulo9(const QString &base)
{
    int sum = 0;
    // The ninth character takes weight 1 again.
    for (qsizetype i = 0; i < base.size(); ++i)
        sum += value(base[i]) * static_cast<int>(i % 8 + 1);
    return digitText(sum % 9);
}

// Lets a caller tell an unknown state from a bad number, since validaInscricaoEstadual answers
// false to both.
bool temRegraInscricaoEstadual(const QString &uf)
{
    for (const StateRule &rule : kRules)
        if (uf == QLatin1String(rule.uf))
            return true;
    return false;
}

bool validaInscricaoEstadual(const QString &uf, const QString &ie)
{
    if (ie.isEmpty() || ie.contains(QLatin1Char(' ')))
        return false;
    // Registrations are digits, but for the "P" of a rural producer of SP. The modulus-11 rules
    // alone would read any other character as 0 and could let it pass.
    const QStringView digits = uf == QLatin1String("SP") && (ie[0] == QLatin1Char('P') || ie[0] == QLatin1Char('p'))
                                   ? QStringView(ie).mid(1)
                                   : QStringView(ie);
    if (!allDigits(digits))
        return false;
    for (const StateRule &rule : kRules) {
        if (uf != QLatin1String(rule.uf))
            continue;
        // Length and prefix come before the check, since the rules read fixed positions such as
        // ie[8].
        if (ie.size() < rule.minLength || ie.size() > rule.maxLength)
            return false;
        if (!startsWithOneOf(ie, rule.prefix))
            return false;
        switch (rule.check) {
        case Check::Standard:
            return standardRule(ie, rule.weight);
        case Check::TwoDigit:
            return twoDigitRule(ie, rule.weight);
        case Check::Own:
            return rule.own(ie);
        }
    }
    return false;
}

} // namespace tavir
