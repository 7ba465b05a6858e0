/*
 * Handles the meeting requests and looks after the engine's setup, saved state and threads. The
 * constructor opens the indexes and loads the saved state, start() launches the threads, and the
 * destructor stops and joins them. A meeting begins with newSession(); each clip given to hear()
 * is transcribed, assigned to a voice, perhaps joined to the sentence before, and scored, and
 * cards() then searches with the utterance stored there. ask(), answer() and ledger() need no
 * session. Each session has its own mutex, separate from m_mutex, and it is released around index
 * searches and AI calls so that a slow one does not block the session.
 */
#include "Engine.h"

#include "Answers.h"
#include "Judge.h"
#include "Log.h"
#include "RegularFile.h"
#include "ReplacingWrite.h"
#include "Text.h"
#include "Wav.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>

namespace fs = std::filesystem;

namespace velmo::engine {

namespace {

// The engine's own state and the practice questions are a few kilobytes; a larger file is
// none that belongs there.
constexpr std::uintmax_t kMaxStateBytes = 4 * 1024 * 1024;
constexpr std::uintmax_t kMaxQuestionsBytes = 4 * 1024 * 1024;

Reply notFoundSession() { return error(404, "unknown session"); }

// Rounds to two decimals for replies, so 0.126 goes out as 0.13. Thresholds are compared with the
// unrounded values.
double round2(double v) { return std::round(v * 100.0) / 100.0; }

std::string fmt2(double v)
{
    // snprintf is given the buffer's size, so a longer number would be cut short, not written past
    // the end.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Tells hear() whether a later piece may still continue this text. Blank text counts as ended, so
// nothing is joined to it.
bool endsSentence(const std::string& t)
{
    const std::string s = text::trim(t);
    if (s.empty())
        return true;
    const char c = s.back();
    // The full-width marks take several bytes in UTF-8, so they are compared as strings; the last
    // char alone holds only part of one.
    return c == '.' || c == '?' || c == '!' || text::endsWith(s, "。") || text::endsWith(s, "？");
}

} // namespace

// --- construction and persistence ---

Engine::Engine(EngineOptions options, AiAccess::Settings ai) : m_opt(std::move(options)), m_ai(std::move(ai))
{
    std::optional<Script> script;
    if (!m_opt.scriptFile.empty()) {
        try {
            script = Script::load(m_opt.scriptFile);
            log::info("transcripts come from the script " + m_opt.scriptFile + " (" + std::to_string(script->size()) +
                      " replies)");
        } catch (const BadRequest& e) {
            // A script that fails to load does not stop the engine: the optional stays empty and
            // the transcriber is made without one.
            log::info(std::string("script not used: ") + e.what());
        }
    }
    m_transcriber = std::make_unique<Transcriber>(m_ai, std::move(script), m_opt.sttLanguage);
    std::error_code ec;
    // A folder made here is the user's alone; one that was there (in a data folder the user
    // named, it may be the user's own) keeps its mode: the files written into it are private.
    for (const std::string& dir : {m_opt.indexDir, m_opt.dataDir})
        if (fs::create_directories(dir, ec))
            fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    // What a write cut off by a kill left of the engine's own files, and only that.
    for (const auto& [dir, file] : {std::pair{m_opt.dataDir, "state.json"}, std::pair{m_opt.indexDir, "sample.signature"}})
        for (const std::string& name : replacingWrite::removeLeftovers(dir, {file}))
            log::info("unfinished save removed: " + name);
    m_main = std::make_unique<Index>((fs::path(m_opt.indexDir) / "main.db").string());
    // Without a sample folder there is no practice index: m_sample stays null, start() launches no
    // sample thread, and indexFor(true) returns null.
    if (!m_opt.sampleDir.empty())
        m_sample = std::make_unique<Index>((fs::path(m_opt.indexDir) / "sample.db").string());
    if (m_sample && !m_sample->setAside().empty())
        log::info("practice index set aside (" + m_sample->setAside() + "); it is built again");
    // Loaded before the check of the main index below, which may have to clear parts of what was
    // read here.
    loadSaved();
    if (!m_main->setAside().empty())
        log::info("search index set aside (" + m_main->setAside() + "); the next refresh builds it again");
    if (m_main->recreated() || !m_main->setAside().empty()) {
        // The index was dropped for a new layout or set aside: nothing counts as fetched
        // any more, so the app's next look finds it stale and refreshes it whole.
        if (m_main->recreated())
            log::info("search index of an older layout dropped; the next refresh builds it again");
        // Only the marks of what was fetched are cleared. The chosen repo and branch, the
        // workspaces and the other flags stay, so the next refresh knows what to fetch.
        m_saved.builtAt.clear();
        m_saved.commit.clear();
        m_saved.repoSignature.clear();
        m_saved.itemsUpdated.clear();
        for (auto& [name, st] : m_saved.sources)
            st.fetchedAt.clear();
        // Called without m_mutex, which is fine here: no thread exists before start(), so nothing
        // else can touch m_saved.
        saveSaved();
    }
    m_github.mode = m_opt.githubMode;
}

// The threads use members of this object, so all three must be joined before any member is
// destroyed. shutdown(0) only raises the stop flag and wakes waiters; the joins do the waiting,
// for as long as a thread needs to notice.
Engine::~Engine()
{
    shutdown(0);
    for (std::thread* t : {&m_worker, &m_sampleThread, &m_githubThread})
        if (t->joinable())
            t->join();
}

// Fills m_saved from state.json. When the file cannot be read or is not a JSON object, m_saved
// keeps its defaults and the engine starts as if nothing had been saved.
void Engine::loadSaved()
{
    std::string why;
    const std::optional<std::string> data =
        regularFile::read(fs::path(m_opt.dataDir) / "state.json", kMaxStateBytes, &why, regularFile::Links::refuse);
    if (!data) {
        if (!why.empty())
            log::info("data/state.json unreadable (" + why + "): starting from an empty state");
        return;
    }
    // Parsing with exceptions off gives a discarded value for broken JSON. That is no object
    // either, so the one check below covers both broken text and a wrong top-level type.
    const Json j = Json::parse(*data, nullptr, false);
    if (!j.is_object()) {
        log::info("data/state.json unreadable: starting from an empty state");
        return;
    }
    m_saved.repo = json::str(j, "repo");
    m_saved.branch = json::str(j, "branch");
    m_saved.commit = json::str(j, "commit");
    m_saved.builtAt = json::str(j, "built_at");
    m_saved.repoSignature = json::str(j, "repo_signature");
    m_saved.itemsUpdated = json::str(j, "items_updated");
    m_saved.cleared = json::flag(j, "cleared");
    m_saved.githubLost = json::flag(j, "github_lost");
    if (j.contains("sources") && j["sources"].is_object())
        for (const auto& [name, s] : j["sources"].items()) {
            SourceState st;
            st.fetchedAt = json::str(s, "fetched_at");
            st.lostSince = json::str(s, "lost_since");
            st.workspace = json::str(s, "workspace");
            st.errorKind = json::str(s, "error_kind");
            st.refused = json::flag(s, "refused");
            st.initialDone = json::flag(s, "initial_done");
            st.groups = json::num(s, "groups");
            m_saved.sources[name] = st;
        }
    // The name comes from a file that may have been edited or damaged, so it is checked again
    // here. A name that fails counts as no repo chosen.
    if (!github::validRepoName(m_saved.repo))
        m_saved.repo.clear();
}

// Writes the whole of m_saved, with the same keys loadSaved() reads; a new field has to be added
// in both. A failed write is logged only, and the state in memory stays in force.
void Engine::saveSaved()
{
    Json j = {{"repo", m_saved.repo},       {"branch", m_saved.branch},
              {"commit", m_saved.commit},   {"built_at", m_saved.builtAt},
              {"repo_signature", m_saved.repoSignature},
              {"items_updated", m_saved.itemsUpdated},
              {"cleared", m_saved.cleared}, {"github_lost", m_saved.githubLost},
              {"sources", Json::object()}};
    for (const auto& [name, s] : m_saved.sources)
        j["sources"][name] = {{"fetched_at", s.fetchedAt}, {"lost_since", s.lostSince}, {"workspace", s.workspace},
                              {"error_kind", s.errorKind}, {"refused", s.refused}, {"initial_done", s.initialDone},
                              {"groups", s.groups}};
    if (const std::string failed = replacingWrite::write(m_opt.dataDir, "state.json", j.dump(2)); !failed.empty())
        log::info("data/state.json not written: " + failed);
}

// Call once, after the constructor and after setAfterJob(). The sample is indexed and GitHub
// connected on threads of their own, so neither holds up the start.
void Engine::start()
{
    m_worker = std::thread([this] { worker(); });
    if (m_sample)
        m_sampleThread = std::thread([this] { buildSample(); });
    m_ai.reloadKeyring();
    const std::string mode = m_opt.githubMode;
    // Mode "token" without a token starts no connection; mode "gh" needs none from the options.
    if (mode == "gh" || (mode == "token" && !m_opt.githubToken.empty()))
        m_githubThread = std::thread([this, mode] { connectGitHub(mode, m_opt.githubToken); });
}

// Raises the stop flag, wakes the waiting threads and gives a running job up to graceMs to end. It
// returns after that time even if the job still runs, and joins nothing; the destructor does that.
void Engine::shutdown(int graceMs)
{
    m_stopping = true;
    m_cv.notify_all();
    std::unique_lock lock(m_mutex);
    m_cv.wait_for(lock, std::chrono::milliseconds(graceMs), [this] { return !m_busy; });
}

// Polls every 10 ms, since readiness is an atomic flag with no condition variable behind it. When
// the sample ends up empty the flag stays false, and the call takes the full time before returning
// false.
bool Engine::waitForSample(int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!m_sampleReady && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return m_sampleReady;
}

bool Engine::waitForIdle(int ms)
{
    std::unique_lock lock(m_mutex);
    // A job that is queued but not yet taken also counts as work, so the wait does not end between
    // the request and its start.
    return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_busy && !m_pending; });
}

