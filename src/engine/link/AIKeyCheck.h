#pragma once
// Whether the AI service takes the user's own key. A key in the keyring is only a key the
// user typed: it counts as working once the service has answered it. The service is asked
// once when a key is found or changes (an authenticated list of its models), and the
// answer is kept with the key's fingerprint (its SHA-256, never the key) in the user
// defaults, so that a refused key is still refused after a restart and is asked about again
// only when the key changes or the user asks. Without an answer (no network, a server
// error) nothing is known: the key stays "not yet checked" and is asked about at the next
// look.
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stop_token>

#include "platform/Clock.h"
#include "platform/Http.h"
#include "platform/HttpFailure.h"

namespace velmo {

class UserDefaults;

class AIKeyCheck : public QObject {
    Q_OBJECT
public:
    enum class Verdict {
        unknown,    // the keyring was not read yet
        missing,    // no key is stored
        unchecked,  // a key is stored; the service has not answered about it
        works,      // the service took it
        refused,    // the service refused it (401 or 403 in its own error object)
        // The service wants payment for requests with it (402): the key's credit is spent.
        // Credit can be bought without the key changing, so the service is asked again at
        // every look; the verdict stands until a request with the key is accepted.
        spent,
        // The service's address cannot carry a key (plain http to another computer): the
        // key, stored or not, is never sent, and the address is what the user must mend.
        addressRefused,
    };

    struct Seams {
        // Reads the stored key; runs on a thread of its own. A keyring that took the read
        // and did not answer throws KeychainTokenStore::Failure(kNoAnswer). Default: the
        // keyring item.
        std::function<std::optional<QString>()> readKey;
        // The base of the service the key is used at. Default: Endpoints::aiService().
        std::function<QUrl()> service;
        UserDefaults* defaults = nullptr;          // null: the standard defaults
        Clock* clock = nullptr;                    // null: the system clock
        QNetworkAccessManager* network = nullptr;  // null: the process's manager
        // How long the service may say nothing, and take in all, before it is named as
        // silent (HttpFailure::Kind::silent).
        int idleMs = 20'000;
        qint64 deadlineMs = 30'000;
    };

    explicit AIKeyCheck(Seams seams, QObject* parent = nullptr);
    ~AIKeyCheck() override;

    // The one the application made; null until then (and in tests that set none).
    static AIKeyCheck* shared();
    static void setShared(AIKeyCheck* check);
    // The shared check's verdict; unknown without one.
    static Verdict sharedVerdict();

    Verdict verdict() const { return verdict_; }
    // "unknown", "missing", "unchecked", "ok", "refused", "credit" or "address".
    QString stateName() const { return nameOf(verdict_); }
    bool asking() const { return asking_; }
    // A read of the key has waited SecretWorker::slowAfterMs on the keyring, or the keyring
    // took it and never answered: the key is unknown, not missing. Cleared by an answer.
    bool keyringSilent() const { return keyringSilent_; }
    // The shared check's word on it; false without one.
    static bool sharedKeyringSilent();
    // Why the service has not answered about the current key, when more than a lost
    // connection kept it from answering (a certificate refused, a proxy); none otherwise.
    HttpFailure failure() const { return failure_; }
    static HttpFailure sharedFailure();

    // Reads the key and settles the verdict: a key whose fingerprint has a stored verdict
    // takes it without asking, unless `again` (the user asked); any other key is asked
    // about. A look that overlaps one asking about the same key waits for nothing and
    // changes nothing.
    QCoro::Task<void> refresh(bool again = false);
    // The same, started after the current code.
    void refreshSoon(bool again = false);
    // A request the service accepted with the user's key is its verdict too: while the
    // current key is not yet answered, or its credit is spent, or it was refused (a verdict
    // gives way to the service's next answer with the same key, on any road), `engineTookIt`
    // asks the engine whether the service
    // has answered a request made with the key it holds now; when it has, and the stored key
    // is the same before and after that question, the key works (and is kept as such).
    QCoro::Task<void> confirm(std::function<QCoro::Task<bool>()> engineTookIt);
    void confirmSoon(std::function<QCoro::Task<bool>()> engineTookIt);

    // ---- pure decisions ----
    static QString nameOf(Verdict verdict);
    // Whether a request the service accepted with the key would change the verdict: a key
    // not yet answered about, one whose credit was spent, or one that was refused.
    static bool awaitsAcceptance(Verdict verdict);
    // The SHA-256 of the key's UTF-8 bytes, in hexadecimal.
    static QString fingerprint(const QString& key);
    // What an answer to the models request says: a 2xx with the list of models works; 401 or
    // 403 refused and 402 spent, each only in the service's JSON error object ({"error": …});
    // anything else (no answer, a sign-in page, a filter's block page with 403, 404, 429, 5xx)
    // says nothing about the key.
    static Verdict answered(const HttpResponse& response);
    // The log line for a models request that gave no verdict, naming what failed: the
    // proxy (`proxy`, the one the request went through) that asks for a password, a host
    // name of the service (`url`) no name server knows, a refused connection, a time-out.
    static QString notCheckedLine(const HttpResponse& response, const QUrl& url, const QUrl& proxy);
    // The failure of a models request through `proxy` (the one the rule named for it).
    static HttpFailure failureOf(const HttpResponse& response, const QUrl& url, const QUrl& proxy);
    // The stored verdict of the key with `fingerprint`; none for another key or an
    // unusable stored value.
    static std::optional<Verdict> remembered(const QJsonValue& stored, const QString& fingerprint);
    // What is stored for a verdict: {"fingerprint": ..., "verdict": "ok" | "refused" | "credit"}.
    static QJsonValue record(const QString& fingerprint, Verdict verdict);
    // The request's address: the service's base with "/models"; empty when the base could
    // not carry a key (Endpoints::mayCarryKey).
    static QUrl modelsUrl(const QUrl& base);
    // The key's state as the views take it: the engine's word, except for a key the engine
    // reads as the user's own (not one the application pushed, "app:…") and calls "ok"
    // (it has not failed a call yet): "refused" when the service refused it, "credit" when
    // the service wants payment for it, "unchecked" while the service has not answered
    // about it. "address" when the service's address
    // cannot carry a key and the engine has none but the user's own (or none at all).
    static QString keyState(const QString& engineState, const QString& enginePath, Verdict verdict);

signals:
    void changed();

private:
    static QCoro::Task<void> run(QPointer<AIKeyCheck> self, bool again);
    static QCoro::Task<void> confirmRun(QPointer<AIKeyCheck> self, std::function<QCoro::Task<bool>()> engineTookIt);
    void settle(Verdict verdict);
    void readBegins();
    void readEnds(bool answered);
    void setKeyringSilent(bool silent);
    void setFailure(const HttpFailure& failure);
    UserDefaults& defaults() const;

    Seams seams_;
    Verdict verdict_ = Verdict::unknown;
    HttpFailure failure_;
    bool asking_ = false;
    bool confirming_ = false;
    QString askingFor_;   // fingerprint of the key being asked about
    QString current_;     // fingerprint of the key last read; empty: none
    QString verdictFor_;  // fingerprint of the key the verdict is about
    quint64 looks_ = 0;   // reads of the keyring; only the newest one's result counts
    std::stop_source life_;
    bool keyringSilent_ = false;
    int reading_ = 0;  // reads of the keyring not yet ended
    std::optional<Clock::TimerId> readTimer_;
};

}  // namespace velmo
