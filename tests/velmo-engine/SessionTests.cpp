// Meeting sessions: scripted transcripts, voice numbering and prints, remembered people,
// restored voices, names in the notes, and the question gate.
#include "TestKit.h"

#include "VoicePrint.h"

#include <cmath>

using kit::Json;

namespace {

// The first two clips stand for one speaker: they share the same three frequencies and differ
// slightly in the first number, 110 against 112. kVoiceB differs in all of these, so it has to be
// heard as someone else.
const std::string kVoiceA = kit::wav(kit::voice(110, {500, 1500, 2500}, 2.0, 1));
const std::string kVoiceA2 = kit::wav(kit::voice(112, {500, 1500, 2500}, 1.6, 2));
const std::string kVoiceB = kit::wav(kit::voice(220, {800, 2200, 3400}, 2.0, 3));

// An engine whose transcripts are read from a script file, so a test decides what was "said"
// whatever audio it posts.
struct Scripted {
    // Declared before the engine and therefore destroyed after it, so the script's folder outlives
    // the process that uses it.
    kit::TempDir dir;
    // Held by pointer so that the engine can start inside the constructor, once the script has
    // been written.
    std::unique_ptr<kit::Engine> engine;
    explicit Scripted(const Json& script, std::vector<std::string> extraArgs = {})
    {
        dir.write("script.json", script.dump());
        kit::Engine::Setup s;
        s.env["VELMO_ENGINE_SCRIPT"] = dir.file("script.json");
        // Added after the arguments a Setup already has, which stay in force.
        s.args.insert(s.args.end(), extraArgs.begin(), extraArgs.end());
        engine = std::make_unique<kit::Engine>(s);
    }
};

// Throws with the reply's body when the session is refused, so a test stops there with the reason
// instead of going on without an id.
std::string openSession(kit::Engine& e, const Json& body)
{
    const auto r = e.post("/sessions", body);
    if (r.status != 200)
        throw kit::Failure("session not opened: " + r.body);
    return r.json["session_id"];
}

// Returns the whole reply, not only its JSON, so that callers can check the status too. With a
// script, each call takes the next entry, so the order of the calls decides who says what.
kit::Reply hear(kit::Engine& e, const std::string& sid, const std::string& wav, const httplib::Headers& headers = {})
{
    return e.postRaw("/sessions/" + sid + "/audio", wav, "audio/wav", headers);
}

// The object form repeats its reply for every utterance, while a plain array is used up entry by
// entry. Json::array is spelled out because a bare braced list of pairs could be read as an
// object.
Json loopScript(const char* text) { return {{"loop", true}, {"replies", Json::array({{{"text", text}}})}}; }

} // namespace

// Shows which fields the script sets and which the engine fills in itself: the first reply has no
// scripted words, the third no scripted voice.
ENGINE_TEST(Sessions, threeUtterancesGiveTheScriptedReplies)
{
    const Json script = Json::array({
        {{"text", "안녕하세요, 시작할게요"}, {"voice", "화자 1"}},
        {{"text", "배포 체크리스트는 어디 있어요?"},
         {"fired", true},
         {"p_lookup", 0.91},
         {"words", Json::array({{{"text", "배포"}, {"start", 0.1}, {"end", 0.4}},
                                {{"text", "체크리스트는"}, {"start", 0.45}, {"end", 1.0}}})}},
        {{"text", "그럼 오늘은 여기까지 하겠습니다"}, {"ending", true}},
    });
    Scripted s(script);
    kit::Engine& e = *s.engine;
    const std::string sid = openSession(e, {{"sample", false}, {"gate_empty", true}});

    const auto r1 = hear(e, sid, kVoiceA, {{"X-Gap-Ms", "0"}});
    REQUIRE_EQ(r1.status, 200);
    CHECK_EQ(r1.json["utterance_id"], Json("1"));
    CHECK_EQ(r1.json["text"], Json("안녕하세요, 시작할게요"));
    CHECK_EQ(r1.json["voice"], Json("화자 1"));
    CHECK_EQ(r1.json["fired"], Json(false));
    // The script gives no words here, so they come from the text, which has two parts separated by
    // a space.
    CHECK(r1.json["words"].is_array() && r1.json["words"].size() == 2);

    const auto r2 = hear(e, sid, kVoiceA2, {{"X-Gap-Ms", "1200"}});
    REQUIRE_EQ(r2.status, 200);
    CHECK_EQ(r2.json["utterance_id"], Json("2"));
    CHECK_EQ(r2.json["text"], Json("배포 체크리스트는 어디 있어요?"));
    CHECK_EQ(r2.json["fired"], Json(true));
    CHECK_EQ(r2.json["p_lookup"], Json(0.91));
    CHECK_EQ(r2.json["words"][1], Json({{"text", "체크리스트는"}, {"start", 0.45}, {"end", 1.0}}));
    CHECK(!r2.json.contains("merged_from"));

    const auto r3 = hear(e, sid, kVoiceB);
    REQUIRE_EQ(r3.status, 200);
    CHECK_EQ(r3.json["utterance_id"], Json("3"));
    CHECK_EQ(r3.json["ending"], Json(true));
    CHECK_EQ(r3.json["fired"], Json(false));
    // The script only says that the meeting is ending; the probability is added to the reply all
    // the same.
    CHECK(r3.json["p_end"].is_number());
    // No voice is scripted for this line, so only the form of the label is checked and not its
    // number.
    const std::string v3 = r3.json["voice"];
    CHECK(v3.rfind("화자 ", 0) == 0);

    // The script has run out: an honest empty reply.
    const auto r4 = hear(e, sid, kVoiceA);
    // Running out is reported inside a normal reply: status 200, empty text and no utterance id,
    // so nothing is numbered for it.
    CHECK_EQ(r4.status, 200);
    CHECK_EQ(r4.json["text"], Json(""));
    CHECK(!r4.json.contains("utterance_id"));
    CHECK_EQ(r4.json["error"], Json("script ended"));
}

