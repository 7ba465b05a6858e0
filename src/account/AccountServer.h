#pragma once
// The client of the account server's JSON protocol: the sign-in page, the code exchange,
// the account record, deletion and sign-out. It keeps nothing between requests. Every
// failure reaches the caller as an AccountFailure with one of three errors; the account
// object chooses the words and the log lines.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>
#include <exception>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

#include "account/AccountInfo.h"
#include "analytics/AnalyticsEvent.h"
#include "platform/HttpFailure.h"

namespace velmo {

enum class AccountError {
    signedOut,  // the server no longer accepts the session token
    network,    // the request did not complete: no connection, time-out, transport error
    failed,     // the server answered, but not with the expected status or body
};

struct AccountFailure : std::exception {
    AccountError error;
    // What came in place of the server's word, with its host, when a status that would be a
    // verdict came in another form (a filter's 401 in plain text, or empty): none otherwise.
    HttpFailure named;
    explicit AccountFailure(AccountError error, HttpFailure named = {}) : error(error), named(std::move(named)) {}
    const char* what() const noexcept override { return "account server failure"; }
};

// One request, built before it is sent so tests can read it.
struct AccountRequest {
    QUrl url;
    QByteArray method = "GET";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int timeoutSeconds = 20;

    QByteArray header(const QByteArray& name) const;  // any case; empty when absent
};

// What came back: the body and the HTTP status.
struct AccountReply {
    QByteArray body;
    int status = 0;
    QByteArray contentType;
};

class AccountServer {
public:
    // Sends one request; throws on a transport failure (no HTTP answer).
    using Send = std::function<QCoro::Task<AccountReply>(AccountRequest)>;

    // The server at the endpoint "account" (VELMO_ACCOUNT_URL overrides it), sent through
    // the process's HTTP client.
    AccountServer();
    explicit AccountServer(QUrl base, Send send = {});

    QUrl base;
    Send send;

    // The request for `path` below the base: the method, a bearer token when given, and a
    // JSON object of strings as the body when given.
    AccountRequest request(const QString& path, const QByteArray& method, const std::optional<QString>& token,
                           const std::optional<QMap<QString, QString>>& body) const;
    // The page the browser opens to sign in with `provider`, carrying `state`.
    QUrl signInPage(ASignInWith provider, const QString& state) const;

    // POST "auth/exchange": the new session token and the account record.
    QCoro::Task<std::pair<QString, AccountInfo>> exchange(QString code) const;
    // GET "me": the account record. Only the server's own 401 (its error object) ends the
    // session; another 401 fails, naming what came.
    QCoro::Task<AccountInfo> me(QString token) const;
    // DELETE "me": an account that is already gone (the server's own 401) counts as deleted.
    QCoro::Task<void> remove(QString token) const;
    // POST "auth/logout" with {}: any answer will do.
    QCoro::Task<void> logout(QString token) const;

    // Whether a 401 is the server's own word on the token: its JSON error object ({"error":
    // …}), not a web page, plain text or nothing, which a filter on the way may send.
    static bool ownRefusal(const AccountReply& reply);
    // What a 401 that is not the server's own was, named with the host of `url`.
    static HttpFailure foreignRefusal(const AccountReply& reply, const QUrl& url);

    // The exchange reply {"token", "account"}, or none.
    static std::optional<std::pair<QString, AccountInfo>> decodeExchange(const QByteArray& body);

    // Sends through the process's HTTP client; an answer longer than maxAnswerBytes is cut
    // while it arrives and counts as no answer.
    static Send defaultSend();
    // Far above any account record or token answer.
    static constexpr qint64 maxAnswerBytes = 1024 * 1024;

private:
    // Sends `request`; a transport failure becomes `network`.
    QCoro::Task<AccountReply> call(AccountRequest request) const;
};

}  // namespace velmo
