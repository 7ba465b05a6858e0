#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "account/MemoryTokenStore.h"
#include "engine/link/AIKeyCheck.h"
#include "platform/Preferences.h"
#include "platform/UserDefaults.h"
#include "support/FakeHttpServer.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::FakeHttpServer;
using velmo::test::runTask;
using V = AIKeyCheck::Verdict;

Q_DECLARE_METATYPE(velmo::AIKeyCheck::Verdict)

namespace {

// A service on 127.0.0.1 and a place for the defaults; a check made over them reads the key
// from a memory store.
struct Stage {
    QTemporaryDir dir;
    FakeHttpServer service;
    MemoryTokenStore store;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    QUrl base = service.url(QStringLiteral("/api/v1"));

    std::unique_ptr<AIKeyCheck> check() {
        AIKeyCheck::Seams seams;
        seams.readKey = [this] { return store.read(); };
        seams.service = [this] { return base; };
        seams.defaults = &defaults;
        return std::make_unique<AIKeyCheck>(seams);
    }
    size_t asked() const { return service.requests("GET", "/api/v1/models").size(); }
};

}  // namespace

class AIKeyCheckTest : public QObject {
    Q_OBJECT
private slots:
    // The service's answer decides; no answer decides nothing and stores nothing.
    void answers_data() {
        QTest::addColumn<int>("status");   // 0: nobody listens at the address
        QTest::addColumn<V>("verdict");
        QTest::addColumn<bool>("stored");
        QTest::newRow("200") << 200 << V::works << true;
        QTest::newRow("401") << 401 << V::refused << true;
        QTest::newRow("403") << 403 << V::refused << true;
        QTest::newRow("402") << 402 << V::spent << true;
        QTest::newRow("500") << 500 << V::unchecked << false;
        QTest::newRow("429") << 429 << V::unchecked << false;
        QTest::newRow("unreachable") << 0 << V::unchecked << false;
    }
    void answers() {
        QFETCH(int, status);
        QFETCH(V, verdict);
        QFETCH(bool, stored);
        Stage s;
        s.store.save(QStringLiteral("sk-typo"));
        if (status == 0) {
            FakeHttpServer gone;
            s.base = gone.url(QStringLiteral("/api/v1"));
        } else {
            s.service.on("GET", "/api/v1/models", FakeHttpServer::Reply{status, R"({"data":[]})"});
        }
        auto check = s.check();
        runTask(check->refresh());
        QCOMPARE(check->verdict(), verdict);
        QCOMPARE(s.defaults.value(Preferences::aiKeyCheck).isObject(), stored);
        if (status != 0) {
            const auto asked = s.service.requests("GET", "/api/v1/models");
            QCOMPARE(asked.size(), size_t(1));
            QCOMPARE(asked.front().header("Authorization"), std::string("Bearer sk-typo"));
        }
    }

