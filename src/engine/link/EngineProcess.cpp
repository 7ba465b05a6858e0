#include "engine/link/EngineProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <QTimer>
#include <filesystem>
#include <system_error>

#include "engine/link/EngineLaunch.h"
#include "engine/link/EngineOverrides.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/OffThread.h"
#include "platform/PlatformError.h"
#include "platform/Paths.h"
#include "platform/Spawn.h"
#include "platform/UserDefaults.h"

namespace velmo {

namespace {
constexpr qint64 kRestartWindowMs = 600'000;
constexpr int kRestartLimit = 3;
constexpr int kStartWaitMs = 10'000;
constexpr int kQuitWaitMs = EngineProcess::stopGraceMs;
}  // namespace

EngineProcess::EngineProcess(Clock* clock, QObject* parent) : QObject(parent), clock_(clock) {
    qRegisterMetaType<velmo::EngineState>();
}

EngineProcess::~EngineProcess() {
    preparing_.cancel();
    cancelHandshakeLimit();
    cancelDiskLimit();
    // Children still running get their lifeline closed and a polite request first; one that
    // has not ended after the grace time is killed, and waited for: no engine outlives its
    // QProcess.
    for (QProcess* child : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        disconnect(child, nullptr, this, nullptr);
        if (child->state() == QProcess::NotRunning)
            continue;
        child->closeWriteChannel();
        child->terminate();
        if (child->waitForFinished(kQuitWaitMs))
            continue;
        Log::info(QStringLiteral("engine did not stop within %1 s: killed").arg(kQuitWaitMs / 1000));
        child->kill();
        child->waitForFinished(kQuitWaitMs);
    }
}

QString EngineProcess::root() { return EngineLaunch::root(); }

void EngineProcess::setState(const State& state) {
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged(state_);
    if (onChange)
        onChange(state_);
}

void EngineProcess::setClient(std::optional<EngineClient> client) {
    if (client_ == client)
        return;
    client_ = std::move(client);
    emit clientChanged();
}

void EngineProcess::setLaunchedWithRelay(bool value) {
    if (launchedWithRelay_ == value)
        return;
    launchedWithRelay_ = value;
    emit launchedWithRelayChanged(value);
}

void EngineProcess::releaseLifeline() {
    if (lifeline_ && lifeline_->state() != QProcess::NotRunning)
        lifeline_->closeWriteChannel();
    lifeline_ = nullptr;
}

EngineProcess::Prepared EngineProcess::prepareDisk(const QProcessEnvironment& appEnvironment, const QString& ownDir,
                                                   const QString& rootDir, bool keepsLog,
                                                   const std::shared_ptr<std::atomic<int>>& step) {
    Prepared prepared;
    try {
        prepared.executable = EngineLaunch::findExecutable(appEnvironment, ownDir);
    } catch (const LaunchError& error) {
        prepared.logLine = error.message;
        prepared.failure = error.message;
        return prepared;
    }
    prepared.sample = EngineLaunch::sampleFolder(ownDir);
    step->store(kMakingRoot);
    std::optional<QString> unmade;
    try {
        json::makePrivateFolder(rootDir);
    } catch (const PlatformError& e) {
        unmade = QString::fromLocal8Bit(std::strerror(e.code));
    }
    if (unmade || !QFileInfo(rootDir).isDir()) {
        const QString reason = unmade ? *unmade : QStringLiteral("not a folder");
        prepared.logLine = QStringLiteral("cannot make ") + rootDir + QStringLiteral(": ") + reason;
        prepared.failure = QStringLiteral("검색 데이터를 둘 폴더를 만들 수 없어요: ") + Paths::display(rootDir);
        return prepared;
    }
    step->store(kRotatingLog);
    if (keepsLog)
        prepared.log = EngineLaunch::rotateLog();
    return prepared;
}

void EngineProcess::start() {
    const QProcessEnvironment appEnvironment = QProcessEnvironment::systemEnvironment();
    const QString rootDir = EngineLaunch::root(appEnvironment);
    const QString token = EngineLaunch::newToken();
    QProcessEnvironment environment = EngineLaunch::environment(appEnvironment, token, QCoreApplication::arguments(),
                                                                [this] { setLaunchedWithRelay(true); });
    // The developer's stored overrides take effect at every launch, restarts included.
    EngineOverrides::apply(environment, UserDefaults::standard());

    // Finding the program, making the data root and turning the log over touch the disk,
    // asked off this thread: the engine is restarted mid-meeting when it dies, and a disk
    // that does not answer then must not freeze the island. Past the launch's bound the
    // link reports the folder that does not answer; a later attempt supersedes this one.
    const quint64 attempt = ++attempts_;
    cancelDiskLimit();
    auto step = std::make_shared<std::atomic<int>>(kFindingProgram);
    QFuture<Prepared> asked =
        OffThread::run([appEnvironment, ownDir = ownDir_, rootDir, keepsLog = keepsLog_, step] {
            return prepareDisk(appEnvironment, ownDir, rootDir, keepsLog, step);
        });
    asked.then(this, [this, attempt, rootDir, token, environment](const Prepared& prepared) {
        if (attempt != attempts_)
            return;
        cancelDiskLimit();
        launch(prepared, rootDir, token, environment);
    });
    diskLimit_ = clock_->callAfter(handshakeLimitMs, [this, attempt, rootDir, step, environment, ownDir = ownDir_] {
        diskLimit_.reset();
        if (attempt != attempts_)
            return;
        ++attempts_;
        const int at = step->load();
        const QString configured = environment.value(QStringLiteral("VELMO_ENGINE_BIN"));
        const QString programs = !configured.isEmpty() ? QFileInfo(configured).path()
                                 : ownDir.isEmpty()    ? QCoreApplication::applicationDirPath()
                                                       : ownDir;
        const QString folder = at == kFindingProgram ? programs : at == kMakingRoot ? rootDir : Paths::stateDir();
        Log::info(QStringLiteral("engine not started: the disk of %1 does not answer").arg(folder));
        setState(State::failed(QStringLiteral("검색 엔진을 띄우지 못했어요: %1 폴더의 디스크가 응답하지 않아요")
                                   .arg(Paths::display(folder))));
    });
}

void EngineProcess::launch(const Prepared& prepared, const QString& rootDir, const QString& token,
                           const QProcessEnvironment& environment) {
    if (prepared.failure) {
        Log::info(QStringLiteral("engine not started: ") + prepared.logLine);
        setState(State::failed(*prepared.failure));
        return;
    }
    const QString& executable = prepared.executable;
    auto* child = new QProcess(this);
    child->setProgram(executable);
    child->setArguments(EngineLaunch::arguments(std::nullopt, prepared.sample));
    child->setWorkingDirectory(rootDir);
    child->setProcessEnvironment(environment);

    // Standard output is read only for the handshake; standard input is the lifeline,
    // held open and never written: the engine exits when it reaches end of file.
    currentToken_ = token;
    releaseLifeline();
    lifeline_ = child;
    if (prepared.log)
        child->setStandardErrorFile(*prepared.log, QIODevice::Append);
    else
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);

