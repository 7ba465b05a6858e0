// The AI services, faked by a loopback server speaking the OpenAI-compatible shapes:
// transcription and chat at the relay with the pushed key, failures and fallbacks, and
// keys that never leave memory.
#include "SilentHost.h"
#include "TestKit.h"

#include <deque>
#include <filesystem>

using kit::Json;

namespace {

// An OpenAI-compatible service under a path prefix, with scripted replies.
struct FakeAi {
    // Its handlers capture this and run on the server's side while the test goes on, so a FakeAi
    // must stay where it was built and outlive its engine. The tests declare it before the engine
    // for that reason: locals are destroyed in reverse order.
    kit::FakeService service;
    // Guards both queues: a test pushes replies from its own thread while a handler may be taking
    // one.
    std::mutex mutex;
    // Replies are used in the order they were pushed, one for each request, so a test queues them
    // in the order in which its calls will reach the service.
    std::deque<std::pair<int, std::string>> transcripts; // status, body
    std::deque<std::pair<int, std::string>> chats;

    // Both routes are registered before start(), so the server never runs without them. The prefix
    // is the path the engine's address variable ends in: with "/v1" the chat route is
    // "/v1/chat/completions".
    explicit FakeAi(const std::string& prefix)
    {
        // Each request is recorded before it is answered, so a test can look at it through seen()
        // even when the scripted reply is a failure.
        service.server().Post(prefix + "/audio/transcriptions", [this](const httplib::Request& req, httplib::Response& res) {
            service.record(req);
            std::lock_guard lock(mutex);
            // An empty queue answers 500, so a request the test did not plan for shows up as a
            // failing service instead of hanging or repeating the last reply. The front entry is
            // copied here, which keeps status and body valid after pop_front().
            auto [status, body] = transcripts.empty() ? std::pair{500, std::string("{}")} : transcripts.front();
            if (!transcripts.empty())
                transcripts.pop_front();
            res.status = status;
            res.set_content(body, "application/json");
        });
        service.server().Post(prefix + "/chat/completions", [this](const httplib::Request& req, httplib::Response& res) {
            service.record(req);
            std::lock_guard lock(mutex);
            auto [status, content] = chats.empty() ? std::pair{500, std::string()} : chats.front();
            if (!chats.empty())
                chats.pop_front();
            res.status = status;
            // A success wraps the scripted text as choices[0].message.content, so tests give only
            // what the model says. With another status the scripted text is dropped and a fixed
            // error object goes out in its place.
            if (status == 200)
                res.set_content(Json({{"choices", Json::array({{{"message", {{"role", "assistant"}, {"content", content}}}}})}}).dump(),
                                "application/json");
            else
                res.set_content(R"({"error": {"message": "no"}})", "application/json");
        });
        service.start();
    }
    // Queues one transcription. Without words the body has no "words" key at all, which is how a
    // test plays a service that gives no timings. With a status other than 200 the text and words
    // are thrown away: transcript("", nullptr, 401) sends only an error object with code 401.
    void transcript(const std::string& text, Json words = nullptr, int status = 200)
    {
        Json body = {{"text", text}};
        if (!words.is_null())
            body["words"] = words;
        // A refusal comes in the service's own words: its error object.
        if (status != 200)
            body = {{"error", {{"message", "no"}, {"code", status}}}};
        std::lock_guard lock(mutex);
        transcripts.push_back({status, body.dump()});
    }
    // Queues the model's text, not a whole completion; the handler adds the wrapping. Text that
    // must itself be JSON, such as notes or scores, is passed as a string and travels inside the
    // message content.
    void chat(const std::string& content, int status = 200)
    {
        std::lock_guard lock(mutex);
        chats.push_back({status, content});
    }
};

// Points both AI addresses of the engine at one fake server under different paths. A FakeAi built
// with the openrouter prefix has no route for the other path, so the question model has to stay
// off here.
kit::Engine::Setup relayed(FakeAi& ai, const std::vector<std::string>& extraArgs = {})
{
    kit::Engine::Setup s;
    s.env["VELMO_OPENROUTER_URL"] = ai.service.url() + "/ai/openrouter";
    s.env["VELMO_OSTREL_URL"] = ai.service.url() + "/ai/ostrel";
    // Takes the question model out, so whether an utterance fires is left to the phrase rules and
    // no scoring request mixes with the ones a test counts.
    s.env["VELMO_OSTREL_FAIL"] = "1";
    // Extra arguments go in before the last default one, which keeps its place at the end. The
    // position end() - 1 needs args to hold at least one entry already.
    s.args.insert(s.args.end() - 1, extraArgs.begin(), extraArgs.end());
    return s;
}

// One recording serves every utterance, so consecutive ones have the same voice, which the joining
// of two utterances depends on. The 1.2 is the length that the spread word timings are later held
// against.
const std::string kSpeech = kit::wav(kit::voice(115, {550, 1450, 2600}, 1.2, 4));
const char* kSessionToken = "velmo-session-SECRET-7f3a9c";

// Opens a session outside the sample and returns its id for the audio path. Turning the JSON value
// into a string throws if the reply holds no string there, so a session that failed to open stops
// the test at once.
std::string session(kit::Engine& e, bool gateEmpty = true)
{
    return e.post("/sessions", {{"sample", false}, {"gate_empty", gateEmpty}}).json["session_id"];
}

} // namespace