// Runs on the sample thread. It indexes the practice folder again only when its signature differs
// from the saved one or the index is empty, then loads the practice questions, and raises
// m_sampleReady last.
void Engine::buildSample()
{
    const std::string sig = folderSignature(m_opt.sampleDir);
    const fs::path sigFile = fs::path(m_opt.indexDir) / "sample.signature";
    std::string old = regularFile::readHead(sigFile, 4096, nullptr, regularFile::Links::refuse).value_or(std::string());
    // The signature is saved with a line end, which has to go before the comparison. Without a
    // line end, find() gives npos and substr() keeps the whole text.
    old = old.substr(0, old.find('\n'));
    try {
        if (sig.empty()) {
            log::info("sample folder not found: " + m_opt.sampleDir);
        } else if (sig != old || m_sample->count() == 0) {
            const auto t0 = std::chrono::steady_clock::now();
            // The stop flag is handed in so that reading a large folder can be given up when the
            // engine shuts down.
            FetchResult r = readFolder(m_opt.sampleDir, "sample", true, GitInfo{}, nullptr,
                                       [this] { return m_stopping.load(); });
            if (r.ok) {
                Index::Writer w(*m_sample);
                // The old passages are dropped and the new ones added through one writer, with a
                // single commit at the end.
                w.dropAll();
                for (const auto& d : r.docs)
                    if (d.path != "questions.json") // the practice questions, not practice data
                        w.add(d);
                w.commit();
                // Written beside and moved over, so that whatever sits under the name
                // (a FIFO would hold a plain open for ever) is replaced, never opened.
                replacingWrite::write(m_opt.indexDir, "sample.signature", sig + "\n");
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
                log::info("sample indexed: " + std::to_string(r.docs.size()) + " files, " +
                          std::to_string(m_sample->count()) + " passages in " + std::to_string(ms.count()) + " ms");
            }
        }
    } catch (const std::exception& e) {
        log::info(std::string("sample not indexed: ") + e.what());
    }
    // Example questions the app offers for practice: questions.json beside the files.
    Json questions = Json::array();
    std::string why;
    const std::optional<std::string> data =
        regularFile::read(fs::path(m_opt.sampleDir) / "questions.json", kMaxQuestionsBytes, &why);
    if (!data && !why.empty())
        log::info("practice questions skipped: questions.json (" + why + ")");
    if (data) {
        Json j = Json::parse(*data, nullptr, false);
        // Two layouts are accepted: a bare list, or an object with the list under "questions".
        // Anything else gives no questions.
        if (j.is_object())
            j = j.value("questions", Json::array());
        if (j.is_array())
            for (const Json& q : j) {
                if (q.is_string()) {
                    // A plain string becomes a question with use "ask". An object keeps its own
                    // use when that is a string and otherwise goes out without one; entries with
                    // no text string are passed over.
                    questions.push_back({{"text", q.get<std::string>()}, {"use", "ask"}});
                } else if (q.is_object() && q.contains("text") && q["text"].is_string()) {
                    Json item = {{"text", q["text"]}};
                    if (q.contains("use") && q["use"].is_string())
                        item["use"] = q["use"];
                    questions.push_back(item);
                }
            }
    }
    {
        std::lock_guard lock(m_mutex);
        m_sampleQuestions = questions;
    }
    // Set after the questions are stored, so whoever sees the flag can also read them. It depends
    // on the index holding passages, not on this run: an unchanged sample from an earlier run is
    // ready too.
    m_sampleReady = m_sample && m_sample->count() > 0;
}

