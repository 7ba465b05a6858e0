/*
 * Wraps the client id and secret that BuildOffers finds or reads as a GDriveClient, and gives none
 * when it has none to offer. Which members make a usable client is decided in BuildOffers;
 * fromJson itself only turns away text that is not a JSON object.
 */
#include "connectors/gdrive/GDriveClient.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "platform/BuildOffers.h"

namespace velmo {

QString GDriveClient::filePath() { return BuildOffers::googleClientFile(); }

std::optional<GDriveClient> GDriveClient::bundled() {
    const auto client = BuildOffers::googleClientId();
    if (!client)
        return std::nullopt;
    return GDriveClient{client->id, client->secret};
}

std::optional<GDriveClient> GDriveClient::fromJson(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const auto client = BuildOffers::googleClientFrom(doc.object());
    if (!client)
        return std::nullopt;
    return GDriveClient{client->id, client->secret};
}

}  // namespace velmo
