#pragma once
// The engine's list of one repository's branches.
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace velmo {

struct GitHubBranches {
    QStringList branches;
    QString defaultBranch;  // "default" on the wire

    static GitHubBranches fromJson(const QJsonObject& object);  // camel-case keys
};

}  // namespace velmo
