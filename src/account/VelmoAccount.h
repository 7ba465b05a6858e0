#pragma once
// The one account object of the application. It signs the user in with Google, GitHub or
// Apple through the account server in the user's browser, keeps the session token in the
// session store and the provider in user defaults so the user stays signed in across
// launches, fetches the account record, signs out, deletes the account, and tells the
// rest of the system when a session begins or ends (`changed`).
//
// A browser sign-in: `signIn` opens the server's sign-in page with a fresh state value;
// the browser ends at a velmo: address, which a later `velmo <address>` launch hands to
// the running instance over D-Bus, and the shell passes to `handleCallback`. Nothing tells
// us when the user closes the browser, so an attempt that hears nothing for ten minutes
// returns to idle by itself.
//
// The session token is read off the main thread (the keyring may not answer at all): until
// the read ends the account is not `loaded`, and what needs the token (a refresh, a sign-out,
// a deletion) waits for it. A read without an answer after a few seconds is said in
// `keyringWaiting`: a keyring that does not answer is not a missing session.
//
// Every state change happens on the main thread; setters compare before they notify.
// Replies that arrive after the session changed (a sign-out, a new sign-in) no longer
// apply: each call notes the token it was made with and acts only while it still holds.
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "account/AccountInfo.h"
#include "account/AccountPhase.h"
#include "account/AccountServer.h"
#include "analytics/Analytics.h"
#include "analytics/AnalyticsEvent.h"
#include "platform/Clock.h"

class QQmlEngine;
class QJSEngine;

