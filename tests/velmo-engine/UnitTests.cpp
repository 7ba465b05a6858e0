// Pure parts of the engine, without the program: judgement, terms, passages, audio,
// voice prints, notes by phrase rules, archives and addresses.
#include "TestKit.h"
#include "../support/AddressCases.h"

#include "Ai.h"
#include "Answers.h"
#include "Chunker.h"
#include "Http.h"
#include "Judge.h"
#include "Log.h"
#include "Routes.h"
#include "Sources.h"
#include "Text.h"
#include "VoicePrint.h"
#include "Wav.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace velmo::engine;

ENGINE_TEST(Unit, questionJudgement)
{
    struct Row {
        const char* text;
        bool question;
    };
    const Row rows[] = {
        {"배포는 언제 해요?", true},
        {"롤백 절차가 어떻게 되나요", true},
        {"그 API 문서 링크 좀 찾아줘", true},
        {"결제 모듈은 누가 만들었습니까", true},
        {"Where is the rate limiter configured?", true},
        {"Can you look up the deploy checklist", true},
        {"Does the staging cluster use the same config", true},
        {"네", false},
        {"맞아요", false},
        {"오늘 배포는 끝났습니다.", false},
        {"We shipped the fix yesterday.", false},
        {"okay", false},
    };
    for (const auto& r : rows) {
        const auto j = judge(r.text);
        if ((j.pLookup >= 0.5) != r.question)
            kit::fail(__FILE__, __LINE__, std::string("judge(\"") + r.text + "\") p_lookup " + std::to_string(j.pLookup),
                      false);
    }
}

ENGINE_TEST(Unit, endingJudgement)
{
    struct Row {
        const char* text;
        bool ending;
    };
    const Row rows[] = {
        {"오늘은 여기까지 하겠습니다. 수고하셨습니다", true},
        {"그럼 이만 마치겠습니다", true},
        {"Okay, let's wrap it up here. Thanks everyone", true},
        {"다음 주에 뵐까요?", false},
        {"배포 일정부터 정하죠", false},
        {"감사합니다", false},
    };
    for (const auto& r : rows) {
        const auto j = judge(r.text);
        if ((j.pEnd >= 0.6) != r.ending)
            kit::fail(__FILE__, __LINE__, std::string("judge(\"") + r.text + "\") p_end " + std::to_string(j.pEnd), false);
    }
}

ENGINE_TEST(Unit, termsCoverKoreanWordsWithParticles)
{
    const auto idx = text::indexTerms("배포는 목요일에 handleRefresh를 부른다");
    auto has = [&](const std::string& t) { return std::find(idx.begin(), idx.end(), t) != idx.end(); };
    CHECK(has("배포"));
    CHECK(has("목요"));
    CHECK(has("handlerefresh"));
    CHECK(has("handle"));
    CHECK(has("refresh"));
    // The question's particles, endings and question words do not become terms.
    const auto q = text::queryTerms("배포는 언제 해요? API를 어디서 바꾸나요");
    CHECK(std::find(q.begin(), q.end(), "배포") != q.end());
    CHECK(std::find(q.begin(), q.end(), "api") != q.end());
    CHECK(std::find(q.begin(), q.end(), "포는") == q.end());
    CHECK(std::find(q.begin(), q.end(), "해요") == q.end());
    CHECK(std::find(q.begin(), q.end(), "언제") == q.end());
    CHECK(std::find(q.begin(), q.end(), "를") == q.end());
    // Every stem term of a word is also a term of the indexed word.
    for (const char* word : {"파이프라인은", "설정된", "데이터에서는"}) {
        const auto qt = text::queryTerms(word);
        const auto it = text::indexTerms(word);
        CHECK(!qt.empty());
        for (const auto& t : qt)
            CHECK(std::find(it.begin(), it.end(), t) != it.end());
    }
}

