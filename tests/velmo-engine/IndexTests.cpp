// The search index without the program: which file a Korean question finds first in a
// mixed corpus, refreshes that keep what did not change, and readers that see the old
// index until a writer commits.
#include "TestKit.h"
#include "StatCount.h"

#include "Index.h"
#include "Sources.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

using namespace velmo::engine;

namespace {

Doc doc(const std::string& source, const std::string& path, const std::string& text, Doc::Form form,
        const std::string& title = {})
{
    Doc d;
    d.source = source;
    d.kind = source == "repo" ? "code" : source;
    d.path = path;
    d.title = title.empty() ? path.substr(path.rfind('/') + 1) : title;
    d.text = text;
    d.form = form;
    return d;
}

// Code, Markdown and issue texts of one small team.
std::vector<Doc> mixedCorpus()
{
    const auto md = Doc::Form::Markdown, code = Doc::Form::Code, prose = Doc::Form::Prose;
    return {
        doc("repo", "docs/deploy.md",
            "# 배포 가이드\n\n## 일정\n배포는 매주 목요일 오후 3시에 진행합니다.\n금요일과 공휴일 전날에는 배포하지 않습니다.\n\n"
            "## 롤백\n문제가 생기면 `make rollback` 으로 직전 버전으로 되돌립니다.\n롤백한 뒤에는 #ops-alerts 채널에 알립니다.\n",
            md),
        doc("repo", "docs/oncall.md",
            "# 온콜 운영\n\n## 당번\n온콜 당번은 팀장이 매달 마지막 주에 정합니다.\n당번은 일주일씩 돌아가며 맡습니다.\n\n"
            "## 장애 대응\n장애가 나면 먼저 상태 페이지에 공지를 올립니다.\n심각도 1 장애는 15분 안에 고객 지원팀에 알립니다.\n",
            md),
        doc("repo", "docs/onboarding.md",
            "# 신규 입사자 안내\n\n첫날에는 노트북을 받고 VPN 프로필을 설치합니다.\n"
            "staging cluster 접근 권한은 입사 둘째 날에 인프라팀이 열어 줍니다.\n사내 위키 계정은 인사팀이 만들어 줍니다.\n",
            md),
        doc("repo", "src/rateLimiter.ts",
            "// Limits how often one client may call the API.\nexport class RateLimiter {\n"
            "  constructor(private maxRequestsPerMinute = 120) {}\n\n  allow(clientKey: string): boolean {\n"
            "    return this.count(clientKey) < this.maxRequestsPerMinute;\n  }\n}\n",
            code),
        doc("repo", "src/api/server.ts",
            "import { RateLimiter } from \"../rateLimiter\";\n\nconst limiter = new RateLimiter();\n\n"
            "export function handle(req: Request): Response {\n  if (!limiter.allow(req.ip)) return tooMany();\n"
            "  return route(req);\n}\n",
            code),
        doc("repo", "src/billing/invoice.py",
            "def calculate_invoice_total(items, tax_rate):\n    \"\"\"세금은 줄마다 더한 뒤 반올림합니다.\"\"\"\n"
            "    subtotal = sum(i.price * i.qty for i in items)\n    return round(subtotal * (1 + tax_rate))\n",
            code),
        doc("repo", "src/auth/sessionStore.go",
            "package auth\n\n// SessionStore keeps sessions in Redis.\ntype SessionStore struct{ client *redis.Client }\n\n"
            "// RefreshToken issues a new access token and extends the session by 30 minutes.\n"
            "func (s *SessionStore) RefreshToken(ctx context.Context, id string) (string, error) {\n"
            "\treturn s.client.Extend(ctx, id, 30*time.Minute)\n}\n",
            code),
        doc("github", "github/issues/12",
            "#12 로그인 테스트가 CI에서 가끔 실패합니다\n\nCI runner에서 로그인 테스트가 타임아웃으로 실패합니다. 재시도를 넣으면 통과합니다.\n",
            prose, "#12 로그인 테스트가 CI에서 가끔 실패합니다"),
        doc("github", "github/issues/31",
            "#31 토큰 만료 시간이 너무 짧아요\n\n모바일 앱에서 access 토큰이 10분 만에 만료됩니다.\n", prose,
            "#31 토큰 만료 시간이 너무 짧아요"),
        doc("linear", "linear/ENG-7",
            "ENG-7 결제 웹훅 재시도 개선\n\nStripe webhook이 실패하면 최대 3번까지 재시도하도록 바꿉니다.\n", prose,
            "ENG-7 결제 웹훅 재시도 개선"),
        doc("notion", "notion/hiring",
            "올해 하반기에는 백엔드 엔지니어 두 명을 채용합니다.\n면접은 코딩 과제와 시스템 설계 면접, 두 단계입니다.\n", prose,
            "채용 계획"),
    };
}

void addAll(Index& index, const std::vector<Doc>& docs)
{
    Index::Writer w(index);
    for (const auto& d : docs)
        w.add(d);
    w.commit();
}

std::string firstPath(const Index& index, const std::string& question)
{
    const auto hits = index.search(question, SearchOptions{});
    return hits.empty() ? std::string("(nothing)") : hits.front().chunk.path;
}

long long chunkOf(const Index& index, const std::string& question)
{
    const auto hits = index.search(question, SearchOptions{});
    return hits.empty() ? -1 : hits.front().chunk.id;
}

} // namespace

