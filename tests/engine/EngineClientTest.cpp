// ctest-labels: serial
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTest>
#include <QTimer>
#include <functional>

#include "engine/link/EngineClient.h"
#include "engine/link/EngineError.h"
#include "engine/link/EngineTransportError.h"
#include "platform/Cancellation.h"
#include "platform/Http.h"
#include "platform/Json.h"
#include "support/FakeHttpServer.h"
#include "support/PeakMemory.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::FakeHttpServer;
using velmo::test::runTask;

namespace {

using Operation = std::function<QCoro::Task<void>(EngineClient)>;

// Wraps an operation so that its result is dropped.
template <typename F>
Operation op(F f) {
    // The captured f lives in this closure, not in the coroutine's frame, so the Operation must
    // outlive the task it starts. The tests keep it in a local variable until runTask returns. The
    // client is taken by value and so is kept in the frame.
    return [f](EngineClient c) -> QCoro::Task<void> {
        // The calls return tasks of different result types. Awaiting them here gives them one
        // common type, so they fit into a single table column.
        auto call = f(c);
        co_await std::move(call);
    };
}

// Comparing parsed values makes member order and white space irrelevant, so expected bodies can be
// laid out for reading.
QJsonValue parsed(const std::string& body) { return json::parseValue(QByteArray::fromStdString(body)); }

// Short replies that still hold what the decoders require. A request test would otherwise end in a
// JsonError before it reaches its checks.
const char* kAsk = R"({"cards":[],"shown":false,"low_confidence":false})";
const char* kLedger = R"({"items":[]})";
const char* kRefresh = R"({"started":true,"refresh":{"state":"running"}})";

}  // namespace

// Test table columns hold their values in QVariant, which needs the type declared as a metatype.
Q_DECLARE_METATYPE(Operation)

class EngineClientTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeHttpServer> fake;

    // The token is fixed here and comes back in the Authorization checks as "Bearer tok-1". The
    // port is read from the given server, so no test depends on a fixed one.
    EngineClient client(const FakeHttpServer& server) const { return EngineClient(server.port(), QStringLiteral("tok-1")); }

