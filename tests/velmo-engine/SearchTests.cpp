// The index of local folders: the sample folder, a repository checkout, search with line
// ranges, answers that cite, cards of heard questions, checks, clearing and rebuilding.
#include "TestKit.h"

#include <algorithm>
#include <filesystem>
#include <thread>

using kit::Json;

namespace {

// A few Markdown and source files, as the practice data or a small repository.
void writeCorpus(const kit::TempDir& d, const std::string& prefix = "")
{
    d.write(prefix + "docs/deploy.md", "# 배포 가이드\n"
                                       "\n"
                                       "## 일정\n"
                                       "배포는 매주 목요일 오후 3시에 진행합니다.\n"
                                       "금요일에는 블루그린 전환을 하지 않습니다.\n"
                                       "\n"
                                       "## 롤백\n"
                                       "문제가 생기면 `make rollback` 으로 직전 버전으로 되돌립니다.\n"
                                       "롤백 후에는 #ops-alerts 채널에 알립니다.\n");
    d.write(prefix + "docs/onboarding.md", "# Onboarding\n\n"
                                           "New engineers get access to the staging cluster on their first day.\n"
                                           "The VPN profile lives in the shared vault under infra/vpn.\n");
    std::string server = "import os\n\n\n";
    for (int i = 0; i < 30; ++i)
        server += "# helper line " + std::to_string(i) + "\n";
    server += "\nclass RateLimiter:\n"
              "    \"\"\"Allows at most requests_per_minute calls per client key.\"\"\"\n"
              "\n"
              "    def __init__(self, requests_per_minute=120):\n"
              "        self.requests_per_minute = requests_per_minute\n";
    d.write(prefix + "src/server.py", server);
    d.write(prefix + "src/billing.ts", "export function invoiceTotal(items: Item[]): number {\n"
                                       "  // Taxes are added per line, then rounded half up.\n"
                                       "  return items.reduce((sum, i) => sum + i.price * i.qty, 0);\n"
                                       "}\n");
    // Its length from the literal itself: the zero bytes inside end no string here.
    static constexpr char png[] = "\x89PNG\r\n\x1a\n\0\0\0binary";
    // The length is passed because a string built from the pointer alone would stop at the first
    // zero byte. The `- 1` drops the terminator the compiler adds: sizeof is 18 here and 17 bytes
    // are written.
    d.write(prefix + "assets/logo.png", std::string(png, sizeof png - 1));
}

// The engine gets a practice folder and no repository. Callers declare the TempDir before the
// engine, so the engine is destroyed first and its folder outlives it.
kit::Engine::Setup withSample(const kit::TempDir& sample)
{
    kit::Engine::Setup s;
    s.args = {"--index-dir", "index", "--data-dir", "data", "--sample-dir", sample.path(), "--exit-on-stdin-eof"};
    return s;
}

// An engine over the checkout in `repo`.
kit::Engine::Setup withRepo(const kit::TempDir& repo)
{
    kit::Engine::Setup s;
    s.args = {"--index-dir", "index", "--data-dir", "data", "--repo-dir", repo.path(), "--exit-on-stdin-eof"};
    return s;
}

// Sends the question with no earlier talk, so only its own words count. `sample` picks the index
// that is searched: the practice folder when true, the user's own when false.
Json ask(kit::Engine& e, const std::string& q, bool sample)
{
    return e.post("/ask", {{"text", q}, {"context", Json::array()}, {"sample", sample}}).json;
}

} // namespace