// Gives null when the sample is asked for but no sample folder was configured, so callers have to
// check before searching.
Index* Engine::indexFor(bool sample) const { return sample ? m_sample.get() : m_main.get(); }

// --- cards ---

Json Engine::card(const Hit& h, bool repeat) const
{
    const auto& c = h.chunk;
    Json j = {{"id", "c" + std::to_string(c.id)},
              {"path", c.path},
              {"kind", c.kind},
              {"line_start", h.lineStart},
              {"line_end", h.lineEnd},
              {"title", c.title},
              {"snippet", h.snippet},
              {"score", round2(h.score)},
              {"chunk", c.id}};
    if (c.source != "sample")
        j["source"] = c.source;
    if (!c.byline.empty())
        j["byline"] = c.byline;
    if (!c.url.empty())
        j["url"] = c.url;
    if (!c.githubUrl.empty())
        j["github_url"] = c.githubUrl + "#L" + std::to_string(h.lineStart) + "-L" + std::to_string(h.lineEnd);
    if (!c.localPath.empty())
        j["local_path"] = c.localPath;
    if (repeat)
        j["repeat"] = true;
    return j;
}

// Hits must come best first, as the first one's score decides for the whole reply. The cards are
// included even when "shown" is false, and "low_confidence" tells weak hits from none at all. With
// show at 0.4, a best score of 0.35 gives shown false and low_confidence true; no hits give false
// for both.
Json Engine::cardsReply(const std::vector<Hit>& hits, bool withBest, const std::set<long long>* shown) const
{
    Json cards = Json::array();
    for (const auto& h : hits)
        cards.push_back(card(h, shown && shown->count(h.chunk.id)));
    const double best = hits.empty() ? 0.0 : hits.front().score;
    const bool show = !hits.empty() && best >= m_opt.show;
    Json j = {{"cards", cards}, {"shown", show}, {"low_confidence", !hits.empty() && !show}};
    // Rounded for the reply only. With show at 0.4, a best score of 0.396 goes out as 0.4 while
    // "shown" is still false.
    if (withBest)
        j["best_p"] = round2(best);
    return j;
}