ENGINE_TEST(Sessions, withoutTranscriptionTheReplyIsEmptyWithItsReason)
{
    kit::Engine e;
    const std::string sid = openSession(e, {{"sample", false}, {"gate_empty", false}});
    const auto r = hear(e, sid, kVoiceA);
    REQUIRE_EQ(r.status, 200);
    CHECK_EQ(r.json["text"], Json(""));
    CHECK_EQ(r.json["fired"], Json(false));
    CHECK(!r.json.contains("utterance_id"));
    CHECK_EQ(r.json["error_kind"], Json("key"));
    CHECK(r.json["error"].is_string());
    // Too short to hold speech.
    const auto tiny = hear(e, sid, kit::wav(std::vector<float>(800, 0.1f)));
    CHECK_EQ(tiny.json["skipped"], Json("short"));
}

ENGINE_TEST(Sessions, voicesAreNumberedPerSessionAndRecognised)
{
    Scripted s(loopScript("네 그렇게 진행하죠"));
    kit::Engine& e = *s.engine;
    // `after` is the last number already taken, so the first new voice becomes 3.
    const std::string sid = openSession(e, {{"sample", false}, {"gate_empty", false}, {"after", 2}});
    CHECK_EQ(hear(e, sid, kVoiceA).json["voice"], Json("화자 3"));
    CHECK_EQ(hear(e, sid, kVoiceA2).json["voice"], Json("화자 3"));
    CHECK_EQ(hear(e, sid, kVoiceB).json["voice"], Json("화자 4"));
    CHECK_EQ(hear(e, sid, kVoiceA).json["voice"], Json("화자 3"));
    // The other channel of a remote meeting is another speaker, even with a like voice.
    const auto them = hear(e, sid, kVoiceA, {{"X-Speaker", "them"}});
    CHECK_EQ(them.json["voice"], Json("화자 5"));

    // Five utterances have been heard by now, from three voices: 3 for the first speaker, 4 for
    // the second and 5 for the other channel. They are listed in that order.
    const auto voices = e.post("/sessions/" + sid + "/voices", {{"exclude", Json::array()}});
    REQUIRE_EQ(voices.status, 200);
    REQUIRE_EQ(voices.json["voices"].size(), size_t(3));
    const Json& a = voices.json["voices"][0];
    CHECK_EQ(a["voice"], Json("화자 3"));
    CHECK_EQ(a["channel"], Json("mixed"));
    CHECK_EQ(a["vector"].size(), size_t(velmo::engine::kVoiceDims));
    CHECK(a["seconds"].get<double>() > 2.0);
    CHECK_EQ(voices.json["voices"][2]["channel"], Json("them"));

    // Utterances the user named separately leave the prints; a voice left with none is not listed.
    const auto excluded = e.post("/sessions/" + sid + "/voices", {{"exclude", Json::array({"3"})}});
    REQUIRE_EQ(excluded.json["voices"].size(), size_t(2));
    CHECK_EQ(excluded.json["voices"][1]["voice"], Json("화자 5"));

    // Another session starts its own numbering.
    const std::string other = openSession(e, {{"sample", false}, {"gate_empty", false}});
    CHECK_EQ(hear(e, other, kVoiceB).json["voice"], Json("화자 1"));
}

