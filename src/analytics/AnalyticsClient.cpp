/*
 * Collects events in a bounded queue in memory and posts them as JSON batches, one at a time.
 * Captured and identifying events take the same path: properties are merged, hooks may change or
 * drop the event, and it is queued until enough have gathered or a timer fires. The outcome of a
 * post either puts its batch back at the head of the queue or lets the next one go, with sending_,
 * flushAgain_ and draining_ steering what follows. The identity stamped on events is kept in a
 * file between launches, while the queue is not.
 */
#include "analytics/AnalyticsClient.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLocale>
#include <QNetworkRequest>
#include <QScreen>
#include <QSysInfo>
#include <QTimeZone>
#include <QUuid>

#include "platform/BoundedFile.h"
#include "platform/Endpoints.h"
#include "platform/Http.h"
#include "platform/FileWriter.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/PlatformError.h"
#include "platform/Spawn.h"

namespace velmo {

namespace {

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Four identifiers and a flag; a larger file is none this client wrote.
constexpr qint64 kMaxIdentityBytes = 64 * 1024;

}  // namespace

AnalyticsClient::AnalyticsClient(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), clock_(options_.clock ? options_.clock : Clock::system()) {
    sessionId_ = newId();
    loadIdentity();
}

// The timer's callback uses this object, so it must not outlive it. A post still under way needs
// no such care here: it holds a QPointer and stops when that is null.
AnalyticsClient::~AnalyticsClient() {
    if (flushTimer_)
        clock_->cancel(*flushTimer_);
}

void AnalyticsClient::loadIdentity() {
    if (!options_.storagePath.isEmpty()) {
        // Only a regular file of an identity's size, never through a link: anything else in
        // its place would hang the launch, fill its memory or make another file's words
        // the identity; it only costs the identity.
        std::optional<QByteArray> bytes;
        try {
            bytes = BoundedFile::read(options_.storagePath, kMaxIdentityBytes, BoundedFile::Links::refuse);
        } catch (const PlatformError& e) {
            Log::info(QStringLiteral("analytics identity skipped: ") + QFileInfo(options_.storagePath).fileName() +
                      QStringLiteral(" (") + BoundedFile::reason(e) + QLatin1Char(')'));
        }
        if (bytes) {
            try {
                const QJsonObject o = json::parseObject(*bytes);
                anonymousId_ = json::optString(o, "anonymousId").value_or(QString());
                distinctId_ = json::optString(o, "distinctId").value_or(QString());
                deviceId_ = json::optString(o, "deviceId").value_or(QString());
                identified_ = json::optBool(o, "identified").value_or(false);
            } catch (const json::JsonError&) {
                // An unreadable identity file only costs the identity: start afresh.
            }
        }
    }
    // Each missing id is filled on its own. A file holding only a deviceId keeps it, gets a new
    // anonymousId, takes that as its distinctId as well and is saved again; a complete file is not
    // rewritten.
    bool changed = false;
    if (deviceId_.isEmpty()) {
        deviceId_ = newId();
        changed = true;
    }
    if (anonymousId_.isEmpty()) {
        anonymousId_ = newId();
        changed = true;
    }
    if (distinctId_.isEmpty()) {
        distinctId_ = anonymousId_;
        // The flag describes distinctId_, so it cannot stay true once that falls back to the
        // anonymous id.
        identified_ = false;
        changed = true;
    }
    if (changed)
        saveIdentity();
}

void AnalyticsClient::saveIdentity() const {
    if (options_.storagePath.isEmpty())
        return;
    QJsonObject o{{"anonymousId", anonymousId_},
                  {"distinctId", distinctId_},
                  {"deviceId", deviceId_},
                  {"identified", identified_}};
    try {
        // In a link's place, not through it: what it points at is not the identity's. The
        // file writer waits for the disk; a write that fails leaves the identity to live
        // for this process only.
        FileWriter::shared().write(options_.storagePath, json::encode(o), BoundedFile::Links::refuse);
    } catch (const json::JsonError&) {
    }
}

// The values are copied at the time of the call. Events already queued therefore keep the id,
// session and flag they were made with when identify or reset changes them later.
QJsonObject AnalyticsClient::standardProperties() const {
    QJsonObject p{
        {"$lib", "velmo-analytics"},
        {"$lib_version", Endpoints::version()},
        {"$app_name", "Velmo"},
        {"$app_version", Endpoints::version()},
        {"$app_build", Endpoints::version()},
        {"$app_namespace", "ai.velmo.Velmo"},
        {"$os_name", QSysInfo::productType()},
        {"$os_version", QSysInfo::productVersion()},
        {"$device_type", "Desktop"},
        {"$locale", QLocale::system().name()},
        {"$timezone", QString::fromUtf8(QTimeZone::systemTimeZoneId())},
        {"$session_id", sessionId_},
        {"$device_id", deviceId_},
        {"$is_identified", identified_},
        {"$process_person_profile",
         options_.personProfiles == PersonProfiles::always || identified_},
        {"distinct_id", distinctId_},
        {"token", options_.token},
    };
    // The cast gives null in a process without a GUI application, and a GUI one may have no
    // screen; the event then goes without the screen size.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* screen = gui->primaryScreen()) {
            p.insert("$screen_width", screen->size().width());
            p.insert("$screen_height", screen->size().height());
        }
    }
    return p;
}

