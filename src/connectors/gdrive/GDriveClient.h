#pragma once
// The application's OAuth client registered with Google (an installed application with a
// loopback redirect; PKCE protects the code). It is read at run time — the bundle
// information's "googleClient" member (a packager's or user's bundle.json), else
// "gdrive-client.json": the file named by VELMO_GDRIVE_CLIENT_FILE, else
// share/velmo/gdrive-client.json beside the installed program — so that the secret never
// sits in the source tree. Never logged.
#include <QByteArray>
#include <QString>
#include <optional>

namespace velmo {

struct GDriveClient {
    QString id;
    QString secret;

    bool operator==(const GDriveClient&) const = default;

    // The installed client, read anew on every call; none when it is missing or unusable.
    static std::optional<GDriveClient> bundled();
    // Where `bundled` looks.
    static QString filePath();
    // A JSON object whose members are all strings, with non-empty "client_id" and
    // "client_secret"; none otherwise.
    static std::optional<GDriveClient> fromJson(const QByteArray& json);
};

}  // namespace velmo