// Follows one key from missing to used, then two utterances through transcription and joining. The
// order of the queued transcripts matters: the first is an unfinished sentence, and the second
// completes it.
ENGINE_TEST(Ai, transcriptionGoesToTheRelayWithThePushedKey)
{
    FakeAi ai("/ai/openrouter");
    kit::Engine e(relayed(ai));
    const std::string sid = session(e);
    // Before the app pushed a key there is no transcription, and the reply says why.
    const auto before = e.postRaw("/sessions/" + sid + "/audio", kSpeech, "audio/wav");
    // The missing key is found out before anything is sent: the reply already has its error kind
    // while the service has seen no request.
    CHECK_EQ(before.json["error_kind"], Json("key"));
    CHECK(ai.service.seen().empty());

    const auto pushed = e.post("/ai/credentials", {{"openrouter", kSessionToken}, {"brivana", kSessionToken}});
    // The reply is compared whole, so it may hold only a yes or no for each key; a token echoed
    // back in it would fail the check.
    CHECK_EQ(pushed.json, Json({{"openrouter", true}, {"brivana", true}}));
    ai.transcript("배포 체크리스트는", Json::array({{{"word", "배포"}, {"start", 0.1}, {"end", 0.35}},
                                                   {{"word", "체크리스트는"}, {"start", 0.4}, {"end", 0.9}}}));
    ai.transcript("어디에 있나요?");
    // The recording has no text of its own as far as the test goes: what the engine hears is the
    // transcript at the front of the queue.
    const auto first = e.postRaw("/sessions/" + sid + "/audio", kSpeech, "audio/wav", {{"X-Gap-Ms", "900"}});
    REQUIRE_EQ(first.status, 200);
    CHECK_EQ(first.json["text"], Json("배포 체크리스트는"));
    // The service calls a word's text "word", while the engine's reply calls it "text"; the
    // timings pass through unchanged.
    CHECK_EQ(first.json["words"][0], Json({{"text", "배포"}, {"start", 0.1}, {"end", 0.35}}));
    // The sentence so far only names a topic, "the deploy checklist", so nothing is looked up yet.
    // The same words do fire below, once the second half makes them a question.
    CHECK_EQ(first.json["fired"], Json(false));

    const auto seen = ai.service.seen("/ai/openrouter/audio/transcriptions");
    REQUIRE_EQ(seen.size(), size_t(1));
    CHECK_EQ(seen[0].header("Authorization"), "Bearer " + std::string(kSessionToken));
    REQUIRE(seen[0].files.count("file"));
    // The multipart upload must carry the recording byte for byte, so a step that re-encodes or
    // trims the audio before sending would break this.
    CHECK_EQ(seen[0].files.find("file")->second.content, kSpeech);
    CHECK_EQ(seen[0].files.find("model")->second.content, std::string("openai/whisper-1"));
    // This is the response format that can carry timings; the plain one returns only the text.
    CHECK_EQ(seen[0].files.find("response_format")->second.content, std::string("verbose_json"));

    // A short pause inside an unfinished sentence of the same voice joins the two.
    const auto second = e.postRaw("/sessions/" + sid + "/audio", kSpeech, "audio/wav", {{"X-Gap-Ms", "120"}});
    // The joined reply names the utterance it replaces, so a client can put the longer text in
    // place of the earlier one rather than show both.
    CHECK_EQ(second.json["merged_from"], Json(first.json["utterance_id"]));
    CHECK_EQ(second.json["text"], Json("배포 체크리스트는 어디에 있나요?"));
    CHECK_EQ(second.json["fired"], Json(true));
    // Words of a transcript without timings are spread over the utterance.
    REQUIRE_EQ(second.json["words"].size(), size_t(2));
    // The joined text has four words but the list has two, so it covers only the newer recording.
    // Index 1 is therefore the last word, and its end may not pass the recording's 1.2 seconds.
    CHECK(second.json["words"][1]["end"].get<double>() <= 1.2);
}

// Walks one key through the failures the service can answer with: 401 becomes "key", 402 "credit"
// and 503 "busy". The engine's own reply stays a 200, so a client must read error_kind and not the
// HTTP status.
ENGINE_TEST(Ai, refusedAndExhaustedKeysAreReported)
{
    FakeAi ai("/ai/openrouter");
    kit::Engine e(relayed(ai));
    // A null leaves that key missing, which gives the second entry of /config a state to compare
    // with the refused first one.
    e.post("/ai/credentials", {{"openrouter", kSessionToken}, {"brivana", nullptr}});
    const std::string sid = session(e);
    ai.transcript("", nullptr, 401);
    const auto refused = e.postRaw("/sessions/" + sid + "/audio", kSpeech, "audio/wav");
    CHECK_EQ(refused.status, 200);
    CHECK_EQ(refused.json["error_kind"], Json("key"));
    // The reply tells a refused key from a missing one.
    CHECK_EQ(refused.json["key_state"], Json("refused"));
    // A failed transcription creates no utterance, so there is no id that a later one could be
    // joined to.
    CHECK(!refused.json.contains("utterance_id"));
    // The entries are read by position: openrouter is at 0 and brivana at 1. Tests throughout rely
    // on that order.
    auto keys = e.get("/config").json["keys"];
    CHECK_EQ(keys[0]["state"], Json("refused"));
    CHECK_EQ(keys[1]["state"], Json("missing"));

    // The earlier refusal does not stop the engine from calling: this 402 can only be reported
    // because the same key was sent again. The state then follows the latest verdict, from
    // "refused" to "credit".
    ai.transcript("", nullptr, 402);
    CHECK_EQ(e.postRaw("/sessions/" + sid + "/audio", kSpeech, "audio/wav").json["error_kind"], Json("credit"));
    CHECK_EQ(e.get("/config").json["keys"][0]["state"], Json("credit"));
    ai.transcript("", nullptr, 503);
    CHECK_EQ(e.postRaw("/sessions/" + sid + "/audio", kSpeech, "audio/wav").json["error_kind"], Json("busy"));
    // A new key starts with a clean slate.
    e.post("/ai/credentials", {{"openrouter", "another-token"}, {"brivana", nullptr}});
    // "ok" means only that nothing speaks against the key. That the service has taken it is told
    // separately, by "accepted".
    CHECK_EQ(e.get("/config").json["keys"][0]["state"], Json("ok"));
}

