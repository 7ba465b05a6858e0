/*
 * Paints a motionless head straight from a mood's target channels, with no rig to step. A setter
 * that changes something emits its signal and asks for a repaint.
 */
#include "design/eyes/LitHeadItem.h"

#include <QPainter>

namespace velmo {

LitHeadItem::LitHeadItem(QQuickItem* parent) : HeadItem(parent) {}

void LitHeadItem::setMood(const QString& mood) {
    if (mood_ == mood)
        return;
    mood_ = mood;
    emit moodChanged();
    update();
}

void LitHeadItem::setTint(const QString& name) {
    const std::optional<EyeTint> tint = eyeTintNamed(name);
    // An unknown tint name keeps the current tint, while an unknown mood is stored and drawn with
    // the resting channels.
    if (!tint || *tint == tint_)
        return;
    tint_ = *tint;
    emit tintChanged();
    update();
}

EyeChannels LitHeadItem::channels() const {
    const std::optional<EyeMood> mood = eyeMoodNamed(mood_);
    return mood ? EyeRig::target(*mood, false) : EyeChannels::rest();
}

void LitHeadItem::paint(QPainter* painter) {
    LitHead{channels(), tint_, headHeight()}.paint(*painter, QRectF(0, 0, width(), height()));
}

}  // namespace velmo
