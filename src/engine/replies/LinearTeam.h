#pragma once
// One Linear team, listed for the user to choose which teams to leave out.
// Identified by id.
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace velmo {

struct LinearTeam {
    QString id;
    QString name;
    qint64 issues = 0;

    static LinearTeam fromJson(const QJsonObject& object);  // camel-case keys
    static QList<LinearTeam> listFromJson(const QJsonArray& array);
    bool operator==(const LinearTeam&) const = default;
};

}  // namespace velmo
