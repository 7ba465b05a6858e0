#pragma once
// The animation driver of a grab: it ticks the animations of the gallery's thread as the
// default driver does (about 60 times a second), and tells whether any animation runs.
// Qt starts a driver when an animation begins and stops it when the last one ends, so a
// stopped driver means every animation (a Behavior, a transition, a popup's entry) is
// over and the picture stands still. It installs itself: make it before the first window,
// so that no render loop installs a driver of its own. It counts its ticks, so that a reader
// can tell how long the animations have run since something last changed on screen.
#include <QAnimationDriver>
#include <QTimer>

namespace velmo::gallery {

class AnimationWatch final : public QAnimationDriver {
public:
    explicit AnimationWatch(QObject* parent = nullptr);
    ~AnimationWatch() override;

    // How many times the animations have been advanced so far.
    qint64 ticks() const { return ticks_; }

protected:
    void start() override;
    void stop() override;

private:
    QTimer tick_;
    qint64 ticks_ = 0;
};

}  // namespace velmo::gallery
