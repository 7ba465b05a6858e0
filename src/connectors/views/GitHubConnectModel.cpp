/*
 * Drives the GitHub connect page as a chain of phases: runFlow either stops at the gh phase or
 * spawns run, which asks for a code, polls for the token, saves it and calls push. The gh button
 * joins the chain at push. Page and tasks meet only in phase_, which setPhase announces. Since
 * tasks can outlive the model, they hold it through a QPointer and check it after each wait; the
 * stop token guards against an older flow, the push generation against an older push.
 */
#include "connectors/views/GitHubConnectModel.h"

#include <QFileInfo>
#include <QStandardPaths>

#include "account/KeychainTokenStore.h"
#include "account/SecretWorker.h"
#include "analytics/Analytics.h"
#include "engine/index/IndexKeeper.h"
#include "platform/Clipboard.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Spawn.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"

namespace velmo {

const QString GitHubConnectModel::saveFailed = QStringLiteral("이 컴퓨터에 연결 정보를 저장하지 못했어요.");

GitHubConnectModel::GitHubConnectModel(QObject* parent) : QObject(parent) {}

GitHubConnectModel::~GitHubConnectModel() = default;

QString GitHubConnectModel::message(DeviceFlowError error) {
    switch (error) {
    case DeviceFlowError::expired:
        return QStringLiteral("코드를 쓸 수 있는 시간이 지났어요.");
    case DeviceFlowError::denied:
        return QStringLiteral("GitHub에서 연결을 취소했어요.");
    case DeviceFlowError::network:
        return QStringLiteral("인터넷 연결을 확인해 주세요.");
    case DeviceFlowError::unavailable:
        // Shares the general text after the switch. With no default label, a compiler can warn
        // when a new error has no case.
        break;
    }
    return QStringLiteral("지금은 GitHub에 연결할 수 없어요.");
}

void GitHubConnectModel::setKeeper(IndexKeeper* keeper) {
    if (keeper_ == keeper)
        return;
    keeper_ = keeper;
    emit keeperChanged();
}

IndexKeeper* GitHubConnectModel::keeper() const { return keeper_; }
QObject* GitHubConnectModel::keeperObject() const { return keeper_; }
void GitHubConnectModel::setKeeperObject(QObject* keeper) { setKeeper(qobject_cast<IndexKeeper*>(keeper)); }

QString GitHubConnectModel::phaseName() const {
    switch (phase_.kind) {
    case Kind::waiting:
        return QStringLiteral("waiting");
    case Kind::failed:
        return QStringLiteral("failed");
    case Kind::starting:
        return QStringLiteral("starting");
    case Kind::pushing:
        return QStringLiteral("pushing");
    case Kind::notPushed:
        return QStringLiteral("notPushed");
    case Kind::gh:
        return QStringLiteral("gh");
    }
    return {};
}

TokenStore& GitHubConnectModel::store() {
    // Made on first need, so a store given through setStore beforehand is kept and no keychain
    // store is built.
    if (!store_)
        store_ = std::make_shared<KeychainTokenStore>(QStringLiteral("ai.velmo.github"), QStringLiteral("token"));
    return *store_;
}

UserDefaults& GitHubConnectModel::defaults() { return defaults_ ? *defaults_ : UserDefaults::standard(); }

bool GitHubConnectModel::ghInstalled() {
    const QString program = qEnvironmentVariable("VELMO_GH", QStringLiteral("gh"));
    // A name with a slash is a path and is checked as it stands: "/opt/bin/gh" must be an
    // executable file there. A bare "gh" is searched for on PATH.
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo file(program);
        return file.isFile() && file.isExecutable();
    }
    return !QStandardPaths::findExecutable(program).isEmpty();
}

void GitHubConnectModel::setPhase(Phase phase) {
    // An equal phase emits nothing, so bindings on phase, code and message are not evaluated again
    // for no change.
    if (phase_ == phase)
        return;
    phase_ = std::move(phase);
    emit phaseChanged();
}

void GitHubConnectModel::setCopied(bool copied) {
    if (copied_ == copied)
        return;
    copied_ = copied;
    emit copiedChanged();
}

// ---- actions --------------------------------------------------------------------------

void GitHubConnectModel::start() {
    if (started_)
        return;
    started_ = true;
    runFlow();
}

void GitHubConnectModel::newCode() {
    ++attempt_;
    // Marks the first flow as started too, so a start() that comes after this does not replace the
    // new flow.
    started_ = true;
    runFlow();
}

void GitHubConnectModel::pushAgain() {
    ++retry_;
    push();
}

void GitHubConnectModel::copy(const QString& text) {
    Clipboard::current().setText(text);
    setCopied(true);
}

void GitHubConnectModel::copyCode() {
    if (phase_.code)
        copy(phase_.code->userCode);
}

