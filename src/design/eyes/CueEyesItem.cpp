#include "design/eyes/CueEyesItem.h"

#include <QPainter>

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
    rebuilt();
}

void CueEyesItem::feed(EyeRig& rig) const {
    EyesItem::feed(rig);
    rig.level = level_;
    rig.remote = remote_;
    rig.tint = tint_;
}

void CueEyesItem::paint(QPainter* painter) {
    LitHead{box().rig.current, tint_, headHeight()}.paint(*painter, QRectF(0, 0, width(), height()));
}

}  // namespace velmo
