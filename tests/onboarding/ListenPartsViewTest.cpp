// The listen step's small views on the offscreen platform: the level meter's lit capsules
// and heights, the done mark settling (at once under reduced motion), and the stuck box's
// buttons and copied label.
#include <QSignalSpy>
#include <QTest>

#include "design/ViewHarness.h"
#include "design/Motion.h"
#include "onboarding/OnboardingTypes.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::ViewHarness;

namespace {

// Loads MicMeter, DoneMark and StuckBox one at a time, each in a ViewHarness built from a one-line
// QML snippet, and reads them back through objectName and properties. The import line from
// imports() goes in front of every snippet, so the types are registered before the engine meets
// their names. State changes are checked by setting a property or clicking, then reading the item
// again. Motion::shared() is the one piece of state that outlives a harness, so the done mark test
// sets it before loading and puts it back afterwards.
QString imports() {
    registerOnboardingTypes();
    return QStringLiteral("import Velmo.Onboarding\n");
}

}  // namespace

class ListenPartsViewTest : public QObject {
    Q_OBJECT
private slots:
    void meterLightsCapsulesBelowTheLevel() {
        ViewHarness h(QStringLiteral("MicMeter { objectName: \"meter\"; level: 0.5 }"), QSize(200, 60), imports());
        QVERIFY2(h.ok(), qPrintable(h.errors()));
        auto* meter = h.find("meter");
        // The capsules below are read once, without retrying, so the meter must first have reached
        // its level.
        QTRY_COMPARE(meter->property("shown").toDouble(), 0.5);
        QList<int> lit;
        QList<double> heights;
        for (int i = 0; i < 14; ++i) {
            const auto found = h.itemsNamed(QStringLiteral("capsule%1").arg(i));
            QCOMPARE(found.size(), 1);
            QQuickItem* capsule = found.first();
            QVERIFY(capsule);
            heights << capsule->height();
            QCOMPARE(capsule->width(), 4.0);
            if (capsule->property("lit").toBool())
                lit << i;
        }
        // Half of 14 capsules is 7, so indexes 0 to 6 are lit and 7 is the first dark one.
        QCOMPARE(lit, (QList<int>{0, 1, 2, 3, 4, 5, 6}));
        // Heights climb by 2.5 from 6 to 16 over five capsules, and index 5 starts again at 6.
        QCOMPARE(heights.mid(0, 6), (QList<double>{6, 8.5, 11, 13.5, 16, 6}));
        meter->setProperty("level", 0.0);
        QTRY_COMPARE(h.itemsNamed("capsule0").first()->property("lit").toBool(), false);
    }

    void doneMarkSettlesAfterItsPause_data() {
        QTest::addColumn<bool>("reduce");
        QTest::newRow("animated") << false;
        QTest::newRow("reduced motion") << true;
    }
    void doneMarkSettlesAfterItsPause() {
        QFETCH(bool, reduce);
        Motion::shared().setForcedReduceMotion(reduce);
        ViewHarness h(QStringLiteral("DoneMark { objectName: \"mark\"; text: \"들려요\" }"), QSize(200, 60), imports());
        QVERIFY2(h.ok(), qPrintable(h.errors()));
        auto* mark = h.find("mark");
        auto* text = h.find("doneText");
        auto* check = h.find("doneCheck");
        QCOMPARE(text->property("text").toString(), QStringLiteral("들려요"));
        QVERIFY(text->isVisible());
        QCOMPARE(check->property("pixelSize").toDouble(), 12.0);
        // A lower bound on the pause: 1.2 seconds after loading the mark must still be unsettled,
        // in both rows.
        QTest::qWait(1200);
        QVERIFY(!mark->property("settled").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(mark->property("settled").toBool(), test::kPatienceMs);
        if (reduce) {
            // No animation: the end state at once.
            QVERIFY(!text->isVisible());
            QCOMPARE(check->property("pixelSize").toDouble(), 18.0);
        } else {
            // With motion on, the text may go and the check may grow from 12 to 18 some time after
            // settled turns true, so both are retried.
            QTRY_VERIFY(!text->isVisible());
            QTRY_COMPARE(check->property("pixelSize").toDouble(), 18.0);
        }
        Motion::shared().setForcedReduceMotion(false);
    }

    void stuckBoxButtons() {
        ViewHarness h(QStringLiteral("StuckBox { objectName: \"box\"; width: 480; diagnostics: \"앱: ai.velmo.Velmo\" }"),
                      QSize(500, 260), imports());
        QVERIFY2(h.ok(), qPrintable(h.errors()));
        auto* box = h.find("box");
        // The signals are declared in QML and have no C++ member to point at, hence the string
        // form.
        QSignalSpy open(box, SIGNAL(openSettings()));
        QSignalSpy reset(box, SIGNAL(resetPermission()));
        QSignalSpy copy(box, SIGNAL(copyDiagnostics()));
        QCOMPARE(h.find("openSettings")->property("text").toString(), QStringLiteral("시스템 설정 열기"));
        QCOMPARE(h.find("resetPermission")->property("text").toString(), QStringLiteral("권한 다시 받기"));
        auto* copyButton = h.find("copyDiagnostics");
        QCOMPARE(copyButton->property("text").toString(), QStringLiteral("진단 정보 복사"));
        QCOMPARE(h.find("diagnostics")->property("text").toString(), QStringLiteral("앱: ai.velmo.Velmo"));
        h.click(h.find("openSettings"));
        h.click(h.find("resetPermission"));
        h.click(copyButton);
        QCOMPARE(open.count(), 1);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(copy.count(), 1);
        QCOMPARE(copyButton->property("text").toString(), QStringLiteral("복사했어요"));
        h.click(copyButton);
        // The changed label does not disarm the button: a second click emits again and the label
        // stays.
        QCOMPARE(copy.count(), 2);
        QCOMPARE(copyButton->property("text").toString(), QStringLiteral("복사했어요"));
    }
};

VELMO_TEST_CLASS(ListenPartsViewTest)
#include "ListenPartsViewTest.moc"
