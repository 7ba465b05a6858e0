// The AI verdict: the order of its reasons, the key the engine reports unusable once
// nothing else is wrong, and the model fetching the configuration again when the engine's
// state changes or "다시 확인" is pressed.
// ctest-labels: engine-process
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "engine/link/EngineDecoder.h"
#include "platform/Endpoints.h"
#include "settings/AIStatus.h"
#include "settings/AIStatusModel.h"
#include "support/EngineConfigJson.h"
#include "support/KeyCheckStage.h"
#include "support/SettingsFixture.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::SettingsFixture;
using velmo::test::waitUntil;
using Reply = velmo::test::FakeHttpServer::Reply;

namespace {

EngineConfig config(const std::string& openrouter) {
    return EngineConfig::fromJson(
        EngineDecoder::engineKeys(QJsonDocument::fromJson(QByteArray::fromStdString(velmo::test::engineConfig(openrouter))).object()));
}

}  // namespace

class AIStatusTest : public QObject {
    Q_OBJECT
private slots:
    void verdicts_data() {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<int>("engine");  // 0 ready, 1 starting, 2 failed
        QTest::addColumn<QString>("key");  // the OpenRouter key's state; empty: not fetched
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<bool>("offered");  // the build has an account server
        QTest::newRow("all well") << "" << 0 << "ok" << true << "" << true;
        QTest::newRow("not fetched") << "" << 0 << "" << true << "" << true;
        QTest::newRow("trouble wins over a failed engine") << "인터넷 연결이 끊겼어요" << 2 << "missing" << true
                                                         << "인터넷 연결이 끊겼어요" << true;
        QTest::newRow("starting") << "" << 1 << "missing" << true << "검색 엔진 준비 중이에요" << true;
        QTest::newRow("failed") << "" << 2 << "" << true << "검색 엔진에 연결하지 못했어요" << true;
        QTest::newRow("key missing, signed out") << "" << 0 << "missing" << false << "설정 → 계정에서 로그인해 주세요" << true;
        QTest::newRow("key refused, signed in") << "" << 0 << "refused" << true << "Velmo AI를 쓸 수 없는 계정이에요" << true;
        QTest::newRow("out of credit") << "" << 0 << "credit" << true << "이번 달 AI 사용량을 다 썼어요" << true;
        QTest::newRow("another state") << "" << 0 << "expired" << true << "" << true;
        QTest::newRow("no account server, no key") << "" << 0 << "missing" << false << "AI 키를 저장해 주세요" << false;
        QTest::newRow("no account server, key refused") << "" << 0 << "refused" << false << "AI 키가 거절됐어요" << false;
        QTest::newRow("no account server, all well") << "" << 0 << "ok" << false << "" << false;
        // The user's own key has credit, no monthly allowance.
        QTest::newRow("no account server, out of credit") << "" << 0 << "credit" << false << "AI 키의 크레딧을 다 썼어요"
                                                          << false;
    }

    void verdicts() {
        QFETCH(QString, trouble);
        QFETCH(int, engine);
        QFETCH(QString, key);
        QFETCH(bool, signedIn);
        QFETCH(QString, problem);
        QFETCH(bool, offered);
        AIStatus::Facts f;
        if (!trouble.isEmpty())
            f.trouble = trouble;
        f.engine = engine == 0 ? EngineState::ready() : engine == 1 ? EngineState::starting()
                                                                    : EngineState::failed(QStringLiteral("crashed"));
        if (!key.isEmpty())
            f.config = config(key.toStdString());
        f.account = meeting::AccountFacts{signedIn, QStringLiteral("active")};
        f.account.offered = offered;
        const std::optional<QString> got = AIStatus::problem(f);
        QCOMPARE(got.value_or(QString()), problem);
        // The command that stores the key goes only with a missing or refused key, or one
        // whose credit is spent (another key mends that too).
        QCOMPARE(AIStatus::keyCommand(got).isEmpty(),
                 problem != QStringLiteral("AI 키를 저장해 주세요") && problem != QStringLiteral("AI 키가 거절됐어요") &&
                     problem != QStringLiteral("AI 키의 크레딧을 다 썼어요"));
    }

