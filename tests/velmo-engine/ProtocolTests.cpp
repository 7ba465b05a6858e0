// The contract the app relies on: command line, handshake, bearer token, exit on the end
// of standard input, and every endpoint answering in its shape with honest statuses.
#include "TestKit.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

using kit::Json;

namespace {

// contains() comes first because operator[] on a const object must not be given a key it lacks. It
// is also false for a value that is no object, so an array or a null body fails the check.
bool hasString(const Json& j, const char* key) { return j.contains(key) && j[key].is_string(); }
bool hasBool(const Json& j, const char* key) { return j.contains(key) && j[key].is_boolean(); }
// A number written with a fraction, such as 3.0, is stored as a float and does not pass; 3 does.
bool hasInt(const Json& j, const char* key) { return j.contains(key) && j[key].is_number_integer(); }

} // namespace

ENGINE_TEST(Protocol, handshakeIsTheOnlyLineOnStandardOutput)
{
    kit::Engine e;
    const std::string hs = e.handshake();
    // The compare is byte for byte: no space after the colon and one line end. For port 5123 the
    // text must be {"port":5123} and a newline.
    CHECK_EQ(hs, "{\"port\":" + std::to_string(e.port()) + "}\n");
    // The server already answers when the line is out.
    CHECK_EQ(e.get("/index").status, 200);
    // The reply is not looked at. The request runs a handler, so that the check for later output
    // also covers what one might print.
    e.post("/ask", {{"text", "x"}, {"context", Json::array()}, {"sample", false}});
    e.closeStdin();
    CHECK_EQ(e.waitExit(5000), 0);
    // Read after the exit, so text printed while stopping would count too. The listening message
    // belongs in the log, as the next check shows.
    CHECK_EQ(e.laterOutput(), std::string());
    CHECK(e.log().find("engine listening on 127.0.0.1:") != std::string::npos);
}

ENGINE_TEST(Protocol, exitsWhenStandardInputEnds)
{
    kit::Engine e;
    CHECK(e.running());
    const auto t0 = std::chrono::steady_clock::now();
    e.closeStdin();
    CHECK_EQ(e.waitExit(5000), 0);
    // Tighter than the wait above: an engine that took 4.5 s would still pass waitExit(5000) and
    // fail here.
    CHECK(std::chrono::steady_clock::now() - t0 < std::chrono::seconds(4));
}

ENGINE_TEST(Protocol, stopsOnTerminationRequest)
{
    kit::Engine e;
    // The test leaves standard input open, so the signal alone must stop the engine. A process
    // killed by SIGTERM's default action would have no exit status 0, so the engine has to handle
    // the signal and end by itself.
    e.signal(SIGTERM);
    CHECK_EQ(e.waitExit(5000), 0);
}

// The engine ends with _Exit, which skips the exit hook in which LeakSanitizer checks: a
// sanitized engine checks before its end, and a block it leaked on purpose is reported and
// fails its stop, whichever way it was told to stop.
ENGINE_TEST(Protocol, aSanitizedStopReportsALeak)
{
#if !defined(__SANITIZE_ADDRESS__)
    // The macro is set by the compiler for this test file, so it is the build of the tests that
    // decides between running and skipping.
    throw kit::Skip("only a sanitized build checks for leaks");
#else
    // One round for each way to stop. Folder and engine are new in each, so a report from the
    // first round cannot satisfy the checks of the second.
    for (const bool bySignal : {false, true}) {
        kit::TempDir reports;
        // The report of the leak made on purpose goes to a folder of this test's, not to
        // the run's, where it would fail the run.
        const char* inherited = std::getenv("ASAN_OPTIONS");
        // Options are separated by colons and a later one overrides an earlier one, so these go
        // last. An inherited "a=1" becomes "a=1:detect_leaks=1:log_path=<folder>/asan", and an
        // inherited log_path loses.
        const std::string options =
            (inherited ? std::string(inherited) + ":" : std::string()) + "detect_leaks=1:log_path=" + reports.file("asan");
        kit::Engine::Setup setup;
        setup.env = {{"VELMO_TEST_LEAK", "1"}, {"ASAN_OPTIONS", options}};
        kit::Engine e(setup);
        if (bySignal)
            e.signal(SIGTERM);
        else
            e.closeStdin();
        // The status must differ from the 0 of an ordinary stop, and be the same for both ways of
        // stopping. The wait is 30 s here, against 5 s in the other tests.
        CHECK_EQ(e.waitExit(30000), 23);
        std::string report;
        // The sanitizer appends the process id to log_path, so the file's full name is not known
        // beforehand. Names are matched by their prefix and the contents joined.
        for (const auto& entry : std::filesystem::directory_iterator(reports.path()))
            if (entry.path().filename().string().rfind("asan", 0) == 0)
                report += kit::readFile(entry.path().string());
        CHECK(report.find("LeakSanitizer") != std::string::npos);
        // The size ties the report to the block leaked on purpose; a report about some other leak
        // alone would not do.
        CHECK(report.find("4242 byte(s)") != std::string::npos);
        CHECK(e.log().find("leak check: memory never freed") != std::string::npos);
    }
#endif
}

