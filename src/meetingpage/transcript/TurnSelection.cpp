/*
 * Keeps one text selection over the several rows that a turn is split into, and draws it by
 * calling select or deselect on each attached text item. Pointer calls set two points, the anchor
 * and the cursor, and showAll redraws every attached item from them. When the model changes,
 * rowsMoved queues placeAgain, which turns both points into places in the whole turn by the old
 * row lengths, reads the rows anew and turns the places back into points. For this, lengths_ has
 * to keep describing the rows as they were until placeAgain has used it.
 */
#include "meetingpage/transcript/TurnSelection.h"

#include <QAbstractItemModel>
#include <QQuickItem>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <utility>

#include "platform/Clipboard.h"

namespace velmo {

namespace {

int lengthOf(QQuickItem* text) { return int(text->property("text").toString().size()); }

}  // namespace

QString TurnSelection::groupOf(const QVariantMap& values) {
    const QString turn = values.value(QStringLiteral("turnKey")).toString();
    if (!turn.isEmpty())
        return turn;
    const QString line = values.value(QStringLiteral("key")).toString();
    // The prefix keeps a line's key from matching an equal turn key. A row with neither key gets
    // an empty group, which press, selectWord and selectAll refuse.
    return line.isEmpty() ? QString() : QStringLiteral("line ") + line;
}

std::pair<int, int> TurnSelection::slice(Point a, Point b, int part, int length) {
    // Points compare by part first and offset second, so a drag upwards gives the same slices as
    // one downwards.
    const Point lo = std::min(a, b);
    const Point hi = std::max(a, b);
    if (part < lo.part || part > hi.part || lo == hi)
        return {0, 0};
    // A row between the two ends is taken whole. From {0, 5} to {2, 3}, part 0 of length 10 gives
    // 5 to 10, part 1 all of its text, and part 2 gives 0 to 3.
    const int from = std::clamp(part == lo.part ? lo.offset : 0, 0, length);
    const int to = std::clamp(part == hi.part ? hi.offset : length, 0, length);
    return from < to ? std::pair{from, to} : std::pair{0, 0};
}

TurnSelection::Hit TurnSelection::hit(const QList<Band>& bands, qreal y) {
    if (bands.isEmpty())
        return {};
    if (y < bands.first().top)
        return {0, true, false};
    // Testing bottoms alone gives a gap to the row below it: with bands 0 to 10 and 14 to 24, a y
    // of 12 falls in band 1.
    for (int i = 0; i < bands.size(); ++i)
        if (y < bands.at(i).bottom)
            return {i, false, false};
    return {int(bands.size()) - 1, false, true};
}

QString TurnSelection::text(const QStringList& texts, Point a, Point b) {
    const Point lo = std::min(a, b);
    const Point hi = std::max(a, b);
    QString out;
    for (int i = 0; i < texts.size(); ++i) {
        const auto [from, to] = slice(lo, hi, lo.part + i, int(texts.at(i).size()));
        out.append(QStringView(texts.at(i)).mid(from, to - from));
    }
    return out;
}

std::pair<int, int> TurnSelection::wordAround(const QString& text, int at) {
    if (text.isEmpty())
        return {0, 0};
    const int size = int(text.size());
    at = std::clamp(at, 0, size);
    // At the end, or on the space just after a word: that word.
    if (at == size || (at > 0 && text.at(at).isSpace() && !text.at(at - 1).isSpace()))
        at -= 1;
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    // Stepping back from one past `at` finds the word's start even when `at` is that start. In "ab
    // cd" with `at` 3, the step back from 4 lands on 3 and the step forward on 5.
    words.setPosition(at + 1);
    const int from = std::max(0, int(words.toPreviousBoundary()));
    words.setPosition(from);
    const qsizetype next = words.toNextBoundary();
    return {from, next < 0 ? size : int(next)};
}

qsizetype TurnSelection::placeOf(const QList<int>& lengths, Point point) {
    qsizetype place = 0;
    for (int i = 0; i < std::min<qsizetype>(point.part, lengths.size()); ++i)
        place += lengths.at(i);
    // A part beyond the known rows counts as the end of the turn, since the loop has then added up
    // every length.
    return place + (point.part < lengths.size() ? std::clamp(point.offset, 0, lengths.at(point.part)) : 0);
}

TurnSelection::Point TurnSelection::pointAt(const QList<int>& lengths, qsizetype place) {
    if (lengths.isEmpty())
        return {};
    place = std::max<qsizetype>(place, 0);
    for (int i = 0; i < lengths.size(); ++i) {
        // The strict comparison sends a row's end to the next row: with lengths 5 and 7, place 5
        // becomes {1, 0}. Place 12 or more passes both rows and ends as {1, 7}.
        if (place < lengths.at(i))
            return {i, int(place)};
        place -= lengths.at(i);
    }
    return {int(lengths.size()) - 1, lengths.constLast()};
}

void TurnSelection::setRows(QAbstractItemModel* rows) {
    if (rows_ == rows)
        return;
    if (rows_)
        disconnect(rows_, nullptr, this, nullptr);
    rows_ = rows;
    if (rows_) {
        connect(rows_, &QAbstractItemModel::dataChanged, this, &TurnSelection::rowsMoved);
        connect(rows_, &QAbstractItemModel::rowsInserted, this, &TurnSelection::rowsMoved);
        connect(rows_, &QAbstractItemModel::rowsRemoved, this, &TurnSelection::rowsMoved);
        connect(rows_, &QAbstractItemModel::modelReset, this, &TurnSelection::rowsMoved);
    }
    // The points and indexes refer to the previous model's rows, so they can't be carried over.
    clear();
    emit rowsChanged();
}

void TurnSelection::readRows() {
    lengths_.clear();
    // The old first index is only a hint. After a press it is -1, and the anchor's row less its
    // part serves instead: row 7 showing part 2 suggests row 5.
    firstIndex_ = rowOf(group_, 0, firstIndex_ >= 0 ? firstIndex_ : anchorIndex_ - anchor_.part);
    if (firstIndex_ < 0)
        return;
    const int role = rows_->roleNames().key("values", -1);
    for (int row = firstIndex_; row < rows_->rowCount(); ++row) {
        const QVariantMap v = rows_->index(row, 0).data(role).toMap();
        // Stops at another turn or at a part out of sequence, so that entry n of lengths_ is the
        // length of part n.
        if (groupOf(v) != group_ || v.value(QStringLiteral("part")).toInt() != lengths_.size())
            break;
        lengths_.append(int(v.value(QStringLiteral("text")).toString().size()));
    }
}

void TurnSelection::setSettled(bool settled) {
    if (settled_ == settled)
        return;
    settled_ = settled;
    // Taking the flag down while reading it makes one deferred change cause one new placement,
    // which is queued like any other.
    if (settled_ && std::exchange(unplaced_, false))
        rowsMoved();
    emit settledChanged();
}

void TurnSelection::rowsMoved() {
    if (group_.isEmpty() || placing_)
        return;
    // A change comes as several (rows removed, inserted, then their values), and a long
    // page's as several steps: the selection is placed once they are all in, from the rows
    // as they were before the first.
    placing_ = true;
    QMetaObject::invokeMethod(this, &TurnSelection::placeAgain, Qt::QueuedConnection);
}

void TurnSelection::placeAgain() {
    placing_ = false;
    if (group_.isEmpty())
        return;
    // Returns before lengths_ is read again, so the later attempt still measures the points
    // against the rows they were set on.
    if (!settled_) {
        unplaced_ = true;
        return;
    }
    // Both places must be worked out before readRows replaces lengths_. If rows of 10 and 10 are
    // recut as 8 and 12, {1, 0} is place 10 and comes back as {1, 2}.
    const qsizetype anchor = placeOf(lengths_, anchor_);
    const qsizetype cursor = placeOf(lengths_, cursor_);
    readRows();
    if (lengths_.isEmpty()) {
        clear();
        return;
    }
    anchor_ = pointAt(lengths_, anchor);
    cursor_ = pointAt(lengths_, cursor);
    anchorIndex_ = firstIndex_ + anchor_.part;
    showAll();
}

void TurnSelection::attach(QQuickItem* text, const QVariantMap& values, int index) {
    if (!text)
        return;
    const Shown shown{text, groupOf(values), values.value(QStringLiteral("part")).toInt(), index};
    const bool fresh = !shown_.contains(text);
    shown_.insert(text, shown);
    // The hash is keyed by the raw pointer, so the entry has to go when the item does. Connecting
    // only for a fresh item avoids a second connection when it is attached again with other
    // values.
    if (fresh)
        connect(text, &QObject::destroyed, this, [this, text] { shown_.remove(text); });
    show(text, shown);
}

void TurnSelection::detach(QQuickItem* text) {
    // Dropping the connection as well lets a later attach treat the item as fresh and connect it
    // once.
    if (shown_.remove(text) && text)
        disconnect(text, &QObject::destroyed, this, nullptr);
}

int TurnSelection::offsetAt(QQuickItem* text, QPointF scene) const {
    const QPointF at = text->mapFromScene(scene);
    int offset = 0;
    // Called by name through the meta-object, with the point in the item's own coordinates; if the
    // call fails, the offset stays 0.
    QMetaObject::invokeMethod(text, "positionAt", Q_RETURN_ARG(int, offset), Q_ARG(qreal, at.x()), Q_ARG(qreal, at.y()));
    return std::clamp(offset, 0, lengthOf(text));
}

void TurnSelection::press(QQuickItem* text, QPointF scene) {
    const auto shown = shown_.constFind(text);
    if (shown == shown_.cend() || shown->group.isEmpty())
        return;
    group_ = shown->group;
    // Equal points select nothing, so active() is false until a drag moves the cursor.
    anchor_ = cursor_ = Point{shown->part, offsetAt(text, scene)};
    anchorIndex_ = shown->index;
    // Forgets the first row of the turn selected before, so that readRows searches from the
    // pressed row.
    firstIndex_ = -1;
    readRows();
    showAll();
}

void TurnSelection::drag(QPointF scene) {
    if (group_.isEmpty())
        return;
    QList<const Shown*> rows;
    for (const Shown& s : std::as_const(shown_))
        if (s.item && s.group == group_)
            rows.append(&s);
    // A hash has no useful order, while hit expects the bands from top to bottom.
    std::sort(rows.begin(), rows.end(), [](const Shown* a, const Shown* b) { return a->part < b->part; });
    QList<Band> bands;
    bands.reserve(rows.size());
    for (const Shown* s : std::as_const(rows)) {
        const QRectF r = s->item->mapRectToScene(QRectF(0, 0, s->item->width(), s->item->height()));
        bands.append({r.top(), r.bottom()});
    }
    const Hit h = hit(bands, scene.y());
    if (h.band < 0)
        return;
    QQuickItem* item = rows.at(h.band)->item;
    const int part = rows.at(h.band)->part;
    Point cursor{part, 0};
    if (h.after)
        cursor.offset = lengthOf(item);
    else if (!h.before)
        // Over the row, or in the gap above it: a place on its lines.
        cursor.offset = offsetAt(item, QPointF(scene.x(), std::max(scene.y(), bands.at(h.band).top)));
    if (cursor == cursor_)
        return;
    cursor_ = cursor;
    showAll();
}

void TurnSelection::selectWord(QQuickItem* text, QPointF scene) {
    const auto shown = shown_.constFind(text);
    if (shown == shown_.cend() || shown->group.isEmpty())
        return;
    const auto [from, to] = wordAround(text->property("text").toString(), offsetAt(text, scene));
    group_ = shown->group;
    // The anchor sits at the word's start, so a drag that follows extends from there. In an empty
    // row both points are equal and nothing is selected.
    anchor_ = Point{shown->part, from};
    cursor_ = Point{shown->part, to};
    anchorIndex_ = shown->index;
    firstIndex_ = -1;
    readRows();
    showAll();
}

void TurnSelection::selectAll(QQuickItem* text) {
    const auto shown = shown_.constFind(text);
    if (shown == shown_.cend() || shown->group.isEmpty() || !rows_)
        return;
    const QString group = shown->group;
    // The rows of a turn stand one after another, so the row's index less its part is where part 0
    // should be.
    const int first = rowOf(group, 0, shown->index - shown->part);
    if (first < 0)
        return;
    const int role = rows_->roleNames().key("values", -1);
    int last = first;
    while (last + 1 < rows_->rowCount() && groupOf(rows_->index(last + 1, 0).data(role).toMap()) == group)
        ++last;
    const QVariantMap end = rows_->index(last, 0).data(role).toMap();
    group_ = group;
    anchor_ = Point{0, 0};
    cursor_ = Point{end.value(QStringLiteral("part")).toInt(), int(end.value(QStringLiteral("text")).toString().size())};
    anchorIndex_ = first;
    firstIndex_ = first;
    readRows();
    showAll();
}

void TurnSelection::clear() {
    // Remembered before the group is emptied, so that clearing without a selected group redraws
    // and signals nothing.
    const bool was = !group_.isEmpty();
    group_.clear();
    anchor_ = cursor_ = Point{};
    anchorIndex_ = -1;
    firstIndex_ = -1;
    lengths_.clear();
    unplaced_ = false;
    if (was)
        showAll();
}

int TurnSelection::rowOf(const QString& group, int part, int hint) const {
    if (!rows_)
        return -1;
    const int role = rows_->roleNames().key("values", -1);
    const int count = rows_->rowCount();
    auto is = [&](int row) {
        if (row < 0 || row >= count)
            return false;
        const QVariantMap v = rows_->index(row, 0).data(role).toMap();
        return v.value(QStringLiteral("part")).toInt() == part && groupOf(v) == group;
    };
    // A correct hint saves a scan of the whole model; it may be out of range, as the check rejects
    // such rows.
    if (is(hint))
        return hint;
    // The rows moved (a live meeting's page grows): look for it.
    for (int row = 0; row < count; ++row)
        if (is(row))
            return row;
    return -1;
}

QString TurnSelection::selectedText() const {
    if (!active() || !rows_)
        return {};
    const Point lo = std::min(anchor_, cursor_);
    const Point hi = std::max(anchor_, cursor_);
    const int role = rows_->roleNames().key("values", -1);
    QStringList texts;
    int row = rowOf(group_, lo.part, anchorIndex_ + lo.part - anchor_.part);
    for (int part = lo.part; part <= hi.part; ++part, ++row) {
        // The row after the last one found is the hint, so consecutive parts are found at once.
        row = rowOf(group_, part, row);
        // One lost row gives up the whole text rather than returning it with a gap.
        if (row < 0)
            return {};
        texts.append(rows_->index(row, 0).data(role).toMap().value(QStringLiteral("text")).toString());
    }
    return text(texts, lo, hi);
}

void TurnSelection::copy() const {
    const QString t = selectedText();
    if (!t.isEmpty())
        Clipboard::current().setText(t);
}

void TurnSelection::show(QQuickItem* text, const Shown& shown) const {
    const auto [from, to] = shown.group == group_ ? slice(anchor_, cursor_, shown.part, lengthOf(text))
                                                  : std::pair{0, 0};
    // An empty slice also has to be sent, or an item would keep the highlight of an earlier
    // selection.
    if (from == to)
        QMetaObject::invokeMethod(text, "deselect");
    else
        QMetaObject::invokeMethod(text, "select", Q_ARG(int, from), Q_ARG(int, to));
}

void TurnSelection::showAll() {
    for (auto it = shown_.cbegin(); it != shown_.cend(); ++it)
        if (it->item)
            show(it->item, *it);
    emit changed();
}

}  // namespace velmo
