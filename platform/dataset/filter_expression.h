#pragma once

#include "platform/firebird/fb_value.h"
#include "platform/dataset/data_set.h"

#include <QString>

#include <memory>
#include <vector>

namespace tavir {

namespace filter_internal {
struct Node;
}

//! A dataset filter expression, parsed once against the dataset's fields and evaluated on each
//! row in memory (never sent to the database). The language: comparisons = <> != < > <= >=,
//! AND, OR, NOT, parentheses, IS [NOT] NULL, [NOT] LIKE with % and _, [NOT] IN (list),
//! + - * /, UPPER, LOWER and TRIM; texts between single quotes ('' for a quote), numbers with
//! "." as decimal mark, TRUE, FALSE and NULL; field names as they stand or between brackets.
//! A text compared with a number compares as a number when it holds one; a text ending in "*"
//! compared with = or <> matches the texts that begin with it. A comparison with null is
//! neither true nor false, and the row is left out.
class TFilterExpression
{
public:
    ~TFilterExpression();
    TFilterExpression(const TFilterExpression &) = delete;
    TFilterExpression &operator=(const TFilterExpression &) = delete;

    //! Parses the text against the dataset's fields; raises EDatabaseError for a syntax error,
    //! an expression that is not a condition, or a field the dataset does not have.
    static std::unique_ptr<TFilterExpression> parse(const QString &text, const TDataSet &dataSet,
                                                    TFilterOptions options = 0);
    //! True when the row, given as one value per field, passes.
    bool accepts(const std::vector<FbValue> &values) const;
    //! The text parsed.
    const QString &text() const noexcept { return m_text; }

private:
    TFilterExpression() = default;

    QString m_text;
    TFilterOptions m_options = 0;
    std::unique_ptr<filter_internal::Node> m_root;
};

} // namespace tavir
