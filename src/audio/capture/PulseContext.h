#pragma once
// One connection to the sound server (PulseAudio or PipeWire's pulse server) on libpulse's
// threaded main loop. Queries block the calling thread until the server answers; never call
// them from the pulse thread (event handlers run there). Shared by every capture source.
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <pulse/pulseaudio.h>

namespace velmo {

class PulseContext {
public:
    struct ServerInfo {
        QString defaultSource;
        QString defaultSink;
    };
    struct SourceInfo {
        quint32 index = PA_INVALID_INDEX;
        QString name;
        QString description;
        quint32 monitorOfSink = PA_INVALID_INDEX;  // a monitor of an output, not a microphone
        pa_sample_spec spec{};
        bool isMonitor() const { return monitorOfSink != PA_INVALID_INDEX; }
    };
    struct SinkInfo {
        quint32 index = PA_INVALID_INDEX;
        QString name;
        QString monitorSource;
        pa_sample_spec spec{};
    };
    struct SinkInputInfo {
        quint32 index = PA_INVALID_INDEX;
        quint32 sink = PA_INVALID_INDEX;
        quint32 client = PA_INVALID_INDEX;
        qint64 processId = -1;  // "application.process.id", -1 when absent
        QString name;
        QString applicationName;
        pa_sample_spec spec{};
    };
    // Facility and type of a subscription event (pa_subscription_event_type_t) and the index.
    using EventHandler = std::function<void(int event, quint32 index)>;

    explicit PulseContext(QString clientName = QStringLiteral("Velmo"));
    ~PulseContext();
    PulseContext(const PulseContext&) = delete;
    PulseContext& operator=(const PulseContext&) = delete;

    // Starts the loop and connects to the default server; false (with a reason) when no
    // server answers within timeoutMs.
    bool connect(int timeoutMs = 3000, QString* error = nullptr);
    bool connected() const;

    std::optional<ServerInfo> serverInfo();
    std::optional<SourceInfo> sourceInfo(const QString& name);
    QList<SourceInfo> sources();
    std::optional<SinkInfo> sinkInfo(const QString& name);
    QList<SinkInfo> sinks();
    QList<SinkInputInfo> sinkInputs();

    // Subscribes to server events; the handler runs on the pulse thread. A later call
    // replaces the handler and the mask; a reconnect subscribes again. Also told (event -1)
    // when the connection fails.
    bool subscribe(pa_subscription_mask_t mask, EventHandler handler);

    // Whether a subscription event reports a new default input (server changes include the
    // default output too); `last` follows the default input's name. Not on the pulse thread.
    bool defaultSourceChanged(int event, QString& last);

    pa_threaded_mainloop* mainloop() const { return loop_; }
    pa_context* context() const { return context_; }
    bool inLoopThread() const;

    // Holds the loop's lock for the scope (not needed around the queries above).
    class Locker {
    public:
        explicit Locker(const PulseContext& c);
        ~Locker();
        Locker(const Locker&) = delete;
        Locker& operator=(const Locker&) = delete;

    private:
        pa_threaded_mainloop* loop_;
        bool locked_;
    };

    // Waits (lock held by the caller) until the operation is done, at most timeoutMs;
    // unrefs it (cancelled when it ran out of time).
    bool waitFor(pa_operation* op, int timeoutMs = 5000);
    // Waits (lock held by the caller) until done() holds, at most timeoutMs; the loop
    // signals on every answer and state change, and once more at the deadline.
    bool waitUntil(const std::function<bool()>& done, int timeoutMs);

private:
    static void onState(pa_context* c, void* self);
    static void onEvent(pa_context* c, pa_subscription_event_type_t t, uint32_t idx, void* self);

    QString clientName_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    std::mutex handlerMutex_;
    EventHandler handler_;
    pa_subscription_mask_t mask_ = PA_SUBSCRIPTION_MASK_NULL;  // subscribed again after a reconnect
};

}  // namespace velmo