// /config says whether the service has answered a request made with each key: the app
// takes that as the service's verdict on the key. A refusal, a demand for payment or another
// key clears it.
ENGINE_TEST(Ai, aKeyTheServiceAnsweredIsAccepted)
{
    FakeAi ai("/ai/openrouter");
    kit::Engine e(relayed(ai));
    CHECK_EQ(e.get("/config").json["keys"][0]["accepted"], Json(false));
    e.post("/ai/credentials", {{"openrouter", kSessionToken}, {"brivana", nullptr}});
    // Pushing a key proves nothing about it, so the flag stays false until a request made with it
    // has been answered.
    CHECK_EQ(e.get("/config").json["keys"][0]["accepted"], Json(false));
    const std::string sid = session(e);
    ai.transcript("들려요");
    REQUIRE_EQ(e.postRaw("/sessions/" + sid + "/audio", kSpeech, "audio/wav").json["text"], Json("들려요"));
    CHECK_EQ(e.get("/config").json["keys"][0]["accepted"], Json(true));
    // Acceptance is kept for each key on its own: an answer to the openrouter key says nothing of
    // the other, which was never pushed.
    CHECK_EQ(e.get("/config").json["keys"][1]["accepted"], Json(false));

    // The earlier success belonged to the old token and must not vouch for the new one. The next
    // transcript then earns the flag again, which gives the 401 below something to clear.
    e.post("/ai/credentials", {{"openrouter", "another-token"}, {"brivana", nullptr}});
    CHECK_EQ(e.get("/config").json["keys"][0]["accepted"], Json(false));
    ai.transcript("또 들려요");
    e.postRaw("/sessions/" + sid + "/audio", kSpeech, "audio/wav");
    CHECK_EQ(e.get("/config").json["keys"][0]["accepted"], Json(true));
    ai.transcript("", nullptr, 401);
    e.postRaw("/sessions/" + sid + "/audio", kSpeech, "audio/wav");
    CHECK_EQ(e.get("/config").json["keys"][0]["accepted"], Json(false));
    // A demand for payment clears it too: the key's credit is spent until a request with
    // it is accepted again.
    ai.transcript("다시 들려요");
    // The flag has to be true again before the 402 is tried; otherwise the last check would pass
    // on what the 401 had left behind. This also shows that a refused key recovers through a
    // successful request, without being pushed again.
    e.postRaw("/sessions/" + sid + "/audio", kSpeech, "audio/wav");
    CHECK_EQ(e.get("/config").json["keys"][0]["accepted"], Json(true));
    ai.transcript("", nullptr, 402);
    e.postRaw("/sessions/" + sid + "/audio", kSpeech, "audio/wav");
    CHECK_EQ(e.get("/config").json["keys"][0]["accepted"], Json(false));
}

