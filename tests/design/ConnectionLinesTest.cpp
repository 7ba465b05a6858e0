// The one-line states of the Linear and Google Drive connections, and the reading of
// internet date-times they rely on.
#include <QTest>

#include "design/SettingsText.h"
#include "support/TestMain.h"

using namespace velmo;
using SettingsText::GDriveFacts;
using SettingsText::LinearFacts;

namespace {
// Fixed, so no expected line depends on the clock. In Seoul it is 18:00 on the same day, 2 March.
const QDateTime now(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
}

// Each test is a pair: the _data slot fills a table and the slot of the same name runs once per
// row. The columns are plain types, so -1 and the empty string stand for a missing value and
// become std::nullopt before the call.
class ConnectionLinesTest : public QObject {
    Q_OBJECT
private slots:
    void internetDates_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("moment");
        const QDateTime at(QDate(2026, 1, 5), QTime(6, 7), Qt::UTC);
        QTest::newRow("zulu") << "2026-01-05T06:07:00Z" << at;
        QTest::newRow("fraction") << "2026-01-05T06:07:00.250Z" << at.addMSecs(250);
        // Digits beyond the millisecond are cut: .123456 becomes 123 ms.
        QTest::newRow("long fraction") << "2026-01-05T06:07:00.123456Z" << at.addMSecs(123);
        QTest::newRow("offset") << "2026-01-05T15:07:00+09:00" << at;
        // From here on the text must be refused, which an invalid QDateTime stands for. A
        // date-time without a zone is refused rather than read as local time.
        QTest::newRow("no zone") << "2026-01-05T06:07:00" << QDateTime();
        QTest::newRow("no seconds") << "2026-01-05T06:07Z" << QDateTime();
        QTest::newRow("date only") << "2026-01-05" << QDateTime();
        QTest::newRow("month 13") << "2026-13-05T06:07:00Z" << QDateTime();
        QTest::newRow("words") << "yesterday" << QDateTime();
    }
    void internetDates() {
        QFETCH(QString, text);
        QFETCH(QDateTime, moment);
        const auto read = SettingsText::internetDate(text);
        QCOMPARE(read.has_value(), moment.isValid());
        if (read)
            QCOMPARE(*read, moment);
    }

    void linearLines_data() {
        QTest::addColumn<bool>("hasInfo");
        QTest::addColumn<QString>("workspace");
        QTest::addColumn<qint64>("issues");  // -1: absent
        QTest::addColumn<QString>("errorKind");
        QTest::addColumn<QString>("line");
        QTest::newRow("no report") << false << "" << qint64(-1) << "" << "연결됨";
        QTest::newRow("nothing read") << true << "" << qint64(-1) << "" << "연결됨";
        QTest::newRow("admin must allow") << true << "Acme" << qint64(-1) << "key" << "워크스페이스 관리자가 연결을 허용해야 해요";
        // The rows fix an order of choice: with a count of 0 an error still speaks, and only
        // without one is the list called empty. A positive count wins over an error, as the last
        // row shows.
        QTest::newRow("unreachable at 0") << true << "Acme" << qint64(0) << "network" << "Linear에 닿지 못했어요. 다음 동기화에 다시 받아요";
        QTest::newRow("no issues") << true << "Acme" << qint64(0) << "" << "받을 이슈가 없어요";
        QTest::newRow("count grouped") << true << "Acme" << qint64(1234) << "" << "Acme · 이슈 1,234개";
        QTest::newRow("count ignores error") << true << "" << qint64(5) << "down" << "이슈 5개";
    }
    void linearLines() {
        QFETCH(bool, hasInfo);
        QFETCH(QString, workspace);
        QFETCH(qint64, issues);
        QFETCH(QString, errorKind);
        QFETCH(QString, line);
        std::optional<LinearFacts> info;
        if (hasInfo)
            info = LinearFacts{workspace.isEmpty() ? std::nullopt : std::optional(workspace),
                               issues < 0 ? std::nullopt : std::optional(issues),
                               errorKind.isEmpty() ? std::nullopt : std::optional(errorKind), std::nullopt};
        QCOMPARE(SettingsText::linearLine(info, false, now), line);
    }

