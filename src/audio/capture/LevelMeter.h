#pragma once
// A live level of the default input: records it in its own format and reports the root
// mean square of the first channel of every 1,024-frame block on the main thread. Fails
// quietly: no server, no input or a stream that will not start leave it off.
#include <QObject>
#include <memory>
#include <span>

namespace velmo {

class PulseCapture;
class PulseContext;

class LevelMeter final : public QObject {
    Q_OBJECT
public:
    static constexpr int blockFrames = 1024;

    explicit LevelMeter(QObject* parent = nullptr);
    ~LevelMeter() override;

    // Starts recording the server's default input; false when it cannot.
    bool start();
    // Synchronous: once it returns no further level is reported.
    void stop();
    bool running() const;
    // The source being metered (after start).
    QString device() const;

    // Root mean square of the samples; 0 for none.
    static float rms(std::span<const float> samples);

signals:
    void measured(float rms);

private:
    std::unique_ptr<PulseContext> pulse_;
    std::unique_ptr<PulseCapture> capture_;
};

}  // namespace velmo
