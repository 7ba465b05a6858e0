// ctest-labels: notion-keychain, linear-keychain, gdrive-keychain
// The guide's page offscreen over the real guide model, the account against the fake
// account server and the index keeper on a scripted engine.
#include <QFont>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include "account/AccountTypes.h"
#include "account/MemoryTokenStore.h"
#include "account/SessionStore.h"
#include "account/VelmoAccount.h"
#include "design/DesignTypes.h"
#include "design/KeyText.h"
#include "design/Motion.h"
#include "design/ScaledFont.h"
#include "design/TextScale.h"
#include "onboarding/OnboardingActions.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/OnboardingPages.h"
#include "onboarding/OnboardingStore.h"
#include "onboarding/OnboardingTypes.h"
#include "platform/Preferences.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"
#include "support/ConnectorViewsFixture.h"
#include "support/FakeAccountServer.h"
#include "support/QuickStage.h"
#include "support/TestMain.h"

using namespace velmo;
using S = OnboardingStep;
using Reply = test::FakeHttpServer::Reply;

namespace {

const std::string practiceReady = R"({"chunks":0,"refresh":{"state":"idle"},"sample":{"ready":true,"questions":[]}})";

// The page in its window, over a model of its own.
struct Guide {
    explicit Guide(IndexKeeper* keeper, UserDefaults* defaults) {
        registerDesignTypes();
        registerOnboardingTypes();
        model = std::make_unique<OnboardingModel>(keeper, OnboardingModelServices{[] { return true; }, {"velmo"}}, defaults);
        actions.onStepAside = [this](bool aside) { asides << aside; };
        actions.onOpenMain = [this] { calls << "openMain"; };
        actions.onClose = [this] { calls << "close"; };
    }
    void load() {
        stage = std::make_unique<test::QuickStage>(
            "import QtQuick\nimport Velmo.Onboarding\nOnboardingView {}\n",
            QVariantMap{{"model", QVariant::fromValue<QObject*>(model.get())},
                        {"actions", QVariant::fromValue<QObject*>(&actions)}},
            QSize(540, 620));
    }
    QQuickItem* named(const QString& name) const {
        const QList<QQuickItem*> all = stage->itemsNamed(name);
        return all.isEmpty() ? nullptr : all.first();
    }
    bool shows(const QString& name) const {
        QQuickItem* item = named(name);
        return item && item->isVisible();
    }
    OnboardingPages* pages() const { return stage->root()->property("pages").value<OnboardingPages*>(); }
    void settle() { QTest::qWait(20); }

    std::unique_ptr<OnboardingModel> model;
    OnboardingActions actions;
    QList<bool> asides;
    QStringList calls;
    std::unique_ptr<test::QuickStage> stage;
};

}  // namespace

class OnboardingViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ConnectorViewsFixture> fx_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<test::FakeAccountServer> server_;
    std::unique_ptr<VelmoAccount> account_;
    MemoryTokenStore tokens_;
    RecordingUrlOpener opener_;

    void signIn(const char* status) {
        const std::string record = test::FakeAccountServer::record(status, 0, 10);
        server_->onExchange(Reply{200, test::FakeAccountServer::exchangeReply("session-1", record)});
        server_->onMe(Reply{200, record});
        account_->signIn(ASignInWith::google);
        const QString state = QUrlQuery(opener_.opened.last()).queryItemValue("state");
        account_->handleCallback(QUrl("velmo://auth?state=" + state + "&code=c1"));
        QTRY_VERIFY(account_->signedIn() && !account_->phase().isSigningIn());
    }

