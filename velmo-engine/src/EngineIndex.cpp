// The engine's sources, credentials, index refresh and listings.
#include "Engine.h"

#include "Log.h"
#include "Text.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <malloc.h>
#include <filesystem>
#include <poll.h>
#include <set>
#include <thread>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Holds the half of the engine that takes in credentials, keeps the index in line with the
// connected sources and reports on both. Credential and rebuild requests change the shared state
// under m_mutex and may queue one job through startJob; the worker thread picks it up and runs
// runJob, which fetches source after source and then writes all of it in a single index
// transaction. endJob publishes the outcome and frees the engine for the next job in the same
// locked step. Helpers such as running, sourceConnected, refreshJson and endJob take no lock
// themselves and count on the caller holding it, while startJob, setStep and setProgress lock on
// their own. Requests to outside services are made on copies of the credentials, so the lock is
// not held while the network is slow.
extern char** environ;

namespace fs = std::filesystem;

namespace velmo::engine {

namespace {

// Token members must be usable in an Authorization header as they are.
std::string tokenMember(const Json& body, const char* key)
{
    // A missing or blank member gives an empty string, which the callers read as "no token"; only
    // text that is there but malformed throws.
    auto v = json::optString(body, key);
    if (!v)
        return {};
    const std::string t = text::trim(*v);
    if (!t.empty() && !AiAccess::isKey(t))
        throw BadRequest(std::string(key) + " is not a token");
    return t;
}

// Used to compare repository names without regard to case, so "Owner/App" and "owner/app" count as
// the same repository.
std::string lowerRepo(const std::string& s) { return text::lowerAscii(s); }

} // namespace

// --- GitHub login ---

std::string Engine::ghToken()
{
    // `gh auth token` prints the token of the terminal's gh login; run without a shell.
    // Both ends close on exec: only gh's standard output holds the pipe open, so its end
    // comes when gh is done, and no other program the engine starts meanwhile keeps it.
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on standard output does not inherit close-on-exec, so it is the one copy of
    // the write end that survives into gh.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = m_opt.ghProgram;
    // posix_spawnp wants mutable char pointers, hence the local copy of the program name and the
    // casts; the list must end in a null pointer.
    char* argv[] = {program.data(), const_cast<char*>("auth"), const_cast<char*>("token"), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its own write end, or read would never see the end of the output
    // and the loop would run to its deadline.
    close(out[1]);
    std::string data;
    if (rc == 0) {
        // One deadline covers both reading the output and waiting for the exit, so the whole call
        // is held to about five seconds.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        char buf[512];
        // The size is tested before each read of at most 512 bytes, so data can reach 8191 + 512 =
        // 8703 bytes and no more.
        while (std::chrono::steady_clock::now() < until && data.size() < 8192) {
            pollfd p{out[0], POLLIN, 0};
            // Waiting at most 200 ms at a time brings the loop back to the deadline test even when
            // gh prints nothing; a failed poll is simply tried again.
            if (poll(&p, 1, 200) <= 0)
                continue;
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0)
                break;
            data.append(buf, size_t(n));
        }
        // The end of its output comes as gh closes it, which can be a moment before it
        // has exited: it gets the rest of the time to do so before it counts as hung.
        int status = 0;
        pid_t ended = 0;
        // WNOHANG returns 0 while gh is still running, so the loop sleeps in 10 ms steps until it
        // exits, waitpid fails or the deadline passes.
        while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (ended == 0) {
            // After the kill a blocking waitpid collects the process, so no zombie stays behind.
            // Output from a gh that had to be killed is thrown away, even if it looked complete.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            data.clear();
        } else if (ended < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            // A token counts only if gh exited normally with status 0; whatever it printed before
            // failing is dropped.
            data.clear();
        }
    }
    close(out[0]);
    // Trimming takes off the line end after the token. Anything that then fails isKey, an empty
    // output included, comes back as an empty string, so callers have a single failure value to
    // test.
    const std::string token = text::trim(data);
    return AiAccess::isKey(token) ? token : std::string();
}

// Builds the new login completely before storing it: the token comes from gh or from the caller,
// GitHub is asked who it belongs to, and only then is m_github replaced under the lock. It takes
// m_mutex itself, so it must be called without it.
void Engine::connectGitHub(const std::string& mode, const std::string& given)
{
    GitHubCred cred;
    cred.mode = mode;
    cred.token = mode == "gh" ? ghToken() : given;
    if (!cred.token.empty()) {
        const auto who = github::whoAmI({m_opt.githubApi, cred.token});
        cred.login = who.login;
        // The same login handed over again while GitHub cannot say who it is keeps its name.
        if (!who.ok) {
            std::lock_guard lock(m_mutex);
            if (m_github.token == cred.token)
                cred.login = m_github.login;
        }
        // Without GitHub's answer (no network, a spent rate limit, a sign-in page, an error
        // object, a 404) the token cannot be checked: it is used until GitHub itself refuses
        // it.
        cred.connected = who.ok || !who.refused;
        // A refusal is GitHub's own verdict on the token and leaves the login unconnected; the
        // other failures are only logged, with the login kept in use.
        if (who.refused)
            log::info("github login refused (" + who.failure.line + ")");
        else if (!who.ok)
            log::info("github login not checked (" + who.errorKind + ": " + who.failure.line + ")");
    }
    // The decision is made under the lock but acted on after it is released, because startJob
    // takes the same lock.
    bool start = false;
    {
        std::lock_guard lock(m_mutex);
        m_github = cred;
        // A refresh starts by itself only when GitHub is the source of the code, a repository is
        // chosen, the user has not cleared the data, and there is either no code in the index or
        // no finished build on record. Handing over the same login again with a filled index
        // therefore starts nothing.
        start = cred.connected && !m_saved.repo.empty() && m_opt.repoDir.empty() && !m_saved.cleared &&
                (m_main->countSource("repo") == 0 || m_saved.builtAt.empty());
    }
    log::info("github " + std::string(cred.connected ? "connected" : "not connected") + " (" + mode + ")");
    if (start)
        startJob(Job{});
}

// --- credential endpoints ---

Reply Engine::setGitHub(const Json& body)
{
    const std::string mode = json::needString(body, "mode");
    if (mode != "token" && mode != "gh" && mode != "none")
        throw BadRequest("mode must be token, gh or none");
    // The token is checked in every mode, so a malformed one is turned down even where the mode
    // would not use it.
    const std::string token = tokenMember(body, "token");
    if (mode == "token" && token.empty())
        throw BadRequest("token mode needs a token");
    if (mode == "none") {
        bool drop = false;
        {
            std::lock_guard lock(m_mutex);
            // The code passages belong to GitHub only when no local folder is set; with repoDir
            // they come from disk and survive the disconnect.
            m_github = GitHubCred{};
            // A running refresh leaves out what is no longer connected by itself.
            drop = !running() &&
                   (m_main->countSource("github") > 0 || (m_opt.repoDir.empty() && m_main->countSource("repo") > 0));
        }
        if (drop) {
            // The writer works outside m_mutex, so state requests are not held up while passages
            // are removed. Both removals become visible together at the commit.
            Index::Writer w(*m_main);
            w.dropSource("github");
            if (m_opt.repoDir.empty())
                w.dropSource("repo");
            w.commit();
            log::info("github disconnected: its passages were removed");
        }
        Reply r;
        r.body = {{"connected", false}};
        return r;
    }
    // connectGitHub locks and may go to the network, so the lock for the reply is taken only
    // afterwards.
    connectGitHub(mode, token);
    std::lock_guard lock(m_mutex);
    Reply r;
    r.body = {{"connected", m_github.connected}};
    return r;
}

// A name missing from the body leaves that key alone, null hands push an empty optional, and a
// string hands it the new key. The reply then tells for both names whether a key is present,
// whichever of them were sent.
Reply Engine::setAiKeys(const Json& body)
{
    Json reply = Json::object();
    for (const char* name : {"openrouter", "brivana"}) {
        if (!body.contains(name))
            continue;
        const Json& v = body[name];
        if (!v.is_null() && !v.is_string())
            throw BadRequest(std::string(name) + " must be a string or null");
        const std::optional<std::string> key = v.is_string() ? std::optional(v.get<std::string>()) : std::nullopt;
        if (!m_ai.push(name, key))
            return error(400, std::string(name) + " is not a key", "key");
    }
    m_ai.reloadKeyring();
    for (const char* name : {"openrouter", "brivana"})
        reply[name] = m_ai.hasKey(name);
    Reply r;
    r.body = reply;
    return r;
}

// Like the other service endpoints, this only translates the body into a ServiceCred. An empty
// token is not an error: setService takes it as a disconnect.
Reply Engine::setNotion(const Json& body)
{
    ServiceCred c;
    c.token = tokenMember(body, "token");
    c.workspace = json::optString(body, "workspace").value_or("");
    return setService("notion", c);
}

Reply Engine::setLinear(const Json& body)
{
    ServiceCred c;
    c.token = tokenMember(body, "token");
    c.workspace = json::optString(body, "workspace").value_or("");
    c.workspaceId = json::optString(body, "workspace_id").value_or("");
    c.muted = json::optStrings(body, "muted_teams");
    return setService("linear", c);
}

// The Drive account is kept in the workspace fields and its muted drives in muted, so setService
// can treat it like the others; indexState hands the name out again as "account".
Reply Engine::setGDrive(const Json& body)
{
    ServiceCred c;
    c.token = tokenMember(body, "token");
    c.workspace = json::optString(body, "account").value_or("");
    c.workspaceId = json::optString(body, "account_id").value_or("");
    c.muted = json::optStrings(body, "muted_drives");
    return setService("gdrive", c);
}

// Connects, updates or disconnects a service by comparing the new credential with the old one.
// Under the lock it works out what must go from the index and whether a refresh is due, and it
// stores the new state; the index write and the start of a job follow once the lock is released.
Reply Engine::setService(const std::string& name, ServiceCred cred)
{
    Reply r;
    const bool connect = !cred.token.empty();
    r.body = {{"connected", connect}};
    std::vector<std::string> newlyMuted;
    bool needRefresh = false;
    bool dropAll = false;
    bool busy = false;
    bool cleared = false;
    {
        std::lock_guard lock(m_mutex);
        busy = running();
        cleared = m_saved.cleared;
        const auto old = m_services.find(name);
        if (!connect) {
            // Either trace of the service is enough: a saved source state without a credential in
            // memory still means there may be passages to remove.
            dropAll = old != m_services.end() || m_saved.sources.count(name) > 0;
            m_services.erase(name);
            m_saved.sources.erase(name);
            saveSaved();
        } else {
            // The two sets show what changed. With {A, B} muted before and {B, C} now, C is newly
            // muted and its passages can be dropped at once, while A is unmuted and has to be
            // fetched again.
            const std::set<std::string> before =
                old != m_services.end() ? std::set<std::string>(old->second.muted.begin(), old->second.muted.end())
                                        : std::set<std::string>();
            const std::set<std::string> after(cred.muted.begin(), cred.muted.end());
            for (const auto& g : after)
                if (!before.count(g))
                    newlyMuted.push_back(g);
            const bool unmuted = std::any_of(before.begin(), before.end(), [&](const auto& g) { return !after.count(g); });
            // Indexing creates an empty state for a service seen for the first time; its empty
            // fetchedAt then makes a refresh due.
            SourceState& st = m_saved.sources[name];
            // This must be worked out before m_services[name] is overwritten below, since old
            // points at the entry that gets replaced.
            const bool tokenChanged = old == m_services.end() || old->second.token != cred.token;
            // Only two known, differing names count as a move to another workspace; a blank on
            // either side proves nothing and keeps the passages.
            const bool workspaceChanged = !st.workspace.empty() && !cred.workspace.empty() && st.workspace != cred.workspace;
            if (workspaceChanged)
                dropAll = true;
            // A new token alone needs no refresh, so a renewed token for the same workspace leaves
            // the index as it is. It does when the old one had been refused, which is why this is
            // read before refused is reset just below.
            needRefresh = st.fetchedAt.empty() || workspaceChanged || unmuted || (tokenChanged && st.refused);
            if (tokenChanged)
                st.refused = false;
            st.workspace = cred.workspace;
            m_services[name] = cred;
            saveSaved();
        }
    }
    // With a refresh running or waiting, this write is left out; runJob looks up the connection
    // and the muted groups again before it writes a source.
    if ((dropAll || !newlyMuted.empty()) && !busy) {
        Index::Writer w(*m_main);
        if (dropAll)
            w.dropSource(name);
        for (const auto& g : newlyMuted)
            w.dropGroup(name, g);
        w.commit();
    }
    log::info(name + (connect ? " connected" : " disconnected") +
              (newlyMuted.empty() ? "" : ", " + std::to_string(newlyMuted.size()) + " muted"));
    // After the user has cleared the data, connecting a service does not fill the index again by
    // itself; an explicit refresh or rebuild does not look at this flag.
    if (connect && needRefresh && !cleared)
        startJob(Job{});
    return r;
}

// Tells whether a source's passages belong in the index right now. A local folder always provides
// "repo", whatever the GitHub login; "github" needs a connected login and a chosen repository;
// other names go by their credential. The caller holds m_mutex.
bool Engine::sourceConnected(const std::string& source) const
{
    if (source == "repo")
        return !m_opt.repoDir.empty() || (m_github.connected && !m_saved.repo.empty());
    if (source == "github")
        return m_github.connected && !m_saved.repo.empty();
    if (source == "slack")
        return m_opt.slack;
    return m_services.count(source) > 0;
}

// --- refresh ---

bool Engine::running() const { return m_busy || m_pending.has_value(); }

// Queues a job for the worker. There is room for one: while a job waits or runs, or the engine is
// stopping, the request is dropped and false returned. Callers must have let go of m_mutex.
bool Engine::startJob(Job job)
{
    std::lock_guard lock(m_mutex);
    if (m_busy || m_pending || m_stopping)
        return false;
    m_pending = job;
    // The outcome of the previous refresh is wiped as soon as a new one is accepted, so a client
    // sees "running" even before the worker wakes.
    m_refresh = RefreshState{};
    m_refresh.state = "running";
    m_cv.notify_all();
    return true;
}

// Body of the worker thread: it sleeps until there is a job or the engine stops, runs the job
// without holding the lock, and turns any standard exception into a "failed" outcome so that one
// bad refresh does not end the thread.
void Engine::worker()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] { return m_stopping || m_pending; });
            if (m_stopping)
                return;
            // Moving from pending to busy under one lock leaves no moment at which running() would
            // be false for an accepted job.
            job = *m_pending;
            m_pending.reset();
            m_busy = true;
        }
        // The outcome a client reads and the readiness for the next job change together,
        // under one lock: a client that reads "done" may at once clear or refresh.
        bool ended = false;
        try {
            ended = runJob(job);
        } catch (const std::exception& e) {
            // Unwinding out of runJob has already released any lock taken there, so locking again
            // here cannot block on itself.
            std::lock_guard lock(m_mutex);
            RefreshState failed;
            failed.state = "failed";
            failed.error = e.what();
            failed.errorKind = "engine";
            failed.finished = true;
            endJob(std::move(failed));
            ended = true;
            log::info(std::string("refresh failed: ") + e.what());
        }
        if (!ended) {
            // Stopped part-way: nothing to report, the engine is going.
            std::lock_guard lock(m_mutex);
            m_busy = false;
        }
        m_cv.notify_all();
        // The callback runs with the lock released, and also after a failed or stopped job.
        if (m_afterJob)
            m_afterJob();
    }
}

