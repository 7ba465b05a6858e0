#pragma once
// Unix signals turned into Qt signals. A signal handler may do almost nothing, so it
// only writes the signal's number into a pipe; the main loop reads it and emits
// received(). The application connects SIGTERM, SIGINT and SIGHUP to quit(), so a
// killed application still runs its shutdown order.
#include <QList>
#include <QObject>
#include <csignal>

class QSocketNotifier;

namespace velmo {

class SignalPipe : public QObject {
    Q_OBJECT
public:
    // Installs handlers for `signalNumbers`; the previous handlers come back when the
    // object is destroyed. One SignalPipe at a time.
    explicit SignalPipe(QList<int> signalNumbers = {SIGTERM, SIGINT, SIGHUP}, QObject* parent = nullptr);
    ~SignalPipe() override;

    bool installed() const { return notifier_ != nullptr; }
    // "SIGTERM", "SIGINT", "SIGHUP", else "signal N".
    static QString name(int signalNumber);

signals:
    void received(int signalNumber);

private:
    void drain();

    QList<int> signals_;
    QList<struct sigaction> previous_;
    int fds_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace velmo