ENGINE_TEST(Protocol, keepsRunningWithoutTheStdinSwitch)
{
    kit::Engine::Setup s;
    // This replaces the argument list as a whole and leaves out --exit-on-stdin-eof, the switch
    // under test.
    s.args = {"--index-dir", "index", "--data-dir", "data"};
    kit::Engine e(s);
    e.closeStdin();
    // Nothing announces that an engine has stayed up, so the test gives it time to stop wrongly.
    // The request afterwards shows that it still serves, not merely that the process exists.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    CHECK(e.running());
    CHECK_EQ(e.get("/index").status, 200);
}

ENGINE_TEST(Protocol, refusesToRunWithoutToken)
{
    kit::Engine::Setup s;
    s.env["VELMO_ENGINE_TOKEN"] = "\x01unset";
    // The engine ends before it has a port to print, so there is no handshake to wait for. The
    // same holds for the two runs in helpAndBadArguments.
    s.expectHandshake = false;
    kit::Engine e(s);
    CHECK_EQ(e.waitExit(5000), 2);
    CHECK_EQ(e.laterOutput(), std::string());
}

ENGINE_TEST(Protocol, helpAndBadArguments)
{
    kit::Engine::Setup s;
    s.args = {"--help"};
    s.expectHandshake = false;
    kit::Engine help(s);
    // Help is a success, with its text on standard output; an argument error ends with 2, as a
    // missing token does.
    CHECK_EQ(help.waitExit(5000), 0);
    const std::string text = help.laterOutput();
    CHECK(text.find("--exit-on-stdin-eof") != std::string::npos);
    CHECK(text.find("VELMO_ENGINE_TOKEN") != std::string::npos);

    // The setup is used again, so expectHandshake is still false. The option stands last and has
    // no value, which must be refused rather than read past the end of the list.
    s.args = {"--index-dir"};
    kit::Engine bad(s);
    CHECK_EQ(bad.waitExit(5000), 2);
}

ENGINE_TEST(Protocol, onlyTheBearerTokenIsAnswered)
{
    kit::Engine e;
    struct Row {
        std::string header;
        int status;
    };
    // The refused rows come close to the right header in different ways: the scheme without a
    // token, the scheme in lower case, the token with one character too many. The last but one
    // would pass if only the token's length were compared, the last row alone is exact.
    const Row rows[] = {
        {"", 401},
        {"Bearer", 401},
        {"Bearer wrong", 401},
        {"bearer " + e.token(), 401},
        {"Bearer " + e.token() + "x", 401},
        {"Bearer " + e.token(), 200},
    };
    for (const auto& r : rows) {
        // Each header is tried on a GET and on a POST, so the token check cannot depend on the
        // method or on a body being there.
        CHECK_EQ(e.get("/index", r.header).status, r.status);
        CHECK_EQ(e.post("/ask", {{"text", "a"}, {"context", Json::array()}, {"sample", false}}, r.header).status,
                 r.status);
    }
    // Also for paths that do not exist: nothing is told without the token.
    CHECK_EQ(e.get("/nothing-here", "").status, 401);
    // Without a header argument the kit sends the right token, and only then does the missing path
    // show as 404.
    const auto notFound = e.get("/nothing-here");
    CHECK_EQ(notFound.status, 404);
    CHECK(hasString(notFound.json, "error"));
    const auto unauthorized = e.get("/config", "Bearer nope");
    CHECK(hasString(unauthorized.json, "error"));
}