ENGINE_TEST(Unit, invalidUtf8IsReplaced)
{
    const std::string bad = std::string("ok ") + char(0xC3) + char(0x28) + " \xED\xA0\x80";
    const std::string s = text::sanitize(bad);
    CHECK(s.find("\xEF\xBF\xBD") != std::string::npos);
    CHECK(text::decode(s).size() == text::decode(bad).size());
}

ENGINE_TEST(Unit, markdownPassagesFollowHeadings)
{
    Doc d;
    d.title = "guide.md";
    d.form = Doc::Form::Markdown;
    d.text = "# Intro\nfirst line\n\n## Deploy\nstep one\nstep two\n```\n# not a heading\n```\n## Rollback\nundo\n";
    const auto pieces = chunkDoc(d);
    REQUIRE_EQ(pieces.size(), size_t(3));
    CHECK_EQ(pieces[0].lineStart, 1);
    CHECK_EQ(pieces[0].lineEnd, 3);
    CHECK_EQ(pieces[1].title, std::string("guide.md › Deploy"));
    CHECK_EQ(pieces[1].lineStart, 4);
    CHECK_EQ(pieces[1].lineEnd, 9);
    CHECK_EQ(pieces[2].lineStart, 10);
    CHECK_EQ(pieces[2].lineEnd, 11);
}

ENGINE_TEST(Unit, codePassagesCoverEveryLineOnce)
{
    Doc d;
    d.title = "big.py";
    d.form = Doc::Form::Code;
    std::string t;
    for (int i = 1; i <= 230; ++i)
        t += (i % 37 == 0 ? std::string() : "x = " + std::to_string(i)) + "\n";
    d.text = t;
    const auto pieces = chunkDoc(d);
    REQUIRE(pieces.size() >= 4);
    int next = 1;
    for (const auto& p : pieces) {
        CHECK_EQ(p.lineStart, next);
        CHECK(p.lineEnd >= p.lineStart);
        CHECK(p.lineEnd - p.lineStart < 60);
        next = p.lineEnd + 1;
    }
    CHECK_EQ(next, 231);
    CHECK_EQ(declaredSymbol("  def load_config(path):"), std::string("def load_config"));
    CHECK_EQ(declaredSymbol("export default async function Page() {"), std::string("function Page"));
    CHECK_EQ(declaredSymbol("x = 1"), std::string());
}

ENGINE_TEST(Unit, wavFormats)
{
    // 44.1 kHz stereo 16-bit: mixed to mono and brought to 16 kHz.
    std::string w = "RIFF";
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w.push_back(char((v >> (8 * i)) & 0xFF)); };
    auto put16 = [&](uint16_t v) { w.push_back(char(v & 0xFF)); w.push_back(char(v >> 8)); };
    const int frames = 44100;
    put32(36 + frames * 4);
    w += "WAVEfmt ";
    put32(16); put16(1); put16(2); put32(44100); put32(44100 * 4); put16(4); put16(16);
    w += "data";
    put32(frames * 4);
    for (int i = 0; i < frames; ++i) {
        put16(uint16_t(int16_t(16000)));
        put16(uint16_t(int16_t(0)));
    }
    const auto a = readWav(w);
    REQUIRE(a.has_value());
    CHECK(std::abs(a->seconds() - 1.0) < 0.01);
    CHECK(std::abs(a->samples[100] - 16000.0 / 32768 / 2) < 0.01);

    std::string why;
    CHECK(!readWav("RIFF....WAVEjunk", &why).has_value());
    CHECK(!readWav("", &why).has_value());
    const auto round = readWav(writeWav(std::vector<float>(1600, 0.25f)));
    REQUIRE(round.has_value());
    CHECK_EQ(round->samples.size(), size_t(1600));
}

