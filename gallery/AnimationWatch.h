#pragma once
// The animation driver of a grab: it ticks the animations of the gallery's thread as the
// default driver does (about 60 times a second), and tells whether any animation runs.
// Qt starts a driver when an animation begins and stops it when the last one ends, so a
// stopped driver means every animation (a Behavior, a transition, a popup's entry) is
// over and the picture stands still. It installs itself: make it before the first window,
// so that no render loop installs a driver of its own.
#include <QAnimationDriver>
#include <QTimer>

namespace velmo::gallery {

class AnimationWatch final : public QAnimationDriver {
public:
    explicit AnimationWatch(QObject* parent = nullptr);
    ~AnimationWatch() override;

protected:
    void start() override;
    void stop() override;

private:
    QTimer tick_;
};

}  // namespace velmo::gallery
