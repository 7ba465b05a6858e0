// The real velmo-engine under the app's own EngineProcess and EngineClient: the launch
// contract, the preparation step, and every reply decoded by the app's strict decoders
// and read by the rules the views show it through.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtMath>
#include <algorithm>
#include <functional>
#include <memory>

#include "engine/link/EngineClient.h"
#include "engine/link/EngineError.h"
#include "engine/link/EngineProcess.h"
#include "island/AnswerCardRules.h"
#include "meeting/MeetingBlock.h"
#include "meeting/MeetingRules.h"
#include "meetingpage/page/PageText.h"
#include "platform/Clock.h"
#include "platform/KoreanParticle.h"
#include "support/FakeHttpServer.h"
#include "support/FakeProxy.h"
#include "support/HangUpHost.h"
#include "support/TlsStandIn.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::FakeHttpServer;
using velmo::test::runTask;
using velmo::test::waitUntil;

namespace {

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A second of a buzzing, speech-like sound as 16 kHz mono 16-bit WAV.
QByteArray speechWav(double f0)
{
    const int rate = 16000, n = rate;
    QByteArray pcm;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        double s = 0;
        for (int k = 1; k * f0 < 6000; ++k)
            s += std::sin(2 * M_PI * k * f0 * t) / k;
        const qint16 v = qint16(6000 * s * (0.4 + 0.6 * std::pow(std::sin(M_PI * 3 * t), 2)));
        pcm.append(char(v & 0xFF));
        pcm.append(char((v >> 8) & 0xFF));
    }
    QByteArray wav("RIFF");
    auto put32 = [&](quint32 v) { for (int i = 0; i < 4; ++i) wav.append(char((v >> (8 * i)) & 0xFF)); };
    auto put16 = [&](quint16 v) { wav.append(char(v & 0xFF)); wav.append(char(v >> 8)); };
    put32(36 + pcm.size());
    wav.append("WAVEfmt ");
    put32(16); put16(1); put16(1); put32(rate); put32(rate * 2); put16(2); put16(16);
    wav.append("data");
    put32(quint32(pcm.size()));
    return wav + pcm;
}

}  // namespace

class EngineLinkTest : public QObject {
    Q_OBJECT

private slots:
    void realEngineServesTheApp() {
        QTemporaryDir dir;
        // The practice data lies beside the app's executable, where the launch finds it.
        // Several passages, so that a chunk number and a passage's place in a question
        // differ: the answer cites by place in its text and by chunk in `cited`.
        writeFile(dir.filePath("Sample/docs/a-release.md"),
                  "# 릴리스 체크리스트\n\n배포 전에 릴리스 체크리스트를 확인합니다.\n");
        writeFile(dir.filePath("Sample/docs/b-hotfix.md"),
                  "# 긴급 수정\n\n긴급 수정은 팀장 승인 뒤에 배포합니다.\n");
        writeFile(dir.filePath("Sample/docs/deploy.md"),
                  "# 배포\n\n배포는 매주 목요일 오후 3시에 진행합니다.\n롤백은 make rollback 으로 합니다.\n");
        writeFile(dir.filePath("Sample/questions.json"), R"([{"text": "배포는 언제 해요?", "use": "ask"}])");
        writeFile(dir.filePath("script.json"),
                  R"([{"text": "안녕하세요, 시작할게요"}, {"text": "배포는 언제 하나요?", "fired": true},
                      {"text": "제가 공지를 내일까지 올릴게요"}])");