ENGINE_TEST(Unit, voicePrintsTellVoicesApart)
{
    const auto a1 = voiceFeatures(*readWav(kit::wav(kit::voice(110, {500, 1500, 2500}, 2.0, 1))));
    const auto a2 = voiceFeatures(*readWav(kit::wav(kit::voice(112, {500, 1500, 2500}, 1.5, 2))));
    const auto b = voiceFeatures(*readWav(kit::wav(kit::voice(220, {800, 2200, 3400}, 2.0, 3))));
    REQUIRE_EQ(a1.vector.size(), size_t(kVoiceDims));
    CHECK(a1.voicedSeconds > 1.0);
    const double same = cosine(a1.vector, a2.vector);
    const double other = cosine(a1.vector, b.vector);
    CHECK(same > 0.9);
    CHECK(other < 0.8);
    // Level does not matter.
    auto quiet = kit::voice(110, {500, 1500, 2500}, 2.0, 1);
    for (float& s : quiet)
        s *= 0.2f;
    CHECK(cosine(voiceFeatures(*readWav(kit::wav(quiet))).vector, a1.vector) > 0.99);
    // Silence has no print.
    CHECK(voiceFeatures(*readWav(kit::wav(std::vector<float>(16000, 0.0f)))).vector.empty());
}

ENGINE_TEST(Unit, notesByPhraseRules)
{
    const std::vector<NoteLine> lines = {
        {"1", "배포 일정은 다음 주 목요일로 하기로 했어요", "화자 1"},
        {"2", "제가 릴리스 노트를 금요일까지 정리할게요", "me"},
        {"3", "배포 체크리스트는 누가 관리하나요?", "them"},
        {"4", "I'll update the rollback script tomorrow", "Mina"},
        {"5", "배포 전에 스테이징에서 배포 리허설을 한 번 더 돌려요", "화자 2"},
    };
    const auto n = extractiveNotes(lines, {"3"});
    REQUIRE(n.items.size() >= 3);
    CHECK_EQ(n.items[0]["kind"].get<std::string>(), std::string("decision"));
    CHECK_EQ(n.items[0]["utterance_ids"], kit::Json::array({"1"}));
    CHECK_EQ(n.items[0]["due"].get<std::string>(), std::string("다음 주 목요일"));
    CHECK_EQ(n.items[1]["kind"].get<std::string>(), std::string("commitment"));
    CHECK_EQ(n.items[1]["owner"].get<std::string>(), std::string("나"));
    CHECK_EQ(n.items[1]["due"].get<std::string>(), std::string("금요일까지"));
    CHECK_EQ(n.items[2]["owner"].get<std::string>(), std::string("Mina"));
    CHECK_EQ(n.items[2]["due"].get<std::string>(), std::string("tomorrow"));
    REQUIRE(n.title.has_value());
    CHECK(n.title->find("배포") != std::string::npos);
    CHECK(!n.summary.empty());
    CHECK(extractiveNotes({}, {}).items.empty());
}

ENGINE_TEST(Unit, aiNotesAreReadStrictly)
{
    const std::vector<NoteLine> lines = {{"1", "a", "나"}, {"2", "b", "상대"}};
    const auto ok = parseNotes("Here you go:\n{\"title\":\"T\",\"summary\":[\"s\"],\"items\":[{\"kind\":\"decision\","
                               "\"text\":\"d\",\"utterance_ids\":[\"1\",\"9\",2],\"owner\":null,\"due\":\"내일\"}]}",
                               lines);
    REQUIRE(ok.has_value());
    CHECK_EQ(*ok->title, std::string("T"));
    REQUIRE_EQ(ok->items.size(), size_t(1));
    // Ids the transcript does not have are left out.
    CHECK_EQ(ok->items[0]["utterance_ids"], kit::Json::array({"1", "2"}));
    CHECK(!ok->items[0].contains("owner"));
    CHECK(!parseNotes("no notes today", lines).has_value());
    CHECK(!parseNotes("{\"items\": 3}", lines).has_value());
}

