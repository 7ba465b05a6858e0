/*
 * Hands a posted name to observers on the thread the one shared object lives on: directly when the
 * caller is already there, otherwise through that thread's event loop.
 */
#include "platform/Notifier.h"

#include <QCoreApplication>
#include <QThread>

namespace velmo {

const QString Notifier::meetingStartedName = QStringLiteral("ai.velmo.meetingStarted");
const QString Notifier::callAudioHeardName = QStringLiteral("velmo.callAudioHeard");

Notifier::Notifier() {
    // Whoever touches it first, it lives on the main thread.
    if (auto* app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());
}

Notifier& Notifier::shared() {
    // Never deleted, so a post during static destruction still finds it.
    static Notifier* notifier = new Notifier();
    return *notifier;
}

void Notifier::post(const QString& name) {
    if (QThread::currentThread() == thread()) {
        deliver(name);
        return;
    }
    // The name is captured by value, as the caller's string may be gone when this runs.
    QMetaObject::invokeMethod(this, [this, name]() { deliver(name); }, Qt::QueuedConnection);
}

void Notifier::deliver(const QString& name) {
    emit posted(name);
    if (name == meetingStartedName)
        emit meetingStarted();
    else if (name == callAudioHeardName)
        emit callAudioHeard();
}

}  // namespace velmo
