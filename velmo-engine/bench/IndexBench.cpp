// Benchmark (not a test): builds the index of a generated corpus of Markdown and source
// files through the engine's own refresh, then measures POST /ask over loopback HTTP.
//
//   velmo-engine-bench [--files 10000,100000] [--queries 400] [--keep DIR]
//
// For each corpus size (both by default) it reports the index build time and size, the
// /ask latency (median, p95, max), how often a phrase taken from a file brings that file
// first, the refresh after one file changed and with nothing changed, and the resident
// memory while answering and at its peak; then a table of all of them. With VELMO_BENCH_LOG set, the engine's
// log and the time of each phase go to standard error.
#include "Engine.h"
#include "Log.h"
#include "Routes.h"
#include "Text.h"

#include <httplib.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Resident memory of this process in MB: now ("VmRSS") or at its peak ("VmHWM").
double residentMb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (text::startsWith(line, key))
            return std::atof(line.c_str() + std::strlen(key) + 1) / 1024.0;
    return 0;
}

// Starts a new peak: what a corpus measured before no longer counts.
void resetPeak()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct Figures {
    int files = 0;
    double corpusMb = 0, buildSeconds = 0, diskMb = 0;
    long long passages = 0;
    double askMedian = 0, askP95 = 0, askMax = 0, searchMedian = 0, searchP95 = 0;
    int phrasesFirst = 0;
    size_t phrases = 0, questions = 0;
    double refreshSeconds = 0, refreshReadMb = 0, unchangedSeconds = 0;
    long long refreshWritten = 0;
    bool refreshFound = false;
    double peakMb = 0, answeringMb = 0;
};

double seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Bytes this process has read through read() and its kin, files and index alike
// ("rchar" of /proc/self/io).
long long bytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

// With VELMO_BENCH_LOG set, where the time goes.
void phase(const char* what)
{
    static const bool on = std::getenv("VELMO_BENCH_LOG") != nullptr;
    static const auto start = Clock::now();
    if (on)
        std::fprintf(stderr, "[%.1f s] %s\n", seconds(start), what);
}

// One corpus: generated, indexed by the engine's refresh of a repository checkout, asked
// over loopback HTTP as the app asks, then refreshed after one file changed.
bool measure(int files, int queries, const std::string& dir, Figures& f)
{
    const fs::path corpus = fs::path(dir) / "corpus";
    fs::remove_all(corpus);
    fs::remove_all(fs::path(dir) / "index");
    fs::remove_all(fs::path(dir) / "data");
    resetPeak();
    f.files = files;
    phase("start");

    // 1. The corpus: half Korean Markdown documents, half TypeScript sources.
    Gen gen;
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
    f.corpusMb = double(bytes) / 1e6;

    phase("corpus written");
    // 2. The index.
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
        return false;
    }
    f.buildSeconds = seconds(b0);
    phase("index built");
    f.passages = engine.mainIndex().count();
    f.diskMb = double(engine.mainIndex().bytes()) / 1e6;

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
    auto ask = [&](const std::string& q) {
        return client.Post("/ask", auth, Json{{"text", q}, {"context", Json::array()}, {"sample", false}}.dump(),
                           "application/json");
    };
    auto firstPath = [&](const std::string& q) {
        auto res = ask(q);
        const Json j = res ? Json::parse(res->body, nullptr, false) : Json();
        return j.is_object() && !j["cards"].empty() ? j["cards"][0]["path"].get<std::string>() : std::string();
    };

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
    f.questions = questions.size();

    for (int i = 0; i < 20; ++i) // warm the connection and the caches
        ask(questions[size_t(i) % questions.size()]);
    std::vector<double> ms;
    for (const auto& q : questions) {
        const auto t0 = Clock::now();
        auto res = ask(q);
        ms.push_back(seconds(t0) * 1000);
        if (!res || res->status != 200) {
            std::fprintf(stderr, "ask failed\n");
            return false;
        }
    }
    std::vector<double> direct;
    for (const auto& q : questions) {
        const auto t0 = Clock::now();
        engine.mainIndex().search(q, SearchOptions{});
        direct.push_back(seconds(t0) * 1000);
    }
    for (const auto& [p, path] : phrases)
        if (firstPath(p) == path)
            ++f.phrasesFirst;
    f.phrases = phrases.size();
    f.askMedian = percentile(ms, 0.5);
    f.askP95 = percentile(ms, 0.95);
    f.askMax = *std::max_element(ms.begin(), ms.end());
    f.searchMedian = percentile(direct, 0.5);
    f.searchP95 = percentile(direct, 0.95);
    f.answeringMb = residentMb("VmRSS:");
    phase("questions asked");

    // 4. One file changes: the refresh lists the folder, reads the file whose size and time
    // changed and writes only its passages.
    const std::string changed = phrases.front().second;
    const std::string line = "재시도 큐의 타임아웃은 이제 " + std::to_string(files) + "밀리초로 바뀌었습니다.";
    std::ofstream(corpus / changed, std::ios::app) << "\n" << line << "\n";
    const long long read0 = bytesRead();
    const auto r0 = Clock::now();
    engine.refresh();
    engine.waitForIdle(30 * 60 * 1000);
    f.refreshSeconds = seconds(r0);
    f.refreshReadMb = double(bytesRead() - read0) / 1e6;
    f.refreshWritten = engine.indexState().body["refresh"].value("embedded", 0LL);
    f.refreshFound = firstPath(line) == changed;
    phase("refreshed");

    // 5. Nothing changes: the refresh lists the folder and finds every file as indexed.
    const auto u0 = Clock::now();
    engine.refresh();
    engine.waitForIdle(30 * 60 * 1000);
    f.unchangedSeconds = seconds(u0);
    f.peakMb = residentMb("VmHWM:");
    phase("refreshed unchanged");

    client.stop();
    server.stop();
    serverThread.join();
    engine.shutdown(1000);
    phase("engine stopped");
    return true;
}

