// When a scene counts as still: it waits for every animation that ends, and takes what
// animates without end (a loop forever, a group holding one at any depth, an animator
// looping forever, a frame-by-frame animation) as it stands at the grab. An animation no
// object of the window names keeps it waiting only while it changes what shows.
#include <cmath>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QVariantAnimation>
#include <memory>

#include "AnimationWatch.h"
#include "SceneReadiness.h"
#include "support/TestMain.h"

using velmo::gallery::AnimationWatch;
using velmo::gallery::SceneReadiness;

namespace {

const QUrl fixtureUrl(QStringLiteral("qrc:/test/Fixture.qml"));

// A small scene: a square holding `animations`.
QByteArray fixture(const QString& animations) {
    return QStringLiteral("import QtQuick\nRectangle {\n    id: box\n    width: 120; height: 80; color: \"#3A6EA5\"\n"
                          "    Rectangle { id: dot; width: 10; height: 10; color: \"white\" }\n%1\n}\n")
        .arg(animations)
        .toUtf8();
}

// An hour: a finite animation that is surely still running when looked at.
const QString hour = QStringLiteral("3600000");

// The fixture holding `animations`, in a view of its own not yet shown; none when it does
// not build.
std::unique_ptr<QQuickView> viewOf(QQmlEngine& engine, const QString& animations) {
    QQmlComponent component(&engine);
    component.setData(fixture(animations), fixtureUrl);
    std::unique_ptr<QObject> root(component.create());
    if (!root) {
        qWarning() << component.errorString();
        return nullptr;
    }
    auto view = std::make_unique<QQuickView>(&engine, nullptr);
    view->setContent(fixtureUrl, &component, root.release());
    view->resize(120, 80);
    return view;
}

// Shows `view` and waits for its first frame.
bool shownAndDrawn(QQuickView& view) {
    int frames = 0;
    const QMetaObject::Connection counting = QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] { ++frames; });
    view.show();
    const bool drawn = QTest::qWaitFor([&] { return frames > 0; }, 20'000);
    QObject::disconnect(counting);
    return drawn;
}

}  // namespace

class SceneReadinessTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void waitsForWhatEnds_data() {
        QTest::addColumn<QString>("animations");
        QTest::addColumn<QString>("waitsFor");  // empty: the scene is ready
        const QString pulse = QStringLiteral(
            "NumberAnimation { target: dot; property: \"opacity\"; from: 1; to: 0.2; duration: 400; loops: Animation.Infinite }");
        const QString slow = QStringLiteral("NumberAnimation { target: dot; property: \"x\"; to: 100; duration: %1 }").arg(hour);
        QTest::newRow("finite") << QStringLiteral("NumberAnimation on opacity { from: 1; to: 0.5; duration: %1 }").arg(hour)
                                << QStringLiteral("QQuickNumberAnimation in Fixture.qml runs");
        QTest::newRow("finite group")
            << QStringLiteral("SequentialAnimation { running: true; PauseAnimation { duration: 10 } %1 }").arg(slow)
            << QStringLiteral("QQuickSequentialAnimation in Fixture.qml runs");
        QTest::newRow("endless") << QStringLiteral("SequentialAnimation { running: true; loops: Animation.Infinite; %1 }").arg(slow)
                                 << QString();
        QTest::newRow("endless loop")
            << QStringLiteral("NumberAnimation on opacity { from: 1; to: 0.5; duration: 400; loops: Animation.Infinite }")
            << QString();
        QTest::newRow("endless in a sequential in a parallel")
            << QStringLiteral("ParallelAnimation { running: true; %1\n"
                              "    SequentialAnimation { PauseAnimation { duration: 50 } %2 } }")
                   .arg(slow, pulse)
            << QString();
        QTest::newRow("endless animator")
            << QStringLiteral("OpacityAnimator { target: dot; from: 1; to: 0.2; duration: 400; loops: Animation.Infinite; "
                              "running: true }")
            << QString();
        QTest::newRow("finite animator")
            << QStringLiteral("OpacityAnimator { target: dot; from: 1; to: 0.2; duration: %1; running: true }").arg(hour)
            << QStringLiteral("QQuickOpacityAnimator in Fixture.qml runs");
        QTest::newRow("frame by frame") << QStringLiteral("FrameAnimation { running: true }") << QString();
        // What animates without end hides nothing else that runs.
        QTest::newRow("finite beside endless")
            << QStringLiteral("SequentialAnimation { running: true; %1 }\n"
                              "NumberAnimation { target: box; property: \"opacity\"; to: 0.5; duration: %2; running: true }")
                   .arg(pulse, hour)
            << QStringLiteral("QQuickNumberAnimation in Fixture.qml runs");
    }
    void waitsForWhatEnds() {
        QFETCH(QString, animations);
        QFETCH(QString, waitsFor);
        const AnimationWatch watch;
        QQmlEngine engine;
        const std::unique_ptr<QQuickView> view = viewOf(engine, animations);
        QVERIFY(view);
        SceneReadiness readiness(view.get(), fixtureUrl, {}, &watch);
        QVERIFY(shownAndDrawn(*view));
        if (waitsFor.isEmpty())
            QCOMPARE(readiness.wait(20'000), QString());
        else
            QCOMPARE(readiness.pending(), waitsFor);
    }

    // The toolkit runs animations of its own that no object of the window names; one that
    // draws nothing leaves the picture still, one that moves something does not.
    void unnamedAnimationCountsWhileItDraws_data() {
        QTest::addColumn<bool>("moves");
        QTest::addColumn<QString>("waitsFor");
        QTest::newRow("draws nothing") << false << QString();
        QTest::newRow("moves the dot") << true << QStringLiteral("an animation runs");
    }
    void unnamedAnimationCountsWhileItDraws() {
        QFETCH(bool, moves);
        QFETCH(QString, waitsFor);
        const AnimationWatch watch;
        QQmlEngine engine;
        const std::unique_ptr<QQuickView> view = viewOf(engine, {});
        QVERIFY(view);
        QQuickItem* dot = view->rootObject()->childItems().value(0);
        QVERIFY(dot);
        SceneReadiness readiness(view.get(), fixtureUrl, {}, &watch);
        QVERIFY(shownAndDrawn(*view));
        QVariantAnimation animation;
        animation.setStartValue(0.0);
        animation.setEndValue(100.0);
        animation.setDuration(hour.toInt());
        if (moves)
            connect(&animation, &QVariantAnimation::valueChanged, dot,
                    [dot](const QVariant& v) { dot->setX(std::fmod(v.toDouble() * 1000, 100)); });
        animation.start();
        // Long enough for a still picture to count as still, however loaded the machine.
        const QString why = readiness.wait(moves ? 3'000 : 20'000);
        QCOMPARE(why, waitsFor);
        QVERIFY(animation.state() == QAbstractAnimation::Running);
    }
};

VELMO_TEST_CLASS(SceneReadinessTest)
#include "SceneReadinessTest.moc"
