/*
 * Signs in to Google Drive, renews its token, changes the muted drives and disconnects, using
 * ConnectionLink for the saved state. A sign-in runs from connect() to attempt(), which opens the
 * browser, waits in redirected(), exchanges the code and asks for the account before anything is
 * stored. Each change is kept and set as saved first, and pushed to the engine last. After their
 * waits, attempt() and refreshNow() check that the link still exists, and refreshNow() also
 * compares the generation, so that a late answer cannot overwrite a newer connection.
 */
#include "connectors/gdrive/GDriveLink.h"

#include <QPointer>
#include <algorithm>
#include <memory>

#include "connectors/common/TokenRecord.h"
#include "connectors/gdrive/GDriveStore.h"
#include "connectors/gdrive/LoopbackListener.h"
#include "platform/Log.h"
#include "platform/SecureRandom.h"
#include "platform/Spawn.h"

namespace velmo {

namespace {
[[noreturn]] void refuse(GDriveConnectError e) { throw GDriveConnectFailure(e); }
}  // namespace

GDriveLink::GDriveLink(bool loadNow, QObject* parent) : ConnectionLink(QStringLiteral("gdrive"), false, parent) {
    keepIn<GDriveStore>();
    renewal = [this](bool force) { return refreshNow(force); };
    listen = [](QString state) { return listenOnLoopback(std::move(state)); };
    if (loadNow)
        setSaved(load());
}

QString GDriveLink::message(GDriveConnectError error) {
    switch (error) {
    case GDriveConnectError::denied: return QStringLiteral("연결하지 않았어요");
    case GDriveConnectError::expired: return QStringLiteral("시간이 지났어요");
    case GDriveConnectError::refused: return QStringLiteral("Google Drive 연결이 끊겼어요");
    case GDriveConnectError::scope: return QStringLiteral("Drive 읽기를 허용해야 연결돼요");
    case GDriveConnectError::unready: return QStringLiteral("Google Drive 연결은 아직 준비 중이에요");
    // Both get the general text below; the log line still tells them apart through caseName().
    case GDriveConnectError::failed:
    case GDriveConnectError::network: break;
    }
    return QStringLiteral("연결하지 못했어요");
}

QCoro::Task<GDriveLink::Listening> GDriveLink::listenOnLoopback(QString state) {
    // Closed and released once the attempt lets go of `reply`.
    std::shared_ptr<LoopbackListener> listener(new LoopbackListener(std::move(state)), [](LoopbackListener* l) { l->deleteLater(); });
    // A failure to listen throws here and reaches attempt() through its co_await, where it ends as
    // `failed`.
    const quint16 port = listener->start();
    co_return Listening{QStringLiteral("http://127.0.0.1:") + QString::number(port),
                        [listener](std::stop_token token) { return listener->reply(std::move(token)); }};
}

void GDriveLink::connect() {
    const std::stop_token token = beginAttempt();
    if (!api.client) {
        cancelWaiting();
        setPhase(ConnectorPhase::failed(message(GDriveConnectError::unready)));
        return;
    }
    const QString state = SecureRandom::token(24);
    const QString verifier = SecureRandom::token(48);
    setPhase(ConnectorPhase::waiting());
    spawnNow([self = QPointer<GDriveLink>(this), state, verifier, token]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto attempting = self->attempt(state, verifier, token);
        co_await std::move(attempting);
    });
}

QCoro::Task<LoopbackReply> GDriveLink::redirected(Listening listening, std::stop_token token) {
    // The reply and the timer share one stop source, which the attempt's own stop reaches too.
    std::stop_source race;
    // Copies of a stop source share one state, so stopping this copy stops the reply and the timer
    // alike. If `token` is already stopped, the callback runs at once.
    std::stop_callback follow(token, [race]() mutable { race.request_stop(); });
    auto expired = std::make_shared<bool>(false);
    // The timer works on its own copies of the sleep function, the stop source and the flag, so it
    // can outlast this coroutine and the link.
    spawnNow([wait = sleep, race, expired]() mutable -> QCoro::Task<void> {
        auto sleeping = wait(redirectWaitSeconds, race.get_token());
        co_await std::move(sleeping);
        if (race.stop_requested())
            co_return;
        *expired = true;
        // The flag is set before the stop, because the stop can run its callbacks at once and the
        // catch below reads the flag to tell a timeout from a cancel.
        race.request_stop();
    });
    try {
        auto waiting = listening.reply(race.get_token());
        LoopbackReply reply = co_await std::move(waiting);
        // Ends the timer's wait, which would otherwise go on for the rest of the 300 seconds.
        race.request_stop();
        co_return reply;
    } catch (const Cancelled&) {
        race.request_stop();
        // Both a timeout and a cancel arrive as Cancelled. Only a timeout without a stop of the
        // attempt itself becomes `expired`; if both happened, the cancel wins and no failure is
        // shown.
        if (*expired && !token.stop_requested())
            refuse(GDriveConnectError::expired);
        throw;
    } catch (...) {
        race.request_stop();
        throw;
    }
}