ENGINE_TEST(Index, koreanQuestionsFindTheirFileFirst)
{
    kit::TempDir dir;
    Index index(dir.file("main.db"));
    addAll(index, mixedCorpus());
    struct Row {
        const char* question;
        const char* first;
    };
    const Row rows[] = {
        // particles and question endings
        {"배포는 언제 하나요?", "docs/deploy.md"},
        {"롤백은 어떻게 해요?", "docs/deploy.md"},
        {"온콜 당번은 누가 정하나요?", "docs/oncall.md"},
        {"장애가 나면 뭐부터 해야 돼요?", "docs/oncall.md"},
        {"VPN 프로필은 언제 설치했나요?", "docs/onboarding.md"},
        {"토큰 만료 시간이 왜 이렇게 짧아요?", "github/issues/31"},
        // two-syllable words alone
        {"채용 계획", "notion/hiring"},
        {"면접 단계", "notion/hiring"},
        // identifiers in camelCase and snake_case
        {"RateLimiter 설정은 어디서 바꿔요?", "src/rateLimiter.ts"},
        {"maxRequestsPerMinute 기본값이 얼마예요?", "src/rateLimiter.ts"},
        {"SessionStore에서 토큰 갱신은 어떻게 돼요?", "src/auth/sessionStore.go"},
        {"calculate_invoice_total 함수는 세금을 어떻게 계산해요?", "src/billing/invoice.py"},
        // English words inside Korean sentences
        {"staging cluster 접근 권한은 언제 받나요?", "docs/onboarding.md"},
        {"webhook 재시도는 몇 번까지 해요?", "linear/ENG-7"},
        {"CI에서 로그인 테스트가 왜 실패해요?", "github/issues/12"},
    };
    for (const auto& r : rows) {
        const std::string got = firstPath(index, r.question);
        if (got != r.first)
            kit::fail(__FILE__, __LINE__, std::string(r.question) + ": " + got + " first, not " + r.first, false);
    }
}

ENGINE_TEST(Index, aLineOfCommonWordsIsFoundAmongManyPassagesHoldingThem)
{
    // Two hundred notes made of the same eight words in other orders: every probe by
    // terms is full long before the one that holds the line word for word.
    const std::vector<std::string> words = {"배포는", "롤백을", "장애에", "온콜의", "캐시가", "큐를", "세션이", "토큰도"};
    std::mt19937 rng(7);
    kit::TempDir dir;
    Index index(dir.file("main.db"));
    std::string line;
    {
        Index::Writer w(index);
        std::vector<std::string> order = words;
        for (int n = 0; n < 200; ++n) {
            std::shuffle(order.begin(), order.end(), rng);
            std::string text;
            for (const auto& word : order)
                text += word + " ";
            text += "확인합니다.";
            if (n == 150)
                line = text;
            else if (text == line)
                continue;
            w.add(doc("notion", "notion/" + std::to_string(n), text, Doc::Form::Prose, "회의록"));
        }
        w.commit();
    }
    CHECK_EQ(firstPath(index, line), std::string("notion/150"));
    const auto hits = index.search(line, SearchOptions{});
    REQUIRE(!hits.empty());
    CHECK(hits.front().score >= 0.99);
}

