/*
 * Speaks to the engine over HTTP on loopback and turns its replies into typed values. A public
 * method builds the path and the JSON or audio body, gets a request from bounded(), which adds the
 * token and the time limits, and hands both to one of the call helpers. The helper sends through
 * exchange(), tests the status and decodes the body. Failures come in two kinds:
 * EngineTransportError when no complete reply arrived, and EngineError when the engine answered
 * with a status the call does not accept. The clients share one network manager, so dropping its
 * connections affects them all.
 */
#include "engine/link/EngineClient.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>

#include "engine/link/EngineDecoder.h"
#include "engine/link/EngineError.h"
#include "engine/link/EngineTransportError.h"
#include "platform/Http.h"
#include "platform/HttpLimits.h"
#include "platform/Json.h"

namespace velmo {

namespace {

const QByteArray kJson = QByteArrayLiteral("application/json");

// A plain function pointer, so a decoder lambda must capture nothing. In return the coroutine can
// keep it across its suspensions without holding a reference to anything of the caller's.
template <typename T>
using Decode = T (*)(const QByteArray& body);

// A network-layer failure (connection refused, reset or closed, idle time-out, ...) as
// opposed to an HTTP status that Qt also reports as an error.
bool brokeOff(const HttpResponse& response) {
    // Qt numbers connection and proxy errors below ContentAccessDenied (201), and errors made from
    // an HTTP status from there on. A refused connection (1) is thus a break, while a 404, which
    // Qt reports as ContentNotFoundError (203), passes on to check() with its status and body.
    return response.error > QNetworkReply::NoError && response.error < QNetworkReply::ContentAccessDenied;
}

// Sends and waits. A reply without an HTTP status is a transport failure, and so is one
// whose body was cut off (the connection closed or went idle after the status line): a
// partial body must not pass for the engine's answer.
QCoro::Task<HttpResponse> exchange(QNetworkRequest request, QByteArray verb, QByteArray body, std::stop_token stop) {
    // Read before the request is moved into the send below; afterwards the moved-from request
    // could no longer be asked. It serves twice more: as the limit on the whole exchange and in
    // the text of a time-out.
    const int timeoutMs = request.transferTimeout();
    // The wait is bounded whole as well as by silence, by the same length: the road's share
    // and a margin (EngineWaits), so that the engine, whose own bound on the service is the
    // share, names a slow service before the app names the engine.
    auto sending = Http::send(EngineClient::manager(), std::move(request), std::move(verb), std::move(body), stop,
                              HttpLimits{EngineClient::maxAnswerBytes, timeoutMs});
    HttpResponse response = co_await std::move(sending);
    if (!response.answered() || brokeOff(response)) {
        // Qt reports its idle time-out as "Operation canceled"; a cancellation of ours has
        // already thrown, so here it is the time-out, and the log says so.
        const bool timedOut = response.error == QNetworkReply::OperationCanceledError ||
                              response.error == QNetworkReply::TimeoutError;
        // A time-out is worded from the limit itself: 2500 ms gives "timed out after 2.5 s". With
        // a limit of 0 there is no length to name, so Qt's own text is kept, as it is for the
        // other errors.
        throw EngineTransportError(response.error,
                                   timedOut && timeoutMs > 0
                                       ? QStringLiteral("timed out after %1 s").arg(timeoutMs / 1000.0)
                                       : response.errorString);
    }
    co_return response;
}

// Only 200 counts as success. Other 2xx statuses and redirects, which request() leaves unfollowed,
// end in an EngineError built from the status and the body. A caller that gives another status a
// meaning has to look at it before calling this, as callClear() does.
void check(const HttpResponse& response) {
    if (response.status != 200)
        throw EngineError::fromReply(response.status, response.body);
}

// One call: send, check, decode. The body is written inside the task, so a body that
// cannot be written fails the call before anything is sent.
template <typename T>
QCoro::Task<T> call(QNetworkRequest request, QByteArray verb, std::optional<QJsonObject> json, QByteArray raw,
                    Decode<T> decode, std::stop_token stop) {
    // The JSON object wins when there is one, even an empty one, which is how calls without
    // arguments still post an object. Without it the raw bytes go out untouched: the audio in
    // hear(), and nothing for the GET calls.
    QByteArray body = json ? json::encodeCompact(*json) : std::move(raw);
    auto sending = exchange(std::move(request), std::move(verb), std::move(body), stop);
    HttpResponse response = co_await std::move(sending);
    // Must come before decode: an error reply has a different shape, and decoding it first would
    // report a malformed answer in place of the engine's error.
    check(response);
    co_return decode(response.body);
}

// For calls whose reply carries nothing the caller uses. The status is still checked, so a refusal
// by the engine reaches the caller as an exception.
QCoro::Task<void> callDiscarding(QNetworkRequest request, QJsonObject json, std::stop_token stop) {
    QByteArray body = json::encodeCompact(json);
    auto sending = exchange(std::move(request), QByteArrayLiteral("POST"), std::move(body), stop);
    HttpResponse response = co_await std::move(sending);
    check(response);
    // Nothing is needed from the reply, but it must still be JSON (an empty body is not).
    json::parseValue(response.body);
}

QCoro::Task<bool> callClear(QNetworkRequest request, std::stop_token stop) {
    auto sending = exchange(std::move(request), QByteArrayLiteral("POST"), QByteArrayLiteral("{}"), stop);
    HttpResponse response = co_await std::move(sending);
    // Tested before check(), which would throw for 409 as for other non-200 statuses. Here it is
    // an ordinary outcome that the caller gets as false.
    if (response.status == 409)
        co_return false;  // the engine did not clear
    // Past this point the status is 200, and that alone is the answer: the body is not parsed,
    // unlike in callDiscarding().
    check(response);
    co_return true;
}

// Keeps the member in the object with an explicit null. Leaving an optional out of the body is a
// different message, and the methods below use both forms, so one must not be swapped for the
// other.
QJsonValue orNull(const std::optional<QString>& value) { return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null); }

QJsonArray floats(const QList<float>& values) {
    QJsonArray out;
    for (float v : values)
        out.append(static_cast<double>(v));
    return out;
}

QJsonArray strings(const QStringList& values) { return QJsonArray::fromStringList(values); }

// Shared by the credential calls for GitHub, Notion, Linear and Google Drive, which all answer
// with this one flag. The flag is the result of the call; false is a normal reply and not an
// error.
bool connectedOf(const QByteArray& body) {
    return json::requireBool(EngineDecoder::parseReply(body), QStringLiteral("connected"));
}

// Decoder for both rebuildIndex() and refreshIndex(). It hands back only the nested "refresh"
// object, so the caller sees the state of the refresh and not whether this call was the one that
// started it.
IndexState::Refresh startedOf(const QByteArray& body) {
    const QJsonObject o = EngineDecoder::parseReply(body);
    json::requireBool(o, QStringLiteral("started"));  // must be there, though unused
    return IndexState::Refresh::fromJson(json::requireObject(o, QStringLiteral("refresh")));
}

// For replies whose whole object is one value of T. Its address is passed as the Decode<T> of a
// call, so T needs a static fromJson that takes the parsed object.
template <typename T>
T whole(const QByteArray& body) {
    return T::fromJson(EngineDecoder::parseReply(body));
}

}  // namespace

