#pragma once
// What the guide's pages show, decided here from the guide's model, the account and the
// index keeper: the step bar, the account step's forms, the sources step's GitHub tile,
// and the done step's open tasks with their fixes. The pages only bind to it.
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <optional>
#include <qqmlintegration.h>

#include "account/AccountPhase.h"
#include "meetingpage/window/OnboardingLeftover.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/OnboardingStep.h"
#include "platform/Endpoints.h"

namespace velmo {


class OnboardingPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmo::OnboardingModel* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QObject* keeper READ keeperObject NOTIFY modelChanged)
    Q_PROPERTY(QObject* download READ downloadObject NOTIFY modelChanged)
    // The live meeting and the engine, for the repository page.
    Q_PROPERTY(QObject* meeting READ meetingObject NOTIFY modelChanged)
    Q_PROPERTY(QObject* engine READ engineObject NOTIFY modelChanged)
    // ---- the step bar
    Q_PROPERTY(QString step READ step NOTIFY changed)
    Q_PROPERTY(int position READ position NOTIFY changed)
    // One flag per dot, in the dots' order: whether it is the current step's.
    Q_PROPERTY(QVariantList dotFlags READ dotFlags NOTIFY changed)
    Q_PROPERTY(QString barLabel READ barLabel NOTIFY changed)
    // ---- the account step
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    // The build has an account server; without one the account step only says that
    // Velmo works here without an account, and "계속" goes on.
    Q_PROPERTY(bool signInOffered READ signInOffered NOTIFY changed)
    // Without an account server, while the user's own AI key is missing or refused: why
    // Velmo needs it, and the command that stores it; both empty otherwise.
    Q_PROPERTY(QString keyNote READ keyNote NOTIFY changed)
    Q_PROPERTY(QString keyCommand READ keyCommand NOTIFY changed)
    // "buttons", "failed" or "card".
    Q_PROPERTY(QString accountForm READ accountFormName NOTIFY changed)
    Q_PROPERTY(bool waiting READ waiting NOTIFY changed)
    Q_PROPERTY(QString accountLine READ accountLine NOTIFY changed)
    Q_PROPERTY(QString signingInLine READ signingInLine NOTIFY changed)
    Q_PROPERTY(QString failMessage READ failMessage NOTIFY changed)
    // ---- the sources step
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY changed)
    // "connect", "pick", "syncing", "login" or "unknown".
    Q_PROPERTY(QString github READ githubName NOTIFY changed)
    Q_PROPERTY(QString repository READ repository NOTIFY changed)
    Q_PROPERTY(QString branch READ branch NOTIFY changed)
    Q_PROPERTY(QString githubLogin READ githubLogin NOTIFY changed)
    Q_PROPERTY(QString stepLine READ stepLine NOTIFY changed)
    Q_PROPERTY(bool firstSync READ firstSync NOTIFY changed)
    // ---- the done step: {id, symbol, title, detail, fix} in the flow's order.
    Q_PROPERTY(QVariantList leftovers READ leftovers NOTIFY changed)
    // Where Velmo lives: on top of the screen, or only during meetings.
    Q_PROPERTY(QString doneLine READ doneLine NOTIFY changed)

public:
    enum class AccountForm { buttons, failed, card };
    enum class GitHubTile { connect, pick, syncing, login, unknown };
    // What fixing an open task from the done step does.
    struct Fix {
        enum class Kind { nothing, turnOnMic, go } kind = Kind::nothing;
        OnboardingStep step = OnboardingStep::welcome;  // go
        bool operator==(const Fix&) const = default;
    };

    explicit OnboardingPages(QObject* parent = nullptr);

    // ---- decisions -------------------------------------------------------------------
    // The dot of `current` counted from 1; 1 when it has none.
    static int position(const QList<OnboardingStep>& dots, OnboardingStep current);
    // "6단계 중 2단계".
    static QString barLabel(int count, int position);
    static AccountForm accountForm(bool signedIn, const AccountPhase& phase);
    // The signed-in row: waiting for approval, or signed in with the email when known.
    static QString accountLine(bool waiting, const QString& email);
    static QString signingInLine(ASignInWith tried);
    // A sync step running makes the tile show it; after it, the login or its warning.
    static GitHubTile githubTile(bool connected, const std::optional<QString>& repository,
                                 const std::optional<QString>& stepLine, const std::optional<QString>& login);
    static Fix fix(const OnboardingLeftover& leftover);
    // The account step's words about the user's own AI key for the engine's `state` of it:
    // a missing or refused key, or an address of the AI `service` that cannot carry it
    // ("address"), or a keyring that has not answered ("keyring", never asking to store a
    // key), in a build without an account server; else "". A missing key is asked
    // for by the name of the service at `service`. A key the service has not answered about
    // ("unchecked") is named only when something other than a lost connection kept it from
    // answering: `unanswered`, the words for that (a refused certificate, a proxy).
    static QString keyNote(bool signInOffered, const std::optional<QString>& state,
                           const QString& service = Endpoints::aiServiceText(), const QString& unanswered = {});
    // The done step's line under its title: the island's place when it shows without a
    // meeting, else that it shows only during meetings.
    static QString doneLine(bool islandShown);

    // ---- QML forms -------------------------------------------------------------------
    OnboardingModel* model() const { return model_; }
    void setModel(OnboardingModel* model);
    QObject* keeperObject() const;
    QObject* downloadObject() const;
    QObject* meetingObject() const;
    QObject* engineObject() const;

    QString step() const;
    int position() const;
    QVariantList dotFlags() const;
    QString barLabel() const;
    bool signedIn() const;
    bool signInOffered() const;
    QString accountFormName() const;
    QString keyNote() const;
    QString keyCommand() const;
    bool waiting() const { return accountWaiting(); }
    // The shared account is signed in but awaits approval.
    static bool accountWaiting();
    QString accountLine() const;
    QString signingInLine() const;
    QString failMessage() const;
    bool ready() const;
    bool canContinue() const;
    QString githubName() const;
    QString repository() const { return repositoryValue().value_or(QString()); }
    QString branch() const;
    QString githubLogin() const;
    QString stepLine() const;
    bool firstSync() const;
    QVariantList leftovers() const;
    QString doneLine() const { return doneLine(!model_ || model_->islandShown()); }

    // "뒤로": the visible step before the current one, when there is one.
    Q_INVOKABLE void back();
    // The sources step's page, set only when it differs.
    Q_INVOKABLE void showPage(const QString& page);
    // The done step's fix and hide actions, by the task's identifier.
    Q_INVOKABLE void fixTask(const QString& id);
    Q_INVOKABLE void dismissTask(const QString& id);

signals:
    void modelChanged();
    void changed();

private:
    std::optional<QString> repositoryValue() const;
    GitHubTile githubValue() const;
    std::optional<OnboardingLeftover> leftover(const QString& id) const;

    QPointer<OnboardingModel> model_;
    QList<QMetaObject::Connection> watches_;
};

}  // namespace velmo
