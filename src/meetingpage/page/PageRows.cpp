#include "meetingpage/page/PageRows.h"

namespace velmo {

QVariant PageRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const Row& r = rows_.at(index.row());
    switch (role) {
    case KindRole: return r.kind;
    case KeyRole: return r.key;
    case ValuesRole: return r.values;
    default: return {};
    }
}

QHash<int, QByteArray> PageRows::roleNames() const {
    return {{KindRole, "kind"}, {KeyRole, "key"}, {ValuesRole, "values"}};
}

int PageRows::indexOf(const QString& key) const {
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_.at(i).key == key)
            return i;
    return -1;
}

void PageRows::setRows(const QList<Row>& rows) {
    // Rows kept at the start and at the end (same key and kind); the middle is replaced.
    auto same = [](const Row& a, const Row& b) { return a.key == b.key && a.kind == b.kind; };
    int head = 0;
    while (head < rows_.size() && head < rows.size() && same(rows_.at(head), rows.at(head)))
        ++head;
    int tail = 0;
    while (tail < rows_.size() - head && tail < rows.size() - head &&
           same(rows_.at(rows_.size() - 1 - tail), rows.at(rows.size() - 1 - tail)))
        ++tail;
    const int oldMiddle = int(rows_.size()) - head - tail;
    const int newMiddle = int(rows.size()) - head - tail;
    if (oldMiddle > 0) {
        beginRemoveRows({}, head, head + oldMiddle - 1);
        rows_.remove(head, oldMiddle);
        endRemoveRows();
    }
    if (newMiddle > 0) {
        beginInsertRows({}, head, head + newMiddle - 1);
        for (int i = 0; i < newMiddle; ++i)
            rows_.insert(head + i, rows.at(head + i));
        endInsertRows();
    }
    for (int i = 0; i < rows_.size(); ++i) {
        if (rows_.at(i) == rows.at(i))
            continue;
        rows_[i] = rows.at(i);
        emit dataChanged(index(i), index(i), {ValuesRole});
    }
}

}  // namespace velmo