// --- meeting endpoints ---

namespace {

// A question is a sentence or a few; a longer text is cut before it is searched or sent
// to the AI service.
constexpr size_t kQuestionMax = 2000;

std::string questionText(const Json& body) { return text::clip(json::needString(body, "text"), kQuestionMax); }

std::vector<std::string> contextLines(const Json& body)
{
    auto lines = json::optStrings(body, "context");
    for (auto& l : lines)
        l = text::clip(l, kQuestionMax);
    return lines;
}

// A voice print as the engine makes them: kVoiceDims finite numbers.
std::vector<float> voiceVector(const Json& item)
{
    // The key is looked up only after contains(), because indexing a const Json with a missing key
    // is not allowed.
    const Json* v = item.is_object() && item.contains("vector") ? &item["vector"] : nullptr;
    if (!v || !v->is_array() || v->size() != size_t(kVoiceDims))
        throw BadRequest("vector must be a list of " + std::to_string(kVoiceDims) + " numbers");
    std::vector<float> out;
    out.reserve(v->size());
    for (const Json& x : *v) {
        // Checked as a double: a number beyond the float range has no float value.
        const double d = x.is_number() ? x.get<double>() : std::nan("");
        if (!std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max()))
            throw BadRequest("vector must hold finite numbers");
        out.push_back(float(d));
    }
    return out;
}

} // namespace

// Searches for a typed question without a session, so nothing is remembered and no card is marked
// as a repeat. A blank question, or a sample request with no practice index, gives an empty list,
// not an error.
Reply Engine::ask(const Json& body)
{
    const std::string question = questionText(body);
    const auto context = contextLines(body);
    const bool sample = json::optBool(body, "sample", false);
    Index* index = indexFor(sample);
    std::vector<Hit> hits;
    if (index && !text::trim(question).empty()) {
        SearchOptions o;
        o.limit = 5;
        // Only the last two context lines go into the search: of five lines, the fourth and fifth.
        // With two or fewer, all are used.
        o.extraText.assign(context.size() > 2 ? context.end() - 2 : context.begin(), context.end());
        hits = index->search(question, o);
    }
    Reply r;
    r.body = cardsReply(hits, true, nullptr);
    // What was said goes into the log only when text logging is on; otherwise just the counts and
    // the score are written.
    if (log::textEnabled())
        log::info("ask \"" + question + "\": " + std::to_string(hits.size()) + " cards, best " +
                  fmt2(hits.empty() ? 0 : hits[0].score));
    else
        log::info("ask: " + std::to_string(hits.size()) + " cards, best " + fmt2(hits.empty() ? 0 : hits[0].score));
    return r;
}

// Writes an answer from passages the app names by id, usually those of cards it was given. Ids
// past the eighth are dropped to limit what goes into the answer.
Reply Engine::answer(const Json& body)
{
    const std::string question = questionText(body);
    const auto context = contextLines(body);
    auto ids = json::optInts(body, "chunk_ids");
    const bool sample = json::optBool(body, "sample", false);
    if (ids.size() > 8)
        ids.resize(8);
    Index* index = indexFor(sample);
    std::vector<ChunkRow> chunks;
    if (index)
        chunks = index->chunks(ids);
    // A newly stored key is looked for only when there are passages to write from and no chat
    // route yet, so other requests do not pay for the lookup.
    if (!chunks.empty() && !m_ai.chatRoute())
        m_ai.freshKeyring(std::chrono::seconds(2));
    const AnswerReply a = writeAnswer(m_ai, question, context, chunks);
    log::info("answer: " + std::to_string(chunks.size()) + " passages, cited " + std::to_string(a.cited.size()) +
              (a.extractive ? ", from the passages" : "") + (a.dropped ? ", dropped " + *a.dropped : ""));
    Reply r;
    r.body = a.toJson();
    if (a.errorKind && *a.errorKind == "key")
        r.body["key_state"] = m_ai.keyState("openrouter");
    return r;
}

