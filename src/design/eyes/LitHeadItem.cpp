#include "design/eyes/LitHeadItem.h"

#include <QPainter>

namespace velmo {

LitHeadItem::LitHeadItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitWidth(1.5 * headHeight_);
    setImplicitHeight(headHeight_);
}

void LitHeadItem::setMood(const QString& mood) {
    if (mood_ == mood)
        return;
    mood_ = mood;
    emit moodChanged();
    update();
}

void LitHeadItem::setTint(const QString& name) {
    const std::optional<EyeTint> tint = eyeTintNamed(name);
    if (!tint || *tint == tint_)
        return;
    tint_ = *tint;
    emit tintChanged();
    update();
}

void LitHeadItem::setHeadHeight(double height) {
    if (height < 0 || qFuzzyCompare(headHeight_, height))
        return;
    headHeight_ = height;
    setImplicitWidth(1.5 * height);
    setImplicitHeight(height);
    emit headHeightChanged();
    update();
}

EyeChannels LitHeadItem::channels() const {
    const std::optional<EyeMood> mood = eyeMoodNamed(mood_);
    return mood ? EyeRig::target(*mood, false) : EyeChannels::rest();
}

void LitHeadItem::paint(QPainter* painter) {
    LitHead{channels(), tint_, headHeight_}.paint(*painter, QRectF(0, 0, width(), height()));
}

}  // namespace velmo