void GitHubConnectModel::openGitHub() {
    if (!phase_.code)
        return;
    // Copied before the browser opens, so the code is ready to paste when the browser takes the
    // focus.
    copy(phase_.code->userCode);
    // The address comes from the network: only a web address goes to the browser.
    UrlOpener::openWebLink(phase_.code->verificationURI);
}

void GitHubConnectModel::useGh() {
    if (!ghRoad())
        return;
    // Both settings are written before the push, so the engine is not handed credentials while
    // they still hold the old choice.
    defaults().set(Preferences::devGithubLogin, QStringLiteral("gh"));
    defaults().set(Preferences::githubDisconnected, false);
    push();
}

void GitHubConnectModel::runFlow() {
    // Renewed before the road is chosen, so an earlier flow is stopped even when this one ends at
    // the gh phase.
    const std::stop_token token = flow_.renew();
    if (ghRoad()) {
        // Nothing to ask GitHub for: the page waits for the gh road's button.
        setPhase(Phase{Kind::gh, std::nullopt, {}});
        return;
    }
    // The device is copied and run is static, so the flow reads no member of the model to go on
    // polling; a later setDevice affects the next flow only.
    spawnNow([self = QPointer<GitHubConnectModel>(this), device = device_, token]() { return run(self, device, token); });
}

QCoro::Task<void> GitHubConnectModel::run(QPointer<GitHubConnectModel> self, GitHubDevice device, std::stop_token token) {
    self->setPhase(Phase{Kind::starting, std::nullopt, {}});
    // A new flow brings a new code, which is not the one on the clipboard.
    self->setCopied(false);
    std::optional<DeviceFlowError> failure;
    HttpFailure named;
    QString accessToken;
    try {
        auto starting = device.start(token);
        const DeviceCode code = co_await std::move(starting);
        // During the wait the model may have been destroyed or newCode may have begun another
        // flow. Either way this one ends without touching the phase, which now belongs to its
        // successor.
        if (!self || token.stop_requested())
            co_return;
        self->setPhase(Phase{Kind::waiting, code, {}});
        auto polling = device.token(code, token);
        accessToken = co_await std::move(polling);
    } catch (const Cancelled&) {
        // Cancelling is not a failure, so no message is shown.
        co_return;
    } catch (const DeviceFlowFailure& f) {
        failure = f.error;
        named = f.named;
    } catch (...) {
        failure = DeviceFlowError::unavailable;
    }
    if (!self || token.stop_requested())
        co_return;
    if (failure) {
        // Only failures that carry a named HTTP cause are logged; the page gets its message either
        // way.
        if (named.kind != HttpFailure::Kind::none)
            Log::info(QStringLiteral("github sign-in failed: ") + named.logText());
        self->setPhase(Phase{Kind::failed, std::nullopt, failureWords(named, QStringLiteral("GitHub"), message(*failure))});
        co_return;
    }
    // Saved on the keyring's worker: the main thread waits on no keyring.
    self->store();
    // The store() call above is made for its effect: it fills store_ with the default when none
    // was set, so the worker is not given a null pointer.
    auto saving = SecretWorker::save(self->store_, accessToken);
    const bool saved = co_await std::move(saving);
    if (!self || token.stop_requested())
        co_return;
    if (!saved) {
        // The token is dropped: nothing is pushed and the setting stays as it was.
        self->setPhase(Phase{Kind::failed, std::nullopt, saveFailed});
        co_return;
    }
    // Cleared only once the token is saved, and before the push, so a failed save leaves an
    // earlier disconnection in force.
    self->defaults().set(QStringLiteral("githubDisconnected"), false);
    self->push();
}

void GitHubConnectModel::push() {
    // Numbers the pushes so that only the latest reports. If push 1 is still waiting when
    // pushAgain starts push 2, push 1 runs on, but 1 no longer equals 2 and its result is dropped.
    const quint64 generation = ++pushGeneration_;
    setPhase(Phase{Kind::pushing, std::nullopt, {}});
    // Not tied to the page: a stored token always reaches the engine, even when the page
    // is left meanwhile; only the report below is dropped then.
    spawnNow([self = QPointer<GitHubConnectModel>(this), keeper = keeper_, generation]() -> QCoro::Task<void> {
        // Stays false when the keeper is missing or already destroyed, so the page ends in
        // notPushed and not in a lasting pushing phase.
        bool accepted = false;
        if (keeper) {
            auto pushing = keeper->pushCredentials();
            accepted = co_await std::move(pushing);
        }
        if (self && self->pushGeneration_ == generation)
            self->pushed(accepted);
    });
}

void GitHubConnectModel::pushed(bool accepted) {
    if (!accepted) {
        setPhase(Phase{Kind::notPushed, std::nullopt, {}});
        return;
    }
    // Reached only after the engine accepts, so a saved token alone neither counts as connected
    // nor emits the signal.
    Analytics::send(AnalyticsEvent::githubConnected());
    emit connected();
}

}  // namespace velmo
