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

namespace velmo {

enum class AccountError {
    signedOut,  // the server no longer accepts the session token
    network,    // the request did not complete: no connection, time-out, transport error
    failed,     // the server answered, but not with the expected status or body
};

struct AccountFailure : std::exception {
    AccountError error;
    explicit AccountFailure(AccountError error) : error(error) {}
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
    // GET "me": the account record.
    QCoro::Task<AccountInfo> me(QString token) const;
    // DELETE "me": an account that is already gone (401) counts as deleted.
    QCoro::Task<void> remove(QString token) const;
    // POST "auth/logout" with {}: any answer will do.
    QCoro::Task<void> logout(QString token) const;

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
