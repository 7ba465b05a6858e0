// Benchmark (not a test): builds the index of a generated corpus of Markdown and source
// files through the engine's own refresh, then measures POST /ask over loopback HTTP.
//
//   velmo-engine-bench [--files 10000] [--queries 400] [--keep DIR]
//
// Reports the corpus size, the index build time and the /ask latency (median, p95, max),
// and how often a phrase taken from a file brings that file first.
#include "Engine.h"
#include "Log.h"
#include "Routes.h"
#include "Text.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace velmo::engine;
using Clock = std::chrono::steady_clock;

namespace {

const std::vector<std::string> kKorean = {
    "배포", "롤백", "장애", "온콜", "스테이징", "결제", "정산", "인증", "토큰", "세션", "캐시", "지연", "트래픽", "모니터링",
    "알림", "대시보드", "쿼리", "인덱스", "마이그레이션", "스키마", "백업", "복구", "권한", "감사", "로그", "요청", "응답",
    "타임아웃", "재시도", "큐", "워커", "스케줄", "리포트", "예산", "채용", "온보딩", "회고", "스프린트", "릴리스", "버전",
    "호환성", "테스트", "커버리지", "빌드", "파이프라인", "컨테이너", "클러스터", "노드", "디스크", "메모리"};
const std::vector<std::string> kParticles = {"은", "는", "이", "가", "을", "를", "에", "에서", "으로", "와", "의", "도"};
const std::vector<std::string> kVerbs = {"진행합니다", "확인합니다", "변경했습니다", "유지합니다", "줄였습니다", "늘립니다",
                                         "검토해야 합니다", "자동으로 처리됩니다", "매일 실행됩니다", "담당자가 승인합니다"};
const std::vector<std::string> kEnglish = {
    "request", "retry", "timeout", "cache", "token", "session", "invoice", "ledger", "worker", "queue", "schedule",
    "report", "budget", "metric", "alert", "cluster", "node", "disk", "memory", "schema", "migration", "backup",
    "restore", "permission", "audit", "limit", "window", "batch", "stream", "buffer", "parser", "render", "config"};

struct Gen {
    std::mt19937 rng{20240501};
    template <class T>
    const T& pick(const std::vector<T>& v) { return v[rng() % v.size()]; }
    std::string koreanSentence()
    {
        std::string s;
        const int words = 3 + int(rng() % 5);
        for (int i = 0; i < words; ++i)
            s += pick(kKorean) + pick(kParticles) + " ";
        return s + pick(kVerbs) + ".";
    }
    std::string identifier()
    {
        std::string a = pick(kEnglish), b = pick(kEnglish);
        b[0] = char(std::toupper(static_cast<unsigned char>(b[0])));
        return a + b + std::to_string(rng() % 100);
    }
    std::string markdown(int n)
    {
        std::string t = "# " + pick(kKorean) + " " + pick(kKorean) + " 문서 " + std::to_string(n) + "\n\n";
        const int sections = 2 + int(rng() % 4);
        for (int s = 0; s < sections; ++s) {
            t += "## " + pick(kKorean) + " " + pick(kKorean) + "\n\n";
            const int lines = 4 + int(rng() % 12);
            for (int l = 0; l < lines; ++l)
                t += koreanSentence() + "\n";
            t += "\n";
        }
        return t;
    }
    std::string code(int n)
    {
        std::string t = "// module " + std::to_string(n) + "\n\n";
        const int funcs = 3 + int(rng() % 6);
        for (int f = 0; f < funcs; ++f) {
            t += "export function " + identifier() + "(" + pick(kEnglish) + ": number) {\n";
            const int lines = 4 + int(rng() % 14);
            for (int l = 0; l < lines; ++l)
                t += "  const " + identifier() + " = " + pick(kEnglish) + " * " + std::to_string(rng() % 1000) +
                     "; // " + pick(kEnglish) + " " + pick(kEnglish) + "\n";
            t += "}\n\n";
        }
        return t;
    }
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

} // namespace

int main(int argc, char** argv)
{
    int files = 10000, queries = 400;
    std::string keep;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--files" && i + 1 < argc)
            files = std::atoi(argv[++i]);
        else if (a == "--queries" && i + 1 < argc)
            queries = std::atoi(argv[++i]);
        else if (a == "--keep" && i + 1 < argc)
            keep = argv[++i];
        else {
            std::fprintf(stderr, "usage: velmo-engine-bench [--files N] [--queries N] [--keep DIR]\n");
            return 2;
        }
    }
    log::setEnabled(false);
    std::string dir = keep;
    if (dir.empty()) {
        std::string tmpl = (fs::temp_directory_path() / "velmo-engine-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            return 1;
        dir = tmpl;
    }
    const fs::path corpus = fs::path(dir) / "corpus";
    fs::remove_all(corpus);
    fs::remove_all(fs::path(dir) / "index");
    fs::remove_all(fs::path(dir) / "data");

    // 1. The corpus: half Korean Markdown documents, half TypeScript sources.
    Gen gen;
    const auto g0 = Clock::now();
    uintmax_t bytes = 0;
    std::vector<std::pair<std::string, std::string>> phrases; // a line of a file, and its path
    for (int n = 0; n < files; ++n) {
        const bool md = n % 2 == 0;
        const std::string rel = (md ? "docs/" : "src/") + std::to_string(n % 97) + "/" + (md ? "doc" : "mod") +
                                std::to_string(n) + (md ? ".md" : ".ts");
        const std::string content = md ? gen.markdown(n) : gen.code(n);
        fs::create_directories((corpus / rel).parent_path());
        std::ofstream(corpus / rel) << content;
        bytes += content.size();
        if (n % std::max(1, files / queries) == 0) {
            auto ls = text::lines(content);
            std::vector<std::string> candidates;
            for (const auto& l : ls)
                if (l.size() > 40 && l[0] != '#' && l[0] != '/')
                    candidates.push_back(text::trim(l));
            if (!candidates.empty())
                phrases.push_back({candidates[gen.rng() % candidates.size()], rel});
        }
    }
    const double genSeconds = std::chrono::duration<double>(Clock::now() - g0).count();

    // 2. The index, built by the engine's refresh of a repository checkout.
    EngineOptions opt;
    opt.indexDir = (fs::path(dir) / "index").string();
    opt.dataDir = (fs::path(dir) / "data").string();
    opt.repoDir = corpus.string();
    AiAccess::Settings ai;
    ai.keyring = false;
    Engine engine(opt, ai);
    engine.start();
    const auto b0 = Clock::now();
    engine.refresh();
    if (!engine.waitForIdle(30 * 60 * 1000)) {
        std::fprintf(stderr, "index build did not finish\n");
        return 1;
    }
    const double buildSeconds = std::chrono::duration<double>(Clock::now() - b0).count();
    const long long chunks = engine.mainIndex().count();

    // 3. /ask over loopback HTTP, as the app asks.
    HttpServer server;
    installRoutes(server, engine, "bench");
    const int port = server.listenLoopback(0);
    std::thread serverThread([&] { server.run(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const httplib::Headers auth = {{"Authorization", "Bearer bench"}};

    std::vector<std::string> questions;
    for (const auto& [p, path] : phrases)
        questions.push_back(p);
    for (int i = 0; i < queries / 2; ++i)
        questions.push_back(gen.pick(kKorean) + gen.pick(kParticles) + " " + gen.pick(kKorean) + " 어떻게 " +
                            gen.pick(kVerbs) + "?");
    for (int i = 0; i < queries / 4; ++i)
        questions.push_back("where is the " + gen.pick(kEnglish) + " " + gen.pick(kEnglish) + " configured");
    std::shuffle(questions.begin(), questions.end(), gen.rng);
    if (int(questions.size()) > queries)
        questions.resize(size_t(queries));

    for (int i = 0; i < 20; ++i) // warm the connection pool and caches
        client.Post("/ask", auth, Json{{"text", questions[size_t(i) % questions.size()]}, {"context", Json::array()}, {"sample", false}}.dump(),
                    "application/json");
    std::vector<double> ms;
    for (const auto& q : questions) {
        const std::string body = Json{{"text", q}, {"context", Json::array()}, {"sample", false}}.dump();
        const auto t0 = Clock::now();
        auto res = client.Post("/ask", auth, body, "application/json");
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (!res || res->status != 200) {
            std::fprintf(stderr, "ask failed\n");
            return 1;
        }
    }
    std::vector<double> direct;
    for (const auto& q : questions) {
        const auto t0 = Clock::now();
        engine.mainIndex().search(q, SearchOptions{});
        direct.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    int firstRight = 0;
    for (const auto& [p, path] : phrases) {
        auto res = client.Post("/ask", auth, Json{{"text", p}, {"context", Json::array()}, {"sample", false}}.dump(),
                               "application/json");
        const Json j = Json::parse(res->body);
        if (!j["cards"].empty() && j["cards"][0]["path"] == path)
            ++firstRight;
    }
    server.stop();
    serverThread.join();

    std::printf("corpus        %d files, %.1f MB (generated in %.1f s)\n", files, double(bytes) / 1e6, genSeconds);
    std::printf("index build   %.2f s, %lld passages, %.1f MB on disk\n", buildSeconds, chunks,
                double(engine.mainIndex().bytes()) / 1e6);
    std::printf("/ask latency  median %.2f ms, p95 %.2f ms, max %.2f ms over %zu questions\n", percentile(ms, 0.5),
                percentile(ms, 0.95), *std::max_element(ms.begin(), ms.end()), ms.size());
    std::printf("search alone  median %.2f ms, p95 %.2f ms (in the process, without HTTP)\n", percentile(direct, 0.5),
                percentile(direct, 0.95));
    std::printf("phrase lookup %d of %zu phrases found their file first\n", firstRight, phrases.size());
    engine.shutdown(1000);
    if (keep.empty())
        fs::remove_all(dir);
    std::fflush(stdout);
    std::_Exit(0);
}
