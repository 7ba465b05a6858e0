#pragma once
// A row layout that wraps: children at their implicit size, left to right in rows, a new
// row when the next child would run past the width; `spacing` between neighbours and
// between rows, each child centred vertically in its row. Without a width of its own
// (none set by the parent) everything stays on one row. The item hugs its content: its
// implicit size is the widest row by the rows' heights. Invisible children take no place.
// With `centred`, each row stands centred in the width set from outside (without one,
// under the widest row).
#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>
#include <limits>

namespace velmo {

class Wrap : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
    // Room above the first row.
    Q_PROPERTY(double topPadding READ topPadding WRITE setTopPadding NOTIFY topPaddingChanged)
    Q_PROPERTY(bool centred READ centred WRITE setCentred NOTIFY centredChanged)
public:
    struct Arrangement {
        QList<QPointF> positions;  // top left of each child, in order
        QSizeF size;               // widest row × rows with spacing between them
        bool operator==(const Arrangement&) const = default;
    };
    static constexpr double unlimited = std::numeric_limits<double>::infinity();

    // Places children of the given sizes in rows within `width`, each row at the left, or
    // centred in `width` (in the widest row's when it is unlimited).
    static Arrangement arrange(const QList<QSizeF>& sizes, double width, double spacing, bool centred = false);

    explicit Wrap(QQuickItem* parent = nullptr);
    ~Wrap() override;

    double spacing() const { return spacing_; }
    void setSpacing(double spacing);
    double topPadding() const { return topPadding_; }
    void setTopPadding(double padding);
    bool centred() const { return centred_; }
    void setCentred(bool centred);

signals:
    void spacingChanged();
    void topPaddingChanged();
    void centredChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void componentComplete() override;
    void updatePolish() override;

private:
    void watch(QQuickItem* child);
    // Lays out at the next frame in a window, at once outside one.
    void schedule();
    void relayout();

    double spacing_ = 0;
    double topPadding_ = 0;
    bool centred_ = false;
};

}  // namespace velmo
