#pragma once
// Whether an index names a row a flat list model holds now. A view asks its
// model with indexes it did not check: an invalid one when it has no current
// row (Ctrl+C then copies the current row's text), one kept from before the
// rows were set again, or another model's. A model answers those with
// nothing instead of reading past its rows.
#include <QAbstractItemModel>

namespace sol::listrows {

inline bool holds(const QAbstractItemModel* model, const QModelIndex& index, qsizetype rows)
{
    return index.isValid() && index.model() == model && index.column() == 0 && index.row() < rows
           && !index.parent().isValid();
}

} // namespace sol::listrows
