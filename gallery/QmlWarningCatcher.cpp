/*
 * Gathers QML warnings from the engine's signal and from Qt's process-wide message handler into
 * one list. The handler is a static function without an object, so it reaches the catcher through
 * a file-level pointer, which serves one catcher at a time.
 */
#include "QmlWarningCatcher.h"

#include <QQmlEngine>
#include <QQmlError>

namespace velmo::gallery {

namespace {
QmlWarningCatcher* current = nullptr;

bool isQmlCategory(const char* category) {
    const QByteArrayView name(category ? category : "");
    return name == "qml" || name == "js" || name.startsWith("qt.qml");
}
}  // namespace

QmlWarningCatcher::QmlWarningCatcher() {
    current = this;
    previous_ = qInstallMessageHandler(&QmlWarningCatcher::handle);
}

QmlWarningCatcher::~QmlWarningCatcher() {
    qInstallMessageHandler(previous_);
    current = nullptr;
}

void QmlWarningCatcher::watch(QQmlEngine* engine) {
    // The connection ends with the engine, not with the catcher, so the catcher has to outlive the
    // engine.
    QObject::connect(engine, &QQmlEngine::warnings, engine, [this](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings)
            add(warning.toString());
    });
}

// The engine's reports also reach the message log: each is kept once.
void QmlWarningCatcher::add(const QString& warning) {
    if (!caught_.contains(warning))
        caught_ << warning;
}

void QmlWarningCatcher::handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (current && type != QtDebugMsg && type != QtInfoMsg && isQmlCategory(context.category))
        current->add(message);
    if (current && current->previous_)
        current->previous_(type, context, message);
}

}  // namespace velmo::gallery
