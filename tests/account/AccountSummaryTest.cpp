/*
 * Checks the rules that turn account data into the numbers and Korean texts of the account page.
 * Account::of combines a sign-in flag, an optional server record, an optional provider and a fixed
 * instant into one value; AccountPageModel's static functions then phrase it. The table-driven
 * slots take their rows from the function of the same name ending in _data, so a new case is
 * usually one more row. No QML, network or shared state is involved, which lets the slots run in
 * any order.
 */
#include <QTest>

#include "account/Account.h"
#include "account/AccountPageModel.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// Builds a record with this month's spending first and its limit second. Leaving out name and
// email gives a record without them, which is how rows reach the fallback names.
AccountInfo record(const QString& status, double spent, double limit, std::optional<QString> name = std::nullopt,
                   std::optional<QString> email = std::nullopt) {
    AccountInfo info;
    info.status = status;
    info.month = {spent, limit};
    info.name = std::move(name);
    info.email = std::move(email);
    return info;
}

// Fixed, so that no result depends on the day the tests run.
const QDateTime now(QDate(2026, 2, 14), QTime(10, 0), Qt::UTC);

}  // namespace

class AccountSummaryTest : public QObject {
    Q_OBJECT

private slots:
    // The expected names show the order of fallbacks: the record's name, then its email, then the
    // placeholder handed to Account::of.
    void summaries_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<std::optional<AccountInfo>>("info");
        QTest::addColumn<std::optional<ASignInWith>>("provider");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("with");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("subtitle");

