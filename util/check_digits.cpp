/*
 * Computes and tests modulo-11 check digits. The CNPJ and CPF routines take the weighted sum from
 * one shared function, append the first digit to the base and run it again for the second; the
 * validators compare the result with the end of the text. The 14-character CNPJ and the state
 * registration use their own weights on digit arrays instead.
 */
#include "util/check_digits.h"

#include "platform/format/numbers.h"
#include "util/text_routines.h"

namespace tavir {

namespace {

// The standard integer conversion of one character: a non-digit raises EConvertError.
int digitValue(QChar c)
{
    return format::strToInt(QString(c));
}

// Does not test the character; the caller must have passed it through isDigit.
int plainDigit(QChar c) { return c.unicode() - u'0'; }

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Remainders 0 and 1 give 0, since 11 - r would not fit one digit; 7 gives 4.
int dvFromRemainder(int r) { return r < 2 ? 0 : 11 - r; }

} // namespace

QString calculaDigitoModulo11(const QString &digits, int maxWeight)
{
    int sum = 0;
    int weight = 2;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        sum += digitValue(digits[i]) * weight;
        if (maxWeight > 0 && weight == maxWeight)
            weight = 2;
        else
            ++weight;
    }
    // Gives the same digit as dvFromRemainder without a branch: a sum of 102 gives 1020 mod 11 =
    // 8, and 11 - 102 mod 11 is also 8. The last mod 10 turns 10 into 0.
    return QString::number(sum * 10 % 11 % 10);
}

QString digitosCNPJ(const QString &base)
{
    // For the base 112223330001 the sums are 102 and, with the 8 appended, 120, which gives "81".
    const QString d1 = calculaDigitoModulo11(base, 9);
    return d1 + calculaDigitoModulo11(base + d1, 9);
}

bool validaCNPJ(const QString &text)
{
    if (text.size() <= 1)
        return false;
    return text.right(2) == digitosCNPJ(text.left(text.size() - 2));
}

QString digitosCPF(const QString &base)
{
    const QString d1 = calculaDigitoModulo11(base, 0);
    return d1 + calculaDigitoModulo11(base + d1, 0);
}

bool validaCPF(const QString &text)
{
    if (text.size() <= 1)
        return false;
    static const QString repeated = [] {
        QString s;
        for (char c = '0'; c <= '9'; ++c)
            s += QString(11, QLatin1Char(c));
        return s;
    }();
    // Repeated digits satisfy the arithmetic (111111111 yields "11"), so they need this test. It
    // looks for a substring, so a shorter run such as 1111 is refused too.
    if (repeated.contains(text))
        return false;
    return text.right(2) == digitosCPF(text.left(text.size() - 2));
}

bool validaCNPJ14(const QString &text)
{
    if (text.isEmpty())
        return true;
    const QString t = completaDireita(text.left(14), QStringLiteral("0"), 14);
    int d[15];
    for (int i = 0; i < 14; ++i)
        d[i + 1] = digitValue(t[i]);
    static constexpr int w1[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static constexpr int w2[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    int s1 = 0, s2 = 0;
    for (int i = 0; i < 12; ++i) {
        s1 += w1[i] * d[i + 1];
        s2 += w2[i] * d[i + 1];
    }
    const int dv1 = dvFromRemainder(s1 % 11);
    // The second sum takes the computed first digit, not the typed one; its weights are the first
    // set preceded by a 6.
    s2 += w2[12] * dv1;
    const int dv2 = dvFromRemainder(s2 % 11);
    return d[13] == dv1 && d[14] == dv2;
}

bool validaIENoveDigitos(const QString &text)
{
    if (text.size() == 9 && text == QString(9, text[0]) && isDigit(text[0]))
        return true;
    if (tiraEspacos(text) == QLatin1String("ISENTO"))
        return true;
    if (text.size() <= 8)
        return false;
    int d[10];
    for (int i = 0; i < 9; ++i) {
        // A non-digit is answered with false here, where digitValue would raise.
        if (!isDigit(text[i]))
            return false;
        d[i + 1] = plainDigit(text[i]);
    }
    int s1 = 0, s2 = 0;
    for (int i = 1; i <= 7; ++i)
        s1 += (9 - i) * d[i];
    for (int i = 1; i <= 8; ++i)
        s2 += (10 - i) * d[i];
    return d[8] == dvFromRemainder(s1 % 11) && d[9] == dvFromRemainder(s2 % 11);
}

QString calculaDigitosModulo11(const QString &digits, int count)
{
    if (digits.size() + count >= 256)
        return QString();
    QString s = digits;
    // Not reset between digits, which changes the result: "1" with count 2 sums 2 and appends 9,
    // then goes on to 2 + 18 + 3 = 23 and appends 0, giving "90"; a fresh sum of 21 would give 1.
    quint16 sum = 0; // one running sum for all digits, 16 bits as it always was
    for (int k = 0; k < count; ++k) {
        int weight = 2;
        for (qsizetype i = s.size() - 1; i >= 0; --i) {
            sum = static_cast<quint16>(sum + digitValue(s[i]) * weight);
            weight = weight == 9 ? 2 : weight + 1;
        }
        const int r = sum % 11;
        s.append(QString::number(r > 1 ? 11 - r : 0));
    }
    // right() with a negative count would return the whole text.
    return count <= 0 ? QString() : s.right(count);
}

} // namespace tavir
