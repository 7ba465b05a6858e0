/*
 * Keeps the voices and utterances of a session and decides which voice each new utterance belongs
 * to. A voice's print isn't stored but recomputed from its utterances and restored vector, so
 * whatever assignVoice and linkPeople compare against follows changes in the utterance list.
 * Sessions holds the live sessions by id and drops stale ones whenever it creates another. Its
 * m_mutex covers only the map and lastUsed; callers of Session methods hold that session's own
 * mutex.
 */
#include "Sessions.h"

#include "Text.h"

#include <random>

namespace velmo::engine {

// Returning 0 means "not a numbered key", so callers can pass any key: "화자 12" gives 12, "화자 12a"
// gives 0.
int voiceNumber(const std::string& key)
{
    const std::string prefix = "화자 ";
    if (!text::startsWith(key, prefix))
        return 0;
    const std::string rest = key.substr(prefix.size());
    // At most six digits, so atoi can't overflow an int.
    if (rest.empty() || rest.size() > 6 || rest.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::atoi(rest.c_str());
}

std::string voiceKey(int number) { return "화자 " + std::to_string(number); }

std::string newId(const std::string& prefix, size_t n)
{
    static const char* alphabet = "abcdefghijkmnpqrstuvwxyz23456789";
    // One generator per thread, so ids can be made without a lock.
    thread_local std::mt19937_64 rng(std::random_device{}());
    std::string out = prefix;
    // The alphabet has exactly 32 characters and 32 divides 2^64, so the remainder favours none of
    // them.
    for (size_t i = 0; i < n; ++i)
        out.push_back(alphabet[rng() % 32]);
    return out;
}

SessionVoice* Session::voice(const std::string& key)
{
    for (auto& v : voices)
        if (v.key == key)
            return &v;
    return nullptr;
}

// The returned reference, like the pointer from voice(), is valid only until voices grows again.
// Copy the key if it must last longer.
SessionVoice& Session::addVoice(const std::string& channel, std::optional<std::string> person)
{
    SessionVoice v;
    v.key = voiceKey(++lastNumber);
    v.channel = channel;
    v.person = std::move(person);
    voices.push_back(std::move(v));
    return voices.back();
}

SessionVoice& Session::ensureVoice(const std::string& key, const std::string& channel)
{
    if (SessionVoice* v = voice(key))
        return *v;
    SessionVoice v;
    v.key = key;
    v.channel = channel;
    // With lastNumber 2, ensuring "화자 5" raises it to 5 and the next addVoice makes "화자 6". A key
    // without a number counts as 0 and changes nothing.
    lastNumber = std::max(lastNumber, voiceNumber(key));
    voices.push_back(std::move(v));
    return voices.back();
}

std::vector<float> Session::voiceVector(const SessionVoice& v, const std::set<std::string>& exclude,
                                        double* seconds) const
{
    std::vector<WeightedPrint> parts;
    double total = 0;
    // The restored vector takes part like one more utterance, weighted by its seconds.
    if (!v.restoredVector.empty() && v.restoredSeconds > 0) {
        parts.push_back({v.restoredVector, v.restoredSeconds});
        total += v.restoredSeconds;
    }
    for (const auto& u : utterances) {
        if (u.voice != v.key || u.print.empty() || exclude.count(u.id))
            continue;
        parts.push_back({u.print, u.seconds});
        total += u.seconds;
    }
    if (seconds)
        *seconds = total;
    // A vector restored with no seconds has no weight to merge with, so it stands alone until an
    // utterance with a print arrives. The reported seconds are then 0.
    if (parts.empty() && !v.restoredVector.empty())
        return v.restoredVector;
    return mergePrints(parts);
}

std::optional<std::string> Session::nearPerson(const std::vector<float>& vector, const VoiceThresholds& t) const
{
    double best = t.near;
    std::optional<std::string> out;
    for (const auto& p : people) {
        const double s = cosine(vector, p.vector);
        if (s >= best) {
            best = s;
            out = p.id;
        }
    }
    return out;
}

// Only picks or creates the voice; storing the utterance is left to the caller. The order matters:
// a voice of the same channel first, then a remembered person, then a new voice.
std::string Session::assignVoice(const std::vector<float>& print, double seconds, const std::string& channel,
                                 const VoiceThresholds& t)
{
    // Without a print, the utterance goes to the last voice heard on its channel.
    if (print.empty()) {
        for (auto it = utterances.rbegin(); it != utterances.rend(); ++it)
            if (it->channel == channel && !it->voice.empty())
                return it->voice;
        return addVoice(channel, std::nullopt).key;
    }
    // Short speech gets its own threshold. By default a score of 0.83 joins the voice at 0.6
    // seconds but not at 1.5.
    const double threshold = seconds >= 1.0 ? t.sameVoice : t.shortVoice;
    const SessionVoice* best = nullptr;
    double bestScore = -1;
    for (const auto& v : voices) {
        if (v.channel != channel)
            continue;
        const double s = cosine(print, voiceVector(v, {}, nullptr));
        if (s > bestScore) {
            bestScore = s;
            best = &v;
        }
    }
    if (best && bestScore >= threshold)
        return best->key;
    // A remembered person: their voice of this session, or a new voice linked to them.
    std::optional<std::string> person;
    double personScore = t.person;
    for (const auto& p : people) {
        const double s = cosine(print, p.vector);
        if (s >= personScore) {
            personScore = s;
            person = p.id;
        }
    }
    if (person) {
        for (const auto& v : voices)
            if (v.channel == channel && v.person == person)
                return v.key;
        // A person linked on another channel isn't linked twice: the new voice starts without a
        // person.
        for (const auto& v : voices)
            if (v.person == person)
                person.reset(); // already another voice's
    }
    return addVoice(channel, person).key;
}

void Session::linkPeople(const VoiceThresholds& t)
{
    for (auto& v : voices) {
        if (v.person)
            continue;
        double seconds = 0;
        const auto vec = voiceVector(v, {}, &seconds);
        // Also leaves out voices known only by a restored vector without seconds, since their
        // total is 0.
        if (seconds < 2.0 || vec.empty())
            continue;
        double best = t.person;
        std::optional<std::string> found;
        for (const auto& p : people) {
            const double s = cosine(vec, p.vector);
            if (s >= best) {
                best = s;
                found = p.id;
            }
        }
        if (!found)
            continue;
        // A person belongs to at most one voice, whatever its channel. Links made earlier in this
        // loop count too, so the earlier voice wins.
        bool taken = false;
        for (const auto& other : voices)
            if (other.person == found)
                taken = true;
        if (!taken)
            v.person = found;
    }
}

// The pointer is valid only until utterances grows or is reordered.
SessionUtterance* Session::utterance(const std::string& id)
{
    for (auto& u : utterances)
        if (u.id == id)
            return &u;
    return nullptr;
}

// A non-empty given name wins, then the channel's fixed label, then the key itself, as for "mixed"
// voices.
std::string Session::label(const std::string& voiceKey) const
{
    if (auto it = names.find(voiceKey); it != names.end() && !it->second.empty())
        return it->second;
    for (const auto& v : voices)
        if (v.key == voiceKey) {
            if (v.channel == "me")
                return "나";
            if (v.channel == "them")
                return "상대";
        }
    return voiceKey.empty() ? "화자" : voiceKey;
}

std::shared_ptr<Session> Sessions::create(bool sample, bool gateEmpty)
{
    auto s = std::make_shared<Session>();
    s->id = newId("s-", 16);
    s->sample = sample;
    s->gateEmpty = gateEmpty;
    std::lock_guard lock(m_mutex);
    // Runs before the insert, so the new session can't be the one evicted.
    prune();
    m_sessions[s->id] = s;
    return s;
}

std::shared_ptr<Session> Sessions::find(const std::string& id)
{
    std::lock_guard lock(m_mutex);
    auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return nullptr;
    // Being looked up is what keeps a session from being pruned.
    it->second->lastUsed = std::chrono::steady_clock::now();
    return it->second;
}

size_t Sessions::size()
{
    std::lock_guard lock(m_mutex);
    return m_sessions.size();
}

// The caller must hold m_mutex; locking it again here would deadlock. Erasing drops only the map's
// reference, so a session someone still holds lives on but can't be found any more.
void Sessions::prune()
{
    // A meeting's session is renewed by the app when it is gone; keep memory bounded.
    const auto now = std::chrono::steady_clock::now();
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (now - it->second->lastUsed > std::chrono::hours(24))
            it = m_sessions.erase(it);
        else
            ++it;
    }
    // Stops at 63 to leave room for the one create adds, which caps the map at 64.
    while (m_sessions.size() >= 64) {
        auto oldest = m_sessions.begin();
        for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it)
            if (it->second->lastUsed < oldest->second->lastUsed)
                oldest = it;
        m_sessions.erase(oldest);
    }
}

} // namespace velmo::engine