    connect(child, &QProcess::finished, this, [this, child](int exitCode, QProcess::ExitStatus) {
        // On a crash QProcess reports the signal number as the exit code.
        terminated(child, exitCode);
    });
    connect(child, &QProcess::readyReadStandardOutput, this, [this, child, token] { readHandshake(child, token); });

    child->start(QIODevice::ReadWrite);
    if (!child->waitForStarted(kStartWaitMs)) {
        const QString description = child->errorString();
        disconnect(child, nullptr, this, nullptr);
        child->deleteLater();
        Log::info(QStringLiteral("engine not started: ") + executable + QStringLiteral(": ") + description);
        setState(State::failed(QStringLiteral("검색 엔진을 띄우지 못했어요: ") + description));
        return;
    }
    process_ = child;
    // A child that never announces its port must not leave us starting for ever.
    cancelHandshakeLimit();
    QPointer<QProcess> guarded(child);
    handshakeLimit_ = clock_->callAfter(handshakeLimitMs, [this, guarded] {
        handshakeLimit_.reset();
        if (guarded)
            handshakeTimedOut(guarded);
    });
    setState(State::starting());
}

void EngineProcess::cancelDiskLimit() {
    if (diskLimit_)
        clock_->cancel(*diskLimit_);
    diskLimit_.reset();
}

void EngineProcess::cancelHandshakeLimit() {
    if (handshakeLimit_)
        clock_->cancel(*handshakeLimit_);
    handshakeLimit_.reset();
}