QNetworkAccessManager& EngineClient::manager() {
    // Its own manager, so that the pooled connections to the engine can be dropped
    // without touching those to outside services.
    static QNetworkAccessManager* nam = new QNetworkAccessManager();
    return *nam;
}

// Static, like the manager it clears: the pooled connections of every EngineClient go, whatever
// port they lead to. The next request then opens a new connection.
void EngineClient::dropConnections() { manager().clearConnectionCache(); }

QUrl EngineClient::address(const QString& path) const {
    // QUrl keeps an already percent-encoded query as it is.
    return QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(port_) + path, QUrl::TolerantMode);
}

QNetworkRequest EngineClient::request(const QString& path, double timeoutSeconds) const {
    QNetworkRequest request(address(path));
    request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token_.toUtf8());
    // Qt takes whole milliseconds. Rounding, not truncating, keeps the value that bounded()
    // divided by 1000 from losing a millisecond to floating-point error. exchange() reads this
    // same limit back from the request.
    request.setTransferTimeout(static_cast<int>(std::lround(timeoutSeconds * 1000)));
    // The engine is on loopback (never reached through a proxy): no HTTP/2 upgrade attempts.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // A redirect is never the engine's answer: it is checked like any status other than 200.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

// Derives two limits from one number: the app's own wait, which waits_ works out from the
// service's share, and the share itself, sent to the engine in a header. Pass the share here,
// never a wait already lengthened, or the margin would be added twice and the engine told too long
// a time.
QNetworkRequest EngineClient::bounded(const QString& path, qint64 serviceMs) const {
    QNetworkRequest r = request(path, static_cast<double>(waits_.waitMs(serviceMs)) / 1000.0);
    r.setRawHeader(serviceWaitHeader, QByteArray::number(serviceMs));
    return r;
}

