#include "design/eyes/EyesItem.h"

#include <QQuickWindow>
#include <cmath>

#include "design/Motion.h"
#include "design/eyes/EyeClock.h"
#include "design/eyes/EyeFrames.h"

namespace velmo {

EyesItem::EyesItem(QQuickItem* parent) : HeadItem(parent), reduceMotion_(Motion::shared().reducesMotion()) {
    connect(&Motion::shared(), &Motion::changed, this, &EyesItem::followMotion);
    ticks_.setTimerType(Qt::PreciseTimer);
    connect(&ticks_, &QTimer::timeout, this, &EyesItem::tick);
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
    schedule();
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
    repaint();
    return dt;
}

void EyesItem::frame() { advance(); }

void EyesItem::repaint() {
    painted_ = drawn();
    update();
}

bool EyesItem::tick() {
    feed(box_.rig);
    const double time = EyeClock::now();
    // The view may have slept through several slow steps (see tickInterval).
    EyeFrames::stepTo(box_, time);
    afterFrame(time);
    const bool moved = EyeFrames::visiblyMoved(painted_, drawn(), headHeight());
    if (moved)
        repaint();
    schedule();
    return moved;
}

std::optional<int> EyesItem::tickInterval() const {
    const bool shown = isComponentComplete() && isVisible() && window() && window()->isVisible();
    std::optional<int> next = EyeFrames::nextStep(box_.rig, shown, reduceMotion_, follows());
    if (next && followsFast())
        next = EyeFrames::fastInterval;
    // Only breathing: sleep until what is drawn will have moved visibly.
    if (next == EyeFrames::slowInterval && !follows()) {
        const std::optional<double> due = EyeFrames::nextVisibleChange(box_, painted_, headHeight());
        next = std::max(EyeFrames::slowInterval, int(std::lround(1000 * due.value_or(EyeFrames::lookAhead))));
    }
    return next;
}

void EyesItem::schedule() {
    const std::optional<int> next = tickInterval();
    const bool was = ticks_.isActive();
    if (!next) {
        ticks_.stop();
        // The last steps may have moved less than a visible amount: show where they ended.
        if (was && painted_ != drawn())
            repaint();
    } else if (!was || ticks_.interval() != *next) {
        ticks_.start(*next);
    }
    if (was != ticks_.isActive())
        emit animatingChanged();
}

void EyesItem::componentComplete() {
    HeadItem::componentComplete();
    advance();
    schedule();
}

void EyesItem::itemChange(ItemChange change, const ItemChangeData& data) {
    HeadItem::itemChange(change, data);
    if (change == ItemSceneChange)
        followWindow(data.window);
    if (change == ItemSceneChange || change == ItemVisibleHasChanged)
        schedule();
}

void EyesItem::followWindow(QQuickWindow* window) {
    disconnect(windowShown_);
    if (window)
        windowShown_ = connect(window, &QWindow::visibleChanged, this, &EyesItem::schedule);
}

void EyesItem::rebuilt() {
    // While the eyes move, a new input (a mood, the sound level ten times a second) shows
    // through the next steps: asking for a frame now would draw the same picture again.
    if (!isComponentComplete()) {
        repaint();
    } else if (reduceMotion_) {
        // Snapped to the new target; the sound level alone moves nothing.
        feed(box_.rig);
        const double time = EyeClock::now();
        box_.frame(time);
        afterFrame(time);
        if (painted_ != drawn())
            repaint();
    }
    schedule();
}

}  // namespace velmo
