/*
 * Chooses the address and key for each AI call, sends it, and remembers what the service said of
 * the key. Keys pushed by the app and keys read from the Secret Service lie in two maps; route
 * picks between them and the environment's own pair. A caller fetches a route, then passes it to
 * chat or transcribe, which send through post, check that the body is an answer and hand the
 * outcome to note. The keyring is read on a thread of its own that reports through keyringRead,
 * and m_mutex guards the maps, verdicts and flags it shares with callers.
 */
#include "Ai.h"

#include "Http.h"
#include "Log.h"
#include "Secrets.h"
#include "ServiceFailure.h"
#include "Sources.h"
#include "Text.h"

#include <cstdlib>
#include <filesystem>

namespace velmo::engine {

namespace {

// An unset variable and one set to nothing both come back empty, so callers test empty() for "not
// given". The null check is needed because a std::string cannot be built from a null pointer.
std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// These names are the keys of m_pushed and m_keyring, the tail of the Secret Service item name and
// the first half of the verdict keys such as "openrouter/relay". The names passed to route must
// match them.
const char* kNames[] = {"openrouter", "brivana"};

// `r`, a 2xx whose body is not the answer asked for, becomes the failure it is: the service's
// answer that cannot be read, or a web page in its place, named with the host. The key is
// neither accepted nor refused by it.
void unreadable(AiAccess::Result& r, const std::string& what)
{
    const ServiceFailure f = ServiceFailure::unreadable(r.contentType, r.body, r.host, "the ai service", what);
    // Must happen before note sees the result, or an unreadable 2xx would mark the key as
    // accepted.
    r.ok = false;
    r.errorKind = f.kind;
    r.errorHost = f.host;
    r.errorDetail = f.detail;
    r.error = f.line;
    // Emptied only after the failure above was built from it; a caller cannot then take the body
    // for an answer.
    r.body.clear();
    log::info("ai request to " + r.host + " failed: " + r.error);
}

} // namespace

// slackFile is not set here, and keysJson leaves its row out while it is empty.
AiAccess::Settings AiAccess::Settings::fromEnvironment()
{
    Settings s;
    s.relayOpenRouter = env("VELMO_OPENROUTER_URL");
    s.relayOstrel = env("VELMO_OSTREL_URL");
    // The built-in service only when no address is given: one that is given and refused
    // is kept, and refused where a key would go to it.
    s.directOpenRouter = text::trim(env("VELMO_OPENROUTER_DIRECT_URL"));
    if (s.directOpenRouter.empty())
        s.directOpenRouter = "https://openrouter.ai/api/v1";
    s.directBrivana = env("VELMO_BRIVANA_DIRECT_URL");
    s.chatUrl = env("VELMO_CHAT_URL");
    s.chatKey = env("VELMO_CHAT_KEY");
    s.sttUrl = env("VELMO_STT_URL");
    s.sttKey = env("VELMO_STT_KEY");
    s.sttModel = env("VELMO_STT_MODEL");
    if (s.sttModel.empty())
        s.sttModel = "openai/whisper-1";
    s.answerModel = env("VELMO_ANSWER_MODEL");
    if (s.answerModel.empty())
        s.answerModel = "openai/gpt-4o-mini";
    s.ostrelModel = env("VELMO_OSTREL_MODEL");
    if (s.ostrelModel.empty())
        s.ostrelModel = "ostrel-1";
    // The two switches have opposite defaults: the judge is turned off only by "1", and the
    // keyring only by "0", so unset variables leave both working.
    s.judgeFails = env("VELMO_OSTREL_FAIL") == "1";
    s.keyring = env("VELMO_ENGINE_KEYRING") != "0";
    return s;
}

AiAccess::AiAccess(Settings settings) : m_settings(std::move(settings)), m_life(std::make_shared<KeyringLife>())
{
    m_life->owner = this;
}

AiAccess::~AiAccess()
{
    // A read still waiting on the Secret Service (up to the bus's time-out for each call)
    // is left to end by itself: it hands its answer to no one once its owner is gone.
    {
        // Waits for a hand-over already running in keyringRead, so the members it uses are not
        // destroyed under it. A thread that comes later finds no owner.
        std::lock_guard life(m_life->mutex);
        m_life->owner = nullptr;
    }
    // Destroying a std::thread that is still joinable ends the program. The detached thread holds
    // its own share of m_life and touches nothing else of this object.
    if (m_keyringThread.joinable())
        m_keyringThread.detach();
}

void AiAccess::stopWaiting()
{
    std::lock_guard lock(m_mutex);
    // Stays set, so later calls of freshKeyring do not wait either.
    m_stopping = true;
    m_keyringDone.notify_all();
}

// Accepts bytes 33 to 126 only, so a blank or line break inside a value cannot reach the
// Authorization header. The loop takes unsigned char because bytes above 127 may be negative as
// plain char.
bool AiAccess::isKey(const std::string& v)
{
    if (v.empty() || v.size() > 4096)
        return false;
    for (unsigned char c : v)
        if (c < 33 || c > 126)
            return false;
    return true;
}

bool AiAccess::push(const std::string& name, const std::optional<std::string>& key)
{
    std::lock_guard lock(m_mutex);
    // No value, or an empty one, withdraws the key together with its verdicts and counts as
    // success.
    if (!key || key->empty()) {
        m_pushed.erase(name);
        m_state.erase(name + "/relay");
        m_accepted.erase(name + "/relay");
        return true;
    }
    // A value of blanks only is not a withdrawal: it trims to nothing, fails isKey and leaves the
    // earlier key in place.
    const std::string cleaned = text::trim(*key);
    if (!isKey(cleaned))
        return false;
    // A different key starts without a verdict, while pushing the same key again keeps "refused"
    // or "credit". The lookup may create an empty entry, which is filled below under the same
    // lock.
    if (m_pushed[name] != cleaned) {
        m_state.erase(name + "/relay");
        m_accepted.erase(name + "/relay");
    }
    m_pushed[name] = cleaned;
    return true;
}

// Counts the app's and the keyring's keys, not the ones given by environment variables.
bool AiAccess::hasKey(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    return m_pushed.count(name) || m_keyring.count(name);
}

void AiAccess::reloadKeyring()
{
    if (!m_settings.keyring)
        return;
    std::lock_guard lock(m_mutex);
    // One read at a time: a call made during a read starts no second one.
    if (m_keyringBusy)
        return;
    // Joining under m_mutex cannot deadlock here. The busy flag is cleared by keyringRead under
    // this same mutex, so the old thread has no further need of it.
    if (m_keyringThread.joinable())
        m_keyringThread.join();
    m_keyringBusy = true;
    // The thread captures m_life and not this, since the object may be gone before the keyring
    // answers.
    m_keyringThread = std::thread([life = m_life] {
        std::map<std::string, std::string> found;
        bool silent = false;
        for (const char* name : kNames) {
            std::string error;
            bool unanswered = false;
            auto value = secrets::lookup(std::string("ai.velmo.") + name, "apiKey", &error, &unanswered);
            if (value) {
                const std::string cleaned = text::trim(*value);
                // A stored value that is not a key is left out of found, so it counts as no key at
                // all.
                if (isKey(cleaned))
                    found[name] = cleaned;
            } else if (!error.empty()) {
                log::info(std::string("secret service: ") + name + " key not read (" + error + ")");
            }
            // One call the keyring took and never answered tells for the others: they would
            // wait as long, and what it holds is unknown, not missing.
            if (unanswered) {
                silent = true;
                break;
            }
        }
        // Taken only after the slow lookups, so the destructor never waits for the keyring itself.
        // The order is this mutex first, then m_mutex inside keyringRead.
        std::lock_guard owned(life->mutex);
        if (life->owner)
            life->owner->keyringRead(std::move(found), silent);
    });
}

void AiAccess::keyringRead(std::map<std::string, std::string> found, bool silent)
{
    {
        std::lock_guard lock(m_mutex);
        if (silent) {
            // Nothing was learnt: the keys read before stay.
            m_keyringSilent = true;
            m_keyringBusy = false;
            m_keyringDone.notify_all();
            return;
        }
        for (const char* name : kNames) {
            const auto it = found.find(name);
            const auto old = m_keyring.find(name);
            // True when the key appeared, vanished or has another value. An unchanged key keeps
            // its verdict, so re-reading a refused key does not make it look fresh.
            const bool changed = (it == found.end()) != (old == m_keyring.end()) ||
                                 (it != found.end() && old != m_keyring.end() && it->second != old->second);
            if (changed) {
                m_state.erase(std::string(name) + "/direct");
                m_accepted.erase(std::string(name) + "/direct");
            }
        }
        // Has to follow the comparison above, which needs the old keys.
        m_keyring = std::move(found);
        // Set only by a read that was answered. After a silent one, freshKeyring does not mistake
        // the old keys for recent ones.
        m_keyringRead = std::chrono::steady_clock::now();
        m_keyringAnswered = true;
        m_keyringSilent = false;
        m_keyringBusy = false;
    }
    m_keyringDone.notify_all();
}

void AiAccess::freshKeyring(std::chrono::milliseconds within, std::chrono::milliseconds onlyIfOlder)
{
    if (!m_settings.keyring)
        return;
    {
        std::lock_guard lock(m_mutex);
        // A zero time point means no read has been answered yet. With onlyIfOlder at 5 s, a read 2
        // s old is kept and one 6 s old is repeated.
        if (onlyIfOlder.count() > 0 && m_keyringRead != std::chrono::steady_clock::time_point{} &&
            std::chrono::steady_clock::now() - m_keyringRead < onlyIfOlder)
            return;
    }
    // Called with m_mutex released, because reloadKeyring locks it and std::mutex is not
    // recursive. If a read is already under way, the wait below is for that one.
    reloadKeyring();
    std::unique_lock lock(m_mutex);
    // The outcome is not reported: after a time-out the caller goes on with the keys known so far.
    m_keyringDone.wait_for(lock, within, [this] { return !m_keyringBusy || m_stopping; });
}

void AiAccess::waitForKeyring()
{
    std::thread t;
    {
        std::lock_guard lock(m_mutex);
        // Moved out so that the join runs without m_mutex, which keyringRead needs in order to
        // finish. This wait has no time limit.
        t = std::move(m_keyringThread);
    }
    if (t.joinable())
        t.join();
}

// Tries the environment's pair, then the keyring's key at the direct address, then the pushed key
// at the relay. Each step needs both its key and a usable address, so a keyring key without a
// direct address falls through to the relay, which gets the pushed key and not the keyring's.
std::optional<AiAccess::Route> AiAccess::route(const std::string& name, const std::string& envUrl,
                                               const std::string& envKey, const std::string& direct,
                                               const std::string& relay, const std::string& model) const
{
    // A refused address leaves its key unused: nothing goes to another address instead.
    auto usable = [&](const std::string& base) {
        // Reads and writes m_warned, so it may run only under the lock taken below. Each refused
        // address is logged once, and an empty one not at all.
        if (http::addressProblem(base).empty())
            return true;
        if (!base.empty() && !m_warned[base]) {
            m_warned[base] = true;
            log::info("ai address refused (" + http::addressProblemWhy(base) +
                      "; keys only travel over https or to this computer): " + http::shownAddress(base));
        }
        return false;
    };
    std::lock_guard lock(m_mutex);
    // The key name "env" keeps verdicts on these keys apart from those on the user's.
    if (!envUrl.empty() && !envKey.empty() && usable(envUrl))
        return Route{envUrl, envKey, "env", "env", model};
    if (auto it = m_keyring.find(name); it != m_keyring.end() && !direct.empty() && usable(direct))
        return Route{direct, it->second, name, "direct", model};
    if (auto it = m_pushed.find(name); it != m_pushed.end() && !relay.empty() && usable(relay))
        return Route{relay, it->second, name, "relay", model};
    return std::nullopt;
}

std::optional<AiAccess::Route> AiAccess::chatRoute() const
{
    return route("openrouter", m_settings.chatUrl, m_settings.chatKey, m_settings.directOpenRouter,
                 m_settings.relayOpenRouter, m_settings.answerModel);
}

// Shares the key name "openrouter" with chatRoute, so a refusal met in transcription also shows
// for answers made over the same path.
std::optional<AiAccess::Route> AiAccess::sttRoute() const
{
    return route("openrouter", m_settings.sttUrl, m_settings.sttKey, m_settings.directOpenRouter,
                 m_settings.relayOpenRouter, m_settings.sttModel);
}

std::optional<AiAccess::Route> AiAccess::judgeRoute() const
{
    if (m_settings.judgeFails)
        return std::nullopt;
    // The empty strings skip the environment step, leaving only the keyring and the relay.
    return route("brivana", "", "", m_settings.directBrivana, m_settings.relayOstrel, m_settings.ostrelModel);
}

// Other failures, such as an unreadable answer, change nothing: they say nothing of the key. A
// later success clears an earlier "refused" or "credit".
void AiAccess::note(const std::string& keyName, const Result& r)
{
    std::lock_guard lock(m_mutex);
    // Only the service's own refusal speaks of the key: a block page with the same status
    // is named as a page (ServiceFailure::of) and leaves the key's state as it was.
    if (r.errorKind == "key") {
        m_state[keyName] = "refused";
        m_accepted.erase(keyName);
    } else if (r.errorKind == "credit") {
        // Spent credit: no request with the key is accepted until some is bought.
        m_state[keyName] = "credit";
        m_accepted.erase(keyName);
    } else if (r.ok) {
        m_state.erase(keyName);
        m_accepted.insert(keyName);
    }
}

// `form`, when given, must point to httplib::MultipartFormDataItems, as the cast checks nothing.
// The items are copied into the request.
AiAccess::Result AiAccess::post(const Route& route, const std::string& path, const std::string& body,
                                const std::string& contentType, int timeoutSeconds, const void* form)
{
    http::Request req;
    req.method = "POST";
    req.url = route.base + path;
    req.body = body;
    req.contentType = contentType;
    req.timeoutSeconds = timeoutSeconds;
    req.headers = {{"Authorization", "Bearer " + route.key}, {"X-Title", "Velmo"}};
    if (form)
        req.form = *static_cast<const httplib::MultipartFormDataItems*>(form);
    const auto res = http::send(req);
    Result r;
    r.status = res.status;
    r.body = res.body;
    r.contentType = res.header("Content-Type");
    r.ok = res.ok();
    const auto url = http::parseUrl(req.url);
    r.host = url ? url->host : std::string("?");
    // Only the host the request was made for speaks for the key and for what was sent.
    if (r.ok && (!url || res.answeredBy != url->host)) {
        r.ok = false;
        // The status came from another host, so it is not passed on as the service's own.
        r.status = 0;
    }
    if (!r.ok) {
        const ServiceFailure f = ServiceFailure::of(res, req.url, "the ai service");
        r.errorKind = f.kind;
        r.errorHost = f.host;
        r.errorDetail = f.detail;
        r.error = f.line;
        if (!f.host.empty())
            log::info("ai request to " + r.host + " failed: " + r.error);
    }
    return r;
}

// On success the body is replaced by the message's text, so callers never see the completion's
// JSON.
AiAccess::Result AiAccess::chat(const Route& route, const Json& messages, int timeoutSeconds, bool jsonReply)
{
    Json body = {{"model", route.model}, {"messages", messages}, {"temperature", 0.2}};
    if (jsonReply)
        body["response_format"] = {{"type", "json_object"}};
    Result r = post(route, "/chat/completions", body.dump(), "application/json", timeoutSeconds, nullptr);
    if (r.ok) {
        // Only a chat completion with its content is an answer.
        const Json j = Json::parse(r.body, nullptr, false);
        // Stays empty unless every level has the expected type. Parsing without exceptions gives a
        // value that is no object when the body is not JSON.
        std::string content;
        if (j.is_object() && j.contains("choices") && j["choices"].is_array() && !j["choices"].empty()) {
            const Json& c = j["choices"][0];
            if (c.is_object() && c.contains("message") && c["message"].is_object() &&
                c["message"].contains("content") && c["message"]["content"].is_string())
                content = c["message"]["content"].get<std::string>();
        }
        if (text::trim(content).empty()) {
            unreadable(r, ServiceFailure::whatWasRead(r.body, "a reply without content"));
        } else {
            r.body = content;
        }
    }
    // Comes after the content check, so a 2xx without content does not count as acceptance of the
    // key.
    note(route.keyName + "/" + route.via, r);
    return r;
}

// Unlike chat, leaves the service's whole JSON in the body on success.
AiAccess::Result AiAccess::transcribe(const Route& route, const std::string& wav, const std::string& language,
                                      int timeoutSeconds)
{
    httplib::MultipartFormDataItems form = {
        {"file", wav, "utterance.wav", "audio/wav"},
        {"model", route.model, "", ""},
        {"response_format", "verbose_json", "", ""},
        {"timestamp_granularities[]", "word", "", ""},
    };
    if (!language.empty())
        form.push_back({"language", language, "", ""});
    Result r = post(route, "/audio/transcriptions", "", "", timeoutSeconds, &form);
    if (r.ok) {
        // Only the transcription's JSON with its text is an answer (an empty text is one:
        // silence).
        const Json j = Json::parse(r.body, nullptr, false);
        if (!j.is_object() || !j.contains("text") || !j["text"].is_string())
            unreadable(r, ServiceFailure::whatWasRead(r.body, "JSON without the text"));
    }
    note(route.keyName + "/" + route.via, r);
    return r;
}

// The caller must hold m_mutex; locking it here again would deadlock.
std::string AiAccess::stateLocked(const std::string& name) const
{
    const bool direct = m_keyring.count(name) > 0;
    const bool pushed = m_pushed.count(name) > 0;
    // Transcription and answers both set to the developer's own endpoints need no key of
    // the user's: nothing is missing then.
    const bool ownEndpoints = name == "openrouter" && !m_settings.sttUrl.empty() && !m_settings.sttKey.empty() &&
                              !m_settings.chatUrl.empty() && !m_settings.chatKey.empty();
    // A keyring that has not answered may hold the key: it is not called missing.
    const bool unknown =
        m_settings.keyring && (m_keyringSilent || (m_keyringBusy && !m_keyringAnswered));
    // Any key or own endpoint gives "ok" until a verdict says otherwise. Without one, a keyring
    // that is silent or still on its first read gives "keyring", and otherwise the key is
    // "missing".
    std::string state = direct || pushed || ownEndpoints ? "ok" : unknown ? "keyring" : "missing";
    const std::string via = direct ? "direct" : "relay";
    // A verdict counts only while a key is present.
    if (auto it = m_state.find(name + "/" + via); it != m_state.end() && (direct || pushed))
        state = it->second;
    return state;
}

std::string AiAccess::keyState(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    return stateLocked(name);
}

Json AiAccess::keysJson() const
{
    Json keys = Json::array();
    std::lock_guard lock(m_mutex);
    for (const char* name : kNames) {
        const bool direct = m_keyring.count(name) > 0;
        const bool pushed = m_pushed.count(name) > 0;
        const std::string state = stateLocked(name);
        // Tells where the key lies, never the key itself.
        const std::string path = direct ? std::string("secret-service:ai.velmo.") + name + "/apiKey"
                                  : std::string("app:") + name;
        const bool accepted = m_accepted.count(std::string(name) + (direct ? "/direct" : "/relay")) > 0;
        keys.push_back({{"name", name}, {"path", path}, {"state", state}, {"in_app", direct || pushed},
                        {"accepted", (direct || pushed) && accepted}});
    }
    if (!m_settings.slackFile.empty()) {
        const bool have = slack::readToken(m_settings.slackFile).has_value();
        std::string shown = m_settings.slackFile;
        const std::string home = env("HOME");
        // The added slash keeps a sibling folder from matching: with home "/home/a", "/home/a/x"
        // is shown as "~/x" but "/home/ab/x" stays whole.
        if (!home.empty() && text::startsWith(shown, home + "/"))
            shown = "~" + shown.substr(home.size());
        keys.push_back({{"name", "slack"}, {"path", shown}, {"state", have ? "ok" : "missing"}, {"in_app", false}});
    }
    return keys;
}

} // namespace velmo::engine