// For requests with a JSON body. It changes and returns its own copy. The GET calls do without it,
// and hear() sets its own content type.
static QNetworkRequest jsonRequest(QNetworkRequest request) {
    request.setHeader(QNetworkRequest::ContentTypeHeader, kJson);
    return request;
}

// ---- Meeting -------------------------------------------------------------------------

QCoro::Task<AskResponse> EngineClient::ask(QString text, QStringList context, bool sample, std::stop_token stop) const {
    // The method is no coroutine itself: the address, token and limits are read now, and the
    // returned task works on its own copies. The task therefore does not need this client to stay
    // alive. The same holds for the other calls below.
    QJsonObject body{{QStringLiteral("text"), text},
                     {QStringLiteral("context"), strings(context)},
                     {QStringLiteral("sample"), sample}};
    return call<AskResponse>(jsonRequest(bounded(QStringLiteral("/ask"), waits_.localMs)), "POST", body, {}, &whole<AskResponse>,
                             std::move(stop));
}

QCoro::Task<Answer> EngineClient::answer(QString text, QStringList context, QList<qint64> chunkIds, bool sample,
                                         std::stop_token stop) const {
    // The ids travel as JSON numbers in the order given, and an empty list is sent as an empty
    // array, not left out.
    QJsonArray ids;
    for (qint64 id : chunkIds)
        ids.append(id);
    QJsonObject body{{QStringLiteral("text"), text},
                     {QStringLiteral("context"), strings(context)},
                     {QStringLiteral("chunk_ids"), ids},
                     {QStringLiteral("sample"), sample}};
    return call<Answer>(jsonRequest(bounded(QStringLiteral("/answer"), waits_.answerMs)), "POST", body, {}, &whole<Answer>,
                        std::move(stop));
}

QCoro::Task<QString> EngineClient::newSession(bool sample, bool gateEmpty, QList<SessionPerson> people,
                                              QList<RestoredVoice> restore, qint64 after, std::stop_token stop) const {
    // These two members are always sent. The people, the voices to restore and the starting point
    // are added only when they hold something, so a plain new session posts just the two flags.
    QJsonObject body{{QStringLiteral("sample"), sample}, {QStringLiteral("gate_empty"), gateEmpty}};
    if (!people.isEmpty()) {
        QJsonArray list;
        for (const SessionPerson& person : people)
            list.append(QJsonObject{{QStringLiteral("id"), person.id}, {QStringLiteral("vector"), floats(person.vector)}});
        body.insert(QStringLiteral("people"), list);
    }
    if (!restore.isEmpty()) {
        QJsonArray list;
        for (const RestoredVoice& print : restore) {
            QJsonObject o{{QStringLiteral("voice"), print.voice},
                          {QStringLiteral("channel"), print.channel},
                          {QStringLiteral("vector"), floats(print.vector)},
                          {QStringLiteral("seconds"), static_cast<double>(print.seconds)}};
            // A voice not tied to a person has no "person" member at all, instead of a null one.
            if (print.person)
                o.insert(QStringLiteral("person"), *print.person);
            list.append(o);
        }
        body.insert(QStringLiteral("restore"), list);
    }
    // Zero and negative values mean that there is no starting point: after = 0 sends no member,
    // after = 12 sends "after": 12.
    if (after > 0)
        body.insert(QStringLiteral("after"), after);
    // The caller gets only the session's id, which the calls under "/sessions/" then take as their
    // first argument. A reply without it fails the call, so an empty result is not used to signal
    // failure.
    Decode<QString> created = [](const QByteArray& reply) {
        return json::requireString(EngineDecoder::parseReply(reply), QStringLiteral("sessionId"));
    };
    return call<QString>(jsonRequest(bounded(QStringLiteral("/sessions"), waits_.localMs)), "POST", body, {}, created,
                         std::move(stop));
}

