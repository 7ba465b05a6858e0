#pragma once

#include "VoicePrint.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmo::engine {

struct VoiceThresholds {
    double sameVoice = 0.88;  // an utterance joins a voice of the session from here
    double shortVoice = 0.80; // the same for utterances with under a second of speech
    double person = 0.88;     // a voice is a remembered person from here
    double near = 0.72;       // a remembered person is offered as a suggestion from here
};

struct RememberedPerson {
    std::string id;
    std::vector<float> vector;
};

struct SessionVoice {
    std::string key;     // "화자 N"
    std::string channel; // "me", "them" or "mixed"
    std::vector<float> restoredVector;
    double restoredSeconds = 0;
    std::optional<std::string> person;
};

struct SessionUtterance {
    std::string id;
    std::string text;
    std::string voice;
    std::string channel;
    std::vector<float> print;
    double seconds = 0; // voiced seconds behind the print
    bool fired = false;
    bool mergedAway = false;
};

// One meeting's engine session: its voices, numbered "화자 1", "화자 2"... (after the
// number given at creation), its utterances and the names the app gave the voices.
// Every member is guarded by mutex.
class Session {
public:
    std::string id;
    bool sample = false;
    bool gateEmpty = false;
    std::vector<RememberedPerson> people;

    std::mutex mutex;
    std::vector<SessionVoice> voices; // in order of appearance
    int lastNumber = 0;
    int nextUtterance = 1;
    std::vector<SessionUtterance> utterances;
    std::map<std::string, std::string> names;
    std::set<long long> shownChunks;
    std::chrono::steady_clock::time_point lastUsed = std::chrono::steady_clock::now();

    // All under the lock:
    SessionVoice* voice(const std::string& key);
    SessionVoice& addVoice(const std::string& channel, std::optional<std::string> person);
    // Makes sure a voice of that key exists (scripted voices); numbers continue after it.
    SessionVoice& ensureVoice(const std::string& key, const std::string& channel);
    // The voice an utterance with this print belongs to (creating one when none fits).
    std::string assignVoice(const std::vector<float>& print, double seconds, const std::string& channel,
                            const VoiceThresholds& t);
    // The print of a voice from its utterances (leaving out the excluded ones) and what
    // it was restored with; seconds of speech behind it.
    std::vector<float> voiceVector(const SessionVoice& v, const std::set<std::string>& exclude, double* seconds) const;
    // Links voices to remembered people once enough speech has been heard.
    void linkPeople(const VoiceThresholds& t);
    std::optional<std::string> nearPerson(const std::vector<float>& vector, const VoiceThresholds& t) const;
    SessionUtterance* utterance(const std::string& id);
    std::string label(const std::string& voiceKey) const;
};

class Sessions {
public:
    std::shared_ptr<Session> create(bool sample, bool gateEmpty);
    std::shared_ptr<Session> find(const std::string& id);
    size_t size();

private:
    void prune();
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<Session>> m_sessions;
};

// "화자 N" -> N, or 0.
int voiceNumber(const std::string& key);
std::string voiceKey(int number);
// Identifiers of letters, digits and "-", safe in a URL path as they are.
std::string newId(const std::string& prefix, size_t randomChars);

} // namespace velmo::engine
