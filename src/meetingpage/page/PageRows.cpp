#include "meetingpage/page/PageRows.h"

#include <algorithm>
#include <tuple>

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

std::pair<int, int> PageRows::kept(const QList<Row>& rows) const {
    // Rows kept at the start and at the end (same key and kind); the middle is replaced.
    auto same = [](const Row& a, const Row& b) { return a.key == b.key && a.kind == b.kind; };
    int head = 0;
    while (head < rows_.size() && head < rows.size() && same(rows_.at(head), rows.at(head)))
        ++head;
    int tail = 0;
    while (tail < rows_.size() - head && tail < rows.size() - head &&
           same(rows_.at(rows_.size() - 1 - tail), rows.at(rows.size() - 1 - tail)))
        ++tail;
    return {head, tail};
}

void PageRows::aim(QList<Row> rows) {
    aim_ = Aim{std::move(rows)};
}

QList<PageRows::Row> PageRows::stopAiming() {
    QList<Row> rest = aim_ ? std::move(aim_->rows) : QList<Row>{};
    aim_.reset();
    return rest;
}

bool PageRows::step(int count) {
    if (!aim_)
        return true;
    Aim& a = *aim_;
    count = std::max(count, 1);
    if (!a.placed) {
        // Finding the kept ends compares keys only; the old middle goes in one removal.
        std::tie(a.head, a.tail) = kept(a.rows);
        const int oldMiddle = int(rows_.size()) - a.head - a.tail;
        if (oldMiddle > 0) {
            beginRemoveRows({}, a.head, a.head + oldMiddle - 1);
            rows_.remove(a.head, oldMiddle);
            endRemoveRows();
        }
        // Room for all of them now, not a move of every row at each growth.
        rows_.reserve(a.rows.size());
        a.placed = true;
    }
    const int newMiddle = int(a.rows.size()) - a.head - a.tail;
    if (a.inserted < newMiddle) {
        const int n = std::min(count, newMiddle - a.inserted);
        const int at = a.head + a.inserted;
        beginInsertRows({}, at, at + n - 1);
        rows_.insert(at, n, Row{});
        for (int i = 0; i < n; ++i)
            rows_[at + i] = a.rows.at(at + i);
        endInsertRows();
        a.inserted += n;
        return false;
    }
    // The kept rows take their new values: the head's, then the tail's, each run of changed
    // rows told at once.
    const int keptRows = a.head + a.tail;
    const int end = std::min(keptRows, a.compared + count);
    int first = -1;
    int last = -1;
    auto tell = [&] {
        if (first >= 0)
            emit dataChanged(index(first), index(last), {ValuesRole});
        first = -1;
    };
    for (int k = a.compared; k < end; ++k) {
        const int i = k < a.head ? k : k + newMiddle;
        // Either row is let go here, a step at a time, not all of them at the last step.
        if (rows_.at(i) == a.rows.at(i)) {
            a.rows[i] = Row{};
            continue;
        }
        if (first >= 0 && i != last + 1)
            tell();
        rows_[i] = std::exchange(a.rows[i], Row{});
        if (first < 0)
            first = i;
        last = i;
    }
    tell();
    a.compared = end;
    if (a.compared < keptRows)
        return false;
    aim_.reset();
    return true;
}

QList<PageRows::Row> PageRows::takeAll() {
    beginResetModel();
    QList<Row> all = std::exchange(rows_, {});
    if (aim_)
        all += std::move(aim_->rows);
    aim_.reset();
    endResetModel();
    return all;
}

void PageRows::setRows(const QList<Row>& rows) {
    aim_.reset();
    const auto [head, tail] = kept(rows);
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
