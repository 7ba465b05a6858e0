/*
 * Takes the Notion connection through its life: connect opens the relay's page and waits for
 * tokens, renew replaces them, and disconnect drops them. A change goes to the store and to the
 * saved value in memory first, and to push last. The link or its connection may be gone by the
 * time the relay answers, so results are checked against the QPointer and then the attempt's stop
 * token or the generation before use.
 */
#include "connectors/notion/NotionLink.h"

#include <QPointer>

#include "analytics/Analytics.h"
#include "connectors/notion/NotionStore.h"
#include "platform/Log.h"
#include "platform/Spawn.h"

namespace velmo {

NotionLink::NotionLink(bool loadNow, QObject* parent) : ConnectionLink(QStringLiteral("notion"), false, parent) {
    // Comes before load, which reads from the store chosen here.
    keepIn<NotionStore>();
    if (loadNow)
        setSaved(load());
}

QString NotionLink::message(NotionConnectError error) {
    switch (error) {
    case NotionConnectError::network: return QStringLiteral("인터넷 연결을 확인해 주세요.");
    case NotionConnectError::denied:
        return QStringLiteral("연결하지 않았어요. 회사 워크스페이스라면 관리자가 연결을 허용해야 할 수 있어요.");
    case NotionConnectError::expired: return QStringLiteral("시간이 지났어요. 다시 연결해 주세요.");
    case NotionConnectError::failed:
    // No text of its own for refused: renew answers it by setting lost and asks for no message.
    case NotionConnectError::refused: break;
    }
    return QStringLiteral("노션에 연결하지 못했어요.");
}

void NotionLink::connect() {
    const std::stop_token token = beginAttempt();
    const QString state = NotionConnect::newState();
    const QUrl start = NotionConnect::startURL(state);
    // With no usable relay the address is empty and nothing opens. The attempt still goes on to
    // wait, which fails for the same reason and turns the waiting phase into a failed one.
    if (!start.isEmpty())
        open(start);
    setPhase(ConnectorPhase::waiting());
    spawnNow([self = QPointer<NotionLink>(this), state, token]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        std::optional<NotionConnectError> failure;
        HttpFailure named;
        std::optional<NotionConnection> got;
        try {
            auto waiting = self->api.wait(state, token);
            got = co_await std::move(waiting);
        } catch (const Cancelled&) {
            // Leaves the phase alone, since it now belongs to whatever ended this attempt: a newer
            // connect has set waiting, a disconnect idle.
            co_return;
        } catch (const NotionConnectFailure& f) {
            failure = f.error;
            named = f.named;
        } catch (const std::exception&) {
            failure = NotionConnectError::failed;
        }
        // Tested before the failure is shown as well as before the tokens are used, so an attempt
        // that was stopped while waiting can neither overwrite a newer phase nor bring back a
        // connection the user dropped.
        if (!self || token.stop_requested())
            co_return;
        if (failure) {
            self->setPhase(ConnectorPhase::failed(failureWords(named, QStringLiteral("Notion"), message(*failure))));
            Log::info(QStringLiteral("notion connect failed: ") + caseName(*failure) +
                      (named.kind == HttpFailure::Kind::none ? QString() : QStringLiteral(": ") + named.logText()));
            co_return;
        }
        NotionConnection connection = *got;
        if (!connection.workspace && self->saved())
            connection.workspace = self->saved()->workspace;
        self->keepLogged(connection);
        // A renewal started for the previous connection compares generations when its answer
        // arrives. Moving on here makes it drop that answer instead of writing old tokens over the
        // new ones.
        self->advanceGeneration();
        self->setSaved(connection);
        self->setLost(false);
        self->setPhase(ConnectorPhase::idle());
        Log::info(QStringLiteral("notion connected"));
        Analytics::send(AnalyticsEvent::notionConnected());
        auto pushing = self->push(connection);
        // Nothing after this await touches the link, so self needs no further check.
        co_await std::move(pushing);
    });
}

QCoro::Task<void> NotionLink::disconnect() {
    // Attempts end first, so a connect still waiting in the browser cannot store its tokens after
    // the connection is forgotten.
    endAttempts();
    forget();
    // Also makes a renewal in flight stale, because saved() no longer equals the connection it
    // started from.
    setSaved(std::nullopt);
    setLost(false);
    setPhase(ConnectorPhase::idle());
    Log::info(QStringLiteral("notion disconnected"));
    auto pushing = push(std::nullopt);
    co_await std::move(pushing);
}

QCoro::Task<void> NotionLink::renew() {
    const auto before = saved();
    if (!before || lost() || !renewalDue(renewalSpacingSeconds))
        co_return;
    // Without a refresh token there is nothing to ask the relay with, so the connection counts as
    // lost at once and no request is made.
    if (!before->refreshToken) {
        setLost(true);
        co_return;
    }
    const quint64 generationAtStart = generation();
    QPointer<NotionLink> self(this);
    std::optional<NotionConnection> answer;
    QString failure;
    try {
        auto refreshing = api.refresh(*before->refreshToken);
        answer = co_await std::move(refreshing);
    } catch (const NotionConnectFailure& f) {
        failure = caseName(f.error);
        if (f.named.kind != HttpFailure::Kind::none)
            Log::info(QStringLiteral("notion refresh: ") + f.named.logText());
    } catch (const Cancelled&) {
        failure = QStringLiteral("cancelled");
    } catch (const std::exception&) {
        failure = QStringLiteral("failed");
    }
    if (!self)
        co_return;
    // A disconnect or a newer connection while the relay answered makes this result stale.
    if (generation() != generationAtStart || saved() != before) {
        Log::info(QStringLiteral("notion: a refresh finished after the connection changed, dropped"));
        co_return;
    }
    // Only a refusal marks the connection lost. After any other failure it stays in use, and a
    // later renew can try again.
    if (failure == QStringLiteral("refused")) {
        setLost(true);
        Log::info(QStringLiteral("notion refresh refused"));
        co_return;
    }
    if (!answer) {
        Log::info(QStringLiteral("notion refresh failed: ") + failure);
        co_return;
    }
    // Fields the answer leaves out keep their old values. If T1 with refresh token R1 is answered
    // by T2 alone, the result is T2 with R1 and the old workspace name; without this the next
    // renewal would find no refresh token and mark the connection lost.
    NotionConnection renewed{answer->token, answer->refreshToken ? answer->refreshToken : before->refreshToken,
                             answer->workspace ? answer->workspace : before->workspace};
    keepLogged(renewed);
    // The generation stays the same, as this is the same connection with new tokens. Should two
    // renewals overlap, the second to finish finds saved() changed from its own starting copy and
    // drops its answer.
    setSaved(renewed);
    Log::info(QStringLiteral("notion token renewed"));
    auto pushing = push(renewed);
    co_await std::move(pushing);
}

}  // namespace velmo