// Prints taken from one session are handed to later ones in two ways: as `people`, to recognise
// someone by id, and as `restore`, to carry on the voices of a meeting.
ENGINE_TEST(Sessions, rememberedPeopleAndRestoredVoices)
{
    Scripted s(loopScript("좋아요 그럼 그렇게 하죠"));
    kit::Engine& e = *s.engine;
    const std::string first = openSession(e, {{"sample", false}, {"gate_empty", false}});
    hear(e, first, kVoiceA);
    hear(e, first, kVoiceB);
    // Voices are listed in the order they were first heard, so index 0 is kVoiceA and index 1 is
    // kVoiceB.
    const auto voices = e.post("/sessions/" + first + "/voices", {{"exclude", Json::array()}}).json["voices"];
    REQUIRE_EQ(voices.size(), size_t(2));
    const std::vector<float> a = voices[0]["vector"].get<std::vector<float>>();
    const std::vector<float> b = voices[1]["vector"].get<std::vector<float>>();

    // A remembered person's voice is recognised in a new session.
    const std::string withPeople =
        openSession(e, {{"sample", false}, {"gate_empty", false}, {"people", Json::array({{{"id", "p-mina"}, {"vector", a}}})}});
    const auto heardA = hear(e, withPeople, kVoiceA2);
    CHECK_EQ(heardA.json["person"], Json("p-mina"));
    CHECK(!hear(e, withPeople, kVoiceB).json.contains("person"));

    // A person whose print is only close is offered as a suggestion.
    std::vector<float> mix;
    // Searches for a print that resembles kVoiceB without matching it fully. `w` is the share of b
    // and falls in steps of 0.05 until the similarity lies between 0.74 and 0.86. For unit prints
    // at right angles, 0.65 gives about 0.88, which is too close, and 0.60 gives about 0.83, which
    // is taken.
    for (double w = 0.95; w > 0.3; w -= 0.05) {
        std::vector<float> m(a.size());
        for (size_t i = 0; i < a.size(); ++i)
            m[i] = float(w * b[i] + (1 - w) * a[i]);
        // Blending changes the vector's length, so it is normalized before it is compared and sent
        // as a person's print.
        velmo::engine::normalize(m);
        const double c = velmo::engine::cosine(m, b);
        if (c > 0.74 && c < 0.86) {
            mix = m;
            break;
        }
    }
    // If no blend falls in the range, the test stops here instead of opening a session with an
    // empty print.
    REQUIRE(!mix.empty());
    const std::string nearSession =
        openSession(e, {{"sample", false}, {"gate_empty", false}, {"people", Json::array({{{"id", "p-near"}, {"vector", mix}}})}});
    hear(e, nearSession, kVoiceB);
    const auto nearVoices = e.post("/sessions/" + nearSession + "/voices", {{"exclude", Json::array()}}).json["voices"];
    REQUIRE_EQ(nearVoices.size(), size_t(1));
    // A close print is reported under `near` and leaves `person` unset, so a suggestion can't be
    // taken for a recognised person.
    CHECK_EQ(nearVoices[0]["near"], Json("p-near"));
    CHECK(!nearVoices[0].contains("person"));

    // A renewed session continues the meeting's voices and numbers.
    const Json restore = Json::array({{{"voice", "화자 7"}, {"channel", "mixed"}, {"vector", a}, {"seconds", 3.5},
                                       {"person", "p-mina"}}});
    // `after` matches the restored number 7. The known voice keeps its label and its person, and
    // the next unknown voice becomes 8.
    const std::string renewed = openSession(e, {{"sample", false}, {"gate_empty", false}, {"restore", restore}, {"after", 7}});
    const auto again = hear(e, renewed, kVoiceA2);
    CHECK_EQ(again.json["voice"], Json("화자 7"));
    CHECK_EQ(again.json["person"], Json("p-mina"));
    CHECK_EQ(hear(e, renewed, kVoiceB).json["voice"], Json("화자 8"));
    const auto restoredVoices = e.post("/sessions/" + renewed + "/voices", {{"exclude", Json::array()}}).json["voices"];
    CHECK_EQ(restoredVoices[0]["person"], Json("p-mina"));
    // The restored 3.5 seconds are a starting amount, to which the newly heard utterance is added.
    CHECK(restoredVoices[0]["seconds"].get<double>() > 3.5);
}

