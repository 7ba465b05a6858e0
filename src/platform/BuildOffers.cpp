/*
 * Works out which services this build can use from the bundle's JSON, the named addresses and an
 * optional Google client file. The parsers return an empty string or nothing for a value that
 * lacks the expected form, and decide() combines their results with the addresses it is given.
 * current() gathers the process's own inputs and passes them to decide().
 */
#include "platform/BuildOffers.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include "platform/BoundedFile.h"
#include "platform/Endpoints.h"
#include "platform/Paths.h"

namespace velmo {

bool BuildOffers::names(const QUrl& url) {
    // The same addresses the connectors send tokens to: https, or plain http to this computer.
    return Endpoints::usable(url);
}

QString BuildOffers::githubClientId(const QJsonObject& bundle) {
    // A missing or non-string member reads as an empty string, which the pattern rejects.
    const QString id = bundle.value(QStringLiteral("githubClientID")).toString();
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9]{20}$"));
    return shape.match(id).hasMatch() ? id : QString();
}

QString BuildOffers::linearClientId(const QJsonObject& bundle) {
    const QString id = bundle.value(QStringLiteral("linearClientID")).toString();
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
    return form.match(id).hasMatch() ? id : QString();
}

std::optional<GoogleClientId> BuildOffers::googleClientFrom(const QJsonObject& o) {
    // One member that is not a string rejects the whole object, whatever its name: a valid id and
    // secret beside "port": 1 give nothing.
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!it.value().isString())
            return std::nullopt;
    GoogleClientId client{o.value(QStringLiteral("client_id")).toString(), o.value(QStringLiteral("client_secret")).toString()};
    if (client.id.isEmpty() || client.secret.isEmpty())
        return std::nullopt;
    return client;
}

QString BuildOffers::googleClientFile() {
    const QString overridden = qEnvironmentVariable("VELMO_GDRIVE_CLIENT_FILE");
    if (!overridden.isEmpty())
        return overridden;
    return Paths::shareDir() + QStringLiteral("/velmo/gdrive-client.json");
}

std::optional<GoogleClientId> BuildOffers::googleClientId() {
    const QJsonValue inBundle = Endpoints::bundleInfo().value(QStringLiteral("googleClient"));
    // An object in the bundle settles the matter: if it is malformed the result is nothing, and
    // the file is not tried.
    if (inBundle.isObject())
        return googleClientFrom(inBundle.toObject());
    // A file that is missing, unreadable or over 64 KiB arrives as empty bytes, which fail to
    // parse and so give nothing.
    const QByteArray bytes = BoundedFile::readOrEmpty(googleClientFile(), 64 * 1024);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return googleClientFrom(doc.object());
}

BuildOffers BuildOffers::decide(const QJsonObject& bundle, const std::function<QUrl(const QString&)>& address,
                                bool googleFile) {
    BuildOffers o;
    o.account = names(address(QStringLiteral("account")));
    o.relay = names(address(QStringLiteral("relay")));
    o.githubApp = !githubClientId(bundle).isEmpty() && names(address(QStringLiteral("github")));
    o.linearApp = !linearClientId(bundle).isEmpty();
    const QJsonValue google = bundle.value(QStringLiteral("googleClient"));
    // Keeps the precedence of googleClientId(): googleFile counts only when the bundle holds no
    // object.
    o.googleClient = google.isObject() ? googleClientFrom(google.toObject()).has_value() : googleFile;
    return o;
}

BuildOffers BuildOffers::current() {
    const QJsonObject bundle = Endpoints::bundleInfo();
    // Without an object in the bundle, googleClientId() has only the file left to try, so this is
    // the file's answer alone.
    const bool googleFile = !bundle.value(QStringLiteral("googleClient")).isObject() && googleClientId().has_value();
    return decide(bundle, [](const QString& name) { return Endpoints::url(name); }, googleFile);
}

}  // namespace velmo