ENGINE_TEST(Unit, extractiveAnswerCitesTheLineThatAnswers)
{
    ChunkRow a;
    a.id = 41;
    a.text = "# 배포\n배포는 매주 목요일 오후 3시에 합니다.\n";
    ChunkRow b;
    b.id = 17;
    b.text = "롤백은 make rollback으로 합니다.\n";
    const auto r = extractiveAnswer("배포는 언제 해요?", {b, a});
    REQUIRE(r.answer.has_value());
    CHECK(r.answer->find("목요일") != std::string::npos);
    // The text marks the passage by its position; `cited` names its chunk.
    CHECK(r.answer->find("[2]") != std::string::npos);
    CHECK_EQ(r.cited, std::vector<long long>{41});
    const auto none = extractiveAnswer("결제 한도는 얼마예요?", {b});
    REQUIRE(none.answer.has_value());
    CHECK(text::startsWith(*none.answer, kNoAnswer));
    CHECK(none.cited.empty());
}

// Answers quote whole sentences: a hard-wrapped paragraph, list item or comment is read as
// one, and never runs into the next paragraph, item, heading or table row.
ENGINE_TEST(Unit, extractiveAnswerJoinsWrappedLines)
{
    struct Case {
        const char* name;
        const char* path;
        const char* text;
        const char* question;
        const char* answer; // before the citation mark
        const char* kind = "code";
    };
    const Case cases[] = {
        {"wrapped paragraph", "README.md",
         "## 실행하기\n\n이 프로젝트는 `make run` 으로 실행해요. 먼저 `make deps` 로 의존성을 받고, 로컬 데이터베이스는\n"
         "`docker compose up -d db` 로 띄워요. 서버는 8080 포트에서 뜨고, `curl localhost:8080/health` 가\n"
         "`ok` 를 돌려주면 준비된 거예요.\n",
         "로컬 데이터베이스는 어떻게 띄워요?",
         // The paragraph is too long to quote whole: from the sentence that answers, as
         // many whole sentences as fit.
         "먼저 `make deps` 로 의존성을 받고, 로컬 데이터베이스는 `docker compose up -d db` 로 띄워요. 서버는 8080 포트에서 "
         "뜨고, `curl localhost:8080/health` 가 `ok` 를 돌려주면 준비된 거예요."},
        {"wrapped list item, not the next item", "docs/deploy.md",
         "## 배포\n\n- 배포는 매주 목요일 오후 3시에 하며, 금요일과\n  공휴일 전날에는 배포하지 않습니다.\n- 롤백은 `make rollback` 으로 합니다.\n",
         "금요일에도 배포해요?", "배포는 매주 목요일 오후 3시에 하며, 금요일과 공휴일 전날에는 배포하지 않습니다."},
        {"not across a blank line", "notes.txt", "첫 문단은 환불 이야기로\n끝납니다.\n\n둘째 문단은 환불 기한이 7일이라고 말합니다.\n",
         "환불 기한은 며칠이에요?", "둘째 문단은 환불 기한이 7일이라고 말합니다."},
        {"not across table rows", "docs/fees.md", "| 항목 | 값 |\n|---|---|\n| 환불 기한 | 7일 |\n| 수수료 | 없음 |\n",
         "환불 기한은 며칠이에요?", "환불 기한 | 7일"},
        {"numbered item", "docs/steps.md", "1. 먼저 저장소를 받고\n   의존성을 설치합니다.\n2. 서버를 띄웁니다.\n",
         "의존성은 언제 설치해요?", "먼저 저장소를 받고 의존성을 설치합니다."},
        {"line comments of code", "src/rateLimiter.ts",
         "// Limits how often one client may call the API: requests over the\n// limit wait for the next minute.\n"
         "export class RateLimiter {\n  constructor(private maxRequestsPerMinute = 120) {}\n}\n",
         "what happens to requests over the limit?",
         "Limits how often one client may call the API: requests over the limit wait for the next minute."},
        {"comment, then code, then another comment", "worker/retry.py",
         "# Retries a failed webhook up to three times,\n# waiting longer each time.\ndef retry_webhook(event):\n"
         "    # Gives up after the third try.\n    return send(event)\n",
         "how many times is a failed webhook retried?", "Retries a failed webhook up to three times, waiting longer each time."},
        {"block comment", "src/ledger.h",
         "/**\n * Balances are kept in the smallest unit of the currency,\n * so they never round.\n */\nstruct Ledger;\n",
         "why do balances never round?", "Balances are kept in the smallest unit of the currency, so they never round."},
        {"comments in a fenced block", "docs/run.md",
         "```sh\n# 서버를 띄우기 전에\n# 데이터베이스를 먼저 띄웁니다.\nmake run\n```\n", "서버를 띄우기 전에 무엇을 띄워요?",
         "서버를 띄우기 전에 데이터베이스를 먼저 띄웁니다."},
        // A channel's day holds one message a line: they are never run together.
        {"messages of a channel", "slack/dev/2024-05-02",
         "09:10 mina: 배포는 오늘 오후에 해요\n09:12 joon: 롤백 스크립트는 제가 볼게요\n", "배포는 언제 해요?",
         "09:10 mina: 배포는 오늘 오후에 해요", "slack"},
    };
    for (const Case& c : cases) {
        ChunkRow chunk;
        chunk.id = 7;
        chunk.kind = c.kind;
        chunk.path = c.path;
        chunk.text = c.text;
        const auto r = extractiveAnswer(c.question, {chunk});
        REQUIRE(r.answer.has_value());
        CHECK_EQ(*r.answer + "  (" + c.name + ")", std::string(c.answer) + " [1]  (" + c.name + ")");
    }
}

