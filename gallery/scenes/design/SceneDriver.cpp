#include "SceneDriver.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include "design/ShimmerPhase.h"
#include "platform/Clock.h"

namespace velmo::gallery {

SceneDriver::SceneDriver(QQuickItem* parent) : QQuickItem(parent) {}

SceneDriver::~SceneDriver() = default;

void SceneDriver::registerType() { qmlRegisterType<SceneDriver>("VelmoGallery", 1, 0, "SceneDriver"); }

void SceneDriver::componentComplete() {
    QQuickItem::componentComplete();
    // Once the window is up and laid out.
    QTimer::singleShot(60, this, &SceneDriver::drive);
}

void SceneDriver::drive() {
    if (clockOf_ && clockTime_.isValid()) {
        clock_ = std::make_unique<VirtualClock>(clockTime_.toUTC());
        for (ShimmerPhase* phase : clockOf_->findChildren<ShimmerPhase*>())
            phase->setClock(clock_.get());
    }
    if (!hoverOver_ || !window())
        return;
    const QPointF centre = hoverOver_->mapToScene(QPointF(hoverOver_->width() / 2, hoverOver_->height() / 2));
    QTest::mouseMove(window(), centre.toPoint());
}

}  // namespace velmo::gallery