    // A refused key is refused again after a restart without asking, and the defaults hold
    // its fingerprint, never the key.
    void refusalOutlivesARestartAndKeepsNoKeyInClear() {
        Stage s;
        s.store.save(QStringLiteral("sk-typo-123"));
        s.service.on("GET", "/api/v1/models", FakeHttpServer::Reply{401, R"({"error":"bad key"})"});
        {
            auto first = s.check();
            runTask(first->refresh());
            QCOMPARE(first->verdict(), V::refused);
        }
        QFile file(s.dir.filePath(QStringLiteral("defaults.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QVERIFY(!written.contains("sk-typo-123"));
        QVERIFY(written.contains(AIKeyCheck::fingerprint(QStringLiteral("sk-typo-123")).toLatin1()));

        UserDefaults reread(s.dir.filePath(QStringLiteral("defaults.json")));
        AIKeyCheck::Seams seams;
        seams.readKey = [&] { return s.store.read(); };
        seams.service = [&] { return s.base; };
        seams.defaults = &reread;
        AIKeyCheck afterRestart(seams);
        runTask(afterRestart.refresh());
        QCOMPARE(afterRestart.verdict(), V::refused);
        QCOMPARE(s.asked(), size_t(1));

        // The user asks: the service is asked again.
        runTask(afterRestart.refresh(true));
        QCOMPARE(s.asked(), size_t(2));
    }

    // A spent credit is a verdict that outlives a restart, shown at once; since credit can
    // be bought without changing the key, each look asks the service again, and an answer
    // that takes the key ends it.
    void aSpentCreditIsAskedAgainUntilTaken() {
        Stage s;
        s.store.save(QStringLiteral("sk-spent"));
        s.service.on("GET", "/api/v1/models", FakeHttpServer::Reply{402, R"({"error":"credit"})"});
        {
            auto first = s.check();
            runTask(first->refresh());
            QCOMPARE(first->verdict(), V::spent);
            QCOMPARE(first->stateName(), QStringLiteral("credit"));
        }
        QCOMPARE(s.asked(), size_t(1));
        auto afterRestart = s.check();
        runTask(afterRestart->refresh());
        // Known at once, without waiting for the service ...
        QCOMPARE(afterRestart->verdict(), V::spent);
        // ... which is asked again after the look.
        QVERIFY(test::waitUntil([&] { return s.asked() == 2 && !afterRestart->asking(); }));
        QCOMPARE(afterRestart->verdict(), V::spent);
        // Credit bought: the next look's question finds the key taken.
        s.service.on("GET", "/api/v1/models", FakeHttpServer::Reply{200, R"({"data":[]})"});
        runTask(afterRestart->refresh());
        QVERIFY(test::waitUntil([&] { return afterRestart->verdict() == V::works; }));
        QCOMPARE(s.asked(), size_t(3));
        auto later = s.check();
        runTask(later->refresh());
        QCOMPARE(later->verdict(), V::works);
        QCOMPARE(s.asked(), size_t(3));
    }

    // A request the service accepted with a key whose credit was spent ends that verdict.
    void aSpentKeyTakenByTheServiceWorks() {
        Stage s;
        s.store.save(QStringLiteral("sk-spent"));
        s.service.on("GET", "/api/v1/models", FakeHttpServer::Reply{402, "{}"});
        auto check = s.check();
        runTask(check->refresh());
        QCOMPARE(check->verdict(), V::spent);
        runTask(check->confirm([]() -> QCoro::Task<bool> { co_return true; }));
        QCOMPARE(check->verdict(), V::works);
    }

    // Another key is asked about; removing the key makes it missing.
    void aChangedKeyIsAskedAgain() {
        Stage s;
        s.store.save(QStringLiteral("sk-typo"));
        s.service.on("GET", "/api/v1/models", [](const FakeHttpServer::Request& r) {
            const bool good = r.header("Authorization") == "Bearer sk-good";
            return FakeHttpServer::Reply{good ? 200 : 401, "{}"};
        });
        auto check = s.check();
        runTask(check->refresh());
        QCOMPARE(check->verdict(), V::refused);
        runTask(check->refresh());
        QCOMPARE(s.asked(), size_t(1));
        s.store.save(QStringLiteral("sk-good"));
        runTask(check->refresh());
        QCOMPARE(check->verdict(), V::works);
        QCOMPARE(s.asked(), size_t(2));
        s.store.remove();
        runTask(check->refresh());
        QCOMPARE(check->verdict(), V::missing);
        QCOMPARE(s.asked(), size_t(2));
    }

    // Without an answer the key is asked about at the next look, and never called working.
    void noAnswerIsAskedAgainLater() {
        Stage s;
        s.store.save(QStringLiteral("sk-1"));
        s.service.on("GET", "/api/v1/models",
                     std::vector<FakeHttpServer::Reply>{{503, "{}"}, {200, "{}"}});
        auto check = s.check();
        runTask(check->refresh());
        QCOMPARE(check->verdict(), V::unchecked);
        runTask(check->refresh());
        QCOMPARE(check->verdict(), V::works);
    }

    // An address the key may not travel to is the verdict, with a key stored or without:
    // nothing is asked, nothing is kept, and the views name the address, not the key.
    void aRefusedAddressIsTheVerdict_data() {
        QTest::addColumn<bool>("stored");
        QTest::newRow("a key stored") << true;
        QTest::newRow("no key") << false;
    }
    void aRefusedAddressIsTheVerdict() {
        QFETCH(bool, stored);
        Stage s;
        if (stored)
            s.store.save(QStringLiteral("sk-lan"));
        s.service.on("GET", "/api/v1/models", FakeHttpServer::Reply{200, "{}"});
        s.base = QUrl(QStringLiteral("http://nas.local:8080/v1"));
        auto check = s.check();
        runTask(check->refresh());
        QCOMPARE(check->verdict(), V::addressRefused);
        QCOMPARE(check->stateName(), QStringLiteral("address"));
        QVERIFY(!s.defaults.value(Preferences::aiKeyCheck).isObject());
        runTask(check->refresh(true));
        QCOMPARE(check->verdict(), V::addressRefused);
        QCOMPARE(s.asked(), size_t(0));
    }

    // A key whose list of models went unanswered (a busy service) works once the engine
    // says the service answered a request made with it, provided the stored key is the same
    // before and after the engine's word; the verdict is kept like an answer.
    void aRequestTheServiceTookIsAVerdict_data() {
        QTest::addColumn<bool>("engineTookIt");
        QTest::addColumn<bool>("keyChanges");  // while the engine is asked
        QTest::addColumn<V>("verdict");
        QTest::newRow("taken") << true << false << V::works;
        QTest::newRow("not taken") << false << false << V::unchecked;
        QTest::newRow("taken, but the key changed meanwhile") << true << true << V::unchecked;
    }
    void aRequestTheServiceTookIsAVerdict() {
        QFETCH(bool, engineTookIt);
        QFETCH(bool, keyChanges);
        QFETCH(V, verdict);
        Stage s;
        s.store.save(QStringLiteral("sk-busy"));
        s.service.on("GET", "/api/v1/models", FakeHttpServer::Reply{429, "{}"});
        auto check = s.check();
        runTask(check->refresh());
        QCOMPARE(check->verdict(), V::unchecked);
        int asked = 0;
        runTask(check->confirm([&]() -> QCoro::Task<bool> {
            ++asked;
            if (keyChanges)
                s.store.save(QStringLiteral("sk-other"));
            co_return engineTookIt;
        }));
        QCOMPARE(asked, 1);
        QCOMPARE(check->verdict(), verdict);
        QCOMPARE(s.defaults.value(Preferences::aiKeyCheck).isObject(), verdict == V::works);
        if (verdict == V::works) {
            // Kept: the next launch knows it without asking.
            auto again = s.check();
            runTask(again->refresh());
            QCOMPARE(again->verdict(), V::works);
            QCOMPARE(s.asked(), size_t(1));
        }
    }

    // Only a key waiting for its verdict is confirmed: a refused one stays refused.
    void aRefusedKeyIsNotConfirmed() {
        Stage s;
        s.store.save(QStringLiteral("sk-typo"));
        s.service.on("GET", "/api/v1/models", FakeHttpServer::Reply{401, "{}"});
        auto check = s.check();
        runTask(check->refresh());
        int asked = 0;
        runTask(check->confirm([&]() -> QCoro::Task<bool> {
            ++asked;
            co_return true;
        }));
        QCOMPARE(asked, 0);
        QCOMPARE(check->verdict(), V::refused);
    }

    void modelsUrl_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("models");  // empty: the key is not sent there
        QTest::newRow("https") << "https://openrouter.ai/api/v1" << "https://openrouter.ai/api/v1/models";
        QTest::newRow("trailing slash") << "https://example.com/v1/" << "https://example.com/v1/models";
        QTest::newRow("loopback http") << "http://127.0.0.1:8080/v1" << "http://127.0.0.1:8080/v1/models";
        QTest::newRow("localhost http") << "http://localhost:8080" << "http://localhost:8080/models";
        QTest::newRow("plain http elsewhere") << "http://example.com/v1" << "";
        QTest::newRow("empty") << "" << "";
    }
    void modelsUrl() {
        QFETCH(QString, base);
        QFETCH(QString, models);
        QCOMPARE(AIKeyCheck::modelsUrl(QUrl(base)).toString(), models);
    }

    void keyState_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("path");
        QTest::addColumn<V>("verdict");
        QTest::addColumn<QString>("state");
        const QString keyring = QStringLiteral("secret-service:ai.velmo.openrouter/apiKey");
        QTest::newRow("keyring key refused") << "ok" << keyring << V::refused << "refused";
        QTest::newRow("keyring key works") << "ok" << keyring << V::works << "ok";
        QTest::newRow("keyring key not yet checked") << "ok" << keyring << V::unchecked << "unchecked";
        QTest::newRow("keyring not read yet") << "ok" << keyring << V::unknown << "ok";
        QTest::newRow("engine refused first") << "refused" << keyring << V::works << "refused";
        QTest::newRow("engine has none") << "missing" << "app:openrouter" << V::refused << "missing";
        QTest::newRow("the account's token") << "ok" << "app:openrouter" << V::refused << "ok";
        QTest::newRow("the account's token, key unchecked") << "ok" << "app:openrouter" << V::unchecked << "ok";
        QTest::newRow("a key file") << "ok" << "~/.config/velmo/openrouter.key" << V::refused << "refused";
        QTest::newRow("out of credit") << "credit" << keyring << V::refused << "credit";
        QTest::newRow("keyring key out of credit") << "ok" << keyring << V::spent << "credit";
        QTest::newRow("the account's token, key out of credit") << "ok" << "app:openrouter" << V::spent << "ok";
        QTest::newRow("address refused, keyring key") << "ok" << keyring << V::addressRefused << "address";
        QTest::newRow("address refused, no key") << "missing" << "app:openrouter" << V::addressRefused << "address";
        QTest::newRow("address refused, the account's token") << "ok" << "app:openrouter" << V::addressRefused << "ok";
    }
    void keyState() {
        QFETCH(QString, engine);
        QFETCH(QString, path);
        QFETCH(V, verdict);
        QFETCH(QString, state);
        QCOMPARE(AIKeyCheck::keyState(engine, path, verdict), state);
    }

    void remembered() {
        const QString print = AIKeyCheck::fingerprint(QStringLiteral("k"));
        QCOMPARE(print.size(), 64);
        QCOMPARE(AIKeyCheck::remembered(AIKeyCheck::record(print, V::refused), print), std::optional<V>(V::refused));
        QCOMPARE(AIKeyCheck::remembered(AIKeyCheck::record(print, V::works), print), std::optional<V>(V::works));
        QCOMPARE(AIKeyCheck::remembered(AIKeyCheck::record(print, V::spent), print), std::optional<V>(V::spent));
        QCOMPARE(AIKeyCheck::remembered(AIKeyCheck::record(print, V::refused), QStringLiteral("other")), std::nullopt);
        QCOMPARE(AIKeyCheck::remembered(QJsonValue(QStringLiteral("refused")), print), std::nullopt);
        QCOMPARE(AIKeyCheck::remembered(QJsonObject{{"fingerprint", print}, {"verdict", "maybe"}}, print), std::nullopt);
    }
};

VELMO_TEST_CLASS(AIKeyCheckTest)
#include "AIKeyCheckTest.moc"