ENGINE_TEST(Unit, tarArchivesUnpack)
{
    const std::string gz = kit::tarGz({{"README.md", "# hi\n"}, {"src/a.cpp", "int a;\n"}}, "owner-repo-abc123");
    std::vector<TarEntry> entries;
    std::string error;
    REQUIRE(readTarGz(gz, entries, &error, 1 << 20));
    REQUIRE_EQ(entries.size(), size_t(2));
    CHECK_EQ(entries[1].path, std::string("src/a.cpp"));
    CHECK_EQ(entries[1].data, std::string("int a;\n"));
    entries.clear();
    CHECK(!readTarGz(gz.substr(0, gz.size() / 2), entries, &error, 1 << 20));
    CHECK(!readTarGz(gz, entries, &error, 100)); // larger than allowed
}

// A refusal is a refusal of the key; a spent rate limit (GitHub's 403 with its headers)
// only holds back, and must not read as a refused login.
ENGINE_TEST(Unit, errorKindsOfOutsideAnswers)
{
    struct Case {
        int status;
        httplib::Headers headers;
        const char* kind;
    };
    const Case cases[] = {
        {0, {}, "network"},
        {401, {}, "key"},
        {403, {}, "key"},
        {403, {{"X-RateLimit-Remaining", "12"}}, "key"},
        {403, {{"X-RateLimit-Remaining", "0"}, {"X-RateLimit-Reset", "1700000000"}}, "busy"},
        {403, {{"x-ratelimit-remaining", "0"}}, "busy"},
        {403, {{"Retry-After", "60"}}, "busy"},
        {402, {}, "credit"},
        {429, {}, "busy"},
        {503, {}, "busy"},
        {404, {}, "engine"},
    };
    for (const Case& c : cases) {
        http::Response r;
        r.status = c.status;
        r.headers = c.headers;
        if (http::errorKind(r) != c.kind)
            kit::fail(__FILE__, __LINE__,
                      std::to_string(c.status) + " gives " + http::errorKind(r) + ", not " + c.kind, false);
    }
}

