#include "meetingpage/page/PageRows.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "platform/OffThread.h"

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

bool PageRows::findKept(const QList<Row>& rows, Ends& e, qsizetype budget) const {
    // Rows kept at the start and at the end (same key and kind); the middle is replaced.
    auto same = [](const Row& a, const Row& b) { return a.key == b.key && a.kind == b.kind; };
    const qsizetype old = rows_.size();
    const qsizetype now = rows.size();
    for (; !e.headFound && budget > 0; --budget) {
        if (e.head < old && e.head < now && same(rows_.at(e.head), rows.at(e.head)))
            ++e.head;
        else
            e.headFound = true;
    }
    for (; e.headFound && !e.tailFound && budget > 0; --budget) {
        if (e.tail < old - e.head && e.tail < now - e.head &&
            same(rows_.at(old - 1 - e.tail), rows.at(now - 1 - e.tail)))
            ++e.tail;
        else
            e.tailFound = true;
    }
    return e.headFound && e.tailFound;
}

void PageRows::removeRows(int at, int count) {
    if (count <= 0)
        return;
    beginRemoveRows({}, at, at + count - 1);
    QList<Row> gone;
    if (count > freedInPlace) {
        gone.reserve(count);
        std::move(rows_.begin() + at, rows_.begin() + at + count, std::back_inserter(gone));
    }
    rows_.remove(at, count);
    endRemoveRows();
    if (!gone.isEmpty())
        OffThread::letGo(std::move(gone));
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
        // Finding the kept ends compares keys only, a part of them at each step (a long
        // page's keys are as many strings spread over memory); the list stays as it is
        // meanwhile. Then the old middle goes in one removal.
        if (!findKept(a.rows, a.ends, qsizetype(count) * keysPerRow))
            return false;
        removeRows(a.ends.head, int(rows_.size()) - a.ends.head - a.ends.tail);
        // Room for all of them now, not a move of every row at each growth.
        rows_.reserve(a.rows.size());
        a.placed = true;
    }
    const int head = a.ends.head;
    const int newMiddle = int(a.rows.size()) - head - a.ends.tail;
    if (a.inserted < newMiddle) {
        const int n = std::min(count, newMiddle - a.inserted);
        const int at = head + a.inserted;
        beginInsertRows({}, at, at + n - 1);
        rows_.insert(at, n, Row{});
        // Moved, not copied: the aim holds no second share of a row in the list, which
        // would all be let go of together at the last step.
        for (int i = 0; i < n; ++i)
            rows_[at + i] = std::move(a.rows[at + i]);
        endInsertRows();
        a.inserted += n;
        return false;
    }
    // The kept rows take their new values: the head's, then the tail's, each run of changed
    // rows told at once.
    const int keptRows = head + a.ends.tail;
    const int end = std::min(keptRows, a.compared + count);
    int first = -1;
    int last = -1;
    auto tell = [&] {
        if (first >= 0)
            emit dataChanged(index(first), index(last), {ValuesRole});
        first = -1;
    };
    for (int k = a.compared; k < end; ++k) {
        const int i = k < head ? k : k + newMiddle;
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
    // Every row was moved out or let go of on the way; what is left is the list itself.
    if (a.rows.size() > freedInPlace)
        OffThread::letGo(std::move(a.rows));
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

QList<PageRows::Row> PageRows::release() {
    return std::exchange(rows_, {});
}

void PageRows::insertRow(int at, Row row) {
    aim_.reset();
    at = std::clamp(at, 0, int(rows_.size()));
    beginInsertRows({}, at, at);
    rows_.insert(at, std::move(row));
    endInsertRows();
}

void PageRows::setRows(const QList<Row>& rows) {
    aim_.reset();
    Ends ends;
    findKept(rows, ends, std::numeric_limits<qsizetype>::max());
    const int head = ends.head;
    const int newMiddle = int(rows.size()) - head - ends.tail;
    removeRows(head, int(rows_.size()) - head - ends.tail);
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