ENGINE_TEST(Index, aSyncKeepsWhatDidNotChangeAndReplacesOnlyTheChangedDocument)
{
    kit::TempDir dir;
    Index index(dir.file("main.db"));
    auto corpus = mixedCorpus();
    auto sync = [&](const std::vector<Doc>& docs, const std::string& source) {
        Index::Writer w(index);
        auto s = w.sync(source);
        for (const auto& d : docs)
            if (d.source == source)
                s.put(d);
        s.finish();
        w.commit();
        return s.counts();
    };
    const auto first = sync(corpus, "repo");
    CHECK_EQ(first.added, 7LL);
    sync(corpus, "github");
    const long long deploy = chunkOf(index, "배포는 언제 하나요?");
    const long long limiter = chunkOf(index, "maxRequestsPerMinute 기본값");
    const long long passages = index.count();

    // The same documents again: nothing is written.
    const auto same = sync(corpus, "repo");
    CHECK_EQ(same.kept, 7LL);
    CHECK_EQ(same.changed + same.added + same.removed, 0LL);
    CHECK_EQ(chunkOf(index, "배포는 언제 하나요?"), deploy);

    // One file changes, one link changes, one file goes.
    for (auto& d : corpus) {
        if (d.path == "docs/deploy.md")
            d.text = "# 배포 가이드\n\n## 일정\n배포는 매주 화요일 오전 10시에 진행합니다.\n";
        if (d.path == "src/rateLimiter.ts")
            d.githubUrl = "https://github.com/acme/api/blob/main/src/rateLimiter.ts";
    }
    corpus.erase(std::remove_if(corpus.begin(), corpus.end(), [](const Doc& d) { return d.path == "src/api/server.ts"; }),
                 corpus.end());
    const auto next = sync(corpus, "repo");
    CHECK_EQ(next.kept, 5LL);
    CHECK_EQ(next.changed, 1LL);
    CHECK_EQ(next.removed, 1LL);
    CHECK_EQ(next.added, 0LL);

    // The new text is found and the old is not; the other files keep their passages.
    const auto tuesday = index.search("배포는 화요일 오전 10시", SearchOptions{});
    REQUIRE(!tuesday.empty());
    CHECK_EQ(tuesday.front().chunk.path, std::string("docs/deploy.md"));
    CHECK(tuesday.front().snippet.find("화요일") != std::string::npos);
    for (const auto& h : index.search("목요일 오후 3시", SearchOptions{}))
        CHECK(h.chunk.text.find("목요일") == std::string::npos);
    CHECK(index.search("make rollback 직전 버전", SearchOptions{}).empty());
    const auto limiterHits = index.search("maxRequestsPerMinute 기본값", SearchOptions{});
    REQUIRE(!limiterHits.empty());
    CHECK_EQ(limiterHits.front().chunk.id, limiter);
    CHECK_EQ(limiterHits.front().chunk.githubUrl, std::string("https://github.com/acme/api/blob/main/src/rateLimiter.ts"));
    for (const auto& h : index.search("limiter.allow req.ip tooMany", SearchOptions{}))
        CHECK(h.chunk.path != "src/api/server.ts");
    CHECK(index.count() < passages);
    CHECK_EQ(index.countItems("repo"), 6LL);
    CHECK_EQ(index.countItems("github"), 2LL);

    // Terms that only the removed text held are gone from the counts: a question of
    // them alone finds nothing, also after the file is opened again.
    Index reopened(dir.file("main.db"));
    CHECK(reopened.search("ops-alerts", SearchOptions{}).empty());
    CHECK(reopened.search("tooMany", SearchOptions{}).empty());
    CHECK_EQ(firstPath(reopened, "CI에서 로그인 테스트가 왜 실패해요?"), std::string("github/issues/12"));
}