QCoro::Task<QList<EngineVoice>> EngineClient::voices(QString session, QStringList exclude, std::stop_token stop) const {
    // The list is sent even when empty, so "exclude" is always there as an array.
    QJsonObject body{{QStringLiteral("exclude"), strings(exclude)}};
    Decode<QList<EngineVoice>> decode = [](const QByteArray& reply) {
        return EngineDecoder::requireObjectList<EngineVoice>(EngineDecoder::parseReply(reply), QStringLiteral("voices"));
    };
    return call<QList<EngineVoice>>(jsonRequest(bounded(QStringLiteral("/sessions/") + session + QStringLiteral("/voices"), waits_.localMs)),
                                    "POST", body, {}, decode, std::move(stop));
}

QCoro::Task<void> EngineClient::names(QString session, QMap<QString, QString> names, std::stop_token stop) const {
    // Becomes one JSON object with the map's keys as member names. An empty map still posts
    // {"names": {}}.
    QJsonObject map;
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        map.insert(it.key(), it.value());
    return callDiscarding(jsonRequest(bounded(QStringLiteral("/sessions/") + session + QStringLiteral("/names"), waits_.localMs)),
                          QJsonObject{{QStringLiteral("names"), map}}, std::move(stop));
}

QCoro::Task<Heard> EngineClient::hear(QString session, QByteArray wav, std::optional<qint64> gapMs,
                                      std::optional<QString> speaker, std::stop_token stop) const {
    // The body is the recording itself, so what would otherwise be JSON members travels in
    // headers. This is also why the request skips jsonRequest() and call() gets no JSON object,
    // which would be sent in place of the audio.
    QNetworkRequest r = bounded(QStringLiteral("/sessions/") + session + QStringLiteral("/audio"), waits_.transcriptionMs);
    r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("audio/wav"));
    // Tests whether a gap was given, not its size: a gap of 0 is sent as "X-Gap-Ms: 0", which
    // differs from sending no header.
    if (gapMs)
        r.setRawHeader(QByteArrayLiteral("X-Gap-Ms"), QByteArray::number(*gapMs));
    if (speaker)
        r.setRawHeader(QByteArrayLiteral("X-Speaker"), speaker->toUtf8());
    return call<Heard>(r, "POST", std::nullopt, std::move(wav), &whole<Heard>, std::move(stop));
}

// The path names both the session and the utterance, so the posted object stays empty.
QCoro::Task<Found> EngineClient::find(QString session, QString utterance, std::stop_token stop) const {
    const QString path = QStringLiteral("/sessions/") + session + QStringLiteral("/utterances/") + utterance +
                         QStringLiteral("/cards");
    return call<Found>(jsonRequest(bounded(path, waits_.localMs)), "POST", QJsonObject(), {}, &whole<Found>, std::move(stop));
}

QCoro::Task<Ledger> EngineClient::ledger(QString session, std::stop_token stop) const {
    // Works from the session the engine holds, so nothing but its id is sent. notes() gets the
    // same kind of result from lines the caller supplies, and both have the same time share.
    return call<Ledger>(jsonRequest(bounded(QStringLiteral("/sessions/") + session + QStringLiteral("/ledger"), waits_.notesMs)),
                        "POST", QJsonObject(), {}, &whole<Ledger>, std::move(stop));
}

// Needs no session: the lines go in the body, in the caller's order. A line without a speaker is
// sent without that member.
QCoro::Task<Ledger> EngineClient::notes(QList<NoteLine> lines, QStringList asked, std::stop_token stop) const {
    QJsonArray list;
    for (const NoteLine& line : lines) {
        QJsonObject o{{QStringLiteral("id"), line.id}, {QStringLiteral("text"), line.text}};
        if (line.speaker)
            o.insert(QStringLiteral("speaker"), *line.speaker);
        list.append(o);
    }
    QJsonObject body{{QStringLiteral("lines"), list}, {QStringLiteral("asked"), strings(asked)}};
    return call<Ledger>(jsonRequest(bounded(QStringLiteral("/ledger"), waits_.notesMs)), "POST", body, {}, &whole<Ledger>,
                        std::move(stop));
}

// ---- Index, credentials, listings ----------------------------------------------------------