// Each of the three lines gets its owner differently: the first is a decision, the second has a
// voice label that is given a name, and the third comes from the user's own channel.
ENGINE_TEST(Sessions, namesAndChannelsReachTheNotes)
{
    const Json script = Json::array({
        {{"text", "배포 일정은 다음 주 목요일로 하기로 했어요"}, {"voice", "화자 1"}},
        {{"text", "제가 릴리스 노트를 내일까지 정리할게요"}, {"voice", "화자 2"}},
        {{"text", "저는 테스트 계획을 금요일까지 보낼게요"}},
    });
    Scripted s(script);
    kit::Engine& e = *s.engine;
    const std::string sid = openSession(e, {{"sample", false}, {"gate_empty", false}});
    hear(e, sid, kVoiceA);
    hear(e, sid, kVoiceB);
    hear(e, sid, kVoiceA, {{"X-Speaker", "me"}});
    // Sent after the lines were heard but before the notes are asked for: names apply to
    // utterances that are already in the session.
    REQUIRE_EQ(e.post("/sessions/" + sid + "/names", {{"names", {{"화자 2", "민수"}}}}).status, 200);
    const auto notes = e.postRaw("/sessions/" + sid + "/ledger", "{}", "application/json");
    REQUIRE_EQ(notes.status, 200);
    const Json items = notes.json["items"];
    REQUIRE_EQ(items.size(), size_t(3));
    CHECK_EQ(items[0]["kind"], Json("decision"));
    CHECK_EQ(items[0]["utterance_ids"], Json::array({"1"}));
    CHECK_EQ(items[1]["owner"], Json("민수"));
    CHECK_EQ(items[1]["due"], Json("내일까지"));
    // Nobody is named for this line; the "me" channel alone makes the user its owner.
    CHECK_EQ(items[2]["owner"], Json("나"));
    CHECK(notes.json["summary"].is_array());
    CHECK(!notes.json.contains("error_kind"));
}

ENGINE_TEST(Sessions, questionsFireOnlyWithSomethingToSearch)
{
    Scripted s(loopScript("배포 체크리스트는 어디에 있나요?"));
    kit::Engine& e = *s.engine;
    // Nothing is indexed: a question fires only when the app asks for the empty gate.
    const std::string closed = openSession(e, {{"sample", false}, {"gate_empty", false}});
    const auto a = hear(e, closed, kVoiceA);
    CHECK_EQ(a.json["fired"], Json(false));
    // The line does score as a question, so it is the empty index that holds it back and not a low
    // probability.
    CHECK(a.json["p_lookup"].get<double>() >= 0.5);
    // Same text and same audio as before; `gate_empty` is the only difference between the two
    // sessions.
    const std::string open = openSession(e, {{"sample", false}, {"gate_empty", true}});
    CHECK_EQ(hear(e, open, kVoiceA).json["fired"], Json(true));
}

// "prev" in the script stands for the utterance just before, and the reply turns it into that
// utterance's id.
ENGINE_TEST(Sessions, scriptedJoinReplacesTheEarlierLine)
{
    const Json script = Json::array({{{"text", "배포 체크리스트는"}},
                                     {{"text", "어디에 있나요?"}, {"merged_from", "prev"}}});
    Scripted s(script);
    kit::Engine& e = *s.engine;
    const std::string sid = openSession(e, {{"sample", false}, {"gate_empty", true}});
    CHECK_EQ(hear(e, sid, kVoiceA).json["utterance_id"], Json("1"));
    const auto joined = hear(e, sid, kVoiceA2);
    CHECK_EQ(joined.json["utterance_id"], Json("2"));
    CHECK_EQ(joined.json["merged_from"], Json("1"));
    CHECK_EQ(joined.json["text"], Json("배포 체크리스트는 어디에 있나요?"));
    CHECK_EQ(joined.json["fired"], Json(true));
}