namespace {

struct FolderRefresh {
    Index::Writer::Sync::Counts counts;
    long long unread = 0; // files handed over without being opened
};

// What the engine's refresh does with a local checkout: list it, hand each file to the
// source's sync (those it holds as they are, unread), drop what is gone.
FolderRefresh refreshFolder(Index& index, const std::string& root)
{
    FolderRefresh out;
    const FetchResult r = streamFolder(root, "repo", true, GitInfo{}, nullptr, nullptr);
    REQUIRE(r.ok && r.stream);
    Index::Writer w(index);
    auto sync = w.sync("repo");
    const bool complete = r.stream(
        [&](Doc&& d) {
            out.unread += d.unread ? 1 : 0;
            sync.put(std::move(d));
        },
        [&](const std::string& path, long long size, long long time) { return sync.holds(path, size, time); });
    REQUIRE(complete);
    sync.finish();
    w.commit();
    out.counts = sync.counts();
    return out;
}

bool finds(const Index& index, const std::string& question, const std::string& words)
{
    for (const auto& h : index.search(question, SearchOptions{}))
        if (h.chunk.text.find(words) != std::string::npos)
            return true;
    return false;
}

} // namespace

// A refresh opens only the files whose size or time changed: a file rewritten with the same
// size and time keeps its old passages, which shows it was not read.
ENGINE_TEST(Index, aFolderRefreshReadsOnlyTheFilesThatChanged)
{
    namespace fs = std::filesystem;
    kit::TempDir dir;
    const std::string root = dir.file("checkout");
    auto put = [&](const std::string& rel, const std::string& text) {
        const fs::path p = fs::path(root) / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    };
    put("docs/refund.md", "# 환불\n환불은 결제 후 7일 안에 신청합니다.\n");
    put("docs/deploy.md", "# 배포\n배포는 매주 목요일에 합니다.\n");
    put("src/old.ts", "// The legacy webhook sender, kept for one release.\nexport const legacy = 1;\n");
    Index index(dir.file("main.db"));
    const auto first = refreshFolder(index, root);
    CHECK_EQ(first.counts.added, 3LL);
    CHECK_EQ(first.unread, 0LL);

    // The refund file gets other words of the same length, and its old time back.
    const fs::path refund = fs::path(root) / "docs/refund.md";
    const auto time = fs::last_write_time(refund);
    const std::string swapped = "# 환불\n환불은 결제 후 9일 안에 신청합니다.\n";
    REQUIRE_EQ(swapped.size(), size_t(fs::file_size(refund)));
    put("docs/refund.md", swapped);
    fs::last_write_time(refund, time);
    // The deploy file changes, the old source goes, a new file comes.
    put("docs/deploy.md", "# 배포\n배포는 매주 화요일 오전에 합니다.\n");
    fs::remove(fs::path(root) / "src/old.ts");
    put("docs/oncall.md", "# 온콜\n온콜 당번은 매달 마지막 주에 정합니다.\n");

    const auto next = refreshFolder(index, root);
    CHECK_EQ(next.unread, 1LL);
    CHECK_EQ(next.counts.kept, 1LL);
    CHECK_EQ(next.counts.changed, 1LL);
    CHECK_EQ(next.counts.added, 1LL);
    CHECK_EQ(next.counts.removed, 1LL);
    CHECK(finds(index, "환불은 며칠 안에 신청해요?", "7일"));
    CHECK(!finds(index, "환불은 며칠 안에 신청해요?", "9일"));
    CHECK(finds(index, "배포는 무슨 요일에 해요?", "화요일"));
    CHECK(!finds(index, "배포는 무슨 요일에 해요?", "목요일"));
    CHECK(finds(index, "온콜 당번은 언제 정해요?", "마지막 주"));
    CHECK(!finds(index, "legacy webhook sender", "legacy"));
    CHECK_EQ(index.countItems("repo"), 3LL);

    // Once its time changes too, the file is read and its new words replace the old.
    fs::last_write_time(refund, time + std::chrono::seconds(5));
    const auto touched = refreshFolder(index, root);
    CHECK_EQ(touched.unread, 2LL);
    CHECK_EQ(touched.counts.changed, 1LL);
    CHECK_EQ(touched.counts.kept, 2LL);
    CHECK(finds(index, "환불은 며칠 안에 신청해요?", "9일"));
    CHECK(!finds(index, "환불은 며칠 안에 신청해요?", "7일"));
}

