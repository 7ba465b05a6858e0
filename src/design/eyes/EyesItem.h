#pragma once
// What the animated eyes views share: a rig of their own, kept outside every binding and
// stepped on a timer while the view is shown and something moves, with the frame time
// read from EyeClock. A step asks for a new frame only when what is drawn has moved
// visibly (EyeFrames), so eyes at rest draw nothing; during an idle motion (the breathing,
// the listening pulse) the timer sleeps until the next visible change is due, so the slow
// breathing wakes the program only for the few frames a second it draws. The steps stop while the view or its window is hidden, and while motion
// is reduced (Motion, followed here): the rig is then stepped only when the view is built
// or its inputs change, which snaps it to the mood.
#include <QMetaObject>
#include <QTimer>
#include <optional>

#include "design/eyes/EyeRig.h"
#include "design/eyes/HeadItem.h"

namespace velmo {

// The base is named in full so that QML tooling finds it.
class EyesItem : public velmo::HeadItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString mood READ mood WRITE setMood NOTIFY moodChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
    // The steps are running: shown, motion not reduced, and something still moves.
    Q_PROPERTY(bool animating READ animating NOTIFY animatingChanged)
public:
    explicit EyesItem(QQuickItem* parent = nullptr);

    QString mood() const { return eyeMoodName(mood_); }
    void setMood(const QString& name);
    bool reduceMotion() const { return reduceMotion_; }
    bool animating() const { return ticks_.isActive(); }

    // One displayed frame: steps the rig for the clock's time (see RigBox) and repaints.
    Q_INVOKABLE void frame();
    // The same, returning the step taken, if any.
    std::optional<double> advance();
    // One step of the timer: steps the rig and repaints only if the drawing moved visibly
    // since the last repaint; returns whether it repainted. Then schedules the next step.
    bool tick();
    // The pause before the next step, if any.
    std::optional<int> tickInterval() const;

    const RigBox& box() const { return box_; }
    EyeMood eyeMood() const { return mood_; }

signals:
    void moodChanged();
    void reduceMotionChanged();
    void animatingChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    // The inputs changed: a paused view is built anew, which steps it.
    void rebuilt();
    // Puts the view's inputs into the rig before a step.
    virtual void feed(EyeRig& rig) const;
    // After a step at `time` (or a frame without one).
    virtual void afterFrame(double time) { Q_UNUSED(time) }
    // The channels the view draws.
    virtual EyeChannels drawn() const { return box_.rig.current; }
    // Eyes that follow something outside the rig keep stepping while shown, even at rest;
    // `fast` says that what they follow is on the move.
    virtual bool follows() const { return false; }
    virtual bool followsFast() const { return false; }
    // Starts, paces or stops the steps for the view's current state.
    void schedule();

private:
    void followMotion();
    void followWindow(QQuickWindow* window);
    void repaint();

    EyeMood mood_ = EyeMood::asleep;
    bool reduceMotion_ = false;
    RigBox box_;
    QTimer ticks_;
    // What the last repaint drew.
    EyeChannels painted_;
    QMetaObject::Connection windowShown_;
};

}  // namespace velmo
