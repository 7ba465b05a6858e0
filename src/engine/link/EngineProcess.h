#pragma once
// The one owner of the velmo-engine child process (main thread only).
//
// start() launches the engine (EngineLaunch); when the engine announces its port on its
// standard output, `prepare` runs with a client for it (the shell pushes the AI
// credentials there), and only then is the client published and the state `ready`.
// After a crash the engine is restarted by itself, at most 3 times within 600 s; the
// fourth termination in that span leaves the state `failed` until restart() or retry().
//
// Invariant: except right after stop() (which leaves state and client as they are, for
// an app that is quitting), client() is present exactly while the state is ready.
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "engine/link/EngineClient.h"
#include "engine/link/EngineState.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"

namespace velmo {

class EngineProcess final : public QObject {
    Q_OBJECT
    Q_PROPERTY(velmo::EngineState state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool isReady READ isReady NOTIFY stateChanged)
    Q_PROPERTY(bool hasClient READ hasClient NOTIFY clientChanged)
    Q_PROPERTY(bool launchedWithRelay READ launchedWithRelay NOTIFY launchedWithRelayChanged)
    Q_PROPERTY(QString rootPath READ rootPath CONSTANT)

public:
    using State = EngineState;

    using Prepare = std::function<QCoro::Task<void>(EngineClient)>;

    explicit EngineProcess(Clock* clock = Clock::system(), QObject* parent = nullptr);
    ~EngineProcess() override;

    State state() const { return state_; }
    bool isReady() const { return state_.isReady(); }
    // The ready engine's client; absent while the engine is not ready.
    const std::optional<EngineClient>& client() const { return client_; }
    bool hasClient() const { return client_.has_value(); }
    // True once any launch built its environment (the AI relay addresses were passed).
    bool launchedWithRelay() const { return launchedWithRelay_; }

    // Called with the new state after every change of state (not for a write of the
    // value it already holds). Set by the live meeting.
    std::function<void(const State&)> onChange;
    // Awaited with the new engine's client before the engine counts as ready. It must
    // not throw (an escaping error is logged and the engine is published anyway).
    void setPrepare(Prepare prepare) { prepare_ = std::move(prepare); }

    // One launch attempt. Call only when no engine is attached: first, after stop(),
    // after a termination, or in the failed state. Its disk work (the program looked for,
    // the data root made, the log turned over) is done off the calling thread; a disk that
    // gives no answer within handshakeLimitMs leaves the state failed, naming its folder.
    void start();
    // Ends the current engine without an automatic restart; state and client stay.
    void stop();
    // stop(), client cleared, restart history emptied, starting, start().
    void restart();
    // Restart history emptied, starting, start(). For the failed state.
    void retry();

    // The engine's data root (its working directory), computed afresh on every read.
    static QString root();
    QString rootPath() const { return root(); }

    // The folder of our own executable where the engine is looked for (tests change it).
    void setOwnDir(const QString& dir) { ownDir_ = dir; }
    // Whether launches rotate and write engine.log (on by default). An instance that does
    // not own the session's name leaves the running owner's engine log alone: its
    // engine's standard error then goes to our own.
    void setKeepsLog(bool on) { keepsLog_ = on; }

    // How long a launched engine has to write its handshake before it is stopped and
    // counts as terminated (the restart policy then applies).
    static constexpr qint64 handshakeLimitMs = 30'000;
    // How long a stopped engine is given between the polite request and the kill.
    static constexpr int stopGraceMs = 2'000;

signals:
    void stateChanged(const velmo::EngineState& state);
    void clientChanged();
    void launchedWithRelayChanged(bool value);

private:
    void setState(const State& state);
    void setClient(std::optional<EngineClient> client);
    void setLaunchedWithRelay(bool value);
    void readHandshake(QProcess* child, const QString& token);
    void ready(int port, const QString& token);
    void terminated(QProcess* child, int status);
    void handshakeTimedOut(QProcess* child);
    void cancelHandshakeLimit();
    void releaseLifeline();

    // What a launch learned from the disk, off the main thread: the program, or why not.
    struct Prepared {
        QString executable;
        std::optional<QString> sample;  // the practice folder beside the programs
        std::optional<QString> failure;  // the state's words when the launch cannot go on
        QString logLine;
        std::optional<QString> log;  // engine.log, turned over and ready to be appended to
    };
    // Where the disk work is, so a disk that does not answer is named by its folder.
    enum DiskStep { kFindingProgram, kMakingRoot, kRotatingLog };
    static Prepared prepareDisk(const QProcessEnvironment& appEnvironment, const QString& ownDir,
                                const QString& rootDir, bool keepsLog, const std::shared_ptr<std::atomic<int>>& step);
    void launch(const Prepared& prepared, const QString& rootDir, const QString& token,
                const QProcessEnvironment& environment);
    void cancelDiskLimit();

    Clock* clock_;
    State state_ = State::starting();
    std::optional<EngineClient> client_;
    Prepare prepare_;
    QPointer<QProcess> process_;
    QList<qint64> restarts_;          // monotonic ms of the automatic restarts
    QPointer<QProcess> lifeline_;     // the child whose standard input we hold open
    std::optional<QString> currentToken_;
    TaskSlot preparing_;
    bool launchedWithRelay_ = false;
    bool keepsLog_ = true;
    QString ownDir_;
    std::optional<Clock::TimerId> handshakeLimit_;
    std::optional<Clock::TimerId> diskLimit_;
    quint64 attempts_ = 0;  // the launch whose disk answer is still wanted
};

}  // namespace velmo
