#pragma once

#include "Ai.h"
#include "Index.h"
#include "JsonUtil.h"
#include "Judge.h"
#include "Sessions.h"
#include "Sources.h"
#include "Transcriber.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmo::engine {

struct EngineOptions {
    std::string indexDir = "index";
    std::string dataDir = "data";
    std::string repoDir;
    std::string sampleDir;
    bool slack = false;
    std::string slackFile;
    std::string githubMode = "none";
    std::string githubToken; // VELMO_GITHUB_TOKEN, development only
    std::string githubApi = "https://api.github.com";
    std::string notionApi = "https://api.notion.com";
    std::string linearApi = "https://api.linear.app";
    std::string gdriveApi = "https://www.googleapis.com";
    std::string slackApi = "https://slack.com/api";
    std::string ghProgram = "gh";
    double gate = 0.5;
    double show = 0.4;
    double endThreshold = 0.6;
    int mergeGapMs = 400;
    VoiceThresholds voice;
    std::string sttLanguage;
    std::string scriptFile;
    bool logText = false;

    static constexpr double defaultGate = 0.5;
    static constexpr double defaultShow = 0.4;
};

struct Reply {
    int status = 200;
    Json body = Json::object();
};

// A failed request: {"error": message} and, when given, "error_kind".
inline Reply error(int status, const std::string& message, const std::string& kind = {})
{
    Reply r;
    r.status = status;
    r.body = {{"error", message}};
    if (!kind.empty())
        r.body["error_kind"] = kind;
    return r;
}

// The same for an outside service's failure, with who failed ("error_host") and the
// detail the app's words take ("error_detail").
inline Reply error(int status, const std::string& message, const ServiceFailure& failure)
{
    Reply r = error(status, message, failure.kind);
    if (!failure.host.empty())
        r.body["error_host"] = failure.host;
    if (!failure.detail.empty())
        r.body["error_detail"] = failure.detail;
    return r;
}

// Everything behind the HTTP endpoints. Request handlers may run on several threads at
// once; the index refresh runs on a worker thread of its own.
class Engine {
public:
    Engine(EngineOptions options, AiAccess::Settings ai);
    ~Engine();

    void start();
    // Stops background work; waits at most graceMs for a refresh to notice.
    void shutdown(int graceMs);
    // Ends the waits of requests that hold on the keyring's answer (the engine is stopping).
    void interrupt() { m_ai.stopWaiting(); }

    // Meeting endpoints.
    Reply ask(const Json& body);
    Reply answer(const Json& body);
    Reply newSession(const Json& body);
    Reply hear(const std::string& session, const std::string& wav, const std::string& gapHeader,
               const std::string& speakerHeader);
    Reply cards(const std::string& session, const std::string& utterance);
    Reply voices(const std::string& session, const Json& body);
    Reply names(const std::string& session, const Json& body);
    Reply sessionLedger(const std::string& session);
    Reply ledger(const Json& body);

    // Credentials, index and listings.
    Reply setGitHub(const Json& body);
    Reply setAiKeys(const Json& body);
    Reply setNotion(const Json& body);
    Reply setLinear(const Json& body);
    Reply setGDrive(const Json& body);
    Reply rebuild(const Json& body);
    Reply clear();
    Reply refresh();
    Reply check();
    Reply indexState();
    Reply config();
    Reply githubRepos();
    Reply githubBranches(const std::string& repo);
    Reply gdriveDrives();
    Reply linearTeams();

    // For tests and the benchmark.
    Index& mainIndex() { return *m_main; }
    bool waitForSample(int ms);
    bool waitForIdle(int ms);
    AiAccess& ai() { return m_ai; }
    // Called on the refresh worker after each job, once its outcome is published, before it
    // takes the next one; set before start(). Lets a test hold the worker there.
    void setAfterJob(std::function<void()> hook) { m_afterJob = std::move(hook); }

private:
    struct SourceState {
        std::string fetchedAt, lostSince, workspace, errorKind;
        bool refused = false;
        bool initialDone = false;
        long long groups = 0;
    };
    struct Saved {
        std::string repo, branch, commit, builtAt, repoSignature, itemsUpdated;
        bool cleared = false;
        bool githubLost = false;
        std::map<std::string, SourceState> sources;
    };
    struct GitHubCred {
        std::string mode = "none";
        std::string token;
        std::string login;
        bool connected = false;
    };
    struct ServiceCred {
        std::string token;
        std::string workspace; // Notion and Linear workspace, Google account
        std::string workspaceId;
        std::vector<std::string> muted;
    };
    struct RefreshState {
        std::string state = "idle";
        std::string step;
        long long done = 0, total = 0;
        bool hasProgress = false;
        long long embedded = 0;
        std::string error, errorKind, errorHost, errorDetail;
        std::vector<std::string> warnings;
        bool finished = false; // warnings only belong to a finished refresh
    };
    struct Job {
        bool fresh = false;
        bool switchRepo = false;
    };

    void loadSaved();
    void saveSaved(); // under m_mutex
    Json refreshJson() const; // under m_mutex
    bool running() const;     // under m_mutex
    // Starts a refresh unless one runs; returns whether this call started it.
    bool startJob(Job job);
    void worker();
    // Runs a refresh; returns whether it ended (its outcome published with endJob) rather
    // than stopped part-way for the engine's shutdown.
    bool runJob(Job job);
    // Publishes a job's outcome and makes the engine ready for the next job in one step.
    void endJob(RefreshState outcome); // under m_mutex
    void setStep(const std::string& step);
    void setProgress(long long done, long long total);
    void buildSample();
    void connectGitHub(const std::string& mode, const std::string& token);
    std::string ghToken();
    Json card(const Hit& hit, bool repeat) const;
    Json cardsReply(const std::vector<Hit>& hits, bool withBest, const std::set<long long>* shown) const;
    Index* indexFor(bool sample) const;
    bool sourceConnected(const std::string& source) const; // under m_mutex
    Reply setService(const std::string& name, ServiceCred cred);
    struct ServiceGroups {
        std::string service;  // the index's source name and the credentials' key
        std::string label;    // for error messages
        std::string api;
        std::optional<Json> (*list)(const ServiceAddress&, ServiceFailure*);
        std::string groups;   // the reply's list member: "drives", "teams"
        std::string items;    // each entry's count member: "files", "issues"
    };
    Reply serviceGroups(const ServiceGroups& what);
    // The question-judging model's scores, when one is reachable and answers in time.
    std::optional<Judgement> modelJudge(const std::string& text, const std::string& before);

    EngineOptions m_opt;
    AiAccess m_ai;
    std::unique_ptr<Transcriber> m_transcriber;
    std::unique_ptr<Index> m_main;
    std::unique_ptr<Index> m_sample;
    Sessions m_sessions;

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    Saved m_saved;
    GitHubCred m_github;
    std::map<std::string, ServiceCred> m_services; // "notion", "linear", "gdrive"
    RefreshState m_refresh;
    std::optional<Job> m_pending;
    bool m_busy = false;
    // How many refreshes and clearings have ended: the index's counts are read outside the
    // lock, and one that ended meanwhile changed them after its outcome was read.
    unsigned long long m_busyEnded = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_sampleReady{false};
    Json m_sampleQuestions = Json::array();
    std::thread m_worker;
    std::thread m_sampleThread;
    std::thread m_githubThread;
    std::function<void()> m_afterJob;
    std::atomic<long long> m_judgeQuietUntil{0}; // steady-clock ms: the model failed, heuristics only
};

} // namespace velmo::engine
