#pragma once
// What this build can offer, decided in one place from the bundle information and the
// address overrides: a feature whose service or registered client id is missing is off,
// and the views keep its controls out of sight instead of offering something that cannot
// work.
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace velmo {

struct GoogleClientId {
    QString id;
    QString secret;
    bool operator==(const GoogleClientId&) const = default;
};

struct BuildOffers {
    bool account = false;       // an account server: sign-in exists
    bool relay = false;         // an authorisation relay
    bool githubApp = false;     // a registered GitHub app: the device flow
    bool linearApp = false;     // a registered Linear app
    bool googleClient = false;  // a registered Google client
    bool operator==(const BuildOffers&) const = default;

    // Sign-in and everything that asks for it.
    bool signIn() const { return account; }
    // Notion connects through the relay.
    bool notion() const { return relay; }
    // Linear's browser authorisation returns through the relay to the app's client id.
    bool linear() const { return relay && linearApp; }
    // Google Drive returns to a loopback listener: only its client is needed.
    bool gdrive() const { return googleClient; }
    // GitHub's device flow; without it the terminal's gh login is the road.
    bool githubDevice() const { return githubApp; }

    // Decides from `bundle` (the bundle information), `address` (a named outside address,
    // overrides included) and a Google client found elsewhere (`googleFile`).
    static BuildOffers decide(const QJsonObject& bundle, const std::function<QUrl(const QString&)>& address,
                              bool googleFile);
    // This process's offers: the bundle information, the environment's overrides and the
    // Google client file.
    static BuildOffers current();

    // Whether an address names a usable service: https, or http to 127.0.0.1 (a local
    // stand-in), without user information.
    static bool names(const QUrl& url);
    // A registered GitHub app id (20 letters or digits), else "".
    static QString githubClientId(const QJsonObject& bundle);
    // A registered Linear client id (32 lowercase hexadecimal digits), else "".
    static QString linearClientId(const QJsonObject& bundle);
    // A Google client from a JSON object whose members are all strings, with non-empty
    // "client_id" and "client_secret".
    static std::optional<GoogleClientId> googleClientFrom(const QJsonObject& o);
    // The bundle information's "googleClient" member, else the client file.
    static std::optional<GoogleClientId> googleClientId();
    // The Google client file: VELMO_GDRIVE_CLIENT_FILE, else share/velmo/gdrive-client.json
    // beside the installed program.
    static QString googleClientFile();
};

}  // namespace velmo
