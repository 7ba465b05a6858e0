// A build without an account server reaches the AI with the user's own key: while the
// engine reports it missing or refused, the guide's account step says why the key is
// needed, with the command that stores it as selectable text, and the open tasks carry
// the key's task in the sign-in task's place until the engine reports a key that works.
// The guide's page offscreen over the real guide model on a live meeting and the loopback
// fake engine.
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "account/AccountTypes.h"
#include "account/MemoryTokenStore.h"
#include "account/SessionStore.h"
#include "account/SignInText.h"
#include "account/VelmoAccount.h"
#include "connectors/views/AppActivation.h"
#include "design/DesignTypes.h"
#include "design/Motion.h"
#include "onboarding/LeftoverList.h"
#include "onboarding/OnboardingActions.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/OnboardingPages.h"
#include "onboarding/PracticeStepState.h"
#include "onboarding/OnboardingTypes.h"
#include "platform/Endpoints.h"
#include "platform/UserDefaults.h"
#include "support/EngineConfigJson.h"
#include "support/KeyCheckStage.h"
#include "support/MeetingFixture.h"
#include "support/QuickStage.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;
using S = OnboardingStep;
using K = OnboardingLeftover::Kind;

namespace {

const QString missingNote = QStringLiteral(
    "회의를 받아 적고 답하려면 내 AI 키(OpenRouter)가 필요해요. 터미널에서 아래 명령을 실행하고 키를 붙여 넣어 저장해 주세요.");

// The guide's model over a meeting whose engine reports the OpenRouter key as `key`.
struct Keyless {
    explicit Keyless(const char* key) {
        registerDesignTypes();
        registerAccountTypes();
        registerOnboardingTypes();
        Motion::shared().setForcedReduceMotion(true);
        SessionStore::install(&tokens);
        // The shipped bundle names no account server.
        account = std::make_unique<VelmoAccount>(false, f.defaults.get());
        VelmoAccount::useShared(account.get());
        configure(key);
        f.engine.ready(f.server.port());
        OnboardingModel::Services services;
        services.arguments = {"velmo"};
        services.clock = &f.clock;
        model = std::make_unique<OnboardingModel>(nullptr, std::move(services), f.defaults.get());
        model->setMeeting(f.model.get());
    }
    ~Keyless() {
        stage.reset();
        model.reset();
        VelmoAccount::useShared(nullptr);
        account.reset();
        SessionStore::install(nullptr);
        Motion::shared().setForcedReduceMotion(false);
    }
    void configure(const char* key) { f.server.on("GET", "/config", FakeHttpServer::Reply{200, engineConfig(key)}); }
    void load() {
        stage = std::make_unique<QuickStage>("import QtQuick\nimport Velmo.Onboarding\nOnboardingView {}\n",
                                             QVariantMap{{"model", QVariant::fromValue<QObject*>(model.get())},
                                                         {"actions", QVariant::fromValue<QObject*>(&actions)}},
                                             QSize(540, 620));
    }
    QQuickItem* named(const QString& name) const { return stage->shown(name); }
    QStringList tasks() const {
        QStringList out;
        for (const OnboardingLeftover& l : model->leftovers())
            out << l.identifier();
        return out;
    }
    // What the engine last said of the key, once it was asked.
    bool known(const QString& state) const { return model->aiKeyState() == std::optional<QString>(state); }

    MeetingFixture f;
    MemoryTokenStore tokens;
    std::unique_ptr<VelmoAccount> account;
    std::unique_ptr<OnboardingModel> model;
    OnboardingActions actions;
    std::unique_ptr<QuickStage> stage;
};

}  // namespace

class GuideKeyTest : public QObject {
    Q_OBJECT
private slots:
    void keyNotes() {
        QCOMPARE(OnboardingPages::keyNote(false, QString("missing")), missingNote);
        QCOMPARE(OnboardingPages::keyNote(false, QString("refused")),
                 QStringLiteral("저장한 AI 키가 거절됐어요. 회의를 받아 적고 답하려면 터미널에서 아래 명령으로 키를 다시 저장해 주세요."));
        QCOMPARE(OnboardingPages::keyNote(false, QString("ok")), QString());
        // A keyring that does not answer may hold the key: nothing asks to store it.
        QCOMPARE(OnboardingPages::keyNote(false, QString("keyring")),
                 QStringLiteral("키링이 응답하지 않아 AI 키를 아직 읽지 못했어요. 키링 프로그램이 멈췄거나 아직 시작하는 "
                                "중일 수 있어요. 키링이 답하면 바로 다시 읽어요."));
        QCOMPARE(OnboardingPages::keyNote(false, std::nullopt), QString());
        // With an account server the sign-in is what the step asks for.
        QCOMPARE(OnboardingPages::keyNote(true, QString("missing")), QString());
    }