// The caller holds m_mutex. The counter lets indexState notice that a job ended while it was
// counting, even if the state looks the same before and after.
void Engine::endJob(RefreshState outcome)
{
    m_refresh = std::move(outcome);
    m_busy = false;
    ++m_busyEnded;
}

// The numbers belong to the step before, so they are reset; until setProgress is called,
// refreshJson leaves the progress out.
void Engine::setStep(const std::string& step)
{
    std::lock_guard lock(m_mutex);
    m_refresh.step = step;
    m_refresh.done = 0;
    m_refresh.total = 0;
    m_refresh.hasProgress = false;
}

void Engine::setProgress(long long done, long long total)
{
    std::lock_guard lock(m_mutex);
    m_refresh.done = done;
    m_refresh.total = total;
    m_refresh.hasProgress = true;
}

// Runs one refresh from fetching to the stored outcome. It returns true after publishing the
// outcome through endJob, and false only when the engine is stopping, in which case the worker
// clears the busy flag.
bool Engine::runJob(Job job)
{
    const auto t0 = std::chrono::steady_clock::now();
    GitHubCred gh;
    std::map<std::string, ServiceCred> services;
    Saved saved;
    {
        // The job plans with copies, so requests may change the credentials meanwhile; whether
        // each source is still wanted is looked up again before it is written.
        std::lock_guard lock(m_mutex);
        gh = m_github;
        services = m_services;
        saved = m_saved;
    }
    const Progress progress = [this](long long d, long long t) { setProgress(d, t); };
    const StopFlag stop = [this] { return m_stopping.load(); };
    const ServiceAddress ghApi{m_opt.githubApi, gh.token};
    // GitHub did not answer who the login is when it was handed over (offline, a spent rate
    // limit): ask again, so the login shows once GitHub answers.
    if (gh.connected && gh.login.empty() && !gh.token.empty()) {
        const auto who = github::whoAmI(ghApi);
        if (who.ok) {
            std::lock_guard lock(m_mutex);
            // Another login may have been handed over while GitHub was answering; the name is
            // stored only if it still belongs to the current token.
            if (m_github.token == gh.token)
                m_github.login = who.login;
        }
    }
    const bool ghRepo = gh.connected && !saved.repo.empty();
    const std::string branch = saved.branch.empty() ? "HEAD" : saved.branch;
    // Filled by the local folder step through its reference capture and saved at the end; it stays
    // empty when the code comes from GitHub.
    std::string signature;

    // A step is the name shown to clients, the source its passages are filed under, and the call
    // that fetches it. The fetches run only in the loop below, one by one, in the order they were
    // added.
    struct Step {
        std::string step, source;
        std::function<FetchResult()> fetch;
    };
    std::vector<Step> plan;
    // Code the index already holds as it is now is neither read nor written again.
    const bool codeIndexed = !job.fresh && !job.switchRepo && m_main->countItems("repo") > 0;
    if (!m_opt.repoDir.empty()) {
        plan.push_back({"repo", "repo", [&] {
                            const GitInfo git = readGitInfo(m_opt.repoDir);
                            // Listed once: the listing gives the signature too. Read file by
                            // file while the passages are prepared.
                            FetchResult listed = streamFolder(m_opt.repoDir, "repo", true, git, nullptr, stop);
                            signature = listed.signature;
                            // Both the listing and the commit must match the last refresh, as the
                            // passages may carry commit data even where no file changed.
                            if (codeIndexed && !signature.empty() && signature == saved.repoSignature &&
                                git.commit == saved.commit) {
                                FetchResult r;
                                r.ok = true;
                                r.unchanged = true;
                                // The commit has to be filled in even for an unchanged folder,
                                // because the end of the job copies it into the saved state.
                                r.commit = git.commit;
                                return r;
                            }
                            return listed;
                        }});
    } else if (ghRepo) {
        plan.push_back({"repo", "repo", [&] {
                            // The last commit is passed along only when the index holds its code
                            // and the job does not ask for a fresh start or another repository;
                            // otherwise an empty string asks for the code without a known state.
                            return github::fetchCode(ghApi, saved.repo, branch, progress, stop,
                                                     codeIndexed ? saved.commit : std::string());
                        }});
    }
    // Items are fetched beside a local folder too, if a login is connected and a repository is
    // chosen.
    if (ghRepo)
        plan.push_back({"sources", "github", [&] { return github::fetchItems(ghApi, saved.repo, progress, stop); }});
    if (auto it = services.find("notion"); it != services.end()) {
        // api lives only inside this block while the step runs later, so the service steps capture
        // by value; the steps above may use references because what they refer to lasts for the
        // whole job.
        const ServiceAddress api{m_opt.notionApi, it->second.token};
        plan.push_back({"notion", "notion", [api, progress, stop] { return notion::fetch(api, progress, stop); }});
    }
    if (auto it = services.find("linear"); it != services.end()) {
        const ServiceAddress api{m_opt.linearApi, it->second.token};
        const auto muted = it->second.muted;
        plan.push_back({"linear", "linear", [=] { return linear::fetch(api, muted, progress, stop); }});
    }
    if (auto it = services.find("gdrive"); it != services.end()) {
        const ServiceAddress api{m_opt.gdriveApi, it->second.token};
        const auto muted = it->second.muted;
        plan.push_back({"gdrive", "gdrive", [=] { return gdrive::fetch(api, muted, progress, stop); }});
    }
    if (m_opt.slack) {
        // The token is read anew for every refresh. If there is none, Slack gets no step, and what
        // the index holds of it is not touched by the write below unless a fresh build drops
        // everything.
        if (auto token = slack::readToken(m_opt.slackFile)) {
            const ServiceAddress api{m_opt.slackApi, *token};
            plan.push_back({"slack", "slack", [=] { return slack::fetch(api, progress, stop); }});
        }
    }

    std::map<std::string, FetchResult> results;
    std::vector<std::string> order;
    for (auto& s : plan) {
        // No writer is open during the fetches, so stopping here leaves the index exactly as it
        // was.
        if (m_stopping)
            return false;
        setStep(s.step);
        FetchResult r = s.fetch();
        log::info("refresh " + s.source + ": " +
                  (!r.ok          ? "failed (" + r.errorKind + ") " + r.error
                   : r.unchanged  ? std::string("unchanged")
                   : r.stream     ? std::to_string(r.count) + " files to read"
                                  : std::to_string(r.docs.size()) + " items"));
        results[s.source] = std::move(r);
        // results is sorted by name, so the order of the plan is kept separately for writing and
        // for the warnings.
        order.push_back(s.source);
    }
    if (m_stopping)
        return false;

    // Preparing the passages: one write transaction, so searches keep seeing the old
    // index until the swap. Each source is brought in line document by document: what is
    // unchanged keeps its passages, a changed document replaces only its own.
    setStep("embed");
    const auto embedStart = std::chrono::steady_clock::now();
    long long total = 0;
    // Only what will be handed over counts. A streamed repository of 120 files, 30 Notion pages
    // and an unchanged Linear give a total of 150.
    for (const auto& [source, r] : results)
        if (r.ok && !r.unchanged)
            total += r.stream ? r.count : (long long)r.docs.size();
    setProgress(0, total);
    long long handled = 0;  // documents, for the progress
    long long embedded = 0; // passages written
    {
        Index::Writer w(*m_main);
        if (job.fresh) {
            // From scratch, but a source that failed to fetch keeps what it had rather
            // than leaving search empty; what is no longer connected goes.
            const bool allFetched =
                std::all_of(results.begin(), results.end(), [](const auto& r) { return r.second.ok; });
            if (allFetched) {
                w.dropAll();
            } else {
                // Sources that were fetched need no drop here; their sync below brings them in
                // line anyway.
                for (const char* source : {"repo", "github", "notion", "linear", "gdrive", "slack"}) {
                    bool connected;
                    {
                        std::lock_guard lock(m_mutex);
                        connected = sourceConnected(source);
                    }
                    if (!connected)
                        w.dropSource(source);
                }
            }
        }
        // The old repository's passages go even if the new one could not be fetched, or search
        // would show them under the new repository's name.
        if (job.switchRepo) {
            w.dropSource("repo");
            w.dropSource("github");
        }
        for (const auto& source : order) {
            FetchResult& r = results[source];
            if (!r.ok) {
                // A repository GitHub no longer shows: its pull requests and issues leave
                // search; its code stays as last fetched.
                if (r.lost && source == "github")
                    w.dropSource("github");
                continue;
            }
            bool still;
            std::set<std::string> muted;
            {
                std::lock_guard lock(m_mutex);
                still = sourceConnected(source);
                // The muted list is read again here because it may have changed since the fetch
                // began with the earlier copy.
                if (auto it = m_services.find(source); it != m_services.end())
                    muted.insert(it->second.muted.begin(), it->second.muted.end());
            }
            if (!still) {
                w.dropSource(source); // disconnected while it was fetched
                continue;
            }
            if (r.unchanged)
                continue;
            auto sync = w.sync(source);
            const long long before = handled;
            auto put = [&](Doc&& d) {
                // A document muted while it was fetched is not handed over, so it goes.
                if (d.group.empty() || !muted.count(d.group))
                    sync.put(std::move(d));
                // Progress is published every 200 documents to keep the locking cheap. setProgress
                // has released the lock again before it is taken here for the passage count.
                if (++handled % 200 == 0) {
                    setProgress(handled, total);
                    std::lock_guard lock(m_mutex);
                    m_refresh.embedded = w.written();
                }
            };
            bool complete = true;
            if (r.stream) {
                // A file the index holds at the same size and time is not read again.
                complete = r.stream(put, [&sync](const std::string& path, long long size, long long time) {
                    return sync.holds(path, size, time);
                });
                // Files without text never reach put. If 30 documents came before and 100 of 120
                // files held text, handled stands at 130 and is set to 150, which agrees with the
                // total.
                handled = before + r.count; // files that held no text count as read
            } else {
                for (auto& d : r.docs)
                    put(std::move(d));
            }
            // This has to come before the test for completeness, or a read broken off by the
            // shutdown would be recorded as a failure of the source.
            if (m_stopping)
                return false; // the writer rolls back
            if (!complete) {
                // What was read is in; what was not keeps its earlier passages.
                r.ok = false;
                r.errorKind = "engine";
                r.error = "not read to the end";
                continue;
            }
            sync.finish();
            const auto& n = sync.counts();
            log::info("refresh " + source + ": " + std::to_string(n.kept) + " unchanged, " + std::to_string(n.changed) +
                      " changed, " + std::to_string(n.added) + " new, " + std::to_string(n.removed) + " removed");
            // The documents are freed source by source to keep memory down; the groups, commit and
            // latest update in the result are still needed below.
            r.docs.clear();
            r.docs.shrink_to_fit();
        }
        setProgress(total, total);
        setStep("swap");
        w.commit();
        embedded = w.written();
    }
    const auto prepared = std::chrono::steady_clock::now();
    m_main->tidy();
    // What the refresh held (fetched documents, prepared passages) goes back to the
    // system rather than staying with the allocator while the engine answers.
    malloc_trim(0);
    log::info("refresh: " + std::to_string(embedded) + " passages written in " +
              std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(prepared - embedStart).count()) +
              " ms, tidied in " +
              std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - prepared).count()) +
              " ms");

    // From here to the end the lock is held, so the saved state, the outcome and the readiness for
    // another job change as one.
    std::lock_guard lock(m_mutex);
    const std::string now = isoNow();
    bool anyOk = false;
    const FetchResult* firstFailure = nullptr;
    std::vector<std::string> warnings;
    // Each warning is given once. When both the code and the items of GitHub fail, both map to
    // "github" and the client gets a single entry.
    auto warn = [&](const std::string& w) {
        if (std::find(warnings.begin(), warnings.end(), w) == warnings.end())
            warnings.push_back(w);
    };
    for (const auto& source : order) {
        const FetchResult& r = results[source];
        SourceState& st = m_saved.sources[source];
        if (r.ok) {
            anyOk = true;
            // An unchanged source is a success too: its time moves forward and earlier errors are
            // cleared.
            st.fetchedAt = now;
            st.lostSince.clear();
            st.refused = false;
            st.errorKind.clear();
            st.groups = r.groups;
            if (source == "gdrive")
                st.initialDone = true;
            if (source == "repo") {
                m_saved.commit = r.commit;
                m_saved.repoSignature = signature;
                // With a local folder, reading the code says nothing about GitHub, so the mark
                // stays as it is.
                if (m_opt.repoDir.empty())
                    m_saved.githubLost = false;
            }
            if (source == "github") {
                m_saved.itemsUpdated = r.latest;
                m_saved.githubLost = false;
            }
        } else {
            // A lost repository is reported as a warning and not as the cause of a failure. If the
            // code and the items are both lost and nothing else was fetched, the outcome is still
            // "done", with "github-lost" among the warnings.
            if (!firstFailure && !r.lost)
                firstFailure = &r;
            st.errorKind = r.errorKind;
            if (r.refused) {
                st.refused = true;
                // Keeps the time of the first refusal through repeated ones; the next success
                // clears it.
                if (st.lostSince.empty())
                    st.lostSince = now;
            }
            if (r.lost) {
                m_saved.githubLost = true;
                warn("github-lost");
            } else {
                warn((source == "repo" && m_opt.repoDir.empty()) ? "github" : source);
            }
        }
    }
    if (anyOk) {
        m_saved.builtAt = builtAtNow();
        // One successful source is enough to lift the cleared mark. A fresh build with nothing
        // connected lifts it as well, without setting a build time.
        m_saved.cleared = false;
    } else if (plan.empty() && job.fresh) {
        m_saved.cleared = false;
    }
    RefreshState outcome;
    outcome.finished = true;
    outcome.embedded = embedded;
    // The refresh as a whole fails only if no source succeeded. One failure among several sources
    // ends as "done" with a warning.
    if (!plan.empty() && !anyOk && firstFailure) {
        outcome.state = "failed";
        outcome.errorKind = firstFailure->errorKind;
        outcome.errorHost = firstFailure->errorHost;
        outcome.errorDetail = firstFailure->errorDetail;
        outcome.error = firstFailure->error;
    } else {
        outcome.state = "done";
        outcome.warnings = warnings;
    }
    saveSaved();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    // The log line has to come before endJob, which moves the outcome away.
    log::info("refresh " + outcome.state + ": " + std::to_string(m_main->count()) + " passages in " +
              std::to_string(ms.count()) + " ms" + (warnings.empty() ? "" : ", " + std::to_string(warnings.size()) + " warnings"));
    endJob(std::move(outcome));
    return true;
}