namespace {

// The folder's signature as std::filesystem's own walk made it: every entry's status,
// then each regular, indexable file's size and time asked by path.
std::string signatureByPath(const std::string& rootIn)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::weakly_canonical(rootIn);
    std::vector<std::string> parts;
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const auto status = it->symlink_status();
        const std::string name = it->path().filename().string();
        if (fs::is_directory(status)) {
            if (skippedFolder(name))
                it.disable_recursion_pending();
        } else if (fs::is_regular_file(status)) {
            const std::string rel = it->path().lexically_relative(root).generic_string();
            if (indexableName(rel))
                parts.push_back(rel + ":" + std::to_string(fs::file_size(it->path())) + ":" +
                                std::to_string(fs::last_write_time(it->path()).time_since_epoch().count()));
        }
    }
    std::sort(parts.begin(), parts.end());
    size_t h = 1469598103934665603ull;
    for (const auto& part : parts)
        for (char c : part) {
            h ^= static_cast<unsigned char>(c);
            h *= 1099511628211ull;
        }
    return std::to_string(parts.size()) + "-" + std::to_string(h);
}

} // namespace

// The walk gives what a walk by path gave: the same files (links, other kinds of files,
// skipped and hidden folders left out; a file too large to read still counts in the
// signature), the same signature, so that a stored one still matches; and every change of
// a listed file shows in it, a rewrite to the same size too.
ENGINE_TEST(Index, theFolderWalkListsWhatAWalkByPathListed)
{
    namespace fs = std::filesystem;
    kit::TempDir dir;
    const fs::path root = dir.file("checkout");
    auto put = [&](const std::string& rel, const std::string& text) {
        const fs::path p = root / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    };
    put("README.md", "# 안내\n");
    put("docs/deploy.md", "# 배포\n배포는 매주 목요일에 합니다.\n");
    put("docs/img/logo.png", "not text");
    put("src/api/server.ts", "export const port = 8080;\n");
    put("src/big.json", std::string(600 * 1024, 'x'));
    put(".github/workflows/ci.yml", "on: push\n");
    put(".git/config.md", "# not listed\n");
    put("node_modules/left/index.js", "module.exports = 1;\n");
    put("src/node_modules.ts", "export const named = 'like a skipped folder';\n");
    fs::create_symlink(root / "docs/deploy.md", root / "docs/linked.md");
    fs::create_directory_symlink(root / "src", root / "mirror");
    REQUIRE_EQ(::mkfifo((root / "docs/pipe.md").c_str(), 0600), 0);

    const std::string before = folderSignature(root.string());
    CHECK_EQ(before, signatureByPath(root.string()));
    CHECK_EQ(before.substr(0, before.find('-')), std::string("6"));
    const FetchResult listed = streamFolder(root.string(), "repo", true, GitInfo{}, nullptr, nullptr);
    REQUIRE(listed.ok && listed.stream);
    CHECK_EQ(listed.signature, before);
    std::vector<std::string> paths;
    listed.stream(
        [&](Doc&& d) {
            CHECK_EQ(d.localPath, (fs::weakly_canonical(root) / d.path).string());
            paths.push_back(d.path);
        },
        nullptr);
    CHECK_EQ(paths, (std::vector<std::string>{".github/workflows/ci.yml", "README.md", "docs/deploy.md",
                                              "src/api/server.ts", "src/node_modules.ts"}));

    // Rewritten to the same size: its time changes the signature.
    const fs::path deploy = root / "docs/deploy.md";
    const auto time = fs::last_write_time(deploy);
    put("docs/deploy.md", "# 배포\n배포는 매주 화요일에 합니다.\n");
    fs::last_write_time(deploy, time + std::chrono::seconds(3));
    const std::string rewritten = folderSignature(root.string());
    CHECK(rewritten != before);
    CHECK_EQ(rewritten, signatureByPath(root.string()));
    // A file no walk lists changes nothing; one that comes or goes does.
    put("docs/img/logo.png", "other picture");
    CHECK_EQ(folderSignature(root.string()), rewritten);
    put("docs/oncall.md", "# 온콜\n");
    const std::string added = folderSignature(root.string());
    CHECK(added != rewritten);
    CHECK_EQ(added, signatureByPath(root.string()));
    fs::remove(root / "src/api/server.ts");
    CHECK(folderSignature(root.string()) != added);
    CHECK_EQ(folderSignature(root.string()), signatureByPath(root.string()));
}

