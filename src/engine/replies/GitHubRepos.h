#pragma once
// The engine's list of the user's GitHub repositories.
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include "engine/replies/GitHubRepo.h"

namespace velmo {

struct GitHubRepos {
    QList<GitHubRepo> repos;
    QStringList needsApproval;  // organisations whose administrators must approve the app
    QStringList needsSso;       // organisations that need the user's company sign-on first

    static GitHubRepos fromJson(const QJsonObject& object);  // camel-case keys
};

}  // namespace velmo
