/*
 * Lays visible children out in wrapping rows. Changes to properties, children or width meet in
 * schedule(), which asks for a polish in a window or calls relayout() directly; relayout() gathers
 * the implicit sizes, has arrange() compute the positions and writes them back. arrange() touches
 * no items, so it works on plain sizes.
 */
#include "design/Wrap.h"

#include <algorithm>
#include <cmath>

namespace velmo {

Wrap::Arrangement Wrap::arrange(const QList<QSizeF>& sizes, double width, double spacing, bool centred) {
    Arrangement result;
    struct Row {
        qsizetype first = 0;
        qsizetype count = 0;
        double width = 0;
        double height = 0;
    };
    QList<Row> rows;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const QSizeF s = sizes[i];
        // The break comes before a child, so one wider than the width still gets a row of its own.
        // Widths 40, 40 and 40 with spacing 10 in 100 give rows of 90 and 40, as the third would
        // reach 140.
        if (rows.isEmpty() || (rows.last().count > 0 && rows.last().width + spacing + s.width() > width))
            rows.append(Row{i, 0, 0, 0});
        Row& row = rows.last();
        row.width += (row.count > 0 ? spacing : 0) + s.width();
        row.height = std::max(row.height, s.height());
        ++row.count;
    }
    double widest = 0;
    for (const Row& row : rows)
        widest = std::max(widest, row.width);
    double y = 0;
    for (const Row& row : rows) {
        // A row wider than the width would get a negative offset, so the widest row counts too; an
        // infinite width would give an infinite offset. Rows of 90 and 40 in 100 start at 5 and 30
        // when centred.
        const double across = std::isfinite(width) ? std::max(width, widest) : widest;
        double x = centred ? (across - row.width) / 2 : 0;
        for (qsizetype i = row.first; i < row.first + row.count; ++i) {
            result.positions.append(QPointF(x, y + (row.height - sizes[i].height()) / 2));
            x += sizes[i].width() + spacing;
        }
        y += row.height + spacing;
    }
    // y holds one spacing too many after the last row; with no rows, subtracting it would give a
    // negative height.
    result.size = rows.isEmpty() ? QSizeF(0, 0) : QSizeF(widest, y - spacing);
    return result;
}

Wrap::Wrap(QQuickItem* parent) : QQuickItem(parent) {}

Wrap::~Wrap() {
    // The children are let go of by the item's base, after this part of it is gone: their
    // changes then (hidden as they leave) are no longer a wrap's to lay out.
    for (QQuickItem* child : childItems())
        disconnect(child, nullptr, this, nullptr);
}

void Wrap::setSpacing(double spacing) {
    if (spacing_ == spacing)
        return;
    spacing_ = spacing;
    emit spacingChanged();
    schedule();
}

void Wrap::setTopPadding(double padding) {
    if (topPadding_ == padding)
        return;
    topPadding_ = padding;
    emit topPaddingChanged();
    schedule();
}

void Wrap::setCentred(bool centred) {
    if (centred_ == centred)
        return;
    centred_ = centred;
    emit centredChanged();
    schedule();
}

void Wrap::watch(QQuickItem* child) {
    // The actual width and height are left unwatched, because relayout() sets them and would
    // otherwise trigger itself.
    for (auto signal : {&QQuickItem::implicitWidthChanged, &QQuickItem::implicitHeightChanged,
                        &QQuickItem::visibleChanged})
        connect(child, signal, this, &Wrap::schedule, Qt::UniqueConnection);
}

void Wrap::itemChange(ItemChange change, const ItemChangeData& data) {
    if (change == ItemChildAddedChange) {
        watch(data.item);
        schedule();
    } else if (change == ItemChildRemovedChange) {
        disconnect(data.item, nullptr, this, nullptr);
        schedule();
    } else if (change == ItemSceneChange) {
        schedule();
    }
    QQuickItem::itemChange(change, data);
}

void Wrap::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Rows depend on the width alone, so a new height needs no layout.
    if (newGeometry.width() != oldGeometry.width())
        schedule();
}

void Wrap::componentComplete() {
    QQuickItem::componentComplete();
    relayout();
}

void Wrap::schedule() {
    // Properties set during creation wait for componentComplete(), which does the first layout.
    if (!isComponentComplete())
        return;
    // Several changes before a frame share one polish, which needs a window to run.
    if (window())
        polish();
    else
        relayout();
}

void Wrap::updatePolish() { relayout(); }

void Wrap::relayout() {
    QList<QQuickItem*> shown;
    QList<QSizeF> sizes;
    for (QQuickItem* child : childItems()) {
        if (!child->isVisible())
            continue;
        shown.append(child);
        sizes.append(QSizeF(child->implicitWidth(), child->implicitHeight()));
    }
    // A width set from outside bounds the rows; otherwise the item is as wide as its one row.
    const double width = widthValid() ? this->width() : unlimited;
    const Arrangement a = arrange(sizes, width, spacing_, centred_);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        shown[i]->setSize(sizes[i]);
        shown[i]->setPosition(a.positions[i] + QPointF(0, topPadding_));
    }
    setImplicitSize(a.size.width(), a.size.height() + topPadding_);
}

}  // namespace velmo
