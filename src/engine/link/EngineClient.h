#pragma once
// The only way the app talks to the running velmo-engine: the engine's loopback port and
// the per-launch bearer token, with one asynchronous operation per engine endpoint.
//
// A client is an immutable value; copies are interchangeable, and one whose engine has
// gone stays valid (its calls fail with a transport error). It keeps no state, logs
// nothing and never retries: callers log, report and decide. Take the current client
// from EngineProcess::client() at the moment you need one.
//
// Every operation:
//  - POSTs (or GETs) "http://127.0.0.1:<port><path>" with "Authorization: Bearer <token>";
//    JSON bodies are compact, with "Content-Type: application/json"; GETs carry no body
//    and no content type;
//  - tells the engine how long it may wait on outside services for the request
//    ("X-Service-Wait-Ms", the road's share in EngineWaits), and uses an idle time-out
//    (the call fails when no data arrives for that long) of that share and a margin: the
//    engine names a slow or silent service before the app would give up on the engine;
//  - accepts only status 200. Any other status (201 and 204 included) throws
//    EngineError::http with the status and the body (clearIndex's 409 is the one
//    exception). No HTTP answer at all throws EngineTransportError; a stopped token
//    throws Cancelled; a 200 body that does not decode throws json::JsonError;
//  - decodes the reply strictly after renaming snake-case members (EngineDecoder).
//  - never follows a redirect (a 3xx is an error like any status other than 200).
// Start calls on the main thread (they use the engine's own QNetworkAccessManager); calls
// may overlap freely.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stop_token>

#include "connectors/gdrive/GDriveConnection.h"
#include "connectors/linear/LinearConnection.h"
#include "engine/link/AIKeys.h"
#include "engine/link/EngineWaits.h"
#include "engine/replies/Answer.h"
#include "engine/replies/AskResponse.h"
#include "engine/replies/EngineConfig.h"
#include "engine/replies/EngineVoice.h"
#include "engine/replies/Found.h"
#include "engine/replies/GDriveDrive.h"
#include "engine/replies/GitHubBranches.h"
#include "engine/replies/GitHubRepos.h"
#include "engine/replies/Heard.h"
#include "engine/index/IndexCheck.h"
#include "engine/replies/IndexState.h"
#include "engine/replies/Ledger.h"
#include "engine/replies/LinearTeam.h"

namespace velmo {

class EngineClient {
public:
    EngineClient() = default;
    EngineClient(int port, QString token, EngineWaits waits = {})
        : port_(port), token_(std::move(token)), waits_(waits) {}

    // The largest answer taken from the engine: far above its largest (a listing of
    // repositories or drives), and small enough that an engine gone wrong cannot fill the
    // app's memory. A longer answer is cut while it arrives and fails as a transport error.
    static constexpr qint64 maxAnswerBytes = 16 * 1024 * 1024;

    int port() const { return port_; }
    const QString& token() const { return token_; }
    const EngineWaits& waits() const { return waits_; }
    // The header that tells the engine its share of a request's wait (EngineWaits).
    static constexpr const char* serviceWaitHeader = "X-Service-Wait-Ms";
    bool operator==(const EngineClient&) const = default;

    // The manager every engine call goes through (main thread).
    static QNetworkAccessManager& manager();
    // Closes the pooled idle connections to the engine, so that an engine being stopped
    // is not held by a kept-alive connection of ours.
    static void dropConnections();

    // ---- Meeting ------------------------------------------------------------------

    // A remembered person sent when a session opens.
    struct SessionPerson {
        QString id;
        QList<float> vector;
    };
    // A voice print of the running meeting, sent back when a session is renewed.
    struct RestoredVoice {
        QString voice;  // the engine's voice label (a meeting print's key)
        QString channel;
        QList<float> vector;
        float seconds = 0;
        std::optional<QString> person;  // left out of the body when absent
    };
    // Any meeting print with key, channel, vector, seconds and person.
    template <typename Print>
    static RestoredVoice restoredVoice(const Print& print) {
        return RestoredVoice{print.key, print.channel, QList<float>(print.vector.begin(), print.vector.end()),
                             print.seconds, print.person};
    }
    // A transcript line for the notes rewrite.
    struct NoteLine {
        QString id;                      // the line's key
        QString text;
        std::optional<QString> speaker;  // left out when absent
    };

