/*
 * Turns the pointer's place on the screen into small offsets on the rig's channels and paints the
 * head with them. After a step, the aim is measured from the face, fed to the gaze springs and
 * kept as the current look. Painting and the check for visible change both apply that same look.
 */
#include "design/eyes/GazeHeadItem.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QQuickWindow>
#include <cmath>

#include "design/eyes/LitHead.h"

namespace velmo {

namespace {

GazeHeadItem::PointerSource& pointerSource() {
    static GazeHeadItem::PointerSource source;
    return source;
}

}  // namespace

void GazeHeadItem::setPointerSource(PointerSource source) { pointerSource() = std::move(source); }

// An empty source falls through to the real cursor.
QPointF GazeHeadItem::pointer() { return pointerSource() ? pointerSource()() : QPointF(QCursor::pos()); }

QWindow* GazeHeadItem::referenceWindow() {
    if (QWindow* focused = QGuiApplication::focusWindow())
        return focused;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->title() == QStringLiteral("Velmo 시작하기"))
            return window;
    return nullptr;
}

QPointF GazeHeadItem::target(const QRectF& face, std::optional<QPointF> windowOrigin, QPointF pointer) {
    if (!windowOrigin)
        return {0, 0};
    // The reference point: the face's middle, 48 % of its height below its top edge.
    const double x = std::tanh((pointer.x() - (windowOrigin->x() + face.center().x())) / 340);
    // tanh keeps the aim within -1...1 and flattens far away: a pointer 300 below the reference
    // point gives about 0.76, one 900 below about 0.995.
    const double y = std::tanh((pointer.y() - (windowOrigin->y() + face.top() + 0.48 * face.height())) / 300);
    return {x, y};
}

EyeChannels GazeHeadItem::gazed(const EyeChannels& c, const Gaze::Look& look) {
    EyeChannels out = c;
    // At look.x = 1 the left eye is 5 % larger and the right one 5 % smaller.
    out.left.size = c.left.size * (1 + 0.05 * look.x);
    out.right.size = c.right.size * (1 - 0.05 * look.x);
    out.left.x += 0.16 * look.x;
    out.right.x += 0.16 * look.x;
    out.left.y += 0.07 * look.y;
    out.right.y += 0.07 * look.y;
    // The tilt uses the turn spring, not look.x, so the head leans later than the eyes move.
    out.tilt += 2 * look.turn;
    return out;
}

GazeHeadItem::GazeHeadItem(QQuickItem* parent) : EyesItem(parent) {}

// These values are set after the base has fed the rig, so they win over whatever it put there.
void GazeHeadItem::feed(EyeRig& rig) const {
    EyesItem::feed(rig);
    rig.level = 0;
    rig.remote = false;
    rig.tint = EyeTint::warm;
}

void GazeHeadItem::afterFrame(double time) {
    if (reduceMotion()) {
        // The springs are not stepped here, so they keep their last position and time.
        look_ = {};
        return;
    }
    std::optional<QPointF> origin;
    if (QWindow* window = referenceWindow())
        origin = QPointF(window->geometry().topLeft());
    // The face is the head's own frame, centred in the painter.
    const double h = headHeight();
    // Scene coordinates are the window's, which is what target expects before it adds the window's
    // origin.
    const QRectF face = mapRectToScene(QRectF((width() - 1.5 * h) / 2, (height() - h) / 2, 1.5 * h, h));
    const QPointF aim = target(face, origin, pointer());
    look_ = gaze_.advance(time, aim.x(), aim.y());
}

bool GazeHeadItem::followsFast() const {
    // Faster than this (per second) the gaze is still turning toward a new place.
    constexpr double turning = 0.2;
    return std::abs(gaze_.x.v) > turning || std::abs(gaze_.y.v) > turning || std::abs(gaze_.turn.v) > turning;
}

void GazeHeadItem::paint(QPainter* painter) {
    LitHead{gazed(box().rig.current, look_), EyeTint::warm, headHeight()}.paint(*painter,
                                                                               QRectF(0, 0, width(), height()));
}

}  // namespace velmo
