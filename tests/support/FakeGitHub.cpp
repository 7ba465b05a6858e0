/*
 * Turns a test's description of an account into canned JSON replies on one local HTTP server. The
 * setters register replies by method and path, and registering a route again replaces its earlier
 * answer, so a test can change the scene midway. The constructor scripts a sign-in that succeeds
 * at the first poll, with no repositories or organisations. The repository and organisation routes
 * answer without looking at the token; "/user" checks it.
 */
#include "support/FakeGitHub.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace velmo::test {

namespace {

// A value that is neither an array nor an object comes out as "{}".
std::string json(const QJsonValue& value) {
    const QJsonDocument doc = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return doc.toJson(QJsonDocument::Compact).toStdString();
}

FakeHttpServer::Reply reply(const QJsonValue& body, int status = 200) {
    FakeHttpServer::Reply r;
    r.status = status;
    r.body = json(body);
    return r;
}

}  // namespace

FakeGitHub::FakeGitHub() {
    setCode(code());
    // Scripts the token's value as it is now, while "/user" reads the member at each request. A
    // test that assigns another token must also call setTokenAnswers to have it handed out.
    setTokenAnswers({token});
    setRepos({});
    setApprovalOrgs({});
    // The API accepts only the token it handed out.
    server_.on("GET", "/user", [this](const FakeHttpServer::Request& r) {
        if (QString::fromStdString(r.header("Authorization")) != QStringLiteral("Bearer ") + token)
            return reply(QJsonObject{{"message", "Bad credentials"}}, 401);
        return reply(QJsonObject{{"login", "minsu"}});
    });
}

QJsonObject FakeGitHub::code(const QString& userCode, qint64 expiresIn, qint64 interval) {
    return QJsonObject{{"device_code", "dc-1"},
                       {"user_code", userCode},
                       {"verification_uri", "https://github.com/login/device"},
                       {"expires_in", double(expiresIn)},
                       {"interval", double(interval)}};
}

void FakeGitHub::setCode(const QJsonObject& answer) { server_.on("POST", "/login/device/code", reply(answer)); }

// Holds back the default code, not one given earlier to setCode.
void FakeGitHub::holdCode(const ReplyGate& gate) {
    server_.on("POST", "/login/device/code", gate.hold(reply(code())));
}

// The errors go out with status 200, so a client must read the "error" field. With {"pending",
// "gho_x"} the first poll gets authorization_pending, the second and later ones the token.
void FakeGitHub::setTokenAnswers(const QStringList& answers) {
    std::vector<FakeHttpServer::Reply> replies;
    for (const QString& a : answers) {
        if (a == QStringLiteral("pending"))
            replies.push_back(reply(QJsonObject{{"error", "authorization_pending"}}));
        else if (a == QStringLiteral("slow_down") || a == QStringLiteral("expired_token") ||
                 a == QStringLiteral("access_denied"))
            replies.push_back(reply(QJsonObject{{"error", a}}));
        else
            replies.push_back(reply(QJsonObject{{"access_token", a}, {"token_type", "bearer"}, {"scope", "repo,read:org"}}));
    }
    server_.on("POST", "/login/oauth/access_token", replies);
}

void FakeGitHub::setRepos(const std::vector<Repo>& repos) {
    QJsonArray list;
    for (const Repo& repo : repos) {
        QJsonObject item{{"full_name", repo.fullName}, {"private", repo.isPrivate}, {"default_branch", repo.defaultBranch}};
        if (!repo.pushedAt.isEmpty())
            item.insert("pushed_at", repo.pushedAt);
        list.append(item);
        // Routes match without the query, so "/repos/acme/app/branches" gives the same full list
        // whatever page is asked for.
        const std::string path = "/repos/" + repo.fullName.toStdString();
        server_.on("GET", path, reply(QJsonObject{{"full_name", repo.fullName}, {"default_branch", repo.defaultBranch}}));
        QJsonArray branches;
        for (const QString& b : repo.branches)
            branches.append(QJsonObject{{"name", b}});
        server_.on("GET", path + "/branches", reply(branches));
    }
    server_.on("GET", "/user/repos", reply(list));
}

// The organisations are still listed under "/user/orgs"; the refusal shows when their repositories
// are requested.
void FakeGitHub::setApprovalOrgs(const QStringList& orgs) {
    QJsonArray list;
    for (const QString& org : orgs) {
        list.append(QJsonObject{{"login", org}});
        FakeHttpServer::Reply refused = reply(
            QJsonObject{{"message", "Although you appear to have the correct authorization credentials, the organization "
                                    "has enabled OAuth App access restrictions"}},
            403);
        server_.on("GET", "/orgs/" + org.toStdString() + "/repos", refused);
    }
    server_.on("GET", "/user/orgs", reply(list));
}

}  // namespace velmo::test