ENGINE_TEST(Unit, addressesAndSecrets)
{
    CHECK(http::mayCarrySecrets(*http::parseUrl("https://openrouter.ai/api/v1")));
    CHECK(http::mayCarrySecrets(*http::parseUrl("http://127.0.0.1:8080/v1")));
    CHECK(!http::mayCarrySecrets(*http::parseUrl("http://example.com/v1")));
    CHECK(!http::parseUrl("ftp://x").has_value());
    CHECK(!http::parseUrl("http://user@host/").has_value());
    CHECK_EQ(http::parseUrl("http://[::1]:9/a/")->path, std::string("/a"));
    CHECK(sameSecret("Bearer abc", "Bearer abc"));
    CHECK(!sameSecret("Bearer abc", "Bearer abd"));
    CHECK(!sameSecret("Bearer abc", "Bearer abcd"));
    CHECK(!sameSecret("", "Bearer abc"));
    // The token in a head that may still be arriving: only complete header lines count.
    struct Head {
        const char* head;
        bool carries;
    };
    const Head heads[] = {
        {"POST /ask HTTP/1.1\r\nAuthorization: Bearer abc\r\n", true},
        {"POST /ask HTTP/1.1\r\nHost: x\r\nauthorization:Bearer abc \r\n", true},
        {"POST /ask HTTP/1.1\r\nAuthorization: Bearer abc", false},  // the line is still arriving
        {"POST /ask HTTP/1.1\r\nAuthorization: Bearer abd\r\n", false},
        {"POST /ask HTTP/1.1\r\nX-Authorization: Bearer abc\r\n", false},
        {"Authorization: Bearer abc\r\n", false},  // the request line is never a header
        {"", false},
    };
    for (const Head& h : heads)
        if (headCarries(h.head, "Authorization", "Bearer abc") != h.carries)
            kit::fail(__FILE__, __LINE__, std::string("headCarries: ") + h.head, false);
    CHECK_EQ(limitText(64u * 1024 * 1024), std::string("64 MB"));
    CHECK_EQ(limitText(1024u * 1024), std::string("1 MB"));
    CHECK_EQ(limitText(8192), std::string("8 KB"));
    CHECK_EQ(bodyLimit("/ask", "application/json"), kQuestionBodyLimit);
    CHECK_EQ(bodyLimit("/ledger", "application/x-www-form-urlencoded"), kFormBodyLimit);
    CHECK_EQ(bodyLimit("/ledger", "application/x-www-form-urlencoded; charset=utf-8"), kFormBodyLimit);
    CHECK(github::validRepoName("velmo-ai/velmo.app"));
    CHECK(!github::validRepoName("../etc"));
    CHECK(!github::validRepoName("a/b/c"));
    CHECK(github::validBranchName("feature/login-2"));
    CHECK(!github::validBranchName("a..b"));
    CHECK(!github::validBranchName("-x"));
}

// Every address is read by the app's rule: what the app refuses, the engine refuses too
// (and then sends nothing anywhere), for the same reason.
ENGINE_TEST(Unit, addressesAreReadByTheAppsRule)
{
    for (const auto& c : velmo::test::kAddressCases)
        if (http::addressProblem(c.text) != c.problem)
            kit::fail(__FILE__, __LINE__,
                      std::string("\"") + c.text + "\" judged \"" + http::addressProblem(c.text) + "\", not \"" +
                          c.problem + "\"",
                      false);
    // A given address that is refused is kept, never replaced by the built-in service.
    ::setenv("VELMO_OPENROUTER_DIRECT_URL", "https://ai.example.org:443443/v1", 1);
    CHECK_EQ(AiAccess::Settings::fromEnvironment().directOpenRouter, std::string("https://ai.example.org:443443/v1"));
    ::unsetenv("VELMO_OPENROUTER_DIRECT_URL");
    CHECK_EQ(AiAccess::Settings::fromEnvironment().directOpenRouter, std::string("https://openrouter.ai/api/v1"));
    // Nothing is sent to an address a secret may not travel to.
    http::Request r;
    r.url = "http://ai.example.org/v1/models";
    CHECK_EQ(http::send(r).status, 0);
    r.url = "https://ai.example.org:443443/v1/models";
    CHECK_EQ(http::send(r).transportError, std::string("bad address"));
}

