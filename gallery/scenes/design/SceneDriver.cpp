/*
 * Holds a scene back until its window has drawn, then applies the requested clock and hover once.
 * Entering a window arms a one-time connection to the frame signal, which leads to drive(). That
 * sets the flag QML reads as `sceneReady`.
 */
#include "SceneDriver.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include "design/ShimmerPhase.h"
#include "platform/Clock.h"

namespace velmo::gallery {

SceneDriver::SceneDriver(QQuickItem* parent) : QQuickItem(parent) {}

// Defined here, where VirtualClock is complete, as the unique_ptr needs to delete it.
SceneDriver::~SceneDriver() = default;

void SceneDriver::registerType() { qmlRegisterType<SceneDriver>("VelmoGallery", 1, 0, "SceneDriver"); }

void SceneDriver::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    // Once the window is up and laid out: after its first frame.
    if (change == ItemSceneChange && value.window && !driven_)
        connect(value.window, &QQuickWindow::frameSwapped, this, &SceneDriver::drive,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}

void SceneDriver::drive() {
    // Moving to another window before the first frame can leave two connections, so a second call
    // must do nothing.
    if (driven_)
        return;
    if (clockOf_ && clockTime_.isValid()) {
        clock_ = std::make_unique<VirtualClock>(clockTime_.toUTC());
        for (ShimmerPhase* phase : clockOf_->findChildren<ShimmerPhase*>())
            phase->setClock(clock_.get());
    }
    if (hoverOver_ && window()) {
        const QPointF centre = hoverOver_->mapToScene(QPointF(hoverOver_->width() / 2, hoverOver_->height() / 2));
        QTest::mouseMove(window(), centre.toPoint());
    }
    // Set before the signal, so handlers already read true.
    driven_ = true;
    emit sceneReadyChanged();
}

}  // namespace velmo::gallery
