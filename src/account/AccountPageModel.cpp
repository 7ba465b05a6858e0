#include "account/AccountPageModel.h"

#include <QLocale>

#include "account/VelmoAccount.h"
#include "platform/Spawn.h"

namespace velmo {

AccountPageModel::AccountPageModel(QObject* parent) : AccountPageModel(nullptr, parent) {}

AccountPageModel::AccountPageModel(VelmoAccount* account, QObject* parent)
    : QObject(parent), account_(account ? account : VelmoAccount::shared()) {
    for (auto signal : {&VelmoAccount::tokenChanged, &VelmoAccount::infoChanged, &VelmoAccount::providerChanged,
                        &VelmoAccount::phaseChanged, &VelmoAccount::keyringWaitingChanged})
        connect(account_, signal, this, &AccountPageModel::changed);
}

VelmoAccount* AccountPageModel::account() const { return account_; }

QString AccountPageModel::subtitle(const Account& account, const QString& email) {
    if (!account.signedInWith)
        return QStringLiteral("로그인하지 않았어요");
    QString line = *account.signedInWith + QStringLiteral(" 계정으로 로그인했어요");
    if (!email.isEmpty())
        line += QStringLiteral(" · ") + email;
    return line;
}

QString AccountPageModel::resetDay(const QDateTime& resetsOn, const QTimeZone& zone) {
    return QLocale(QStringLiteral("ko_KR")).toString(resetsOn.toTimeZone(zone).date(), QStringLiteral("M월 d일"));
}

QString AccountPageModel::summaryLine(const QString& meetingTime, int answers) {
    return QStringLiteral("이번 달 회의 ") + meetingTime + QStringLiteral(" · Velmo가 ") + QString::number(answers) +
           QStringLiteral("번 답했어요");
}

QString AccountPageModel::usageDescription(bool usageKnown) {
    return usageKnown ? QStringLiteral("베타 기간에는 Velmo가 비용을 내요.")
                      : QStringLiteral("이 컴퓨터에 남은 회의 기록으로 계산했어요.");
}

QString AccountPageModel::deletionDescription(bool failed, const HttpFailure& named) {
    if (!failed)
        return QStringLiteral("Velmo 서버의 계정과 사용 기록을 지워요. 이 컴퓨터의 회의 기록과 검색 데이터는 남아요.");
    // The connection worked: something answered in the server's place, and who it was and
    // what it answered is said, not a lost connection.
    QString who = HttpFailure::partyText(named.kindName(), QStringLiteral("Velmo 서버"), named.party, named.reason);
    if (who.isEmpty())
        return QStringLiteral("계정을 지우지 못했어요. 인터넷 연결을 확인하고 다시 해 주세요.");
    // An answer that cannot be read came with a status ("401: plain text"): it is shown.
    if (named.kind == HttpFailure::Kind::unreadable) {
        const QString status = named.reason.section(QLatin1Char(':'), 0, 0);
        bool number = false;
        status.toInt(&number);
        if (number)
            who += QStringLiteral(" (%1)").arg(status);
    }
    return QStringLiteral("계정을 지우지 못했어요. ") + who + QLatin1Char('.');
}

Account AccountPageModel::summaryOfAccount() const {
    VelmoAccount* a = account();
    return a ? Account::current(*a) : Account{};
}

QTimeZone AccountPageModel::zone() const {
    if (!zone_.isEmpty()) {
        QTimeZone named(zone_.toUtf8());
        if (named.isValid())
            return named;
    }
    return QTimeZone::systemTimeZone();
}

void AccountPageModel::setMeetingTime(const QString& text) {
    if (meetingTime_ == text)
        return;
    meetingTime_ = text;
    emit changed();
}

void AccountPageModel::setAnswers(int answers) {
    if (answers_ == answers)
        return;
    answers_ = answers;
    emit changed();
}

void AccountPageModel::setTimeZone(const QString& zone) {
    if (zone_ == zone)
        return;
    zone_ = zone;
    emit changed();
}

void AccountPageModel::setAskSignOut(bool ask) {
    // The confirmations hang on the account section, which only a signed-in page has.
    ask = ask && signedIn();
    if (askSignOut_ == ask)
        return;
    askSignOut_ = ask;
    emit changed();
}

void AccountPageModel::setAskDelete(bool ask) {
    ask = ask && signedIn();
    if (askDelete_ == ask)
        return;
    askDelete_ = ask;
    emit changed();
}

const QString AccountPageModel::noAccountLine = QStringLiteral("이 컴퓨터에서는 계정 없이 써요");
const QString AccountPageModel::keyringLine = QStringLiteral("키링이 응답하지 않아 로그인 정보를 아직 읽지 못했어요");

bool AccountPageModel::signInOffered() const { return account() && account()->offered(); }

QString AccountPageModel::subtitleText() const {
    VelmoAccount* a = account();
    // A keyring that does not answer is no missing session: the page says what it waits on.
    if (a && a->keyringWaiting())
        return keyringLine;
    if (!signInOffered() && !signedIn())
        return noAccountLine;
    return subtitle(summaryOfAccount(), a ? a->email() : QString());
}

bool AccountPageModel::signedIn() const { return account() && account()->signedIn(); }

bool AccountPageModel::waiting() const { return signedIn() && summaryOfAccount().status == QStringLiteral("waiting"); }

QString AccountPageModel::failedMessage() const {
    VelmoAccount* a = account();
    return a && a->phase().isFailed() ? a->phase().message() : QString();
}

bool AccountPageModel::meterShown() const {
    const Account s = summaryOfAccount();
    return s.usageLeft.has_value() && s.resetsOn.has_value();
}

double AccountPageModel::usageLeft() const { return summaryOfAccount().usageLeft.value_or(0.0); }

QString AccountPageModel::percentText() const {
    const Account s = summaryOfAccount();
    return s.usageLeft ? QString::number(Account::percent(*s.usageLeft)) + QStringLiteral("% 남음") : QString();
}

QString AccountPageModel::resetText() const {
    const Account s = summaryOfAccount();
    return s.resetsOn ? resetDay(*s.resetsOn, zone()) + QStringLiteral("에 사용량이 초기화돼요") : QString();
}

void AccountPageModel::appeared() {
    if (VelmoAccount* a = account(); a && a->offered())
        a->startRefresh();
}

void AccountPageModel::recheck() { appeared(); }

void AccountPageModel::confirmSignOut() {
    setAskSignOut(false);
    QPointer<VelmoAccount> a = account_;
    spawnOnMain([a]() -> QCoro::Task<void> {
        if (a)
            co_await a->signOut();
    });
}

void AccountPageModel::confirmDelete() {
    setAskDelete(false);
    QPointer<VelmoAccount> a = account_;
    QPointer<AccountPageModel> self(this);
    spawnOnMain([a, self]() -> QCoro::Task<void> {
        if (!a)
            co_return;
        const bool deleted = co_await a->deleteAccount();
        // The page may have gone while the server answered.
        const HttpFailure named = a && !deleted ? a->deletionFailure() : HttpFailure{};
        if (self && (self->deleteFailed_ != !deleted || self->deletionFailure_ != named)) {
            self->deleteFailed_ = !deleted;
            self->deletionFailure_ = named;
            emit self->changed();
        }
    });
}

void AccountPageModel::dismiss() {
    setAskSignOut(false);
    setAskDelete(false);
}

}  // namespace velmo
