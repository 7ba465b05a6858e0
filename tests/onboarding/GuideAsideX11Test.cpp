// ctest-labels: notion-keychain, linear-keychain, gdrive-keychain
// The guide aside on low screens (1366 × 768 and 1280 × 720, an X server of the test's own
// with openbox), with the real island showing the practice question's card at the top
// centre: the guide's whole frame stays clear of the island's and its heading shows, it
// grows again when the card is put away, and takes its own height again once back. Left
// with an answer on the island, the practice takes the answer along: the guide back home
// has its step bar clear of the island. Qt connects to one display for the life of a
// process, so the test runs itself again as a child on the private display.
#include <QGuiApplication>
#include <QJsonArray>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <functional>

#include "account/VelmoAccount.h"
#include "design/Motion.h"
#include "island/IslandController.h"
#include "island/IslandPanel.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/OnboardingWindowController.h"
#include "platform/Preferences.h"
#include "platform/UserDefaults.h"
#include "support/ConnectorViewsFixture.h"
#include "support/EngineConfigJson.h"
#include "support/MeetingFixture.h"
#include "support/PrivateDisplay.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;
using S = OnboardingStep;

namespace guide_aside {

constexpr int deadlineMs = 30000;
const char* const childFlag = "VELMO_GUIDE_ASIDE_CHILD";

QString text(const QRect& r) { return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

// Where the X server has the window's top left corner (xwininfo's answer; none when it
// does not know the window).
std::optional<QPoint> serverOrigin(const QWindow* window) {
    QProcess p;
    p.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window->winId())});
    p.waitForFinished(30000);
    const std::optional<QRect> r = PrivateDisplay::windowRect(QString::fromUtf8(p.readAllStandardOutput()));
    return r ? std::optional<QPoint>(r->topLeft()) : std::nullopt;
}

QQuickItem* find(QQuickItem* root, const char* name) {
    QList<QQuickItem*> items{root};
    while (!items.isEmpty()) {
        QQuickItem* at = items.takeFirst();
        if (at->objectName() == QLatin1String(name))
            return at;
        items += at->childItems();
    }
    return nullptr;
}

// The item's rectangle in its window.
QRectF inWindow(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

}  // namespace guide_aside

