// The practice steps offscreen over the real guide model on a live meeting and the loopback
// fake engine: the examples listed, a pick going from finding to answered, a success that
// stays after a miss, the sign-in prompt when the engine has no AI key, and the recorded
// progress.
#include <QScopeGuard>
#include <QTest>

#include "account/AccountTypes.h"
#include "account/MemoryTokenStore.h"
#include "account/SessionStore.h"
#include "account/VelmoAccount.h"
#include "connectors/views/AppActivation.h"
#include "design/DesignTypes.h"
#include "design/KeyText.h"
#include "design/Motion.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/OnboardingTypes.h"
#include "onboarding/PracticeRules.h"
#include "platform/Endpoints.h"
#include "support/EngineConfigJson.h"
#include "support/FakeAccountServer.h"
#include "support/FakeVoice.h"
#include "support/MeetingFixture.h"
#include "support/QuickStage.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;
using S = OnboardingStep;

namespace {

FakeHttpServer::Reply answered(int delayMs = 0) {
    return reply({{"cards", QJsonArray{card("a", 4)}}, {"shown", true}, {"low_confidence", false}, {"best_p", 0.8}},
                 delayMs);
}
FakeHttpServer::Reply missed(int delayMs = 0) {
    return reply({{"cards", QJsonArray{}}, {"shown", false}, {"low_confidence", true}, {"best_p", 0.1}}, delayMs);
}

struct Practice {
    explicit Practice(const char* openrouter = "ok") {
        registerDesignTypes();
        registerAccountTypes();
        registerOnboardingTypes();
        SessionStore::install(&tokens);
        account = std::make_unique<VelmoAccount>(false, f.defaults.get());
        VelmoAccount::useShared(account.get());
        f.server.on("GET", "/config", FakeHttpServer::Reply{200, engineConfig(openrouter)});
        f.server.on("POST", "/ask", answered());
        f.server.on("POST", "/answer", reply({{"answer", "make run 으로 실행해요"}}));
        f.engine.ready(f.server.port());
        OnboardingModel::Services services;
        services.arguments = {"velmo"};
        services.clock = &f.clock;
        services.voice = fakeVoice(voiceDir.path());
        model = std::make_unique<OnboardingModel>(nullptr, std::move(services), f.defaults.get());
        model->setMeeting(f.model.get());
        OnboardingProgress p;
        p.step = S::ask;
        p.skipped = {S::sources, S::ask, S::meeting};
        model->setProgress(p);
    }
    ~Practice() {
        stage.reset();
        model.reset();
        VelmoAccount::useShared(nullptr);
        account.reset();
        SessionStore::install(nullptr);
    }
    void load(const char* step) {
        stage = std::make_unique<QuickStage>("import QtQuick\nimport Velmo.Onboarding\nPracticeStep {}\n",
                                             QVariantMap{{"model", QVariant::fromValue<QObject*>(model.get())},
                                                         {"step", QString::fromLatin1(step)}},
                                             QSize(540, 560));
    }
    QList<QQuickItem*> visible(const QString& name) const { return stage->shownNamed(name); }
    QQuickItem* named(const QString& name) const { return stage->shown(name); }
    QString status() const {
        QQuickItem* line = named("statusLine");
        return line ? named("statusText")->property("text").toString() : QString();
    }
    // The question rows stand one under the other (a column places its rows a moment after
    // they are made; a click before that lands on the wrong row).
    bool rowsLaidOut() const {
        const QList<QQuickItem*> rows = visible("question");
        for (qsizetype i = 1; i < rows.size(); ++i)
            if (rows[i]->y() <= rows[i - 1]->y())
                return false;
        return !rows.isEmpty();
    }
    QStringList marks() const {
        QStringList out;
        for (QQuickItem* m : visible("mark"))
            out << m->property("kind").toString();
        return out;
    }