private slots:
    // Qt Test runs this before each data row as well, so each row starts with an empty request log
    // and the counts of one request hold.
    void init() { fake = std::make_unique<FakeHttpServer>(); }
    // Closing the kept-alive connections first lets the fake server stop at once.
    void cleanup() {
        Http::manager().clearConnectionCache();
        EngineClient::dropConnections();
        fake.reset();
    }

    // Every JSON body as its endpoint writes it: members left out or written as null
    // exactly as each endpoint says, compact, with the bearer and content-type headers.
    void requestBodies_data() {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("expected");

        // The false flag is written out, not omitted as a default.
        QTest::newRow("ask") << op([](EngineClient c) { return c.ask("어디?", {"앞 문장"}, false); }) << "/ask" << kAsk
                             << R"({"text":"어디?","context":["앞 문장"],"sample":false})";
        QTest::newRow("answer") << op([](EngineClient c) { return c.answer("q", {}, {7, 9}, true); }) << "/answer"
                                << "{}" << R"({"text":"q","context":[],"chunk_ids":[7,9],"sample":true})";
        // Empty lists and a zero count are left out altogether: neither people nor restore nor
        // after appears in the body.
        QTest::newRow("session, nothing to restore")
            << op([](EngineClient c) { return c.newSession(true, false, {}, {}, 0); }) << "/sessions"
            << R"({"session_id":"s1"})" << R"({"sample":true,"gate_empty":false})";
        // The vector and seconds values are exact in binary, so the floats compare equal to the
        // decimals in the expected text. The first voice has no person and the member is missing;
        // the second names p1.
        QTest::newRow("session renewed")
            << op([](EngineClient c) {
                   return c.newSession(false, true, {{"p1", {0.5f, -1.0f}}},
                                       {{"v1", "mic", {0.25f}, 2.5f, std::nullopt}, {"v2", "call", {1.0f}, 3.0f, "p1"}},
                                       3);
               })
            << "/sessions" << R"({"session_id":"s1"})"
            << R"({"sample":false,"gate_empty":true,"people":[{"id":"p1","vector":[0.5,-1]}],
                   "restore":[{"voice":"v1","channel":"mic","vector":[0.25],"seconds":2.5},
                              {"voice":"v2","channel":"call","vector":[1],"seconds":3,"person":"p1"}],
                   "after":3})";
        // The voice list passed in is sent under the member name exclude.
        QTest::newRow("voices") << op([](EngineClient c) { return c.voices("s1", {"v1"}); }) << "/sessions/s1/voices"
                                << R"({"voices":[]})" << R"({"exclude":["v1"]})";
        // An empty map is still sent as an empty object, unlike the empty lists of a new session,
        // which are dropped.
        QTest::newRow("no names") << op([](EngineClient c) { return c.names("s1", {}); }) << "/sessions/s1/names"
                                  << "{}" << R"({"names":{}})";
        // The bare true shows that the reply need not be an object. An empty reply to this call
        // does fail, as the decoding tests show.
        QTest::newRow("names") << op([](EngineClient c) { return c.names("s1", {{"v1", "민지"}}); })
                               << "/sessions/s1/names" << "true" << R"({"names":{"v1":"민지"}})";
        // The second line has no speaker, so that member is missing from its object instead of
        // being null.
        QTest::newRow("notes") << op([](EngineClient c) {
            return c.notes({{"l1", "안녕", "민지"}, {"l2", "네", std::nullopt}}, {"l1"});
        }) << "/ledger" << kLedger
                               << R"({"lines":[{"id":"l1","text":"안녕","speaker":"민지"},{"id":"l2","text":"네"}],"asked":["l1"]})";
        // An absent token is left out here, whereas the Notion and Linear calls below write null
        // for what is absent.
        QTest::newRow("github off") << op([](EngineClient c) { return c.setGitHub("none", std::nullopt); })
                                    << "/github/credentials" << R"({"connected":false})" << R"({"mode":"none"})";
        QTest::newRow("github token") << op([](EngineClient c) { return c.setGitHub("token", "ghp"); })
                                      << "/github/credentials" << R"({"connected":true})"
                                      << R"({"mode":"token","token":"ghp"})";
        // A name that is in the map without a key is sent as null. A name that is not in the map
        // is not sent at all, as the next row shows.
        QTest::newRow("ai keys absent")
            << op([](EngineClient c) {
                   return c.setAIKeys({{AIKeys::Name::openrouter, std::nullopt}, {AIKeys::Name::brivana, std::nullopt}});
               })
            << "/ai/credentials" << "{}" << R"({"openrouter":null,"brivana":null})";
        QTest::newRow("ai keys none given") << op([](EngineClient c) { return c.setAIKeys({}); }) << "/ai/credentials"
                                            << "{}" << "{}";
        // The token is there but the workspace is not, and the workspace still has to appear as
        // null.
        QTest::newRow("notion without workspace") << op([](EngineClient c) { return c.setNotion("n", std::nullopt); })
                                                  << "/notion/credentials" << R"({"connected":true})"
                                                  << R"({"token":"n","workspace":null})";
        // Disconnecting keeps the full shape of the body: null for each single value and an empty
        // list for the muted teams.
        QTest::newRow("linear disconnected") << op([](EngineClient c) { return c.setLinear(std::nullopt); })
                                             << "/linear/credentials" << R"({"connected":false})"
                                             << R"({"token":null,"workspace":null,"workspace_id":null,"muted_teams":[]})";
        QTest::newRow("linear") << op([](EngineClient c) {
            // The refresh token must not leave the app. The whole body is compared, so an extra
            // member carrying it would fail this row.
            LinearConnection l{"lin", "refresh-stays-here", 0, "Acme", std::nullopt, {"T1"}};
            return c.setLinear(l);
        }) << "/linear/credentials" << R"({"connected":true})"
                                << R"({"token":"lin","workspace":"Acme","workspace_id":null,"muted_teams":["T1"]})";
        // Takes the same shape as the disconnected Linear body, with its own member names.
        QTest::newRow("gdrive disconnected") << op([](EngineClient c) { return c.setGDrive(std::nullopt); })
                                             << "/gdrive/credentials" << R"({"connected":false})"
                                             << R"({"token":null,"account":null,"account_id":null,"muted_drives":[]})";
        QTest::newRow("gdrive") << op([](EngineClient c) {
            // As with Linear, the refresh token is part of the connection but must be missing from
            // the body.
            GDriveConnection g{"gd", "refresh-stays-here", 0, "a@b.c", "42", {"D1", "D2"}};
            return c.setGDrive(g);
        }) << "/gdrive/credentials" << R"({"connected":true})"
                                << R"({"token":"gd","account":"a@b.c","account_id":"42","muted_drives":["D1","D2"]})";
        // Without a choice, repo and branch are left out, not sent as null, and only fresh
        // remains.
        QTest::newRow("rebuild, nothing chosen")
            << op([](EngineClient c) { return c.rebuildIndex(std::nullopt, std::nullopt, false); }) << "/index/rebuild"
            << kRefresh << R"({"fresh":false})";
        QTest::newRow("rebuild") << op([](EngineClient c) { return c.rebuildIndex("acme/web", "main", true); })
                                 << "/index/rebuild" << kRefresh << R"({"fresh":true,"repo":"acme/web","branch":"main"})";
        // A call without arguments still posts an empty JSON object, not an empty body.
        QTest::newRow("refresh") << op([](EngineClient c) { return c.refreshIndex(); }) << "/index/refresh" << kRefresh
                                 << "{}";
        QTest::newRow("check") << op([](EngineClient c) { return c.checkIndex(); }) << "/index/check"
                               << R"({"changed":false})" << "{}";
    }
    void requestBodies() {
        QFETCH(Operation, operation);
        QFETCH(QString, path);
        QFETCH(QString, reply);
        QFETCH(QString, expected);
        FakeHttpServer& server = *fake;
        // The answer is registered for this method and path before the call starts, because the
        // call runs to its end inside runTask.
        server.on("POST", path.toStdString(), FakeHttpServer::Reply{200, reply.toStdString()});
        runTask(operation(client(server)));
        auto sent = server.requests();
        // Exactly one request: a hidden retry or a preparatory call would fail here.
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(QString::fromStdString(sent[0].method), QStringLiteral("POST"));
        QCOMPARE(QString::fromStdString(sent[0].path), path);
        QCOMPARE(parsed(sent[0].body), json::parseValue(expected.toUtf8()));
        // The parsed comparison above cannot see white space, so compactness is checked on the raw
        // text: no newline, and no blank after the colon of a member.
        QVERIFY2(!QByteArray::fromStdString(sent[0].body).contains('\n') &&
                     !QByteArray::fromStdString(sent[0].body).contains("\":"
                                                                       " "),
                 sent[0].body.c_str());
        QCOMPARE(sent[0].header("Authorization"), std::string("Bearer tok-1"));
        QCOMPARE(sent[0].header("Content-Type"), std::string("application/json"));
    }

    // Covers POST calls that have nothing to say beyond their path. The body is compared as bytes,
    // so white space inside the braces would fail too.
    void emptyBodiesAreTheTwoBytes_data() {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reply");
        QTest::newRow("cards") << op([](EngineClient c) { return c.find("s1", "u-7"); }) << "/sessions/s1/utterances/u-7/cards"
                               << R"({"cards":[],"shown":false})";
        QTest::newRow("session ledger") << op([](EngineClient c) { return c.ledger("s1"); }) << "/sessions/s1/ledger"
                                        << kLedger;
        // The empty reply is accepted because clearing answers by its status; the rows of the
        // other two calls need JSON to decode.
        QTest::newRow("clear") << op([](EngineClient c) { return c.clearIndex(); }) << "/index/clear" << "";
    }
    void emptyBodiesAreTheTwoBytes() {
        QFETCH(Operation, operation);
        QFETCH(QString, path);
        QFETCH(QString, reply);
        FakeHttpServer& server = *fake;
        server.on("POST", path.toStdString(), FakeHttpServer::Reply{200, reply.toStdString()});
        runTask(operation(client(server)));
        auto sent = server.requests();
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(sent[0].body, std::string("{}"));
        QCOMPARE(sent[0].header("Content-Type"), std::string("application/json"));
    }

    void getRequestsCarryNoBodyAndNoContentType_data() {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reply");
        // These replies have to decode in full, since runTask would otherwise throw before the
        // request is looked at.
        QTest::newRow("index") << op([](EngineClient c) { return c.indexState(); }) << "/index"
                               << R"({"chunks":0,"refresh":{"state":"idle"}})";
        QTest::newRow("config") << op([](EngineClient c) { return c.config(); }) << "/config"
                                << R"({"models":{"stt":"a","answer":"b"},"model_defaults":{"stt":"a","answer":"b"},
                                      "thresholds":{"gate":0.5,"show":0.6},"threshold_defaults":{"gate":0.5,"show":0.6},
                                      "keys":[],"log_text":false})";
        QTest::newRow("repos") << op([](EngineClient c) { return c.githubRepos(); }) << "/github/repos"
                               << R"({"repos":[],"needs_approval":[],"needs_sso":[]})";
        // The route is registered by its path alone, although this call adds the repository as a
        // query. The query has its own test further down.
        QTest::newRow("branches") << op([](EngineClient c) { return c.githubBranches("acme/web"); }) << "/github/branches"
                                  << R"({"branches":["main"],"default":"main"})";
        QTest::newRow("drives") << op([](EngineClient c) { return c.gdriveDrives(); }) << "/gdrive/drives"
                                << R"({"drives":[]})";
        QTest::newRow("teams") << op([](EngineClient c) { return c.linearTeams(); }) << "/linear/teams"
                               << R"({"teams":[]})";
    }
    void getRequestsCarryNoBodyAndNoContentType() {
        QFETCH(Operation, operation);
        QFETCH(QString, path);
        QFETCH(QString, reply);
        FakeHttpServer& server = *fake;
        server.on("GET", path.toStdString(), FakeHttpServer::Reply{200, reply.toStdString()});
        runTask(operation(client(server)));
        auto sent = server.requests();
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(sent[0].method, std::string("GET"));
        QCOMPARE(sent[0].body, std::string());
        // The fake server gives an empty string for a header that was not sent, so this checks for
        // absence.
        QCOMPARE(sent[0].header("Content-Type"), std::string());
        QCOMPARE(sent[0].header("Authorization"), std::string("Bearer tok-1"));
    }

    void hearSendsTheWavWithOptionalHeaders_data() {
        QTest::addColumn<std::optional<qint64>>("gap");
        QTest::addColumn<std::optional<QString>>("speaker");
        QTest::addColumn<QString>("gapHeader");
        QTest::addColumn<QString>("speakerHeader");
        QTest::newRow("neither known") << std::optional<qint64>() << std::optional<QString>() << "" << "";
        // A gap of 0 is a known value and differs from an unknown one. Leaving the header out
        // whenever the gap is zero would break this row.
        QTest::newRow("gap 0 is sent") << std::optional<qint64>(0) << std::optional<QString>() << "0" << "";
        QTest::newRow("both") << std::optional<qint64>(1250) << std::optional<QString>("them") << "1250" << "them";
    }
    void hearSendsTheWavWithOptionalHeaders() {
        QFETCH(std::optional<qint64>, gap);
        QFETCH(std::optional<QString>, speaker);
        QFETCH(QString, gapHeader);
        QFETCH(QString, speakerHeader);
        FakeHttpServer& server = *fake;
        server.on("POST", "/sessions/s1/audio",
                  FakeHttpServer::Reply{200, R"({"utterance_id":"u1","text":"네","fired":true,"p_lookup":0.9,"words":[{"text":"네","start":0,"end":0.4}]})"});
        // The explicit length matters: the data holds a NUL after the first four bytes, where a
        // plain C string would end. The last byte is not valid UTF-8, so treating the audio as
        // text would damage it.
        const QByteArray wav("RIFF\x00\x01\x02\xff", 8);
        Heard heard = runTask(client(server).hear("s1", wav, gap, speaker));
        QCOMPARE(heard.utteranceId, std::optional<QString>("u1"));
        // The reply says p_lookup, so this also checks the key conversion on the way in.
        QCOMPARE(heard.pLookup, std::optional<double>(0.9));
        QCOMPARE(heard.words->size(), 1);
        auto sent = server.requests();
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(QByteArray::fromStdString(sent[0].body), wav);
        QCOMPARE(sent[0].header("Content-Type"), std::string("audio/wav"));
        // Presence is counted in the header map, where names are in lower case. The text lookup
        // below returns an empty string both for a missing header and for one sent empty, so it
        // could not tell them apart.
        QCOMPARE(sent[0].headers.count("x-gap-ms"), size_t(gapHeader.isEmpty() ? 0 : 1));
        QCOMPARE(sent[0].headers.count("x-speaker"), size_t(speakerHeader.isEmpty() ? 0 : 1));
        QCOMPARE(QString::fromStdString(sent[0].header("X-Gap-Ms")), gapHeader);
        QCOMPARE(QString::fromStdString(sent[0].header("X-Speaker")), speakerHeader);
    }

    // Passes a line type of the test's own to notes(), with a function that gives the speaker
    // label. The line's key becomes the id in the body.
    void notesTakesTranscriptLinesAndALabel() {
        struct Line {
            QString key;
            QString text;
            QString voice;
        };
        FakeHttpServer& server = *fake;
        server.on("POST", "/ledger", FakeHttpServer::Reply{200, kLedger});
        QList<Line> lines{{"k1", "첫 줄", "v1"}, {"k2", "둘째 줄", ""}};
        // An empty voice gives no label, so the second line goes out without a speaker. The first
        // turns v1 into V1, which shows that the function's result is sent and not the voice
        // itself.
        runTask(client(server).notes(lines, {"k2"}, [](const Line& l) -> std::optional<QString> {
            return l.voice.isEmpty() ? std::nullopt : std::optional<QString>(l.voice.toUpper());
        }));
        QCOMPARE(parsed(server.requests()[0].body),
                 json::parseValue(R"({"lines":[{"id":"k1","text":"첫 줄","speaker":"V1"},{"id":"k2","text":"둘째 줄"}],"asked":["k2"]})"));
    }

    // Only exactly 200 succeeds; the body of any other status is kept as text.
    void statusOtherThan200IsAnEngineError_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expectedBody");
        QTest::addColumn<std::optional<QString>>("kind");
        // Even another success status such as 204 counts as an error.
        QTest::newRow("204 empty") << 204 << QByteArray() << "" << std::optional<QString>();
        QTest::newRow("201 with JSON") << 201 << QByteArray(R"({"chunks":1})") << R"({"chunks":1})"
                                       << std::optional<QString>();
        // The kind is taken from error_kind in the body. Rows without that member expect no kind,
        // whether their body is JSON or not.
        QTest::newRow("503 busy") << 503 << QByteArray(R"({"error_kind":"busy","detail":"x"})")
                                  << R"({"error_kind":"busy","detail":"x"})" << std::optional<QString>("busy");
        QTest::newRow("500 plain text") << 500 << QByteArray("Internal error") << "Internal error"
                                        << std::optional<QString>();
        // Each undecodable byte turns into one replacement character, so the two bad bytes give
        // two and the text around them survives.
        QTest::newRow("502 invalid UTF-8") << 502 << QByteArray("bad \xff\xfe end") << QString::fromUtf8("bad \uFFFD\uFFFD end")
                                           << std::optional<QString>();
    }
    // A redirect is answered as it is: never followed, even to a place that would answer 200.
    void redirectsAreNeverFollowed_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("302") << 302;
        QTest::newRow("307") << 307;
        QTest::newRow("308") << 308;
    }
    void redirectsAreNeverFollowed() {
        QFETCH(int, status);
        FakeHttpServer& server = *fake;
        FakeHttpServer::Reply moved{status, "{}"};
        // Points at a route that exists and would answer 200, so following the redirect would show
        // up as a request there.
        moved.headers["Location"] = server.url("/elsewhere").toString().toStdString();
        server.on("GET", "/index", moved);
        server.on("GET", "/elsewhere", FakeHttpServer::Reply{200, "{}"});
        try {
            runTask(client(server).indexState());
            QFAIL("no error raised");
        } catch (const EngineError& e) {
            // The caller sees the redirect's own status as the error.
            QCOMPARE(e.status(), status);
        }
        // The status alone would not show whether the target had been contacted; the request log
        // does.
        QVERIFY(server.requests("GET", "/elsewhere").empty());
    }

    void statusOtherThan200IsAnEngineError() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expectedBody);
        QFETCH(std::optional<QString>, kind);
        FakeHttpServer& server = *fake;
        // The reply is labelled as plain text, yet the busy row still expects its kind. The error
        // body is therefore examined whatever its content type says.
        server.on("GET", "/index", FakeHttpServer::Reply{status, body.toStdString(), "text/plain"});
        try {
            runTask(client(server).indexState());
            QFAIL("no error raised");
        } catch (const EngineError& e) {
            // An EngineError can be asked whether it came from an HTTP status, and here it must
            // say yes.
            QVERIFY(e.isHttp());
            QCOMPARE(e.status(), status);
            QCOMPARE(e.body(), expectedBody);
            QCOMPARE(e.kind(), kind);
            // The user-visible text is a fixed sentence with the status filled in, followed by the
            // body as it was decoded. With an empty body the sentence stands alone, including its
            // trailing blank.
            QCOMPARE(e.errorDescription(),
                     QStringLiteral("검색 엔진이 오류를 돌려줬어요 (%1). ").arg(status) + expectedBody);
        }
    }

    // Each reply has status 200 but a body its call cannot use. Callers that handle only
    // EngineError will not catch this, because json::JsonError comes through instead.
    void decodingFailuresAreNotEngineErrors_data() {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reply");
        QTest::newRow("not JSON") << op([](EngineClient c) { return c.ask("q", {}, false); }) << "/ask" << "<html>";
        // The reply has cards and shown, so the missing low_confidence alone makes it fail.
        QTest::newRow("ask without low_confidence") << op([](EngineClient c) { return c.ask("q", {}, false); }) << "/ask"
                                                    << R"({"cards":[],"shown":true})";
        QTest::newRow("session without id") << op([](EngineClient c) { return c.newSession(false, false, {}, {}, 0); })
                                            << "/sessions" << R"({"session":"s1"})";
        // An empty body is not valid JSON, so this call fails where clearing the index would
        // succeed.
        QTest::newRow("names with an empty reply") << op([](EngineClient c) { return c.names("s1", {}); })
                                                   << "/sessions/s1/names" << "";
        QTest::newRow("refresh without started") << op([](EngineClient c) { return c.refreshIndex(); })
                                                 << "/index/refresh" << R"({"refresh":{"state":"running"}})";
        QTest::newRow("rebuild without started")
            << op([](EngineClient c) { return c.rebuildIndex(std::nullopt, std::nullopt, false); }) << "/index/rebuild"
            << R"({"refresh":{"state":"running"}})";
        // The key reply maps names to Booleans, and a text such as "yes" is refused, not
        // converted.
        QTest::newRow("ai keys not Booleans")
            << op([](EngineClient c) { return c.setAIKeys({}); }) << "/ai/credentials" << R"({"openrouter":"yes"})";
    }
    void decodingFailuresAreNotEngineErrors() {
        QFETCH(Operation, operation);
        QFETCH(QString, path);
        QFETCH(QString, reply);
        FakeHttpServer& server = *fake;
        server.on("POST", path.toStdString(), FakeHttpServer::Reply{200, reply.toStdString()});
        QVERIFY_THROWS_EXCEPTION(json::JsonError, runTask(operation(client(server))));
    }

    void repliesDecodeWithConvertedKeysAndIgnoreUnknownMembers() {
        FakeHttpServer& server = *fake;
        // The unknown member is an object of its own, so skipping has to work for nested values
        // too.
        server.on("POST", "/sessions", FakeHttpServer::Reply{200, R"({"session_id":"s-9","later_member":{"x":1}})"});
        server.on("POST", "/ask",
                  FakeHttpServer::Reply{200, R"({"cards":[{"id":"c1","path":"a.swift","kind":"code","line_start":3,
                  "lineEnd":9,"title":"A","snippet":"s","github_url":"https://github.com/a","chunk":12,"new_thing":true}],
                  "best_p":0.75,"shown":true,"low_confidence":false,"error_kind":"key"})"});
        // newSession returns the id itself, not a reply object.
        QCOMPARE(runTask(client(server).newSession(false, false, {}, {}, 0)), QStringLiteral("s-9"));
        AskResponse r = runTask(client(server).ask("q", {}, false));
        QCOMPARE(r.cards.size(), 1);
        // The first number arrives as line_start and the second as lineEnd; the decoder takes both
        // spellings within one card.
        QCOMPARE(r.cards[0].lineStart, 3);
        QCOMPARE(r.cards[0].lineEnd, 9);
        QCOMPARE(r.cards[0].githubUrl, std::optional<QString>("https://github.com/a"));
        QCOMPARE(r.cards[0].chunk, std::optional<qint64>(12));
        QCOMPARE(r.bestP, std::optional<double>(0.75));
        QCOMPARE(r.errorKind, std::optional<QString>("key"));
    }

    void aiKeysReplyKeepsItsMemberNames() {
        FakeHttpServer& server = *fake;
        server.on("POST", "/ai/credentials", FakeHttpServer::Reply{200, R"({"openrouter":true,"brivana":false,"other_key":true})"});
        auto reply = runTask(client(server).setAIKeys({{AIKeys::Name::openrouter, "sk-1"}}));
        // The names in this reply are data, so they must not go through the key conversion:
        // other_key keeps its underscore. A name the app does not know stays in the map as well.
        QCOMPARE(reply, (QMap<QString, bool>{{"openrouter", true}, {"brivana", false}, {"other_key", true}}));
        // Only the one name given is sent. The other is left out, not sent as null, which would
        // mean a key that is absent.
        QCOMPARE(parsed(server.requests()[0].body), json::parseValue(R"({"openrouter":"sk-1"})"));
    }

    // Clearing reports its outcome as a Boolean: a 200 gives true and a 409 gives false without an
    // exception.
    void clearIndexTurns409IntoFalse_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("200 empty") << 200 << "" << true;
        // The body of a 200 is not decoded, so text that is no JSON does no harm.
        QTest::newRow("200 anything") << 200 << "not json" << true;
        // The body names a kind, but the status alone is enough for the result to be false.
        QTest::newRow("409") << 409 << R"({"error_kind":"busy"})" << false;
    }
    void clearIndexTurns409IntoFalse() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(bool, cleared);
        FakeHttpServer& server = *fake;
        server.on("POST", "/index/clear", FakeHttpServer::Reply{status, body.toStdString()});
        QCOMPARE(runTask(client(server).clearIndex()), cleared);
    }

    // The special case is kept to 409: a 500 raises the usual error with its status and body.
    void clearIndexRaisesOnOtherStatuses() {
        FakeHttpServer& server = *fake;
        server.on("POST", "/index/clear", FakeHttpServer::Reply{500, "boom"});
        try {
            runTask(client(server).clearIndex());
            QFAIL("no error raised");
        } catch (const EngineError& e) {
            QCOMPARE(e.status(), 500);
            QCOMPARE(e.body(), QStringLiteral("boom"));
        }
    }

    void branchQueryIsPercentEncoded_data() {
        QTest::addColumn<QString>("repo");
        QTest::addColumn<QString>("target");
        // Slash, hyphen, underscore and dot stay as they are, so an ordinary repository name
        // remains readable in the query.
        QTest::newRow("plain owner/name") << "acme-co/web_app.v2" << "/github/branches?repo=acme-co/web_app.v2";
        // Left bare, the ampersand would start another parameter, the hash would cut the query off
        // as a fragment, and a plus may be read back as a blank.
        QTest::newRow("delimiters") << "a b&c=d+e#f" << "/github/branches?repo=a%20b%26c%3Dd%2Be%23f";
        // Other letters are encoded by their UTF-8 bytes: the first Korean syllable becomes the
        // three bytes ED 8C 80.
        QTest::newRow("Korean") << "팀/저장소" << "/github/branches?repo=%ED%8C%80/%EC%A0%80%EC%9E%A5%EC%86%8C";
    }
    void branchQueryIsPercentEncoded() {
        QFETCH(QString, repo);
        QFETCH(QString, target);
        FakeHttpServer& server = *fake;
        server.on("GET", "/github/branches", FakeHttpServer::Reply{200, R"({"branches":["main","dev"],"default":"main"})"});
        GitHubBranches b = runTask(client(server).githubBranches(repo));
        QCOMPARE(b.branches, (QStringList{"main", "dev"}));
        // The reply's member is called default, a C++ keyword, so the field has another name.
        QCOMPARE(b.defaultBranch, QStringLiteral("main"));
        auto sent = server.requests();
        // Checks the raw request target first and then the decoded query. The first fixes the
        // exact encoding, the second shows that the name arrives unharmed.
        QCOMPARE(QString::fromStdString(sent[0].target), target);
        QCOMPARE(QString::fromStdString(sent[0].query["repo"]), repo);
    }

    void addressIsPlainDecimalPortThenPath() {
        // German groups digits with dots, so a port formatted through the default locale could
        // come out as 51.234 and spoil the address.
        QLocale::setDefault(QLocale(QLocale::German));
        const EngineClient c(51234, "t");
        QCOMPARE(c.address("/index").toString(), QStringLiteral("http://127.0.0.1:51234/index"));
        // The default locale is shared by the whole process, so it is put back before the test
        // goes on.
        QLocale::setDefault(QLocale::c());
        const QNetworkRequest r = c.request("/ask", 25);
        QCOMPARE(r.rawHeader("Authorization"), QByteArray("Bearer t"));
        // The timeout is passed in seconds and Qt keeps it in milliseconds: 25 becomes 25000.
        // Without the argument it is 15 seconds.
        QCOMPARE(r.transferTimeout(), 25000);
        QCOMPARE(c.request("/ask").transferTimeout(), 15000);
    }

    void nothingListeningIsATransportError() {
        int port = 0;
        {
            FakeHttpServer gone;
            // Borrows a port from a server that is gone at the end of this block, so the call
            // below finds no listener there.
            port = gone.port();
        }
        QVERIFY_THROWS_EXCEPTION(EngineTransportError, runTask(EngineClient(port, "t").indexState()));
    }

    void cutReplyIsATransportError() {
        FakeHttpServer& server = *fake;
        FakeHttpServer::Reply cut{200, R"({"chunks":0,"refresh":{"state":"idle"}})"};
        // The full text would decode well. Cutting the connection early must therefore show as a
        // transport error, not as a JSON error about half a reply.
        cut.dropAfter = 5;
        server.on("GET", "/index", cut);
        QVERIFY_THROWS_EXCEPTION(EngineTransportError, runTask(client(server).indexState()));
    }

    // An engine gone wrong that answers without end (cards without number) is cut near the
    // cap: the call fails as a transport error, the app holds little more than the cap
    // meanwhile, and its event loop keeps turning. A question is a POST, which Qt starts
    // later than a GET, and the second such answer of a session must be cut as the first.
    void anEndlessAnswerIsCutNearTheCap_data() {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("verb");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("piece");
        // Ends with a comma, so repeated pieces read on as a list that does not close.
        const QByteArray card(R"({"id":"c1","path":"a.md","kind":"doc","line_start":1,"line_end":2,"text":"가나다"},)");
        QTest::newRow("index state: cards without end")
            << op([](EngineClient c) { return c.indexState(); }) << "GET" << "/index" << card;
        // Uses the same pieces over POST, so the two rows differ in how the request is sent and
        // not in what comes back.
        QTest::newRow("question: cards without end")
            << op([](EngineClient c) { return c.ask("어디?", {"앞 문장"}, false); }) << "POST" << "/ask" << card;
    }
    void anEndlessAnswerIsCutNearTheCap() {
        QFETCH(Operation, operation);
        QFETCH(QString, verb);
        QFETCH(QString, path);
        QFETCH(QByteArray, piece);
        FakeHttpServer& server = *fake;
        FakeHttpServer::Reply endless;
        // Fills a block of at least 32 KiB, so the server has large chunks to send instead of one
        // card at a time. The last piece may take it slightly over.
        while (endless.body.size() < 32 * 1024)
            endless.body += piece.toStdString();
        endless.endless = true;
        server.on(verb.toStdString(), path.toStdString(), endless);

        int turns = 0;
        QTimer turning;
        // With an interval of zero the timer fires whenever the event loop has come round, so the
        // count shows whether the loop is still running.
        turning.setInterval(0);
        connect(&turning, &QTimer::timeout, this, [&turns] { ++turns; });
        turning.start();
        // The first exchange sets the network thread and its libraries up; not measured.
        QVERIFY_THROWS_EXCEPTION(EngineError, runTask(client(server).config()));
        for (int round = 1; round <= 2; ++round) {
            // A new measurement for each round, so the second is judged on its own growth and not
            // on what the first one used.
            test::PeakMemory memory;
            // Drops the turns counted during the warm-up call or the round before. Otherwise the
            // check at the end would pass even with a blocked loop.
            turns = 0;
            QVERIFY_THROWS_EXCEPTION(EngineTransportError, runTask(operation(client(server))));
            // The 8 MiB on top of the cap leave room for buffers and for the rest of the process.
            // An answer collected without a limit would soon go past it.
            QVERIFY2(memory.growth() < EngineClient::maxAnswerBytes + 8 * 1024 * 1024,
                     qPrintable(QStringLiteral("round %1 grew by %2 bytes").arg(round).arg(memory.growth())));
            // Waiting for the answer must not block this thread: at least one timer tick has to
            // arrive while the call is running.
            QVERIFY(turns > 0);
        }
    }

    void stoppingTheTokenAbandonsTheCall() {
        FakeHttpServer& server = *fake;
        FakeHttpServer::Reply slow{200, kLedger};
        // The reply is held back for a minute, so the call cannot finish by itself before the stop
        // arrives.
        slow.delayMs = 60000;
        server.on("POST", "/ledger", slow);
        std::stop_source source;
        // Fires only once runTask is turning the event loop, so the stop reaches a call that has
        // already been started. The source is captured by reference and has to live until the call
        // has ended.
        QTimer::singleShot(50, [&] { source.request_stop(); });
        QElapsedTimer timer;
        timer.start();
        // The empty list is given its type because notes() also takes other line types. Stopping
        // must raise Cancelled, which lets callers tell it from a transport error.
        QVERIFY_THROWS_EXCEPTION(Cancelled, runTask(client(server).notes(QList<EngineClient::NoteLine>{}, {}, source.get_token())));
        // Long before the reply would have come.
        QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
    }
};

// The class has Q_OBJECT inside a .cpp file, so its moc output has to be included after it, as the
// last line does.
VELMO_TEST_CLASS(EngineClientTest)
#include "EngineClientTest.moc"
