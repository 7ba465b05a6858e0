#pragma once
// What the footer below the meeting list shows, read afresh from the model download, the
// index keeper, the account, the update state and the unfinished setup tasks, and what
// its rows do: retry the voice download, open the settings or the sign-in modal, open the
// release notes, fix or hide a task. The leftovers popover's open flag lives here so a
// fix can close it before the fix runs.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>

#include "engine/index/IndexKeeper.h"
#include "engine/models/ModelDownload.h"
#include "mainwindow/SidebarFooter.h"
#include "meetingpage/window/MainSelection.h"
#include "meetingpage/window/OnboardingLeftover.h"

namespace velmo {

class UserDefaults;
class VelmoAccount;

class SidebarFooterModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    // The rows to draw, in order: "voice", "sync", "github", "update", "leftovers",
    // "noTray", "account" or "signIn".
    Q_PROPERTY(QStringList rows READ rowNames NOTIFY changed)
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY changed)
    // {title, percent ("" for none), fraction (0 when unknown), detail, failed}.
    Q_PROPERTY(QVariantMap voice READ voice NOTIFY changed)
    Q_PROPERTY(QString syncTitle READ syncTitle NOTIFY changed)
    Q_PROPERTY(QString syncPercent READ syncPercent NOTIFY changed)
    Q_PROPERTY(double syncFraction READ syncFraction NOTIFY changed)
    Q_PROPERTY(QString syncText READ syncText NOTIFY changed)
    // [{name, detail, state}], empty when the sync has no per-source rows.
    Q_PROPERTY(QVariantList syncRows READ syncRows NOTIFY changed)
    Q_PROPERTY(QString syncNote READ syncNote NOTIFY changed)
    // "none", "available" or "ready", and the version; written by whoever holds the
    // application's update state.
    Q_PROPERTY(QString updateState READ updateState WRITE setUpdateState NOTIFY changed)
    Q_PROPERTY(QString updateVersion READ updateVersion WRITE setUpdateVersion NOTIFY changed)
    Q_PROPERTY(QUrl notesURL READ notesURL WRITE setNotesURL NOTIFY changed)
    // The update row links to the release notes instead of its second line.
    Q_PROPERTY(bool hasNotes READ hasNotes NOTIFY changed)
    Q_PROPERTY(bool updateReady READ updateReady NOTIFY changed)
    Q_PROPERTY(QString updateTitle READ updateTitle NOTIFY changed)
    Q_PROPERTY(QString updateLine READ updateLine NOTIFY changed)
    Q_PROPERTY(QString updateButton READ updateButton NOTIFY changed)
    Q_PROPERTY(QString updateHelp READ updateHelp NOTIFY changed)
    Q_PROPERTY(QString leftoversLabel READ leftoversLabel NOTIFY changed)
    Q_PROPERTY(QVariantList leftoverCards READ leftoverCards NOTIFY changed)
    Q_PROPERTY(bool showLeftovers READ showLeftovers WRITE setShowLeftovers NOTIFY showLeftoversChanged)
    Q_PROPERTY(QString accountName READ accountName NOTIFY changed)
    Q_PROPERTY(QString accountLine READ accountLine NOTIFY changed)
    Q_PROPERTY(QString settingsHelp READ settingsHelp CONSTANT)
    // The note for a desktop without a tray, true to whether the island shows when no
    // meeting runs; while it does not, the note is the one sign of the way back and has no
    // close button.
    Q_PROPERTY(QString noTrayNote READ noTrayNote NOTIFY changed)
    Q_PROPERTY(bool noTrayClosable READ islandShown NOTIFY changed)
    // The rows' share of a sidebar, the list keeping its minimum: see SidebarFooter::footerRoom.
    Q_PROPERTY(double footerRoomFloor READ footerRoomFloor CONSTANT)