ENGINE_TEST(Protocol, everyEndpointAnswersInItsShape)
{
    kit::TempDir sample;
    sample.write("guide.md", "# Guide\nThe deploy runs every Thursday.\n");
    kit::Engine::Setup s;
    s.args = {"--index-dir", "index", "--data-dir", "data", "--sample-dir", sample.path(), "--exit-on-stdin-eof"};
    kit::Engine e(s);
    const Json empty = Json::object();

    auto ask = e.post("/ask", {{"text", "deploy"}, {"context", Json::array()}, {"sample", false}});
    // The status is required before members are read, here and below, because an error body has
    // other members and the checks after it would mislead.
    REQUIRE_EQ(ask.status, 200);
    CHECK(ask.json["cards"].is_array());
    CHECK(hasBool(ask.json, "shown"));
    CHECK(hasBool(ask.json, "low_confidence"));

    // No chunk ids means nothing to answer from. That is still a 200, with the text "dropped" in
    // place of "answer".
    auto answer = e.post("/answer", {{"text", "deploy"}, {"context", Json::array()}, {"chunk_ids", Json::array()},
                                     {"sample", false}});
    REQUIRE_EQ(answer.status, 200);
    CHECK(answer.json.is_object());
    CHECK(!answer.json.contains("answer"));
    CHECK(hasString(answer.json, "dropped"));

    auto session = e.post("/sessions", {{"sample", false}, {"gate_empty", true}});
    REQUIRE_EQ(session.status, 200);
    REQUIRE(hasString(session.json, "session_id"));
    const std::string sid = session.json["session_id"];
    // These characters need no escaping in the paths built from the id below. The cast matters
    // because isalnum is undefined for a negative char.
    for (char c : sid)
        CHECK(std::isalnum(static_cast<unsigned char>(c)) || c == '-');

    auto voices = e.post("/sessions/" + sid + "/voices", {{"exclude", Json::array()}});
    REQUIRE_EQ(voices.status, 200);
    CHECK(voices.json["voices"].is_array());

    auto names = e.post("/sessions/" + sid + "/names", {{"names", Json::object()}});
    REQUIRE_EQ(names.status, 200);
    CHECK(names.json.is_object());

    auto ledger = e.postRaw("/sessions/" + sid + "/ledger", "{}", "application/json");
    REQUIRE_EQ(ledger.status, 200);
    CHECK(ledger.json["items"].is_array());

    // Json::array keeps the outer list an array; inside it, pairs that start with a string become
    // members, giving [{"id": "e0:1", "text": ...}]. The Korean line says the deployment was set
    // for Thursday, and the item made from it must name that line as its source.
    auto notes = e.post("/ledger", {{"lines", Json::array({{{"id", "e0:1"}, {"text", "배포는 목요일에 하기로 했어요"}}})},
                                    {"asked", Json::array()}});
    REQUIRE_EQ(notes.status, 200);
    REQUIRE(notes.json["items"].is_array());
    CHECK_EQ(notes.json["items"][0]["utterance_ids"], Json::array({"e0:1"}));

    // The session exists but was sent no audio, so it has no utterance 77. The 404 is about the
    // utterance here, not about the session.
    auto cardsMissing = e.postRaw("/sessions/" + sid + "/utterances/77/cards", "{}", "application/json");
    CHECK_EQ(cardsMissing.status, 404);

    CHECK_EQ(e.post("/github/credentials", {{"mode", "none"}}).json, Json({{"connected", false}}));
    // Null is a valid value meaning no key, unlike the number 42, which badRequestsAre400 sends.
    // The whole body is compared, so an extra member would fail too.
    auto keys = e.post("/ai/credentials", {{"openrouter", nullptr}, {"brivana", nullptr}});
    REQUIRE_EQ(keys.status, 200);
    CHECK_EQ(keys.json, Json({{"openrouter", false}, {"brivana", false}}));
    CHECK_EQ(e.post("/notion/credentials", {{"token", nullptr}, {"workspace", nullptr}}).json,
             Json({{"connected", false}}));
    CHECK_EQ(e.post("/linear/credentials", {{"token", nullptr}, {"workspace", nullptr}, {"workspace_id", nullptr},
                                            {"muted_teams", Json::array()}})
                 .json,
             Json({{"connected", false}}));
    CHECK_EQ(e.post("/gdrive/credentials", {{"token", nullptr}, {"account", nullptr}, {"account_id", nullptr},
                                            {"muted_drives", Json::array()}})
                 .json,
             Json({{"connected", false}}));

    for (const char* path : {"/index/refresh", "/index/rebuild"}) {
        auto r = e.post(path, {{"fresh", false}});
        REQUIRE_EQ(r.status, 200);
        CHECK(hasBool(r.json, "started"));
        CHECK(hasString(r.json["refresh"], "state"));
        // The next start and the clear below need an idle engine: while a refresh runs, a clear is
        // refused with 409.
        e.waitForRefresh();
    }
    auto check = e.postRaw("/index/check", "{}", "application/json");
    REQUIRE_EQ(check.status, 200);
    CHECK(hasBool(check.json, "changed"));
    CHECK_EQ(e.postRaw("/index/clear", "{}", "application/json").status, 200);

    // Read after the clear, since "cleared" is expected to be true below.
    auto index = e.get("/index");
    REQUIRE_EQ(index.status, 200);
    CHECK(hasInt(index.json, "chunks"));
    CHECK(hasString(index.json["refresh"], "state"));
    CHECK(hasBool(index.json["notion"], "connected"));
    CHECK(hasBool(index.json["linear"], "connected"));
    CHECK(hasBool(index.json["gdrive"], "connected"));
    CHECK(hasBool(index.json["sample"], "ready"));
    CHECK(index.json["sample"]["questions"].is_array());
    CHECK_EQ(index.json["cleared"], Json(true));

    auto config = e.get("/config");
    REQUIRE_EQ(config.status, 200);
    for (const char* k : {"models", "model_defaults"}) {
        CHECK(hasString(config.json[k], "stt"));
        CHECK(hasString(config.json[k], "answer"));
    }
    for (const char* k : {"thresholds", "threshold_defaults"}) {
        CHECK(config.json[k]["gate"].is_number());
        CHECK(config.json[k]["show"].is_number());
    }
    REQUIRE(config.json["keys"].is_array());
    // The order of the list counts: openrouter comes first. It is missing because the credentials
    // request above sent null for it.
    CHECK_EQ(config.json["keys"][0]["name"], Json("openrouter"));
    CHECK_EQ(config.json["keys"][0]["state"], Json("missing"));
    CHECK(hasString(config.json["keys"][0], "path"));
    CHECK(hasBool(config.json, "log_text"));

    // Listings of sources that are not connected say so with the "key" kind.
    for (const char* path : {"/github/repos", "/github/branches?repo=a/b", "/gdrive/drives", "/linear/teams"}) {
        // The credentials requests above left these services unconnected, and the result rests on
        // that.
        auto r = e.get(path);
        CHECK_EQ(r.status, 409);
        CHECK_EQ(r.json["error_kind"], Json("key"));
    }
}

