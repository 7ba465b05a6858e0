#include <QTest>

#include "island/IslandFade.h"
#include "support/TestMain.h"

using namespace velmo;

class IslandFadeTest : public QObject {
    Q_OBJECT
private slots:
    void look_data() {
        QTest::addColumn<bool>("composited");
        QTest::addColumn<double>("presence");
        QTest::addColumn<double>("part");
        QTest::addColumn<double>("veil");
        // The compositor blends the fading part with the desktop.
        QTest::newRow("composited, gone") << true << 0.0 << 0.0 << 0.0;
        QTest::newRow("composited, coming") << true << 0.25 << 0.25 << 0.0;
        QTest::newRow("composited, there") << true << 1.0 << 1.0 << 0.0;
        // Without one the part is never half covered over the desktop: it fades against
        // its glass's colour.
        QTest::newRow("no compositor, gone") << false << 0.0 << 0.0 << 0.0;
        QTest::newRow("no compositor, first step") << false << 0.05 << 1.0 << 0.95;
        QTest::newRow("no compositor, half way") << false << 0.5 << 1.0 << 0.5;
        QTest::newRow("no compositor, there") << false << 1.0 << 1.0 << 0.0;
        // An easing that overshoots stays within the part's own colours.
        QTest::newRow("past there") << false << 1.2 << 1.0 << 0.0;
        QTest::newRow("below gone") << true << -0.1 << 0.0 << 0.0;
    }
    void look() {
        QFETCH(bool, composited);
        QFETCH(double, presence);
        QFETCH(double, part);
        QFETCH(double, veil);
        const IslandFade::Look got = IslandFade::look(composited, presence);
        QCOMPARE(got.part, part);
        QCOMPARE(got.veil, veil);
    }
};

VELMO_TEST_CLASS(IslandFadeTest)
#include "IslandFadeTest.moc"