    // POST /ask {"text","context","sample"}.
    QCoro::Task<AskResponse> ask(QString text, QStringList context, bool sample, std::stop_token stop = {}) const;
    // POST /answer {"text","context","chunk_ids","sample"}.
    QCoro::Task<Answer> answer(QString text, QStringList context, QList<qint64> chunkIds, bool sample,
                               std::stop_token stop = {}) const;
    // POST /sessions {"sample","gate_empty"} plus "people" and "restore" when not empty
    // and "after" when above 0. Returns the session id (the reply's "session_id").
    QCoro::Task<QString> newSession(bool sample, bool gateEmpty, QList<SessionPerson> people,
                                    QList<RestoredVoice> restore, qint64 after, std::stop_token stop = {}) const;
    // POST /sessions/<session>/voices {"exclude"}. Returns the reply's "voices".
    QCoro::Task<QList<EngineVoice>> voices(QString session, QStringList exclude, std::stop_token stop = {}) const;
    // POST /sessions/<session>/names {"names":{voice: name}}. The reply must be JSON.
    QCoro::Task<void> names(QString session, QMap<QString, QString> names, std::stop_token stop = {}) const;
    // POST /sessions/<session>/audio with the WAV bytes as they are ("Content-Type:
    // audio/wav"), "X-Gap-Ms" and "X-Speaker" only when known.
    QCoro::Task<Heard> hear(QString session, QByteArray wav, std::optional<qint64> gapMs,
                            std::optional<QString> speaker, std::stop_token stop = {}) const;
    // POST /sessions/<session>/utterances/<utterance>/cards {}.
    QCoro::Task<Found> find(QString session, QString utterance, std::stop_token stop = {}) const;
    // POST /sessions/<session>/ledger {}.
    QCoro::Task<Ledger> ledger(QString session, std::stop_token stop = {}) const;
    // POST /ledger {"lines":[{"id","text"[,"speaker"]}],"asked"}.
    QCoro::Task<Ledger> notes(QList<NoteLine> lines, QStringList asked, std::stop_token stop = {}) const;
    // The same from transcript lines (anything with `key` and `text`) and a labelling
    // function giving a line's speaker label or nothing.
    template <typename Line, typename Label>
    QCoro::Task<Ledger> notes(const QList<Line>& lines, QStringList asked, Label speaker,
                              std::stop_token stop = {}) const {
        QList<NoteLine> wire;
        wire.reserve(lines.size());
        for (const Line& line : lines)
            wire.append(NoteLine{line.key, line.text, speaker(line)});
        return notes(std::move(wire), std::move(asked), std::move(stop));
    }

    // ---- Index, credentials, listings ------------------------------------------------

    // POST /github/credentials {"mode"[,"token"]}; mode "token", "none" or "gh". Returns
    // "connected".
    QCoro::Task<bool> setGitHub(QString mode, std::optional<QString> token, std::stop_token stop = {}) const;
    // POST /ai/credentials: one member per entry, the key or null. Returns the reply's
    // object of Booleans with its member names as sent (not renamed).
    QCoro::Task<QMap<QString, bool>> setAIKeys(QMap<AIKeys::Name, std::optional<QString>> keys,
                                               std::stop_token stop = {}) const;
    // POST /notion/credentials {"token","workspace"}, each a string or null.
    QCoro::Task<bool> setNotion(std::optional<QString> token, std::optional<QString> workspace,
                                std::stop_token stop = {}) const;
    // POST /linear/credentials {"token","workspace","workspace_id" (string or null),
    // "muted_teams" (list, [] without a connection)}.
    QCoro::Task<bool> setLinear(std::optional<LinearConnection> connection, std::stop_token stop = {}) const;
    // POST /gdrive/credentials {"token","account","account_id" (string or null),
    // "muted_drives" (list, [] without a connection)}.
    QCoro::Task<bool> setGDrive(std::optional<GDriveConnection> connection, std::stop_token stop = {}) const;
    // POST /index/rebuild {"fresh"[,"repo"][,"branch"]}. Returns the reply's refresh
    // ("started" must be present).
    QCoro::Task<IndexState::Refresh> rebuildIndex(std::optional<QString> repo, std::optional<QString> branch,
                                                  bool fresh, std::stop_token stop = {}) const;
    // POST /index/clear with the two bytes "{}". True on 200 (any body), false on 409.
    QCoro::Task<bool> clearIndex(std::stop_token stop = {}) const;
    // POST /index/refresh {}. Returns the reply's refresh ("started" must be present).
    QCoro::Task<IndexState::Refresh> refreshIndex(std::stop_token stop = {}) const;
    // POST /index/check {}.
    QCoro::Task<IndexCheck> checkIndex(std::stop_token stop = {}) const;
    // GET /index.
    QCoro::Task<IndexState> indexState(std::stop_token stop = {}) const;
    // GET /config.
    QCoro::Task<EngineConfig> config(std::stop_token stop = {}) const;
    // GET /github/repos.
    QCoro::Task<GitHubRepos> githubRepos(std::stop_token stop = {}) const;
    // GET /github/branches?repo=<owner/name, percent-encoded>.
    QCoro::Task<GitHubBranches> githubBranches(QString repo, std::stop_token stop = {}) const;
    // GET /gdrive/drives. Returns the reply's "drives".
    QCoro::Task<QList<GDriveDrive>> gdriveDrives(std::stop_token stop = {}) const;
    // GET /linear/teams. Returns the reply's "teams".
    QCoro::Task<QList<LinearTeam>> linearTeams(std::stop_token stop = {}) const;

    // ---- Addressing (shared by every operation; public for tests) ---------------------

    // "http://127.0.0.1:<port in plain decimal><path>"; a path may end in a query that is
    // already percent-encoded.
    QUrl address(const QString& path) const;
    // A request for `path` with the bearer header and an idle time-out in seconds.
    QNetworkRequest request(const QString& path, double timeoutSeconds = 15) const;
    // The same for a request whose share of outside waits is `serviceMs`: it tells the
    // engine that share, and waits that and the margin (EngineWaits).
    QNetworkRequest bounded(const QString& path, qint64 serviceMs) const;

private:
    int port_ = 0;
    QString token_;
    EngineWaits waits_;
};

}  // namespace velmo

Q_DECLARE_METATYPE(velmo::EngineClient)
