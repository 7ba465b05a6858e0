#include "meetingpage/playback/WordLayout.h"

#include <algorithm>

namespace velmo {

WordLayout::WordLayout(QQuickItem* parent) : QQuickItem(parent) {}

void WordLayout::setSpace(qreal space) {
    if (space_ == space)
        return;
    space_ = space;
    rowsWidth_.reset();
    polish();
    emit spaceChanged();
}

void WordLayout::setLineGap(qreal gap) {
    if (lineGap_ == gap)
        return;
    lineGap_ = gap;
    polish();
    emit lineGapChanged();
}

QList<WordLayout::Row> WordLayout::arrange(const QList<QSizeF>& sizes, qreal width, qreal space) {
    QList<Row> rows{Row{}};
    for (int i = 0; i < sizes.size(); ++i) {
        const qreal w = sizes.at(i).width();
        const qreal h = sizes.at(i).height();
        if (!rows.last().items.isEmpty() && rows.last().width + space + w > width)
            rows.append(Row{});
        Row& row = rows.last();
        row.width += row.items.isEmpty() ? w : space + w;
        row.items.append(i);
        row.height = std::max(row.height, h);
    }
    return rows;
}

QSizeF WordLayout::fit(const QList<QSizeF>& sizes, std::optional<qreal> width, qreal space, qreal lineGap) {
    const QList<Row> rows = arrange(sizes, width.value_or(std::numeric_limits<qreal>::infinity()), space);
    qreal height = 0;
    qreal widest = 0;
    for (const Row& row : rows) {
        height += row.height;
        widest = std::max(widest, row.width);
    }
    height += lineGap * qreal(rows.size() - 1);
    return {width.value_or(widest), height};
}

QList<QQuickItem*> WordLayout::words() const {
    QList<QQuickItem*> out;
    for (QQuickItem* child : childItems()) {
        // The Repeater that makes the words sits among them.
        if (!child->inherits("QQuickRepeater"))
            out.append(child);
    }
    return out;
}

void WordLayout::remeasure() {
    sizes_.clear();
    for (QQuickItem* child : words())
        sizes_.append(QSizeF(child->implicitWidth(), child->implicitHeight()));
    measured_ = true;
    rowsWidth_.reset();
}

const QList<WordLayout::Row>& WordLayout::rowsFor(qreal width) {
    if (!rowsWidth_ || *rowsWidth_ != width) {
        rows_ = arrange(sizes_, width, space_);
        rowsWidth_ = width;
        ++arrangements_;
    }
    return rows_;
}

void WordLayout::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemChildAddedChange || change == ItemChildRemovedChange) {
        measured_ = false;
        if (change == ItemChildAddedChange && data.item) {
            auto dirty = [this] {
                measured_ = false;
                polish();
            };
            connect(data.item, &QQuickItem::implicitWidthChanged, this, dirty);
            connect(data.item, &QQuickItem::implicitHeightChanged, this, dirty);
        } else if (data.item) {
            disconnect(data.item, nullptr, this, nullptr);
        }
        polish();
    }
}

void WordLayout::geometryChange(const QRectF& next, const QRectF& old) {
    QQuickItem::geometryChange(next, old);
    if (next.width() != old.width())
        polish();
}

void WordLayout::componentComplete() {
    QQuickItem::componentComplete();
    polish();
}

void WordLayout::updatePolish() {
    if (!measured_)
        remeasure();
    const QList<QQuickItem*> items = words();
    if (items.size() != sizes_.size())
        remeasure();
    const QList<Row>& rows = rowsFor(width());
    qreal y = 0;
    qreal height = 0;
    for (int r = 0; r < rows.size(); ++r) {
        const Row& row = rows.at(r);
        qreal x = 0;
        for (int i : row.items) {
            QQuickItem* item = items.at(i);
            item->setPosition(QPointF(x, y));
            item->setSize(sizes_.at(i));
            x += sizes_.at(i).width() + space_;
        }
        y += row.height + lineGap_;
        height += row.height;
    }
    height += lineGap_ * qreal(rows.size() - 1);
    setImplicitHeight(height);
}

}  // namespace velmo