// Follows one practice folder from questions to cards to a cited answer. The card numbers returned
// by "/ask" are what "/answer" takes as `chunk_ids`, so the second half depends on the cards found
// in the first.
ENGINE_TEST(Search, askFindsThePhraseWithItsLinesAndTheAnswerCitesIt)
{
    kit::TempDir sample;
    writeCorpus(sample);
    sample.write("questions.json", R"([{"text": "배포는 언제 해요?", "use": "ask"}, {"text": "x", "use": "meeting"}])");
    kit::Engine e(withSample(sample));
    e.waitForSample();
    const auto state = e.get("/index").json;
    CHECK_EQ(state["sample"]["questions"][0], Json({{"text", "배포는 언제 해요?"}, {"use", "ask"}}));
    CHECK_EQ(state["chunks"], Json(0)); // the practice data is not the user's index

    const Json r = ask(e, "금요일에는 블루그린 전환을 하지 않습니다", true);
    REQUIRE(!r["cards"].empty());
    const Json first = r["cards"][0];
    CHECK_EQ(first["path"], Json("docs/deploy.md"));
    CHECK(first["line_start"].get<int>() <= 5 && first["line_end"].get<int>() >= 5);
    CHECK(first["snippet"].get<std::string>().find("블루그린") != std::string::npos);
    CHECK_EQ(first["local_path"], Json(sample.file("docs/deploy.md")));
    CHECK_EQ(r["shown"], Json(true));
    CHECK_EQ(r["low_confidence"], Json(false));
    // The question quotes the sentence word for word, so the best probability has to be high and
    // the card must not be flagged as unsure.
    CHECK(r["best_p"].get<double>() >= 0.9);

    // A question in other words, and one about code.
    const Json when = ask(e, "배포는 언제 해요?", true);
    REQUIRE(!when["cards"].empty());
    CHECK_EQ(when["cards"][0]["path"], Json("docs/deploy.md"));
    const Json code = ask(e, "How many requests per minute does the RateLimiter allow?", true);
    REQUIRE(!code["cards"].empty());
    CHECK_EQ(code["cards"][0]["path"], Json("src/server.py"));
    CHECK(code["cards"][0]["line_start"].get<int>() >= 30);
    CHECK(code["cards"][0]["title"].get<std::string>().find("RateLimiter") != std::string::npos);
    // Nothing binary was indexed, and a question about something absent finds nothing to show.
    CHECK(ask(e, "PNG binary", true)["cards"].empty());
    // Only `shown` is checked here: a weak match may still come back as a card, but it must not be
    // put before the user.
    CHECK_EQ(ask(e, "결제 한도 승인 절차", true)["shown"], Json(false));

    // The answer cites the card it rests on (from the passages: no AI is configured).
    Json ids = Json::array();
    // The order of the cards is kept, because the marks in the answer count along this list: [1]
    // stands for ids[0].
    for (const auto& c : when["cards"])
        ids.push_back(c["chunk"]);
    const auto answer = e.post("/answer", {{"text", "배포는 언제 해요?"}, {"context", Json::array()}, {"chunk_ids", ids},
                                           {"sample", true}});
    REQUIRE_EQ(answer.status, 200);
    const std::string text = answer.json["answer"];
    CHECK(text.find("목요일") != std::string::npos);
    CHECK(text.find("[1]") != std::string::npos);
    // `cited` holds chunk numbers: the passage marked [1] is the first card's chunk.
    REQUIRE(answer.json["cited"].is_array());
    CHECK(std::find(answer.json["cited"].begin(), answer.json["cited"].end(), ids[0]) != answer.json["cited"].end());
    // The missing key is reported beside a usable answer, with status 200. A caller therefore
    // can't read `error_kind` as meaning that there is no answer text.
    CHECK_EQ(answer.json["error_kind"], Json("key"));
    // Chunk numbers of the sample are not looked up in the user's index.
    const auto wrongIndex = e.post("/answer", {{"text", "배포는 언제 해요?"}, {"context", Json::array()},
                                               {"chunk_ids", ids}, {"sample", false}});
    CHECK(!wrongIndex.json.contains("answer"));
}

