#include <QScopeGuard>
#include <QTest>

#include "analytics/AnalyticsEvent.h"
#include "engine/link/EngineTransportError.h"
#include "meeting/MeetingModel.h"
#include "meeting/MeetingRules.h"
#include "platform/HttpFailure.h"
#include "support/TestMain.h"

using namespace velmo::meeting;

namespace {
// What an error shown of the engine's `kind` is counted as.
QString countedAs(const QString& kind) { return velmo::rawValue(velmo::countedErrorKind(kind)); }
}  // namespace

class MeetingRulesTest : public QObject {
    Q_OBJECT
private slots:
    void say_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("key signed out") << "key" << false << "" << "설정 → 계정에서 로그인해 주세요";
        QTest::newRow("key waiting") << "key" << true << "waiting" << "승인을 기다리고 있어요";
        QTest::newRow("key no info") << "key" << true << "" << "Velmo AI를 쓸 수 없는 계정이에요";
        QTest::newRow("key active") << "key" << true << "active" << "Velmo AI를 쓸 수 없는 계정이에요";
        QTest::newRow("credit") << "credit" << false << "" << "이번 달 AI 사용량을 다 썼어요";
        QTest::newRow("network") << "network" << true << "" << "인터넷 연결이 끊겼어요";
        QTest::newRow("busy") << "busy" << true << "" << "서비스가 붐벼서 기다리는 중이에요";
        QTest::newRow("engine") << "engine" << true << "" << "검색 엔진에 연결하지 못했어요";
        QTest::newRow("model") << "model" << true << "" << "검색 모델을 받고 있어요";
        QTest::newRow("down") << "down" << true << "" << "외부 서비스가 응답하지 않아요";
        QTest::newRow("unlisted") << "quota" << true << "" << "외부 서비스가 응답하지 않아요";
    }
    void say() {
        QFETCH(QString, kind);
        QFETCH(bool, signedIn);
        QFETCH(QString, status);
        QFETCH(QString, text);
        QCOMPARE(velmo::meeting::say(kind, AccountFacts{signedIn, status}), text);
    }

    // A failure is named as what it is: a host name no name server knows is no lost
    // connection, and the text names the host; counted with the network's failures.
    void sayNamesTheFailure_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("counted");
        QTest::newRow("name not found") << "unresolved" << "ai.exmaple.org" << "AI 서비스 주소(ai.exmaple.org)를 찾을 수 없어요"
                                        << "network";
        QTest::newRow("name not found, no host") << "unresolved" << "" << "AI 서비스 주소를 찾을 수 없어요" << "network";
        QTest::newRow("lost") << "network" << "" << "인터넷 연결이 끊겼어요" << "network";
        // The network works, the host does not take the request: named, never a lost
        // connection.
        QTest::newRow("a host that refuses") << "connection_refused" << "127.0.0.1"
                                             << "AI 서비스(127.0.0.1)가 연결을 거절했어요" << "network";
        QTest::newRow("a host that answers nothing")
            << "empty_reply" << "ai.example.test" << "AI 서비스(ai.example.test)가 아무 답 없이 연결을 끊었어요"
            << "network";
        QTest::newRow("a host that resets the handshake")
            << "handshake_reset" << "ai.example.test" << "AI 서비스(ai.example.test)가 보안 연결을 맺는 중에 연결을 끊었어요"
            << "network";
        QTest::newRow("a host beside another kind") << "busy" << "ai.example.org" << "서비스가 붐벼서 기다리는 중이에요"
                                                    << "busy";
    }
    void sayNamesTheFailure() {
        QFETCH(QString, kind);
        QFETCH(QString, host);
        QFETCH(QString, text);
        QFETCH(QString, counted);
        QCOMPARE(velmo::meeting::say(kind, AccountFacts{true, ""}, host), text);
        QCOMPARE(countedAs(kind), counted);
        QVERIFY(!velmo::meeting::showsAtOnce(kind));
    }

    // A certificate refused or a proxy on the way is no lost connection: the text names what
    // stopped the request and who (the proxy, not the service, when it was the proxy), with
    // a known reason a certificate was refused in Korean (the island's pill shows it: the
    // transport's English reason stays for the page, `inFull`); counted with the network's
    // failures.
    void sayNamesCertificatesAndProxies_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("inFull");
        QTest::newRow("the service's certificate, self-signed")
            << "certificate" << "ai.example.test" << "self-signed certificate"
            << "ai.example.test의 인증서를 믿을 수 없어요 (자체 서명 인증서)"
            << "ai.example.test의 인증서를 믿을 수 없어요 (자체 서명 인증서): self-signed certificate";
        QTest::newRow("the service's certificate, expired")
            << "certificate" << "ai.example.test" << "certificate has expired"
            << "ai.example.test의 인증서를 믿을 수 없어요 (기한이 지난 인증서)"
            << "ai.example.test의 인증서를 믿을 수 없어요 (기한이 지난 인증서): certificate has expired";
        const QString wrongName =
            "SSL: no alternative certificate subject name matches target host name 'ai.example.test'";
        QTest::newRow("the service's certificate, another name")
            << "certificate" << "ai.example.test" << wrongName
            << "ai.example.test의 인증서를 믿을 수 없어요 (다른 이름의 인증서)"
            << "ai.example.test의 인증서를 믿을 수 없어요 (다른 이름의 인증서): " + wrongName;
        QTest::newRow("the service's certificate, an unknown reason")
            << "certificate" << "ai.example.test" << "certificate revoked"
            << "ai.example.test의 인증서를 믿을 수 없어요"
            << "ai.example.test의 인증서를 믿을 수 없어요: certificate revoked";
        QTest::newRow("a certificate, nobody named")
            << "certificate" << "" << "" << "AI 서비스의 인증서를 믿을 수 없어요" << "AI 서비스의 인증서를 믿을 수 없어요";
        QTest::newRow("the proxy's certificate")
            << "proxy_certificate" << "https://proxy.corp:3129" << "unable to get local issuer certificate"
            << "프록시 https://proxy.corp:3129의 인증서를 믿을 수 없어요 (모르는 곳에서 발급한 인증서)"
            << "프록시 https://proxy.corp:3129의 인증서를 믿을 수 없어요 (모르는 곳에서 발급한 인증서): unable to get "
               "local issuer certificate";
        QTest::newRow("a password, after a consonant")
            << "proxy_auth" << "http://proxy.corp:3128" << "" << "프록시 http://proxy.corp:3128이 비밀번호를 요구해요" << "";
        QTest::newRow("a password, after a vowel")
            << "proxy_auth" << "http://proxy.corp:3122" << "" << "프록시 http://proxy.corp:3122가 비밀번호를 요구해요" << "";
        QTest::newRow("a password, nobody named") << "proxy_auth" << "" << "" << "프록시가 비밀번호를 요구해요" << "";
        QTest::newRow("refused") << "proxy_refused" << "http://127.0.0.1:9" << ""
                                 << "프록시 http://127.0.0.1:9에 연결할 수 없어요" << "";
        QTest::newRow("of another kind") << "proxy_unusable" << "gopher://proxy.corp:70" << ""
                                         << "프록시 gopher://proxy.corp:70을 쓸 수 없어요" << "";
        QTest::newRow("the tunnel refused, after a consonant")
            << "proxy_denied" << "http://proxy.corp:3128" << "403"
            << "프록시 http://proxy.corp:3128이 연결을 거절했어요 (403)" << "";
        QTest::newRow("the tunnel refused, after a vowel")
            << "proxy_denied" << "http://proxy.corp:3122" << "502"
            << "프록시 http://proxy.corp:3122가 연결을 거절했어요 (502)" << "";
        QTest::newRow("the tunnel hung up on")
            << "proxy_denied" << "http://proxy.corp:3128" << "" << "프록시 http://proxy.corp:3128이 연결을 끊었어요" << "";
        // A host, or a proxy, that took the request and said nothing for as long as it was
        // waited for: named with the time waited, neither a lost connection nor the engine.
        QTest::newRow("a silent host")
            << "silent" << "ai.example.test" << "20" << "AI 서비스(ai.example.test)가 20초 동안 답하지 않았어요" << "";
        QTest::newRow("a silent host, the time unknown")
            << "silent" << "ai.example.test" << "" << "AI 서비스(ai.example.test)가 답하지 않았어요" << "";
        QTest::newRow("a silent proxy")
            << "proxy_silent" << "http://proxy.corp:3122" << "1.5" << "프록시 http://proxy.corp:3122가 1.5초 동안 답하지 않았어요"
            << "";
        // One that kept sending, too slowly to finish within the bound on the whole exchange:
        // what it did is said, not that it was silent.
        QTest::newRow("a host that sent too slowly")
            << "slow" << "ai.example.test" << "60"
            << "AI 서비스(ai.example.test)가 너무 느리게 보내서 60초 안에 답을 다 받지 못했어요" << "";
    }
    void sayNamesCertificatesAndProxies() {
        QFETCH(QString, kind);
        QFETCH(QString, host);
        QFETCH(QString, detail);
        QFETCH(QString, text);
        QFETCH(QString, inFull);
        QCOMPARE(velmo::meeting::say(kind, AccountFacts{true, ""}, host, detail), text);
        QCOMPARE(velmo::meeting::sayInFull(kind, AccountFacts{true, ""}, host, detail), inFull.isEmpty() ? text : inFull);
        QCOMPARE(countedAs(kind), QStringLiteral("network"));
    }

    // The desktop's settings that cannot be followed are named in words, with why and the
    // package to install where this process knows it; never with a filler, and never as a
    // proxy of the wrong kind. GNOME's and KDE's settings cannot be read for one reason only.
    void sayNamesDesktopSettingsThatCannotBeFollowed_data() {
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("text");
        QTest::newRow("GNOME's settings") << "GNOME's proxy settings"
                                          << "GNOME 프록시 설정을 따를 수 없어요 (libproxy1-plugin-gsettings 패키지가 없어요)";
        QTest::newRow("KDE's settings") << "KDE's proxy settings"
                                        << "KDE 프록시 설정을 따를 수 없어요 (libproxy1-plugin-kconfig 패키지가 없어요)";
        QTest::newRow("WPAD, not looked up here") << "wpad://" << "WPAD 프록시 자동 찾기를 따를 수 없어요";
        QTest::newRow("a PAC file, as the engine names it")
            << "pac+http://wpad.lan" << "프록시 자동 설정 파일 http://wpad.lan을 따를 수 없어요";
        QTest::newRow("a proxy of another kind") << "gopher://proxy.corp:70" << "프록시 gopher://proxy.corp:70을 쓸 수 없어요";
        QTest::newRow("nobody named") << "" << "프록시를 쓸 수 없어요";
    }
    void sayNamesDesktopSettingsThatCannotBeFollowed() {
        QFETCH(QString, named);
        QFETCH(QString, text);
        QCOMPARE(velmo::meeting::say("proxy_unusable", AccountFacts{true, ""}, named), text);
        QVERIFY(!text.contains(QStringLiteral("on the way")));
    }

    // A proxy that answers 407 to requests that send it a user and password (the rule
    // names it with them) refused that password; one named without asks for one.
    void sayAProxyRefusedThePasswordSent_data() {
        QTest::addColumn<QString>("proxy");  // https_proxy
        QTest::addColumn<QString>("party");
        QTest::addColumn<QString>("text");
        QTest::newRow("sent, as the app names it")
            << "http://me:s3cret@proxy.corp:3128" << "http://proxy.corp:3128" << "프록시 http://proxy.corp:3128이 비밀번호를 거절했어요";
        QTest::newRow("sent, as the engine names it (no port written)")
            << "http://me:s3cret@proxy.corp" << "http://proxy.corp" << "프록시 http://proxy.corp가 비밀번호를 거절했어요";
        QTest::newRow("sent to another proxy")
            << "http://me:s3cret@other.corp:3128" << "http://proxy.corp:3128" << "프록시 http://proxy.corp:3128이 비밀번호를 요구해요";
        QTest::newRow("none sent") << "http://proxy.corp:3128" << "http://proxy.corp:3128"
                                   << "프록시 http://proxy.corp:3128이 비밀번호를 요구해요";
    }
    void sayAProxyRefusedThePasswordSent() {
        QFETCH(QString, proxy);
        QFETCH(QString, party);
        QFETCH(QString, text);
        qputenv("https_proxy", proxy.toUtf8());
        const auto restore = qScopeGuard([] { qunsetenv("https_proxy"); });
        QCOMPARE(velmo::meeting::say("proxy_auth", AccountFacts{true, ""}, party), text);
    }

    // The one trouble the meeting shows: a meeting not being saved outranks every other
    // problem, a missing key included; lost recording sound shows only alone.
    void shownTrouble_data() {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("notSaved");
        QTest::addColumn<QString>("audioLost");
        QTest::addColumn<QString>("shown");
        const QString key = QStringLiteral("AI 키를 저장해 주세요");
        const QString kept = QStringLiteral("디스크가 읽기 전용으로 바뀌어 회의를 임시로만 보관하고 있어요. 컴퓨터를 다시 켜면 사라져요");
        const QString sound = QStringLiteral("녹음이 저장되지 않고 있어요");
        QTest::newRow("nothing") << "" << "" << "" << "";
        QTest::newRow("no key") << key << "" << "" << key;
        QTest::newRow("no key, kept only for now") << key << kept << "" << kept;
        QTest::newRow("no connection, kept only for now") << "인터넷 연결이 끊겼어요" << kept << sound << kept;
        QTest::newRow("no key, sound lost") << key << "" << sound << key;
        QTest::newRow("sound lost") << "" << "" << sound << sound;
    }
    void shownTrouble() {
        QFETCH(QString, problem);
        QFETCH(QString, notSaved);
        QFETCH(QString, audioLost);
        QFETCH(QString, shown);
        const auto given = [](const QString& t) { return t.isEmpty() ? std::nullopt : std::optional<QString>(t); };
        QCOMPARE(velmo::meeting::shownTrouble(given(problem), given(notSaved), given(audioLost)), given(shown));
    }

    // The AI service that answered, but not with its answer, is named with its host: a status
    // of no other kind with the status, a web page in its place with a word of the network's
    // sign-in page, what cannot be read; never the search engine nor the connection.
    void sayNamesTheServicesAnswer_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("inFull");
        QTest::newRow("a wrong path") << "service" << "ai.example.test" << "404"
                                      << "AI 서비스(ai.example.test)가 요청을 받지 않았어요 (404)" << "";
        QTest::newRow("a redirect not followed") << "service" << "ai.example.test" << "302"
                                                 << "AI 서비스(ai.example.test)가 요청을 받지 않았어요 (302)" << "";
        QTest::newRow("a web page") << "web_page" << "ai.example.test" << "a web page"
                                    << "AI 서비스(ai.example.test) 대신 웹 페이지가 답했어요. 네트워크의 로그인 페이지일 수 "
                                       "있어요"
                                    << "";
        // A filter's block page with a refusal's status: a page, with the status, not the key.
        QTest::newRow("a block page with 403") << "web_page" << "ai.example.test" << "403"
                                               << "AI 서비스(ai.example.test) 대신 웹 페이지가 답했어요 (403). 네트워크의 "
                                                  "로그인 페이지일 수 있어요"
                                               << "";
        QTest::newRow("unreadable") << "unreadable" << "ai.example.test" << "an error: Insufficient credits"
                                    << "AI 서비스(ai.example.test)의 답을 읽을 수 없어요"
                                    << "AI 서비스(ai.example.test)의 답을 읽을 수 없어요: an error: Insufficient credits";
        QTest::newRow("unreadable, nobody named") << "unreadable" << "" << "" << "AI 서비스의 답을 읽을 수 없어요" << "";
    }
    void sayNamesTheServicesAnswer() {
        QFETCH(QString, kind);
        QFETCH(QString, host);
        QFETCH(QString, detail);
        QFETCH(QString, text);
        QFETCH(QString, inFull);
        QCOMPARE(velmo::meeting::say(kind, AccountFacts{true, ""}, host, detail), text);
        QCOMPARE(velmo::meeting::sayInFull(kind, AccountFacts{true, ""}, host, detail), inFull.isEmpty() ? text : inFull);
        QVERIFY(!velmo::HttpFailure::isConnectionKind(kind));
        QCOMPARE(countedAs(kind), QStringLiteral("down"));
    }

    // The pill's one line shortens a long host in the middle, keeping the name's end; a
    // proxy or the desktop's settings are named as they are.
    void pillHostKeepsTheNamesEnd_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short") << "web_page" << "k-html.example.test" << "k-html.example.test";
        QTest::newRow("24 characters") << "web_page" << "abcdefghijkl.example.com" << "abcdefghijkl.example.com";
        QTest::newRow("25 characters") << "unreadable" << "abcdefghijklm.example.com" << "abcdefgh…klm.example.com";
        QTest::newRow("a long label") << "service" << QString(62, QLatin1Char('k')) + ".example.test"
                                      << "kkkkkkkk…kk.example.test";
        QTest::newRow("a proxy") << "proxy_denied" << "http://proxy.very-long-corporate-name.example:3128"
                                 << "http://proxy.very-long-corporate-name.example:3128";
        QTest::newRow("a PAC file") << "proxy_unusable" << "pac+http://wpad.very-long-corporate-name.example"
                                    << "pac+http://wpad.very-long-corporate-name.example";
    }
    void pillHostKeepsTheNamesEnd() {
        QFETCH(QString, kind);
        QFETCH(QString, host);
        QFETCH(QString, shown);
        QCOMPARE(velmo::meeting::pillHost(kind, host), shown);
    }

    // Without an account server the AI is reached with the user's own key: the text names
    // the key, and tells one never stored from one the service refused.
    void sayWithoutAccountServer_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("keyState");
        QTest::addColumn<QString>("text");
        QTest::newRow("no key") << "key" << "missing" << "AI 키를 저장해 주세요";
        QTest::newRow("state unknown") << "key" << "" << "AI 키를 저장해 주세요";
        QTest::newRow("refused") << "key" << "refused" << "AI 키가 거절됐어요";
        // A keyring that does not answer may hold the key: nothing asks to store it.
        QTest::newRow("keyring silent") << "key" << "keyring" << "키링이 응답하지 않아 AI 키를 아직 읽지 못했어요";
        // The user's own key has credit, no monthly allowance.
        QTest::newRow("credit names the key") << "credit" << "credit" << "AI 키의 크레딧을 다 썼어요";
    }
    void sayWithoutAccountServer() {
        QFETCH(QString, kind);
        QFETCH(QString, keyState);
        QFETCH(QString, text);
        AccountFacts facts;
        facts.offered = false;
        facts.keyState = keyState;
        QCOMPARE(velmo::meeting::say(kind, facts), text);
    }

    void errorKinds() {
        QCOMPARE(countedAs("credit"), QString("credit"));
        QCOMPARE(countedAs("engine"), QString("engine"));
        QCOMPARE(countedAs("Credit"), QString("down"));
        QCOMPARE(countedAs(""), QString("down"));
        QVERIFY(showsAtOnce("key") && showsAtOnce("credit") && showsAtOnce("model"));
        QVERIFY(!showsAtOnce("network") && !showsAtOnce("engine"));
    }

    void holdMs_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("ms");
        QTest::newRow("absent") << QStringList{"velmo"} << 0;
        QTest::newRow("250") << QStringList{"velmo", "--hold-ms", "250"} << 250;
        QTest::newRow("plus") << QStringList{"velmo", "--hold-ms", "+1500"} << 1500;
        QTest::newRow("negative") << QStringList{"velmo", "--hold-ms", "-3"} << -3;
        QTest::newRow("abc") << QStringList{"velmo", "--hold-ms", "abc"} << 0;
        QTest::newRow("last") << QStringList{"velmo", "--hold-ms"} << 0;
        QTest::newRow("empty") << QStringList{"velmo", "--hold-ms", ""} << 0;
        QTest::newRow("first wins") << QStringList{"--hold-ms", "7", "--hold-ms", "9"} << 7;
    }
    void holdMs() {
        QFETCH(QStringList, args);
        QFETCH(int, ms);
        QCOMPARE(parseHoldMs(args), ms);
    }

    void context() {
        QList<ContextLine> c;
        c = pushContext(c, {"e0:1", "화자: 하나"}, std::nullopt);
        c = pushContext(c, {"e0:2", "화자: 둘"}, std::nullopt);
        c = pushContext(c, {"e0:3", "화자: 셋"}, std::nullopt);
        c = pushContext(c, {"e0:4", "화자: 넷"}, std::nullopt);
        QCOMPARE(c.size(), 3);
        QCOMPARE(c.first().id, QString("e0:2"));
        // A merged line replaces its earlier entry instead of adding a fourth.
        c = pushContext(c, {"e0:5", "화자: 셋 넷"}, QString("e0:4"));
        QCOMPARE(c.size(), 3);
        QCOMPARE(c.at(0).id, QString("e0:2"));
        QCOMPARE(c.at(1).id, QString("e0:3"));
        QCOMPARE(c.at(2).id, QString("e0:5"));
    }

    void keysAndRounding() {
        QCOMPARE(lineKey(0, "17"), QString("e0:17"));
        QCOMPARE(lineKey(2, "u5"), QString("e2:u5"));
        QCOMPARE(roundMs(0.0005), qint64(1));
        QCOMPARE(roundMs(1.2344), qint64(1234));
        QCOMPARE(roundMs(-0.0005), qint64(-1));
        QVERIFY(saysNoAnswer(QString("찾은 자료에는 답이 없어요. 다른 질문을")));
        QVERIFY(!saysNoAnswer(QString("답: 찾은 자료에는 답이 없어요")));
        QVERIFY(!saysNoAnswer(std::nullopt));
    }

    void intakeRules_data() {
        QTest::addColumn<bool>("session");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<bool>("rehearsing");
        QTest::addColumn<bool>("engine");
        QTest::addColumn<int>("result");
        QTest::newRow("all well") << true << true << false << true << int(Intake::take);
        QTest::newRow("no session") << false << true << false << true << int(Intake::noSession);
        QTest::newRow("paused") << true << false << false << true << int(Intake::notListening);
        QTest::newRow("rehearsing") << true << true << true << true << int(Intake::rehearsing);
        QTest::newRow("no engine client") << true << true << false << false << int(Intake::noEngine);
    }
    void intakeRules() {
        QFETCH(bool, session);
        QFETCH(bool, listening);
        QFETCH(bool, rehearsing);
        QFETCH(bool, engine);
        QFETCH(int, result);
        QCOMPARE(int(intake({session, listening, rehearsing, engine})), result);
    }

    void heardLog_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain in person") << 0 << "heard 3 (-): fired false p -1.00";
        QTest::newRow("remote everything") << 1 << "heard 4 (them v1): fired true p 0.87 skipped noise joined 3 end 0.12";
    }
    void heardLog() {
        QFETCH(int, row);
        QFETCH(QString, line);
        HeardLogFacts f;
        if (row == 0) {
            f.utterance = "3";
        } else {
            f = {"4", QString("them"), QString("v1"), true, 0.871, QString("noise"), QString("3"), 0.1249};
        }
        QCOMPARE(heardLogLine(f), line);
    }

    void owners() {
        QCOMPARE(ledgerOwner(QString("나")), std::optional<QString>("me"));
        QCOMPARE(ledgerOwner(QString("상대")), std::optional<QString>("them"));
        QCOMPARE(ledgerOwner(QString("민수")), std::optional<QString>("민수"));
        QCOMPARE(ledgerOwner(std::nullopt), std::optional<QString>());
    }

    void callNote_data() {
        QTest::addColumn<bool>("remote");
        QTest::addColumn<bool>("screenCapture");
        QTest::addColumn<QString>("lastCheck");
        QTest::addColumn<bool>("note");
        QTest::newRow("remote unknown") << true << false << "" << true;
        QTest::newRow("remote silent") << true << false << "silent 2026-01-01" << true;
        QTest::newRow("remote granted") << true << false << "granted 2026-01-01" << false;
        QTest::newRow("screen capture") << true << true << "" << false;
        QTest::newRow("in person") << false << false << "" << false;
    }
    void callNote() {
        QFETCH(bool, remote);
        QFETCH(bool, screenCapture);
        QFETCH(QString, lastCheck);
        QFETCH(bool, note);
        QCOMPARE(callNoteWanted(remote, screenCapture, lastCheck), note);
    }

    void renewalBackoff() {
        QCOMPARE(renewalBackoffMs(1), qint64(2000));
        QCOMPARE(renewalBackoffMs(2), qint64(5000));
        QCOMPARE(renewalBackoffMs(3), qint64(10000));
        QCOMPARE(renewalBackoffMs(4), qint64(30000));
        QCOMPARE(renewalBackoffMs(40), qint64(30000));
    }

    void droppedSpeechGap_data() {
        QTest::addColumn<bool>("session");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<bool>("rehearsing");
        QTest::addColumn<bool>("engine");
        QTest::addColumn<bool>("record");
        QTest::addColumn<bool>("gap");
        QTest::newRow("engine restarting") << false << true << false << false << true << true;
        QTest::newRow("no session") << false << true << false << true << true << true;
        QTest::newRow("paused") << true << false << false << true << true << false;
        QTest::newRow("paused, restarting") << false << false << false << false << true << false;
        QTest::newRow("practice question") << true << true << true << true << true << false;
        QTest::newRow("no record") << false << true << false << false << false << false;
        QTest::newRow("taken") << true << true << false << true << true << false;
    }
    void droppedSpeechGap() {
        QFETCH(bool, session);
        QFETCH(bool, listening);
        QFETCH(bool, rehearsing);
        QFETCH(bool, engine);
        QFETCH(bool, record);
        QFETCH(bool, gap);
        QCOMPARE(dropLeavesGap(IntakeFacts{session, listening, rehearsing, engine}, record), gap);
    }

    // Failures without an answer speak Korean; the English cause stays in the log.
    void transportFailures() {
        QCOMPARE(transportText(true), QString("검색 엔진이 응답하지 않아요"));
        QCOMPARE(transportText(false), QString("검색 엔진에 연결하지 못했어요"));
        const auto timedOut = std::make_exception_ptr(
            velmo::EngineTransportError(QNetworkReply::OperationCanceledError, "timed out after 25 s"));
        QCOMPARE(velmo::MeetingModel::explain(timedOut), QString("검색 엔진이 응답하지 않아요"));
        QCOMPARE(velmo::MeetingModel::cause(timedOut), QString("timed out after 25 s"));
        const auto refused = std::make_exception_ptr(
            velmo::EngineTransportError(QNetworkReply::ConnectionRefusedError, "Connection refused"));
        QCOMPARE(velmo::MeetingModel::explain(refused), QString("검색 엔진에 연결하지 못했어요"));
    }
};

VELMO_TEST_CLASS(MeetingRulesTest)
#include "MeetingRulesTest.moc"
