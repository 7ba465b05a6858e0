#pragma once

#include "JsonUtil.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace velmo::engine {

// Where the engine's generative-AI calls go and with which key. Keys come from three
// places, all kept in memory only: the app's push ("/ai/credentials", used at the AI
// relay addresses of the environment), the items the user saved in Velmo's settings
// (Secret Service, used directly at the provider's address) and, for development,
// explicit VELMO_CHAT_URL/KEY and VELMO_STT_URL/KEY variables.
class AiAccess {
public:
    struct Settings {
        std::string relayOpenRouter;  // VELMO_OPENROUTER_URL
        std::string relayOstrel;      // VELMO_OSTREL_URL
        std::string directOpenRouter; // VELMO_OPENROUTER_DIRECT_URL (default: OpenRouter's API)
        std::string directBrivana;    // VELMO_BRIVANA_DIRECT_URL (no default)
        std::string chatUrl, chatKey; // VELMO_CHAT_URL, VELMO_CHAT_KEY
        std::string sttUrl, sttKey;   // VELMO_STT_URL, VELMO_STT_KEY
        std::string sttModel, answerModel, ostrelModel;
        bool judgeFails = false;      // VELMO_OSTREL_FAIL=1
        bool keyring = true;          // VELMO_ENGINE_KEYRING=0 turns the Secret Service off
        std::string slackFile;        // the Slack configuration file, when Slack is on
        static Settings fromEnvironment();
    };

    struct Route {
        std::string base;    // OpenAI-compatible API base, e.g. https://openrouter.ai/api/v1
        std::string key;
        std::string keyName; // "openrouter", "brivana" or "env"
        std::string via;     // "env", "direct", "relay"
        std::string model;
    };

    struct Result {
        bool ok = false;
        int status = 0;
        std::string body;
        std::string errorKind; // engine vocabulary, when not ok; "unresolved": see errorHost
        std::string error;
        std::string errorHost; // the service's host name no name server knows; with a refused
                               // certificate or a proxy's failure, the party that failed
        std::string errorDetail; // why a certificate was refused; the status of "service" and
                                 // "proxy_denied"; what was read of an "unreadable" answer
        std::string contentType; // the answer's Content-Type
        std::string host;        // the host the request was made for
    };

    explicit AiAccess(Settings settings);
    ~AiAccess();

    // The app's push. Values are validated like the app cleans them (printable ASCII,
    // at most 4,096 bytes); returns false for a value that is not a key.
    bool push(const std::string& name, const std::optional<std::string>& key);
    bool hasKey(const std::string& name) const;

    // Re-reads the Secret Service items in the background (never blocks a request). The
    // read runs on a thread of its own that nothing waits for at the end: a keyring that
    // takes the calls and answers none holds no quit.
    void reloadKeyring();
    void waitForKeyring(); // tests and start-up
    // Ends every wait for the keyring's answer at once (the engine is stopping).
    void stopWaiting();
    // Re-reads the Secret Service items and waits for the answer, at most `within`: a key
    // stored a moment ago is seen by the request that asks now. With `onlyIfOlder`, a read
    // younger than that is kept as it is.
    void freshKeyring(std::chrono::milliseconds within,
                      std::chrono::milliseconds onlyIfOlder = std::chrono::milliseconds(0));
    // The state /config reports for the key `name`: "ok", "missing", "refused", "credit", or
    // "keyring" while the Secret Service has not answered (a key it may hold is not missing).
    std::string keyState(const std::string& name) const;

    std::optional<Route> chatRoute() const;
    std::optional<Route> sttRoute() const;
    std::optional<Route> judgeRoute() const;

    Result chat(const Route& route, const Json& messages, int timeoutSeconds, bool jsonReply);
    Result transcribe(const Route& route, const std::string& wav, const std::string& language, int timeoutSeconds);

    // For /config: each key's name, where it comes from, its state and "accepted", whether
    // the service has accepted a request made with it since it was read (and since it last
    // refused one or asked for payment).
    Json keysJson() const;
    const Settings& settings() const { return m_settings; }

    static bool isKey(const std::string& value);

private:
    // What the reading thread hands back to its owner, while the owner lives.
    struct KeyringLife {
        std::mutex mutex;
        AiAccess* owner = nullptr;
    };
    void keyringRead(std::map<std::string, std::string> found, bool silent);
    void note(const std::string& keyName, const Result& result);
    std::string stateLocked(const std::string& name) const;
    std::optional<Route> route(const std::string& name, const std::string& envUrl, const std::string& envKey,
                               const std::string& direct, const std::string& relay, const std::string& model) const;
    Result post(const Route& route, const std::string& path, const std::string& body, const std::string& contentType,
                int timeoutSeconds, const void* form);

    Settings m_settings;
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_pushed;  // name -> key
    std::map<std::string, std::string> m_keyring; // name -> key
    std::map<std::string, std::string> m_state;   // keyName -> "refused" / "credit" after a refusal
    std::set<std::string> m_accepted;             // keyName/via whose key the service has accepted
    std::chrono::steady_clock::time_point m_keyringRead{};
    bool m_keyringBusy = false;
    bool m_keyringAnswered = false; // a read has had the Secret Service's answer
    bool m_keyringSilent = false;   // the last read's calls were taken and never answered
    bool m_stopping = false;
    std::shared_ptr<KeyringLife> m_life;
    std::condition_variable m_keyringDone;
    std::thread m_keyringThread;
    mutable std::map<std::string, bool> m_warned;
};

} // namespace velmo::engine
