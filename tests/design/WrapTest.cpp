/*
 * Checks how children flow into rows, with a new row begun when the next child no longer fits. The
 * table calls Wrap::arrange directly with a spacing of 16 and compares the positions and the total
 * size. The last test goes through the QML item, which adds padding, a hidden child and sizes that
 * change later. There the layout may follow a change with a delay, so QTRY_COMPARE waits for one
 * value before plain comparisons read the others.
 */
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include "design/DesignTypes.h"
#include "design/Wrap.h"
#include "support/TestMain.h"

using namespace velmo;

using Arrangement = Wrap::Arrangement;
Q_DECLARE_METATYPE(Arrangement)

class WrapTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerDesignTypes(); }

    void arrange_data() {
        QTest::addColumn<QList<QSizeF>>("sizes");
        QTest::addColumn<double>("width");
        QTest::addColumn<QList<QPointF>>("positions");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<bool>("centred");
        QTest::newRow("no children") << QList<QSizeF>{} << 300.0 << QList<QPointF>{} << QSizeF(0, 0) << false;
        // The second child starts at 50 + 16 = 66 and the third at 66 + 60 + 16 = 142. Heights of
        // 10 and 14 in a row 20 high leave 5 and 3 above them.
        QTest::newRow("all on one row, centred in its height")
            << QList<QSizeF>{{50, 20}, {60, 10}, {40, 14}} << 300.0 << QList<QPointF>{{0, 0}, {66, 5}, {142, 3}}
            << QSizeF(182, 20) << false;
        // 100 + 16 + 84 is exactly 200, so a row may be filled to the limit. In the next case 85
        // makes it 201, and the second child moves down to 10 + 16 = 26.
        QTest::newRow("exactly fitting stays on the row")
            << QList<QSizeF>{{100, 10}, {84, 10}} << 200.0 << QList<QPointF>{{0, 0}, {116, 0}} << QSizeF(200, 10) << false;
        QTest::newRow("one point over starts a new row")
            << QList<QSizeF>{{100, 10}, {85, 12}} << 200.0 << QList<QPointF>{{0, 0}, {0, 26}} << QSizeF(100, 38) << false;
        QTest::newRow("three links, third wraps")
            << QList<QSizeF>{{120, 18}, {100, 18}, {110, 18}} << 260.0
            << QList<QPointF>{{0, 0}, {136, 0}, {0, 34}} << QSizeF(236, 52) << false;
        // The width decides where rows break but does not cap the result: the total size is 500
        // wide although 200 was given.
        QTest::newRow("over-wide child gets a row of its own")
            << QList<QSizeF>{{40, 10}, {500, 20}, {30, 10}} << 200.0
            << QList<QPointF>{{0, 0}, {0, 26}, {0, 62}} << QSizeF(500, 72) << false;
        QTest::newRow("over-wide first child is placed, not dropped")
            << QList<QSizeF>{{500, 20}} << 100.0 << QList<QPointF>{{0, 0}} << QSizeF(500, 20) << false;
        QTest::newRow("no width: one row")
            << QList<QSizeF>{{400, 10}, {400, 10}, {400, 10}} << Wrap::unlimited
            << QList<QPointF>{{0, 0}, {416, 0}, {832, 0}} << QSizeF(1232, 10) << false;
        QTest::newRow("zero width: every child its own row")
            << QList<QSizeF>{{10, 10}, {10, 10}} << 0.0 << QList<QPointF>{{0, 0}, {0, 26}} << QSizeF(10, 36) << false;
        // The first row is 120 + 16 + 100 = 236 wide and starts at (260 - 236) / 2 = 12; the lone
        // third child starts at (260 - 110) / 2 = 75. The reported size stays 236, without the
        // margins.
        QTest::newRow("centred: each row centred in the width")
            << QList<QSizeF>{{120, 18}, {100, 18}, {110, 18}} << 260.0
            << QList<QPointF>{{12, 0}, {148, 0}, {75, 34}} << QSizeF(236, 52) << true;
        QTest::newRow("centred without a width: under the widest row")
            << QList<QSizeF>{{120, 18}, {100, 18}} << Wrap::unlimited << QList<QPointF>{{0, 0}, {136, 0}}
            << QSizeF(236, 18) << true;
        // With a child wider than the given width, rows are centred in the widest row, here 500.
        // The first child lands at (500 - 40) / 2 = 230 and the wide one at 0; centring it in 200
        // would put it at -150.
        QTest::newRow("centred: an over-wide child from the left edge")
            << QList<QSizeF>{{40, 10}, {500, 20}} << 200.0 << QList<QPointF>{{230, 0}, {0, 26}} << QSizeF(500, 46)
            << true;
    }
    void arrange() {
        QFETCH(QList<QSizeF>, sizes);
        QFETCH(double, width);
        QFETCH(QList<QPointF>, positions);
        QFETCH(QSizeF, size);
        QFETCH(bool, centred);
        const Arrangement a = Wrap::arrange(sizes, width, 16, centred);
        QCOMPARE(a.positions, positions);
        QCOMPARE(a.size, size);
    }

    void itemPlacesItsChildrenAndHugsThem() {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Velmo.Design
            Item {
                property alias wrap: wrap
                property alias free: free
                Wrap {
                    id: wrap
                    width: 200
                    spacing: 16
                    topPadding: 4
                    Rectangle { implicitWidth: 100; implicitHeight: 10 }
                    Rectangle { implicitWidth: 90; implicitHeight: 20 }
                    Rectangle { implicitWidth: 60; implicitHeight: 20; visible: false }
                    Rectangle { implicitWidth: 50; implicitHeight: 10 }
                }
                Wrap {
                    id: free
                    spacing: 16
                    Rectangle { implicitWidth: 300; implicitHeight: 10 }
                    Rectangle { implicitWidth: 300; implicitHeight: 10 }
                }
            })",
                          QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto* wrap = root->property("wrap").value<QQuickItem*>();
        auto* free = root->property("free").value<QQuickItem*>();
        // 100 + 16 + 90 is over 200, so the second child begins a new row. The hidden one takes no
        // room, and the fourth follows at 90 + 16 = 106.
        QTRY_COMPARE(wrap->implicitHeight(), 4 + 20 + 16 + 10.0);
        // childItems() lists the hidden child as well, so the fourth one is kids[3].
        const auto kids = wrap->childItems();
        QCOMPARE(kids[0]->position(), QPointF(0, 4));
        QCOMPARE(kids[1]->position(), QPointF(0, 4 + 10 + 16));
        QCOMPARE(kids[3]->position(), QPointF(90 + 16, 4 + 10 + 16 + 5));
        QCOMPARE(wrap->implicitWidth(), 156.0);
        // Without a width of its own everything is on one row and the item is that wide.
        QTRY_COMPARE(free->implicitWidth(), 616.0);
        QCOMPARE(free->width(), 616.0);
        QCOMPARE(free->childItems()[1]->position(), QPointF(316, 0));
        // A child growing moves the others.
        kids[0]->setImplicitWidth(120);
        QTRY_COMPARE(kids[1]->position(), QPointF(0, 4 + 10 + 16));
        QCOMPARE(kids[3]->position(), QPointF(90 + 16, 4 + 10 + 16 + 5));
        // A child shrinking lets it move up a row.
        kids[1]->setImplicitWidth(40);
        // 120 + 16 + 40 is 176, so the first two now share a row, while the last child would bring
        // it to 242 and wraps. That row is now 20 high, which puts the first child, 10 high, 5
        // lower.
        QTRY_COMPARE(kids[1]->position(), QPointF(136, 4));
        QCOMPARE(kids[0]->position(), QPointF(0, 4 + 5));
        QCOMPARE(kids[3]->position(), QPointF(0, 4 + 20 + 16));
    }
};

VELMO_TEST_CLASS(WrapTest)
#include "WrapTest.moc"
