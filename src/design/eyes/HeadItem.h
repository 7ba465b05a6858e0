#pragma once
// What every eyes view shares in QML: it lays out 1.5 × headHeight by headHeight and
// draws the head at that height, centred in whatever size it is given.
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class HeadItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(double headHeight READ headHeight WRITE setHeadHeight NOTIFY headHeightChanged)
public:
    explicit HeadItem(QQuickItem* parent = nullptr);

    double headHeight() const { return headHeight_; }
    void setHeadHeight(double height);

signals:
    void headHeightChanged();

private:
    double headHeight_ = 24;
};

}  // namespace velmo