// Describes m_refresh for clients and leaves out whatever is empty. Step and progress appear only
// while a refresh or clearing is active. The caller holds m_mutex, so the fields belong together.
Json Engine::refreshJson() const
{
    Json j = {{"state", m_refresh.state}};
    const bool active = m_refresh.state == "running" || m_refresh.state == "clearing";
    if (active && !m_refresh.step.empty())
        j["step"] = m_refresh.step;
    if (active && m_refresh.hasProgress)
        j["progress"] = {{"done", m_refresh.done}, {"total", m_refresh.total}};
    if (m_refresh.embedded > 0)
        j["embedded"] = m_refresh.embedded;
    if (!m_refresh.error.empty())
        j["error"] = m_refresh.error;
    if (!m_refresh.errorKind.empty())
        j["error_kind"] = m_refresh.errorKind;
    if (!m_refresh.errorHost.empty())
        j["error_host"] = m_refresh.errorHost;
    if (!m_refresh.errorDetail.empty())
        j["error_detail"] = m_refresh.errorDetail;
    if (m_refresh.finished && !m_refresh.warnings.empty())
        j["warnings"] = m_refresh.warnings;
    // Tells the client whether there is already something to search while the work goes on.
    if (active)
        j["partial"] = m_main->count() > 0;
    return j;
}