// Takes a question from the search to a cited answer, then has the service fail, then does the
// same for the notes. The sample folder holds one document, so the passage to expect is known.
ENGINE_TEST(Ai, answersAndNotesThroughTheChatService)
{
    FakeAi ai("/ai/openrouter");
    kit::TempDir sample;
    sample.write("deploy.md", "# 배포\n배포는 매주 목요일 오후 3시에 합니다.\n");
    kit::Engine e(relayed(ai, {"--sample-dir", sample.path()}));
    e.post("/ai/credentials", {{"openrouter", kSessionToken}, {"brivana", nullptr}});
    // Without this wait /ask could run before the document is indexed and return no cards.
    e.waitForSample();
    const auto cards = e.post("/ask", {{"text", "배포는 언제 해요?"}, {"context", Json::array()}, {"sample", true}}).json;
    REQUIRE(!cards["cards"].empty());
    // The passage's id is taken from the search reply and handed back as it is, so the test does
    // not depend on how the engine numbers passages.
    const Json chunk = cards["cards"][0]["chunk"];

    ai.chat("배포는 매주 목요일 오후 3시예요 [1].");
    const auto answer = e.post("/answer", {{"text", "배포는 언제 해요?"},
                                           {"context", Json::array({"화자 1: 다음 배포 얘기해요"})},
                                           {"chunk_ids", Json::array({chunk})},
                                           {"sample", true}});
    REQUIRE_EQ(answer.status, 200);
    CHECK_EQ(answer.json["answer"], Json("배포는 매주 목요일 오후 3시예요 [1]."));
    // A citation counts from one through the passages sent: [1] in the model's text is
    // chunk_ids[0], so the chunk from the search comes back as the cited one.
    CHECK_EQ(answer.json["cited"], Json::array({chunk}));
    // The absence of this field marks an answer the model wrote, as against one put together from
    // the passages.
    CHECK(!answer.json.contains("extractive"));
    const auto chats = ai.service.seen("/ai/openrouter/chat/completions");
    REQUIRE_EQ(chats.size(), size_t(1));
    CHECK_EQ(chats[0].header("Authorization"), "Bearer " + std::string(kSessionToken));
    const Json request = Json::parse(chats[0].body);
    CHECK_EQ(request["model"], Json("openai/gpt-4o-mini"));
    // The second message carries the material of this question, with the passage under its number
    // and file name and the talk before it. The first carries the standing instructions, among
    // them the sentence to use when the passages hold no answer.
    const std::string prompt = request["messages"][1]["content"];
    CHECK(prompt.find("[1] deploy.md") != std::string::npos);
    CHECK(prompt.find("다음 배포 얘기해요") != std::string::npos);
    CHECK(request["messages"][0]["content"].get<std::string>().find("찾은 자료에는 답이 없어요") != std::string::npos);

    // A failing service: the answer comes from the passages and says why.
    ai.chat("", 402);
    const auto fallback = e.post("/answer", {{"text", "배포는 언제 해요?"}, {"context", Json::array()},
                                             {"chunk_ids", Json::array({chunk})}, {"sample", true}});
    // The word for Thursday stands in the document but not in the question, so finding it shows
    // that the passage's own text was used.
    CHECK(fallback.json["answer"].get<std::string>().find("목요일") != std::string::npos);
    CHECK_EQ(fallback.json["error"], Json("credit"));

    const Json lines = Json::array({{{"id", "e0:1"}, {"text", "배포는 목요일로 하죠"}, {"speaker", "me"}},
                                    {{"id", "e0:2"}, {"text", "제가 공지할게요"}, {"speaker", "민수"}}});
    // The first item cites e0:1, which was sent, and e9:9, which was not. An invented id must not
    // reach the app, so only e0:1 is left in the checked list.
    ai.chat(R"({"title": "배포 일정", "summary": ["목요일 배포"], "items": [{"kind": "decision", "text": "목요일에 배포한다", "utterance_ids": ["e0:1", "e9:9"], "owner": null, "due": "목요일"}, {"kind": "commitment", "text": "공지", "utterance_ids": ["e0:2"], "owner": "민수", "due": null}]})");
    const auto notes = e.post("/ledger", {{"lines", lines}, {"asked", Json::array()}});
    REQUIRE_EQ(notes.status, 200);
    CHECK_EQ(notes.json["title"], Json("배포 일정"));
    CHECK_EQ(notes.json["summary"], Json::array({"목요일 배포"}));
    CHECK_EQ(notes.json["items"][0]["utterance_ids"], Json::array({"e0:1"}));
    CHECK_EQ(notes.json["items"][1]["owner"], Json("민수"));
    // Earlier answers went to the same path, so the notes request is the last one recorded.
    const Json notesRequest = Json::parse(ai.service.seen("/ai/openrouter/chat/completions").back().body);
    CHECK_EQ(notesRequest["response_format"]["type"], Json("json_object"));
    // Each line goes to the model with its id in brackets, which is what lets items cite it. The
    // speaker "me" is written as the Korean word for "I"; a named speaker is not changed that way.
    CHECK(notesRequest["messages"][1]["content"].get<std::string>().find("[e0:1] 나: 배포는 목요일로 하죠") !=
          std::string::npos);

    // The service answers with 200 but the text is not the JSON asked for, so the notes report
    // "unreadable" instead of passing the sentence on.
    ai.chat("Sorry, I cannot help with that.");
    CHECK_EQ(e.post("/ledger", {{"lines", lines}, {"asked", Json::array()}}).json["error"], Json("unreadable"));
    ai.chat("", 401);
    const auto refused = e.post("/ledger", {{"lines", lines}, {"asked", Json::array()}});
    CHECK_EQ(refused.json["error_kind"], Json("key"));
    // Even after a refusal the items are an array, so a client can loop over them without checking
    // for the error first.
    CHECK(refused.json["items"].is_array());
}

// A service that takes each request and says nothing: the engine gives up on it within the
// share of the wait the app's request gives it ("X-Service-Wait-Ms"), so that it answers
// before the app gives up on the engine, and names the service's host with the time it
// waited, for an utterance, an answer and the notes alike.
ENGINE_TEST(Ai, aSilentServiceIsNamedWithinTheRequestsShare)
{
    // Declared before the engine, so the host is still there while the engine is waiting on it.
    velmo::test::SilentHost silent;
    kit::TempDir sample;
    sample.write("deploy.md", "# 배포\n배포는 매주 목요일 오후 3시에 합니다.\n");
    kit::Engine::Setup setup;
    setup.env["VELMO_OPENROUTER_URL"] = silent.url() + "/ai/openrouter";
    setup.env["VELMO_OSTREL_FAIL"] = "1";
    setup.args.insert(setup.args.end() - 1, {"--sample-dir", sample.path()});
    kit::Engine e(setup);
    e.post("/ai/credentials", {{"openrouter", kSessionToken}, {"brivana", nullptr}});
    // The share is what the engine may spend on the request, its own work before the call
    // included: generous, so that a loaded machine still leaves the call a wait to name.
    const httplib::Headers share = {{"X-Service-Wait-Ms", "2500"}};
    // Checks all of it for one reply: a 200 from the engine, the kind "silent", the host without
    // its port and a bare positive number of seconds. The name passed in tells which of the three
    // requests failed.
    auto namesTheService = [](const kit::Reply& r, const char* what) {
        // The seconds waited, as the app's words show them.
        const std::string waited = r.json.is_object() ? r.json.value("error_detail", std::string()) : std::string();
        // The order of the tests matters, since std::stod throws on text it cannot read and stops
        // quietly at a unit. The characters are checked first: "2.4" passes, while "2.4 s" fails
        // on its space.
        const bool seconds =
            !waited.empty() && waited.find_first_not_of("0123456789.") == std::string::npos && std::stod(waited) > 0;
        if (r.status != 200 || r.json["error_kind"] != Json("silent") || r.json["error_host"] != Json("127.0.0.1") ||
            !seconds)
            kit::fail(__FILE__, __LINE__,
                      std::string(what) + ": not the silent 127.0.0.1 with the seconds waited: " +
                          std::to_string(r.status) + " " + r.body,
                      false);
    };
    const std::string sid = session(e);
    const auto heard = e.postRaw("/sessions/" + sid + "/audio", kSpeech, "audio/wav", share);
    namesTheService(heard, "heard");
    CHECK_EQ(heard.json["text"], Json(""));

    e.waitForSample();
    // The search needs no word from the AI service: the cards come although the host behind it is
    // silent.
    const auto cards = e.post("/ask", {{"text", "배포는 언제 해요?"}, {"context", Json::array()}, {"sample", true}}).json;
    REQUIRE(!cards["cards"].empty());
    const Json question = {{"text", "배포는 언제 해요?"}, {"context", Json::array()},
                           {"chunk_ids", Json::array({cards["cards"][0]["chunk"]})}, {"sample", true}};
    // The body is dumped by hand because the call has to carry the extra header with the share.
    const auto answer = e.postRaw("/answer", question.dump(), "application/json", share);
    namesTheService(answer, "answer");
    // The answer still comes, from the passages.
    CHECK(answer.json["answer"].get<std::string>().find("목요일") != std::string::npos);

    const Json lines = Json::array({{{"id", "e0:1"}, {"text", "배포는 목요일로 하죠"}, {"speaker", "me"}}});
    const auto notes = e.postRaw("/ledger", Json({{"lines", lines}, {"asked", Json::array()}}).dump(),
                                 "application/json", share);
    namesTheService(notes, "notes");
    // Each of the three requests must really have reached the host, so a failure reported without
    // a call would not pass. More than three is allowed.
    CHECK(silent.taken() >= 3);
    CHECK(e.log().find("127.0.0.1 answered nothing within") != std::string::npos);
}