// Opens a session, optionally with remembered people and voices from an earlier one. Everything in
// the body is read and checked before the session is created, so a bad request leaves no
// half-filled session behind.
Reply Engine::newSession(const Json& body)
{
    const bool sample = json::optBool(body, "sample", false);
    const bool gateEmpty = json::optBool(body, "gate_empty", false);
    std::vector<RememberedPerson> people;
    if (body.contains("people") && !body["people"].is_null()) {
        if (!body["people"].is_array())
            throw BadRequest("people must be a list");
        for (const Json& p : body["people"])
            people.push_back({json::needString(p, "id"), voiceVector(p)});
    }
    std::vector<SessionVoice> restore;
    if (body.contains("restore") && !body["restore"].is_null()) {
        if (!body["restore"].is_array())
            throw BadRequest("restore must be a list");
        for (const Json& v : body["restore"]) {
            SessionVoice voice;
            voice.key = json::needString(v, "voice");
            voice.channel = json::optString(v, "channel").value_or("mixed");
            voice.restoredVector = voiceVector(v);
            // Brought to normal form here, since the vector comes from the request and may have
            // any length.
            normalize(voice.restoredVector);
            if (!v.contains("seconds") || !v["seconds"].is_number())
                throw BadRequest("seconds must be a number");
            // Negative durations count as zero.
            voice.restoredSeconds = std::max(0.0, v["seconds"].get<double>());
            voice.person = json::optString(v, "person");
            restore.push_back(std::move(voice));
        }
    }
    const long long after = json::optInt(body, "after").value_or(0);
    auto s = m_sessions.create(sample, gateEmpty);
    {
        std::lock_guard lock(s->mutex);
        s->people = std::move(people);
        // Clamped while still a long long, so that a huge number cannot wrap when it is narrowed
        // to int.
        s->lastNumber = int(std::clamp<long long>(after, 0, 1000000));
        for (auto& v : restore) {
            SessionVoice& added = s->ensureVoice(v.key, v.channel);
            added.restoredVector = v.restoredVector;
            added.restoredSeconds = v.restoredSeconds;
            added.person = v.person;
        }
    }
    log::info("session " + s->id + " opened (" + std::to_string(s->people.size()) + " people, " +
              std::to_string(restore.size()) + " voices restored" + (sample ? ", sample" : "") + ")");
    Reply r;
    r.body = {{"session_id", s->id}};
    return r;
}

