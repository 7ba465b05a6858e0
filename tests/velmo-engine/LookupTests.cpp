// The engine's outside calls and the name lookups they wait on, with velmo-engine built
// for name lookups the test scripts (tests/support/ScriptedLookups.cpp): a name under
// "held.invalid" never gets an answer, one under "unknown.invalid" is not found.
#include "TestKit.h"

#include <chrono>
#include <csignal>
#include <thread>

using kit::Json;

namespace {

const std::string kHeldSpeech = kit::wav(kit::voice(115, {550, 1450, 2600}, 1.2, 4));
const Json kHeldLines = Json::array({{{"id", "e0:1"}, {"text", "배포는 목요일로 하죠"}, {"speaker", "me"}}});

// An engine whose transcription and answers go to `base` with a key of their own.
kit::Engine::Setup scriptedLookups(const std::string& base)
{
    kit::Engine::Setup s;
    s.program = VELMO_ENGINE_SCRIPTED_LOOKUPS_BIN;
    s.env["VELMO_CHAT_URL"] = base;
    s.env["VELMO_CHAT_KEY"] = "dev-key";
    s.env["VELMO_STT_URL"] = base;
    s.env["VELMO_STT_KEY"] = "dev-key";
    s.env["VELMO_OSTREL_FAIL"] = "1";
    return s;
}

size_t heldCount(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

} // namespace

// A stop (the end of standard input, or SIGTERM) while a transcription and the notes wait
// on a name lookup that never ends: the engine stops all the same, in order.
ENGINE_TEST(Protocol, aStopWaitsForNoNameLookup)
{
    for (const bool bySignal : {false, true}) {
        kit::Engine e(scriptedLookups("https://ai.held.invalid/v1"));
        const auto opened = e.post("/sessions", {{"sample", false}, {"gate_empty", true}});
        REQUIRE(opened.json.contains("session_id"));
        const std::string sid = opened.json["session_id"];
        std::thread notes([&] { e.post("/ledger", {{"lines", kHeldLines}, {"asked", Json::array()}}); });
        std::thread heard([&] { e.postRaw("/sessions/" + sid + "/audio", kHeldSpeech, "audio/wav"); });
        bool held = false;
        for (int i = 0; i < 3000 && !held; ++i) {
            held = heldCount(e.log(), "lookup held: ai.held.invalid") >= 2;
            if (!held)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        CHECK(held);
        if (bySignal)
            e.signal(SIGTERM);
        else
            e.closeStdin();
        CHECK_EQ(e.waitExit(60000), 0);
        CHECK(e.log().find("engine stopped") != std::string::npos);
        if (e.running())
            e.signal(SIGKILL); // the requests below end with it
        notes.join();
        heard.join();
    }
}

namespace {

// A port on 127.0.0.1 whose socket is left bound and listening, and nobody accepts there.
int leftListeningPort()
{
    httplib::Server probe;
    const int port = probe.bind_to_any_port("127.0.0.1");
    return port; // the server leaves its socket open
}

} // namespace

// A failure is named as what it is: a host name no name server knows comes back as
// "unresolved", naming the host, from the transcription and the notes alike; a port whose
// socket takes the connection and never answers (bound and listening, nobody accepting) is
// a silent host, named with the time waited, within the share the request gave the engine.
ENGINE_TEST(Ai, aNameNoNameServerKnowsIsNamed)
{
    struct Row {
        std::string base, kind, host;
    };
    const Row rows[] = {
        {"https://ai.unknown.invalid/v1", "unresolved", "ai.unknown.invalid"},
        {"http://127.0.0.1:" + std::to_string(leftListeningPort()) + "/v1", "silent", "127.0.0.1"},
    };
    for (const Row& row : rows) {
        kit::Engine e(scriptedLookups(row.base));
        const auto opened = e.post("/sessions", {{"sample", false}, {"gate_empty", true}});
        REQUIRE(opened.json.contains("session_id"));
        const std::string sid = opened.json["session_id"];
        const httplib::Headers share = {{"X-Service-Wait-Ms", "2000"}};
        const auto heard = e.postRaw("/sessions/" + sid + "/audio", kHeldSpeech, "audio/wav", share);
        CHECK_EQ(heard.json.value("error_kind", std::string()), row.kind);
        CHECK_EQ(heard.json.value("error_host", std::string()), row.host);
        const auto notes = e.postRaw("/ledger", Json({{"lines", kHeldLines}, {"asked", Json::array()}}).dump(),
                                     "application/json", share);
        CHECK_EQ(notes.json.value("error_kind", std::string()), row.kind);
        CHECK_EQ(notes.json.value("error_host", std::string()), row.host);
    }
}