// Whoever writes a line, an address's password never reaches the log; nor does the user
// information of an address the log names.
ENGINE_TEST(Unit, passwordsAreLeftOutOfTheLog)
{
    struct Row {
        const char* line;
        const char* logged;
    };
    const Row rows[] = {
        {"proxy http://me:s3cret@proxy.lan:3128 failed", "proxy http://me:***@proxy.lan:3128 failed"},
        {"at https://me:p@ss@ai.example.org/v1 and socks5h://u:v@h", "at https://me:***@ai.example.org/v1 and socks5h://u:***@h"},
        {"https://:pw@h/x?y=a:b@c", "https://:***@h/x?y=a:b@c"},
        {"https://me@ai.example.org/v1", "https://me@ai.example.org/v1"},
        {"mail me@example.org at https://ai.example.org/v1", "mail me@example.org at https://ai.example.org/v1"},
        {"\"https://me:pw@h\" said", "\"https://me:***@h\" said"},
        {"already https://me:***@h", "already https://me:***@h"},
    };
    for (const Row& row : rows)
        CHECK_EQ(log::withoutPasswords(row.line), std::string(row.logged));
    CHECK_EQ(http::shownAddress(" https://me:pw@ai.example.org:8443/v1?key=1 "), std::string("https://…@ai.example.org:8443/v1?…"));
    CHECK_EQ(http::shownAddress("https://ai.example.org/v1"), std::string("https://ai.example.org/v1"));
    CHECK_EQ(http::addressProblemWhy("https://me:pw@ai.example.org/v1"),
             std::string("malformed: it holds a user name or password, which is not taken"));
    CHECK_EQ(http::addressProblemWhy("https://" + std::string(64, 'a') + ".example.org/v1"),
             std::string("malformed: a part of its host name is longer than 63 characters"));
    CHECK_EQ(http::addressProblemWhy("http://ai.example.org/v1"), std::string("not https"));
}

// The desktop's proxy: libproxy is asked only where the desktop's settings name a proxy it
// can follow; a PAC file or WPAD it cannot run, or settings it cannot read, name a proxy
// that cannot be used, never "direct".
ENGINE_TEST(Unit, theDesktopsSettingsNameTheProxy)
{
    using Mode = http::DesktopProxySettings::Mode;
    struct Row {
        const char* name;
        http::DesktopProxySettings settings;
        http::ProxyPlugins plugins;
        const char* proxy;
        const char* unusable;
        const char* why;
        bool asked;
    };
    const http::ProxyPlugins all{true, true, true};
    const Row rows[] = {
        {"no desktop's settings (libproxy would read HTTP_PROXY)", {"", Mode::none, ""}, all, "", "", "", false},
        {"GNOME: none", {"GNOME", Mode::none, ""}, all, "", "", "", false},
        {"GNOME: manual", {"GNOME", Mode::manual, ""}, all, "http://proxy.lan:3128", "", "", true},
        {"GNOME: manual, not readable", {"GNOME", Mode::manual, ""}, {false, true, true}, "", "GNOME's proxy settings",
         "libproxy cannot read GNOME's settings without libproxy1-plugin-gsettings", false},
        {"GNOME: PAC", {"GNOME", Mode::pac, "http://wpad.lan/proxy.pac"}, all, "http://proxy.lan:3128", "", "", true},
        {"GNOME: PAC from a file", {"GNOME", Mode::pac, "file:///etc/proxy.pac"}, all, "http://proxy.lan:3128", "", "", true},
        {"GNOME: PAC, no runner", {"GNOME", Mode::pac, "http://wpad.lan/proxy.pac"}, {true, true, false}, "",
         "pac+http://wpad.lan/proxy.pac", "no PAC runner is installed (libproxy1-plugin-webkit)", false},
        {"GNOME: PAC over https", {"GNOME", Mode::pac, "https://wpad.lan/proxy.pac"}, all, "",
         "pac+https://wpad.lan/proxy.pac", "libproxy fetches a PAC file only over plain http or from a file", false},
        {"GNOME: PAC, not readable", {"GNOME", Mode::pac, "http://wpad.lan/proxy.pac"}, {false, false, true}, "",
         "pac+http://wpad.lan/proxy.pac", "libproxy cannot read GNOME's settings without libproxy1-plugin-gsettings", false},
        {"GNOME: WPAD", {"GNOME", Mode::wpad, ""}, all, "http://proxy.lan:3128", "", "", true},
        {"GNOME: WPAD, no runner", {"GNOME", Mode::wpad, ""}, {true, true, false}, "", "wpad://",
         "no PAC runner is installed (libproxy1-plugin-webkit)", false},
        {"KDE: manual", {"KDE", Mode::manual, ""}, {false, true, false}, "http://proxy.lan:3128", "", "", true},
        {"KDE: PAC, not readable", {"KDE", Mode::pac, "http://wpad.lan/proxy.pac"}, {true, false, true}, "",
         "pac+http://wpad.lan/proxy.pac", "libproxy cannot read KDE's settings without libproxy1-plugin-kconfig", false},
    };
    for (const Row& row : rows) {
        bool asked = false;
        const http::DesktopProxyAnswer answer = http::desktopProxy(row.settings, row.plugins, [&] {
            asked = true;
            return std::string("http://proxy.lan:3128");
        });
        if (answer.proxy != row.proxy || answer.unusable != row.unusable || answer.why != row.why || asked != row.asked)
            kit::fail(__FILE__, __LINE__,
                      std::string(row.name) + ": \"" + answer.proxy + "\", \"" + answer.unusable + "\", \"" + answer.why +
                          "\"" + (asked ? ", asked" : ""),
                      false);
    }
}

