#pragma once
// The one download of the engine's model packs: admission (room, network), resumable ranged
// fetches into ".part" files, SHA-256 verification with one refetch, progress, and a restart
// by itself when the network comes back. Lives on the main thread.
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <exception>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "engine/models/FreeSpaceProbe.h"
#include "engine/models/ModelGate.h"
#include "engine/models/ModelManifest.h"
#include "engine/models/NetworkMonitor.h"
#include "platform/Clock.h"

namespace velmo {

// Replaceable services of the download; null members take the real ones.
struct ModelDownloadServices {
    Clock* clock = nullptr;
    NetworkMonitor* monitor = nullptr;  // not owned when given
    FreeSpaceProbe* probe = nullptr;
    QNetworkAccessManager* network = nullptr;
};

class ModelDownload : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString stateName READ stateName NOTIFY stateChanged)
    Q_PROPERTY(QString failureText READ failureText NOTIFY stateChanged)
    Q_PROPERTY(qint64 done READ done NOTIFY doneChanged)
    Q_PROPERTY(qint64 total READ total CONSTANT)
    Q_PROPERTY(qint64 voiceTotal READ voiceTotal CONSTANT)
    Q_PROPERTY(bool onlyVoice READ onlyVoice NOTIFY onlyVoiceChanged)

public:
    struct State {
        enum class Kind { waiting, failed, idle, ready, later, downloading, verifying };
        Kind kind = Kind::idle;
        ModelGate gate;  // waiting
        QString text;    // failed

        static State waiting(ModelGate g) { return {Kind::waiting, g, {}}; }
        static State failed(QString t) { return {Kind::failed, {}, std::move(t)}; }
        static State idle() { return {Kind::idle, {}, {}}; }
        static State ready() { return {Kind::ready, {}, {}}; }
        static State later() { return {Kind::later, {}, {}}; }
        static State downloading() { return {Kind::downloading, {}, {}}; }
        static State verifying() { return {Kind::verifying, {}, {}}; }

        bool operator==(const State& o) const {
            if (kind != o.kind)
                return false;
            if (kind == Kind::waiting)
                return gate == o.gate;
            if (kind == Kind::failed)
                return text == o.text;
            return true;
        }
        QString name() const;  // "waiting", "failed", ...
    };

    // The download's own failures; `description()` is the text the user sees.
    struct DownloadError : std::exception {
        enum class Kind { http, corrupt };
        Kind kind = Kind::http;
        int status = 0;  // http: 0 when the answer was not HTTP
        QString file;    // corrupt

        DownloadError(Kind k, int s, QString f) : kind(k), status(s), file(std::move(f)) {}
        static DownloadError http(int s) { return DownloadError(Kind::http, s, {}); }
        static DownloadError corrupt(QString f) { return DownloadError(Kind::corrupt, 0, std::move(f)); }
        QString description() const;
        QString toString() const;  // "http(404)", "corrupt(model.onnx)"
        const char* what() const noexcept override { return "model download error"; }
    };

    struct VoiceRow {
        QString title;
        std::optional<QString> percent;
        std::optional<double> fraction;
        QString detail;
        bool failed = false;
        bool operator==(const VoiceRow&) const = default;
    };

    using Services = ModelDownloadServices;

    ModelDownload(const QProcessEnvironment& env, const QString& home, Services services = {}, QObject* parent = nullptr);
    ModelDownload(QList<ModelPack> packs, Services services, QObject* parent = nullptr);
    ~ModelDownload() override;

    State state() const { return state_; }
    void setState(const State& state);
    void show(const State& state) { setState(state); }
    QString stateName() const { return state_.name(); }
    QString failureText() const { return state_.kind == State::Kind::failed ? state_.text : QString(); }
    qint64 done() const { return done_; }
    qint64 total() const { return total_; }
    qint64 voiceTotal() const;
    bool onlyVoice() const { return onlyVoice_; }
    const QList<ModelPack>& packs() const { return packs_; }

    // Called after a run has completed every pack (the shell restarts the engine then).
    std::function<void()> onReady = [] {};

    Q_INVOKABLE void start(bool force);
    Q_INVOKABLE void later() { setState(State::later()); }

    // Bytes available on the volume of the next download, -1 when unknown.
    qint64 freeSpace() const;

    static bool onlyVoice(const QList<ModelPack>& packs);
    static std::optional<VoiceRow> voiceRow(const State& state, qint64 done, qint64 total);
    // SHA-256 of a file's content as 64 lowercase hex digits; throws PlatformError.
    static QString sha256(const QString& path);

signals:
    void stateChanged();
    void doneChanged();
    void onlyVoiceChanged();

private:
    void init(Services services);
    void pathChanged(const NetworkPath& path);
    void run();
    void setDone(qint64 done);
    qint64 presentBytes() const;
    static QCoro::Task<void> runAll(QPointer<ModelDownload> self, bool resumed, QDateTime started);
    static QCoro::Task<void> fetch(QPointer<ModelDownload> self, ModelFile file, ModelPack pack, bool retry);

    QList<ModelPack> packs_;
    State state_;
    qint64 done_ = 0;
    qint64 total_ = 0;
    bool onlyVoice_ = false;
    std::optional<NetworkPath> path_;
    Clock* clock_ = nullptr;
    NetworkMonitor* monitor_ = nullptr;
    FreeSpaceProbe* probe_ = nullptr;
    QNetworkAccessManager* network_ = nullptr;
};

}  // namespace velmo