// Gives the engine keys and makes it fail with them, since error paths are where a token is most
// easily written out. Every secret contains the same marker, so one search finds any of them, even
// if only part was written.
ENGINE_TEST(Ai, keysStayInMemory)
{
    FakeAi ai("/ai/openrouter");
    kit::Engine e(relayed(ai));
    const std::string secret = "sk-or-v1-TOPSECRET-0042";
    e.post("/ai/credentials", {{"openrouter", secret}, {"brivana", secret}});
    e.post("/notion/credentials", {{"token", "secret_notion_TOPSECRET"}, {"workspace", "Team"}});
    ai.transcript("안녕하세요", nullptr, 401);
    const std::string sid = session(e);
    e.postRaw("/sessions/" + sid + "/audio", kSpeech, "audio/wav");
    ai.chat("", 500);
    e.post("/ledger", {{"lines", Json::array({{{"id", "1"}, {"text", "hi"}}})}, {"asked", Json::array()}});
    const std::string config = e.get("/config").body;
    CHECK(config.find("TOPSECRET") == std::string::npos);
    // The engine is stopped before its log and files are searched, so whatever it writes while
    // shutting down is covered too.
    e.closeStdin();
    e.waitExit(5000);
    CHECK(e.log().find("TOPSECRET") == std::string::npos);
    // Walks the whole of the engine's root folder, subfolders included, so a new file that stores
    // a key is caught without being listed here.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(e.root()))
        if (entry.is_regular_file())
            CHECK(kit::readFile(entry.path().string()).find("TOPSECRET") == std::string::npos);
}

ENGINE_TEST(Ai, keysOnlyTravelEncryptedOrToThisComputer)
{
    kit::Engine::Setup s;
    // The address is from a range reserved for documentation, so even a request sent by mistake
    // would reach no real service.
    s.env["VELMO_OPENROUTER_URL"] = "http://192.0.2.1/ai/openrouter"; // plain http elsewhere
    kit::Engine e(s);
    e.post("/ai/credentials", {{"openrouter", kSessionToken}, {"brivana", nullptr}});
    const std::string sid = session(e);
    const auto r = e.postRaw("/sessions/" + sid + "/audio", kSpeech, "audio/wav");
    // A refused address is reported to the client as a key problem; only the log tells that the
    // address was the reason.
    CHECK_EQ(r.json["error_kind"], Json("key"));
    CHECK(e.log().find("ai address refused") != std::string::npos);
}

ENGINE_TEST(Ai, developerEndpointsReplaceTheRelay)
{
    // Two servers, so that a request sent to the wrong one is seen there and not merely missed at
    // the other.
    FakeAi relay("/ai/openrouter");
    FakeAi own("/v1");
    kit::Engine::Setup s = relayed(relay);
    s.env["VELMO_CHAT_URL"] = own.service.url() + "/v1";
    s.env["VELMO_CHAT_KEY"] = "dev-key";
    s.env["VELMO_ANSWER_MODEL"] = "local/test-model";
    kit::Engine e(s);
    e.post("/ai/credentials", {{"openrouter", kSessionToken}, {"brivana", nullptr}});
    own.chat(R"({"title": "t", "summary": [], "items": []})");
    const auto notes = e.post("/ledger", {{"lines", Json::array({{{"id", "1"}, {"text", "hello"}}})}, {"asked", Json::array()}});
    CHECK_EQ(notes.json["title"], Json("t"));
    REQUIRE_EQ(own.service.seen().size(), size_t(1));
    // The developer's address comes with its own key: the pushed session token must not go there,
    // although it is present.
    CHECK_EQ(own.service.seen()[0].header("Authorization"), std::string("Bearer dev-key"));
    CHECK_EQ(Json::parse(own.service.seen()[0].body)["model"], Json("local/test-model"));
    // The relay is still configured and a key for it was pushed, so its empty record shows that
    // the chat address replaced it and was not just tried first.
    CHECK(relay.service.seen().empty());
    CHECK_EQ(e.get("/config").json["models"]["answer"], Json("local/test-model"));
}

