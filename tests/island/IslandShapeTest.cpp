#include <QTest>

#include "island/IslandShape.h"
#include "support/TestMain.h"

using namespace velmo;

class IslandShapeTest : public QObject {
    Q_OBJECT
private slots:
    void radiusByPart_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<double>("radius");
        QTest::newRow("pill is a capsule") << "pill" << QSizeF(140, 38) << 19.0;
        QTest::newRow("round button") << "open" << QSizeF(38, 38) << 19.0;
        QTest::newRow("trail") << "trail" << QSizeF(300, 30) << 15.0;
        QTest::newRow("chooser card") << "chooser" << QSizeF(520, 300) << 26.0;
        QTest::newRow("answer card") << "answer" << QSizeF(720, 120) << 26.0;
        QTest::newRow("history card") << "history" << QSizeF(400, 200) << 26.0;
        QTest::newRow("a card shrinking in") << "answer" << QSizeF(40, 30) << 15.0;
    }
    void radiusByPart() {
        QFETCH(QString, name);
        QFETCH(QSizeF, size);
        QFETCH(double, radius);
        QCOMPARE(IslandShape::radiusOf(name, size), radius);
    }

    void drawnIsEachPartInItsOutline() {
        const QHash<QString, QRectF> frames{{"pill", {134, 4, 140, 38}},
                                            {"open", {284, 4, 0, 0}},  // hidden buttons are 0 × 0
                                            {"chooser", {22, 50, 520, 300}}};
        const QRegion drawn = IslandShape::drawn(frames);
        // The pill's middle and its flat edges are in; its cut corners, the gap below it and
        // the sides beside it are not.
        QVERIFY(drawn.contains(QPoint(204, 23)));
        QVERIFY(drawn.contains(QPoint(204, 4)));
        QVERIFY(drawn.contains(QPoint(204, 41)));
        QVERIFY(!drawn.contains(QPoint(134, 4)));
        QVERIFY(!drawn.contains(QPoint(273, 41)));
        QVERIFY(!drawn.contains(QPoint(204, 46)));
        QVERIFY(!drawn.contains(QPoint(100, 23)));
        QVERIFY(!drawn.contains(QPoint(374, 23)));
        // The card: inside and along its edges, not in its corners.
        QVERIFY(drawn.contains(QPoint(282, 200)));
        QVERIFY(drawn.contains(QPoint(22, 200)));
        QVERIFY(drawn.contains(QPoint(541, 200)));
        QVERIFY(!drawn.contains(QPoint(23, 51)));
        QVERIFY(!drawn.contains(QPoint(540, 348)));
        // Nothing outside the union of the frames.
        QCOMPARE(drawn.boundingRect(), QRect(22, 4, 520, 346));
    }

    void inputJoinsThePillToItsButtons() {
        const QHash<QString, QRectF> frames{{"close", {86, 4, 38, 38}}, {"pill", {134, 4, 140, 38}}, {"open", {284, 4, 38, 38}}};
        const QRegion input = IslandShape::input(frames);
        // The 10 px gaps between the pill and its buttons take presses, so the pointer
        // crossing them stays on the island.
        QVERIFY(input.contains(QPoint(129, 23)));
        QVERIFY(input.contains(QPoint(279, 23)));
        QCOMPARE(input.boundingRect(), QRect(86, 4, 236, 38));
        QVERIFY(!IslandShape::drawn(frames).contains(QPoint(129, 23)));
        // A card takes presses in its corners too; it only draws inside its outline.
        const QHash<QString, QRectF> card{{"chooser", {22, 50, 520, 300}}};
        QVERIFY(IslandShape::input(card).contains(QPoint(23, 51)));
        QVERIFY(!IslandShape::drawn(card).contains(QPoint(23, 51)));
        QCOMPARE(IslandShape::input(card), QRegion(22, 50, 520, 300));
        // With the buttons hidden only the pill is left.
        const QHash<QString, QRectF> alone{{"close", {134, 23, 0, 0}}, {"pill", {134, 4, 140, 38}}, {"open", {274, 23, 0, 0}}};
        QCOMPARE(IslandShape::input(alone).boundingRect(), QRect(134, 4, 140, 38));
    }

    void popupsCountAsDrawn() {
        const QHash<QString, QRectF> frames{{"pill", {134, 4, 140, 38}}};
        const QList<IslandShape::Popup> popups{{{150, 50, 120.5, 30}}, {{0, 0, 0, 0}}};
        QCOMPARE(IslandShape::drawn(frames, popups).boundingRect(), QRect(134, 4, 140, 76));
        QVERIFY(IslandShape::input(frames, popups).contains(QPoint(270, 79)));
    }

    // A menu with rounded corners draws nothing in them: without a compositor the window
    // would show black there. It still takes presses in its whole rectangle.
    void aRoundedPopupDrawsInsideItsCorners() {
        const QList<IslandShape::Popup> menu{{{150, 50, 160, 80}, 10}};
        const QRegion drawn = IslandShape::drawn({}, menu);
        QCOMPARE(drawn.boundingRect(), QRect(150, 50, 160, 80));
        for (const QPoint corner : {QPoint(150, 50), QPoint(309, 50), QPoint(150, 129), QPoint(309, 129)})
            QVERIFY2(!drawn.contains(corner), qPrintable(QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y())));
        QVERIFY(drawn.contains(QPoint(160, 52)));
        QVERIFY(drawn.contains(QPoint(150, 90)));
        QVERIFY(drawn.contains(QPoint(230, 129)));
        QCOMPARE(IslandShape::input({}, menu), QRegion(150, 50, 160, 80));
    }

    void nothingDrawnIsEmpty() {
        QVERIFY(IslandShape::drawn({}).isEmpty());
        QVERIFY(IslandShape::input({{"pill", {0, 0, 0, 0}}}).isEmpty());
    }
};

VELMO_TEST_CLASS(IslandShapeTest)
#include "IslandShapeTest.moc"
