/*
 * Checks the rules for source chips: where a chip's menu goes, which card is previewed, how
 * hovering changes that, and the texts and actions a card offers. The rules are called with plain
 * rectangles, flags and cards, so no window is needed. Hover is handed around as an optional card
 * id: afterLeave decides whether it survives a leave, and previewed turns it into an index.
 */
#include <QTest>

#include "island/SourceChipRules.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {
QList<Card> threeCards() {
    QList<Card> out;
    for (const char* id : {"a", "b", "c"}) {
        Card c;
        c.id = id;
        out.append(c);
    }
    return out;
}
}  // namespace

class SourceChipRulesTest : public QObject {
    Q_OBJECT
private slots:
    // The island's card in a window that ends 22 below it: a chip's menu (160 x 96) below
    // the chip when it fits, else beside it; where neither place has the room, cut to the
    // taller of them (it scrolls). Never over the chip or the sentences above the chips
    // (which end at y 100), never past the room, where it would be pushed up over them.
    void menuPlace_data() {
        QTest::addColumn<QRectF>("chip");
        QTest::addColumn<QSizeF>("menu");
        QTest::addColumn<QRectF>("room");
        QTest::addColumn<QRectF>("box");
        const QSizeF menu(160, 96);
        // The chip ends at 110 + 28 = 138 and the menu starts 4 below it, at 142.
        QTest::newRow("room below: below, left edges aligned")
            << QRectF(30, 110, 120, 28) << menu << QRectF(8, 8, 600, 400) << QRectF(30, 142, 160, 96);
        // The room's right edge is 8 + 600 = 608, so the menu's left moves from 500 to 608 − 160 =
        // 448.
        QTest::newRow("room below, near the right edge: moved in")
            << QRectF(500, 110, 120, 28) << menu << QRectF(8, 8, 600, 400) << QRectF(448, 142, 160, 96);
        // The room ends at 238, which is just 142 + 96. One less, in the next row, sends the menu
        // beside the chip at 30 + 120 + 4 = 154.
        QTest::newRow("exactly the room below")
            << QRectF(30, 110, 120, 28) << menu << QRectF(8, 8, 600, 230) << QRectF(30, 142, 160, 96);
        QTest::newRow("one short below: on the right, level with the chip")
            << QRectF(30, 110, 120, 28) << menu << QRectF(8, 8, 600, 229) << QRectF(154, 110, 160, 96);
        // On the right the menu would end at 524 + 160 = 684, past 608. On the left it starts at
        // 400 − 4 − 160 = 236.
        QTest::newRow("no room below, none on the right: on the left")
            << QRectF(400, 110, 120, 28) << menu << QRectF(8, 8, 600, 200) << QRectF(236, 110, 160, 96);
        // Level with the chip it would end at 246, past the room's 238, so its top rises to 238 −
        // 96 = 142.
        QTest::newRow("beside, raised to the room's bottom")
            << QRectF(30, 150, 120, 28) << menu << QRectF(8, 8, 600, 230) << QRectF(154, 142, 160, 96);
        // The room ends at 188, so full height would need a top of 92, above the sentences' end at
        // 100. It starts at 100 with 88 left, which beats the 46 left below the chip.
        QTest::newRow("beside would reach the sentences: beside from them down, cut")
            << QRectF(30, 110, 120, 28) << menu << QRectF(8, 8, 600, 180) << QRectF(154, 100, 160, 88);
        QTest::newRow("on the left would reach the sentences: on the left from them down, cut")
            << QRectF(400, 110, 200, 28) << menu << QRectF(8, 8, 600, 180) << QRectF(236, 100, 160, 88);
        // The chip leaves too little width on both sides, so the menu stays below and gets 208 −
        // 142 = 66.
        QTest::newRow("no room beside on either side: below the chip, cut to the room")
            << QRectF(20, 110, 560, 28) << menu << QRectF(8, 8, 600, 200) << QRectF(20, 142, 160, 66);
        // The room ends at 138, before the menu's top at 142, so the height is held at 0 and does
        // not go negative.
        QTest::newRow("no room beside, none below: nothing shown")
            << QRectF(20, 110, 560, 28) << menu << QRectF(8, 8, 600, 130) << QRectF(20, 142, 160, 0);
        QTest::newRow("a room narrower than the menu: from its left edge")
            << QRectF(20, 110, 60, 28) << menu << QRectF(8, 8, 100, 400) << QRectF(8, 142, 160, 96);
    }
    void menuPlace() {
        QFETCH(QRectF, chip);
        QFETCH(QSizeF, menu);
        QFETCH(QRectF, room);
        QFETCH(QRectF, box);
        const double above = 100;
        const QRectF got = SourceChipRules::menuPlace(chip, menu, room, above);
        QCOMPARE(got, box);
        // These checks state the rules apart from the exact boxes, so a new row with a mistaken
        // expected box can still fail here.
        QVERIFY(!got.intersects(chip));
        QVERIFY(got.top() >= above);
        // A menu wider than the room cannot fit inside it, and the box of height 0 starts below
        // the room, so both are exempt.
        if (menu.width() <= room.width())
            QVERIFY(room.contains(got) || got.height() == 0);
    }

