#pragma once
// The request helpers the browser-based connectors share: the form-encoded POST, the PKCE
// S256 challenge, the transport wrapper `answer`, the poll at the authorisation relay, and
// the injection points every connector client carries.
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stop_token>

#include "connectors/common/ConnectFailure.h"
#include "connectors/common/NoAnswer.h"
#include "connectors/common/OAuthAnswer.h"
#include "connectors/common/OAuthRequest.h"
#include "platform/Cancellation.h"

namespace velmo::OAuth {

// Sends one request; throws on a transport failure and Cancelled when the token stops.
using Send = std::function<QCoro::Task<OAuthAnswer>(OAuthRequest, std::stop_token)>;
// Waits a number of seconds; throws Cancelled when the token stops first.
using Sleep = std::function<QCoro::Task<void>(double, std::stop_token)>;

// One plain request through the process's HTTP client, no retry. A reply without an HTTP
// status is a transport failure (a Qt time-out included); only the stop token cancels.
Send defaultSend();
// Sleeps on the continuous clock, which keeps counting while the computer sleeps.
Sleep defaultSleep();

// A POST of `params` as "application/x-www-form-urlencoded", keys in code-point order, 30 s.
OAuthRequest form(const QUrl& url, const QMap<QString, QString>& params);
// The form body alone: what `form` sends.
QByteArray formBody(const QMap<QString, QString>& params);
// A URL query of `items` in the given order, each escaped as a URL query item is (a "+"
// stays as it is); for addresses the browser opens.
QString query(const QList<QPair<QString, QString>>& items);
// The PKCE "S256" challenge of `verifier`.
QString challenge(const QString& verifier);

// The relay's base address ("relay" of the endpoints), when it may carry tokens: an https
// origin, or http on 127.0.0.1 for local stand-ins. Anything else is logged once per call
// and gives none, so the connect fails instead of sending a token somewhere it must not go.
std::optional<QUrl> relayServer(const QString& connector);
// The longest token, code or refresh token taken from an answer.
constexpr qsizetype maxTokenChars = 4096;
// Whether `token` can be a token at all before it is stored or sent on: 1 to maxTokenChars
// printable ASCII characters, no blank among them.
bool tokenShaped(const QString& token);

// An https address, or http on 127.0.0.1: where a token may be sent.
bool mayCarryTokens(const QUrl& url);
// The configured address `endpoint` with `path`; empty (so nothing is sent) when that host
// may not carry tokens.
QUrl endpoint(const QString& endpoint, const QString& path);
// The answer body as a JSON object; none when it is not one.
std::optional<QJsonObject> jsonObject(const QByteArray& body);
// `base` with a path component appended ("notion/token" → ".../notion/token").
QUrl appending(const QUrl& base, const QString& component);

// One log line for a relay request that got no answer (the poll goes on).
void logRelayFailure();

// Sends through `send`, sorting failures: Cancelled stays Cancelled (also when the task
// was stopped before sending), every other failure becomes `Error::network`, carrying who
// failed when the send named more than the connection (NoAnswer).
template <typename Error>
QCoro::Task<OAuthAnswer> answer(const Send& send, OAuthRequest request, std::stop_token token) {
    throwIfStopped(token);
    bool failed = false;
    HttpFailure named;
    OAuthAnswer got;
    try {
        auto sending = send(std::move(request), token);
        got = co_await std::move(sending);
    } catch (const Cancelled&) {
        throw;
    } catch (const NoAnswer& e) {
        failed = true;
        named = e.named;
    } catch (...) {
        failed = true;
    }
    // A reply that finished just before a stop still counts as stopped.
    throwIfStopped(token);
    if (failed)
        throw ConnectFailure<Error>(Error::network, named);
    co_return got;
}

// Only a JSON object is a service's answer: a 2xx from `url` that is not one (a web page in
// its place, a network's sign-in page; or what cannot be read) throws `failure` naming the
// host and what came. Any other answer passes, for its caller to read.
template <typename Error>
void requireObject(const OAuthAnswer& got, const QUrl& url, Error failure) {
    if (got.status < 200 || got.status > 299 || jsonObject(got.body))
        return;
    throw ConnectFailure<Error>(
        failure, HttpFailure::unreadableAnswer(got.contentType, got.body, url, QStringLiteral("not a JSON object")));
}

// Polls `address` (GET, at most 20 s each, the whole request included) every 2 s until
// the relay has the outcome of an attempt: 202 means not yet; the first other answer is
// returned for the connector to read. A transport failure counts as "not yet" (logged), so
// a short outage does not end the attempt; a proxy or a certificate that stopped the request
// (but for a proxy that cannot be reached) ends it, named. The 150th 202 or failure in a row ends with
// `Error::expired`.
template <typename Error>
QCoro::Task<OAuthAnswer> pollRelay(const Send& send, const Sleep& sleep, QUrl address, std::stop_token token) {
    OAuthRequest request;
    request.url = std::move(address);
    request.timeoutSeconds = 20;
    request.deadlineSeconds = 20;
    int counter = 0;
    while (true) {
        try {
            auto waiting = sleep(2.0, token);
            co_await std::move(waiting);
        } catch (...) {
            throw Cancelled();
        }
        throwIfStopped(token);
        std::optional<OAuthAnswer> got;
        try {
            auto asking = answer<Error>(send, request, token);
            got = co_await std::move(asking);
        } catch (const ConnectFailure<Error>& f) {
            // A proxy that refuses the tunnel or the password, or a certificate refused, does
            // not go away by asking again: named at once, not after the attempt's time.
            const bool lasting =
                f.named.kind != HttpFailure::Kind::none && f.named.kind != HttpFailure::Kind::proxyRefused;
            if (f.error != Error::network || lasting)
                throw;
            logRelayFailure();
        }
        if (got && got->status != 202)
            co_return *got;
        if (counter > 297)
            throw ConnectFailure<Error>(Error::expired);
        counter += 2;
    }
}

}  // namespace velmo::OAuth