// "started" is false if a job was already waiting or running; the state in the reply then
// describes that job.
Reply Engine::refresh()
{
    const bool started = startJob(Job{});
    std::lock_guard lock(m_mutex);
    Reply r;
    r.body = {{"started", started}, {"refresh", refreshJson()}};
    return r;
}

// Without a repo this is a plain refresh, from scratch if fresh is set. With one, it first makes
// that repository and branch the current choice and then queues the job.
Reply Engine::rebuild(const Json& body)
{
    const bool fresh = json::optBool(body, "fresh", false);
    auto repo = json::optString(body, "repo");
    auto branch = json::optString(body, "branch");
    if (repo && !github::validRepoName(*repo))
        throw BadRequest("repo must be owner/name");
    if (branch && !github::validBranchName(*branch))
        throw BadRequest("not a branch name");
    Job job;
    job.fresh = fresh;
    if (repo) {
        GitHubCred gh;
        {
            std::lock_guard lock(m_mutex);
            gh = m_github;
        }
        if (!gh.connected)
            return error(409, "github is not connected", "key");
        std::string chosen = branch.value_or("");
        // Without a branch in the request GitHub is asked for the default one, and HEAD stands in
        // if it gives no answer. This happens before locking, as it goes to the network.
        if (chosen.empty()) {
            auto b = github::branches({m_opt.githubApi, gh.token}, *repo, nullptr);
            chosen = b ? json::str(*b, "default", "HEAD") : "HEAD";
        }
        std::lock_guard lock(m_mutex);
        // The choice must not change under a running refresh, whose end would store the old
        // repository's commit beside the new name.
        if (running()) {
            Reply r;
            r.body = {{"started", false}, {"refresh", refreshJson()}};
            return r;
        }
        // Repository names are compared without case, branches exactly: "Owner/App" against
        // "owner/app" on the same branch is no switch and keeps the index.
        job.switchRepo = lowerRepo(*repo) != lowerRepo(m_saved.repo) || chosen != m_saved.branch;
        m_saved.repo = *repo;
        m_saved.branch = chosen;
        if (job.switchRepo) {
            // These values describe the old repository; left in place, check would compare the new
            // one against them.
            m_saved.commit.clear();
            m_saved.githubLost = false;
            m_saved.itemsUpdated.clear();
        }
        saveSaved();
    }
    const bool started = startJob(job);
    std::lock_guard lock(m_mutex);
    Reply r;
    r.body = {{"started", started}, {"refresh", refreshJson()}};
    return r;
}