    void previewed_data() {
        // Matches the cards by position: the third flag belongs to card "c". An index of -1 stands
        // for no preview.
        QTest::addColumn<QList<bool>>("quiet");
        QTest::addColumn<QString>("hovered");
        QTest::addColumn<bool>("large");
        QTest::addColumn<int>("index");
        QTest::newRow("normal, nothing hovered: none") << QList<bool>{false, false, false} << "" << false << -1;
        QTest::newRow("normal, hovered") << QList<bool>{false, false, false} << "b" << false << 1;
        // Without a hover, the large size takes the first card that is not quiet, here index 2.
        QTest::newRow("large: first cited") << QList<bool>{true, true, false} << "" << true << 2;
        // Card "a" is quiet, yet hovering it is enough to preview it.
        QTest::newRow("large: hover wins") << QList<bool>{true, true, false} << "a" << true << 0;
        QTest::newRow("large: all quiet, the first") << QList<bool>{true, true, true} << "" << true << 0;
        // An id that matches no card must give no preview, not a stale index.
        QTest::newRow("hovered card gone") << QList<bool>{false, false, false} << "zz" << false << -1;
    }
    void previewed() {
        QFETCH(QList<bool>, quiet);
        QFETCH(QString, hovered);
        QFETCH(bool, large);
        QFETCH(int, index);
        const auto got = SourceChipRules::previewed(threeCards(), quiet,
                                                    hovered.isEmpty() ? std::nullopt : std::optional<QString>(hovered), large);
        QCOMPARE(got.value_or(-1), index);
    }

    void opacity() {
        // Only the first flag set without the second dims the chip; setting the second as well
        // brings it back to full.
        QCOMPARE(SourceChipRules::opacity(true, false), 0.5);
        QCOMPARE(SourceChipRules::opacity(true, true), 1.0);
        QCOMPARE(SourceChipRules::opacity(false, false), 1.0);
    }

    // Chip 1's leave arriving after chip 2's enter keeps chip 2.
    void hoverKeptWhenLeavingAnOlderChip() {
        // The hover is cleared only if the chip being left is the one it holds, so the order of
        // the two events does not matter.
        QCOMPARE(SourceChipRules::afterLeave(QString("b"), "a"), std::optional<QString>("b"));
        QCOMPARE(SourceChipRules::afterLeave(QString("b"), "b"), std::nullopt);
        QCOMPARE(SourceChipRules::afterLeave(std::nullopt, "b"), std::nullopt);
    }

    void texts() {
        Card linear;
        linear.kind = "linear";
        linear.source = "linear";
        linear.path = "linear/ENG-12";
        linear.lineStart = 3;
        // Without a byline the path stands in. The location adds the line number to it, the
        // tooltip does not.
        QCOMPARE(SourceChipRules::tooltip(linear), "linear/ENG-12 · 누르면 Linear에서 열어요");
        QCOMPARE(SourceChipRules::location(linear), "linear/ENG-12:3");
        QCOMPARE(SourceChipRules::openTitle(linear), "Linear에서 열기");
        QVERIFY(!SourceChipRules::hasFileActions(linear));
        // A byline replaces the path in both texts, and the line number goes with it.
        linear.byline = "엔지니어링 · 민지";
        QCOMPARE(SourceChipRules::tooltip(linear), "엔지니어링 · 민지 · 누르면 Linear에서 열어요");
        QCOMPARE(SourceChipRules::location(linear), "엔지니어링 · 민지");
        Card code;
        code.kind = "code";
        QVERIFY(SourceChipRules::hasFileActions(code));
        code.kind = "docs";
        QVERIFY(SourceChipRules::hasFileActions(code));
    }

    void staggeredEntrance() {
        QCOMPARE(SourceChipRules::entranceDelayMs(0), 0);
        // 385 over 11 steps is 35 ms for each chip, with the first starting at once.
        QCOMPARE(SourceChipRules::entranceDelayMs(11), 385);
    }
};

VELMO_TEST_CLASS(SourceChipRulesTest)
#include "SourceChipRulesTest.moc"