// Both files say when a deployment happens, so the question alone fits either of them. Earlier
// talk may change which passage comes first, but it must not make the result look less certain.
ENGINE_TEST(Search, contextOrdersPassagesForATerseQuestionWithoutLoweringItsConfidence)
{
    kit::TempDir sample;
    sample.write("release.md", "# 배포 일정\n\n배포는 매주 금요일 오후에 합니다.\n");
    sample.write("billing.md", "# 결제 서버\n\n결제 서버 배포는 분기마다 합니다.\n");
    kit::Engine e(withSample(sample));
    e.waitForSample();
    // Hides the file's own `ask`, which sends an empty context. Here the question stays fixed and
    // the context is the one thing that varies.
    const auto ask = [&](const Json& context) {
        return e.post("/ask", {{"text", "배포는 언제 하나요?"}, {"context", context}, {"sample", true}}).json;
    };
    // The result without context is the baseline: the first card's path and `best_p` are compared
    // with it below.
    const Json alone = ask(Json::array());
    REQUIRE(!alone["cards"].empty());
    CHECK_EQ(alone["shown"], Json(true));

    // Talk before the question that says nothing of the passages leaves the result alone;
    // talk about billing puts the billing passage first; both stay confident.
    for (const auto& [context, first] : std::vector<std::pair<Json, std::string>>{
             {Json::array({"화자 1: 오늘 회의를 시작하겠습니다"}), alone["cards"][0]["path"].get<std::string>()},
             {Json::array({"화자 1: 결제 서버 얘기를 해 봅시다"}), "billing.md"}}) {
        const Json r = ask(context);
        REQUIRE(!r["cards"].empty());
        CHECK_EQ(r["cards"][0]["path"], Json(first));
        CHECK_EQ(r["shown"], Json(true));
        CHECK_EQ(r["low_confidence"], Json(false));
    }
    // Compared for equality, not closeness: talk that has nothing to do with the passages must
    // leave the probability exactly as it was.
    const Json unrelated = ask(Json::array({"화자 1: 오늘 회의를 시작하겠습니다"}));
    CHECK_EQ(unrelated["best_p"], alone["best_p"]);
}

// The path of a spoken question: audio gives an utterance id, the id gives cards, and a card's
// chunk gives the answer. The text comes from the script, so the sound itself need not contain the
// words.
ENGINE_TEST(Search, heardQuestionsGetCardsWhoseChunksAnswer)
{
    kit::TempDir sample;
    writeCorpus(sample);
    kit::TempDir scriptDir;
    // One reply is enough, since only one piece of audio is posted. Both card requests below name
    // the same utterance and use up no further script entry.
    scriptDir.write("script.json", Json::array({{{"text", "롤백은 어떻게 하나요?"}}}).dump());
    kit::Engine::Setup s = withSample(sample);
    s.env["VELMO_ENGINE_SCRIPT"] = scriptDir.file("script.json");
    kit::Engine e(s);
    // The wait has to come before the audio. The session is opened with `gate_empty` false, so a
    // question heard while nothing is indexed would not fire.
    e.waitForSample();
    const std::string sid = e.post("/sessions", {{"sample", true}, {"gate_empty", false}}).json["session_id"];
    const auto heard = e.postRaw("/sessions/" + sid + "/audio", kit::wav(kit::voice(120, {700, 1200}, 1.5)), "audio/wav");
    REQUIRE_EQ(heard.json["fired"], Json(true));
    const std::string uid = heard.json["utterance_id"];
    const auto found = e.postRaw("/sessions/" + sid + "/utterances/" + uid + "/cards", "{}", "application/json");
    REQUIRE_EQ(found.status, 200);
    REQUIRE(!found.json["cards"].empty());
    const Json card = found.json["cards"][0];
    CHECK_EQ(card["path"], Json("docs/deploy.md"));
    CHECK(card["line_start"].get<int>() <= 8 && card["line_end"].get<int>() >= 8);
    // The key is left out on a first find, not sent as false. The same request made again below
    // adds it, so asking for cards changes what the session remembers.
    CHECK(!card.contains("repeat"));
    CHECK_EQ(found.json["shown"], Json(true));
    // The same passage found again in the session is marked.
    const auto again = e.postRaw("/sessions/" + sid + "/utterances/" + uid + "/cards", "{}", "application/json");
    CHECK_EQ(again.json["cards"][0]["repeat"], Json(true));
    // Only this one chunk is passed on, so the command in the answer has to come from the passage
    // on the card.
    const auto answer = e.post("/answer", {{"text", "롤백은 어떻게 하나요?"}, {"context", Json::array()},
                                           {"chunk_ids", Json::array({card["chunk"]})}, {"sample", true}});
    CHECK(answer.json["answer"].get<std::string>().find("make rollback") != std::string::npos);
}