ENGINE_TEST(Unit, duePhrases)
{
    CHECK_EQ(duePhrase("내일까지 보내 주세요"), std::string("내일까지"));
    CHECK_EQ(duePhrase("3월 14일에 발표"), std::string("3월 14일"));
    CHECK_EQ(duePhrase("send it by Friday"), std::string("by Friday"));
    CHECK_EQ(duePhrase("언젠가 하죠"), std::string());
}

ENGINE_TEST(Unit, loopbackIsDecidedOnTheParsedAddress)
{
    struct Row {
        const char* host;
        bool loopback;
    };
    const Row rows[] = {
        {"127.0.0.1", true},        {"127.8.9.10", true},      {"localhost", true},       {"LOCALHOST", true},
        {"::1", true},              {"::ffff:127.0.0.1", true}, {"127.example.com", false}, {"127.0.0.1.nip.io", false},
        {"128.0.0.1", false},       {"10.0.0.1", false},       {"localhost.evil", false}, {"::2", false},
    };
    for (const auto& r : rows)
        if (http::isLoopback(r.host) != r.loopback)
            kit::fail(__FILE__, __LINE__, std::string(r.host) + " judged wrongly", false);
    // So a secret never travels in clear to such a name.
    CHECK(!http::mayCarrySecrets(*http::parseUrl("http://127.example.com/ai")));
    CHECK(http::mayCarrySecrets(*http::parseUrl("http://127.0.0.1:9000/ai")));
}

ENGINE_TEST(Unit, fullWidthLettersAreFolded)
{
    // The index and the queries see the same letters, however wide they were typed.
    const auto indexed = text::indexTerms("ＡＰＩ 서버 설정은 ｖ２ 에서 바뀜");
    auto has = [&](const std::vector<std::string>& terms, const std::string& t) {
        return std::find(terms.begin(), terms.end(), t) != terms.end();
    };
    CHECK(has(indexed, "api"));
    CHECK(has(indexed, "v2"));
    const auto query = text::queryTerms("ＡＰＩ 어디서 바꿔요");
    CHECK(has(query, "api"));
    CHECK(has(text::queryTerms("API"), "api"));
    // Decomposed Hangul is composed, as typed text usually is.
    CHECK_EQ(text::indexTerms("\xE1\x84\x87\xE1\x85\xA2\xE1\x84\x91\xE1\x85\xA9"), text::indexTerms("배포"));
}
