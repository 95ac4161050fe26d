#pragma once

// What the steps of the migration from the older system share: the text of a message, the older
// tables' empty date, and how their texts, amounts and dates become column values.

#include "platform/dataset/field.h"
#include "platform/firebird/fb_value.h"
#include "platform/format/money.h"

#include <QDate>
#include <QString>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace tavir::migracao {

inline QString s(const char *p) { return QString::fromUtf8(p); }

//! The date the older tables keep for "no date".
inline const QDate kDataZero(1899, 12, 30);

//! A text as an integer; std::nullopt when it is not one.
inline std::optional<int> inteiro(const QString &t)
{
    bool ok = false;
    const int v = t.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

//! An amount that is null when it is not positive (rates, substitution amounts).
inline FbValue positivoOuNulo(double v) { return v > 0 ? FbValue(v) : FbValue(); }

//! A share cut to cents, never rounded (the amount's text form at 15 significant digits first,
//! so that 0.29 stays 0.29).
inline double cortaCentavos(double pValor) { return double(format::centavosCortados(pValor)) / 100.0; }

//! The observation code as the record file takes it: empty when none.
inline QString codigoObservacao(int pCodigo) { return pCodigo != 0 ? QString::number(pCodigo) : QString(); }

//! The day of a date or date-and-time field; null when the field is null or holds no valid date.
inline FbValue dataOuNula(const TField &f) { return f.IsNull() ? FbValue() : FbValue(f.Value().toDate()); }

//! The rows of a table, kept ordered by their document's sequential number, that belong to one
//! document.
template <class Item>
std::pair<const Item *, const Item *> doSequencial(const std::vector<Item> &pItens, int pSequencial)
{
    const auto ini = std::lower_bound(pItens.begin(), pItens.end(), pSequencial,
                                      [](const Item &a, int b) { return a.sequencial < b; });
    const auto fim = std::upper_bound(ini, pItens.end(), pSequencial, [](int a, const Item &b) { return a < b.sequencial; });
    return {pItens.data() + (ini - pItens.begin()), pItens.data() + (fim - pItens.begin())};
}

} // namespace tavir::migracao