public:
    // `account` null: the application's shared account.
    explicit SidebarFooterModel(MainSelection* selection, VelmoAccount* account = nullptr, QObject* parent = nullptr);

    // Where the note for a desktop without a tray, once closed, stays closed (`noTrayKey`);
    // null: the standard defaults.
    void setDefaults(UserDefaults* defaults);
    static inline const QString noTrayKey = QStringLiteral("noTrayNoteClosed");

    void setKeeper(IndexKeeper* keeper);
    void setDownload(ModelDownload* download);
    // The tasks the footer offers (the main window has already dropped what it never lists).
    void setLeftovers(const QList<OnboardingLeftover>& leftovers);
    const QList<OnboardingLeftover>& leftovers() const { return leftovers_; }

    // The main window's fix and hide of a task.
    std::function<void(const OnboardingLeftover&)> fix;
    std::function<void(const OnboardingLeftover&)> dismiss;

    QList<SidebarFooter::Row> rows() const;
    QStringList rowNames() const;
    bool compact() const { return compact_; }
    void setCompact(bool compact);
    // Whether the desktop shows the tray item; without, a row says how to reach and quit.
    bool hasTray() const { return hasTray_; }
    void setHasTray(bool hasTray);
    // The note's close button: closed for good.
    Q_INVOKABLE void closeNoTrayNote();
    // The island shows when no meeting runs ("islandAlways").
    bool islandShown() const;
    QString noTrayNote() const { return SidebarFooter::noTrayNote(islandShown()); }
    // {height, scrolls} of the rows that want `wants` in `room`, the list keeping `listMinimum`.
    Q_INVOKABLE QVariantMap footerRoom(double wants, double room, double listMinimum) const;
    double footerRoomFloor() const { return 44; }
    QVariantMap voice() const;
    QString syncTitle() const;
    QString syncPercent() const;
    double syncFraction() const;
    QString syncText() const;
    QVariantList syncRows() const;
    QString syncNote() const;
    QString updateState() const { return updateState_; }
    void setUpdateState(const QString& state);
    QString updateVersion() const { return updateVersion_; }
    void setUpdateVersion(const QString& version);
    QUrl notesURL() const { return notesURL_; }
    void setNotesURL(const QUrl& url);
    bool hasNotes() const { return !notesURL_.isEmpty(); }
    bool updateReady() const { return updateState_ == QLatin1String("ready"); }
    QString updateTitle() const { return SidebarFooter::updateTitle(updateVersion_); }
    QString updateLine() const { return SidebarFooter::updateLine(updateReady()); }
    QString updateButton() const { return SidebarFooter::updateButton(updateReady()); }
    QString updateHelp() const { return SidebarFooter::updateHelp(updateReady(), updateVersion_); }
    QString leftoversLabel() const { return SidebarFooter::leftoversLabel(int(leftovers_.size())); }
    QVariantList leftoverCards() const;
    bool showLeftovers() const { return showLeftovers_; }
    void setShowLeftovers(bool on);
    QString accountName() const;
    QString accountLine() const;
    QString settingsHelp() const { return SidebarFooter::settingsHelp(); }

    // The voice download's "다시 받기": the download forced again.
    Q_INVOKABLE void retryVoice();
    // The sync and GitHub rows: the settings at "connections".
    Q_INVOKABLE void openConnections();
    // The account footer's gear and the sign-in card's settings: the settings at "account".
    Q_INVOKABLE void openAccountSettings();
    // The sign-in card: the sign-in modal for the card, written only when it differs.
    Q_INVOKABLE void signIn();
    // "바뀐 점 보기": the release notes in the browser, web addresses only.
    Q_INVOKABLE bool openNotes();
    // A card of the popover: fixing closes the popover first; hiding leaves it open.
    Q_INVOKABLE void fixLeftover(int index);
    Q_INVOKABLE void dismissLeftover(int index);

signals:
    void changed();
    void showLeftoversChanged();

private:
    VelmoAccount* account() const;
    UserDefaults* defaults() const;

    QPointer<MainSelection> selection_;
    QPointer<VelmoAccount> account_;
    QPointer<UserDefaults> defaults_;
    QMetaObject::Connection defaultsLink_;
    QPointer<IndexKeeper> keeper_;
    QPointer<ModelDownload> download_;
    QList<QMetaObject::Connection> keeperLinks_, downloadLinks_;
    QList<OnboardingLeftover> leftovers_;
    bool compact_ = false;
    bool hasTray_ = true;
    QString updateState_ = QStringLiteral("none");
    QString updateVersion_;
    QUrl notesURL_;
    bool showLeftovers_ = false;
};

}  // namespace velmo