// Takes a checkout through its whole life: first refresh, search, change check, second refresh,
// clear and rebuild. Each step starts from the index the previous one left, so the order of the
// blocks matters.
ENGINE_TEST(Search, repositoryCheckoutIsIndexedCheckedAndCleared)
{
    kit::TempDir repo;
    writeCorpus(repo);
    // These three files are all the git data the test supplies: HEAD names the branch, the branch
    // file holds the commit, and config holds the remote. The commit and the GitHub links checked
    // below are derived from them.
    repo.write(".git/HEAD", "ref: refs/heads/main\n");
    repo.write(".git/refs/heads/main", "0123456789abcdef0123456789abcdef01234567\n");
    repo.write(".git/config", "[core]\n\tbare = false\n[remote \"origin\"]\n\turl = git@github.com:velmo-ai/handbook.git\n");
    // Contains the word "rollback" on purpose: were this folder indexed, the search for it below
    // could return this file, and the file count would be 5 instead of 4.
    repo.write("node_modules/lib/index.js", "module.exports = 'rollback everything';\n");
    kit::Engine::Setup s = withRepo(repo);
    kit::Engine e(s);

    const auto started = e.postRaw("/index/refresh", "{}", "application/json");
    CHECK_EQ(started.json["started"], Json(true));
    CHECK_EQ(started.json["refresh"]["state"], Json("running"));
    const Json state = e.waitForRefresh();
    CHECK_EQ(state["refresh"]["state"], Json("done"));
    // Two documents and two source files. The image, the git files and node_modules are not
    // counted.
    CHECK_EQ(state["files"], Json(4));
    CHECK(state["chunks"].get<int>() >= 5);
    CHECK_EQ(state["commit"], Json("0123456789abcdef0123456789abcdef01234567"));
    const std::string built = state["built_at"];
    // 19 characters of date and time plus the five of the offset make 24. The next check pins that
    // offset to zero, so the time is in UTC.
    CHECK_EQ(built.size(), size_t(24));
    CHECK(built.substr(19) == "+0000");
    CHECK(state["bytes"].get<long long>() > 0);

    const Json r = ask(e, "make rollback 직전 버전", false);
    REQUIRE(!r["cards"].empty());
    const Json card = r["cards"][0];
    CHECK_EQ(card["path"], Json("docs/deploy.md"));
    CHECK_EQ(card["source"], Json("repo"));
    CHECK_EQ(card["kind"], Json("code"));
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with". The
    // link names the commit instead of the branch, and the SSH form of the remote has become an
    // https address.
    CHECK_EQ(card["github_url"].get<std::string>().rfind(
                 "https://github.com/velmo-ai/handbook/blob/0123456789abcdef0123456789abcdef01234567/docs/deploy.md#L", 0),
             size_t(0));
    for (const auto& c : r["cards"])
        CHECK(c["path"].get<std::string>().find("node_modules") == std::string::npos);
    // The user's repository is not the practice data.
    CHECK(ask(e, "make rollback 직전 버전", true)["cards"].empty());

    // Nothing changed; then a file changes.
    CHECK_EQ(e.postRaw("/index/check", "{}", "application/json").json["changed"], Json(false));
    // The pause gives the rewritten file a modification time clearly later than that of the copy
    // already indexed.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    repo.write("docs/deploy.md", "# 배포 가이드\n배포는 매주 화요일에 합니다.\n");
    const auto changed = e.postRaw("/index/check", "{}", "application/json").json;
    CHECK_EQ(changed["changed"], Json(true));
    CHECK_EQ(changed["code"], Json(true));
    // The check only reports that something changed. The new text becomes searchable after this
    // refresh has ended.
    e.postRaw("/index/refresh", "{}", "application/json");
    e.waitForRefresh();
    CHECK(ask(e, "배포는 화요일", false)["cards"][0]["snippet"].get<std::string>().find("화요일") != std::string::npos);

    // Clearing removes the passages from search and from the disk.
    const auto cleared = e.postRaw("/index/clear", "{}", "application/json");
    CHECK_EQ(cleared.status, 200);
    const Json after = e.get("/index").json;
    CHECK_EQ(after["chunks"], Json(0));
    CHECK_EQ(after["cleared"], Json(true));
    CHECK(!after.contains("built_at"));
    CHECK(ask(e, "make rollback", false)["cards"].empty());
    // The file's raw bytes are read, because text can stay in a database file after its rows are
    // gone. This word stood in the first version of deploy.md, so neither its replacement nor the
    // clearing may leave it behind.
    const std::string db = kit::readFile(e.root() + "/index/main.db");
    CHECK(db.find("ops-alerts") == std::string::npos);
    // A rebuild from scratch brings it back and ends the cleared state.
    CHECK_EQ(e.post("/index/rebuild", {{"fresh", true}}).json["started"], Json(true));
    const Json rebuilt = e.waitForRefresh();
    CHECK_EQ(rebuilt["cleared"], Json(false));
    CHECK(rebuilt["chunks"].get<int>() > 0);
}

