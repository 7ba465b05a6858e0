#pragma once
// The settings view's own state: which pane shows, which detail page is open over it and
// whether the page column is coming back from one; what a sidebar row, a detail link and
// a back link do; the usage event of every pane shown; and the sidebar's account block.
//
// The main window owns the pane (its selection); the view only writes it through a row.
// The view is made afresh each time the settings open, so a detail never outlives them.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>
#include <qqmlintegration.h>

#include "settings/SettingsContext.h"

#include "meetingpage/window/SettingsPane.h"

namespace velmo {

class MainSelection;

class VelmoAccount;

// The detail pages a pane can open, in place of the pane's page.
enum class SettingsDetail { licenses, deleteMeetings, forgetPeople, githubConnect, githubRepo, clearSearchData, sentInfo };

struct SettingsDetails {
    static QString rawValue(SettingsDetail detail);
    static std::optional<SettingsDetail> fromRaw(const QString& raw);
};

class SettingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The raw value of the pane shown; an unknown word shows the account pane.
    Q_PROPERTY(QString pane READ paneName WRITE setPaneName NOTIFY paneChanged)
    Q_PROPERTY(QObject* selection READ selectionObject WRITE setSelectionObject NOTIFY selectionChanged)
    // The raw value of the open detail page; empty while the pane's page shows.
    Q_PROPERTY(QString detail READ detailName NOTIFY detailChanged)
    Q_PROPERTY(bool returning READ returning NOTIFY returningChanged)
    // The sidebar's rows: {pane, label, symbol}, account, general, connections, privacy.
    Q_PROPERTY(QVariantList rows READ rows CONSTANT)
    Q_PROPERTY(QString accountName READ accountName NOTIFY accountChanged)
    Q_PROPERTY(QString accountLine READ accountLine NOTIFY accountChanged)

public:
    explicit SettingsViewModel(QObject* parent = nullptr);

    SettingsPane pane() const { return pane_; }
    void setPane(SettingsPane pane);
    const std::optional<SettingsDetail>& detail() const { return detail_; }
    bool returning() const { return returning_; }

    // The view came on screen: the usage event of its first pane.
    Q_INVOKABLE void shown();
    // A sidebar row: the main window's selection moves to that pane.
    Q_INVOKABLE void select(const QString& pane);
    // A pane asks for one of its detail pages.
    Q_INVOKABLE void open(const QString& detail);
    // A detail page's back link: the pane's page comes back from the left.
    Q_INVOKABLE void back();
    // This month's figures of the account page, over the saved meetings:
    // {meetingTime: "1시간 2분", answers: 7}.
    Q_INVOKABLE QVariantMap month(velmo::SettingsContext* context) const;

    // The sidebar's fixed list, apart from the enumeration's order.
    static const QList<SettingsPane>& sidebar();
    static QString label(SettingsPane pane);
    static QString symbol(SettingsPane pane);

    QString paneName() const { return SettingsPanes::rawValue(pane_); }
    void setPaneName(const QString& raw);
    QObject* selectionObject() const;
    void setSelectionObject(QObject* selection);
    QString detailName() const { return detail_ ? SettingsDetails::rawValue(*detail_) : QString(); }
    QVariantList rows() const;
    QString accountName() const;
    QString accountLine() const;

    // The account the sidebar shows; the shared one by default (tests).
    void setAccount(VelmoAccount* account);

signals:
    void paneChanged();
    void selectionChanged();
    void detailChanged();
    void returningChanged();
    void accountChanged();

private:
    void setDetail(std::optional<SettingsDetail> detail);
    void setReturning(bool value);
    void sendOpened() const;

    SettingsPane pane_ = SettingsPane::account;
    std::optional<SettingsDetail> detail_;
    bool returning_ = false;
    bool shown_ = false;
    QPointer<MainSelection> selection_;
    QPointer<VelmoAccount> account_;
    QMetaObject::Connection accountWatch_[3];
};

}  // namespace velmo