// Takes one clip from audio to stored utterance. The clip is transcribed and, where needed, scored
// by the model before the session lock is taken for good; voice, joining and the final decision
// then happen under that one lock, so two clips of a session cannot mix their changes.
Reply Engine::hear(const std::string& sessionId, const std::string& wav, const std::string& gapHeader,
                   const std::string& speakerHeader)
{
    auto s = m_sessions.find(sessionId);
    if (!s)
        return notFoundSession();
    std::string why;
    const auto audio = readWav(wav, &why);
    if (!audio)
        return error(400, "unreadable audio: " + why);
    long long gapMs = -1;
    // Only digits, and at most eleven of them, are accepted, so atoll cannot overflow. Any other
    // header leaves -1, an unknown gap, which never joins by pause.
    if (!gapHeader.empty() && gapHeader.size() < 12 && gapHeader.find_first_not_of("0123456789") == std::string::npos)
        gapMs = std::atoll(gapHeader.c_str());
    const std::string channel = (speakerHeader == "me" || speakerHeader == "them") ? speakerHeader : "mixed";

    Reply r;
    // Clips under 0.2 seconds are not transcribed and take no utterance number.
    if (audio->seconds() < 0.2) {
        r.body = {{"text", ""}, {"fired", false}, {"skipped", "short"}};
        return r;
    }
    const VoiceFeatures features = voiceFeatures(*audio);
    // Without a route a key stored meanwhile is looked for, at most every ten seconds.
    if (!m_ai.sttRoute())
        m_ai.freshKeyring(std::chrono::seconds(2), std::chrono::seconds(10));
    Transcript t = m_transcriber->transcribe(wav, audio->seconds());
    const std::string textIn = text::trim(t.text);
    // Nothing was heard: the reply goes out before the session is changed, so no utterance is
    // stored. A transcript marked as skipped goes on even without text.
    if (textIn.empty() && !t.skipped) {
        r.body = {{"text", ""}, {"fired", false}};
        if (!t.error.empty())
            r.body["error"] = t.error;
        if (!t.errorKind.empty())
            r.body["error_kind"] = t.errorKind;
        if (!t.errorHost.empty())
            r.body["error_host"] = t.errorHost;
        if (!t.errorDetail.empty())
            r.body["error_detail"] = t.errorDetail;
        if (t.errorKind == "key")
            r.body["key_state"] = m_ai.keyState("openrouter");
        // Called silence only when the transcriber reported no failure, so the app can tell a
        // quiet room from a service that did not answer.
        if (t.error.empty() && t.errorKind.empty())
            r.body["skipped"] = "silence";
        if (!t.errorKind.empty())
            log::info("heard " + sessionId + ": no text (" + t.errorKind + ")");
        return r;
    }

    Index* index = indexFor(s->sample);
    const bool searchable = index && index->count() > 0;
    std::optional<Judgement> scored;
    // The model is asked only when the transcript brings neither a lookup score nor a decision of
    // its own. The lock is held just long enough to copy the previous text, not during the call to
    // the service.
    if (!t.pLookup && !t.fired) {
        std::string before;
        {
            std::lock_guard lock(s->mutex);
            for (auto it = s->utterances.rbegin(); it != s->utterances.rend(); ++it)
                if (!it->mergedAway) {
                    before = it->text;
                    break;
                }
        }
        scored = modelJudge(textIn, before);
    }
    std::lock_guard lock(s->mutex);
    SessionUtterance u;
    u.id = std::to_string(s->nextUtterance++);
    u.channel = channel;
    u.print = features.vector;
    u.seconds = features.voicedSeconds;
    // A voice named by the transcript wins; otherwise the clip's features are matched to a voice
    // of the session.
    if (t.voice && !t.voice->empty())
        u.voice = s->ensureVoice(*t.voice, channel).key;
    else
        u.voice = s->assignVoice(features.vector, features.voicedSeconds, channel, m_opt.voice);

    // Joining: a short pause inside an unfinished sentence of the same voice.
    std::string merged;
    std::string fullText = textIn;
    // The latest utterance still standing. Those already joined into a later one are passed over,
    // since their text lives on there.
    SessionUtterance* prev = nullptr;
    for (auto it = s->utterances.rbegin(); it != s->utterances.rend(); ++it)
        if (!it->mergedAway) {
            prev = &*it;
            break;
        }
    // A scripted transcript decides joining itself, by "prev" or an utterance id; the pause rule
    // is not applied to it.
    if (t.scripted) {
        if (t.mergedFrom) {
            SessionUtterance* target = *t.mergedFrom == "prev" ? prev : s->utterance(*t.mergedFrom);
            if (target)
                merged = target->id;
        }
    } else if (prev && gapMs >= 0 && gapMs < m_opt.mergeGapMs && prev->voice == u.voice && !prev->fired &&
               !endsSentence(prev->text)) {
        merged = prev->id;
    }
    if (!merged.empty()) {
        SessionUtterance* target = s->utterance(merged);
        // The joined text goes into the new utterance under its own id. The old one stays in the
        // list with its text, only marked, and the reply names it in "merged_from" so the app can
        // replace it.
        fullText = text::trim(target->text + " " + textIn);
        target->mergedAway = true;
    }
    u.text = fullText;

    // The model scored this clip alone, so its scores do not fit a joined sentence; the full text
    // is then judged by the phrase rules.
    const Judgement j = scored && merged.empty() ? *scored : judge(fullText);
    const double pLookup = t.pLookup.value_or(j.pLookup);
    const double pEnd = t.pEnd.value_or(j.pEnd);
    const bool skipped = t.skipped.has_value();
    // A decision in the transcript wins over the scores. Otherwise a question fires only if there
    // is something to search, unless the session was opened with gate_empty.
    const bool fired = t.fired.value_or(!skipped && pLookup >= m_opt.gate && (searchable || s->gateEmpty));
    // An utterance that fired does not count as the meeting's end by score, however high pEnd is.
    const bool ending = t.ending.value_or(!fired && pEnd >= m_opt.endThreshold);
    u.fired = fired;
    s->utterances.push_back(u);
    // Run after the utterance is stored and before the person is read below, so that a link made
    // now can already appear in this reply.
    s->linkPeople(m_opt.voice);

    Json body = {{"utterance_id", u.id}, {"text", fullText}, {"fired", fired}, {"p_lookup", round2(pLookup)},
                 {"p_end", round2(pEnd)},  {"ending", ending},  {"voice", u.voice}};
    const SessionVoice* v = s->voice(u.voice);
    if (t.person)
        body["person"] = *t.person;
    else if (v && v->person)
        body["person"] = *v->person;
    Json words = Json::array();
    for (const auto& w : t.words)
        words.push_back({{"text", w.text}, {"start", round2(w.start)}, {"end", round2(w.end)}});
    body["words"] = words;
    if (skipped)
        body["skipped"] = *t.skipped;
    if (!merged.empty())
        body["merged_from"] = merged;
    if (!t.error.empty())
        body["error"] = t.error;
    if (!t.errorKind.empty())
        body["error_kind"] = t.errorKind;
    if (!t.errorHost.empty())
        body["error_host"] = t.errorHost;
    if (!t.errorDetail.empty())
        body["error_detail"] = t.errorDetail;
    if (t.errorKind == "key")
        body["key_state"] = m_ai.keyState("openrouter");
    std::string line = "heard " + sessionId + "/" + u.id + " (" + channel + " " + u.voice + "): fired " +
                       (fired ? "true" : "false") + " p " + fmt2(pLookup) + " end " + fmt2(pEnd) +
                       (merged.empty() ? "" : " joined " + merged);
    if (log::textEnabled())
        line += " \"" + fullText + "\"";
    log::info(line);
    r.body = body;
    return r;
}

