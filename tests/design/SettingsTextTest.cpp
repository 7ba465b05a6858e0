/*
 * Checks the Korean wording that SettingsText builds for lengths, sizes, sync steps, warnings,
 * dates and repository filtering. No view is needed: the functions take plain values and return
 * text, an optional text or a filtered list, and most cases are table rows pairing an input with
 * its exact output. The current time and the time zone are passed in, so the results do not depend
 * on the machine's clock or zone. A change of wording has to be made here as well.
 */
#include <QTest>

#include "design/SettingsText.h"
#include "support/TestMain.h"

using namespace velmo;

class SettingsTextTest : public QObject {
    Q_OBJECT
private slots:
    void duration_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        // A meeting's length as the meeting list and its page write it (MeetingLength).
        QTest::newRow("none") << 0.0 << "0분";
        QTest::newRow("35") << 35.0 << "1분";
        QTest::newRow("59") << 59.0 << "1분";
        QTest::newRow("60") << 60.0 << "1분";
        // Seconds round to the nearest minute: 89 is 1.48 minutes and gives 1, 90 is 1.5 and gives
        // 2.
        QTest::newRow("89") << 89.0 << "1분";
        QTest::newRow("90") << 90.0 << "2분";
        QTest::newRow("3569") << 3569.0 << "59분";
        // Rounding comes before the split into hours: 3599 seconds round to 60 minutes, which is
        // one hour and not "60분". Zero minutes after the hour are left out.
        QTest::newRow("3599") << 3599.0 << "1시간";
        QTest::newRow("3600") << 3600.0 << "1시간";
        QTest::newRow("3660") << 3660.0 << "1시간 1분";
        QTest::newRow("3720") << 3720.0 << "1시간 2분";
        QTest::newRow("7200") << 7200.0 << "2시간";
        // Negative lengths are held at zero.
        QTest::newRow("negative") << -30.0 << "0분";
    }
    void duration() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(SettingsText::duration(seconds), text);
    }

    void size_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // Sizes below a gigabyte are whole megabytes and never less than 1, even for nothing
        // stored.
        QTest::newRow("0") << qint64(0) << "1MB";
        QTest::newRow("0.5MB") << qint64(524288) << "1MB";
        QTest::newRow("1.5MB") << qint64(1572864) << "2MB";
        // The unit is picked from the raw bytes before rounding. 1023.5MB is still under
        // 1073741824 bytes, so it stays in megabytes and rounds up to 1024MB rather than turning
        // into 1.0GB.
        QTest::newRow("1023.5MB") << qint64(1073217536) << "1024MB";
        QTest::newRow("1GB") << qint64(1073741824) << "1.0GB";
        QTest::newRow("1.5GB") << qint64(1610612736) << "1.5GB";
    }
    void size() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(SettingsText::size(bytes), text);
    }

    void step() {
        QCOMPARE(SettingsText::step(QString("repo")), QString("GitHub 코드와 문서 받는 중"));
        QCOMPARE(SettingsText::step(QString("swap")), QString("검색 준비 중"));
        // Step names match by exact letter case; an unmatched one gets the same general text as no
        // step at all.
        QCOMPARE(SettingsText::step(QString("Repo")), QString("준비 중"));
        QCOMPARE(SettingsText::step(std::nullopt), QString("준비 중"));
    }

    void syncWarning_data() {
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<QString>("text");  // "" for none
        const QString repoLine = "GitHub 저장소를 볼 수 없어 PR·이슈 없이 찾아요";
        QTest::newRow("none") << QStringList{} << "";
        // Names come out in a fixed order, not the order given: slack was passed first but is
        // written after the code.
        QTest::newRow("repo slack") << QStringList{"slack", "repo"} << "코드·슬랙은 지난 데이터로 찾아요";
        QTest::newRow("notion github") << QStringList{"notion", "github"} << "GitHub·노션은 지난 데이터로 찾아요";
        QTest::newRow("lost alone") << QStringList{"github-lost"} << repoLine;
        // A lost repository already says that GitHub is missing, so github is not listed a second
        // time.
        QTest::newRow("lost with github") << QStringList{"github", "github-lost"} << repoLine;
        // The other late sources follow the lost line after " · ". The particle agrees with the
        // last name listed, so Linear takes 는 where 슬랙 takes 은.
        QTest::newRow("lost github linear") << QStringList{"github-lost", "github", "linear"}
                                            << repoLine + " · Linear는 지난 데이터로 찾아요";
        QTest::newRow("all") << QStringList{"repo", "github", "slack", "notion", "linear", "gdrive", "github-lost"}
                             << repoLine + " · 코드·슬랙·노션·Linear·Google Drive는 지난 데이터로 찾아요";
        // An unrecognised source is dropped, and with nothing else to report there is no warning.
        QTest::newRow("unknown") << QStringList{"other"} << "";
    }
    void syncWarning() {
        QFETCH(QStringList, warnings);
        QFETCH(QString, text);
        QCOMPARE(SettingsText::syncWarning(warnings).value_or(QString()), text);
    }

    void when_data() {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("text");
        const QTimeZone seoul("Asia/Seoul");
        // The hour after midnight is written as 12 in the morning, not 0.
        QTest::newRow("just after midnight") << QDateTime(QDate(2026, 3, 10), QTime(0, 2), seoul) << "오늘 오전 12:02";
        QTest::newRow("afternoon") << QDateTime(QDate(2026, 3, 10), QTime(15, 5), seoul) << "오늘 오후 3:05";
        // Days are counted by calendar date in the given zone: this is 33 hours before now and
        // still yesterday.
        QTest::newRow("yesterday") << QDateTime(QDate(2026, 3, 9), QTime(9, 0), seoul) << "어제 오전 9:00";
        // Only today and yesterday have words; a later day gets its date.
        QTest::newRow("tomorrow") << QDateTime(QDate(2026, 3, 11), QTime(9, 0), seoul) << "3월 11일 오전 9:00";
        // The year is not written, even when it differs from the current one.
        QTest::newRow("other year") << QDateTime(QDate(2025, 3, 5), QTime(9, 0), seoul) << "3월 5일 오전 9:00";
    }
    void when() {
        QFETCH(QDateTime, date);
        QFETCH(QString, text);
        const QTimeZone seoul("Asia/Seoul");
        const QDateTime now(QDate(2026, 3, 10), QTime(18, 0), seoul);
        QCOMPARE(SettingsText::when(date, now, seoul), text);
    }

    void holdingsAndProblems() {
        // Counts are grouped by thousands, so 1234 is written 1,234.
        QCOMPARE(SettingsText::holdings(1234, 56), std::optional<QString>("파일 1,234개 · PR과 이슈 56개"));
        QCOMPARE(SettingsText::holdings(std::nullopt, std::nullopt), std::nullopt);
        QCOMPARE(SettingsText::githubProblem(QString("key")), QString("GitHub 연결을 다시 해 주세요."));
        QCOMPARE(SettingsText::githubProblem(std::nullopt), QString("동기화하지 못했어요. 잠시 뒤에 다시 해 주세요."));
    }

    void pushed() {
        const QTimeZone seoul("Asia/Seoul");
        QCOMPARE(SettingsText::pushed(QString("2026-03-05T10:00:00Z"), seoul), std::optional<QString>("3월 5일"));
        // A timestamp with fractional seconds is not accepted and yields no date, just as a
        // missing one does.
        QCOMPARE(SettingsText::pushed(QString("2026-03-05T10:00:00.123Z"), seoul), std::nullopt);
        QCOMPARE(SettingsText::pushed(std::nullopt, seoul), std::nullopt);
    }

    void filter_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("kept");
        const QStringList all{"acme/api-server", "acme/web", "Other/API-docs"};
        // The query is trimmed first, and an empty one keeps the whole list.
        QTest::newRow("only spaces keep all") << "   " << all;
        QTest::newRow("tabs and wide spaces trimmed") << "\t\u3000api-server " << QStringList{"acme/api-server"};
        // The match may fall anywhere in the full name, and kept names retain their own letter
        // case and order.
        QTest::newRow("letter case ignored") << "API" << QStringList{"acme/api-server", "Other/API-docs"};
        QTest::newRow("no match") << "mobile" << QStringList{};
    }
    void filter() {
        QFETCH(QString, query);
        QFETCH(QStringList, kept);
        // filter() accepts this local type, so it is a template that needs just a fullName member
        // here.
        struct Repo {
            QString fullName;
        };
        QList<Repo> repos;
        for (const char* name : {"acme/api-server", "acme/web", "Other/API-docs"})
            repos.append(Repo{QString::fromLatin1(name)});
        QStringList got;
        for (const Repo& r : SettingsText::filter(repos, query))
            got.append(r.fullName);
        QCOMPARE(got, kept);
    }
};

VELMO_TEST_CLASS(SettingsTextTest)
#include "SettingsTextTest.moc"
