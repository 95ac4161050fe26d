#pragma once

// One row of a dataset as the dataset keeps it. Not part of the interface.

#include "platform/firebird/fb_value.h"
#include "platform/dataset/data_set.h"

#include <QStringList>

#include <vector>

namespace tavir {
class TField;
}

namespace tavir::dataset_internal {

//! A search value in the form its field compares with; false when it cannot match anything.
//! The names of a ";"-separated list, trimmed, empty entries left out.
QStringList splitNames(const QString &names);

bool locateKey(const TField &field, const FbValue &value, FbValue &out);

struct Record
{
    //! The row's values as they stand, one per field.
    std::vector<FbValue> values;
    //! The values as read or last applied; kept only for a modified or deleted row.
    std::vector<FbValue> original;
    //! Identity for bookmarks; never reused within a dataset.
    quint64 id = 0;
    //! Position among the rows as read, to restore the order when changes are undone.
    quint64 loadOrder = 0;
    //! When the pending change was made, to apply changes in the order they were made.
    quint64 changeSeq = 0;
    //! The pending change.
    TUpdateStatus status = TUpdateStatus::usUnmodified;
};

} // namespace tavir::dataset_internal
