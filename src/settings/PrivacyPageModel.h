#pragma once
// What the privacy pane shows and does: what a meeting keeps (notes, recording, people),
// how long meetings stay, with a confirmation before a shorter period deletes meetings
// at once, the attendee notice, and whether the two bulk deletions may be opened.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>
#include <qqmlintegration.h>

#include "archive/store/Retention.h"
#include "settings/SettingsContext.h"

namespace velmo {

class Clock;
class UserDefaults;

class PrivacyPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmo::SettingsContext* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(bool meetingNotes READ meetingNotes NOTIFY preferencesChanged)
    Q_PROPERTY(bool recordMeetings READ recordMeetings NOTIFY preferencesChanged)
    Q_PROPERTY(bool rememberPeople READ rememberPeople NOTIFY preferencesChanged)
    Q_PROPERTY(QString retention READ retention NOTIFY preferencesChanged)
    Q_PROPERTY(QString retentionLabel READ retentionLabel NOTIFY preferencesChanged)
    Q_PROPERTY(QString retentionDesc READ retentionDesc NOTIFY preferencesChanged)
    Q_PROPERTY(QStringList retentionChoices READ retentionChoices CONSTANT)
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)
    Q_PROPERTY(QString alertTitle READ alertTitle NOTIFY pendingChanged)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    Q_PROPERTY(QString notice READ notice CONSTANT)
    Q_PROPERTY(QString deleteDesc READ deleteDesc NOTIFY dataChanged)
    Q_PROPERTY(bool deleteEnabled READ deleteEnabled NOTIFY dataChanged)
    Q_PROPERTY(QString forgetDesc READ forgetDesc NOTIFY dataChanged)
    Q_PROPERTY(bool forgetEnabled READ forgetEnabled NOTIFY dataChanged)
public:
    explicit PrivacyPageModel(QObject* parent = nullptr);

    SettingsContext* context() const { return context_; }
    void setContext(SettingsContext* context);
    // Instead of the standard store and the system clock (tests, scenes).
    void setDefaults(UserDefaults* defaults);
    void setClock(Clock* clock) { clock_ = clock; }

    bool meetingNotes() const;
    bool recordMeetings() const;
    bool rememberPeople() const;
    // The stored period, "forever" when missing or unknown.
    QString retention() const { return rawValue(current()); }
    QString retentionLabel() const { return labelOf(current()); }
    QString retentionDesc() const { return retentionDescFor(recordMeetings()); }
    // The menu's words in order: "days30", "days90", "year", "forever".
    QStringList retentionChoices() const;
    bool pending() const { return pending_.has_value(); }
    QString alertTitle() const { return alertTitleFor(pendingCount_); }
    bool copied() const { return copied_; }
    QString notice() const;
    QString deleteDesc() const;
    bool deleteEnabled() const;
    QString forgetDesc() const;
    bool forgetEnabled() const;

    Q_INVOKABLE void setMeetingNotes(bool on);
    Q_INVOKABLE void setRecordMeetings(bool on);
    Q_INVOKABLE void setRememberPeople(bool on);
    // The label of a period's word ("30일 보관" ...); "계속 보관" for any other word.
    Q_INVOKABLE QString labelFor(const QString& raw) const;
    // The user chose a period: nothing when it is the stored one; a confirmation when it
    // would delete meetings now; else stored at once.
    Q_INVOKABLE void choose(const QString& raw);
    // The confirmation's "지우기": stores the pending period and deletes what it expires.
    Q_INVOKABLE void confirmPending();
    // "취소" or any other dismissal: the stored period stays.
    Q_INVOKABLE void cancelPending();
    Q_INVOKABLE void copyNotice();

    static QString labelOf(Retention period);
    static QString retentionDescFor(bool recording);
    static QString alertTitleFor(int count);
    static QString deleteMeetingsDescFor(bool running, int meetings);
    static QString forgetPeopleDescFor(bool running, bool storedData, int people);

signals:
    void contextChanged();
    void preferencesChanged();
    void pendingChanged();
    void copiedChanged();
    void dataChanged();

private:
    UserDefaults& defaults() const;
    Clock& clock() const;
    Retention current() const;
    bool running() const;
    void setRetention(Retention period);

    QPointer<SettingsContext> context_;
    QPointer<UserDefaults> defaults_;
    Clock* clock_ = nullptr;
    QMetaObject::Connection defaultsWatch_;
    QList<QMetaObject::Connection> modelWatch_;
    std::optional<Retention> pending_;
    int pendingCount_ = 0;
    bool copied_ = false;
};

}  // namespace velmo