// Failures are only noted inside the try and reported after it, once it is known that the link
// still exists and the attempt was not stopped.
QCoro::Task<void> GDriveLink::attempt(QString state, QString verifier, std::stop_token token) {
    QPointer<GDriveLink> self(this);
    std::optional<GDriveConnection> connection;
    std::optional<GDriveConnectError> failure;
    HttpFailure named;
    try {
        auto listening = listen(state);
        Listening target = co_await std::move(listening);
        if (!self)
            co_return;
        throwIfStopped(token);
        // Only the challenge goes into the address; the verifier is held back until the exchange,
        // which proves that both come from the same attempt.
        const QUrl address = api.authorizeURL(target.redirect, state, OAuth::challenge(verifier));
        if (address.isEmpty())
            refuse(GDriveConnectError::unready);
        open(address);
        // Copied before `target` is moved away: the exchange has to name the same redirect as the
        // consent address.
        const QString redirect = target.redirect;
        // A copy, so that the requests after the wait do not reach into a link that may be gone by
        // then.
        const GDriveConnect google = api;
        auto waiting = redirected(std::move(target), token);
        const LoopbackReply reply = co_await std::move(waiting);
        if (reply.isError())
            refuse(GDriveConnectError::denied);
        auto exchanging = google.exchange(reply.value, verifier, redirect, token);
        connection = co_await std::move(exchanging);
        auto asking = google.about(connection->token, token);
        const GDriveConnect::Account account = co_await std::move(asking);
        connection->account = account.email;
        connection->accountID = account.id;
        // A reply that finished just before a cancel still resumes with success.
        throwIfStopped(token);
    } catch (const Cancelled&) {
        co_return;
    } catch (const GDriveConnectFailure& f) {
        failure = f.error;
        named = f.named;
    } catch (const std::exception&) {
        failure = GDriveConnectError::failed;
    }
    // A stopped attempt leaves the phase alone, even when it ended with an error other than
    // Cancelled.
    if (!self || token.stop_requested())
        co_return;
    if (failure) {
        setPhase(ConnectorPhase::failed(failureWords(named, QStringLiteral("Google Drive"), message(*failure))));
        Log::info(QStringLiteral("gdrive connect failed: ") + caseName(*failure) +
                  (named.kind == HttpFailure::Kind::none ? QString() : QStringLiteral(": ") + named.logText()));
        co_return;
    }
    // Makes a refresh still running for the previous connection drop its answer in refreshNow().
    advanceGeneration();
    keepLogged(*connection);
    setSaved(*connection);
    setLost(false);
    setPhase(ConnectorPhase::idle());
    Log::info(QStringLiteral("gdrive connected"));
    onConnected();
    auto pushing = push(*connection);
    co_await std::move(pushing);
}

QCoro::Task<void> GDriveLink::disconnect() {
    endAttempts();
    // Taken before forget(), since the refresh token is still needed for the revocation at the
    // end.
    const auto before = saved();
    forget();
    setSaved(std::nullopt);
    setLost(false);
    setPhase(ConnectorPhase::idle());
    Log::info(QStringLiteral("gdrive disconnected"));
    const GDriveConnect google = api;
    // The engine is told before Google is asked, so a slow revocation does not delay it.
    auto pushing = push(std::nullopt);
    co_await std::move(pushing);
    // The refresh token, which revokes the whole grant.
    if (before) {
        auto revoking = google.revoke(before->refreshToken);
        co_await std::move(revoking);
    }
}

QCoro::Task<void> GDriveLink::setMuted(QStringList drives) {
    if (!saved())
        co_return;
    GDriveConnection changed = *saved();
    // Sorted, so that the same choice is stored the same way: b, a becomes a, b.
    std::sort(drives.begin(), drives.end());
    changed.muted = drives;
    keepLogged(changed);
    setSaved(changed);
    auto pushing = push(changed);
    co_await std::move(pushing);
}

QCoro::Task<void> GDriveLink::renew() {
    if (!saved() || lost() || !renewalDue(renewalSpacingSeconds))
        co_return;
    auto renewing = fresh(true);
    co_await std::move(renewing);
}

QCoro::Task<void> GDriveLink::refreshNow(bool force) {
    if (!saved() || lost())
        co_return;
    const GDriveConnection current = *saved();
    // Without `force`, a token with 2400 seconds or more left is kept. One that lasts 3599 seconds
    // is thus left alone for its first 1199.
    if (!force && current.expiresAt - TokenRecord::secondsSinceReference(now()) >= renewBeforeSeconds)
        co_return;
    const quint64 generationAtStart = generation();
    QPointer<GDriveLink> self(this);
    std::optional<GDriveConnection> renewed;
    std::optional<GDriveConnectError> failure;
    HttpFailure named;
    try {
        auto refreshing = api.refresh(current);
        renewed = co_await std::move(refreshing);
    } catch (const GDriveConnectFailure& f) {
        failure = f.error;
        named = f.named;
    } catch (...) {
        failure = GDriveConnectError::failed;
    }
    if (!self)
        co_return;
    // Anything but a refusal may pass, so the connection stays as it is and a later call can try
    // again.
    if (failure && failure != GDriveConnectError::refused) {
        Log::info(QStringLiteral("gdrive refresh failed: ") + caseName(*failure) +
                  (named.kind == HttpFailure::Kind::none ? QString() : QStringLiteral(": ") + named.logText()));
        co_return;
    }
    // A sign-in, a disconnect or a preview came in between: the answer, a refusal included,
    // is about a connection no longer in use.
    if (generation() != generationAtStart || !saved()) {
        Log::info(QStringLiteral("gdrive: a refresh finished after the connection changed, dropped"));
        co_return;
    }
    if (failure) {
        // From here on renew() and refreshNow() return early, until a new sign-in or a disconnect
        // clears the mark.
        setLost(true);
        Log::info(QStringLiteral("gdrive refresh refused"));
        co_return;
    }
    // Starts from what is saved now, not from `current`, and takes only the token fields from the
    // answer: a setMuted() made during the refresh is kept.
    GDriveConnection next = *saved();
    next.token = renewed->token;
    next.refreshToken = renewed->refreshToken;
    next.expiresAt = renewed->expiresAt;
    keepLogged(next);
    setSaved(next);
    Log::info(QStringLiteral("gdrive token renewed"));
    auto pushing = push(next);
    co_await std::move(pushing);
}

}  // namespace velmo
