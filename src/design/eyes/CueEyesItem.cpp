#include "design/eyes/CueEyesItem.h"

#include <QPainter>
#include <QtMath>
#include <cmath>

#include "design/eyes/LitHead.h"

namespace velmo {

CueEyesItem::CueEyesItem(QQuickItem* parent) : EyesItem(parent) {}

void CueEyesItem::setLevel(double level) {
    if (level_ == level)
        return;
    level_ = level;
    emit levelChanged();
    rebuilt();
}

void CueEyesItem::setRemote(bool remote) {
    if (remote_ == remote)
        return;
    remote_ = remote;
    emit remoteChanged();
    rebuilt();
}

void CueEyesItem::setTint(const QString& name) {
    const std::optional<EyeTint> tint = eyeTintNamed(name);
    if (!tint || *tint == tint_)
        return;
    tint_ = *tint;
    emit tintChanged();
    // The colour is drawn as it stands, not stepped.
    update();
    rebuilt();
}

void CueEyesItem::feed(EyeRig& rig) const {
    EyesItem::feed(rig);
    rig.level = level_;
    rig.remote = remote_;
    rig.tint = tint_;
}

void CueEyesItem::paint(QPainter* painter) {
    const EyeChannels& channels = box().rig.current;
    const QRectF bounds(0, 0, width(), height());
    const QTransform device = painter->deviceTransform();
    const double scale = device.m11();
    // Only on a plain scaled grid can a picture stand in for the drawing pixel for pixel.
    if (device.type() > QTransform::TxScale || device.dx() != 0 || device.dy() != 0 || scale <= 0 ||
        device.m22() != scale) {
        LitHead{channels, tint_, headHeight()}.paint(*painter, bounds);
        return;
    }
    // The body changes only with the tilt and the squash, which stand still while the eyes
    // breathe: it is drawn once into a picture on the item's pixel grid. Both are rounded
    // far below what shows, so that the drift of the springs keeps the same picture.
    EyeChannels body = channels;
    body.tilt = std::round(channels.tilt * 1000) / 1000;
    body.squash = std::round(channels.squash * 10000) / 10000;
    const BodyKey key{headHeight(), bounds.size(), scale, body.tilt, body.squash};
    if (body_.isNull() || !(key == bodyKey_)) {
        body_ = QImage(qMax(1, qCeil(bounds.width() * scale)), qMax(1, qCeil(bounds.height() * scale)),
                       QImage::Format_ARGB32_Premultiplied);
        body_.setDevicePixelRatio(scale);
        body_.fill(Qt::transparent);
        QPainter p(&body_);
        LitHead{body, tint_, headHeight()}.paintBody(p, bounds);
        p.end();
        bodyKey_ = key;
    }
    painter->drawImage(QPointF(0, 0), body_);
    LitHead{body, tint_, headHeight()}.paintLights(*painter, bounds);
}

}  // namespace velmo