ENGINE_TEST(Protocol, unknownSessionsAre404)
{
    kit::Engine e;
    // A well-formed recording, so that the unknown session is the reason for the refusal and not
    // the format of the body.
    const std::string wav = kit::wav(kit::voice(120, {600, 1400}, 1.0));
    CHECK_EQ(e.postRaw("/sessions/s-none/audio", wav, "audio/wav").status, 404);
    CHECK_EQ(e.postRaw("/sessions/s-none/utterances/1/cards", "{}", "application/json").status, 404);
    CHECK_EQ(e.post("/sessions/s-none/voices", {{"exclude", Json::array()}}).status, 404);
    CHECK_EQ(e.post("/sessions/s-none/names", {{"names", Json::object()}}).status, 404);
    CHECK_EQ(e.postRaw("/sessions/s-none/ledger", "{}", "application/json").status, 404);
    // Identifiers that could not be issued do not reach a handler either.
    CHECK_EQ(e.postRaw("/sessions/..%2F/audio", wav, "audio/wav").status, 404);
}

ENGINE_TEST(Protocol, badRequestsAre400)
{
    kit::Engine e;
    struct Row {
        std::string path;
        std::string body;
    };
    // The paths exist and the token is right, so the body is what gets refused. In the Notion row
    // the doubled backslashes leave valid JSON escapes: the body parses, and the decoded token
    // then holds a real line break.
    const Row rows[] = {
        {"/ask", "not json"},
        {"/ask", "[1,2]"},
        {"/ask", "{\"text\": 5}"},
        {"/ask", "{\"context\": []}"},
        {"/answer", "{\"text\":\"q\",\"chunk_ids\":[\"a\"]}"},
        {"/sessions", "{\"people\": [{\"id\": \"p\"}]}"},
        {"/sessions", "{\"restore\": [{\"voice\": \"화자 1\", \"vector\": [0.1], \"seconds\": \"x\"}]}"},
        {"/github/credentials", "{\"mode\": \"sometimes\"}"},
        {"/github/credentials", "{\"mode\": \"token\"}"},
        {"/notion/credentials", "{\"token\": \"line\\r\\nbreak\", \"workspace\": null}"},
        {"/ai/credentials", "{\"openrouter\": 42}"},
        {"/index/rebuild", "{\"fresh\": false, \"repo\": \"../../etc\"}"},
        {"/ledger", "{\"lines\": 3}"},
    };
    for (const auto& r : rows) {
        const auto reply = e.postRaw(r.path, r.body, "application/json");
        // Reports the path and the body of the failing row; a plain compare would show two numbers
        // without saying which row they came from.
        if (reply.status != 400)
            kit::fail(__FILE__, __LINE__, r.path + " " + r.body + " gave " + std::to_string(reply.status), false);
        CHECK(reply.json.is_object() && reply.json.contains("error"));
    }
    // A key that is not printable ASCII is refused with the "key" kind.
    const auto key = e.post("/ai/credentials", {{"openrouter", "sk bad key"}, {"brivana", nullptr}});
    CHECK_EQ(key.status, 400);
    CHECK_EQ(key.json["error_kind"], Json("key"));
    // Audio that is not WAV.
    const auto sid = e.post("/sessions", {{"sample", false}, {"gate_empty", false}}).json["session_id"].get<std::string>();
    // "RIFF" and "WAVE" stand where a WAV file has them, at bytes 0 and 8, but four stray bytes
    // follow instead of a chunk. A check of the two tags alone would let it through. The session
    // is real, so this is no 404.
    const auto audio = e.postRaw("/sessions/" + sid + "/audio", "RIFFxxxxWAVEnope", "audio/wav");
    CHECK_EQ(audio.status, 400);
}

