#pragma once
// What the animated eyes views share: a rig of their own, kept outside every binding and
// stepped once per displayed frame (QML's FrameAnimation calls frame()), with the frame
// time read from EyeClock. While motion is reduced (Motion, followed here) the frames stop
// and the rig is stepped only when the view is built or its inputs change, which snaps it
// to the mood.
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
public:
    explicit EyesItem(QQuickItem* parent = nullptr);

    QString mood() const { return eyeMoodName(mood_); }
    void setMood(const QString& name);
    bool reduceMotion() const { return reduceMotion_; }

    // One displayed frame: steps the rig for the clock's time (see RigBox) and repaints.
    Q_INVOKABLE void frame();
    // The same, returning the step taken, if any.
    std::optional<double> advance();

    const RigBox& box() const { return box_; }
    EyeMood eyeMood() const { return mood_; }

signals:
    void moodChanged();
    void reduceMotionChanged();

protected:
    void componentComplete() override;
    // The inputs changed: a paused view is built anew, which steps it.
    void rebuilt();
    // Puts the view's inputs into the rig before a step.
    virtual void feed(EyeRig& rig) const;
    // After a step at `time` (or a frame without one).
    virtual void afterFrame(double time) { Q_UNUSED(time) }

private:
    void followMotion();

    EyeMood mood_ = EyeMood::asleep;
    bool reduceMotion_ = false;
    RigBox box_;
};

}  // namespace velmo