QCoro::Task<bool> EngineClient::setGitHub(QString mode, std::optional<QString> token, std::stop_token stop) const {
    // An absent token is left out here, where setNotion() and its like send null. The time share
    // is the one the GitHub listings use, not the local one of the other credential calls.
    QJsonObject body{{QStringLiteral("mode"), mode}};
    if (token)
        body.insert(QStringLiteral("token"), *token);
    return call<bool>(jsonRequest(bounded(QStringLiteral("/github/credentials"), waits_.githubMs)), "POST", body, {}, &connectedOf,
                      std::move(stop));
}

QCoro::Task<QMap<QString, bool>> EngineClient::setAIKeys(QMap<AIKeys::Name, std::optional<QString>> keys,
                                                         std::stop_token stop) const {
    // Only the names in the map are mentioned to the engine. A name mapped to no key is sent as
    // null, so {openrouter: none} gives {"openrouter": null} and says nothing about the other
    // service.
    QJsonObject body;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        body.insert(AIKeys::rawValue(it.key()), orNull(it.value()));
    // A map keyed by strings: its member names are not renamed.
    Decode<QMap<QString, bool>> decode = [](const QByteArray& reply) {
        const QJsonObject o = json::parseObject(reply);
        QMap<QString, bool> out;
        // Each member must be a boolean; a single one of another type fails the whole call, so the
        // caller does not get a partial map.
        for (auto it = o.begin(); it != o.end(); ++it)
            out.insert(it.key(), json::requireBool(o, it.key()));
        return out;
    };
    return call<QMap<QString, bool>>(jsonRequest(bounded(QStringLiteral("/ai/credentials"), waits_.localMs)), "POST", body, {},
                                     decode, std::move(stop));
}

QCoro::Task<bool> EngineClient::setNotion(std::optional<QString> token, std::optional<QString> workspace,
                                          std::stop_token stop) const {
    // Both members are always present, null when there is no value, so one body shape serves for
    // connecting and for disconnecting.
    QJsonObject body{{QStringLiteral("token"), orNull(token)}, {QStringLiteral("workspace"), orNull(workspace)}};
    return call<bool>(jsonRequest(bounded(QStringLiteral("/notion/credentials"), waits_.localMs)), "POST", body, {}, &connectedOf,
                      std::move(stop));
}

QCoro::Task<bool> EngineClient::setLinear(std::optional<LinearConnection> c, std::stop_token stop) const {
    // Without a connection all four members are still sent: three nulls and an empty array. Each
    // one tests c before reading from it, and a new member must do so too.
    QJsonObject body{{QStringLiteral("token"), c ? QJsonValue(c->token) : QJsonValue(QJsonValue::Null)},
                     {QStringLiteral("workspace"), c ? orNull(c->workspace) : QJsonValue(QJsonValue::Null)},
                     {QStringLiteral("workspace_id"), c ? orNull(c->workspaceID) : QJsonValue(QJsonValue::Null)},
                     {QStringLiteral("muted_teams"), c ? strings(c->muted) : QJsonArray()}};
    return call<bool>(jsonRequest(bounded(QStringLiteral("/linear/credentials"), waits_.localMs)), "POST", body, {}, &connectedOf,
                      std::move(stop));
}

QCoro::Task<bool> EngineClient::setGDrive(std::optional<GDriveConnection> c, std::stop_token stop) const {
    // Same shape as in setLinear(): no connection gives three nulls and an empty array, and a
    // connection may still lack its account or account id, which are then null.
    QJsonObject body{{QStringLiteral("token"), c ? QJsonValue(c->token) : QJsonValue(QJsonValue::Null)},
                     {QStringLiteral("account"), c ? orNull(c->account) : QJsonValue(QJsonValue::Null)},
                     {QStringLiteral("account_id"), c ? orNull(c->accountID) : QJsonValue(QJsonValue::Null)},
                     {QStringLiteral("muted_drives"), c ? strings(c->muted) : QJsonArray()}};
    return call<bool>(jsonRequest(bounded(QStringLiteral("/gdrive/credentials"), waits_.localMs)), "POST", body, {}, &connectedOf,
                      std::move(stop));
}

QCoro::Task<IndexState::Refresh> EngineClient::rebuildIndex(std::optional<QString> repo, std::optional<QString> branch,
                                                            bool fresh, std::stop_token stop) const {
    // "fresh" is always sent, while the repository and the branch are each left out on their own
    // when not given, so either can appear without the other.
    QJsonObject body{{QStringLiteral("fresh"), fresh}};
    if (repo)
        body.insert(QStringLiteral("repo"), *repo);
    if (branch)
        body.insert(QStringLiteral("branch"), *branch);
    return call<IndexState::Refresh>(jsonRequest(bounded(QStringLiteral("/index/rebuild"), waits_.localMs)), "POST", body, {},
                                     &startedOf, std::move(stop));
}

