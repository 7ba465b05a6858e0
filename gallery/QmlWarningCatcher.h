#pragma once
// Collects every QML warning while it lives: what the engine reports (a TypeError, a
// ReferenceError, a binding loop, a property it could not assign) and the messages of the
// QML and JavaScript categories (console.warn, console.error). They still print as before.
// A scene that warns is a fault, so a grab fails on any of them.
#include <QPointer>
#include <QStringList>
#include <QtMessageHandler>

class QQmlEngine;

namespace velmo::gallery {

class QmlWarningCatcher {
public:
    QmlWarningCatcher();
    ~QmlWarningCatcher();
    QmlWarningCatcher(const QmlWarningCatcher&) = delete;
    QmlWarningCatcher& operator=(const QmlWarningCatcher&) = delete;

    // Also takes what `engine` reports.
    void watch(QQmlEngine* engine);
    const QStringList& caught() const { return caught_; }

private:
    void add(const QString& warning);
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    QStringList caught_;
    QtMessageHandler previous_ = nullptr;
};

}  // namespace velmo::gallery
