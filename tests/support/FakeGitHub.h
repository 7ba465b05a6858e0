#pragma once
// GitHub on 127.0.0.1 for tests: the device flow on the web host ("/login/device/code",
// "/login/oauth/access_token") and the parts of the API the engine reads for the
// repository picker ("/user", "/user/repos", "/user/orgs", "/orgs/<org>/repos",
// "/repos/<owner>/<name>" and its "/branches"). One server plays both hosts.
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "support/ReplyGate.h"
#include "support/FakeHttpServer.h"

namespace velmo::test {

class FakeGitHub {
public:
    struct Repo {
        QString fullName;
        bool isPrivate = false;
        QString defaultBranch = QStringLiteral("main");
        QString pushedAt;  // "" for none
        QStringList branches{QStringLiteral("main")};
    };

    FakeGitHub();

    FakeHttpServer& server() { return server_; }
    QUrl url() const { return server_.url(); }

    // The code answer (a JSON object).
    void setCode(const QJsonObject& answer);
    // The code answer given only once `gate` opens: a test can read the state before it.
    void holdCode(const ReplyGate& gate);
    static QJsonObject code(const QString& userCode = QStringLiteral("WDJB-MJHT"), qint64 expiresIn = 900,
                            qint64 interval = 5);
    // The token answers in order, the last repeating: "pending", "slow_down",
    // "expired_token", "access_denied", or anything else as the token handed out.
    void setTokenAnswers(const QStringList& answers);
    // The token the API accepts (also the one handed out by default).
    QString token = QStringLiteral("gho_fake_token");

    // What the API lists.
    void setRepos(const std::vector<Repo>& repos);
    // Organisations whose administrators have not approved the application.
    void setApprovalOrgs(const QStringList& orgs);

    // The device-flow requests made so far (method and path).
    size_t tokenPolls() const { return server_.requests("POST", "/login/oauth/access_token").size(); }

private:
    FakeHttpServer server_;
};

}  // namespace velmo::test