    // The step names the service the key is for, as configured; an address that cannot
    // carry the key is named instead of the key.
    void keyNotesNameTheService_data() {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("note");
        QTest::newRow("built-in") << "https://openrouter.ai/api/v1" << "missing" << missingNote;
        QTest::newRow("OpenAI") << "https://api.openai.com/v1" << "missing"
                                << "회의를 받아 적고 답하려면 내 AI 키(api.openai.com)가 필요해요. 터미널에서 아래 명령을 "
                                   "실행하고 키를 붙여 넣어 저장해 주세요.";
        QTest::newRow("plain http on the local network")
            << "http://nas.local:8080/v1" << "address"
            << "AI 서비스 주소를 쓸 수 없어요. AI 키는 https 주소나 이 컴퓨터로만 보내요. "
               "AI 서비스 주소(http://nas.local:8080/v1)를 https 주소로 고친 뒤 Velmo를 다시 시작해 주세요.";
        QTest::newRow("a port out of range")
            << "https://ai.example.org:99999/v1" << "address"
            << "AI 서비스 주소를 쓸 수 없어요. AI 서비스 주소(https://ai.example.org:99999/v1)가 올바른 주소가 아니어서 "
               "AI 키를 어디로도 보내지 않아요. 포트와 호스트 이름을 고친 뒤 Velmo를 다시 시작해 주세요.";
    }
    void keyNotesNameTheService() {
        QFETCH(QString, service);
        QFETCH(QString, state);
        QFETCH(QString, note);
        QCOMPARE(OnboardingPages::keyNote(false, state, service), note);
    }

    // A bundle naming the AI service at plain http on the local network: the account step
    // says why the address cannot be used and offers no command (storing the key again
    // changes nothing), and the open task says so too.
    void aRefusedAddressIsNamedNotTheKey() {
        qputenv("VELMO_OPENROUTER_DIRECT_URL", "http://nas.local:8080/v1");
        Endpoints::reload();
        const auto restore = qScopeGuard([] {
            qunsetenv("VELMO_OPENROUTER_DIRECT_URL");
            Endpoints::reload();
        });
        QTemporaryDir dir;
        MemoryTokenStore keyring;
        keyring.save(QStringLiteral("sk-lan"));
        UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        AIKeyCheck::Seams seams;
        seams.readKey = [&] { return keyring.read(); };
        seams.defaults = &defaults;
        AIKeyCheck check(seams);
        AIKeyCheck::setShared(&check);
        const auto unshare = qScopeGuard([] { AIKeyCheck::setShared(nullptr); });
        Keyless k("ok");
        k.model->go(S::account);
        k.load();
        QVERIFY2(k.stage->ok(), qPrintable(k.stage->errors()));
        QTRY_VERIFY_WITH_TIMEOUT(k.known("address"), kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(k.named("keyNote"), kPatienceMs);
        QCOMPARE(k.named("keyNote")->property("text").toString(),
                 OnboardingPages::keyNote(false, QStringLiteral("address"), QStringLiteral("http://nas.local:8080/v1")));
        QVERIFY(!k.named("keyCommand"));
        QCOMPARE(k.tasks().value(0), QStringLiteral("aiKey"));
        QVERIFY(k.model->leftovers().value(0).address);
        // The task names the address and what to change in it, and asks for no key.
        const LeftoverList::Words words = LeftoverList::words(k.model->leftovers().value(0));
        QCOMPARE(words.title, QStringLiteral("AI 서비스 주소 고치기"));
        QCOMPARE(words.detail, SignInText::keyAddressWhy(QStringLiteral("http://nas.local:8080/v1")));
        QVERIFY(words.detail.contains(QStringLiteral("http://nas.local:8080/v1")));
        // The practice's line asks for the address, not the key.
        PracticeStepState practice;
        practice.setModel(k.model.get());
        for (const char* step : {"ask", "meeting"}) {
            practice.setStepName(QString::fromLatin1(step));
            QVERIFY2(practice.subtitle().startsWith(QStringLiteral("AI 서비스 주소를 고치면")),
                     qPrintable(practice.subtitle()));
        }
    }

    // Each answer of the AI service about a stored key: the guide's task and its account step
    // say it from the check on; a spent credit names the credit, and another key or bought
    // credit mends it, so the command stays.
    void eachVerdictInTheGuide_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::newRow("401") << 401 << "refused" << "AI 키 저장" << SignInText::keyRefused;
        QTest::newRow("402") << 402 << "credit" << "AI 크레딧 채우기" << SignInText::keyCredit;
        QTest::newRow("403") << 403 << "refused" << "AI 키 저장" << SignInText::keyRefused;
    }
    void eachVerdictInTheGuide() {
        QFETCH(int, status);
        QFETCH(QString, state);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        KeyCheckStage stage(status);
        Keyless k("ok");
        k.model->recheckAIKey();
        QTRY_VERIFY_WITH_TIMEOUT(k.known(state), kPatienceMs);
        QCOMPARE(k.tasks().value(0), QStringLiteral("aiKey"));
        const LeftoverList::Words words = LeftoverList::words(k.model->leftovers().value(0));
        QCOMPARE(words.title, title);
        QCOMPARE(words.detail, detail);
        k.model->go(S::account);
        k.load();
        QVERIFY2(k.stage->ok(), qPrintable(k.stage->errors()));
        QTRY_VERIFY_WITH_TIMEOUT(k.named("keyNote"), kPatienceMs);
        QVERIFY2(k.named("keyNote")->property("text").toString().contains(detail == SignInText::keyCredit
                                                                              ? SignInText::keyCredit
                                                                              : QStringLiteral("거절됐어요")),
                 qPrintable(k.named("keyNote")->property("text").toString()));
        QVERIFY(k.named("keyCommand"));
    }

