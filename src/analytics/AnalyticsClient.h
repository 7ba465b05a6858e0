#pragma once
// Our small product-analytics client. It adds its own descriptive properties and the
// registered super-properties to every event, runs the before-send hooks, queues what
// survives and posts it in batches as JSON to the analytics host:
//
//   POST <host>/batch
//   {"api_key": token, "sent_at": "…Z",
//    "batch": [{"event": name, "uuid": "…", "timestamp": "…Z", "properties": {…}}, …]}
//
// A batch goes out when `flushAt` events are queued or `flushIntervalMs` after the first
// queued event, whichever comes first. A batch the service could not take (no answer, 429
// or 5xx) goes back to the head of the queue and is tried again at the next flush; any
// other answer ends it. An answer longer than `maxAnswerBytes` is cut while it arrives and
// counts as none. Nothing here ever reaches the application as a failure.
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "platform/Cancellation.h"
#include "platform/Clock.h"

namespace velmo {

class AnalyticsClient : public QObject {
    Q_OBJECT
public:
    enum class PersonProfiles { identifiedOnly, always };
    // The service answers a batch with a short status object; only its status is read.
    static constexpr qint64 maxAnswerBytes = 64 * 1024;

    struct Options {
        QString token;
        QUrl host;
        PersonProfiles personProfiles = PersonProfiles::identifiedOnly;
        int flushAt = 20;
        qint64 flushIntervalMs = 30'000;
        int maxQueued = 1'000;         // the oldest events go first beyond this
        int requestTimeoutMs = 15'000;
        // Where the anonymous and identified ids survive restarts; empty: memory only.
        QString storagePath;
        Clock* clock = nullptr;        // the system clock when null
    };

    struct Outgoing {
        QString name;
        QJsonObject properties;
    };
    // Returns the event (possibly with other properties) or nothing to drop it.
    using Hook = std::function<std::optional<Outgoing>(Outgoing)>;

    explicit AnalyticsClient(Options options, QObject* parent = nullptr);
    ~AnalyticsClient() override;

    void setBeforeSend(QList<Hook> hooks) { hooks_ = std::move(hooks); }
    // Merged into the properties of every later event (the event's own keys win).
    void registerSuperProperties(const QJsonObject& properties);
    void capture(const QString& event, const QJsonObject& properties = {});
    // Attributes every later event to `distinctId` and sends "$identify".
    void identify(const QString& distinctId);
    // Forgets the identified user and every super-property; a new anonymous id starts.
    void reset();
    // Posts what is queued now (one batch at a time).
    void flush();
    // At quit: posts every queued batch in turn and waits (running the event loop) until
    // all went out, a batch could not be sent, or `waitMs` passed. True when nothing is
    // left queued or in flight.
    bool drain(int waitMs);

    QString distinctId() const { return distinctId_; }
    bool isIdentified() const { return identified_; }
    QJsonObject superProperties() const { return super_; }
    int queued() const { return static_cast<int>(queue_.size()); }
    bool sending() const { return sending_; }

signals:
    // A batch left the queue for good (taken by the service or refused by it).
    void batchDone(int events, int status);
    // A batch came back (no answer, 429 or 5xx) and waits for the next flush.
    void batchDeferred(int events);

private:
    struct Queued {
        QString name;
        QString uuid;
        QString timestamp;
        QJsonObject properties;
    };
    void enqueue(const QString& name, QJsonObject properties);
    QJsonObject standardProperties() const;
    void scheduleFlush();
    void loadIdentity();
    void saveIdentity() const;
    void finishBatch(QList<Queued> batch, int status, bool retry);
    static QCoro::Task<void> post(QPointer<AnalyticsClient> self, QUrl url, QByteArray body,
                                  QList<Queued> batch, int timeoutMs, std::stop_token token);

    Options options_;
    Clock* clock_;
    QList<Hook> hooks_;
    QJsonObject super_;
    QString anonymousId_;
    QString distinctId_;
    QString deviceId_;
    QString sessionId_;
    bool identified_ = false;
    QList<Queued> queue_;
    bool sending_ = false;
    bool draining_ = false;
    bool flushAgain_ = false;
    std::optional<Clock::TimerId> flushTimer_;
    TaskSlot postSlot_;
};

}  // namespace velmo