// A refresh lists a large checkout every time: the listing asks for each file's status at
// most once (its size and time with it), and nothing for a file whose name is never read.
ENGINE_TEST(Index, theFolderWalkAsksEachFileOnce)
{
    namespace fs = std::filesystem;
    kit::TempDir dir;
    const fs::path root = dir.file("checkout");
    for (int i = 0; i < 40; ++i) {
        const fs::path folder = root / (i % 2 ? "docs" : "src/api") / std::to_string(i % 4);
        fs::create_directories(folder);
        std::ofstream(folder / ("file" + std::to_string(i) + (i % 2 ? ".md" : ".ts"))) << "text " << i << "\n";
        std::ofstream(folder / ("picture" + std::to_string(i) + ".png")) << "not text\n";
    }
    const long long before = kit::statCalls();
    const FetchResult listed = streamFolder(root.string(), "repo", true, GitInfo{}, nullptr, nullptr);
    const long long listing = kit::statCalls() - before;
    REQUIRE(listed.ok);
    CHECK_EQ(listed.count, 40LL);
    CHECK(listing <= 40 + 3); // and the root's own checks
    const long long signing = kit::statCalls();
    CHECK_EQ(folderSignature(root.string()), listed.signature);
    CHECK(kit::statCalls() - signing <= 40 + 3);
}

// An index written before files had stamps opens with its passages; its next refresh reads
// every file once (keeping the passages of those that did not change), the one after reads
// none.
ENGINE_TEST(Index, anIndexWithoutFileStampsIsKeptAndStampedOnce)
{
    namespace fs = std::filesystem;
    kit::TempDir dir;
    const std::string root = dir.file("checkout");
    for (const char* name : {"a.md", "b.md", "c.md"}) {
        fs::create_directories(root);
        std::ofstream(fs::path(root) / name) << "# " << name << "\n" << name << " 파일은 정산 규칙을 설명합니다.\n";
    }
    {
        Index index(dir.file("main.db"));
        refreshFolder(index, root);
    }
    {
        // The layout of before: no stamp columns.
        sqlite3* db = nullptr;
        REQUIRE_EQ(sqlite3_open(dir.file("main.db").c_str(), &db), SQLITE_OK);
        for (const char* sql : {"ALTER TABLE docs DROP COLUMN file_size", "ALTER TABLE docs DROP COLUMN file_time"})
            CHECK_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    Index index(dir.file("main.db"));
    CHECK(!index.recreated());
    CHECK_EQ(index.countItems("repo"), 3LL);
    const long long passages = index.count();
    const auto once = refreshFolder(index, root);
    CHECK_EQ(once.unread, 0LL);
    CHECK_EQ(once.counts.kept, 3LL);
    CHECK_EQ(index.count(), passages);
    const auto after = refreshFolder(index, root);
    CHECK_EQ(after.unread, 3LL);
    CHECK_EQ(after.counts.kept, 3LL);
    CHECK(finds(index, "정산 규칙", "정산"));
}

ENGINE_TEST(Index, readersSeeTheOldIndexUntilTheWriterCommits)
{
    kit::TempDir dir;
    Index index(dir.file("main.db"));
    addAll(index, mixedCorpus());
    const long long before = index.count();
    {
        Index::Writer w(index);
        auto s = w.sync("repo");
        s.put(doc("repo", "docs/deploy.md", "# 배포 가이드\n\n배포는 이제 매일 자정에 자동으로 나갑니다.\n", Doc::Form::Markdown));
        s.finish();
        // Searches while the refresh writes: the old passages, all of them.
        CHECK_EQ(firstPath(index, "배포는 언제 하나요?"), std::string("docs/deploy.md"));
        CHECK(index.search("매일 자정에 자동으로", SearchOptions{}).empty());
        CHECK(!index.search("staging cluster 접근 권한", SearchOptions{}).empty());
        CHECK_EQ(index.count(), before);
        w.commit();
    }
    CHECK(!index.search("매일 자정에 자동으로", SearchOptions{}).empty());
    CHECK(index.search("staging cluster 접근 권한", SearchOptions{}).empty());
    // A writer that ends without committing leaves nothing behind.
    {
        Index::Writer w(index);
        w.dropAll();
    }
    CHECK(!index.search("매일 자정에 자동으로", SearchOptions{}).empty());
}