// What "/index" answers is one moment: once it says a refresh is done, its counts are the
// index that refresh left, never the one before it (asked without pause while rebuilds run).
ENGINE_TEST(Search, anEndedRefreshIsAnsweredWithTheIndexItLeft)
{
    kit::TempDir repo;
    writeCorpus(repo);
    kit::Engine::Setup s = withRepo(repo);
    kit::Engine e(s);
    for (int round = 0; round < 40; ++round) {
        // Every round starts from an empty index, so the count before the rebuild is known to be
        // 0. A reply saying "done" with 0 passages would then mix the new state with the old
        // index.
        REQUIRE_EQ(e.postRaw("/index/clear", "{}", "application/json").status, 200);
        REQUIRE_EQ(e.get("/index").json["chunks"], Json(0));
        REQUIRE_EQ(e.post("/index/rebuild", {{"fresh", true}}).json["started"], Json(true));
        Json seen;
        for (;;) {
            seen = e.get("/index").json;
            // Leaves the loop on any state other than running, so a refresh that fails ends the
            // wait too and is caught by the check below.
            if (seen["refresh"]["state"] != Json("running"))
                break;
        }
        CHECK_EQ(seen["refresh"]["state"], Json("done"));
        CHECK_EQ(seen["cleared"], Json(false));
        if (seen["chunks"].get<int>() <= 0)
            kit::fail(__FILE__, __LINE__, "round " + std::to_string(round) + ", no passages: " + seen.dump(), false);
        CHECK_EQ(seen["files"], Json(4));
    }
}

