#pragma once
// Notifications inside the process: one shared object whose signals any part of the
// application can post and observe, e.g. "ai.velmo.meetingStarted" (a meeting began:
// playback stops) and "velmo.callAudioHeard" (the first audible meeting audio arrived).
// Observers always hear a notification on the main thread.
#include <QObject>
#include <QString>

namespace velmo {

class Notifier : public QObject {
    Q_OBJECT
public:
    static const QString meetingStartedName;  // "ai.velmo.meetingStarted"
    static const QString callAudioHeardName;  // "velmo.callAudioHeard"

    static Notifier& shared();

    // May be called from any thread. On the main thread observers run before it returns;
    // from another thread the notification is delivered on the main thread later.
    void post(const QString& name);
    void postMeetingStarted() { post(meetingStartedName); }
    void postCallAudioHeard() { post(callAudioHeardName); }

signals:
    // Every notification, by name.
    void posted(const QString& name);
    void meetingStarted();
    void callAudioHeard();

private:
    Notifier();
    void deliver(const QString& name);
};

}  // namespace velmo