namespace velmo {

class UserDefaults;

class VelmoAccount : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(velmo::AccountPhase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY tokenChanged)
    // This build names an account server: sign-in exists at all.
    Q_PROPERTY(bool offered READ offered CONSTANT)
    Q_PROPERTY(QString tried READ triedName NOTIFY triedChanged)
    Q_PROPERTY(QString provider READ providerName NOTIFY providerChanged)
    Q_PROPERTY(QString email READ email NOTIFY infoChanged)
    Q_PROPERTY(QString openFailedAddress READ openFailedAddress NOTIFY openFailedAddressChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(bool keyringWaiting READ keyringWaiting NOTIFY keyringWaitingChanged)
public:
    static inline const QString providerKey = QStringLiteral("account.signedInWith");
    // An attempt that hears nothing from the browser for this long ends by itself.
    static constexpr qint64 quietAttemptMs = 10 * 60 * 1000;
    // A keyring that took the read and did not answer is asked again after this long.
    static constexpr qint64 keyringRetryMs = 30 * 1000;

    // With `load`, the token comes from the session store and the provider from
    // `defaults` (the standard store when null); without, the object starts signed out
    // and touches neither. A session store in the keyring is read on its worker thread:
    // the object is made at once and is `loaded` when the read ends.
    explicit VelmoAccount(bool load, UserDefaults* defaults = nullptr, QObject* parent = nullptr);
    ~VelmoAccount() override;

    // The application's account object, made on first use with `load`.
    static VelmoAccount* shared();
    // Puts `account` (not owned) in the place of the shared object: tests and previews.
    // nullptr goes back to the application's own.
    static void useShared(VelmoAccount* account);
    // What QML's VelmoAccount singleton is: the shared object.
    static VelmoAccount* create(QQmlEngine*, QJSEngine*);

    AccountPhase phase() const { return phase_; }
    const std::optional<QString>& token() const { return token_; }
    const std::optional<AccountInfo>& info() const { return info_; }
    std::optional<ASignInWith> provider() const { return provider_; }
    ASignInWith tried() const { return tried_; }
    bool signedIn() const { return token_.has_value(); }
    // Whether `server` names a usable account server (BuildOffers::names); without one no
    // view offers sign-in and pressing a provider fails at once.
    bool offered() const;
    QString triedName() const { return rawValue(tried_); }
    QString providerName() const { return provider_ ? rawValue(*provider_) : QString(); }
    QString email() const { return info_ && info_->email ? *info_->email : QString(); }
    // The stored session has been read (or there was none to read).
    bool loaded() const { return loaded_; }
    // The read has waited longer than SecretWorker::slowAfterMs on the keyring.
    bool keyringWaiting() const { return keyringWaiting_; }
    // Resumes once the stored session has been read.
    QCoro::Task<void> whenLoaded();

    // Replaceable parts: the server client, how the token and the provider are kept, the
    // shell's change handler, the analytics hooks and the clock of the quiet-attempt limit.
    AccountServer server;
    std::function<void(std::optional<QString>)> keep;
    std::function<void(std::optional<ASignInWith>)> keepProvider;
    std::function<QCoro::Task<void>()> changed;
    AccountAnalytics analytics = AccountAnalytics::none();
    Clock* clock = Clock::system();

    // Starts an attempt: opens the sign-in page in the browser. Ignored while one runs.
    void signIn(ASignInWith provider);
    Q_INVOKABLE void signIn(const QString& provider);
    // Ends the running attempt, if any; the phase goes back to idle.
    Q_INVOKABLE void cancelSignIn();
    // The sign-in page when the desktop did not open it (empty otherwise): the attempt
    // stays open, so the user can paste the address into a browser by hand.
    QString openFailedAddress() const { return openFailedAddress_; }
    Q_INVOKABLE void copyOpenFailedAddress();
    // The browser's callback address. False (and a log line) when no attempt waits for it.
    bool handleCallback(const QUrl& url);

    // Fetches the account record for the current token; a 401 ends the session.
    QCoro::Task<void> refresh();
    // Starts `refresh` on the main loop (for views and the launch).
    Q_INVOKABLE void startRefresh();
    // Ends the session on the server (whatever it answers) and here.
    QCoro::Task<void> signOut();
    // True when the server deleted the account and the session ended here.
    QCoro::Task<bool> deleteAccount();
    // What failed the last deletion when something other than the server answered in its
    // place (a filter's 401 in plain text, or empty), with its host: none otherwise.
    const HttpFailure& deletionFailure() const { return deletionFailure_; }
    // Turns the one-time code of a successful callback into a session; throws AccountFailure.
    QCoro::Task<void> exchange(QString code, ASignInWith provider);

    // The query item `name` of `url`: the first of that name; one without a value ("code"
    // with no "=") counts as missing.
    static std::optional<QString> queryItem(const QUrl& url, const QString& name);
    // What a callback means for the attempt with `state`: the code to exchange, else the
    // message the attempt fails with.
    struct Judgement {
        std::optional<QString> code;
        QString message;
    };
    static Judgement judge(const QUrl& url, const QString& state);
    // The analytics status of a record's status: one of the four, else none.
    static AAccount accountStatus(const QString& status);

    static const QString openFailedMessage;
    // Pressing a provider in a build without an account server.
    static const QString noServerMessage;
    static const QString deniedMessage;
    static const QString noEmailMessage;
    static const QString generalMessage;
    static const QString networkMessage;

signals:
    void phaseChanged();
    void tokenChanged();
    void infoChanged();
    void providerChanged();
    void triedChanged();
    void openFailedAddressChanged();
    void loadedChanged();
    void keyringWaitingChanged();

private:
    struct Attempt {
        QString state;
        ASignInWith provider;
        quint64 number = 0;
    };

    void setPhase(const AccountPhase& phase);
    void setToken(const std::optional<QString>& token);
    void setInfo(const std::optional<AccountInfo>& info);
    void setProvider(std::optional<ASignInWith> provider);
    void setTried(ASignInWith provider);
    void stopQuietTimer();
    void setOpenFailedAddress(const QString& address);
    QCoro::Task<void> finish(QUrl url, Attempt attempt);
    // Ends the session here: forgets the token and provider, then awaits `changed`.
    QCoro::Task<void> forget();
    QCoro::Task<void> announce();
    void readStored();
    void storedRead(std::optional<QString> token, quint64 sessionAt);
    void armKeyringWait();
    void keyringSilent();
    void finishLoading();
    void setKeyringWaiting(bool waiting);

    AccountPhase phase_;
    std::optional<QString> token_;
    HttpFailure deletionFailure_;
    std::optional<AccountInfo> info_;
    std::optional<ASignInWith> provider_;
    ASignInWith tried_ = ASignInWith::google;
    std::optional<Attempt> attempt_;
    quint64 attempts_ = 0;
    std::optional<Clock::TimerId> quietTimer_;
    QPointer<UserDefaults> defaults_;
    QString openFailedAddress_;
    bool loaded_ = true;
    bool keyringWaiting_ = false;
    std::optional<Clock::TimerId> keyringTimer_;
    // Counts the session's changes here: a stored token read after one is out of date.
    quint64 sessionChanges_ = 0;
    int reads_ = 0;  // reads of the stored session begun
};

}  // namespace velmo
