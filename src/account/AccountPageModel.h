#pragma once
// What the account page shows and its three flags of its own (the two confirmations and
// whether the last deletion failed). Every text is a pure function over the account's
// summary; the page binds to the properties. The month's meeting time and answer count
// come from the page's host, which owns the meetings.
//
// Work the page starts that outlives it ("다시 확인", "로그아웃", "삭제") goes to the account
// object and never touches the page once it is gone.
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "account/Account.h"
#include "platform/HttpFailure.h"

namespace velmo {

class VelmoAccount;

class AccountPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString meetingTime READ meetingTime WRITE setMeetingTime NOTIFY changed)
    Q_PROPERTY(int answers READ answers WRITE setAnswers NOTIFY changed)
    // An IANA zone for the reset day; empty: the computer's own.
    Q_PROPERTY(QString timeZone READ timeZone WRITE setTimeZone NOTIFY changed)
    Q_PROPERTY(bool askSignOut READ askSignOut WRITE setAskSignOut NOTIFY changed)
    Q_PROPERTY(bool askDelete READ askDelete WRITE setAskDelete NOTIFY changed)
    Q_PROPERTY(bool deleteFailed READ deleteFailed NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitleText NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    // The build has an account server; without one the page shows no sign-in.
    Q_PROPERTY(bool signInOffered READ signInOffered NOTIFY changed)
    Q_PROPERTY(bool waiting READ waiting NOTIFY changed)
    Q_PROPERTY(QString failedMessage READ failedMessage NOTIFY changed)
    Q_PROPERTY(bool meterShown READ meterShown NOTIFY changed)
    Q_PROPERTY(double usageLeft READ usageLeft NOTIFY changed)
    Q_PROPERTY(QString percentText READ percentText NOTIFY changed)
    Q_PROPERTY(QString resetText READ resetText NOTIFY changed)
    Q_PROPERTY(QString usageDesc READ usageDesc NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QString deletionDesc READ deletionDesc NOTIFY changed)
public:
    explicit AccountPageModel(QObject* parent = nullptr);
    // The page of `account` (the shared one when null).
    explicit AccountPageModel(VelmoAccount* account, QObject* parent = nullptr);

    // The line under the name.
    static QString subtitle(const Account& account, const QString& email);
    // The reset date as "M월 d일" in `zone`.
    static QString resetDay(const QDateTime& resetsOn, const QTimeZone& zone);
    // "이번 달 회의 <time> · Velmo가 <answers>번 답했어요".
    static QString summaryLine(const QString& meetingTime, int answers);
    static QString usageDescription(bool usageKnown);
    // The deletion row's description: after a failed deletion, who answered what when
    // `named` says (a filter's 401 in place of the server's word: the connection worked),
    // else to check the connection.
    static QString deletionDescription(bool failed, const HttpFailure& named = {});

    Account summaryOfAccount() const;

    QString meetingTime() const { return meetingTime_; }
    void setMeetingTime(const QString& text);
    int answers() const { return answers_; }
    void setAnswers(int answers);
    QString timeZone() const { return zone_; }
    void setTimeZone(const QString& zone);
    bool askSignOut() const { return askSignOut_; }
    void setAskSignOut(bool ask);
    bool askDelete() const { return askDelete_; }
    void setAskDelete(bool ask);
    bool deleteFailed() const { return deleteFailed_; }

    QString name() const { return summaryOfAccount().name; }
    QString subtitleText() const;
    bool signedIn() const;
    bool signInOffered() const;
    // The line under the name in a build without an account server.
    static const QString noAccountLine;
    // The line under the name while the stored session waits on a keyring that does not answer.
    static const QString keyringLine;
    bool waiting() const;
    QString failedMessage() const;
    bool meterShown() const;
    double usageLeft() const;
    QString percentText() const;
    QString resetText() const;
    QString usageDesc() const { return usageDescription(summaryOfAccount().usageLeft.has_value()); }
    QString summary() const { return summaryLine(meetingTime_, answers_); }
    QString deletionDesc() const { return deletionDescription(deleteFailed_, deletionFailure_); }

    // The page came into view: the record is fetched again.
    Q_INVOKABLE void appeared();
    // "다시 확인".
    Q_INVOKABLE void recheck();
    // The confirmations' destructive buttons; each closes its confirmation.
    Q_INVOKABLE void confirmSignOut();
    Q_INVOKABLE void confirmDelete();
    // "취소" in either confirmation.
    Q_INVOKABLE void dismiss();

signals:
    void changed();

private:
    VelmoAccount* account() const;
    QTimeZone zone() const;

    QPointer<VelmoAccount> account_;
    QString meetingTime_ = QStringLiteral("0분");
    int answers_ = 0;
    QString zone_;
    bool askSignOut_ = false;
    bool askDelete_ = false;
    bool deleteFailed_ = false;
    HttpFailure deletionFailure_;
};

}  // namespace velmo