    // The step asks the engine about the key as it comes on screen; once the key is stored
    // in a terminal and the user comes back to the application, the note leaves.
    void accountStepAsksForTheKey() {
        Keyless k("missing");
        k.model->go(S::account);
        k.load();
        QVERIFY2(k.stage->ok(), qPrintable(k.stage->errors()));
        QTRY_VERIFY_WITH_TIMEOUT(k.named("keyNote"), kPatienceMs);
        QCOMPARE(k.named("keyNote")->property("text").toString(), missingNote);
        QQuickItem* command = k.named("keyCommand");
        QVERIFY(command);
        QCOMPARE(command->property("command").toString(), SignInText::storeKeyCommand);
        QVERIFY(command->property("readOnly").toBool());
        QVERIFY(command->property("selectByMouse").toBool());
        QVERIFY(k.named("continueButton")->isEnabled());

        k.configure("ok");
        AppActivation::instance().fire();  // back from the terminal
        QTRY_VERIFY_WITH_TIMEOUT(!k.named("keyNote"), kPatienceMs);
        QVERIFY(!k.named("keyCommand"));
    }

    // The open tasks carry the key's task where the sign-in task would be; its fix goes to
    // the account step, and the task leaves once the engine reports a key that works.
    void theKeyTaskStaysUntilAKeyWorks() {
        Keyless k("refused");
        k.model->recheckAIKey();
        QTRY_VERIFY_WITH_TIMEOUT(k.known("refused"), kPatienceMs);
        QCOMPARE(k.tasks().value(0), QStringLiteral("aiKey"));
        QVERIFY(!k.tasks().contains("signIn"));

        k.model->go(S::done);
        k.load();
        QVERIFY2(k.stage->ok(), qPrintable(k.stage->errors()));
        const QList<QQuickItem*> cards = k.stage->shownNamed("leftoverCard");
        QVERIFY(!cards.isEmpty());
        QStringList texts;
        for (QQuickItem* item : QuickStage::treeBelow(cards.first()))
            if (item->isVisible() && !item->property("text").toString().isEmpty())
                texts << item->property("text").toString();
        // The engine refused the key: the task says so.
        QVERIFY2(texts.contains("AI 키 저장") && texts.contains(SignInText::keyRefused), qPrintable(texts.join('|')));
        QQuickItem* fix = k.stage->itemsNamed("leftoverFix", cards.first()).value(0);
        QVERIFY(fix && fix->isVisible());
        k.stage->click(fix);
        QTRY_COMPARE(k.model->current(), S::account);
        QTRY_VERIFY_WITH_TIMEOUT(k.named("keyNote"), kPatienceMs);

        // A key that works: the main window's look when the application becomes active
        // finds it, and the task is gone.
        k.configure("ok");
        k.model->refreshPermissions();
        QTRY_VERIFY_WITH_TIMEOUT(k.known("ok"), kPatienceMs);
        QVERIFY(!k.tasks().contains("aiKey"));
    }

