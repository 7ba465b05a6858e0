#pragma once
// The application's return to the foreground, as one signal that tests can fire: it
// follows QGuiApplication::applicationStateChanged into the active state.
#include <QObject>

namespace velmo {

class AppActivation final : public QObject {
    Q_OBJECT

public:
    // The process's one instance (made on first use).
    static AppActivation& instance();
    // Announces a return to the application, as the desktop would.
    void fire() { emit becameActive(); }

signals:
    void becameActive();

private:
    AppActivation();
};

}  // namespace velmo
