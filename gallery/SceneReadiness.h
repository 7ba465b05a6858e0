#pragma once
// Whether a shown scene is in its state, so that its picture can be taken:
// - the window has drawn a frame;
// - every condition the scene's set-up declared holds (SceneContext::readyWhen);
// - every object of the window that says whether it is ready (a `sceneReady` property,
//   as a scene's QML root or a SceneDriver has) says so;
// - no Loader or Image is still loading, and none of the scene file's own timers (the
//   steps it takes once shown) is still to fire;
// - no animation runs: no Behavior short of its target, no transition or animation
//   running, and, unless something animates without end (a spinner), the animation
//   driver stopped or, where the toolkit keeps it running for an animation of its own
//   that no object of the window names (a list's bounds, a popup's inner jobs), nothing
//   drawn for a second's worth of its ticks: an animation that changes what shows asks
//   for a frame on every tick. What animates without end is shown as it stands at the
//   grab; the scene still waits for everything else.
// The state is taken as reached once all of that holds on two checks in a row, with the
// events in between handled.
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QUrl>
#include <functional>
#include <vector>

namespace velmo::gallery {

class AnimationWatch;

class SceneReadiness : public QObject {
    Q_OBJECT
public:
    SceneReadiness(QQuickWindow* window, QUrl sceneFile, std::vector<std::function<bool()>> conditions,
                   const AnimationWatch* animations);
    ~SceneReadiness() override;

    // Empty when the scene is ready; else what it still waits for.
    QString pending() const;
    // Handles events until the scene is ready or `ms` have passed; returns what it still
    // waited for then (empty when ready).
    QString wait(int ms);

    // Whether a running animation never ends: it loops forever, is a frame-by-frame
    // FrameAnimation, or is a group holding such an animation at any depth.
    static bool endless(QObject* animation);

private:
    QPointer<QQuickWindow> window_;
    QUrl sceneFile_;
    std::vector<std::function<bool()>> conditions_;
    const AnimationWatch* animations_;
    int frames_ = 0;
    // The driver's tick count at the last frame drawn.
    qint64 ticksAtFrame_ = 0;
};

}  // namespace velmo::gallery
