#pragma once
// Lays its children out like running text: left to right with `space` between them, a new
// row when the next one would pass the width (an exact fit stays), rows top-aligned and
// `lineGap` apart. A child wider than the width gets a row of its own and overflows it.
// Children are measured once per set of children (at their implicit size); the rows of the
// last width are kept, so passes at the same width reuse them.
#include <QList>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>
#include <limits>
#include <optional>

namespace velmo {

class WordLayout : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal space READ space WRITE setSpace NOTIFY spaceChanged)
    Q_PROPERTY(qreal lineGap READ lineGap WRITE setLineGap NOTIFY lineGapChanged)
public:
    struct Row {
        QList<int> items;
        qreal width = 0;
        qreal height = 0;
        bool operator==(const Row&) const = default;
    };

    explicit WordLayout(QQuickItem* parent = nullptr);

    qreal space() const { return space_; }
    void setSpace(qreal space);
    qreal lineGap() const { return lineGap_; }
    void setLineGap(qreal gap);

    static QList<Row> arrange(const QList<QSizeF>& sizes, qreal width, qreal space);
    // The size for a proposed width (none: as wide as the widest row).
    static QSizeF fit(const QList<QSizeF>& sizes, std::optional<qreal> width, qreal space, qreal lineGap);
    // How many times rows were worked out (a test's view of the cache).
    int arrangements() const { return arrangements_; }

signals:
    void spaceChanged();
    void lineGapChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& next, const QRectF& old) override;
    void updatePolish() override;
    void componentComplete() override;

private:
    QList<QQuickItem*> words() const;
    void remeasure();
    const QList<Row>& rowsFor(qreal width);

    qreal space_ = 0;
    qreal lineGap_ = 0;
    bool measured_ = false;
    QList<QSizeF> sizes_;
    std::optional<qreal> rowsWidth_;
    QList<Row> rows_;
    int arrangements_ = 0;
};

}  // namespace velmo