// Scores come from a second service with its own key. The same sentence is spoken twice, once with
// the model and once without, which sets the model's judgement apart from the rules'.
ENGINE_TEST(Ai, questionModelScoresUtterancesAndFallsBackToRules)
{
    FakeAi stt("/ai/openrouter");
    FakeAi judge("/ai/ostrel");
    // Built by hand because relayed() switches the question model off.
    kit::Engine::Setup s;
    s.env["VELMO_OPENROUTER_URL"] = stt.service.url() + "/ai/openrouter";
    s.env["VELMO_OSTREL_URL"] = judge.service.url() + "/ai/ostrel";
    kit::Engine e(s);
    e.post("/ai/credentials", {{"openrouter", kSessionToken}, {"brivana", "judge-key"}});
    CHECK_EQ(e.get("/config").json["models"]["ostrel"], Json("ostrel-1"));
    const std::string sid = session(e);

    // The model hears a question the phrase rules would miss.
    stt.transcript("그 캐시 만료 정책 말이야");
    // The scores are JSON inside the chat message's content, in the same wrapping as any
    // completion. p_lookup passes into the reply unchanged, as 0.93.
    judge.chat(R"({"p_lookup": 0.93, "p_end": 0.02})");
    const auto asked = e.postRaw("/sessions/" + sid + "/audio", kSpeech, "audio/wav");
    CHECK_EQ(asked.json["p_lookup"], Json(0.93));
    CHECK_EQ(asked.json["fired"], Json(true));
    const auto seen = judge.service.seen("/ai/ostrel/chat/completions");
    REQUIRE_EQ(seen.size(), size_t(1));
    CHECK_EQ(seen[0].header("Authorization"), std::string("Bearer judge-key"));
    CHECK(Json::parse(seen[0].body)["messages"][1]["content"].get<std::string>().find("캐시 만료") != std::string::npos);

    // The model fails: the rules judge, and the model is left alone for a while.
    stt.transcript("배포는 언제 하나요?");
    judge.chat("", 503);
    // The gap is far longer than the 120 that joined two utterances earlier, so this question is
    // meant to stand by itself. It is plainly phrased, and the rules fire on it without the model.
    const auto fallback = e.postRaw("/sessions/" + sid + "/audio", kSpeech, "audio/wav", {{"X-Gap-Ms", "2000"}});
    CHECK_EQ(fallback.json["fired"], Json(true));
    stt.transcript("그 캐시 만료 정책 말이야");
    const auto quiet = e.postRaw("/sessions/" + sid + "/audio", kSpeech, "audio/wav", {{"X-Gap-Ms", "2000"}});
    // The very words that fired at 0.93 do not fire now, so the rules decided alone.
    CHECK_EQ(quiet.json["fired"], Json(false));
    // The count is what proves the pause: one scored utterance and one failure make two. A third
    // request would have met an empty queue and a 500, and would have ended in the same unfired
    // reply.
    CHECK_EQ(judge.service.seen("/ai/ostrel/chat/completions").size(), size_t(2));

    // Switched off for the app's test runs: no model, and /config says so.
    kit::Engine::Setup off = s;
    off.env["VELMO_OSTREL_FAIL"] = "1";
    kit::Engine e2(off);
    e2.post("/ai/credentials", {{"openrouter", kSessionToken}, {"brivana", "judge-key"}});
    CHECK(!e2.get("/config").json["models"].contains("ostrel"));
}

ENGINE_TEST(Ai, developerEndpointsForBothNeedNoKey)
{
    FakeAi own("/v1");
    kit::Engine::Setup s;
    // Only chat has a developer's address at first; the keys' state must still ask for the user's
    // key, because transcription depends on it.
    s.env["VELMO_CHAT_URL"] = own.service.url() + "/v1";
    s.env["VELMO_CHAT_KEY"] = "dev-key";
    {
        // Transcription still goes to OpenRouter with the user's key.
        kit::Engine e(s);
        CHECK_EQ(e.get("/config").json["keys"][0]["state"], Json("missing"));
    }
    // With both services replaced nothing needs the user's key any more, so its state is "ok"
    // though none was pushed.
    s.env["VELMO_STT_URL"] = own.service.url() + "/v1";
    s.env["VELMO_STT_KEY"] = "dev-key";
    kit::Engine e(s);
    CHECK_EQ(e.get("/config").json["keys"][0]["state"], Json("ok"));
}

