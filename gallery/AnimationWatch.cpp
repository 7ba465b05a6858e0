/*
 * Drives Qt's animations from a precise 16 ms timer that start() and stop() switch together with
 * the base driver.
 */
#include "AnimationWatch.h"

namespace velmo::gallery {

AnimationWatch::AnimationWatch(QObject* parent) : QAnimationDriver(parent) {
    tick_.setInterval(16);
    tick_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick_, &QTimer::timeout, this, [this] {
        // Counted before advance(), so whatever the advance triggers already reads the new tick.
        ++ticks_;
        advance();
    });
    install();
}

AnimationWatch::~AnimationWatch() { uninstall(); }

void AnimationWatch::start() {
    QAnimationDriver::start();
    tick_.start();
}

void AnimationWatch::stop() {
    tick_.stop();
    QAnimationDriver::stop();
}

}  // namespace velmo::gallery