    void gdriveLines_data() {
        QTest::addColumn<qint64>("files");      // -1: absent
        QTest::addColumn<int>("initialDone");   // -1 absent, 0 false, 1 true
        QTest::addColumn<QString>("errorKind");
        QTest::addColumn<QString>("line");
        QTest::newRow("nothing read") << qint64(-1) << -1 << "" << "연결됨";
        // A count of 0 means there is nothing to receive only once the first fetch is done; before
        // that it is shown as a plain count.
        QTest::newRow("0 before the first fetch") << qint64(0) << -1 << "" << "a@b.c · 문서 0개";
        QTest::newRow("0 after the first fetch") << qint64(0) << 1 << "" << "받을 문서가 없어요";
        QTest::newRow("0 unreachable") << qint64(0) << 1 << "network" << "Google Drive에 닿지 못했어요. 다음 동기화에 다시 받아요";
        QTest::newRow("refused key") << qint64(-1) << -1 << "key" << "Google Drive가 연결을 받아 주지 않았어요. 다시 연결해 주세요";
        QTest::newRow("growing") << qint64(1234) << 0 << "busy" << "a@b.c · 문서 1,234개 · 더 받는 중";
        QTest::newRow("done") << qint64(1234) << 1 << "" << "a@b.c · 문서 1,234개";
    }
    void gdriveLines() {
        QFETCH(qint64, files);
        QFETCH(int, initialDone);
        QFETCH(QString, errorKind);
        QFETCH(QString, line);
        // The account is left out only in the row where nothing at all was read. The row with the
        // refused key has one, and its line still shows just the error.
        const bool nothing = files < 0 && initialDone < 0 && errorKind.isEmpty();
        const GDriveFacts info{nothing ? std::nullopt : std::optional<QString>("a@b.c"),
                               files < 0 ? std::nullopt : std::optional(files),
                               initialDone < 0 ? std::nullopt : std::optional(initialDone == 1),
                               errorKind.isEmpty() ? std::nullopt : std::optional(errorKind), std::nullopt};
        QCOMPARE(SettingsText::gdriveLine(info, false, now), line);
    }

    // The cut-off is seven days after the loss, named as a day in Korea.
    void lostLines_data() {
        QTest::addColumn<QString>("lostSince");  // "" absent
        QTest::addColumn<QString>("linear");
        QTest::addColumn<QString>("gdrive");
        // 16:00 UTC on 1 March is 01:00 on 2 March in Seoul, and seven days later is 9 March.
        // Counted in UTC it would be 8 March, so the row catches a wrong time zone.
        QTest::newRow("evening in UTC is the next day in Seoul")
            << "2026-03-01T16:00:00Z" << "Linear 연결이 끊겼어요 · 다시 연결하지 않으면 3월 9일부터 Linear 자료는 찾지 않아요"
            << "Google Drive 연결이 끊겼어요 · 다시 연결하지 않으면 3월 9일부터 Drive 자료는 찾지 않아요";
        QTest::newRow("no time: seven days from now")
            << "" << "Linear 연결이 끊겼어요 · 다시 연결하지 않으면 3월 9일부터 Linear 자료는 찾지 않아요"
            << "Google Drive 연결이 끊겼어요 · 다시 연결하지 않으면 3월 9일부터 Drive 자료는 찾지 않아요";
        // The text has no zone, so it counts as unreadable and the rule for a missing time
        // applies. Taken as a real time it would put the cut-off on 8 February, long past, and
        // call for the wording of the last row.
        QTest::newRow("unreadable time: seven days from now")
            << "2026-02-01T00:00:00" << "Linear 연결이 끊겼어요 · 다시 연결하지 않으면 3월 9일부터 Linear 자료는 찾지 않아요"
            << "Google Drive 연결이 끊겼어요 · 다시 연결하지 않으면 3월 9일부터 Drive 자료는 찾지 않아요";
        // 20 February plus seven days is 27 February, which is before now.
        QTest::newRow("cut-off passed") << "2026-02-20T09:00:00.5Z" << "Linear 연결이 끊겨서 Linear 자료는 찾지 않아요"
                                        << "Google Drive 연결이 끊겨서 Drive 자료는 찾지 않아요";
    }
    void lostLines() {
        QFETCH(QString, lostSince);
        QFETCH(QString, linear);
        QFETCH(QString, gdrive);
        const auto since = lostSince.isEmpty() ? std::nullopt : std::optional(lostSince);
        // Name and count are filled in on purpose: once the connection is lost, neither may show
        // in the line.
        QCOMPARE(SettingsText::linearLine(LinearFacts{"Acme", 10, std::nullopt, since}, true, now), linear);
        QCOMPARE(SettingsText::gdriveLine(GDriveFacts{"a@b.c", 10, true, std::nullopt, since}, true, now), gdrive);
        // Without a time of loss, having no facts at all must give the same line.
        if (lostSince.isEmpty()) {
            QCOMPARE(SettingsText::linearLine(std::nullopt, true, now), linear);
            QCOMPARE(SettingsText::gdriveLine(std::nullopt, true, now), gdrive);
        }
    }
};

VELMO_TEST_CLASS(ConnectionLinesTest)
#include "ConnectionLinesTest.moc"