    // A key the AI service refused keeps the key's task, which says so, although the engine,
    // not having used the key yet, calls it "ok"; the account step says it was refused. A
    // new key the service takes ends the task.
    void aKeyTheServiceRefusedKeepsItsTask() {
        KeyCheckStage refused(401);
        Keyless k("ok");
        k.model->recheckAIKey();
        QTRY_VERIFY_WITH_TIMEOUT(k.known("refused"), kPatienceMs);
        QCOMPARE(k.tasks().value(0), QStringLiteral("aiKey"));
        QVERIFY(k.model->leftovers().value(0).refused);

        k.model->go(S::done);
        k.load();
        QVERIFY2(k.stage->ok(), qPrintable(k.stage->errors()));
        const QList<QQuickItem*> cards = k.stage->shownNamed("leftoverCard");
        QVERIFY(!cards.isEmpty());
        QStringList texts;
        for (QQuickItem* item : QuickStage::treeBelow(cards.first()))
            if (item->isVisible() && !item->property("text").toString().isEmpty())
                texts << item->property("text").toString();
        QVERIFY2(texts.contains("AI 키 저장") && texts.contains(SignInText::keyRefused), qPrintable(texts.join('|')));
        k.model->go(S::account);
        QTRY_VERIFY_WITH_TIMEOUT(k.named("keyNote"), kPatienceMs);
        QVERIFY(k.named("keyNote")->property("text").toString().contains(SignInText::keyRefused));

        // The user stores another key in a terminal and comes back; the service takes it.
        refused.store.save(QStringLiteral("sk-or-v1-good"));
        refused.service.on("GET", "/api/v1/models", FakeHttpServer::Reply{200, R"({"data":[]})"});
        AppActivation::instance().fire();
        QTRY_VERIFY_WITH_TIMEOUT(k.known("ok"), kPatienceMs);
        QCOMPARE(refused.asked(), size_t(2));
        QVERIFY(!k.tasks().contains("aiKey"));
        QVERIFY(!k.named("keyNote"));
    }

    // With an account server the sign-in task stays the one in that place.
    void withAnAccountServerSignInStays() {
        Keyless k("missing");
        k.account->server = AccountServer(QUrl(QStringLiteral("https://account.example")));
        k.model->recheckAIKey();
        QTRY_VERIFY_WITH_TIMEOUT(k.known("missing"), kPatienceMs);
        QCOMPARE(k.tasks().value(0), QStringLiteral("signIn"));
        QVERIFY(!k.tasks().contains("aiKey"));
    }

    // A meeting that fails for want of a key makes the guide look at the key again.
    void aKeyTroubleLooksAgain() {
        Keyless k("ok");
        k.model->recheckAIKey();
        QTRY_VERIFY_WITH_TIMEOUT(k.known("ok"), kPatienceMs);
        QVERIFY(!k.tasks().contains("aiKey"));
        k.configure("missing");
        k.f.model->accountFacts = [] {
            meeting::AccountFacts facts;
            facts.offered = false;
            return facts;
        };
        k.f.startMeeting();
        QTRY_COMPARE_WITH_TIMEOUT(k.f.model->trouble().value_or(QString()), SignInText::keyMissing, kPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(k.known("missing"), kPatienceMs);
        QCOMPARE(k.tasks().value(0), QStringLiteral("aiKey"));
        k.f.model->stop();
    }
};

VELMO_TEST_CLASS(GuideKeyTest)
#include "GuideKeyTest.moc"
