#include "account/Account.h"

#include <QTimeZone>
#include <algorithm>
#include <cmath>

#include "account/VelmoAccount.h"
#include "platform/UserName.h"

namespace velmo {

Account Account::of(bool signedIn, const std::optional<AccountInfo>& info, std::optional<ASignInWith> provider,
                    const QDateTime& now, const QString& fullName) {
    Account a;
    a.name = fullName;
    if (!signedIn)
        return a;
    if (info && info->name)
        a.name = *info->name;
    else if (info && info->email)
        a.name = *info->email;
    a.signedInWith = providerName(provider.value_or(ASignInWith::google));
    if (info) {
        a.usageLeft = info->month.limitUsd > 0 ? 1.0 - info->month.spentUsd / info->month.limitUsd : 0.0;
        a.status = info->status;
    }
    a.resetsOn = nextMonth(now);
    return a;
}

Account Account::current(const VelmoAccount& account) {
    return of(account.signedIn(), account.info(), account.provider(), account.clock->now(), UserName::fullName());
}

QDateTime Account::nextMonth(const QDateTime& date) {
    const QDate day = date.toUTC().date();
    return QDateTime(QDate(day.year(), day.month(), 1), QTime(0, 0), QTimeZone::utc()).addMonths(1);
}

QString Account::providerName(ASignInWith provider) {
    switch (provider) {
    case ASignInWith::google:
        return QStringLiteral("Google");
    case ASignInWith::github:
        return QStringLiteral("GitHub");
    case ASignInWith::apple:
        return QStringLiteral("Apple");
    }
    return QStringLiteral("Google");
}

qint64 Account::percent(double usageLeft) {
    const double clamped = std::isnan(usageLeft) ? 0.0 : std::clamp(usageLeft, 0.0, 1.0);
    return static_cast<qint64>(std::round(clamped * 100.0));
}

QString Account::line(const QString& prefix) const {
    if (status == QStringLiteral("waiting"))
        return QStringLiteral("승인을 기다리는 중");
    if (!usageLeft)
        return signedInWith ? QStringLiteral("로그인함") : QStringLiteral("로그인하지 않았어요");
    return prefix + QLatin1Char(' ') + QString::number(percent(*usageLeft)) + QStringLiteral("% 남음");
}

}  // namespace velmo