// An address or a proxy that holds a password is refused, and the log says why, naming it
// without the password: the log goes with a problem report.
ENGINE_TEST(Ai, aPasswordInAnAddressNeverReachesTheLog)
{
    const std::string password = "pw-TOPSECRET-31";
    // One place where a password can stand in an address: the environment that puts it there and
    // the words expected in the log. The name only serves the failure message.
    struct Road {
        const char* name;
        std::map<std::string, std::string> env;
        const char* said; // what the log says, "" for nothing in particular
    };
    // Where an address is repeated in the log, everything between "//" and "@" becomes a single
    // "…", so the user name is hidden along with the password. The developer's row has a password
    // in both addresses but expects only the chat one's line; the search for the password covers
    // both.
    const Road roads[] = {
        {"relay",
         {{"VELMO_OPENROUTER_URL", "https://user:" + password + "@relay.example.test/ai/openrouter"}},
         "ai address refused (malformed: it holds a user name or password, which is not taken; keys only travel "
         "over https or to this computer): https://…@relay.example.test/ai/openrouter"},
        {"developer's own service",
         {{"VELMO_CHAT_URL", "https://:" + password + "@chat.example.test/v1"}, {"VELMO_CHAT_KEY", "sk-chat"},
          {"VELMO_STT_URL", "https://me:" + password + "@stt.example.test/v1"}, {"VELMO_STT_KEY", "sk-stt"}},
         "ai address refused (malformed: it holds a user name or password, which is not taken; keys only travel "
         "over https or to this computer): https://…@chat.example.test/v1"},
        {"a service's API address",
         {{"VELMO_NOTION_API_URL", "https://me:" + password + "@notion.example.test/v1"}},
         "VELMO_NOTION_API_URL refused (malformed: it holds a user name or password, which is not taken; tokens "
         "only travel over https or to this computer)"},
        {"proxy", {{"https_proxy", "http://me:" + password + "@127.0.0.1:9"}, {"VELMO_CHAT_URL", "https://chat.example.test/v1"}, {"VELMO_CHAT_KEY", "sk-chat"}}, ""},
    };
    // Each row gets an engine of its own, since the addresses come from the environment. One
    // utterance and one request for notes are sent, so both the transcription and the chat address
    // are put to use.
    for (const Road& road : roads) {
        kit::Engine::Setup s;
        s.env = road.env;
        // Set after the row's environment has been copied in, because that assignment replaces the
        // whole map.
        s.env["VELMO_OSTREL_FAIL"] = "1";
        kit::Engine e(s);
        e.post("/ai/credentials", {{"openrouter", kSessionToken}, {"brivana", nullptr}});
        const std::string sid = session(e);
        e.postRaw("/sessions/" + sid + "/audio", kSpeech, "audio/wav");
        e.post("/ledger", {{"lines", Json::array({{{"id", "1"}, {"text", "hello"}}})}, {"asked", Json::array()}});
        // The log is read only after the engine has ended, so it includes anything said on the way
        // out.
        e.closeStdin();
        e.waitExit(5000);
        const std::string log = e.log();
        if (log.find(password) != std::string::npos)
            kit::fail(__FILE__, __LINE__, std::string(road.name) + ": the password is in the log:\n" + log, false);
        if (*road.said && log.find(road.said) == std::string::npos)
            kit::fail(__FILE__, __LINE__, std::string(road.name) + ": the log does not say \"" + road.said + "\":\n" + log,
                      false);
    }
}