// Empties the index on the calling thread, without the worker. Setting m_busy keeps jobs out for
// as long as it takes, and the lock itself is free meanwhile, so clients can read the "clearing"
// state.
Reply Engine::clear()
{
    {
        std::lock_guard lock(m_mutex);
        if (running())
            return error(409, "a refresh is running", "busy");
        m_busy = true; // no refresh may start while the data goes
        m_refresh = RefreshState{};
        m_refresh.state = "clearing";
    }
    try {
        {
            Index::Writer w(*m_main);
            w.dropAll();
            w.commit();
        }
        // Comes after the block above so that the writer is gone before the index is compacted.
        m_main->compact();
    } catch (const std::exception& e) {
        std::lock_guard lock(m_mutex);
        m_busy = false;
        m_refresh = RefreshState{};
        m_cv.notify_all();
        return error(500, std::string("clearing failed: ") + e.what(), "engine");
    }
    {
        std::lock_guard lock(m_mutex);
        // Keeps new connections from filling the index again by themselves until a later refresh
        // succeeds.
        m_saved.cleared = true;
        m_saved.builtAt.clear();
        m_saved.commit.clear();
        m_saved.repoSignature.clear();
        m_saved.itemsUpdated.clear();
        // Credentials, workspace names and groups stay; only the marks of having been fetched go,
        // so check reports the connected services as changed.
        for (auto& [name, st] : m_saved.sources) {
            st.fetchedAt.clear();
            st.initialDone = false;
        }
        saveSaved();
        m_refresh = RefreshState{};
        m_busy = false;
        ++m_busyEnded;
    }
    m_cv.notify_all();
    log::info("search data cleared");
    Reply r;
    r.body = {{"cleared", true}};
    return r;
}

