#include <QTest>

#include "onboarding/OnboardingPlacement.h"
#include "support/TestMain.h"

using namespace velmo;

// A 1440 × 900 screen with a 25-high bar on top, the island at the top centre, and the
// guide's window as centring put it.
class OnboardingPlacementTest : public QObject {
    Q_OBJECT
    const QRect visible{0, 25, 1440, 875};
    const QRect island{620, 31, 200, 60};
    const QRect centred{450, 30, 540, 620};

private slots:
    void firstPlacement_data() {
        QTest::addColumn<QRect>("centred");
        QTest::addColumn<bool>("hasIsland");
        QTest::addColumn<QRect>("visible");  // null: no screen
        QTest::addColumn<QPoint>("origin");
        QTest::newRow("below the island") << centred << true << visible << QPoint(450, 103);
        QTest::newRow("bottom kept 8 above the visible bottom")
            << centred << true << QRect(0, 25, 1440, 675) << QPoint(450, 72);
        QTest::newRow("never higher than centred")
            << QRect(450, 120, 540, 620) << true << QRect(0, 25, 1440, 600) << QPoint(450, 120);
        QTest::newRow("no island: stays centred") << centred << false << visible << QPoint(450, 30);
        QTest::newRow("13 below the island: stays") << QRect(450, 104, 540, 620) << true << visible << QPoint(450, 104);
        QTest::newRow("12 below the island: moves") << QRect(450, 102, 540, 620) << true << visible << QPoint(450, 103);
        QTest::newRow("beside the island, farther than 12") << QRect(0, 30, 600, 620) << true << visible << QPoint(0, 30);
        QTest::newRow("no screen: no lower bound") << centred << true << QRect() << QPoint(450, 103);
        QTest::newRow("no screen, short: still below") << QRect(450, 30, 540, 900) << true << QRect() << QPoint(450, 103);
    }
    void firstPlacement() {
        QFETCH(QRect, centred);
        QFETCH(bool, hasIsland);
        QFETCH(QRect, visible);
        QFETCH(QPoint, origin);
        const std::optional<QRect> i = hasIsland ? std::optional<QRect>(island) : std::nullopt;
        const std::optional<QRect> v = visible.isNull() ? std::nullopt : std::optional<QRect>(visible);
        QCOMPARE(OnboardingPlacement::first(centred, i, v), origin);
    }

    void stepAsideAndBack() {
        const QSize size(540, 620);
        const QPoint home(450, 103);
        QCOMPARE(OnboardingPlacement::target(true, size, home, visible), QPoint(450, 252));
        QCOMPARE(OnboardingPlacement::target(false, size, home, visible), home);
        // Without a home the centre of the visible frame stands in.
        QCOMPARE(OnboardingPlacement::target(true, size, std::nullopt, visible), QPoint(450, 252));
        QCOMPARE(OnboardingPlacement::target(false, size, std::nullopt, visible), QPoint(450, 152));
        QCOMPARE(OnboardingPlacement::centred(size, visible), QPoint(450, 152));
    }

    // Aside on screens of their own (no bar), a frame 540 wide and 644 high (its 620 and a
    // title bar of 24) at the centre's x, the island at the top centre showing a card of
    // the given height (0: no island), and a least height of 400.
    void asideBelowTheCard_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<int>("card");
        QTest::addColumn<QRect>("frame");
        QTest::newRow("1366 × 768, the card to 196: below it, shorter")
            << QSize(1366, 768) << 188 << QRect(413, 208, 540, 532);
        QTest::newRow("1280 × 720, the card to 196") << QSize(1280, 720) << 188 << QRect(370, 208, 540, 484);
        QTest::newRow("1280 × 720, the card grown to 380: the least, over its foot")
            << QSize(1280, 720) << 372 << QRect(370, 292, 540, 400);
        QTest::newRow("1280 × 720, the card shrunk to the pill: a little shorter")
            << QSize(1280, 720) << 44 << QRect(370, 64, 540, 628);
        QTest::newRow("1280 × 720, no island: its own height") << QSize(1280, 720) << 0 << QRect(370, 48, 540, 644);
        QTest::newRow("1366 × 768, no island") << QSize(1366, 768) << 0 << QRect(413, 96, 540, 644);
        QTest::newRow("1920 × 1080, the card to 196: clear already")
            << QSize(1920, 1080) << 188 << QRect(690, 408, 540, 644);
        QTest::newRow("1920 × 1080, the card's foot 12 above the window: clear")
            << QSize(1920, 1080) << 388 << QRect(690, 408, 540, 644);
        QTest::newRow("1920 × 1080, 11 above: shorter")
            << QSize(1920, 1080) << 389 << QRect(690, 409, 540, 643);
        QTest::newRow("1280 × 1024, the card to 196: clear") << QSize(1280, 1024) << 188 << QRect(370, 352, 540, 644);
        QTest::newRow("1280 × 1024, the card to 408") << QSize(1280, 1024) << 400 << QRect(370, 420, 540, 576);
    }
    void asideBelowTheCard() {
        QFETCH(QSize, screen);
        QFETCH(int, card);
        QFETCH(QRect, frame);
        const QRect v(QPoint(0, 0), screen);
        const QSize size(540, 644);
        const QPoint home = OnboardingPlacement::centred(size, v);
        const std::optional<QRect> island =
            card > 0 ? std::optional<QRect>(QRect((screen.width() - 400) / 2, 8, 400, card)) : std::nullopt;
        QCOMPARE(OnboardingPlacement::aside(size, home, v, island, 400), frame);
        // Where the window stands aside at its own height.
        if (frame.height() == size.height())
            QCOMPARE(frame.topLeft(), OnboardingPlacement::target(true, size, home, v));
    }

    void asideBesideTheIslandOrLeast() {
        const QRect v(0, 0, 1920, 1080);
        const QSize size(540, 644);
        // An island on the left, 12 from the window's side: its own height.
        QCOMPARE(OnboardingPlacement::aside(size, QPoint(690, 218), v, QRect(100, 8, 578, 700), 400),
                 QRect(690, 408, 540, 644));
        // 11 from its side: within the gap, shorter down to the least.
        QCOMPARE(OnboardingPlacement::aside(size, QPoint(690, 218), v, QRect(100, 8, 579, 700), 400),
                 QRect(690, 652, 540, 400));
        // A least above the frame's own height: its own height, over the card.
        QCOMPARE(OnboardingPlacement::aside(size, QPoint(690, 218), v, QRect(760, 8, 400, 700), 700),
                 QRect(690, 408, 540, 644));
        // No home: the centre's x.
        QCOMPARE(OnboardingPlacement::aside(size, std::nullopt, QRect(0, 0, 1280, 720), QRect(440, 8, 400, 188), 400),
                 QRect(370, 208, 540, 484));
    }
};

VELMO_TEST_CLASS(OnboardingPlacementTest)
#include "OnboardingPlacementTest.moc"
