/*
 * Checks the union of the frames drawn on the island and when a change of it is reported.
 * unionOf() is tested as a plain function over a map of named frames; set() is tested on an object
 * whose report callback appends to a list, so that both the returned bool and the number of
 * reports can be compared.
 */
#include <QSignalSpy>
#include <QTest>

#include "island/DrawnFrames.h"
#include "support/TestMain.h"

using namespace velmo;

class DrawnFramesTest : public QObject {
    Q_OBJECT
private slots:
    void unionOfNonEmptyFrames_data() {
        QTest::addColumn<QList<QRectF>>("frames");
        QTest::addColumn<QRectF>("drawn");
        QTest::newRow("none") << QList<QRectF>{} << QRectF();
        QTest::newRow("pill alone") << QList<QRectF>{{112, 4, 200, 38}} << QRectF(112, 4, 200, 38);
        QTest::newRow("hidden buttons are 0 × 0 and ignored")
            << QList<QRectF>{{112, 4, 200, 38}, {322, 23, 0, 0}, {0, 0, 0, 0}} << QRectF(112, 4, 200, 38);
        // This frame is empty but not null, and QRectF::united skips only null ones: counted in,
        // it would stretch the union to (0, 0, 50, 20).
        QTest::newRow("zero height ignored") << QList<QRectF>{{10, 10, 10, 10}, {0, 0, 50, 0}} << QRectF(10, 10, 10, 10);
        // Left 22 and top 4 are the smallest edges; right is max(312, 542) and bottom max(42,
        // 350), so the size is 520 × 346.
        QTest::newRow("pill and card")
            << QList<QRectF>{{112, 4, 200, 38}, {22, 50, 520, 300}} << QRectF(22, 4, 520, 346);
    }
    void unionOfNonEmptyFrames() {
        QFETCH(QList<QRectF>, frames);
        QFETCH(QRectF, drawn);
        QHash<QString, QRectF> map;
        for (int i = 0; i < frames.size(); ++i)
            map.insert(QString::number(i), frames[i]);
        QCOMPARE(DrawnFrames::unionOf(map), drawn);
    }

    void reportsChangesAndRemovals() {
        DrawnFrames frames;
        QList<std::pair<QRectF, QRectF>> reports;
        // The first rectangle is the union, the second the frame set under "pill".
        frames.report = [&](const QRectF& u, const QRectF& p) { reports.append({u, p}); };
        QVERIFY(frames.set("pill", QRectF(112, 4, 200, 38)));
        QVERIFY(!frames.set("pill", QRectF(112, 4, 200, 38)));  // the same frame: no report
        QVERIFY(frames.set("answer", QRectF(22, 50, 520, 300)));
        QCOMPARE(reports.size(), 2);
        QCOMPARE(reports.last().first, QRectF(22, 4, 520, 346));
        QCOMPARE(reports.last().second, QRectF(112, 4, 200, 38));
        QVERIFY(frames.set("answer", std::nullopt));  // the card leaves: the union shrinks
        QCOMPARE(reports.last().first, QRectF(112, 4, 200, 38));
        QVERIFY(!frames.set("answer", std::nullopt));  // already gone
        QVERIFY(frames.set("pill", std::nullopt));
        QCOMPARE(reports.last().first, QRectF());
        QCOMPARE(reports.last().second, QRectF());
        // Six calls of set(), four of them changes: the two that returned false reported nothing.
        QCOMPARE(reports.size(), 4);
    }
};

VELMO_TEST_CLASS(DrawnFramesTest)
#include "DrawnFramesTest.moc"
