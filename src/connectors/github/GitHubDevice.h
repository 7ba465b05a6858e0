#pragma once
// GitHub's OAuth device flow: ask for a one-time user code, then poll until the user has
// approved the application on GitHub and a token is handed out. Holds no state between
// calls and logs nothing; failures are thrown as DeviceFlowFailure (or Cancelled), and the
// caller chooses the message.
//
// Every request goes to GitHub's web host (the "github" endpoint) as a form POST with
// "Accept: application/json" and a 60 s idle time-out; a status outside 200..299 or a body
// that is not a JSON object is `unavailable`, a missing answer is `network`.
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stop_token>

#include "connectors/common/OAuth.h"
#include "connectors/github/DeviceCode.h"
#include "connectors/github/DeviceFlowError.h"

namespace velmo {

struct GitHubDevice {
    // Waits a number of whole seconds; throws Cancelled when the token stops first.
    using Sleep = std::function<QCoro::Task<void>(qint64, std::stop_token)>;

    // Issued by GitHub for this application: 20 letters and digits, from the bundle
    // information's "githubClientID"; empty when that is missing or malformed.
    QString clientID = defaultClientID();
    OAuth::Send send = OAuth::defaultSend();
    Sleep sleep = defaultSleep();

    static QString defaultClientID();
    // Sleeps on the continuous clock, which keeps counting while the computer sleeps.
    static Sleep defaultSleep();
    // GitHub's page of this application's access ("/settings/connections/applications/"
    // and the client id); none without a client id or when the address does not parse.
    static std::optional<QUrl> approvalPage();

    // Asks GitHub for a new code.
    QCoro::Task<DeviceCode> start(std::stop_token token = {}) const;
    // Polls until GitHub hands out the access token for `code`.
    QCoro::Task<QString> token(DeviceCode code, std::stop_token token = {}) const;

    // The form body: pairs sorted by key (code-point order), keys as they are, values with
    // every UTF-8 byte outside letters, digits and - . _ ~ ! $ ' ( ) * , ; : @ / ? written
    // as "%XX".
    static QByteArray form(const QMap<QString, QString>& params);
    // Reads a code answer; throws `unavailable` for an "error" key or a missing field.
    static DeviceCode code(const QJsonObject& answer);
    // a + b, held at the largest 64-bit value instead of overflowing.
    static qint64 saturatingAdd(qint64 a, qint64 b);

private:
    QCoro::Task<QJsonObject> post(QString path, QMap<QString, QString> params, std::stop_token token) const;
};

}  // namespace velmo