ENGINE_TEST(Protocol, clearingWhileARefreshRunsIs409)
{
    // A Notion fake that answers slowly keeps the refresh running.
    kit::FakeService notion;
    // The handler is registered before the fake starts. Its delay is the window in which the
    // requests below must find the refresh running; the empty result with has_more false then lets
    // the refresh end.
    notion.server().Post("/v1/search", [&](const httplib::Request& req, httplib::Response& res) {
        notion.record(req);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        res.set_content(R"({"results": [], "has_more": false})", "application/json");
    });
    notion.start();
    kit::Engine::Setup s;
    s.env["VELMO_NOTION_API_URL"] = notion.url();
    kit::Engine e(s);
    // Connecting is enough to start a refresh: the test asks for none before it reads "running".
    CHECK_EQ(e.post("/notion/credentials", {{"token", "secret_abc"}, {"workspace", "Team"}}).json["connected"],
             Json(true));
    const auto running = e.get("/index");
    CHECK_EQ(running.json["refresh"]["state"], Json("running"));
    const auto clear = e.postRaw("/index/clear", "{}", "application/json");
    CHECK_EQ(clear.status, 409);
    // An unconnected source is answered with 409 as well, so the kind is what tells a busy engine
    // from a missing key.
    CHECK_EQ(clear.json["error_kind"], Json("busy"));
    // A second refresh is not started while one runs.
    const auto again = e.postRaw("/index/refresh", "{}", "application/json");
    CHECK_EQ(again.json["started"], Json(false));
    CHECK_EQ(again.json["refresh"]["state"], Json("running"));
    // The clear refused above must succeed once the refresh is done, which shows that the refusal
    // was temporary.
    const auto done = e.waitForRefresh();
    CHECK_EQ(done["refresh"]["state"], Json("done"));
    CHECK_EQ(e.postRaw("/index/clear", "{}", "application/json").status, 200);
}
