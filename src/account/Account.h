#pragma once
// A summary of the signed-in account for display: who the user is, the provider, how much
// of this month's AI allowance is left, when it resets and the approval status. Made fresh
// from the account object whenever a view draws it. Pure.
#include <QDateTime>
#include <QString>
#include <optional>

#include "account/AccountInfo.h"
#include "analytics/AnalyticsEvent.h"

namespace velmo {

class VelmoAccount;

struct Account {
    QString name;
    std::optional<QString> signedInWith;  // "Google", "GitHub", "Apple"
    std::optional<double> usageLeft;      // a fraction of the limit, not clamped
    std::optional<QDateTime> resetsOn;    // 00:00 UTC on the first of next month
    std::optional<QString> status;

    // The summary of these facts; `fullName` is the computer user's name.
    static Account of(bool signedIn, const std::optional<AccountInfo>& info, std::optional<ASignInWith> provider,
                      const QDateTime& now, const QString& fullName);
    // The summary of `account` now.
    static Account current(const VelmoAccount& account);
    // The first instant of the month after `date`'s month, in UTC.
    static QDateTime nextMonth(const QDateTime& date);
    // "Google", "GitHub", "Apple".
    static QString providerName(ASignInWith provider);
    // The whole percentage left: clamped to 0...1, times 100, rounded half away from zero.
    static qint64 percent(double usageLeft);

    // The one-line status: "승인을 기다리는 중", "로그인함", "로그인하지 않았어요", or the
    // prefix, a space and "N% 남음".
    QString line(const QString& prefix) const;
};

}  // namespace velmo