// Asks the model for both scores, or returns nothing so that the caller falls back to judge(). It
// runs without a session lock, and the quiet time after a failure is shared by all sessions.
std::optional<Judgement> Engine::modelJudge(const std::string& textIn, const std::string& before)
{
    const auto route = m_ai.judgeRoute();
    if (!route)
        return std::nullopt;
    // Steady time, so a change of the computer's clock can neither stretch nor cut the quiet time.
    const long long now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (now < m_judgeQuietUntil)
        return std::nullopt;
    const std::string system =
        "You score one utterance of a meeting. Reply with one JSON object only: {\"p_lookup\": a number from 0 to 1, "
        "\"p_end\": a number from 0 to 1}. p_lookup is how likely the speaker asks something that the team's "
        "documents, code, tickets or chats could answer. p_end is how likely the utterance closes the meeting.";
    const std::string user = (before.empty() ? std::string() : "Said before: " + before + "\n") + "Utterance: " + textIn;
    const Json messages = Json::array({{{"role", "system"}, {"content", system}}, {{"role", "user"}, {"content", user}}});
    const auto res = m_ai.chat(*route, messages, 4, true);
    std::optional<Judgement> out;
    if (res.ok) {
        // Models may wrap the object in other words, so only the part from the first brace to the
        // last is parsed. Missing braces, or a closing one before the opening one, leave a null
        // value that fails the check below.
        const size_t a = res.body.find('{'), b = res.body.rfind('}');
        const Json j = a != std::string::npos && b != std::string::npos && b > a
                           ? Json::parse(res.body.substr(a, b - a + 1), nullptr, false)
                           : Json();
        if (j.is_object() && j.contains("p_lookup") && j["p_lookup"].is_number()) {
            Judgement g;
            // Kept within 0 to 1, so a reply of 1.3 counts as 1. p_lookup is required; a missing
            // p_end is filled in by the phrase rules without giving up the model's other score.
            g.pLookup = std::clamp(j["p_lookup"].get<double>(), 0.0, 1.0);
            g.pEnd = j.contains("p_end") && j["p_end"].is_number() ? std::clamp(j["p_end"].get<double>(), 0.0, 1.0)
                                                                   : judge(textIn).pEnd;
            out = g;
        }
    }
    if (!out) {
        // Heuristics for a minute, so a missing service does not slow every utterance.
        m_judgeQuietUntil = now + 60000;
        log::info("question model unavailable (" + (res.ok ? std::string("unreadable") : res.errorKind) +
                  "): judging by phrase rules for a minute");
    }
    return out;
}

// Searches with an utterance hear() has stored. The session lock is let go during the search, so
// the text and the lines before it are copied first.
Reply Engine::cards(const std::string& sessionId, const std::string& utteranceId)
{
    auto s = m_sessions.find(sessionId);
    if (!s)
        return notFoundSession();
    std::string question;
    std::vector<std::string> before;
    {
        std::lock_guard lock(s->mutex);
        SessionUtterance* u = s->utterance(utteranceId);
        if (!u)
            return error(404, "unknown utterance");
        question = u->text;
        // Collects what was said up to this utterance. Joined pieces are left out because the
        // later utterance repeats their words. Only the last two lines are kept for the search.
        for (const auto& x : s->utterances) {
            if (&x == u)
                break;
            if (!x.mergedAway)
                before.push_back(x.text);
        }
    }
    if (before.size() > 2)
        before.erase(before.begin(), before.end() - 2);
    Index* index = indexFor(s->sample);
    std::vector<Hit> hits;
    if (index) {
        SearchOptions o;
        o.limit = 5;
        o.extraText = before;
        hits = index->search(question, o);
    }
    Reply r;
    std::lock_guard lock(s->mutex);
    // Built before this search's own passages are added to shownChunks; the other way round, every
    // card would be marked as a repeat.
    r.body = cardsReply(hits, false, &s->shownChunks);
    for (const auto& h : hits)
        s->shownChunks.insert(h.chunk.id);
    log::info("cards " + sessionId + "/" + utteranceId + ": " + std::to_string(hits.size()) + " cards, best " +
              fmt2(hits.empty() ? 0 : hits[0].score));
    return r;
}