    MeetingFixture f;
    QTemporaryDir voiceDir;
    MemoryTokenStore tokens;
    std::unique_ptr<VelmoAccount> account;
    std::unique_ptr<OnboardingModel> model;
    std::unique_ptr<QuickStage> stage;
};

}  // namespace

class PracticeStepViewTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Motion::shared().setForcedReduceMotion(true); }
    void cleanup() { Motion::shared().setForcedReduceMotion(false); }

    void askStepFromPickToAnswer() {
        Practice p;
        p.load("ask");
        QVERIFY2(p.stage->ok(), qPrintable(p.stage->errors()));
        // The examples come from the engine, every candidate being answerable.
        QTRY_VERIFY_WITH_TIMEOUT(p.visible("question").size() == 3, test::kPatienceMs);
        QTRY_VERIFY(p.rowsLaidOut());
        const QStringList c = PracticeRules::candidates();
        // In the order the engine's replies came.
        for (QQuickItem* row : p.visible("question"))
            QVERIFY(c.contains(row->property("text").toString()));
        QCOMPARE(p.marks(), (QStringList{"arrow", "arrow", "arrow"}));
        QVERIFY(!p.named("continue")->isEnabled());
        QCOMPARE(p.named("keycap")->property("text").toString(), QStringLiteral("Ctrl+Alt+Super+A"));

        // A miss first: the question mark on the picked row only.
        p.f.server.on("POST", "/ask", missed(400));
        p.stage->click(p.visible("question")[1]);
        QTRY_COMPARE(p.status(), QStringLiteral("답을 찾고 있어요"));
        QCOMPARE(p.marks(), (QStringList{"arrow", "spinner", "arrow"}));
        for (QQuickItem* row : p.visible("question"))
            QVERIFY(!row->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(p.status(), QStringLiteral("답을 못 찾았어요. 다른 질문을 눌러 보세요."), test::kPatienceMs);
        QCOMPARE(p.marks(), (QStringList{"arrow", "question", "arrow"}));
        QVERIFY(p.named("continue")->isEnabled());
        QVERIFY(p.model->progress().skipped.count(S::ask));

        // Then an answer: shown, recorded, and both practice steps leave the skipped set.
        p.f.server.on("POST", "/ask", answered(200));
        p.stage->click(p.visible("question")[0]);
        QTRY_COMPARE_WITH_TIMEOUT(p.status(), QStringLiteral("카드를 누르면 답이 적힌 곳이 열려요."), test::kPatienceMs);
        QCOMPARE(p.marks(), (QStringList{"done", "arrow", "arrow"}));
        QCOMPARE(p.model->practiced().value(S::ask), OnboardingModel::Practice::answered);
        QCOMPARE(p.model->progress().skipped, std::set<S>{S::sources});

        // A later miss keeps the success on show.
        p.f.server.on("POST", "/ask", missed());
        p.stage->click(p.visible("question")[2]);
        QTRY_COMPARE(p.marks(), (QStringList{"arrow", "arrow", "done"}));
        QCOMPARE(p.status(), QStringLiteral("카드를 누르면 답이 적힌 곳이 열려요."));

        // Return presses "계속".
        QTest::keyClick(p.stage->window(), Qt::Key_Return);
        QVERIFY(p.model->progress().step != S::ask);
    }

    // Made short (aside below the island's card on a low screen), the step scrolls above
    // its foot: the bar shows that more follows, the answer's line is reached by scrolling,
    // and "계속" stays in sight.
    void aShortStepScrollsAboveItsFoot() {
        Practice p;
        p.load("ask");
        QVERIFY2(p.stage->ok(), qPrintable(p.stage->errors()));
        QTRY_VERIFY_WITH_TIMEOUT(p.visible("question").size() == 3, test::kPatienceMs);
        QTRY_VERIFY(p.rowsLaidOut());
        p.f.server.on("POST", "/ask", answered(200));
        p.stage->click(p.visible("question")[0]);
        QTRY_COMPARE_WITH_TIMEOUT(p.status(), QStringLiteral("카드를 누르면 답이 적힌 곳이 열려요."), test::kPatienceMs);
        auto* scroll = qobject_cast<QQuickItem*>(p.stage->root()->findChild<QObject*>("practiceScroll"));
        auto* bar = qobject_cast<QQuickItem*>(p.stage->root()->findChild<QObject*>("practiceScrollBar"));
        QVERIFY(scroll && bar);
        // Tall enough: nothing to scroll, no bar.
        QTRY_VERIFY(!bar->isVisible() || bar->opacity() == 0);

        p.stage->root()->setHeight(300);
        QTRY_VERIFY(scroll->property("contentHeight").toReal() > scroll->height() + 1);
        QTRY_VERIFY(bar->isVisible() && bar->opacity() > 0 && bar->width() > 0);
        QQuickItem* go = p.named("continue");
        QVERIFY(go);
        const QRectF goInRoot = go->mapRectToItem(p.stage->root(), QRectF(0, 0, go->width(), go->height()));
        QVERIFY2(goInRoot.bottom() <= 300, qPrintable(QString::number(goInRoot.bottom())));
        scroll->setProperty("contentY", scroll->property("contentHeight").toReal() - scroll->height());
        QQuickItem* line = p.named("statusLine");
        QVERIFY(line);
        const QRectF lineInScroll = line->mapRectToItem(scroll, QRectF(0, 0, line->width(), line->height()));
        QVERIFY2(lineInScroll.top() >= 0 && lineInScroll.bottom() <= scroll->height(),
                 qPrintable(QStringLiteral("%1..%2 in %3").arg(lineInScroll.top()).arg(lineInScroll.bottom()).arg(scroll->height())));
    }

    // With an account server the prompt offers sign-in; without one it asks for the user's
    // own key and shows the command that stores it.
    void missingAIKeyShowsTheSignInPrompt_data() {
        QTest::addColumn<bool>("accountServer");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("sub");  // under the step's title: no press on a question that is not shown
        QTest::newRow("account server") << true << "로그인하면 바로 해 볼 수 있어요"
                                        << "AI를 쓸 수 있게 되면 예시 질문을 눌러 화면 위 Velmo에서 답을 볼 수 있어요.";
        QTest::newRow("no account server") << false << "AI 키를 저장해 주세요"
                                           << "AI 키를 저장하면 예시 질문을 눌러 화면 위 Velmo에서 답을 볼 수 있어요.";
    }
    void missingAIKeyShowsTheSignInPrompt() {
        QFETCH(bool, accountServer);
        QFETCH(QString, title);
        QFETCH(QString, sub);
        Practice p("missing");
        if (accountServer)
            p.account->server = AccountServer(QUrl(QStringLiteral("https://account.example")));
        p.load("ask");
        QVERIFY2(p.stage->ok(), qPrintable(p.stage->errors()));
        QTRY_VERIFY_WITH_TIMEOUT(p.named("signInPrompt"), test::kPatienceMs);
        QCOMPARE(p.named("signInTitle")->property("text").toString(), title);
        QCOMPARE(p.named("practiceTitle")->property("sub").toString(), sub);
        QCOMPARE(p.named("signInGoogle") != nullptr, accountServer);
        QCOMPARE(p.named("keyCommand") != nullptr, !accountServer);
        if (!accountServer)
            QCOMPARE(p.named("keyCommand")->property("command").toString(),
                     QStringLiteral("secret-tool store --label=\"Velmo OpenRouter API key\" service ai.velmo.openrouter account apiKey"));
        QVERIFY(!p.named("recheck"));
        QVERIFY(!p.named("statusLine"));
        QVERIFY(p.named("continue")->isEnabled());
        QVERIFY(p.visible("question").isEmpty());

        // Signed in elsewhere: back in the application, the engine is asked again and the
        // practice takes the prompt's place.
        p.f.server.on("GET", "/config", FakeHttpServer::Reply{200, engineConfig("ok")});
        AppActivation::instance().fire();
        QTRY_VERIFY_WITH_TIMEOUT(!p.named("signInPrompt"), test::kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(p.visible("question").size() == 3, test::kPatienceMs);
        QVERIFY(!p.named("continue")->isEnabled());
        QCOMPARE(p.named("practiceTitle")->property("sub").toString(),
                 QStringLiteral("하나를 눌러 보세요. 화면 위 Velmo에 답이 떠요."));
    }

    // Without a key the card names the service the key is for, as configured, in its words
    // and in the command's label; an address that cannot carry the key is named instead,
    // with no command (a key stored again would change nothing).
    void thePromptNamesTheConfiguredService_data() {
        QTest::addColumn<QString>("service");  // "" for none configured
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("command");  // "" for none shown
        QTest::newRow("built-in") << ""
                                  << "AI 키를 저장해 주세요"
                                  << "터미널에서 아래 명령으로 OpenRouter 키를 저장하면 바로 해 볼 수 있어요. 나중에 하려면 계속을 눌러 넘어가요."
                                  << "secret-tool store --label=\"Velmo OpenRouter API key\" service ai.velmo.openrouter account apiKey";
        QTest::newRow("OpenAI") << "https://api.openai.com/v1"
                                << "AI 키를 저장해 주세요"
                                << "터미널에서 아래 명령으로 api.openai.com 키를 저장하면 바로 해 볼 수 있어요. 나중에 하려면 계속을 눌러 넘어가요."
                                << "secret-tool store --label=\"Velmo api.openai.com API key\" service ai.velmo.openrouter account apiKey";
        QTest::newRow("plain http on the local network")
            << "http://nas.local:8080/v1"
            << "AI 서비스 주소를 쓸 수 없어요"
            << "AI 키는 https 주소나 이 컴퓨터로만 보내요. AI 서비스 주소(http://nas.local:8080/v1)를 https 주소로 고친 뒤 "
               "Velmo를 다시 시작해 주세요."
            << "";
    }
    void thePromptNamesTheConfiguredService() {
        QFETCH(QString, service);
        QFETCH(QString, title);
        QFETCH(QString, note);
        QFETCH(QString, command);
        if (!service.isEmpty())
            qputenv("VELMO_OPENROUTER_DIRECT_URL", service.toUtf8());
        Endpoints::reload();
        const auto restore = qScopeGuard([] {
            qunsetenv("VELMO_OPENROUTER_DIRECT_URL");
            Endpoints::reload();
        });
        Practice p("missing");
        p.load("ask");
        QVERIFY2(p.stage->ok(), qPrintable(p.stage->errors()));
        QTRY_VERIFY_WITH_TIMEOUT(p.named("signInPrompt"), test::kPatienceMs);
        QCOMPARE(p.named("signInTitle")->property("text").toString(), title);
        QCOMPARE(p.named("promptNote")->property("text").toString(), note);
        QQuickItem* shown = p.named("keyCommand");
        QCOMPARE(shown ? shown->property("command").toString() : QString(), command);
    }

    // Signed in but not yet approved: the prompt says so, and "다시 확인" asks the account
    // server and then the engine again.
    void awaitingApprovalChecksAgain() {
        Practice p("missing");
        FakeAccountServer server;
        server.onMe(FakeHttpServer::Reply{200, FakeAccountServer::record("waiting", 0, 10)});
        p.tokens.save("session-1");
        p.account = std::make_unique<VelmoAccount>(true, p.f.defaults.get());
        p.account->server = AccountServer(server.base());
        VelmoAccount::useShared(p.account.get());
        runTask(p.account->refresh());
        p.load("ask");
        QVERIFY2(p.stage->ok(), qPrintable(p.stage->errors()));
        QTRY_VERIFY_WITH_TIMEOUT(p.named("signInPrompt"), test::kPatienceMs);
        QCOMPARE(p.named("signInTitle")->property("text").toString(), QStringLiteral("승인을 기다리고 있어요"));
        QVERIFY(!p.named("signInGoogle"));
        QVERIFY(p.named("recheck"));

        server.onMe(FakeHttpServer::Reply{200, FakeAccountServer::record("active", 1, 10)});
        p.f.server.on("GET", "/config", FakeHttpServer::Reply{200, engineConfig("ok")});
        p.stage->click(p.named("recheck"));
        QTRY_VERIFY_WITH_TIMEOUT(!p.named("signInPrompt"), test::kPatienceMs);
        QVERIFY(!p.account->info() || p.account->info()->status != QLatin1String("waiting"));
    }

    // The foot offers the step's chord only while the desktop lets Velmo have it.
    void hintLeavesWithARefusedChord_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QChar>("key");
        QTest::newRow("ask") << QStringLiteral("ask") << QChar(u'A');
        QTest::newRow("meeting") << QStringLiteral("meeting") << QChar(u'M');
    }
    void hintLeavesWithARefusedChord() {
        QFETCH(QString, step);
        QFETCH(QChar, key);
        struct Reset {
            ~Reset() { KeyText::resetWorks(); }
        } reset;
        Practice p;
        p.load(qPrintable(step));
        QVERIFY2(p.stage->ok(), qPrintable(p.stage->errors()));
        QVERIFY(p.named("hint"));
        QVERIFY(p.named("keycap"));
        // The other chord's fate does not touch this step's hint.
        KeyText::setWorks(key == u'A' ? u'M' : u'A', false);
        QVERIFY(p.named("hint"));
        KeyText::setWorks(key, false);
        QTRY_VERIFY(!p.named("hint"));
        QVERIFY(!p.named("keycap"));
        QVERIFY(p.named("continue"));
    }

    void meetingStepShowsTheSpokenLine() {
        Practice p;
        p.load("meeting");
        QVERIFY2(p.stage->ok(), qPrintable(p.stage->errors()));
        QTRY_VERIFY_WITH_TIMEOUT(p.named("meetingCard"), test::kPatienceMs);
        QVERIFY(p.named("spokenLine")->property("text").toString().startsWith(QChar(0x201c)));
        QCOMPARE(p.named("play")->property("text").toString(), QStringLiteral("들려주기"));
        QCOMPARE(p.named("keycap")->property("text").toString(), QStringLiteral("Ctrl+Alt+Super+M"));
        QVERIFY(!p.named("continue")->isEnabled());

        // Played: the button waits while the line is rendered and the meeting hears it,
        // then offers the line again once the prepared answer showed.
        QTRY_VERIFY_WITH_TIMEOUT(p.model->rehearsal() && !p.f.requests("/answer").empty(), test::kPatienceMs);
        p.stage->click(p.named("play"));
        QTRY_COMPARE(p.named("play")->property("text").toString(), QStringLiteral("듣는 중"));
        QVERIFY(!p.named("play")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(p.f.model->state().isListening(), test::kPatienceMs);
        QCOMPARE(p.status(), QStringLiteral("Velmo가 회의를 듣고 있어요"));
        QVERIFY(waitUntil([&] {
            p.f.clock.advance(100);
            return !p.f.model->isRunning();
        }, 30000));
        QTRY_COMPARE_WITH_TIMEOUT(p.named("play")->property("text").toString(), QStringLiteral("다시 듣기"), test::kPatienceMs);
        QVERIFY(p.named("play")->isEnabled());
        QCOMPARE(p.status(), QStringLiteral("회의를 멈추지 않아도 답이 떠요."));
        QVERIFY(p.named("continue")->isEnabled());
        QCOMPARE(p.model->practiced().value(S::meeting), OnboardingModel::Practice::answered);
        QVERIFY(!p.model->progress().skipped.count(S::ask));
        QVERIFY(!p.model->progress().skipped.count(S::meeting));
    }
};

VELMO_TEST_CLASS(PracticeStepViewTest)
#include "PracticeStepViewTest.moc"
