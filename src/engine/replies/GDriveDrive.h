#pragma once
// One Google Drive drive, listed for the user to choose which drives to leave out.
// Identified by id.
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace velmo {

struct GDriveDrive {
    QString id;
    QString name;
    qint64 files = 0;

    static GDriveDrive fromJson(const QJsonObject& object);  // camel-case keys
    static QList<GDriveDrive> listFromJson(const QJsonArray& array);
    bool operator==(const GDriveDrive&) const = default;
};

}  // namespace velmo