// Two engines run one after the other on the same root. The second is never asked to refresh, so
// what it reports has to come from the disk.
ENGINE_TEST(Search, stateSurvivesARestart)
{
    kit::TempDir root;
    kit::TempDir repo;
    writeCorpus(repo);
    kit::Engine::Setup s = withRepo(repo);
    // The index and data folders are given as relative names, so a shared root is what makes both
    // engines use the same files.
    s.root = root.path();
    std::string built;
    {
        // The inner block ends the first engine before the second starts. Closing stdin asks for
        // the exit, as --exit-on-stdin-eof says, and code 0 shows that it stopped in order.
        kit::Engine e(s);
        e.postRaw("/index/refresh", "{}", "application/json");
        built = e.waitForRefresh()["built_at"];
        e.closeStdin();
        CHECK_EQ(e.waitExit(5000), 0);
    }
    kit::Engine again(s);
    const Json state = again.get("/index").json;
    // An equal build time shows that the index was loaded again and not quietly rebuilt.
    CHECK_EQ(state["built_at"], Json(built));
    CHECK(state["chunks"].get<int>() > 0);
    CHECK(!ask(again, "invoiceTotal taxes", false)["cards"].empty());
}

// Three refreshes in a row: the first fills the index, the second finds nothing to do, and the
// third replaces one document. The log lines tell these cases apart, since the state ends as
// "done" each time.
ENGINE_TEST(Search, aRefreshRewritesOnlyTheDocumentThatChanged)
{
    kit::TempDir repo;
    writeCorpus(repo);
    kit::Engine::Setup s = withRepo(repo);
    kit::Engine e(s);
    e.postRaw("/index/refresh", "{}", "application/json");
    e.waitForRefresh();
    // Kept until the last line of the test, where its chunk number is compared with the one found
    // after the third refresh.
    const Json billing = ask(e, "invoiceTotal taxes rounded half up", false);
    REQUIRE(!billing["cards"].empty());
    CHECK_EQ(billing["cards"][0]["path"], Json("src/billing.ts"));
    REQUIRE(!ask(e, "금요일에는 블루그린 전환을 하지 않습니다", false)["cards"].empty());

    // Nothing changed: the folder is not read again.
    e.postRaw("/index/refresh", "{}", "application/json");
    CHECK_EQ(e.waitForRefresh()["refresh"]["state"], Json("done"));
    CHECK(e.log().find("refresh repo: unchanged") != std::string::npos);

    // One document changes: its passages are replaced, the others keep theirs.
    repo.write("docs/deploy.md", "# 배포 가이드\n\n## 일정\n배포는 매주 화요일 오전 10시에 진행합니다.\n");
    e.postRaw("/index/refresh", "{}", "application/json");
    const Json state = e.waitForRefresh();
    CHECK_EQ(state["refresh"]["state"], Json("done"));
    // Of the four files only deploy.md was rewritten, and the three others add nothing to this
    // count.
    CHECK_EQ(state["refresh"]["embedded"], Json(1));
    CHECK(e.log().find("refresh repo: 3 unchanged, 1 changed, 0 new, 0 removed") != std::string::npos);
    const Json tuesday = ask(e, "배포는 매주 화요일 오전 10시에 진행합니다", false);
    REQUIRE(!tuesday["cards"].empty());
    CHECK_EQ(tuesday["cards"][0]["path"], Json("docs/deploy.md"));
    CHECK(tuesday["cards"][0]["snippet"].get<std::string>().find("화요일") != std::string::npos);
    // The answer is held while its cards are walked: the loop's own expression would free
    // it before the first card is read.
    const Json friday = ask(e, "금요일에는 블루그린 전환을 하지 않습니다", false);
    // Cards may still come back for this question, as the new text shares words with it. What must
    // be gone is the deleted sentence.
    for (const auto& c : friday["cards"])
        CHECK(c["snippet"].get<std::string>().find("블루그린") == std::string::npos);
    CHECK(ask(e, "make rollback 직전 버전", false)["cards"].empty());
    // Chunk numbers of an untouched document stay the same across a refresh, so a number handed
    // out with an earlier card still leads "/answer" to the same passage.
    CHECK_EQ(ask(e, "invoiceTotal taxes rounded half up", false)["cards"][0]["chunk"], billing["cards"][0]["chunk"]);
}