void AnalyticsClient::registerSuperProperties(const QJsonObject& properties) {
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it)
        super_.insert(it.key(), it.value());
}

// Later inserts replace earlier ones, so an event's own property wins over a registered one of the
// same name, and that over a standard one.
void AnalyticsClient::capture(const QString& event, const QJsonObject& properties) {
    QJsonObject all = standardProperties();
    for (auto it = super_.constBegin(); it != super_.constEnd(); ++it)
        all.insert(it.key(), it.value());
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it)
        all.insert(it.key(), it.value());
    enqueue(event, std::move(all));
}

void AnalyticsClient::identify(const QString& distinctId) {
    if (distinctId.isEmpty())
        return;
    const QString previous = distinctId_;
    const bool wasIdentified = identified_;
    distinctId_ = distinctId;
    identified_ = true;
    // Saved before the check below, and before the event is built: standardProperties must already
    // see the new id, so that $identify carries it as distinct_id beside the anonymous one.
    saveIdentity();
    if (wasIdentified && previous == distinctId)
        return;  // the same user again: nothing new to tell the service
    QJsonObject props = standardProperties();
    for (auto it = super_.constBegin(); it != super_.constEnd(); ++it)
        props.insert(it.key(), it.value());
    props.insert("$anon_distinct_id", anonymousId_);
    enqueue(QStringLiteral("$identify"), std::move(props));
}

// The device id stays, as it belongs to the installation and not to the user. Registered
// properties are gone afterwards, and callers that need them must register them again.
void AnalyticsClient::reset() {
    super_ = {};
    anonymousId_ = newId();
    distinctId_ = anonymousId_;
    identified_ = false;
    sessionId_ = newId();
    saveIdentity();
}

// Hooks run in order, each on the result of the one before, and the first to return nothing drops
// the event. The uuid and timestamp are set once here, so a batch sent again after a failure
// repeats them and the service can recognise an event it already has.
void AnalyticsClient::enqueue(const QString& name, QJsonObject properties) {
    Outgoing out{name, std::move(properties)};
    for (const auto& hook : hooks_) {
        auto next = hook(std::move(out));
        if (!next)
            return;
        out = std::move(*next);
    }
    queue_.append({out.name, newId(), json::formatDate(clock_->now()), std::move(out.properties)});
    // The oldest events give way: with maxQueued at 100, the 101st pushes out the first.
    while (queue_.size() > options_.maxQueued)
        queue_.removeFirst();
    if (queue_.size() >= options_.flushAt)
        flush();
    else
        scheduleFlush();
}

void AnalyticsClient::scheduleFlush() {
    // A timer already running is left alone; restarting it for each event would let a steady
    // trickle put off the post again and again.
    if (flushTimer_ || queue_.isEmpty())
        return;
    flushTimer_ = clock_->callAfter(options_.flushIntervalMs, [this] {
        flushTimer_.reset();
        flush();
    });
}

