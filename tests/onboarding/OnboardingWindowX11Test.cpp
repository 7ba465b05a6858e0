// ctest-labels: x11, xcb, notion-keychain, linear-keychain, gdrive-keychain
// The guide's window on an X server with a window manager (the test session's Xvfb with
// openbox): its first place beside the island, a move by the user that it then keeps,
// its reuse, and its close.
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include "account/VelmoAccount.h"
#include "design/Motion.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/OnboardingWindowController.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "support/ConnectorViewsFixture.h"
#include "support/Patience.h"
#include "support/TestMain.h"

using namespace velmo;
using S = OnboardingStep;

namespace {

bool onX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb") &&
           !QStandardPaths::findExecutable("xdotool").isEmpty();
}

void xdotool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(30000);
}

}  // namespace

class OnboardingWindowX11Test : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ConnectorViewsFixture> fx_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<VelmoAccount> account_;
    std::unique_ptr<OnboardingModel> model_;
    std::unique_ptr<OnboardingWindowController> guide_;
    QRect island_;
    int islandShown_ = 0;

private slots:
    void init() {
        if (!onX11())
            QSKIP("needs Qt on the test session's X display and xdotool");
        Motion::shared().setForcedReduceMotion(true);
        fx_ = std::make_unique<test::ConnectorViewsFixture>();
        defaults_ = std::make_unique<UserDefaults>(fx_->folder() + "/guide.json");
        account_ = std::make_unique<VelmoAccount>(false, defaults_.get());
        VelmoAccount::useShared(account_.get());
        model_ = std::make_unique<OnboardingModel>(fx_->keeper(), OnboardingModelServices{[] { return true; }, {"velmo"}},
                                                   defaults_.get());
        // A shown island at the centre of the screen, just above where the centred window's
        // top would be.
        const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
        island_ = QRect(visible.center().x() - 100, visible.center().y() - 310 - 70, 200, 60);
        islandShown_ = 0;
        OnboardingWindowController::Hooks hooks;
        hooks.islandFrame = [this]() -> std::optional<QRect> { return island_; };
        hooks.showIsland = [this] { ++islandShown_; };
        hooks.reducesMotion = [] { return true; };
        guide_ = std::make_unique<OnboardingWindowController>(model_.get(), nullptr, hooks, Clock::system());
    }
    void cleanup() {
        guide_.reset();
        model_.reset();
        VelmoAccount::useShared(nullptr);
        account_.reset();
        defaults_.reset();
        fx_.reset();
        Motion::shared().setForcedReduceMotion(false);
    }

    void firstShowBesideTheIsland() {
        guide_->show(false, std::nullopt);
        QQuickWindow* w = guide_->window();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w, velmo::test::kPatienceMs));
        QCOMPARE(w->title(), QString("Velmo 시작하기"));
        QCOMPARE(w->size(), QSize(540, 620));
        // The centred window would meet the island: its top goes 12 below the island.
        QTRY_COMPARE(w->frameGeometry().top(), island_.y() + island_.height() + 12);
        QCOMPARE(guide_->home(), std::optional<QPoint>(w->framePosition()));
        QCOMPARE(model_->current(), S::welcome);
        QCOMPARE(islandShown_, 0);
    }

    // Once the user has moved the window, reaching a practice step shows the island and
    // leaves the window where the user put it.
    void aMoveByTheUserIsKept() {
        fx_->applyIndex(R"({"chunks":0,"refresh":{"state":"idle"},"sample":{"ready":true,"questions":[]}})");
        model_->go(S::listen);
        guide_->show(false, std::nullopt);
        QQuickWindow* w = guide_->window();
        QVERIFY(QTest::qWaitForWindowExposed(w, velmo::test::kPatienceMs));
        QTest::qWait(1000);  // past the window's own moves
        xdotool({"windowmove", QString::number(w->winId()), "60", "200"});
        QTRY_VERIFY(guide_->userPlaced());
        QTest::qWait(100);
        const QPoint placed = w->framePosition();
        model_->go(S::ask);
        QTRY_COMPARE(islandShown_, 1);
        QTest::qWait(200);
        QCOMPARE(w->framePosition(), placed);
    }

    // Without a move by the user, the practice steps put the window 28 above the foot of
    // the screen at home's x, and it comes back home afterwards.
    void stepsAsideAndBack() {
        fx_->applyIndex(R"({"chunks":0,"refresh":{"state":"idle"},"sample":{"ready":true,"questions":[]}})");
        model_->go(S::listen);
        guide_->show(false, std::nullopt);
        QQuickWindow* w = guide_->window();
        QVERIFY(QTest::qWaitForWindowExposed(w, velmo::test::kPatienceMs));
        const QPoint home = *guide_->home();
        model_->go(S::ask);
        const QRect visible = w->screen()->availableGeometry();
        QTRY_COMPARE(w->frameGeometry().bottom() + 1, visible.bottom() + 1 - 28);
        QCOMPARE(w->framePosition().x(), home.x());
        model_->go(S::done);
        QTRY_COMPARE(w->framePosition(), home);
        QVERIFY(!guide_->userPlaced());
    }

    // Opened first at a practice step: the place counts the window manager's frame, which
    // only exists once the window is mapped, so the frame's foot lands 28 above the screen's.
    void firstShowAtAPracticeStepCountsTheFrame() {
        fx_->applyIndex(R"({"chunks":0,"refresh":{"state":"idle"},"sample":{"ready":true,"questions":[]}})");
        model_->go(S::listen);
        model_->go(S::ask);
        guide_->show(false, std::nullopt);
        QQuickWindow* w = guide_->window();
        QVERIFY(QTest::qWaitForWindowExposed(w, velmo::test::kPatienceMs));
        const QRect visible = w->screen()->availableGeometry();
        QTRY_COMPARE_WITH_TIMEOUT(w->frameGeometry().bottom() + 1, visible.bottom() + 1 - 28, 20000);
        QVERIFY(w->frameMargins().top() > 0);
        QVERIFY(!guide_->userPlaced());
    }

    void closingAndShowingAgain() {
        guide_->show(false, std::nullopt);
        QQuickWindow* w = guide_->window();
        QVERIFY(QTest::qWaitForWindowExposed(w, velmo::test::kPatienceMs));
        const QPoint home = *guide_->home();
        QSignalSpy closed(guide_.get(), &OnboardingWindowController::closed);
        guide_->close();
        QTRY_VERIFY(!w->isVisible());
        QCOMPARE(closed.size(), 1);
        // The same window comes back where it was, without a new placement.
        guide_->show(false, S::account);
        QCOMPARE(guide_->window(), w);
        QVERIFY(QTest::qWaitForWindowExposed(w, velmo::test::kPatienceMs));
        QCOMPARE(*guide_->home(), home);
        QTRY_COMPARE(w->framePosition(), home);
    }
};

VELMO_TEST_CLASS(OnboardingWindowX11Test)
#include "OnboardingWindowX11Test.moc"