private slots:
    void init() {
        registerAccountTypes();
        Motion::shared().setForcedReduceMotion(true);
        fx_ = std::make_unique<test::ConnectorViewsFixture>();
        defaults_ = std::make_unique<UserDefaults>(fx_->folder() + "/guide.json");
        server_ = std::make_unique<test::FakeAccountServer>();
        server_->onMe(Reply{500, ""});
        SessionStore::install(&tokens_);
        UrlOpener::install(&opener_);
        account_ = std::make_unique<VelmoAccount>(false, defaults_.get());
        account_->server = AccountServer(server_->base());
        VelmoAccount::useShared(account_.get());
    }
    void cleanup() {
        VelmoAccount::useShared(nullptr);
        account_.reset();
        UrlOpener::install(nullptr);
        SessionStore::install(nullptr);
        server_.reset();
        defaults_.reset();
        TextScale::create(nullptr, nullptr)->follow(nullptr);
        fx_.reset();
        Motion::shared().setForcedReduceMotion(false);
    }

    // ---- the page's decisions ------------------------------------------------------------

    void decisions() {
        using F = OnboardingPages::AccountForm;
        QCOMPARE(OnboardingPages::barLabel(6, 2), QString("6단계 중 2단계"));
        QCOMPARE(OnboardingPages::position({S::account, S::sources, S::done}, S::sources), 2);
        QCOMPARE(OnboardingPages::position({S::account, S::sources, S::done}, S::welcome), 1);
        QCOMPARE(OnboardingPages::accountForm(false, AccountPhase::idle()), F::buttons);
        QCOMPARE(OnboardingPages::accountForm(false, AccountPhase::failed("x")), F::failed);
        QCOMPARE(OnboardingPages::accountForm(false, AccountPhase::signingIn()), F::card);
        QCOMPARE(OnboardingPages::accountForm(true, AccountPhase::failed("x")), F::card);
        QCOMPARE(OnboardingPages::accountLine(false, "minsu@acme.co.kr"), QString("로그인했어요 · minsu@acme.co.kr"));
        QCOMPARE(OnboardingPages::accountLine(false, ""), QString("로그인했어요"));
        QCOMPARE(OnboardingPages::accountLine(true, "minsu@acme.co.kr"), QString("로그인했어요 · 승인을 기다리고 있어요"));
        QCOMPARE(OnboardingPages::signingInLine(ASignInWith::github), QString("GitHub 창에서 계정을 골라 주세요"));

        using G = OnboardingPages::GitHubTile;
        const std::optional<QString> none;
        QCOMPARE(OnboardingPages::githubTile(false, "acme/api", "x", "minsu"), G::connect);
        QCOMPARE(OnboardingPages::githubTile(true, none, none, "minsu"), G::pick);
        QCOMPARE(OnboardingPages::githubTile(true, "acme/api", "코드 받는 중", none), G::syncing);
        QCOMPARE(OnboardingPages::githubTile(true, "acme/api", none, "minsu"), G::login);
        QCOMPARE(OnboardingPages::githubTile(true, "acme/api", none, none), G::unknown);

        using K = OnboardingLeftover::Kind;
        using Fix = OnboardingPages::Fix;
        QCOMPARE(OnboardingPages::fix(OnboardingLeftover::of(K::mic)), Fix{Fix::Kind::turnOnMic});
        for (K k : {K::connectSource, K::connectNotion, K::connectLinear, K::connectDrive})
            QCOMPARE(OnboardingPages::fix(OnboardingLeftover::of(k)), (Fix{Fix::Kind::go, S::sources}));
        QCOMPARE(OnboardingPages::fix(OnboardingLeftover::of(K::signIn)), (Fix{Fix::Kind::go, S::account}));
        QCOMPARE(OnboardingPages::fix(OnboardingLeftover::of(K::callAudio)), (Fix{Fix::Kind::go, S::listen}));
        QCOMPARE(OnboardingPages::fix(OnboardingLeftover::of(K::connectMic)), Fix{});
        QCOMPARE(OnboardingPages::fix(OnboardingLeftover::notify({"slack"})), Fix{});
    }

    // ---- the page ------------------------------------------------------------------------

    // A fresh guide: the welcome step without bar or sync line, all shown at once under
    // reduced motion; Return moves to the account step, and the progress says so.
    void welcomeThenReturn() {
        Guide g(fx_->keeper(), defaults_.get());
        g.load();
        QVERIFY2(g.stage->ok(), qPrintable(g.stage->errors()));
        QVERIFY(!g.shows("stepBar"));
        QVERIFY(!g.shows("syncLine"));
        QQuickItem* start = g.named("startButton");
        QVERIFY(start && start->isEnabled());
        QCOMPARE(start->opacity(), 1.0);
        QCOMPARE(g.named("welcomeTitle")->opacity(), 1.0);
        g.stage->window()->requestActivate();
        QTest::keyClick(g.stage->window(), Qt::Key_Return);
        QTRY_COMPARE(g.model->current(), S::account);
        QCOMPARE(defaults_.get()->value(OnboardingStore::key).toObject().value("step").toInt(), 6);
        QTRY_VERIFY(g.shows("stepBar"));
        QVERIFY(g.shows("syncLine"));
    }

    void dotsAndTheirName() {
        Guide g(fx_->keeper(), defaults_.get());
        g.model->go(S::sources);
        g.load();
        QVERIFY2(g.stage->ok(), qPrintable(g.stage->errors()));
        QQuickItem* dots = g.named("dots");
        // Without practice: account, sources, listen, done.
        QCOMPARE(g.stage->itemsNamed("dot").size(), 4);
        QVERIFY(dots);
        QCOMPARE(g.pages()->barLabel(), QString("4단계 중 2단계"));
        QList<double> widths;
        for (QQuickItem* d : g.stage->itemsNamed("dot"))
            widths << d->width();
        QCOMPARE(widths, (QList<double>{6, 16, 6, 6}));
        // With the sample data ready the two practice steps join.
        fx_->applyIndex(practiceReady);
        QTRY_COMPARE(g.stage->itemsNamed("dot").size(), 6);
        QCOMPARE(g.pages()->barLabel(), QString("6단계 중 2단계"));
    }

    void backAndLater() {
        Guide g(fx_->keeper(), defaults_.get());
        g.model->go(S::account);
        g.load();
        QVERIFY(g.shows("laterButton"));
        g.stage->click(g.named("backButton"));
        QTRY_COMPARE(g.model->current(), S::welcome);

        g.model->go(S::sources);
        QTRY_VERIFY(g.shows("laterButton"));
        g.stage->click(g.named("laterButton"));
        QTRY_COMPARE(g.model->current(), S::listen);
        QVERIFY(g.model->progress().skipped.contains(S::sources));
        QTRY_VERIFY(g.shows("listenStep"));

        // The done step has no "나중에"; without practice "뒤로" goes to the listen step.
        g.model->go(S::done);
        QTRY_VERIFY(g.shows("openMainButton"));
        QVERIFY(!g.shows("laterButton"));
        g.stage->click(g.named("backButton"));
        QTRY_COMPARE(g.model->current(), S::listen);
        QVERIFY(!g.model->finished());
    }

    // Told once when shown, then once per change of step: aside only for the practice steps.
    void stepsAsideForPractice() {
        fx_->applyIndex(practiceReady);
        Guide g(fx_->keeper(), defaults_.get());
        g.model->go(S::account);
        g.load();
        QCOMPARE(g.asides, QList<bool>{false});
        g.model->go(S::sources);
        g.model->go(S::ask);
        QTRY_VERIFY(g.shows("practiceStep"));
        QCOMPARE(g.named("practiceStep")->property("step").toString(), QStringLiteral("ask"));
        g.model->go(S::meeting);
        QTRY_COMPARE(g.named("practiceStep")->property("step").toString(), QStringLiteral("meeting"));
        g.model->go(S::done);
        QCOMPARE(g.asides, (QList<bool>{false, false, true, true, false}));
        // The done step's button opens the main window, then closes the guide.
        g.stage->click(g.named("openMainButton"));
        QCOMPARE(g.calls, (QStringList{"openMain", "close"}));
    }

    void accountForms() {
        Guide g(fx_->keeper(), defaults_.get());
        g.model->go(S::account);
        g.load();
        QVERIFY2(g.stage->ok(), qPrintable(g.stage->errors()));
        QVERIFY(g.shows("signInButtons"));
        QVERIFY(!g.shows("statusCard"));
        QVERIFY(!g.named("continueButton")->isEnabled());
        QCOMPARE(g.named("continueButton")->opacity(), 0.35);

        account_->signIn(ASignInWith::github);
        QTRY_VERIFY(g.shows("statusCard"));
        QVERIFY(!g.shows("signInButtons"));
        QCOMPARE(g.named("signingInLine")->property("text").toString(), QString("GitHub 창에서 계정을 골라 주세요"));
        QCOMPARE(g.named("statusCard")->property("border").value<QObject*>()->property("color").value<QColor>().alphaF(),
                 QColor::fromRgbF(0, 0, 0, 0.1).alphaF());
        g.stage->click(g.named("cancelSignIn"));
        QTRY_VERIFY(g.shows("signInButtons"));
        QVERIFY(!g.shows("failMessage"));

        signIn("waiting");
        QTRY_VERIFY(g.shows("approvalNote"));
        QCOMPARE(g.named("statusLine")->property("text").toString(), QString("로그인했어요 · 승인을 기다리고 있어요"));
        QVERIFY(g.shows("checkAgain"));
        QVERIFY(g.named("continueButton")->isEnabled());
        g.stage->click(g.named("continueButton"));
        QTRY_COMPARE(g.model->current(), S::sources);
    }

    void failedSignInShowsItsMessage() {
        Guide g(fx_->keeper(), defaults_.get());
        g.model->go(S::account);
        g.load();
        account_->signIn(ASignInWith::google);
        const QString state = QUrlQuery(opener_.opened.last()).queryItemValue("state");
        account_->handleCallback(QUrl("velmo://auth?state=" + state + "&error=server"));
        QTRY_VERIFY(g.shows("failMessage"));
        QCOMPARE(g.named("failMessage")->property("text").toString(), account_->phase().message());
        QVERIFY(g.shows("signInButtons"));
    }

    // This build can tell nobody anything later: the step offers no tile of a source still
    // to come and no reminder to ask for, and "계속" waits for a source.
    void sourcesOfferNothingForLater() {
        Guide g(fx_->keeper(), defaults_.get());
        g.model->go(S::sources);
        g.load();
        QVERIFY2(g.stage->ok(), qPrintable(g.stage->errors()));
        QVERIFY(!g.named("soonTile"));
        QVERIFY(!g.named("notifyToggle"));
        QVERIFY(!g.named("continueButton")->isEnabled());
        fx_->applyIndex(R"({"chunks":0,"refresh":{"state":"idle"}})");
        QVERIFY(!g.named("continueButton")->isEnabled());
    }

    // The tiles stand at their content's height, never under 100: the room the step has to
    // spare stays empty above "계속" rather than stretching the tiles down to it.
    void sourceTilesKeepTheirHeight() {
        Guide g(fx_->keeper(), defaults_.get());
        g.model->go(S::sources);
        g.load();
        QVERIFY2(g.stage->ok(), qPrintable(g.stage->errors()));
        g.stage->settle();
        QQuickItem* tile = g.named("githubTile");
        QQuickItem* next = g.named("continueButton");
        QVERIFY(tile && next);
        QCOMPARE(tile->height(), std::max(100.0, tile->implicitHeight()));
        QVERIFY2(tile->height() < 140, qPrintable(QString::number(tile->height())));
        const QQuickItem* grid = tile->parentItem();
        const double gridBottom = grid->mapToScene(QPointF(0, grid->height())).y();
        QVERIFY2(next->mapToScene(QPointF(0, 0)).y() - gridBottom > 100,
                 qPrintable(QStringLiteral("grid ends at %1, 계속 at %2").arg(gridBottom).arg(next->mapToScene(QPointF(0, 0)).y())));
    }

    void githubTileFollowsTheKeeper() {
        Guide g(fx_->keeper(), defaults_.get());
        g.model->go(S::sources);
        g.load();
        QVERIFY(g.shows("githubConnect"));
        fx_->applyIndex(R"({"chunks":1240,"refresh":{"state":"idle"},"repo":"acme/api","connected":true,
            "built_at":"2026-03-01"})");
        QTRY_VERIFY(g.shows("loginUnknown"));
        QCOMPARE(g.named("repoName")->property("text").toString(), QString("acme/api"));
        QVERIFY(!g.shows("repoBranch"));
        fx_->applyIndex(R"({"chunks":1240,"refresh":{"state":"idle"},"repo":"acme/api","branch":"main",
            "connected":true,"github_login":"minsu","built_at":"2026-03-01"})");
        QTRY_VERIFY(g.shows("loginRow"));
        QCOMPARE(g.named("loginName")->property("text").toString(), QString("minsu"));
        QCOMPARE(g.named("loginConnected")->property("text").toString(), QString("연결됨"));
        QVERIFY(!g.named("loginName")->property("truncated").toBool());
        QVERIFY(g.shows("repoBranch"));
        // The repository button opens the picker; the step keeps the page in the model.
        g.stage->click(g.named("repoRow"));
        QTRY_COMPARE(g.model->sourcesPageName(), QString("repos"));
        QTRY_VERIFY(g.shows("reposPage"));
    }

    // A long login is shortened inside the GitHub tile, "연결됨" still beside it and the
    // whole login in the kit's tooltip.
    void githubLoginStaysInsideItsTile() {
        Guide g(fx_->keeper(), defaults_.get());
        g.model->go(S::sources);
        g.load();
        QVERIFY2(g.stage->ok(), qPrintable(g.stage->errors()));
        const QString login = QStringLiteral("platform-infrastructure-automation-bot-for-acme-enterprise");
        fx_->applyIndex(QStringLiteral(R"({"chunks":1240,"refresh":{"state":"idle"},"repo":"acme/api","branch":"main",
            "connected":true,"github_login":"%1","built_at":"2026-03-01"})").arg(login).toStdString());
        QTRY_VERIFY(g.shows("loginRow"));
        QQuickItem* tile = g.named("githubTile");
        QVERIFY(tile);
        auto rect = [](QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); };
        // Every text the tile shows stays inside its 14-point margin (its tooltips aside).
        auto inPopup = [](QQuickItem* i) {
            for (; i; i = i->parentItem())
                if (i->inherits("QQuickPopupItem"))
                    return true;
            return false;
        };
        auto outside = [&] {
            QStringList out;
            for (QQuickItem* i : test::QuickStage::treeBelow(tile))
                if (i->isVisible() && i->inherits("QQuickText") && !inPopup(i) && rect(i).right() > rect(tile).right() - 14)
                    out << i->property("text").toString();
            return out;
        };
        // Once laid out.
        QTRY_COMPARE(outside(), QStringList());
        QQuickItem* name = g.named("loginName");
        QQuickItem* connected = g.named("loginConnected");
        QVERIFY(name && connected);
        QTRY_VERIFY(name->property("truncated").toBool());
        QCOMPARE(name->property("text").toString(), login);
        // The name before "연결됨", which is whole.
        QVERIFY(connected->isVisible() && !connected->property("truncated").toBool());
        QVERIFY(rect(name).right() <= rect(connected).left());
        QObject* tip = nullptr;
        for (QObject* o : name->children())
            if (o->inherits("QQuickToolTip"))
                tip = o;
        QVERIFY(tip);
        QCOMPARE(tip->property("text").toString(), login);
        g.stage->hover(name);
        QTRY_VERIFY(tip->property("visible").toBool());
    }

    // Fixing the sign-in task from the done step goes back to the account step and the
    // guide is no longer finished.
    void doneStepFixes() {
        Guide g(fx_->keeper(), defaults_.get());
        g.model->go(S::done);
        g.load();
        QVERIFY2(g.stage->ok(), qPrintable(g.stage->errors()));
        QVERIFY(g.model->finished());
        QVERIFY(g.shows("leftovers"));
        QStringList ids;
        for (const QVariant& item : g.pages()->leftovers())
            ids << item.toMap().value("id").toString();
        QCOMPARE(g.stage->itemsNamed("leftoverCard").size(), ids.size());
        QVERIFY(ids.contains("signIn"));
        QStringList keys;
        for (QQuickItem* t : g.stage->itemsNamed("hotKeyCap"))
            keys << t->property("text").toString();
        QCOMPARE(keys, (QStringList{"Ctrl+Alt+Super+M", "Ctrl+Alt+Super+A", "Ctrl+Alt+Super+T"}));
        QCOMPARE(g.named("doneLine")->property("text").toString(), QString("Velmo는 화면 위 가운데에 있어요."));
        // The sign-in card's fix button.
        g.stage->click(g.stage->itemsNamed("leftoverFix").at(ids.indexOf("signIn")));
        QTRY_COMPARE(g.model->current(), S::account);
        QVERIFY(!g.model->finished());
        // Hiding a task leaves it out at once.
        g.model->go(S::done);
        g.pages()->dismissTask("connectSource");
        QVERIFY(!g.pages()->leftovers().isEmpty());
        for (const QVariant& item : g.pages()->leftovers())
            QVERIFY(item.toMap().value("id") != "connectSource");
    }

    // A chord the desktop refused (another program holds it) is named as such on the done
    // step, never shown as a key to press; without the main window's chord the no-tray note
    // sends the user to the island instead. The step follows the chords while it shows.
    void doneStepNamesARefusedChord() {
        struct Reset {
            ~Reset() { KeyText::resetWorks(); }
        } reset;
        Guide g(fx_->keeper(), defaults_.get());
        g.model->setHasTray(false);
        g.model->go(S::done);
        g.load();
        QVERIFY2(g.stage->ok(), qPrintable(g.stage->errors()));
        auto shownTexts = [&](const char* name) {
            QStringList out;
            for (QQuickItem* t : g.stage->shownNamed(name))
                out << t->property("text").toString();
            return out;
        };
        QCOMPARE(shownTexts("hotKeyCap"), (QStringList{"Ctrl+Alt+Super+M", "Ctrl+Alt+Super+A", "Ctrl+Alt+Super+T"}));
        QVERIFY(shownTexts("hotKeyRefused").isEmpty());
        QVERIFY(g.named("noTrayNote")->property("text").toString().contains("Ctrl+Alt+Super+T로 메인 창을 열어요"));

        KeyText::setWorks(u'A', false);
        KeyText::setWorks(u'T', false);
        QTRY_COMPARE(shownTexts("hotKeyCap"), (QStringList{"Ctrl+Alt+Super+M"}));
        QCOMPARE(shownTexts("hotKeyRefused"),
                 (QStringList{"Ctrl+Alt+Super+A를 켜지 못했어요", "Ctrl+Alt+Super+T를 켜지 못했어요"}));
        const QString note = g.named("noTrayNote")->property("text").toString();
        QVERIFY2(!note.contains("Ctrl+Alt+Super+T"), qPrintable(note));
        QVERIFY2(note.contains("화면 위 Velmo를 눌러 메인 창을 열어요"), qPrintable(note));
        QVERIFY(note.contains(u"\u201CVelmo\u00A0종료\u201D"));
        // Each refused text stands beside its own row's label, clear of it.
        for (QQuickItem* t : g.stage->shownNamed("hotKeyRefused")) {
            QQuickItem* row = t->parentItem();
            QQuickItem* label = nullptr;
            for (QQuickItem* c : row->childItems())
                if (c->objectName() == "hotKeyLabel")
                    label = c;
            QVERIFY(label);
            QVERIFY(label->x() + label->property("contentWidth").toDouble() + 8 <= t->x() + t->width() - t->property("contentWidth").toDouble());
        }
    }

    // With the island shown only during meetings, the done step does not send the user to
    // the top of the screen, in its line nor in the no-tray note; turned back on, both name
    // the island's place again. A chord refused meanwhile leaves that note too.
    void doneStepFollowsTheIsland() {
        struct Reset {
            ~Reset() { KeyText::resetWorks(); }
        } reset;
        defaults_->set(Preferences::islandAlways, false);
        Guide g(fx_->keeper(), defaults_.get());
        g.model->setHasTray(false);
        g.model->go(S::done);
        g.load();
        QVERIFY2(g.stage->ok(), qPrintable(g.stage->errors()));
        auto line = [&] { return g.named("doneLine")->property("text").toString(); };
        auto note = [&] { return g.named("noTrayNote")->property("text").toString(); };
        QCOMPARE(line(), QString("화면 위 Velmo는 회의 중에만 보이게 꺼 두었어요."));
        QCOMPARE(note(), QString("이 데스크톱에는 트레이 아이콘이 없고, 화면 위 Velmo는 회의 중에만 보이게 꺼 두었어요. "
                                 "메인 창은 Ctrl+Alt+Super+T를 누르거나 Velmo를 다시 실행하면 열려요. "
                                 "화면 위 Velmo는 설정 → 일반에서 다시 켜고, 끝낼 때는 메인 창에서 Ctrl+Q를 눌러요."));
        KeyText::setWorks(u'T', false);
        QTRY_VERIFY(!note().contains("Ctrl+Alt+Super+T"));
        QVERIFY(note().contains("메인 창은 Velmo를 다시 실행하면 열려요."));

        defaults_->set(Preferences::islandAlways, true);
        QTRY_COMPARE(line(), QString("Velmo는 화면 위 가운데에 있어요."));
        QCOMPARE(note(), KeyText::withoutTray());
        defaults_->remove(Preferences::islandAlways);
    }

    // The open tasks that do not fit scroll with the step, its bar in sight; the foot names
    // the real place of the guide's replay; without a tray the step says how to reach and quit.
    void doneStepListScrollsAndNotes() {
        Guide g(fx_->keeper(), defaults_.get());
        g.model->toggleNotify(QStringLiteral("slack"));
        g.model->go(S::done);
        g.load();
        QVERIFY2(g.stage->ok(), qPrintable(g.stage->errors()));
        QCOMPARE(g.named("replayNote")->property("text").toString(),
                 QString("처음 안내는 설정 → 일반 → “처음 안내 다시 보기”에서 다시 볼 수 있어요"));
        QVERIFY(!g.shows("noTrayNote"));
        auto* scroll = g.named("doneScroll");
        auto* bar = g.named("doneScrollBar");
        QVERIFY(scroll && bar);
        // Either the whole step fits, or it scrolls and its bar shows it; the scrolled part
        // ends above the foot, whose sentence keeps clear of the button.
        auto barFollowsTheStep = [&] {
            const bool overflows = scroll->property("contentHeight").toDouble() > scroll->height() + 1;
            if (scroll->height() <= 0 || bar->isVisible() != overflows)
                return false;
            QQuickItem* note = g.named("replayNote");
            QQuickItem* button = g.named("openMainButton");
            const QRectF s = scroll->mapRectToScene(QRectF(0, 0, scroll->width(), scroll->height()));
            if (s.bottom() > note->mapToScene(QPointF()).y() || s.bottom() > button->mapToScene(QPointF()).y())
                return false;
            const QRectF n = note->mapRectToScene(QRectF(0, 0, note->property("contentWidth").toDouble(), note->height()));
            return n.right() + 8 <= button->mapToScene(QPointF()).x();
        };
        QTRY_VERIFY(barFollowsTheStep());

        g.model->setHasTray(false);
        QTRY_VERIFY(g.shows("noTrayNote"));
        QVERIFY(g.named("noTrayNote")->property("text").toString().contains(u"\u201CVelmo\u00A0종료\u201D"));
        QTRY_VERIFY(barFollowsTheStep());
    }

    // Three open tasks and no tray: the list has the room all its cards need (none hidden
    // behind a scroll of its own), the step scrolls as a whole with its bar in sight, and
    // every card can be brought into view whole.
    void doneStepShowsEveryTask() {
        Guide g(fx_->keeper(), defaults_.get());
        g.model->toggleNotify(QStringLiteral("slack"));
        g.model->setHasTray(false);
        g.model->go(S::done);
        g.load();
        QVERIFY2(g.stage->ok(), qPrintable(g.stage->errors()));
        QTRY_COMPARE(g.stage->itemsNamed("leftoverCard").size(), 3);
        const QList<QQuickItem*> cards = g.stage->itemsNamed("leftoverCard");
        // Nothing between a card and the window clips but the step's own scroll.
        auto* scroll = g.named("doneScroll");
        QVERIFY(scroll);
        for (QQuickItem* card : cards)
            for (QQuickItem* up = card->parentItem(); up && up != scroll->property("contentItem").value<QQuickItem*>();
                 up = up->parentItem())
                QVERIFY2(!up->clip() && up->height() + 0.5 >= up->implicitHeight(),
                         qPrintable(QString("%1 clips or is squeezed: %2 of %3")
                                        .arg(up->metaObject()->className()).arg(up->height()).arg(up->implicitHeight())));
        const QRectF view = scroll->mapRectToScene(QRectF(0, 0, scroll->width(), scroll->height()));
        QVERIFY(view.bottom() <= g.named("openMainButton")->mapToScene(QPointF()).y());
        const bool overflows = scroll->property("contentHeight").toDouble() > scroll->height() + 1;
        QCOMPARE(g.named("doneScrollBar")->isVisible(), overflows);
        const double end = std::max(0.0, scroll->property("contentHeight").toDouble() - scroll->height());
        for (QQuickItem* card : cards) {
            const double top = card->mapToItem(scroll->property("contentItem").value<QQuickItem*>(), QPointF()).y();
            scroll->setProperty("contentY", std::min(end, top));
            const QRectF r = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
            QVERIFY2(view.contains(r), qPrintable(QString("card %1..%2, view %3..%4")
                                                      .arg(r.top()).arg(r.bottom()).arg(view.top()).arg(view.bottom())));
        }
    }

    // The guide does not follow the main window's text size, and neither does its task
    // list: at every size its only task is drawn as at 100 %, whole, with no scroll bar,
    // and clear of "메인 창 열기".
    void doneStepKeepsWholeCardsAtEveryTextSize_data() {
        QTest::addColumn<double>("scale");
        for (const double scale : TextScale::steps)
            QTest::newRow(qPrintable(TextScale::percent(scale))) << scale;
    }
    void doneStepKeepsWholeCardsAtEveryTextSize() {
        QFETCH(double, scale);
        defaults_->set(TextScale::key, scale);
        TextScale::create(nullptr, nullptr)->follow(defaults_.get());
        QCOMPARE(TextScale::create(nullptr, nullptr)->scale(), scale);
        Guide g(fx_->keeper(), defaults_.get());
        // No tray: its note takes room on the step as well.
        g.model->setHasTray(false);
        g.model->go(S::done);
        g.load();
        QVERIFY2(g.stage->ok(), qPrintable(g.stage->errors()));
        // One task left, the sign-in.
        for (const QVariant& item : g.pages()->leftovers())
            if (item.toMap().value("id") != "signIn")
                g.pages()->dismissTask(item.toMap().value("id").toString());
        QTRY_COMPARE(g.stage->itemsNamed("leftoverCard").size(), 1);
        QTRY_VERIFY(g.shows("noTrayNote"));

        QQuickItem* card = g.named("leftoverCard");
        QQuickItem* detail = g.named("leftoverDetail");
        QCOMPARE(detail->property("font").value<QFont>().pointSizeF(),
                 ScaledFont::make({12, QFont::Normal, ScaledFont::Default, false}, 1.0).pointSizeF());
        auto* scroll = g.named("doneScroll");
        QQuickItem* button = g.named("openMainButton");
        QQuickItem* fix = g.named("leftoverFix");
        const auto whole = [&] {
            const QRectF r = card->mapRectToItem(scroll, QRectF(0, 0, card->width(), card->height()));
            const QRectF f = fix->mapRectToScene(QRectF(0, 0, fix->width(), fix->height()));
            return r.top() >= -0.5 && r.bottom() <= scroll->height() + 0.5 && !g.named("doneScrollBar")->isVisible() &&
                   f.bottom() <= button->mapToScene(QPointF()).y() &&
                   card->mapRectToScene(QRectF(0, 0, card->width(), card->height())).bottom() <=
                       button->mapToScene(QPointF()).y();
        };
        QTRY_VERIFY2(whole(), qPrintable(QStringLiteral("card %1 high in %2, button at %3")
                                             .arg(card->height())
                                             .arg(scroll->height())
                                             .arg(button->mapToScene(QPointF()).y())));
    }
    // A long repository and branch are cut inside their button, and read whole in its tip.
    void longRepositoryIsReadInItsTip() {
        Guide g(fx_->keeper(), defaults_.get());
        g.model->go(S::sources);
        g.load();
        QVERIFY2(g.stage->ok(), qPrintable(g.stage->errors()));
        const QString repo = QStringLiteral("acme-enterprise-platform/payments-settlement-reconciliation-service");
        fx_->applyIndex(QStringLiteral(R"({"chunks":1240,"refresh":{"state":"idle"},"repo":"%1",
            "branch":"release/2026-spring-hotfix","connected":true,"github_login":"minsu","built_at":"2026-03-01"})")
                            .arg(repo)
                            .toStdString());
        QTRY_VERIFY(g.shows("repoRow"));
        QTRY_VERIFY(g.named("repoName")->property("truncated").toBool());
        QObject* tip = g.stage->root()->findChild<QObject*>("repoTip");
        QVERIFY(tip);
        QCOMPARE(tip->property("text").toString(), repo + " · release/2026-spring-hotfix");
        QVERIFY(!tip->property("visible").toBool());
        g.stage->hover(g.named("repoRow"));
        QTRY_VERIFY(tip->property("visible").toBool());
        // The tip stays inside the guide's window.
        auto* popupItem = tip->property("contentItem").value<QQuickItem*>();
        QVERIFY(popupItem);
        const QRectF r = popupItem->mapRectToScene(QRectF(0, 0, popupItem->width(), popupItem->height()));
        QVERIFY2(r.left() >= 0 && r.right() <= g.stage->root()->width(),
                 qPrintable(QString("%1..%2 of %3").arg(r.left()).arg(r.right()).arg(g.stage->root()->width())));
    }

};

VELMO_TEST_CLASS(OnboardingViewTest)
#include "OnboardingViewTest.moc"