    // A keyring that does not answer is no missing key: the engine's "keyring", or "missing"
    // while the application's own read waits on the keyring, says so, never to store a key.
    void aSilentKeyringIsNoMissingKey_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("problem");
        QTest::newRow("the engine waits on it") << "keyring" << false << "키링이 응답하지 않아 AI 키를 아직 읽지 못했어요";
        QTest::newRow("our read waits on it") << "missing" << true << "키링이 응답하지 않아 AI 키를 아직 읽지 못했어요";
        QTest::newRow("both") << "keyring" << true << "키링이 응답하지 않아 AI 키를 아직 읽지 못했어요";
        QTest::newRow("it answered: none stored") << "missing" << false << "AI 키를 저장해 주세요";
        QTest::newRow("a key in use") << "ok" << true << "";
    }
    void aSilentKeyringIsNoMissingKey() {
        QFETCH(QString, key);
        QFETCH(bool, silent);
        QFETCH(QString, problem);
        AIStatus::Facts f;
        f.engine = EngineState::ready();
        f.config = config(key.toStdString());
        f.account = meeting::AccountFacts{false, QString()};
        f.account.offered = false;
        f.keyringSilent = silent;
        const std::optional<QString> got = AIStatus::problem(f);
        QCOMPARE(got.value_or(QString()), problem);
        if (problem.startsWith(QStringLiteral("키링"))) {
            QCOMPARE(AIStatus::keyCommand(got), QString());
            QCOMPARE(AIStatus::detail(got, QStringLiteral("https://openrouter.ai/api/v1")),
                     QStringLiteral("키링 프로그램이 멈췄거나 아직 시작하는 중일 수 있어요. 키링이 답하면 바로 다시 읽어요."));
        }
    }

    // The engine calls a stored key "ok" until a call with it fails; the service's word on
    // the user's own key speaks before that, and only about the user's own key.
    void theServicesWordOnTheKey_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("problem");
        using V = AIKeyCheck::Verdict;
        QTest::newRow("refused, engine says ok") << "ok" << int(V::refused) << false << "AI 키가 거절됐어요";
        QTest::newRow("works") << "ok" << int(V::works) << false << "";
        QTest::newRow("not yet checked") << "ok" << int(V::unchecked) << false << "AI 키를 아직 확인하지 못했어요";
        QTest::newRow("credit spent, engine says ok") << "ok" << int(V::spent) << false << "AI 키의 크레딧을 다 썼어요";
        QTest::newRow("no answer yet") << "ok" << int(V::unknown) << false << "";
        QTest::newRow("the engine found none") << "missing" << int(V::refused) << false << "AI 키를 저장해 주세요";
        // Storing a key mends nothing while the address refuses it: the address is named.
        QTest::newRow("address refused, key stored") << "ok" << int(V::addressRefused) << false
                                                     << "AI 서비스 주소를 쓸 수 없어요";
        QTest::newRow("address refused, no key") << "missing" << int(V::addressRefused) << false
                                                 << "AI 서비스 주소를 쓸 수 없어요";
    }
    void theServicesWordOnTheKey() {
        QFETCH(QString, key);
        QFETCH(int, verdict);
        QFETCH(bool, offered);
        QFETCH(QString, problem);
        AIStatus::Facts f;
        f.engine = EngineState::ready();
        f.config = config(key.toStdString());
        f.account = meeting::AccountFacts{false, QStringLiteral("none")};
        f.account.offered = offered;
        f.keyVerdict = AIKeyCheck::Verdict(verdict);
        QCOMPARE(AIStatus::problem(f).value_or(QString()), problem);
    }

    // The words under the problem: the island's part only where the island shows the same
    // reason, and why an address cannot be used, naming it.
    void details_data() {
        QTest::addColumn<QString>("problem");  // "" for none
        QTest::addColumn<QString>("detail");
        const QString islandToo = QStringLiteral("화면 위 Velmo에도 같은 이유를 보여 줘요.");
        QTest::newRow("all well") << "" << "";
        QTest::newRow("key missing") << "AI 키를 저장해 주세요" << islandToo;
        QTest::newRow("key refused") << "AI 키가 거절됐어요" << islandToo;
        QTest::newRow("a meeting's trouble") << "인터넷 연결이 끊겼어요" << islandToo;
        QTest::newRow("key not yet answered") << "AI 키를 아직 확인하지 못했어요" << "";
        QTest::newRow("engine starting") << "검색 엔진 준비 중이에요" << "";
        QTest::newRow("address malformed")
            << "AI 서비스 주소를 쓸 수 없어요"
            << "AI 서비스 주소(https://ai.example.org:443443/v1)가 올바른 주소가 아니어서 AI 키를 어디로도 보내지 않아요. "
               "포트와 호스트 이름을 고친 뒤 Velmo를 다시 시작해 주세요. " + islandToo;
        QTest::newRow("address refused")
            << "AI 서비스 주소를 쓸 수 없어요"
            << "AI 키는 https 주소나 이 컴퓨터로만 보내요. AI 서비스 주소(http://nas.local:8080/v1)를 https 주소로 고친 뒤 "
               "Velmo를 다시 시작해 주세요. " + islandToo;
        // Without its user information the address would look whole: it is said that a user
        // name or password is what makes it unusable, and the password is not shown.
        QTest::newRow("address with a user name and password")
            << "AI 서비스 주소를 쓸 수 없어요"
            << "AI 서비스 주소(https://…@ai.example.org/v1)에 사용자 이름이나 비밀번호가 들어 있어요. 그런 주소는 쓰지 "
               "않아서 AI 키를 어디로도 보내지 않아요. 주소에서 사용자 이름과 비밀번호를 뺀 뒤 Velmo를 다시 시작해 주세요. " +
                   islandToo;
        QTest::newRow("address with a host name part of 64 characters")
            << "AI 서비스 주소를 쓸 수 없어요"
            << "AI 서비스 주소(https://" + QString(64, QLatin1Char('a')) +
                   ".example.org/v1)가 올바른 주소가 아니어서 AI 키를 어디로도 보내지 않아요. 포트와 호스트 이름을 고친 뒤 "
                   "Velmo를 다시 시작해 주세요. " + islandToo;
    }
    void details() {
        QFETCH(QString, problem);
        QFETCH(QString, detail);
        const std::optional<QString> given = problem.isEmpty() ? std::nullopt : std::optional<QString>(problem);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const QString service = tag == QLatin1String("address malformed") ? QStringLiteral("https://ai.example.org:443443/v1")
                                : tag == QLatin1String("address with a user name and password")
                                    ? QStringLiteral("https://me:s3cret@ai.example.org/v1")
                                : tag == QLatin1String("address with a host name part of 64 characters")
                                    ? QStringLiteral("https://") + QString(64, QLatin1Char('a')) + QStringLiteral(".example.org/v1")
                                    : QStringLiteral("http://nas.local:8080/v1/");
        QCOMPARE(AIStatus::detail(given, service), detail);
    }

    // A proxy Velmo cannot use is named in the AI pane (without its password) with why: a
    // kind it does not take; nothing is said of a proxy that can be used (the requests with
    // a body go through an https or socks4 one too), or when none is named.
    void unusableProxiesAreNamed_data() {
        QTest::addColumn<QString>("environment");  // name=value pairs, ';' between
        QTest::addColumn<QString>("text");
        const QString kind = QStringLiteral("프록시(%1)를 쓸 수 없어요. Velmo는 http, https, socks4, socks4a, "
                                            "socks5, socks5h 프록시를 써요. 이 프록시로 갈 요청은 직접 보내지 않고 실패해요.");
        QTest::newRow("none") << "" << "";
        QTest::newRow("http") << "https_proxy=http://proxy.lan:3128" << "";
        QTest::newRow("socks5h") << "all_proxy=socks5h://proxy.lan" << "";
        QTest::newRow("another kind, password hidden")
            << "https_proxy=ftp://me:s3cret@proxy.lan:21" << kind.arg(QLatin1String("ftp://me:***@proxy.lan:21"));
        QTest::newRow("no host") << "all_proxy=http://:3128" << kind.arg(QLatin1String("http://:3128"));
        QTest::newRow("socks4") << "https_proxy=socks4://me:s3cret@proxy.lan:1080" << "";
        QTest::newRow("https") << "https_proxy=https://proxy.lan" << "";
        QTest::newRow("each once") << "http_proxy=ftp://proxy.lan:21;https_proxy=ftp://proxy.lan:21;all_proxy=socks4://proxy.lan"
                                   << kind.arg(QLatin1String("ftp://proxy.lan:21"));
    }
    void unusableProxiesAreNamed() {
        QFETCH(QString, environment);
        QFETCH(QString, text);
        QProcessEnvironment env;
        for (const QString& pair : environment.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        QCOMPARE(AIStatus::proxyText(ProxyRule::fromEnvironment(env).unusable()), text);
    }

    // Desktop settings Velmo cannot follow are named in words with why (the package to
    // install), never as a proxy of the wrong kind: a plain http proxy set by hand is not
    // told to change its kind.
    void desktopSettingsThatCannotBeFollowedAreNamed_data() {
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("text");
        const QString fails = QStringLiteral("이 설정이 가리키는 프록시로 갈 요청은 직접 보내지 않고 실패해요.");
        QTest::newRow("GNOME's settings, no plug-in")
            << "GNOME's proxy settings"
            << QStringLiteral("GNOME 프록시 설정을 따를 수 없어요. GNOME 설정을 읽는 libproxy1-plugin-gsettings 패키지가 "
                              "설치되어 있지 않아요. ") + fails;
        QTest::newRow("KDE's settings, no plug-in")
            << "KDE's proxy settings"
            << QStringLiteral("KDE 프록시 설정을 따를 수 없어요. KDE 설정을 읽는 libproxy1-plugin-kconfig 패키지가 "
                              "설치되어 있지 않아요. ") + fails;
        QTest::newRow("WPAD, reason unknown here") << "wpad://" << QStringLiteral("WPAD 프록시 자동 찾기를 따를 수 없어요. ") + fails;
    }
    void desktopSettingsThatCannotBeFollowedAreNamed() {
        QFETCH(QString, named);
        QFETCH(QString, text);
        const QString shown = AIStatus::proxyText({ProxyRule::Unusable{named}});
        QCOMPARE(shown, text);
        QVERIFY(!shown.contains(QLatin1String("socks4")));
    }

    // The pane reads the process's own environment.
    void thePaneNamesTheProcesssUnusableProxy() {
        qputenv("https_proxy", "gopher://proxy.lan");
        AIStatusModel m;
        const QString shown = m.proxy();
        qunsetenv("https_proxy");
        QVERIFY2(shown.startsWith(QStringLiteral("프록시(gopher://proxy.lan)를 쓸 수 없어요.")), qPrintable(shown));
        QCOMPARE(m.proxy(), QString());
    }

    // A bundle naming the AI service at plain http on the local network: the account page
    // says that the address cannot be used and why, offers no command (a key stored again
    // changes nothing), and the service is never asked.
    void aRefusedAddressIsNamedNotTheKey() {
        qputenv("VELMO_OPENROUTER_DIRECT_URL", "http://nas.local:8080/v1");
        Endpoints::reload();
        velmo::test::KeyCheckStage stage(200);
        AIKeyCheck::Seams seams;
        seams.readKey = [&] { return stage.store.read(); };
        seams.defaults = &stage.defaults;
        AIKeyCheck check(seams);  // at the configured address
        AIKeyCheck::setShared(&check);
        SettingsFixture f;
        f.engine().on("GET", "/config", Reply{200, velmo::test::engineConfig("ok")});
        AIStatusModel m;
        m.setContext(f.context.get());
        QVERIFY(waitUntil([&] { return m.fetched() && check.verdict() == AIKeyCheck::Verdict::addressRefused; }));
        QCOMPARE(m.problemText(), QStringLiteral("AI 서비스 주소를 쓸 수 없어요"));
        QVERIFY(m.detail().contains(QStringLiteral("(http://nas.local:8080/v1)")));
        QCOMPARE(m.keyCommand(), QString());
        // No look changes an address: "다시 확인" is not offered.
        QVERIFY(!m.recheck());
        const size_t asked = stage.asked();
        m.reload();
        QVERIFY(waitUntil([&] { return m.fetched(); }));
        QCOMPARE(stage.asked(), asked);
        AIKeyCheck::setShared(stage.check.get());
        qunsetenv("VELMO_OPENROUTER_DIRECT_URL");
        Endpoints::reload();
    }

    // Each answer of the service about the key is a verdict the settings name from the
    // first look, with the command that stores another key and "다시 확인" (a spent credit
    // may be bought, a refused key stored again).
    void eachVerdictInTheSettings_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("problem");
        QTest::newRow("401") << 401 << "AI 키가 거절됐어요";
        QTest::newRow("402") << 402 << "AI 키의 크레딧을 다 썼어요";
        QTest::newRow("403") << 403 << "AI 키가 거절됐어요";
        QTest::newRow("200") << 200 << "";
    }
    void eachVerdictInTheSettings() {
        QFETCH(int, status);
        QFETCH(QString, problem);
        velmo::test::KeyCheckStage stage(status);
        SettingsFixture f;
        f.engine().on("GET", "/config", Reply{200, velmo::test::engineConfig("ok")});
        AIStatusModel m;
        m.setContext(f.context.get());
        QVERIFY(waitUntil([&] { return m.fetched(); }));
        QCOMPARE(m.problemText(), problem);
        QCOMPARE(m.keyCommand().isEmpty(), problem.isEmpty());
        QVERIFY(m.recheck());
        if (!problem.isEmpty())
            QCOMPARE(m.detail(), QStringLiteral("화면 위 Velmo에도 같은 이유를 보여 줘요."));
    }

    // A refused key shows in the pane from the first look although the engine calls it "ok";
    // "다시 확인" asks the service again, and a key that now works clears it.
    void aRefusedKeyShowsAndRecheckAsksAgain() {
        velmo::test::KeyCheckStage stage(401);
        SettingsFixture f;
        f.engine().on("GET", "/config", Reply{200, velmo::test::engineConfig("ok")});
        AIStatusModel m;
        m.setContext(f.context.get());
        QVERIFY(waitUntil([&] { return m.fetched(); }));
        QCOMPARE(m.problemText(), QStringLiteral("AI 키가 거절됐어요"));
        QVERIFY(!m.keyCommand().isEmpty());
        QVERIFY(waitUntil([&] { return !stage.check->asking(); }));
        const size_t asked = stage.asked();
        QCOMPARE(asked, size_t(1));  // the pane's look found a known key: not asked again

        stage.service.on("GET", "/api/v1/models", Reply{200, R"({"data":[]})"});
        m.reload();
        QVERIFY(waitUntil([&] { return m.problemText().isEmpty(); }));
        QCOMPARE(stage.asked(), asked + 1);
    }

    void theModelFetchesAgainOnEachEngineChangeAndOnRecheck() {
        SettingsFixture f;
        f.engine().on("GET", "/config", Reply{200, velmo::test::engineConfig("ok")});
        AIStatusModel m;
        m.setContext(f.context.get());
        QVERIFY(waitUntil([&] { return m.fetched(); }));
        QCOMPARE(m.problem(), std::nullopt);
        const size_t first = f.requests("GET", "/config").size();

        f.engine().on("GET", "/config", Reply{200, velmo::test::engineConfig("credit")});
        m.reload();
        // The shipped bundle names no account server: the user's own key ran out of credit.
        QVERIFY(waitUntil([&] { return m.problemText() == QStringLiteral("AI 키의 크레딧을 다 썼어요"); }));
        QCOMPARE(f.requests("GET", "/config").size(), first + 1);

        // A restart: starting (no client: the configuration is forgotten), then ready again.
        f.engine().on("GET", "/config", Reply{200, velmo::test::engineConfig("missing")});
        f.keeper()->engine()->restart();
        QCOMPARE(m.problemText(), QStringLiteral("검색 엔진 준비 중이에요"));
        // The shipped bundle names no account server: the text names the key, and the
        // command that stores it goes with it.
        QVERIFY(waitUntil([&] { return m.problemText() == QStringLiteral("AI 키를 저장해 주세요"); }, 30000));
        QVERIFY(m.keyCommand().startsWith(QStringLiteral("secret-tool store --label=\"Velmo OpenRouter API key\"")));
    }
};

VELMO_TEST_CLASS(AIStatusTest)
#include "AIStatusTest.moc"