// Asks whether a refresh would find anything new, without fetching or storing. Each source it
// looks at gets its own flag, and "changed" is true if at least one of them is.
Reply Engine::check()
{
    GitHubCred gh;
    std::map<std::string, ServiceCred> services;
    Saved saved;
    {
        std::lock_guard lock(m_mutex);
        gh = m_github;
        services = m_services;
        saved = m_saved;
    }
    Json j = Json::object();
    bool changed = false;
    auto note = [&](const char* key, bool value) {
        j[key] = value;
        changed = changed || value;
    };
    if (!m_opt.repoDir.empty()) {
        note("code", folderSignature(m_opt.repoDir) != saved.repoSignature);
    } else if (gh.connected && !saved.repo.empty()) {
        const ServiceAddress api{m_opt.githubApi, gh.token};
        auto head = github::headCommit(api, saved.repo, saved.branch.empty() ? "HEAD" : saved.branch, nullptr);
        // If GitHub does not answer, the code counts as changed only when no commit was ever
        // saved, so being offline does not report changes by itself.
        note("code", head ? *head != saved.commit : saved.commit.empty());
        auto latest = github::latestItemUpdate(api, saved.repo);
        note("github", latest ? *latest != saved.itemsUpdated : false);
    }
    auto fetched = [&](const std::string& s) {
        auto it = saved.sources.find(s);
        return it == saved.sources.end() ? std::string() : it->second.fetchedAt;
    };
    if (auto it = services.find("notion"); it != services.end()) {
        const std::string at = fetched("notion");
        // A service that was never fetched counts as changed and is not asked at all. One that
        // gives no answer counts as unchanged.
        note("notion", at.empty() || notion::changedSince({m_opt.notionApi, it->second.token}, at).value_or(false));
    }
    if (auto it = services.find("linear"); it != services.end()) {
        const std::string at = fetched("linear");
        note("linear", at.empty() || linear::changedSince({m_opt.linearApi, it->second.token}, at).value_or(false));
    }
    if (auto it = services.find("gdrive"); it != services.end()) {
        const std::string at = fetched("gdrive");
        note("gdrive", at.empty() || gdrive::changedSince({m_opt.gdriveApi, it->second.token}, at).value_or(false));
    }
    j["changed"] = changed;
    Reply r;
    r.body = j;
    return r;
}

