#include <QTest>
#include <cmath>

#include "platform/MeetingLength.h"
#include "support/TestMain.h"

using namespace velmo;

// A meeting's length in whole minutes, to the nearest, and never none for any time at all.
class MeetingLengthTest : public QObject {
    Q_OBJECT
private slots:
    void minutes_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0.0 << qint64(0) << "0분";
        QTest::newRow("less than none") << -30.0 << qint64(0) << "0분";
        QTest::newRow("not a number") << std::nan("") << qint64(0) << "0분";
        QTest::newRow("a second") << 1.0 << qint64(1) << "1분";
        QTest::newRow("35 s") << 35.0 << qint64(1) << "1분";
        QTest::newRow("89.9 s") << 89.9 << qint64(1) << "1분";
        QTest::newRow("90 s, a half rounds up") << 90.0 << qint64(2) << "2분";
        QTest::newRow("59 min 29 s") << 3569.0 << qint64(59) << "59분";
        QTest::newRow("59 min 30 s") << 3570.0 << qint64(60) << "1시간";
        QTest::newRow("62 min") << 3720.0 << qint64(62) << "1시간 2분";
        QTest::newRow("two hours") << 7200.0 << qint64(120) << "2시간";
    }
    void minutes() {
        QFETCH(double, seconds);
        QFETCH(qint64, minutes);
        QFETCH(QString, text);
        QCOMPARE(MeetingLength::minutes(seconds), minutes);
        QCOMPARE(MeetingLength::text(seconds), text);
    }
};

VELMO_TEST_CLASS(MeetingLengthTest)
#include "MeetingLengthTest.moc"
