/*
 * Turns Qt's application state changes into becameActive, dropping every state but the active one.
 */
#include "connectors/views/AppActivation.h"

#include <QGuiApplication>

namespace velmo {

AppActivation::AppActivation() {
    // Without a QGuiApplication the cast gives null, and only fire() emits the signal.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                emit becameActive();
        });
}

AppActivation& AppActivation::instance() {
    static auto* one = new AppActivation();
    return *one;
}

}  // namespace velmo
