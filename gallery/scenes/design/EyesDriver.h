#pragma once
// Drives the eyes scenes to a fixed picture: the eyes read a virtual clock that this
// object moves by hand, 180 frames of 1/60 s (to the millisecond), so a grab is the same
// on every run; the gaze head's pointer is put at a fixed place beside its face.
#include <QObject>

#include "platform/Clock.h"

class QQuickItem;

namespace velmo::gallery {

class EyesDriver : public QObject {
    Q_OBJECT
public:
    explicit EyesDriver(QObject* parent = nullptr);
    ~EyesDriver() override;

    // The pointer `dx`, `dy` away from the face's reference point (its middle, 48 % of its
    // height down).
    Q_INVOKABLE void pointFrom(QQuickItem* face, double dx, double dy);
    // 180 frames of the eyes view, the clock moving 1/60 s between them.
    Q_INVOKABLE void settle(QQuickItem* eyes);

private:
    VirtualClock clock_;
};

}  // namespace velmo::gallery
