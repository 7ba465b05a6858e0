// Where the naming popover opens beside its name, as a table: below, above, or slid to
// stay clear of the player capsule.
#include <QTest>

#include "meetingpage/transcript/NamerPlacement.h"
#include "support/TestMain.h"

using namespace velmo;

class NamerPlacementTest : public QObject {
    Q_OBJECT
private slots:
    void band_data() {
        QTest::addColumn<double>("capsuleTop");
        QTest::addColumn<double>("bottom");
        QTest::newRow("no capsule: the window less the margin") << -1.0 << 632.0;
        QTest::newRow("above the capsule") << 584.0 << 576.0;
        QTest::newRow("a capsule below the window counts as none") << 700.0 << 632.0;
    }
    void band() {
        QFETCH(double, capsuleTop);
        QFETCH(double, bottom);
        QCOMPARE(NamerPlacement::bandBottom(640, capsuleTop), bottom);
    }

    // A name 20 high; a popover 340 high; the band from 8 down to `bottom`.
    void offset_data() {
        QTest::addColumn<double>("nameTop");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<double>("top");  // the popover's top in the window
        QTest::newRow("below, with room") << 170.0 << 576.0 << 196.0;
        QTest::newRow("below, just fits") << 210.0 << 576.0 << 236.0;
        QTest::newRow("above, no room below") << 480.0 << 576.0 << 134.0;
        QTest::newRow("above, just fits") << 354.0 << 576.0 << 8.0;
        QTest::newRow("neither side: slid up to end at the band's bottom") << 340.0 << 576.0 << 236.0;
        QTest::newRow("neither side, without a capsule: the window's bottom") << 340.0 << 632.0 << 292.0;
        QTest::newRow("taller than the band: at its top") << 100.0 << 300.0 << 8.0;
    }
    void offset() {
        QFETCH(double, nameTop);
        QFETCH(double, bottom);
        QFETCH(double, top);
        QCOMPARE(nameTop + NamerPlacement::offset(nameTop, 20, 340, bottom), top);
    }

    // A button 20 high at `buttonTop`, a menu 90 high, the footer sentence at 300.
    void menuOffset_data() {
        QTest::addColumn<double>("buttonTop");
        QTest::addColumn<double>("menuTop");
        QTest::newRow("below, with room") << 100.0 << 124.0;
        QTest::newRow("below, just clear of the footer") << 182.0 << 206.0;
        QTest::newRow("above, below would reach the footer") << 183.0 << 89.0;
        QTest::newRow("the last row: above") << 260.0 << 166.0;
    }
    void menuOffset() {
        QFETCH(double, buttonTop);
        QFETCH(double, menuTop);
        QCOMPARE(buttonTop + NamerPlacement::menuOffset(buttonTop, 20, 90, 300), menuTop);
    }
};

VELMO_TEST_CLASS(NamerPlacementTest)
#include "NamerPlacementTest.moc"
