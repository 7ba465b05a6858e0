#pragma once
// Watches the sound server for a new default input or a source coming or going, and tells
// whether the default input is a real microphone (present, not a monitor of an output, not
// our own call-sound device). Main thread; its own connection to the server.
#include <QObject>
#include <QString>
#include <memory>

namespace velmo {

class PulseContext;

class InputWatch final : public QObject {
    Q_OBJECT
public:
    explicit InputWatch(QObject* parent = nullptr);
    ~InputWatch() override;

    // Connects and subscribes; false when no server answers (nothing is reported then).
    bool start();
    void stop();
    bool watching() const { return watching_; }

    // Whether the default input is a real microphone now; false without a server.
    bool microphoneConnected();

signals:
    // The default input changed, a source came or went, or the server went away.
    void changed();

private:
    bool connectPulse();
    void pulseEvent(int event);

    std::unique_ptr<PulseContext> pulse_;
    QString lastDefault_;
    bool watching_ = false;
};

}  // namespace velmo