Reply Engine::indexState()
{
    // The counts and the refresh's outcome are one snapshot: counts read while a refresh
    // ended would go with its "done" and show the index as it was before (a rebuild "done"
    // with no passages). The counts take a while on a large index, so they are read outside
    // the lock and read again when a refresh or a clearing ended meanwhile.
    long long chunks = 0, files = 0, items = 0, notionPages = 0, linearIssues = 0, gdriveFiles = 0, bytes = 0;
    std::unique_lock lock(m_mutex);
    for (int tries = 0;; ++tries) {
        // If a job ends during the count, the counter differs and the numbers are read again.
        // tries runs from 0 to 3, so after four rounds the last counts are used even if yet
        // another job ended.
        const unsigned long long ended = m_busyEnded;
        lock.unlock();
        chunks = m_main->count();
        files = m_main->countItems("repo");
        items = m_main->countItems("github");
        notionPages = m_main->countItems("notion");
        linearIssues = m_main->countItems("linear");
        gdriveFiles = m_main->countItems("gdrive");
        bytes = m_main->bytes();
        lock.lock();
        if (m_busyEnded == ended || tries == 3)
            break;
    }
    // The loop leaves with the lock held, and it stays held while the reply is put together.
    Json j = {{"chunks", chunks}, {"refresh", refreshJson()}, {"bytes", bytes}, {"model_ready", true},
              {"connected", m_github.connected}, {"cleared", m_saved.cleared}};
    if (!m_saved.commit.empty())
        j["commit"] = m_saved.commit;
    if (!m_saved.builtAt.empty())
        j["built_at"] = m_saved.builtAt;
    // A chosen repository or folder shows its file count even at zero; without one the count
    // appears only if the index still holds files.
    if (!m_opt.repoDir.empty() || !m_saved.repo.empty() || files > 0) {
        j["files"] = files;
        j["symbols_missing"] = 0;
    }
    if (items > 0 || (m_github.connected && !m_saved.repo.empty()))
        j["github_items"] = items;
    if (!m_saved.repo.empty())
        j["repo"] = m_saved.repo;
    if (!m_saved.branch.empty() && !m_saved.repo.empty())
        j["branch"] = m_saved.branch;
    if (!m_github.login.empty())
        j["github_login"] = m_github.login;
    if (m_saved.githubLost)
        j["github_lost"] = true;
    if (m_sample)
        j["sample"] = {{"ready", m_sampleReady.load()}, {"questions", m_sampleQuestions}};
    // Describes one service from its credential and its saved state. The key names are passed in
    // because each service names its items and its owner differently.
    auto info = [&](const std::string& name, const char* countKey, long long count, const char* whoKey) {
        Json s = {{"connected", m_services.count(name) > 0}};
        auto it = m_saved.sources.find(name);
        const auto cred = m_services.find(name);
        if (cred != m_services.end() && !cred->second.workspace.empty())
            s[whoKey] = cred->second.workspace;
        if (it != m_saved.sources.end()) {
            const SourceState& st = it->second;
            if (st.refused)
                s["refused"] = true;
            // The count is given only after a successful fetch, so a client can tell "none found"
            // from "not fetched yet".
            if (!st.fetchedAt.empty()) {
                s["fetched_at"] = st.fetchedAt;
                s[countKey] = count;
            }
            if (name != "notion") {
                if (!st.errorKind.empty())
                    s["error_kind"] = st.errorKind;
                if (!st.lostSince.empty())
                    s["lost_since"] = st.lostSince;
            }
            if (name == "linear" && !st.fetchedAt.empty())
                s["teams"] = st.groups;
            if (name == "gdrive") {
                if (!st.fetchedAt.empty())
                    s["drives"] = st.groups;
                // Turns true with the first successful Drive refresh and goes back to false when
                // the data is cleared.
                s["initial_done"] = st.initialDone;
            }
        }
        return s;
    };
    j["notion"] = info("notion", "pages", notionPages, "workspace");
    j["linear"] = info("linear", "issues", linearIssues, "workspace");
    j["gdrive"] = info("gdrive", "files", gdriveFiles, "account");
    Reply r;
    r.body = j;
    return r;
}

