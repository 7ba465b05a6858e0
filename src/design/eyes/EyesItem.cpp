#include "design/eyes/EyesItem.h"

#include "design/Motion.h"
#include "design/eyes/EyeClock.h"

namespace velmo {

EyesItem::EyesItem(QQuickItem* parent) : HeadItem(parent), reduceMotion_(Motion::shared().reducesMotion()) {
    connect(&Motion::shared(), &Motion::changed, this, &EyesItem::followMotion);
}

void EyesItem::setMood(const QString& name) {
    const std::optional<EyeMood> mood = eyeMoodNamed(name);
    if (!mood || *mood == mood_)
        return;
    mood_ = *mood;
    emit moodChanged();
    rebuilt();
}

void EyesItem::followMotion() {
    const bool on = Motion::shared().reducesMotion();
    if (reduceMotion_ == on)
        return;
    reduceMotion_ = on;
    emit reduceMotionChanged();
    rebuilt();
}

void EyesItem::feed(EyeRig& rig) const {
    rig.mood = mood_;
    rig.reduceMotion = reduceMotion_;
}

std::optional<double> EyesItem::advance() {
    feed(box_.rig);
    const double time = EyeClock::now();
    const std::optional<double> dt = box_.frame(time);
    afterFrame(time);
    update();
    return dt;
}

void EyesItem::frame() { advance(); }

void EyesItem::componentComplete() {
    HeadItem::componentComplete();
    advance();
}

void EyesItem::rebuilt() {
    if (isComponentComplete() && reduceMotion_)
        advance();
    else
        update();
}

}  // namespace velmo
