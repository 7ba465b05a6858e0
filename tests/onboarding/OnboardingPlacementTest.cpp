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
};

VELMO_TEST_CLASS(OnboardingPlacementTest)
#include "OnboardingPlacementTest.moc"