void AnalyticsClient::flush() {
    if (queue_.isEmpty())
        return;
    if (sending_) {
        // One batch at a time: this flush happens as soon as the current one is done.
        flushAgain_ = true;
        return;
    }
    if (flushTimer_) {
        clock_->cancel(*flushTimer_);
        flushTimer_.reset();
    }
    // At least one event is taken even when flushAt is 0, or the queue would never shrink. With 45
    // queued and flushAt at 20, two batches of 20 go out back to back, and the last 5 wait for the
    // timer unless a drain or another flush was asked for.
    const int count = std::min<int>(static_cast<int>(queue_.size()), std::max(1, options_.flushAt));
    QList<Queued> batch = queue_.mid(0, count);
    queue_.remove(0, count);

    QJsonArray items;
    for (const auto& q : batch)
        items.append(QJsonObject{{"event", q.name},
                                 {"uuid", q.uuid},
                                 {"timestamp", q.timestamp},
                                 {"properties", q.properties}});
    const QJsonObject body{{"api_key", options_.token},
                           {"sent_at", json::formatDate(clock_->now())},
                           {"batch", items}};
    QUrl url = options_.host;
    QString path = url.path();
    // Keeps a path the host already has: "/in" and "/in/" both become "/in/batch", and an empty
    // path becomes "/batch".
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + QStringLiteral("batch"));

    // Set before the post starts: set afterwards, a post that ended at once would leave it true
    // and hold back every later batch.
    sending_ = true;
    const std::stop_token token = postSlot_.renew();
    spawnNow([self = QPointer<AnalyticsClient>(this), url, bytes = json::encodeCompact(body), batch,
              timeout = options_.requestTimeoutMs, token]() {
        return post(self, url, bytes, batch, timeout, token);
    });
}

// Waits in a nested event loop, so other timers and replies are still handled and may queue more
// events meanwhile. It ends when nothing is queued or under way, when a batch is put off, or when
// the time is up; what is left then stays in the queue and the result is false.
bool AnalyticsClient::drain(int waitMs) {
    if (queue_.isEmpty() && !sending_)
        return true;
    QEventLoop loop;
    bool gaveUp = false;
    auto check = [&] {
        if ((queue_.isEmpty() && !sending_) || gaveUp)
            loop.quit();
    };
    // Connected before the flush so that no outcome is missed. The loop is the context object,
    // which ends these connections with it, before the locals they refer to could be used again.
    connect(this, &AnalyticsClient::batchDone, &loop, check);
    connect(this, &AnalyticsClient::batchDeferred, &loop, [&] {
        gaveUp = true;  // the service cannot take it now: no use trying again at quit
        loop.quit();
    });
    QTimer::singleShot(std::max(0, waitMs), &loop, &QEventLoop::quit);
    // Makes finishBatch send the next batch at once even when fewer than flushAt events remain;
    // otherwise the rest would wait for the timer.
    draining_ = true;
    flush();
    if (sending_ || !queue_.isEmpty())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    draining_ = false;
    return queue_.isEmpty() && !sending_;
}

// Static and with its arguments by value: the coroutine's frame owns all it needs while it is
// suspended, even if the client is destroyed meanwhile.
QCoro::Task<void> AnalyticsClient::post(QPointer<AnalyticsClient> self, QUrl url, QByteArray body,
                                         QList<Queued> batch, int timeoutMs, std::stop_token token) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(timeoutMs);
    auto sending = Http::send(std::move(request), QByteArrayLiteral("POST"), std::move(body), token,
                              HttpLimits{maxAnswerBytes});
    HttpResponse response = co_await std::move(sending);
    if (!self || token.stop_requested())
        co_return;
    // No answer, a 429 or a 5xx may pass, so the batch is kept. Any other status ends it: a 400
    // drops the batch just as a 200 does, since the same bytes would be refused again and block
    // those behind them.
    const bool retry = !response.answered() || response.status == 429 || response.status >= 500;
    self->finishBatch(std::move(batch), response.status, retry);
}

// Both flags are cleared before the signals, because drain's check reads sending_ and a flush
// started from here must find the way free.
void AnalyticsClient::finishBatch(QList<Queued> batch, int status, bool retry) {
    sending_ = false;
    const bool again = flushAgain_;
    flushAgain_ = false;
    if (retry) {
        // Back to the head of the queue, oldest first, within the queue's bound.
        queue_ = batch + queue_;
        // Room is made at the expense of the returned batch first: 20 put back before 90 with
        // maxQueued at 100 makes 110, and the 10 oldest of those 20 go.
        while (queue_.size() > options_.maxQueued)
            queue_.removeFirst();
        // Waits for the timer even when flushAt is reached or another flush was asked for, so a
        // service in trouble is not asked again at once.
        scheduleFlush();
        emit batchDeferred(static_cast<int>(batch.size()));
        return;
    }
    emit batchDone(static_cast<int>(batch.size()), status);
    if (again || draining_ || queue_.size() >= options_.flushAt)
        flush();
    else
        scheduleFlush();
}

}  // namespace velmo