        using P = std::optional<ASignInWith>;
        using I = std::optional<AccountInfo>;
        QTest::newRow("signed out") << false << I() << P() << "이 사용자" << "" << "로그인하지 않았어요"
                                    << "로그인하지 않았어요";
        QTest::newRow("before the first refresh") << true << I() << P(ASignInWith::google) << "이 사용자" << "Google"
                                                  << "로그인함" << "Google 계정으로 로그인했어요";
        // Signed in with no provider recorded reads as Google, the same as an explicit Google
        // sign-in.
        QTest::newRow("no provider known") << true << I() << P() << "이 사용자" << "Google" << "로그인함"
                                           << "Google 계정으로 로그인했어요";
        // Waiting takes precedence over usage: 0 of 10 spent would otherwise read as 100% left.
        QTest::newRow("waiting") << true << I(record("waiting", 0, 10, "김미나", "m@x")) << P(ASignInWith::github)
                                 << "김미나" << "GitHub" << "승인을 기다리는 중" << "GitHub 계정으로 로그인했어요 · m@x";
        // 1 - 5.77 / 10 = 0.423, shown as 42%. With no name in the record, the email stands in for
        // it.
        QTest::newRow("42.3 % left") << true << I(record("active", 5.77, 10, std::nullopt, "m@x"))
                                     << P(ASignInWith::apple) << "m@x" << "Apple" << "사용량 42% 남음"
                                     << "Apple 계정으로 로그인했어요 · m@x";
        QTest::newRow("over the limit") << true << I(record("active", 12.5, 10)) << P(ASignInWith::google)
                                        << "이 사용자" << "Google" << "사용량 0% 남음" << "Google 계정으로 로그인했어요";
        QTest::newRow("nothing spent") << true << I(record("blocked", 0, 10)) << P(ASignInWith::google) << "이 사용자"
                                       << "Google" << "사용량 100% 남음" << "Google 계정으로 로그인했어요";
        // A limit of 0 has no meaningful ratio (0 / 0), so it must count as nothing left, not as
        // everything.
        QTest::newRow("limit of 0") << true << I(record("none", 0, 0)) << P(ASignInWith::google) << "이 사용자"
                                    << "Google" << "사용량 0% 남음" << "Google 계정으로 로그인했어요";
        // 1 - 5.75 / 10 = 0.425, and 42.5 rounds up to 43.
        QTest::newRow("half rounds up") << true << I(record("active", 5.75, 10)) << P(ASignInWith::google)
                                        << "이 사용자" << "Google" << "사용량 43% 남음" << "Google 계정으로 로그인했어요";
    }
    void summaries() {
        QFETCH(bool, signedIn);
        QFETCH(std::optional<AccountInfo>, info);
        QFETCH(std::optional<ASignInWith>, provider);
        QFETCH(QString, name);
        QFETCH(QString, with);
        QFETCH(QString, line);
        QFETCH(QString, subtitle);
        const Account a = Account::of(signedIn, info, provider, now, "이 사용자");
        QCOMPARE(a.name, name);
        QCOMPARE(a.signedInWith.value_or(QString()), with);
        QCOMPARE(a.line("사용량"), line);
        // Each signed-in row expects a reset date, even without a record, so it cannot depend on
        // the record having arrived.
        QCOMPARE(a.resetsOn.has_value(), signedIn);
        QCOMPARE(a.status.has_value(), info.has_value() && signedIn);
        QCOMPARE(AccountPageModel::subtitle(a, info && info->email ? *info->email : QString()), subtitle);
    }

    // The fraction keeps the overspending, 1 - 12.5 / 10 = -0.25; only percent() limits the result
    // to 0 to 100. 0.005 is half a percent and rounds up to 1.
    void usageIsNotClampedButThePercentageIs() {
        const Account a = Account::of(true, record("active", 12.5, 10), ASignInWith::google, now, "x");
        QCOMPARE(*a.usageLeft, -0.25);
        QCOMPARE(Account::percent(*a.usageLeft), 0);
        QCOMPARE(Account::percent(0.423), 42);
        QCOMPARE(Account::percent(0.005), 1);
        QCOMPARE(Account::percent(1.7), 100);
    }

    void nextMonth_data() {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QDateTime>("expected");
        const auto utc = [](int y, int m, int d, int h) { return QDateTime(QDate(y, m, d), QTime(h, 0), Qt::UTC); };
        // The result is the first of the next month at midnight UTC, not the same day a month
        // later, so the 31st needs no shortening to fit February.
        QTest::newRow("31 January") << utc(2026, 1, 31, 15) << utc(2026, 2, 1, 0);
        // The very first instant of a month already belongs to it, so the answer is a whole month
        // ahead, here across the year's end.
        QTest::newRow("1 December") << utc(2026, 12, 1, 0) << utc(2027, 1, 1, 0);
        QTest::newRow("just after midnight on the first") << utc(2026, 3, 1, 0).addSecs(60) << utc(2026, 4, 1, 0);
        // 1 March 08:00 in Seoul is still February in UTC.
        QTest::newRow("local zone plays no part")
            << QDateTime(QDate(2026, 3, 1), QTime(8, 0), QTimeZone("Asia/Seoul")) << utc(2026, 3, 1, 0);
    }
    void nextMonth() {
        QFETCH(QDateTime, date);
        QFETCH(QDateTime, expected);
        QCOMPARE(Account::nextMonth(date), expected);
    }

    // Midnight UTC on 1 March is 09:00 that day in Seoul but 16:00 on 28 February in Los Angeles.
    // Ten months later the date falls in 2027, and the text still leaves out the year.
    void resetDayIsShownInTheUsersZone() {
        const QDateTime march = QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC);
        QCOMPARE(AccountPageModel::resetDay(march, QTimeZone("Asia/Seoul")), QString("3월 1일"));
        QCOMPARE(AccountPageModel::resetDay(march, QTimeZone("America/Los_Angeles")), QString("2월 28일"));
        QCOMPARE(AccountPageModel::resetDay(march.addMonths(10), QTimeZone("Asia/Seoul")), QString("1월 1일"));
    }

    void pageTexts() {
        QCOMPARE(AccountPageModel::summaryLine("1시간 2분", 7), QString("이번 달 회의 1시간 2분 · Velmo가 7번 답했어요"));
        QCOMPARE(AccountPageModel::summaryLine("0분", 0), QString("이번 달 회의 0분 · Velmo가 0번 답했어요"));
        QCOMPARE(AccountPageModel::usageDescription(true), QString("베타 기간에는 Velmo가 비용을 내요."));
        QCOMPARE(AccountPageModel::usageDescription(false), QString("이 컴퓨터에 남은 회의 기록으로 계산했어요."));
        QCOMPARE(AccountPageModel::deletionDescription(true),
                 QString("계정을 지우지 못했어요. 인터넷 연결을 확인하고 다시 해 주세요."));
    }
};

VELMO_TEST_CLASS(AccountSummaryTest)
#include "AccountSummaryTest.moc"