void EngineProcess::handshakeTimedOut(QProcess* child) {
    if (child != process_)
        return;
    Log::info(QStringLiteral("engine gave no handshake within %1 s: stopping it").arg(handshakeLimitMs / 1000));
    // Its end goes through terminated() and so through the restart policy. One that
    // ignores the polite request is killed after the grace time.
    currentToken_.reset();
    child->terminate();
    QPointer<QProcess> guarded(child);
    QTimer::singleShot(stopGraceMs, child, [guarded] {
        if (guarded && guarded->state() != QProcess::NotRunning)
            guarded->kill();
    });
}

void EngineProcess::readHandshake(QProcess* child, const QString& token) {
    const QByteArray chunk = child->readAllStandardOutput();
    if (chunk.isEmpty())
        return;
    const std::optional<int> port = EngineLaunch::handshakePort(chunk);
    if (!port)
        return;  // not (yet) a handshake: keep waiting, without a log line
    // One launch yields at most one handshake. Later output is drained and dropped, so
    // that nothing piles up for an engine that writes more than it should.
    if (child == process_)
        cancelHandshakeLimit();
    disconnect(child, &QProcess::readyReadStandardOutput, this, nullptr);
    connect(child, &QProcess::readyReadStandardOutput, child, [child] { child->readAllStandardOutput(); });
    ready(*port, token);
}

void EngineProcess::ready(int port, const QString& token) {
    if (!currentToken_ || *currentToken_ != token)
        return;  // the handshake of an earlier launch
    Log::info(QStringLiteral("engine ready on port ") + QString::number(port));

    const std::stop_token stop = preparing_.renew();
    const quint64 generation = preparing_.generation();
    QPointer<EngineProcess> self(this);
    Prepare prepare = prepare_;
    spawnNow([self, prepare, port, token, stop, generation]() -> QCoro::Task<void> {
        if (prepare) {
            try {
                auto preparing = prepare(EngineClient(port, token));
                co_await std::move(preparing);
            } catch (const Cancelled&) {
                co_return;
            } catch (const std::exception& error) {
                Log::info(QStringLiteral("engine preparation failed: ") + QString::fromUtf8(error.what()));
            }
        }
        if (stop.stop_requested() || !self)
            co_return;
        if (!self->currentToken_ || *self->currentToken_ != token)
            co_return;
        if (!self->process_)
            co_return;
        self->preparing_.finish(generation);
        self->setClient(EngineClient(port, token));
        self->setState(State::ready());
    });
}

void EngineProcess::terminated(QProcess* child, int status) {
    child->deleteLater();
    // A report from a child that is no longer the current engine (replaced or stopped
    // before its report arrived) says nothing about the current one.
    if (child != process_)
        return;
    Log::info(QStringLiteral("engine exited with status ") + QString::number(status));
    cancelHandshakeLimit();
    currentToken_.reset();
    preparing_.cancel();
    setClient(std::nullopt);
    process_ = nullptr;

    const qint64 now = clock_->elapsedMs();
    restarts_.removeIf([now](qint64 at) { return now - at >= kRestartWindowMs; });
    if (restarts_.size() >= kRestartLimit) {
        setState(State::failed(QStringLiteral("검색 엔진이 멈췄어요 (종료 코드 ") + QString::number(status) +
                               QStringLiteral("). 로그: ") + Paths::display(EngineLaunch::logPath())));
        return;
    }
    restarts_.append(now);
    setState(State::starting());
    start();
}

void EngineProcess::stop() {
    QProcess* child = process_;
    if (child) {
        // No handshake and no termination report from it any more: the stop causes no restart.
        disconnect(child, nullptr, this, nullptr);
        connect(child, &QProcess::readyReadStandardOutput, child, [child] { child->readAllStandardOutput(); });
        connect(child, &QProcess::finished, child, &QObject::deleteLater);
    }
    currentToken_.reset();
    preparing_.cancel();
    cancelHandshakeLimit();
    // A launch still waiting on the disk is not made once its answer comes.
    ++attempts_;
    cancelDiskLimit();
    if (child) {
        // Our kept-alive connections would hold the engine's server past its stop.
        EngineClient::dropConnections();
        child->terminate();
    }
    process_ = nullptr;
}

void EngineProcess::restart() {
    stop();
    setClient(std::nullopt);
    restarts_.clear();
    setState(State::starting());
    start();
}

void EngineProcess::retry() {
    restarts_.clear();
    setState(State::starting());
    start();
}

}  // namespace velmo