        FakeHttpServer ai;
        auto chat = [](const char* content) {
            FakeHttpServer::Reply r;
            r.body = QJsonDocument(QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", content}}}}}}})
                         .toJson(QJsonDocument::Compact)
                         .toStdString();
            return r;
        };
        ai.on("POST", "/ai/openrouter/chat/completions",
              std::vector<FakeHttpServer::Reply>{
                  chat("배포는 목요일 오후 3시예요 [1]."),
                  chat(R"({"title": "배포 공지", "summary": ["목요일 배포"], "items": [{"kind": "commitment", "text": "공지를 올린다", "utterance_ids": ["3"], "owner": "나", "due": "내일"}]})")});

        qputenv("VELMO_ENGINE_BIN", VELMO_ENGINE_PROGRAM);
        qputenv("VELMO_ROOT", dir.filePath("root").toUtf8());
        qputenv("VELMO_ENGINE_KEYRING", "0");
        qputenv("VELMO_ENGINE_SCRIPT", dir.filePath("script.json").toUtf8());
        qputenv("VELMO_AI_PROXY_URL", ai.url().toString().toUtf8());

        EngineProcess engine(Clock::system());
        engine.setOwnDir(dir.path());
        QMap<QString, bool> pushed;
        QMap<AIKeys::Name, std::optional<QString>> keys;
        keys.insert(AIKeys::Name::openrouter, QString("session-token"));
        keys.insert(AIKeys::Name::brivana, QString("session-token"));
        engine.setPrepare([&pushed, keys](EngineClient c) -> QCoro::Task<void> { pushed = co_await c.setAIKeys(keys); });
        engine.start();
        QVERIFY(waitUntil([&] { return engine.isReady(); }, 30000));
        QCOMPARE(pushed.value("openrouter"), true);
        const EngineClient client = *engine.client();

        IndexState state;
        QVERIFY(waitUntil([&] {
            state = runTask(client.indexState());
            return state.sample && state.sample->ready;
        }, 30000));
        QCOMPARE(state.chunks, 0);
        QCOMPARE(state.refresh.state, QStringLiteral("idle"));
        QCOMPARE(state.sample->questions.size(), 1);

        // A typed practice question, its cards and the answer that cites them.
        const AskResponse asked = runTask(client.ask(QStringLiteral("배포는 언제 해요?"), {}, true));
        QVERIFY(asked.cards.size() >= 2);
        QVERIFY(std::any_of(asked.cards.begin(), asked.cards.end(),
                            [](const Card& c) { return c.path == QStringLiteral("docs/deploy.md"); }));
        QVERIFY(asked.shown);
        // The passage named [1] in the answer is the first chunk asked with; putting the
        // highest chunk number first makes its number differ from its place.
        QList<qint64> chunks;
        for (const Card& c : asked.cards) {
            QVERIFY(c.chunk.has_value());
            chunks.append(*c.chunk);
        }
        std::sort(chunks.begin(), chunks.end(), std::greater<>());
        QVERIFY(chunks.first() > 1);
        const Answer answer = runTask(client.answer(QStringLiteral("배포는 언제 해요?"), {}, chunks, true));
        QCOMPARE(answer.answer.value_or(QString()), QStringLiteral("배포는 목요일 오후 3시예요 [1]."));
        QCOMPARE(answer.cited.value_or(QList<qint64>()), QList<qint64>{chunks.first()});

        // The replies through the block the meeting model builds and the rules of the views:
        // the cited card is bright on the island and on the saved page, the others dimmed.
        MeetingBlock block;
        block.phase = MeetingBlock::Phase::found();
        block.cards = asked.cards;
        block.shown = asked.shown;
        block.fallback = asked.lowConfidence;
        block.answer = answer.answer;
        block.cited = answer.cited.value_or(QList<qint64>());
        block.answerDone = true;
        QCOMPARE(AnswerCardRules::status(block).kind, QStringLiteral("answer"));
        const std::optional<SavedQuestion> saved = block.saved();
        QVERIFY(saved.has_value());
        for (qsizetype i = 0; i < asked.cards.size(); ++i) {
            const bool cited = asked.cards.at(i).chunk == chunks.first();
            QCOMPARE(AnswerCardRules::quiet(block, asked.cards.at(i)), !cited);
            QCOMPARE(PageText::chipDimmed(*saved, saved->cards.at(i)), !cited);
        }
        QCOMPARE(QString::fromStdString(ai.requests().front().header("Authorization")), QStringLiteral("Bearer session-token"));

        // A meeting: three utterances, the question's cards, voices, names and notes.
        const QString session = runTask(client.newSession(true, false, {}, {}, 0));
        const QByteArray wav = speechWav(120);
        const Heard first = runTask(client.hear(session, wav, std::nullopt, std::nullopt));
        QCOMPARE(first.text, QStringLiteral("안녕하세요, 시작할게요"));
        QCOMPARE(first.voice.value_or(QString()), QStringLiteral("화자 1"));
        const Heard question = runTask(client.hear(session, wav, 900, QStringLiteral("me")));
        QVERIFY(question.fired);
        const Found found = runTask(client.find(session, *question.utteranceId));
        QVERIFY(!found.cards.isEmpty());
        runTask(client.hear(session, wav, 700, QStringLiteral("me")));
        const QList<EngineVoice> voices = runTask(client.voices(session, {}));
        QVERIFY(!voices.isEmpty());
        runTask(client.names(session, {{voices.first().voice, QStringLiteral("민수")}}));
        const Ledger notes = runTask(client.notes(
            QList<EngineClient::NoteLine>{{QStringLiteral("e0:1"), QStringLiteral("배포는 목요일로 하죠"), std::nullopt}}, {}));
        QCOMPARE(notes.title.value_or(QString()), QStringLiteral("배포 공지"));
        QCOMPARE(notes.items.size(), 1);

        // The index endpoints decode too.
        const EngineConfig config = runTask(client.config());
        QCOMPARE(config.keys.first().name, QStringLiteral("openrouter"));
        QCOMPARE(config.keys.first().state, QStringLiteral("ok"));
        QVERIFY(!runTask(client.checkIndex()).changed);
        runTask(client.refreshIndex());
        QVERIFY(waitUntil([&] { return runTask(client.indexState()).refresh.state != QStringLiteral("running"); }));
        QVERIFY(runTask(client.clearIndex()));
        QCOMPARE(runTask(client.indexState()).cleared.value_or(false), true);
        bool refused = false;
        try {
            runTask(client.find(QStringLiteral("s-gone"), QStringLiteral("1")));
        } catch (const EngineError& e) {
            refused = e.status() == 404;
        }
        QVERIFY(refused);
        engine.stop();
        QTest::qWait(500); // the engine ends on the termination request
    }

