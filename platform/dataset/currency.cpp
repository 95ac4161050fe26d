/*
 * Converts money amounts between a scaled 64-bit integer and decimals, doubles and text; each
 * conversion into an amount goes through a four-decimal FbNumeric and leaves `out` untouched when
 * it fails.
 */
#include "platform/dataset/currency.h"

#include "platform/dataset/data_values_p.h"

namespace tavir {

using namespace dataset_internal;

bool Currency::fromNumeric(const FbNumeric &value, Currency &out) noexcept
{
    FbNumeric n;
    if (!roundNumeric(value, 4, n))
        return false;
    out.scaled = n.unscaled;
    return true;
}

bool Currency::fromDouble(double value, Currency &out) noexcept
{
    FbNumeric n;
    if (!numericFromDouble(value, 4, n))
        return false;
    out.scaled = n.unscaled;
    return true;
}

bool Currency::fromText(const QString &text, Currency &out) noexcept
{
    FbNumeric n;
    if (!numericFromText(text, 4, n))
        return false;
    out.scaled = n.unscaled;
    return true;
}

double Currency::toDouble() const noexcept
{
    // 125000 ten-thousandths divided by 10000 give 12.5.
    return double(scaled) / double(kScale);
}

QString Currency::toText() const
{
    return numericShortText(toNumeric(), QChar(u','));
}

} // namespace tavir