// Lists the session's voices with their vectors, in a form that newSession() can take back under
// "restore". Voices for which no vector comes out are left out.
Reply Engine::voices(const std::string& sessionId, const Json& body)
{
    auto s = m_sessions.find(sessionId);
    if (!s)
        return notFoundSession();
    const auto excludeList = json::optStrings(body, "exclude");
    const std::set<std::string> exclude(excludeList.begin(), excludeList.end());
    Json list = Json::array();
    std::lock_guard lock(s->mutex);
    for (const auto& v : s->voices) {
        double seconds = 0;
        const auto vec = s->voiceVector(v, exclude, &seconds);
        if (vec.empty())
            continue;
        Json item = {{"voice", v.key}, {"channel", v.channel}, {"vector", vec}, {"seconds", round2(seconds)}};
        // A linked person is given as "person"; without one, a remembered person who merely comes
        // close is offered as "near", so the app can tell the two apart.
        if (v.person)
            item["person"] = *v.person;
        else if (auto near = s->nearPerson(vec, m_opt.voice))
            item["near"] = *near;
        list.push_back(item);
    }
    Reply r;
    r.body = {{"voices", list}};
    return r;
}

// Replaces the session's whole name map; names are not added to the old ones, and a missing or
// null "names" empties it. The new map is checked before the lock is taken, so a bad request
// leaves the old names in place.
Reply Engine::names(const std::string& sessionId, const Json& body)
{
    auto s = m_sessions.find(sessionId);
    if (!s)
        return notFoundSession();
    std::map<std::string, std::string> names;
    if (body.contains("names") && !body["names"].is_null()) {
        if (!body["names"].is_object())
            throw BadRequest("names must be an object");
        for (const auto& [k, v] : body["names"].items()) {
            if (!v.is_string())
                throw BadRequest("names must map voices to strings");
            names[k] = v.get<std::string>();
        }
    }
    std::lock_guard lock(s->mutex);
    s->names = std::move(names);
    Reply r;
    r.body = Json::object();
    return r;
}

// Writes notes from the session's own utterances. The lines are copied under the lock, with the
// speaker labels as they are now, and the notes are written after it is released, so hear() can go
// on meanwhile.
Reply Engine::sessionLedger(const std::string& sessionId)
{
    auto s = m_sessions.find(sessionId);
    if (!s)
        return notFoundSession();
    std::vector<NoteLine> lines;
    std::vector<std::string> asked;
    {
        std::lock_guard lock(s->mutex);
        for (const auto& u : s->utterances) {
            // Joined pieces are skipped, so each sentence appears once, in its full form. The
            // utterances that fired are passed along as the questions asked.
            if (u.mergedAway || text::trim(u.text).empty())
                continue;
            lines.push_back({u.id, u.text, s->label(u.voice)});
            if (u.fired)
                asked.push_back(u.id);
        }
    }
    const LedgerReply l = writeNotes(m_ai, lines, asked);
    log::info("notes " + sessionId + ": " + std::to_string(l.items.size()) + " items" +
              (l.extractive ? " by phrase rules" : "") + (l.errorKind ? ", failed: " + *l.errorKind : ""));
    Reply r;
    r.body = l.toJson();
    return r;
}

// The same notes for lines the app sends itself, with no session involved. Each line must have an
// id and a text; one whose text is blank is accepted but left out.
Reply Engine::ledger(const Json& body)
{
    std::vector<NoteLine> lines;
    if (!body.contains("lines") || !body["lines"].is_array())
        throw BadRequest("lines must be a list");
    for (const Json& l : body["lines"]) {
        NoteLine line;
        line.id = json::needString(l, "id");
        line.text = json::needString(l, "text");
        line.speaker = json::optString(l, "speaker").value_or("");
        if (!text::trim(line.text).empty())
            lines.push_back(std::move(line));
    }
    const auto asked = json::optStrings(body, "asked");
    const LedgerReply l = writeNotes(m_ai, lines, asked);
    log::info("notes: " + std::to_string(l.items.size()) + " items" + (l.extractive ? " by phrase rules" : "") +
              (l.errorKind ? ", failed: " + *l.errorKind : ""));
    Reply r;
    r.body = l.toJson();
    return r;
}

} // namespace velmo::engine
