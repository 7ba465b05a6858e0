// The page's one copy confirmation: which button shows it, and when it goes.
#include <QTest>

#include "meetingpage/page/CopyConfirm.h"
#include "platform/Clipboard.h"
#include "support/TestMain.h"

using namespace velmo;

// Replays timed copies against a virtual clock and checks which tag the confirmation reports at
// chosen moments. Each data row gives copies and probes as strings; the test merges them into one
// timeline, moves the clock from step to step, and either copies or compares. A recording
// clipboard collects the copied texts for the final checks.
class CopyConfirmTest : public QObject {
    Q_OBJECT
private slots:
    void timings_data() {
        // Copies as "ms:tag", then the tag shown at each probe "ms=tag" ("" none).
        QTest::addColumn<QStringList>("copies");
        QTest::addColumn<QStringList>("probes");
        QTest::newRow("one copy") << QStringList{"0:page"} << QStringList{"0=page", "1499=page", "1500="};
        // The second copy at 1000 does not move the end to 2500: the tag still goes at 1500.
        QTest::newRow("the same list again does not extend it")
            << QStringList{"0:page", "1000:page"} << QStringList{"1499=page", "1500=", "2500="};
        // The reset due at 1500 for "page" must leave "ledger" showing, which ends at 1000 + 1500
        // = 2500.
        QTest::newRow("another list takes over and keeps its own time")
            << QStringList{"0:page", "1000:ledger"} << QStringList{"1000=ledger", "1500=ledger", "2499=ledger", "2500="};
        // The first copy's reset still ends the same list's later confirmation.
        QTest::newRow("back to the first list")
            << QStringList{"0:page", "500:missing", "1000:page"} << QStringList{"1000=page", "1499=page", "1500=", "2500="};
    }
    void timings() {
        QFETCH(QStringList, copies);
        QFETCH(QStringList, probes);
        ScopedRecordingClipboard clip;
        VirtualClock clock;
        CopyConfirm confirm(&clock);
        struct Step {
            qint64 at;
            QString tag;
            bool copy;
        };
        QList<Step> steps;
        for (const QString& c : copies)
            steps.append({c.section(':', 0, 0).toLongLong(), c.section(':', 1), true});
        for (const QString& p : probes)
            steps.append({p.section('=', 0, 0).toLongLong(), p.section('=', 1), false});
        // At equal times a copy goes before a probe, so "1000=ledger" sees the copy made at 1000.
        std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) {
            return a.at != b.at ? a.at < b.at : a.copy > b.copy;
        });
        qint64 now = 0;
        for (const Step& s : steps) {
            // The clock takes a difference, not a time; sorted steps keep it from being negative.
            clock.advance(s.at - now);
            now = s.at;
            if (s.copy)
                confirm.copy("text of " + s.tag, s.tag);
            else
                QVERIFY2(confirm.copied() == s.tag, qPrintable(QString("at %1 ms: %2").arg(s.at).arg(confirm.copied())));
        }
        // A copy that does not extend the confirmation must still reach the clipboard.
        QCOMPARE(clip->texts.size(), copies.size());
        QCOMPARE(clip->last(), "text of " + copies.last().section(':', 1));
    }
};

VELMO_TEST_CLASS(CopyConfirmTest)
#include "CopyConfirmTest.moc"