QCoro::Task<bool> EngineClient::clearIndex(std::stop_token stop) const {
    return callClear(jsonRequest(bounded(QStringLiteral("/index/clear"), waits_.localMs)), std::move(stop));
}

QCoro::Task<IndexState::Refresh> EngineClient::refreshIndex(std::stop_token stop) const {
    // Takes no arguments, yet posts an empty object, and its reply has the same form as that of
    // rebuildIndex().
    return call<IndexState::Refresh>(jsonRequest(bounded(QStringLiteral("/index/refresh"), waits_.localMs)), "POST", QJsonObject(),
                                     {}, &startedOf, std::move(stop));
}

QCoro::Task<IndexCheck> EngineClient::checkIndex(std::stop_token stop) const {
    return call<IndexCheck>(jsonRequest(bounded(QStringLiteral("/index/check"), waits_.checkMs)), "POST", QJsonObject(), {},
                            &whole<IndexCheck>, std::move(stop));
}

QCoro::Task<IndexState> EngineClient::indexState(std::stop_token stop) const {
    // A GET has neither a JSON object nor raw bytes, so call() sends an empty body, and no content
    // type is set.
    return call<IndexState>(bounded(QStringLiteral("/index"), waits_.readMs), "GET", std::nullopt, {}, &whole<IndexState>,
                            std::move(stop));
}

QCoro::Task<EngineConfig> EngineClient::config(std::stop_token stop) const {
    return call<EngineConfig>(bounded(QStringLiteral("/config"), waits_.readMs), "GET", std::nullopt, {},
                              &whole<EngineConfig>, std::move(stop));
}

QCoro::Task<GitHubRepos> EngineClient::githubRepos(std::stop_token stop) const {
    return call<GitHubRepos>(bounded(QStringLiteral("/github/repos"), waits_.githubMs), "GET", std::nullopt, {},
                             &whole<GitHubRepos>, std::move(stop));
}

QCoro::Task<GitHubBranches> EngineClient::githubBranches(QString repo, std::stop_token stop) const {
    // Owner/name characters (letters, digits, "-", "_", ".", "/") pass unchanged;
    // everything else, "&", "=", "+" and "#" included, is percent-encoded.
    const QByteArray encoded = QUrl::toPercentEncoding(repo, QByteArrayLiteral("/"));
    // The encoded text is pure ASCII, so Latin-1 loses nothing. For example "octo/a&b" becomes
    // "repo=octo/a%26b"; unencoded, the "&" would end the value at "octo/a".
    const QString path = QStringLiteral("/github/branches?repo=") + QString::fromLatin1(encoded);
    return call<GitHubBranches>(bounded(path, waits_.githubMs), "GET", std::nullopt, {}, &whole<GitHubBranches>,
                                std::move(stop));
}

QCoro::Task<QList<GDriveDrive>> EngineClient::gdriveDrives(std::stop_token stop) const {
    // The list sits under a named member, so whole() does not fit; this decoder takes out just the
    // array and returns its objects as typed values.
    Decode<QList<GDriveDrive>> decode = [](const QByteArray& reply) {
        return EngineDecoder::requireObjectList<GDriveDrive>(EngineDecoder::parseReply(reply), QStringLiteral("drives"));
    };
    return call<QList<GDriveDrive>>(bounded(QStringLiteral("/gdrive/drives"), waits_.groupsMs), "GET", std::nullopt, {}, decode,
                                    std::move(stop));
}

QCoro::Task<QList<LinearTeam>> EngineClient::linearTeams(std::stop_token stop) const {
    Decode<QList<LinearTeam>> decode = [](const QByteArray& reply) {
        return EngineDecoder::requireObjectList<LinearTeam>(EngineDecoder::parseReply(reply), QStringLiteral("teams"));
    };
    // Has the same time share as the list of drives, longer or shorter together with it when that
    // setting changes.
    return call<QList<LinearTeam>>(bounded(QStringLiteral("/linear/teams"), waits_.groupsMs), "GET", std::nullopt, {}, decode,
                                   std::move(stop));
}

}  // namespace velmo