class GuideAsideX11Test : public QObject {
    Q_OBJECT

private slots:
    void onLowScreens_data() {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("1366 × 768") << QSize(1366, 768);
        QTest::newRow("1280 × 720") << QSize(1280, 720);
    }
    void onLowScreens() {
        if (qEnvironmentVariableIsSet(guide_aside::childFlag))
            QSKIP("the child runs onThisScreen only");
        for (const char* program : {"Xvfb", "openbox", "xprop", "xwininfo"})
            if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
                QSKIP("needs Xvfb, openbox, xprop and xwininfo");
        QFETCH(QSize, screen);
        PrivateDisplay display(screen);
        QVERIFY2(display.ready(), qPrintable(display.why()));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(guide_aside::childFlag), QStringLiteral("1"));
        env.insert(QStringLiteral("VELMO_TEST_QPA"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("VELMO_TEST_DISPLAY"), display.name());
        env.insert(QStringLiteral("VELMO_GUIDE_ASIDE_SCREEN"),
                   QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("GuideAsideX11Test"), QStringLiteral("onThisScreen")});
        QVERIFY(child.waitForStarted(10000));
        QVERIFY(child.waitForFinished(240000));
        const QString out = QString::fromUtf8(child.readAll());
        for (const QString& line : out.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("QINFO")))
                qInfo("%s", qPrintable(line.section(QLatin1String("() "), 1)));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(out));
        // The child did run its checks (it skips without the private display).
        QVERIFY2(out.contains(QLatin1String("PASS   : GuideAsideX11Test::onThisScreen()")), qPrintable(out));
    }

    // In the child, on the private display.
    void onThisScreen() {
        if (!qEnvironmentVariableIsSet(guide_aside::childFlag))
            QSKIP("run by onLowScreens on a screen of its own");
        QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
        const QList<QByteArray> wanted = qgetenv("VELMO_GUIDE_ASIDE_SCREEN").split('x');
        QCOMPARE(wanted.size(), 2);
        const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), QSize(wanted[0].toInt(), wanted[1].toInt()));

        Motion::shared().setForcedReduceMotion(true);
        ConnectorViewsFixture fx;
        UserDefaults defaults(fx.folder() + "/guide.json");
        VelmoAccount account(false, &defaults);
        VelmoAccount::useShared(&account);
        UserDefaults::standard().remove(Preferences::islandAnchor);

        // The island on a live meeting model whose engine answers the practice question.
        MeetingFixture f;
        f.server.on("GET", "/config", FakeHttpServer::Reply{200, engineConfig("ok")});
        f.server.on("POST", "/ask", reply({{"cards", QJsonArray{card("retry", 4)}}, {"shown", true}, {"low_confidence", false},
                                           {"best_p", 0.8}}));
        f.server.on("POST", "/answer", reply({{"answer", "세 번까지 다시 시도해요 [1]"}, {"cited", QJsonArray{4}}}));
        auto island = std::make_unique<IslandController>(f.model.get(), &f.clock, [](MeetingMode) {},
                                                         [](std::optional<QString>) {}, [] {});
        island->reducesMotion = [] { return true; };
        f.clock.advance(1000);

        OnboardingModelServices services{[] { return true; }, {"velmo"}};
        services.clock = &f.clock;
        auto model = std::make_unique<OnboardingModel>(fx.keeper(), std::move(services), &defaults);
        model->setMeeting(f.model.get());
        IslandController* ic = island.get();
        OnboardingWindowController::Hooks hooks;
        hooks.showIsland = [ic] { ic->show(); };
        hooks.islandFrame = [ic]() -> std::optional<QRect> {
            if (!ic->panel() || !ic->panel()->isVisible())
                return std::nullopt;
            return ic->panel()->frameGeometry();
        };
        hooks.islandWindow = [ic]() -> QWindow* { return ic->panel(); };
        hooks.reducesMotion = [] { return true; };
        auto guide = std::make_unique<OnboardingWindowController>(model.get(), nullptr, hooks, Clock::system());

        fx.applyIndex(R"({"chunks":0,"refresh":{"state":"idle"},"sample":{"ready":true,"questions":[
            {"text":"결제가 실패하면 몇 번 다시 시도해요?","use":"ask"}]}})");
        model->go(S::listen);
        model->go(S::ask);
        guide->show(false, std::nullopt);
        QQuickWindow* w = guide->window();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w, velmo::test::kPatienceMs));
        QVERIFY(QTest::qWaitForWindowExposed(island->panel(), velmo::test::kPatienceMs));

        // The practice question asked on the island: its card grows in on the meeting's clock.
        f.engine.ready(f.server.port());
        model->askOnIsland(QStringLiteral("결제가 실패하면 몇 번 다시 시도해요?"));
        QVERIFY(waitUntil([&] { return f.model->current() && f.model->current()->answerDone; }, guide_aside::deadlineMs));

        // The window manager's result: the island holding its whole card, and the guide's
        // frame clear of the island's frame, inside the screen, and still reaching the foot
        // of the screen (28 above it).
        QRect guideFrame, islandFrame;
        // Each look lets the island's sizing steps run: settled once the island's frame
        // stays as it was at the look before and the guide stands where the server has it,
        // at its place below the island's frame: 12 below it, or at its own height when that
        // clears it already.
        QRect before;
        const auto settled = [&](const std::function<bool()>& also) {
            f.clock.advance(200);
            islandFrame = island->panel()->frameGeometry();
            guideFrame = w->frameGeometry();
            const bool steady = islandFrame == before;
            before = islandFrame;
            const bool below = guideFrame.top() == islandFrame.bottom() + 1 + 12 ||
                               (w->height() == OnboardingWindowController::height && guideFrame.top() > islandFrame.bottom() + 12);
            return steady && island->size() == island->target() && w->frameMargins().top() > 0 &&
                   guide_aside::serverOrigin(w) == w->position() && below && !guideFrame.intersects(islandFrame) &&
                   visible.contains(guideFrame) && guideFrame.bottom() + 1 == visible.bottom() + 1 - 28 && also();
        };
        QVERIFY2(waitUntil([&] { return settled([&] { return islandFrame.height() > 120; }); }, guide_aside::deadlineMs),
                 qPrintable("guide " + guide_aside::text(guideFrame) + ", island " + guide_aside::text(islandFrame) +
                            (guide->userPlaced() ? ", taken for placed by the user" : "") + ", server " +
                            guide_aside::text(QRect(guide_aside::serverOrigin(w).value_or(QPoint(-1, -1)), QSize(1, 1))) +
                            ", Qt " + guide_aside::text(QRect(w->position(), QSize(1, 1)))));
        qInfo("guide %s, island %s", qPrintable(guide_aside::text(guideFrame)), qPrintable(guide_aside::text(islandFrame)));
        QVERIFY(!guide->userPlaced());

        // The heading shows whole in the window, in the part of the step that scrolls, and the
        // foot row's button too.
        QQuickItem* title = guide_aside::find(w->contentItem(), "practiceTitle");
        QQuickItem* scroll = guide_aside::find(w->contentItem(), "practiceScroll");
        QQuickItem* next = guide_aside::find(w->contentItem(), "continue");
        QVERIFY(title && scroll && next);
        QVERIFY(title->isVisible() && title->height() > 0);
        const QRectF shownArea = guide_aside::inWindow(scroll);
        QVERIFY2(shownArea.contains(guide_aside::inWindow(title)), "the heading is scrolled out of sight");
        QVERIFY(QRectF(0, 0, w->width(), w->height()).contains(shownArea));
        QVERIFY(QRectF(0, 0, w->width(), w->height()).contains(guide_aside::inWindow(next)));
        const int shortHeight = w->height();
        QVERIFY(shortHeight < OnboardingWindowController::height);

        // The card put away: the island shrinks to its pill and the guide, still clear of
        // it and at the foot of the screen, grows taller after it.
        f.model->close();
        const int cardHeight = islandFrame.height();
        QVERIFY2(waitUntil([&] { return settled([&] { return islandFrame.height() < cardHeight && w->height() > shortHeight; }); },
                           guide_aside::deadlineMs),
                 qPrintable("guide " + guide_aside::text(guideFrame) + ", island " + guide_aside::text(islandFrame)));
        qInfo("card put away: guide %s, island %s", qPrintable(guide_aside::text(guideFrame)),
              qPrintable(guide_aside::text(islandFrame)));

        // Back home at its own height. (Home is placed again for the frame once the window
        // manager has framed the window, beside the island as it was then.)
        model->go(S::done);
        QPoint home;
        QVERIFY2(waitUntil(
                     [&] {
                         home = *guide->home();
                         return w->framePosition() == home && guide_aside::serverOrigin(w) == w->position() &&
                                w->height() == OnboardingWindowController::height;
                     },
                     guide_aside::deadlineMs),
                 qPrintable(guide_aside::text(w->frameGeometry()) + " at " + QString::number(w->height()) +
                            " high, home " + guide_aside::text(QRect(home, QSize(1, 1)))));

        // The practice again: a question answered on the island, its card over the top of
        // the screen; then back a step. The answer goes with the practice, so the guide, home
        // at its own height, has its step bar, "뒤로" and "나중에" clear of the island.
        model->go(S::ask);
        QVERIFY(waitUntil([&] { return settled([] { return true; }); }, guide_aside::deadlineMs));
        const qsizetype asked = f.model->blocks().size();
        model->askOnIsland(QStringLiteral("결제가 실패하면 몇 번 다시 시도해요?"));
        QVERIFY(waitUntil(
            [&] {
                // (A taller card than the first: the guide may lie over its lowest part.)
                f.clock.advance(200);
                islandFrame = island->panel()->frameGeometry();
                guideFrame = w->frameGeometry();
                return f.model->blocks().size() > asked && f.model->current() && f.model->current()->answerDone &&
                       island->size() == island->target() && islandFrame.height() > 120;
            },
            guide_aside::deadlineMs));
        qInfo("answered again: guide %s, island %s", qPrintable(guide_aside::text(guideFrame)),
              qPrintable(guide_aside::text(islandFrame)));
        model->go(S::listen);
        QRect bar;
        QVERIFY2(waitUntil(
                     [&] {
                         f.clock.advance(200);
                         islandFrame = island->panel()->frameGeometry();
                         guideFrame = w->frameGeometry();
                         QQuickItem* dots = guide_aside::find(w->contentItem(), "dots");
                         QQuickItem* back = guide_aside::find(w->contentItem(), "backButton");
                         QQuickItem* later = guide_aside::find(w->contentItem(), "laterButton");
                         if (!dots || !back || !later)
                             return false;
                         bar = guide_aside::inWindow(dots).united(guide_aside::inWindow(back)).united(guide_aside::inWindow(later))
                                   .toAlignedRect()
                                   .translated(w->position());
                         return w->framePosition() == *guide->home() && guide_aside::serverOrigin(w) == w->position() &&
                                w->height() == OnboardingWindowController::height && island->size() == island->target() &&
                                !islandFrame.intersects(bar);
                     },
                     guide_aside::deadlineMs),
                 qPrintable("guide " + guide_aside::text(guideFrame) + ", its step bar " + guide_aside::text(bar) +
                            ", island " + guide_aside::text(islandFrame) +
                            (f.model->current() ? ", the answer still shown" : "")));
        qInfo("back a step: guide %s, island %s", qPrintable(guide_aside::text(guideFrame)),
              qPrintable(guide_aside::text(islandFrame)));
        QVERIFY(!f.model->current());

        // The user moves the guide to the top of the screen, where the card comes. The
        // practice again, a question answered on the island: the moved guide steps aside
        // too, at the user's x, its title bar, step dots, "뒤로" and "나중에" clear of the
        // island; back a step, it stands where the user put it, at its own height.
        QTest::qWait(int(OnboardingWindowController::ownMoveMs) + 200);
        const QPoint userPlace(w->framePosition().x() + 17, visible.top() + 5);
        w->setFramePosition(userPlace);
        QVERIFY2(waitUntil([&] { return guide->userPlaced() && w->framePosition() == userPlace; }, guide_aside::deadlineMs),
                 qPrintable(guide_aside::text(w->frameGeometry())));
        model->go(S::ask);
        const qsizetype askedBefore = f.model->blocks().size();
        model->askOnIsland(QStringLiteral("결제가 실패하면 몇 번 다시 시도해요?"));
        QRect top;
        QVERIFY2(waitUntil(
                     [&] {
                         f.clock.advance(200);
                         islandFrame = island->panel()->frameGeometry();
                         guideFrame = w->frameGeometry();
                         QQuickItem* dots = guide_aside::find(w->contentItem(), "dots");
                         QQuickItem* back = guide_aside::find(w->contentItem(), "backButton");
                         QQuickItem* later = guide_aside::find(w->contentItem(), "laterButton");
                         if (!dots || !back || !later)
                             return false;
                         // From the frame's top (its title bar) to the step bar's foot.
                         const QRect bar = guide_aside::inWindow(dots).united(guide_aside::inWindow(back))
                                               .united(guide_aside::inWindow(later))
                                               .toAlignedRect()
                                               .translated(w->position());
                         top = QRect(guideFrame.topLeft(), QPoint(guideFrame.right(), bar.bottom()));
                         return f.model->blocks().size() > askedBefore && f.model->current() &&
                                f.model->current()->answerDone && island->size() == island->target() &&
                                islandFrame.height() > 120 && guide_aside::serverOrigin(w) == w->position() &&
                                guideFrame.x() == userPlace.x() && !top.intersects(islandFrame) &&
                                visible.contains(guideFrame);
                     },
                     guide_aside::deadlineMs),
                 qPrintable("moved guide " + guide_aside::text(guideFrame) + ", its top " + guide_aside::text(top) +
                            ", island " + guide_aside::text(islandFrame)));
        qInfo("moved and aside: guide %s, island %s", qPrintable(guide_aside::text(guideFrame)),
              qPrintable(guide_aside::text(islandFrame)));
        model->go(S::listen);
        QVERIFY2(waitUntil(
                     [&] {
                         return w->framePosition() == userPlace && guide_aside::serverOrigin(w) == w->position() &&
                                w->height() == OnboardingWindowController::height;
                     },
                     guide_aside::deadlineMs),
                 qPrintable(guide_aside::text(w->frameGeometry()) + " at " + QString::number(w->height()) + " high"));

        guide.reset();
        model.reset();
        island->hide();
        island.reset();
        VelmoAccount::useShared(nullptr);
        UserDefaults::standard().remove(Preferences::islandAnchor);
        Motion::shared().setForcedReduceMotion(false);
    }
};

VELMO_TEST_CLASS(GuideAsideX11Test)
#include "GuideAsideX11Test.moc"
