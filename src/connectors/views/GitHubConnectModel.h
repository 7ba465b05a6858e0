#pragma once
// The decisions of the GitHub connect page: the device flow with its code, the copy and
// browser buttons, storing the token, and handing it to the engine through the keeper.
//
// Two keyed tasks live as long as the model: the flow (restarted by "새 코드 받기") and the
// push (restarted by "다시 해 보기"). Leaving the page (destroying the model) cancels a
// flow that is still asking or polling, and nothing is left behind. Once the token is
// stored, the push runs on its own to the end: only the page's report of it stops.
//
// A build without a registered GitHub app has no device flow: the page offers the
// terminal's gh login instead ("gh"), which the engine asks `gh auth token` for.
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <qqmlintegration.h>

#include "connectors/github/GitHubDevice.h"
#include "platform/Cancellation.h"

namespace velmo {

class IndexKeeper;
class TokenStore;
class UserDefaults;

class GitHubConnectModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The settings context's keeper (an IndexKeeper).
    Q_PROPERTY(QObject* keeper READ keeperObject WRITE setKeeperObject NOTIFY keeperChanged)
    // "starting", "waiting", "failed", "pushing", "notPushed" or "gh".
    Q_PROPERTY(QString phase READ phaseName NOTIFY phaseChanged)
    Q_PROPERTY(QString userCode READ userCode NOTIFY phaseChanged)
    Q_PROPERTY(QString message READ message NOTIFY phaseChanged)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    // The terminal's gh login is the road (no registered GitHub app).
    Q_PROPERTY(bool ghRoad READ ghRoad NOTIFY phaseChanged)
    // On the gh road, the gh program is not installed: the page says so instead of
    // pointing at a login that cannot be made.
    Q_PROPERTY(bool ghMissing READ ghMissing NOTIFY phaseChanged)

public:
    enum class Kind { waiting, failed, starting, pushing, notPushed, gh };
    struct Phase {
        Kind kind = Kind::starting;
        std::optional<DeviceCode> code;  // waiting
        QString message;                 // failed
        bool operator==(const Phase&) const = default;
    };

    explicit GitHubConnectModel(QObject* parent = nullptr);
    ~GitHubConnectModel() override;

    // The message shown for a failed flow.
    static QString message(DeviceFlowError error);
    static const QString saveFailed;

    // ---- replaceable services (C++) --------------------------------------------------
    void setKeeper(IndexKeeper* keeper);
    IndexKeeper* keeper() const;
    // The device flow; GitHub's own by default.
    void setDevice(GitHubDevice device) { device_ = std::move(device); }
    // Where the token is kept; the "ai.velmo.github" / "token" secret item by default.
    void setStore(std::shared_ptr<TokenStore> store) { store_ = std::move(store); }
    // The settings "githubDisconnected" is written to; the standard ones by default.
    void setDefaults(UserDefaults* defaults) { defaults_ = defaults; }

    // ---- state -----------------------------------------------------------------------
    const Phase& phase() const { return phase_; }
    QString phaseName() const;
    QString userCode() const { return phase_.code ? phase_.code->userCode : QString(); }
    QString message() const { return phase_.kind == Kind::failed ? phase_.message : QString(); }
    bool copied() const { return copied_; }
    bool ghRoad() const { return device_.clientID.isEmpty(); }
    bool ghMissing() const { return ghRoad() && !ghInstalled(); }
    // Whether the program the engine runs for the gh login (VELMO_GH, else "gh" on PATH)
    // is there to run.
    static bool ghInstalled();
    int attempt() const { return attempt_; }
    int retry() const { return retry_; }

    // ---- actions ---------------------------------------------------------------------
    // Starts the first flow (the page has been shown); later calls do nothing.
    Q_INVOKABLE void start();
    // "코드 복사": puts the code on the clipboard.
    Q_INVOKABLE void copyCode();
    // "GitHub 열기": copies the code, then opens GitHub's page for it in the browser when
    // that address is a web link.
    Q_INVOKABLE void openGitHub();
    // "새 코드 받기": a new flow with a new code.
    Q_INVOKABLE void newCode();
    // "다시 해 보기": pushes the stored token (or the gh login) again.
    Q_INVOKABLE void pushAgain();
    // The gh road's button: the engine is to use the terminal's gh login from now on.
    Q_INVOKABLE void useGh();

    QObject* keeperObject() const;
    void setKeeperObject(QObject* keeper);

signals:
    void keeperChanged();
    void phaseChanged();
    void copiedChanged();
    // The engine has accepted the new GitHub login.
    void connected();

private:
    static QCoro::Task<void> run(QPointer<GitHubConnectModel> self, GitHubDevice device, std::stop_token token);
    void runFlow();
    void push();
    void pushed(bool accepted);
    void copy(const QString& text);
    void setPhase(Phase phase);
    void setCopied(bool copied);
    TokenStore& store();
    UserDefaults& defaults();

    QPointer<IndexKeeper> keeper_;
    GitHubDevice device_;
    std::shared_ptr<TokenStore> store_;
    UserDefaults* defaults_ = nullptr;
    Phase phase_;
    bool copied_ = false;
    bool started_ = false;
    int attempt_ = 0;
    int retry_ = 0;
    quint64 pushGeneration_ = 0;
    TaskSlot flow_;
};

}  // namespace velmo
