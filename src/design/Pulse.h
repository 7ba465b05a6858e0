#pragma once
// A busy mark's hold on the shared step (PulseTicker): while `running`, the mark counts
// the ticker's steps in `steps` and hears each in triggered(), in the same instant as every
// other running mark; stopped, it lets go of the ticker and `steps` goes back to 0. A
// mark runs it only while it is seen (shown, its window not hidden, motion not reduced).
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class PulseTicker;

class Pulse : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(int interval READ interval CONSTANT)
    Q_PROPERTY(int steps READ steps NOTIFY stepsChanged)
public:
    explicit Pulse(QObject* parent = nullptr);
    ~Pulse() override;

    // The ticker to hold; the process's one unless a test hands in its own.
    void setTicker(PulseTicker* ticker);

    bool running() const { return running_; }
    void setRunning(bool running);
    // Milliseconds between steps.
    int interval() const;
    // Steps since it last started running; 0 while stopped.
    int steps() const { return steps_; }

signals:
    void runningChanged();
    void stepsChanged();
    void triggered();

private:
    void hold();
    void release();
    void step();

    PulseTicker* ticker_;
    bool running_ = false;
    int steps_ = 0;
};

}  // namespace velmo
