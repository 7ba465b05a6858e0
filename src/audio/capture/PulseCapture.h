#pragma once
// One recording stream of a PulseAudio source (a microphone, a monitor, or the monitor of a
// single application's output), delivering float blocks in the source's own rate and channel
// count on the pulse thread. stop() is synchronous: once it returns, no handler runs.
#include <QString>
#include <functional>
#include <pulse/pulseaudio.h>

namespace velmo {

class PulseContext;

class PulseCapture {
public:
    struct Options {
        QString device;                           // source name; empty: the server's default
        quint32 monitorSinkInput = PA_INVALID_INDEX;  // capture only this application stream
        quint32 rate = 0;                         // 0: the source's rate
        int channels = 0;                         // 0: the source's channels
        int blockFrames = 4096;                   // fragment size asked of the server
        QString streamName = QStringLiteral("Velmo capture");
        // false: the stream stays on its source and fails when the source goes away (the
        // owner decides where to go next); true: the server may move it elsewhere.
        bool followMoves = false;
    };
    // Interleaved float frames, on the pulse thread.
    using BlockHandler = std::function<void(const float* interleaved, size_t frames, int channels)>;
    // The stream moved to another source, failed or was killed, on the pulse thread.
    using TroubleHandler = std::function<void()>;

    explicit PulseCapture(PulseContext& context);
    ~PulseCapture();
    PulseCapture(const PulseCapture&) = delete;
    PulseCapture& operator=(const PulseCapture&) = delete;

    // Connects the stream and waits until it records; false with a reason otherwise.
    bool start(const Options& options, BlockHandler onBlock, TroubleHandler onTrouble, QString* error = nullptr);
    void stop();
    bool running() const { return stream_ != nullptr; }
    quint32 rate() const { return spec_.rate; }
    int channels() const { return spec_.channels; }
    // Name of the source the stream records from (after start).
    QString sourceName() const;

private:
    static void onRead(pa_stream* s, size_t bytes, void* self);
    static void onState(pa_stream* s, void* self);
    static void onMoved(pa_stream* s, void* self);

    PulseContext& context_;
    pa_stream* stream_ = nullptr;
    pa_sample_spec spec_{};
    BlockHandler onBlock_;
    TroubleHandler onTrouble_;
    bool troubled_ = false;
};

}  // namespace velmo