// Only an answer of the kind asked for is an answer: a web page in its place (a network's
// sign-in page), a JSON error object with 200, a completion without content or a
// transcription without its text is the service's answer that cannot be read, named with
// the host; a status of no other kind (a wrong path's 404, another 4xx, a redirect not
// followed) is the service's, with its status. None becomes the meeting's words or notes,
// none is taken for silence, and none counts as the key's acceptance.
ENGINE_TEST(Ai, onlyAnAnswerIsAnAnswer)
{
    // One reply of the service and how it must be reported. The same status and type go to every
    // request, with one body for transcription and another for chat, and all three replies must
    // agree on the kind.
    struct Row {
        const char* name;
        int status;
        const char* type;
        std::string transcription; // the body the transcription gets
        std::string completion;    // the body the notes and the answer get
        const char* kind;
        const char* detail; // a part of error_detail
    };
    // The Korean word for "login" in this page is the marker searched for later in the notes and
    // the answer, to show that none of the page leaked into them.
    const std::string page = "<html><head><title>로그인</title></head><body><form>Wi-Fi 로그인</form></body></html>";
    const std::string credits = R"({"error":{"message":"Insufficient credits"}})";
    const std::string blocked =
        "<html><head><title>Access denied</title></head><body>Access denied: openrouter.ai is blocked by company "
        "policy</body></html>";
    // The kind follows from the status and the shape of the body, not from its message.
    // "Insufficient credits" is "unreadable" with 200 and "service" with 400, never "credit". A
    // page sent as text/plain is still "web_page", known by its beginning, and a 403 page keeps
    // its status in the detail.
    const Row rows[] = {
        {"a sign-in page", 200, "text/html", page, page, "web_page", "web page"},
        {"a sign-in page without its type", 200, "text/plain", "<!DOCTYPE html>" + page, "<!DOCTYPE html>" + page,
         "web_page", "web page"},
        {"a JSON error with 200", 200, "application/json", credits, credits, "unreadable", "Insufficient credits"},
        {"an answer without its text", 200, "application/json", R"({"words": []})",
         R"({"choices": [{"message": {"role": "assistant", "content": ""}}]})", "unreadable", ""},
        {"plain text", 200, "text/plain", "hello", "hello", "unreadable", "not JSON"},
        {"a wrong path", 404, "text/plain", "Not Found", "Not Found", "service", "404"},
        {"another 4xx", 400, "application/json", credits, credits, "service", "400"},
        {"a redirect not followed", 302, "text/plain", "", "", "service", "302"},
        // A refusal's or a demand for payment's status in anything but the service's error
        // object (a filtering proxy's block page) says nothing of the key.
        {"a block page with 403", 403, "text/html", blocked, blocked, "web_page", "403"},
        {"a block page with 401", 401, "text/html", blocked, blocked, "web_page", "401"},
        {"a page with 402", 402, "text/html", blocked, blocked, "web_page", "402"},
        {"plain text with 401", 401, "text/plain", "Access denied", "Access denied", "unreadable", "401: not JSON"},
        {"JSON without an error with 403", 403, "application/json", R"({"blocked": true})", R"({"blocked": true})",
         "unreadable", "403: JSON without an error"},
    };
    // Used directly instead of FakeAi, which can send only well-formed JSON and only as
    // application/json.
    kit::FakeService service;
    kit::TempDir sample;
    sample.write("deploy.md", "# 배포\n배포는 매주 목요일 오후 3시에 합니다.\n");
    std::mutex mutex;
    // The row being played. Handlers read it and the loop moves it on, both under the mutex.
    const Row* current = &rows[0];
    // Makes the handler for one route. The flag is captured by value because the parameter is gone
    // once this call returns; the rest is captured by reference and belongs to the test's own
    // scope.
    auto answer = [&](bool transcription) {
        return [&, transcription](const httplib::Request& req, httplib::Response& res) {
            service.record(req);
            std::lock_guard lock(mutex);
            res.status = current->status;
            // The redirect points to another local host. Were it followed, the reply would not be
            // a 302 from the first host, which is what the row expects.
            if (current->status == 302)
                res.set_header("Location", "http://127.0.0.2:9/elsewhere");
            res.set_content(transcription ? current->transcription : current->completion, current->type);
        };
    };
    service.server().Post("/relay/audio/transcriptions", answer(true));
    service.server().Post("/relay/chat/completions", answer(false));
    service.start();
    kit::Engine::Setup s;
    s.env["VELMO_OPENROUTER_URL"] = service.url() + "/relay";
    s.env["VELMO_OSTREL_FAIL"] = "1";
    s.args.insert(s.args.end() - 1, {"--sample-dir", sample.path()});
    kit::Engine e(s);
    e.waitForSample();
    // Fetched once before the loop: the search does not depend on the row, and the same passage is
    // asked about each time.
    const Json chunk = e.post("/ask", {{"text", "배포는 언제 해요?"}, {"context", Json::array()}, {"sample", true}})
                           .json["cards"][0]["chunk"];
    const std::string sid = session(e);
    const Json lines = Json::array({{{"id", "e0:1"}, {"text", "배포는 목요일로 하죠"}, {"speaker", "me"}}});
    int n = 0;
    for (const Row& row : rows) {
        {
            // The lock ends with this block, before any request is sent. A handler takes the same
            // mutex, so holding it across the calls below would leave the engine waiting for an
            // answer that cannot come.
            std::lock_guard lock(mutex);
            current = &row;
        }
        // A fresh key, so that no earlier answer speaks for this one.
        e.post("/ai/credentials", {{"openrouter", "sk-row-" + std::to_string(++n)}, {"brivana", nullptr}});
        const auto heard = e.postRaw("/sessions/" + sid + "/audio", kSpeech, "audio/wav", {{"X-Gap-Ms", "5000"}}).json;
        const auto notes = e.post("/ledger", {{"lines", lines}, {"asked", Json::array()}}).json;
        const auto answered = e.post("/answer", {{"text", "배포는 언제 해요?"}, {"context", Json::array()},
                                                 {"chunk_ids", Json::array({chunk})}, {"sample", true}})
                                  .json;
        // The first element is written out as std::pair because the list's type is deduced from
        // it; the other two braces are then converted to that type.
        for (const auto& [what, reply] : {std::pair{"utterance", heard}, {"notes", notes}, {"answer", answered}}) {
            // value() gives a default for a missing field, so a reply without any error is
            // reported as a mismatch with its full text.
            if (reply.value("error_kind", "") != row.kind || reply.value("error_host", "") != "127.0.0.1" ||
                reply.value("error_detail", "").find(row.detail) == std::string::npos)
                kit::fail(__FILE__, __LINE__, std::string(row.name) + ", " + what + ": " + reply.dump(), false);
        }
        const std::string text = heard.value("text", "");
        // An utterance passed over as "skipped" would hide the failure as silence, and an id would
        // put it into the meeting; neither may appear.
        if (!text.empty() || heard.contains("skipped") || heard.contains("utterance_id"))
            kit::fail(__FILE__, __LINE__, std::string(row.name) + ": the utterance reads " + heard.dump(), false);
        if (!notes.value("title", "").empty() || notes.dump().find("로그인") != std::string::npos)
            kit::fail(__FILE__, __LINE__, std::string(row.name) + ": the notes read " + notes.dump(), false);
        if (answered.dump().find("로그인") != std::string::npos)
            kit::fail(__FILE__, __LINE__, std::string(row.name) + ": the answer reads " + answered.dump(), false);
        // Rows with 401, 402 and 403 must leave the state "ok": without the service's error object
        // such a status is no verdict on the key. The same 401 with an error object made it
        // "refused" in an earlier test. None of the rows may count as acceptance either.
        const Json keys = e.get("/config").json["keys"];
        if (keys[0]["accepted"] != Json(false) || keys[0]["state"] != Json("ok"))
            kit::fail(__FILE__, __LINE__, std::string(row.name) + ": the key reads " + keys[0].dump(), false);
    }
    const std::string log = e.log();
    // The hint about a sign-in page belongs to a page that came with 200. With a failure status
    // the log names that status instead, as the 403 line below shows.
    CHECK(log.find("the ai service 127.0.0.1 answered with a web page, not its answer (a sign-in page of the network "
                   "may be in the way)") != std::string::npos);
    CHECK(log.find("the ai service 127.0.0.1 answered 404") != std::string::npos);
    CHECK(log.find("the ai service 127.0.0.1 answered 403 with a web page, not its answer") != std::string::npos);
    // Searched over the whole run: the word would appear if any row had been logged as a refused
    // key, or if the relay's address had been turned down.
    CHECK(log.find("refused") == std::string::npos);
}