Reply Engine::config()
{
    // A key stored since the last look is reported now, not at the look after.
    m_ai.freshKeyring(std::chrono::seconds(3));
    Json models = {{"stt", m_transcriber->model()}, {"answer", m_ai.settings().answerModel}};
    // The judge model is listed only while there is a route to it, whereas its default is always
    // part of the reply.
    if (m_ai.judgeRoute())
        models["ostrel"] = m_ai.settings().ostrelModel;
    Json defaults = {{"stt", "openai/whisper-1"}, {"answer", "openai/gpt-4o-mini"}, {"ostrel", "ostrel-1"}};
    Reply r;
    r.body = {{"models", models},
              {"model_defaults", defaults},
              {"thresholds", {{"gate", m_opt.gate}, {"show", m_opt.show}}},
              {"threshold_defaults", {{"gate", EngineOptions::defaultGate}, {"show", EngineOptions::defaultShow}}},
              {"keys", m_ai.keysJson()},
              {"log_text", log::textEnabled()}};
    return r;
}

// --- listings ---

Reply Engine::githubRepos()
{
    // Copied out so that the lock is free while GitHub answers. A missing login gives 409 and a
    // failed request 502, which lets the client tell "connect first" from "try later".
    GitHubCred gh;
    {
        std::lock_guard lock(m_mutex);
        gh = m_github;
    }
    if (!gh.connected)
        return error(409, "github is not connected", "key");
    ServiceFailure failure;
    auto j = github::repos({m_opt.githubApi, gh.token}, &failure);
    if (!j) {
        log::info("github did not list the repositories: " + failure.line);
        return error(502, "github did not list the repositories", failure);
    }
    Reply r;
    r.body = *j;
    return r;
}

Reply Engine::githubBranches(const std::string& repo)
{
    // The name is checked before it becomes part of a request, and a bad one is the caller's error
    // whether or not GitHub is connected.
    if (!github::validRepoName(repo))
        throw BadRequest("repo must be owner/name");
    GitHubCred gh;
    {
        std::lock_guard lock(m_mutex);
        gh = m_github;
    }
    if (!gh.connected)
        return error(409, "github is not connected", "key");
    ServiceFailure failure;
    auto j = github::branches({m_opt.githubApi, gh.token}, repo, &failure);
    if (!j) {
        log::info("github did not list the branches: " + failure.line);
        return error(502, "github did not list the branches", failure);
    }
    Reply r;
    r.body = *j;
    return r;
}

// The groups of a connected service (drives, teams) with how many items of each the
// index holds, for the user to choose which to leave out.
Reply Engine::serviceGroups(const ServiceGroups& what)
{
    std::string token;
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_services.find(what.service); it != m_services.end())
            token = it->second.token;
    }
    // A service without a credential leaves the token empty, so this one test covers it.
    if (token.empty())
        return error(409, what.label + " is not connected", "key");
    ServiceFailure failure;
    auto list = what.list({what.api, token}, &failure);
    if (!list) {
        log::info(what.label + " did not list the " + what.groups + ": " + failure.line);
        return error(502, what.label + " did not list the " + what.groups, failure);
    }
    const auto counts = m_main->countGroups(what.service);
    Json groups = Json::array();
    for (const Json& g : *list) {
        const std::string id = json::str(g, "id");
        const auto it = counts.find(id);
        // Groups the index knows nothing of get 0, so a muted or new one is still listed. For
        // Linear an entry has the keys id, name and issues.
        groups.push_back({{"id", id}, {"name", json::str(g, "name")}, {what.items, it == counts.end() ? 0 : it->second}});
    }
    Reply r;
    r.body = {{what.groups, groups}};
    return r;
}

Reply Engine::gdriveDrives()
{
    // The last two values become key names in the reply: the list is called "drives" and each
    // entry's count "files".
    return serviceGroups({"gdrive", "google drive", m_opt.gdriveApi, &gdrive::drives, "drives", "files"});
}

Reply Engine::linearTeams()
{
    return serviceGroups({"linear", "linear", m_opt.linearApi, &linear::teams, "teams", "issues"});
}

} // namespace velmo::engine