    // What stops the engine's AI requests reaches the words the meeting shows (the pill, the
    // meeting's page, the sidebar and the ended meeting all show the meeting's trouble), named
    // with who failed: never "인터넷 연결이 끊겼어요", which is for a lost connection.
    void failureKindsReachTheWordsShown_data() {
        QTest::addColumn<QString>("row");
        for (const char* row : {"self-signed service", "password proxy", "refusing proxy", "another kind of proxy",
                                "forbidding proxy", "failing gateway proxy", "hanging-up proxy", "sign-in page",
                                "JSON error with 200", "wrong path", "PAC file without a runner", "block page with 403",
                                "block page with 401", "refusing host", "silent host"})
            QTest::newRow(row) << QString::fromLatin1(row);
    }
    void failureKindsReachTheWordsShown() {
        QFETCH(QString, row);
        test::TlsStandIn tls;
        test::FakeProxy asking(true);
        test::FakeProxy denying;
        FakeHttpServer answering;
        test::HangUpHost silent;
        const int refusing = test::refusingPort();
        QString service = QStringLiteral("https://ai.example.test/v1");
        QByteArray proxy;
        QList<QPair<QByteArray, QByteArray>> desktop;  // the engine's desktop settings
        QTemporaryDir dir;
        QString words;
        QString inFull;  // what the page keeps, when more than the words
        const QString denier = QStringLiteral("프록시 http://127.0.0.1:%1").arg(denying.port());
        const QString local = QStringLiteral("AI 서비스(127.0.0.1)");
        auto answers = [&](FakeHttpServer::Reply reply) {
            for (const char* path : {"/v1/audio/transcriptions", "/v1/chat/completions"})
                answering.on("POST", path, reply);
            service = answering.url(QStringLiteral("/v1")).toString();
        };
        if (row == QLatin1String("self-signed service")) {
            service = QString::fromStdString(tls.url()) + QStringLiteral("/v1");
            // The island's pill keeps it short and Korean; the page keeps libcurl's English.
            words = QStringLiteral("127.0.0.1의 인증서를 믿을 수 없어요 (자체 서명 인증서)");
            inFull = words + QStringLiteral(": self-signed certificate");
        } else if (row == QLatin1String("forbidding proxy") || row == QLatin1String("failing gateway proxy")) {
            const int status = row == QLatin1String("forbidding proxy") ? 403 : 504;
            denying.setTunnelAnswer(status);
            proxy = "http://127.0.0.1:" + QByteArray::number(denying.port());
            words = KoreanParticle::join(denier, KoreanParticle::Pair::iGa) +
                    QStringLiteral(" 연결을 거절했어요 (%1)").arg(status);
        } else if (row == QLatin1String("hanging-up proxy")) {
            denying.setTunnelAnswer(0);
            proxy = "http://127.0.0.1:" + QByteArray::number(denying.port());
            words = KoreanParticle::join(denier, KoreanParticle::Pair::iGa) + QStringLiteral(" 연결을 끊었어요");
        } else if (row == QLatin1String("sign-in page")) {
            answers({200, "<html><head><title>로그인</title></head><body>Wi-Fi</body></html>", "text/html"});
            words = local + QStringLiteral(" 대신 웹 페이지가 답했어요. 네트워크의 로그인 페이지일 수 있어요");
        } else if (row == QLatin1String("JSON error with 200")) {
            answers({200, R"({"error":{"message":"Insufficient credits"}})"});
            words = local + QStringLiteral("의 답을 읽을 수 없어요");
            inFull = words + QStringLiteral(": an error: Insufficient credits");
        } else if (row == QLatin1String("block page with 403") || row == QLatin1String("block page with 401")) {
            // A company filter's block page with a refusal's status is a page, not the key's
            // verdict.
            const int status = row == QLatin1String("block page with 403") ? 403 : 401;
            answers({status, "<html><body>Access denied: blocked by company policy</body></html>", "text/html"});
            words = local + QStringLiteral(" 대신 웹 페이지가 답했어요 (%1). 네트워크의 로그인 페이지일 수 있어요").arg(status);
        } else if (row == QLatin1String("refusing host")) {
            service = QStringLiteral("http://127.0.0.1:%1/v1").arg(refusing);
            words = local + QStringLiteral("가 연결을 거절했어요");
        } else if (row == QLatin1String("silent host")) {
            service = QString::fromStdString(silent.url()) + QStringLiteral("/v1");
            words = local + QStringLiteral("가 아무 답 없이 연결을 끊었어요");
        } else if (row == QLatin1String("wrong path")) {
            answers({404, "Not Found", "text/plain"});
            words = local + QStringLiteral("가 요청을 받지 않았어요 (404)");
        } else if (row == QLatin1String("PAC file without a runner")) {
            // GNOME's settings name a PAC file and libproxy can read them, but no PAC runner is
            // installed: the engine names what to install, though this process never looked.
            QDir(dir.path()).mkpath(QStringLiteral("config/glib-2.0/settings"));
            QDir(dir.path()).mkpath(QStringLiteral("modules"));
            QFile keyFile(dir.filePath(QStringLiteral("config/glib-2.0/settings/keyfile")));
            QVERIFY(keyFile.open(QIODevice::WriteOnly));
            keyFile.write("[system/proxy]\nmode='auto'\nautoconfig-url='http://127.0.0.1:9/proxy.pac'\n");
            keyFile.close();
            QFile plugin(dir.filePath(QStringLiteral("modules/config_gnome3.so")));
            QVERIFY(plugin.open(QIODevice::WriteOnly));
            plugin.close();
            desktop = {{"DESKTOP_SESSION", "gnome"},
                       {"GSETTINGS_BACKEND", "keyfile"},
                       {"XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8()},
                       {"PX_MODULE_PATH", dir.filePath(QStringLiteral("modules")).toUtf8()}};
            words = KoreanParticle::join(QStringLiteral("프록시 자동 설정 파일 http://127.0.0.1:9"),
                                         KoreanParticle::Pair::eulReul) +
                    QStringLiteral(" 따를 수 없어요 (libproxy1-plugin-webkit 패키지가 없어요)");
        } else if (row == QLatin1String("password proxy")) {
            proxy = "http://user:secret@127.0.0.1:" + QByteArray::number(asking.port());
            words = KoreanParticle::join(QStringLiteral("프록시 http://127.0.0.1:%1").arg(asking.port()),
                                         KoreanParticle::Pair::iGa) +
                    QStringLiteral(" 비밀번호를 거절했어요");  // a user and password were sent, and refused
        } else if (row == QLatin1String("refusing proxy")) {
            proxy = "http://127.0.0.1:" + QByteArray::number(refusing);
            words = QStringLiteral("프록시 http://127.0.0.1:%1에 연결할 수 없어요").arg(refusing);
        } else {
            proxy = "gopher://127.0.0.1:2121";
            words = QStringLiteral("프록시 gopher://127.0.0.1:2121을 쓸 수 없어요");
        }
        const QList<QByteArray> names = {"VELMO_ENGINE_SCRIPT", "VELMO_AI_PROXY_URL", "VELMO_STT_URL", "VELMO_STT_KEY",
                                         "VELMO_CHAT_URL", "VELMO_CHAT_KEY", "VELMO_OSTREL_FAIL", "https_proxy",
                                         "DESKTOP_SESSION", "GSETTINGS_BACKEND", "XDG_CONFIG_HOME", "PX_MODULE_PATH"};
        const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
        for (const QByteArray& name : names)
            qunsetenv(name.constData());
        const auto restore = qScopeGuard([names, configHome] {
            for (const QByteArray& name : names)
                qunsetenv(name.constData());
            if (!configHome.isEmpty())
                qputenv("XDG_CONFIG_HOME", configHome);
        });
        qputenv("VELMO_ENGINE_BIN", VELMO_ENGINE_PROGRAM);
        qputenv("VELMO_ROOT", dir.filePath("root").toUtf8());
        qputenv("VELMO_ENGINE_KEYRING", "0");
        qputenv("VELMO_STT_URL", service.toUtf8());
        qputenv("VELMO_STT_KEY", "sk-stt");
        qputenv("VELMO_CHAT_URL", service.toUtf8());
        qputenv("VELMO_CHAT_KEY", "sk-chat");
        qputenv("VELMO_OSTREL_FAIL", "1");
        if (!proxy.isEmpty())
            qputenv("https_proxy", proxy);
        for (const auto& [name, value] : std::as_const(desktop))
            qputenv(name.constData(), value);
        EngineProcess engine(Clock::system());
        engine.setOwnDir(dir.path());
        engine.start();
        QVERIFY(waitUntil([&] { return engine.isReady(); }, 30000));
        const EngineClient client = *engine.client();
        const QString session = runTask(client.newSession(true, false, {}, {}, 0));
        const Heard heard = runTask(client.hear(session, speechWav(120), std::nullopt, std::nullopt));
        QVERIFY(heard.errorKind.has_value());
        const QString shown = meeting::say(*heard.errorKind, {}, heard.errorHost.value_or(QString()),
                                           heard.errorDetail.value_or(QString()));
        QCOMPARE(shown, words);
        QCOMPARE(meeting::sayInFull(*heard.errorKind, {}, heard.errorHost.value_or(QString()),
                                    heard.errorDetail.value_or(QString())),
                 inFull.isEmpty() ? words : inFull);
        QVERIFY(heard.text.isEmpty());
        // The notes say it too, and the ended meeting keeps it.
        const Ledger notes = runTask(client.notes(
            QList<EngineClient::NoteLine>{{QStringLiteral("e0:1"), QStringLiteral("배포는 목요일로 하죠"), std::nullopt}}, {}));
        QVERIFY(notes.errorKind.has_value());
        QCOMPARE(meeting::say(*notes.errorKind, {}, notes.errorHost.value_or(QString()),
                              notes.errorDetail.value_or(QString())),
                 shown);
        QVERIFY(!shown.contains(QStringLiteral("인터넷")));
        QVERIFY(!shown.contains(QStringLiteral("검색 엔진")));
        engine.stop();
        QTest::qWait(500);  // the engine ends on the termination request
    }
};

VELMO_TEST_CLASS(EngineLinkTest)
#include "EngineLinkTest.moc"
