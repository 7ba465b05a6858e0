#pragma once
// The eyes head at the top of the sign-in sheet: the resting head in the warm tint with
// both eyes a little smaller and dimmer than at rest, drawn still.
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include "design/eyes/EyeRig.h"

namespace velmo {

class SignInHeadItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(SignInHead)
    Q_PROPERTY(double headHeight READ headHeight WRITE setHeadHeight NOTIFY headHeightChanged)
public:
    explicit SignInHeadItem(QQuickItem* parent = nullptr);

    // The resting channels with both eyes at size 0.86 and glow 0.78.
    static EyeChannels channels();

    double headHeight() const { return headHeight_; }
    void setHeadHeight(double height);
    void paint(QPainter* painter) override;

signals:
    void headHeightChanged();

private:
    double headHeight_ = 34;
};

}  // namespace velmo