void print(const Figures& f)
{
    std::printf("corpus        %d files, %.1f MB\n", f.files, f.corpusMb);
    std::printf("index build   %.2f s, %lld passages, %.1f MB on disk (%.2f x the corpus)\n", f.buildSeconds, f.passages,
                f.diskMb, f.diskMb / f.corpusMb);
    std::printf("/ask latency  median %.2f ms, p95 %.2f ms, max %.2f ms over %zu questions\n", f.askMedian, f.askP95,
                f.askMax, f.questions);
    std::printf("search alone  median %.2f ms, p95 %.2f ms (in the process, without HTTP)\n", f.searchMedian,
                f.searchP95);
    std::printf("phrase lookup %d of %zu phrases found their file first\n", f.phrasesFirst, f.phrases);
    std::printf("refresh       %.2f s after one file changed: %.1f MB read, %lld passages written, new text %s\n",
                f.refreshSeconds, f.refreshReadMb, f.refreshWritten, f.refreshFound ? "found first" : "NOT found first");
    std::printf("refresh       %.2f s with nothing changed\n", f.unchangedSeconds);
    if (std::ifstream load("/proc/loadavg"); load) {
        std::string one, five;
        load >> one >> five;
        std::printf("load          %s (1 min), %s (5 min), %u cores\n", one.c_str(), five.c_str(),
                    std::thread::hardware_concurrency());
    }
    std::printf("memory        %.0f MB resident while answering, %.0f MB at the peak (index build included)\n",
                f.answeringMb, f.peakMb);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes = {10000, 100000};
    int queries = 400;
    std::string keep;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--files" && i + 1 < argc) {
            sizes.clear();
            std::string list = argv[++i];
            for (size_t start = 0; start <= list.size();) {
                const size_t comma = std::min(list.find(',', start), list.size());
                const int n = std::atoi(list.substr(start, comma - start).c_str());
                if (n <= 0) {
                    std::fprintf(stderr, "--files takes a number of files, or several separated by commas\n");
                    return 2;
                }
                sizes.push_back(n);
                start = comma + 1;
            }
        } else if (a == "--queries" && i + 1 < argc) {
            queries = std::max(4, std::atoi(argv[++i]));
        } else if (a == "--keep" && i + 1 < argc) {
            keep = argv[++i];
        } else {
            std::fprintf(stderr, "usage: velmo-engine-bench [--files N[,N...]] [--queries N] [--keep DIR]\n");
            return 2;
        }
    }
    log::setEnabled(std::getenv("VELMO_BENCH_LOG") != nullptr);
    std::string dir = keep;
    if (dir.empty()) {
        std::string tmpl = (fs::temp_directory_path() / "velmo-engine-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            return 1;
        dir = tmpl;
    }
    std::vector<Figures> all;
    for (int files : sizes) {
        Figures f;
        if (!measure(files, queries, dir, f))
            return 1;
        print(f);
        std::printf("\n");
        all.push_back(f);
    }
    if (all.size() > 1) {
        std::printf("| files | corpus | /ask median | /ask p95 | index build | on disk | phrase lookup | peak memory | "
                    "one-file refresh |\n");
        std::printf("|---|---|---|---|---|---|---|---|---|\n");
        for (const auto& f : all)
            std::printf("| %d | %.0f MB | %.1f ms | %.1f ms | %.1f s | %.0f MB | %d of %zu | %.0f MB | %.2f s, %.1f MB read |\n",
                        f.files, f.corpusMb, f.askMedian, f.askP95, f.buildSeconds, f.diskMb, f.phrasesFirst,
                        f.phrases, f.peakMb, f.refreshSeconds, f.refreshReadMb);
    }
    if (keep.empty())
        fs::remove_all(dir);
    phase("done");
    std::fflush(stdout);
    return 0;
}
