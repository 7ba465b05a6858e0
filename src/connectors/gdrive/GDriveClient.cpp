#include "connectors/gdrive/GDriveClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace velmo {

QString GDriveClient::filePath() {
    const QString overridden = qEnvironmentVariable("VELMO_GDRIVE_CLIENT_FILE");
    if (!overridden.isEmpty())
        return overridden;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/velmo/gdrive-client.json"));
}

std::optional<GDriveClient> GDriveClient::bundled() {
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return fromJson(file.readAll());
}

std::optional<GDriveClient> GDriveClient::fromJson(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!it.value().isString())
            return std::nullopt;
    GDriveClient client{o.value(QStringLiteral("client_id")).toString(), o.value(QStringLiteral("client_secret")).toString()};
    if (client.id.isEmpty() || client.secret.isEmpty())
        return std::nullopt;
    return client;
}

}  // namespace velmo
