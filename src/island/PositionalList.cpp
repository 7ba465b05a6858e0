/*
 * Brings the stored rows to a new list of values by trimming the end, replacing what differs and
 * appending the rest. Row changes sit between Qt's begin and end calls, which attached views need
 * to stay in step with the model.
 */
#include "island/PositionalList.h"

#include <algorithm>

namespace velmo {

PositionalList::PositionalList(const QByteArray& role, QObject* parent) : QAbstractListModel(parent), role_(role) {}

void PositionalList::set(const QVariantList& values) {
    const int before = count();
    const int after = static_cast<int>(values.size());
    // The rows that go, go first: their delegates leave before any value changes.
    if (after < before) {
        beginRemoveRows(QModelIndex(), after, before - 1);
        values_.resize(after);
        endRemoveRows();
    }
    // Only rows present in both lists are compared: going from 5 values to 3, rows 3 and 4 are
    // already gone.
    for (int row = 0; row < std::min(before, after); ++row) {
        if (values_[row] == values[row])
            continue;
        values_[row] = values[row];
        emit dataChanged(index(row), index(row), {ValueRole});
    }
    if (after > before) {
        beginInsertRows(QModelIndex(), before, after - 1);
        values_.append(values.mid(before));
        endInsertRows();
    }
    if (after != before)
        emit countChanged();
}

// The list is flat, so a valid parent has no rows.
int PositionalList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant PositionalList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= values_.size() || role != ValueRole)
        return {};
    return values_[index.row()];
}

QHash<int, QByteArray> PositionalList::roleNames() const { return {{ValueRole, role_}}; }

}  // namespace velmo
