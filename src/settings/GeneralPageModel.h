#pragma once
// What the general pane shows and does: the login item, the island and meeting
// preferences, updates, the version line and the problem report. Preferences are read
// afresh from the defaults and follow changes made elsewhere; a usage event goes out only
// when the user changes a value here.
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <qqmlintegration.h>

#include "settings/LoginItem.h"
#include "settings/SettingsContext.h"
#include "settings/UpdateAccess.h"

namespace velmo {

class UserDefaults;

class GeneralPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmo::SettingsContext* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(bool loginOn READ loginOn NOTIFY loginChanged)
    Q_PROPERTY(QString loginDesc READ loginDesc NOTIFY loginChanged)
    Q_PROPERTY(bool loginHelp READ loginHelp NOTIFY loginChanged)
    Q_PROPERTY(bool islandAlways READ islandAlways NOTIFY preferencesChanged)
    Q_PROPERTY(bool anchorShown READ anchorShown NOTIFY preferencesChanged)
    Q_PROPERTY(QString listenTo READ listenTo NOTIFY preferencesChanged)
    Q_PROPERTY(QString listenLabel READ listenLabel NOTIFY preferencesChanged)
    Q_PROPERTY(bool openAfterMeeting READ openAfterMeeting NOTIFY preferencesChanged)
    Q_PROPERTY(bool updatesShown READ updatesShown NOTIFY updatesChanged)
    Q_PROPERTY(QString updateLine READ updateLine NOTIFY updatesChanged)
    Q_PROPERTY(bool autoUpdate READ autoUpdate NOTIFY updatesChanged)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString reportNote READ reportNote NOTIFY reportChanged)
    Q_PROPERTY(bool reportFailed READ reportFailed NOTIFY reportChanged)
public:
    // sent: the archive is shown in the file manager; saved: it was written but no file
    // manager showed it, so its path is given instead.
    enum class Report { idle, sent, saved, failed };

    explicit GeneralPageModel(QObject* parent = nullptr);

    SettingsContext* context() const { return context_; }
    void setContext(SettingsContext* context);
    // The store to use instead of the standard one (tests, scenes).
    void setDefaults(UserDefaults* defaults);

    bool loginOn() const { return loginStatus_ == LoginItem::Status::enabled; }
    QString loginDesc() const { return loginDescription(loginStatus_, loginFailed_, loginTurnOffFailed_); }
    bool loginHelp() const { return showsLoginHelp(loginStatus_, loginFailed_); }
    bool islandAlways() const;
    bool anchorShown() const;
    QString listenTo() const;
    QString listenLabel() const { return listenLabelFor(listenTo()); }
    bool openAfterMeeting() const;
    bool updatesShown() const;
    QString updateLine() const;
    bool autoUpdate() const { return autoUpdate_; }
    QString version() const;
    QString reportNote() const { return reportNoteFor(report_, supportAddress(), reportPath_); }
    bool reportFailed() const { return report_ == Report::failed; }
    Report report() const { return report_; }

    // Registers or removes the login item; the toggle then follows the status read again,
    // and again once the change is done (the entry synced to the disk, on the file writer's
    // thread). Its event goes out, or its failure is shown, only then.
    Q_INVOKABLE void setLoginOn(bool on);
    Q_INVOKABLE void openLoginSettings();
    // Reads the login-item status again (the application came back to the front).
    Q_INVOKABLE void refreshLogin();
    Q_INVOKABLE void setIslandAlways(bool on);
    Q_INVOKABLE void resetIsland();
    Q_INVOKABLE void setListenTo(const QString& value);
    Q_INVOKABLE void setOpenAfterMeeting(bool on);
    Q_INVOKABLE void setAutoUpdate(bool on);
    Q_INVOKABLE void checkNow();
    Q_INVOKABLE void restartOnboarding();
    Q_INVOKABLE void sendReport();

    // The row's description: a failed removal, a failed registration or an entry waiting
    // for approval; empty otherwise.
    static QString loginDescription(LoginItem::Status status, bool failed, bool turnOffFailed);
    // Whether the way to the login items ("시스템 설정 열기") is offered.
    static bool showsLoginHelp(LoginItem::Status status, bool failed);
    static QString listenLabelFor(const QString& stored);
    static QString updateLineFor(UpdateAccess::Kind kind, const QString& version);
    // "버전 <version> (<build>) · 베타", "0" in place of a value that is missing or not text.
    static QString versionLine(const QJsonValue& version, const QJsonValue& build);
    // `path` is the archive as shown to the user (the home folder written "~").
    static QString reportNoteFor(Report report, const QString& support, const QString& path = {});
    // The support address of whoever ships this build, from the bundle information; ""
    // when it names none (the embedded file does not: the report only says where it is).
    static QString supportAddress();

signals:
    void contextChanged();
    void loginChanged();
    void preferencesChanged();
    void updatesChanged();
    void reportChanged();

private:
    UserDefaults& defaults() const;
    UpdateAccess* updates() const;
    void watchUpdates();

    QPointer<SettingsContext> context_;
    QPointer<UserDefaults> defaults_;
    QMetaObject::Connection defaultsWatch_;
    QMetaObject::Connection updatesWatch_;
    LoginItem::Status loginStatus_;
    bool loginFailed_ = false;
    bool loginTurnOffFailed_ = false;
    quint64 loginAttempt_ = 0;
    bool autoUpdate_ = true;
    Report report_ = Report::idle;
    QString reportPath_;
    quint64 reportAttempt_ = 0;
};

}  // namespace velmo
