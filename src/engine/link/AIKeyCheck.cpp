#include "engine/link/AIKeyCheck.h"

#include <QCryptographicHash>
#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <qcoro/qcorofuture.h>

#include "account/SecretWorker.h"
#include "engine/link/AIKeys.h"
#include "platform/Cancellation.h"
#include "platform/Endpoints.h"
#include "platform/Http.h"
#include "platform/HttpFailure.h"
#include "platform/Log.h"
#include "platform/OffThread.h"
#include "platform/Preferences.h"
#include "platform/ProxyRule.h"
#include "platform/Spawn.h"
#include "platform/UserDefaults.h"

namespace velmo {

namespace {

AIKeyCheck* sharedCheck = nullptr;

// A model list can be long; an answer cut at its cap would be no answer at all.
constexpr qint64 kMaxAnswerBytes = 16LL * 1024 * 1024;

// The key is read on a thread of its own: the keyring answers over D-Bus, or not at all,
// and nothing waits for that thread.
QCoro::Task<SecretWorker::Read> readOffThread(std::function<std::optional<QString>()> read) {
    QFuture<SecretWorker::Read> future = OffThread::run([read = std::move(read)] {
        SecretWorker::Read found;
        try {
            found.value = read();
        } catch (const KeychainTokenStore::Failure& failure) {
            found.answered = failure.status != KeychainTokenStore::kNoAnswer;
        } catch (...) {
        }
        return found;
    });
    auto waiting = qCoro(future).waitForFinished();
    SecretWorker::Read found = co_await std::move(waiting);
    co_return found;
}

// Whether a body is the list of models asked for: a JSON object whose "data" is a list. A
// 2xx with anything else (a network's sign-in page, a JSON error object) says nothing of the
// key.
bool isModelList(const QByteArray& body) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    return doc.isObject() && doc.object().value(QStringLiteral("data")).isArray();
}

// Whether a refusal's or a demand for payment's status came as the service's own word: its
// JSON error object ({"error": …}). A filtering proxy's block page, or anything else with
// that status, says nothing of the key.
bool isServiceError(const HttpResponse& response) {
    if (HttpFailure::unreadableAnswer(response, QUrl(), QString()).kind == HttpFailure::Kind::webPage)
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    return doc.isObject() && doc.object().contains(QStringLiteral("error"));
}

// What a JSON body that is not the answer asked for holds, for the log: its error's message,
// "not JSON", or `otherwise`.
QString whatWasRead(const QByteArray& body, const QString& otherwise) {
    if (body.trimmed().isEmpty())
        return QStringLiteral("nothing");
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isNull())
        return QStringLiteral("not JSON");
    const QJsonValue error = doc.object().value(QStringLiteral("error"));
    const QString message =
        error.isString() ? error.toString() : error.toObject().value(QStringLiteral("message")).toString();
    if (!message.isEmpty())
        return QStringLiteral("an error: ") + message.left(200);
    if (!error.isUndefined())
        return QStringLiteral("an error");
    return otherwise;
}

}  // namespace

QString AIKeyCheck::notCheckedLine(const HttpResponse& response, const QUrl& url, const QUrl& proxy) {
    const QString prefix = QStringLiteral("ai key not checked: ");
    // A proxy's own refusal is no word of the service's (over plain http it even carries
    // a status): the proxy is named, without the user name or password it was given.
    const HttpFailure failure = failureOf(response, url, proxy);
    if (failure.kind != HttpFailure::Kind::none)
        return prefix + failure.logText();
    if (response.answered())
        return prefix + QStringLiteral("the service answered %1").arg(response.status);
    // Only what the transport knows is said: a name that could not be looked up may be a
    // network without name servers as well as a name no one knows, and a connection that
    // failed is refused only when the service's computer said so.
    const QString why = response.errorString.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(response.errorString);
    switch (response.error) {
    case QNetworkReply::HostNotFoundError:
        return prefix + QStringLiteral("the service's address %1 could not be looked up").arg(url.host()) + why;
    case QNetworkReply::ConnectionRefusedError:
        return prefix + QStringLiteral("%1 refused the connection").arg(url.host());
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return prefix + QStringLiteral("no answer from the service in time");
    default:
        return prefix + QStringLiteral("%1 could not be reached").arg(url.host()) + why;
    }
}

HttpFailure AIKeyCheck::failureOf(const HttpResponse& response, const QUrl& url, const QUrl& proxy) {
    HttpResponse named = response;
    if (named.proxy.isEmpty())
        named.proxy = HttpFailure::shownProxy(proxy);
    HttpFailure failure = HttpFailure::of(named, url);
    if (failure.kind != HttpFailure::Kind::none || !response.answered())
        return failure;
    const int status = response.status;
    if (status >= 200 && status < 300) {
        // Only a list of models is the answer asked for: a network's sign-in page, or a JSON
        // error object, says nothing of the key.
        if (isModelList(response.body))
            return failure;
        return HttpFailure::unreadableAnswer(response, url, whatWasRead(response.body, QStringLiteral("not a list of models")));
    }
    if ((status == 401 || status == 402 || status == 403) && !isServiceError(response)) {
        // A refusal's status in anything but the service's error object (a company filter's
        // block page): named as what came, with its status.
        failure = HttpFailure::unreadableAnswer(
            response, url,
            QString::number(status) + QStringLiteral(": ") + whatWasRead(response.body, QStringLiteral("JSON without an error")));
        if (failure.kind == HttpFailure::Kind::webPage)
            failure.reason = QString::number(status);
        return failure;
    }
    // A status of no verdict and no passing trouble (429, 5xx) is the service's own word.
    if (answered(response) == Verdict::unchecked && status != 429 && status < 500) {
        failure.kind = HttpFailure::Kind::serviceStatus;
        failure.party = url.host();
        failure.reason = QString::number(status);
    }
    return failure;
}

AIKeyCheck::AIKeyCheck(Seams seams, QObject* parent) : QObject(parent), seams_(std::move(seams)) {
    if (!seams_.readKey)
        seams_.readKey = [] { return AIKeys::store(AIKeys::Name::openrouter).lookup(); };
    if (!seams_.clock)
        seams_.clock = Clock::system();
    if (!seams_.service)
        seams_.service = [] { return Endpoints::aiService(); };
}

AIKeyCheck::~AIKeyCheck() {
    life_.request_stop();
    if (readTimer_)
        seams_.clock->cancel(*readTimer_);
    if (sharedCheck == this)
        sharedCheck = nullptr;
}

AIKeyCheck* AIKeyCheck::shared() { return sharedCheck; }
void AIKeyCheck::setShared(AIKeyCheck* check) { sharedCheck = check; }
AIKeyCheck::Verdict AIKeyCheck::sharedVerdict() { return sharedCheck ? sharedCheck->verdict() : Verdict::unknown; }
bool AIKeyCheck::sharedKeyringSilent() { return sharedCheck && sharedCheck->keyringSilent(); }

void AIKeyCheck::readBegins() {
    if (reading_++ > 0 || readTimer_)
        return;
    QPointer<AIKeyCheck> self(this);
    readTimer_ = seams_.clock->callAfter(SecretWorker::slowAfterMs, [self] {
        if (!self)
            return;
        self->readTimer_.reset();
        if (self->reading_ == 0)
            return;
        if (!self->keyringSilent_)
            Log::info(QStringLiteral("keyring: no answer in %1 s; the AI key is read when it answers")
                          .arg(SecretWorker::slowAfterMs / 1000));
        self->setKeyringSilent(true);
    });
}

void AIKeyCheck::readEnds(bool answered) {
    if (reading_ > 0)
        --reading_;
    if (answered) {
        if (keyringSilent_)
            Log::info(QStringLiteral("keyring: answered; the AI key is read"));
        setKeyringSilent(false);
    } else {
        setKeyringSilent(true);
    }
    if (reading_ == 0 && readTimer_) {
        seams_.clock->cancel(*readTimer_);
        readTimer_.reset();
    }
}

void AIKeyCheck::setKeyringSilent(bool silent) {
    if (keyringSilent_ == silent)
        return;
    keyringSilent_ = silent;
    emit changed();
}

UserDefaults& AIKeyCheck::defaults() const { return seams_.defaults ? *seams_.defaults : UserDefaults::standard(); }

void AIKeyCheck::setFailure(const HttpFailure& failure) {
    if (failure_ == failure)
        return;
    failure_ = failure;
    emit changed();
}

HttpFailure AIKeyCheck::sharedFailure() { return sharedCheck ? sharedCheck->failure() : HttpFailure{}; }

void AIKeyCheck::settle(Verdict verdict) {
    if (verdict_ == verdict)
        return;
    verdict_ = verdict;
    emit changed();
}

QCoro::Task<void> AIKeyCheck::refresh(bool again) {
    auto running = run(QPointer<AIKeyCheck>(this), again);
    co_await std::move(running);
}

void AIKeyCheck::refreshSoon(bool again) {
    QPointer<AIKeyCheck> self(this);
    spawnOnMain([self, again]() { return run(self, again); });
}

QCoro::Task<void> AIKeyCheck::run(QPointer<AIKeyCheck> self, bool again) {
    if (!self)
        co_return;
    const quint64 look = ++self->looks_;
    if (!Endpoints::mayCarryKey(self->seams_.service())) {
        // Nothing to ask and nothing a key could change: the address is the trouble (logged
        // once, where the bundle was read).
        self->current_.clear();
        self->verdictFor_.clear();
        self->setFailure({});
        self->settle(Verdict::addressRefused);
        co_return;
    }
    self->readBegins();
    auto reading = readOffThread(self->seams_.readKey);
    const SecretWorker::Read found = co_await std::move(reading);
    if (!self)
        co_return;
    self->readEnds(found.answered);
    if (self->looks_ != look)
        co_return;  // a later read speaks for the key
    // A keyring that did not answer says nothing of the key: what was known stays.
    if (!found.answered)
        co_return;
    const std::optional<QString>& stored = found.value;
    const std::optional<QString> key = stored ? AIKeys::clean(*stored) : std::nullopt;
    if (!key) {
        self->current_.clear();
        self->verdictFor_.clear();
        self->setFailure({});
        self->settle(Verdict::missing);
        co_return;
    }
    const QString print = fingerprint(*key);
    self->current_ = print;
    if (!again) {
        if (self->asking_ && self->askingFor_ == print)
            co_return;  // its answer is on the way
        if (const std::optional<Verdict> known =
                remembered(self->defaults().value(Preferences::aiKeyCheck), print)) {
            self->verdictFor_ = print;
            self->settle(*known);
            // Spent credit may have been bought since: the service is asked again, and the
            // verdict stands until it answers otherwise.
            if (*known == Verdict::spent)
                self->refreshSoon(true);
            co_return;
        }
    }
    // A key the service has not answered about: not working, not refused. Asked again on
    // the user's word, a key keeps its verdict until the answer.
    if (self->verdictFor_ != print) {
        self->verdictFor_ = print;
        self->setFailure({});
        self->settle(Verdict::unchecked);
    }
    const QUrl url = modelsUrl(self->seams_.service());
    if (url.isEmpty())
        co_return;  // the service's address changed meanwhile: the next look says so
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + key->toUtf8());
    request.setRawHeader("Accept", "application/json");
    request.setTransferTimeout(self->seams_.idleMs);
    self->asking_ = true;
    self->askingFor_ = print;
    QNetworkAccessManager& nam = self->seams_.network ? *self->seams_.network : Http::manager();
    HttpResponse response;
    try {
        auto sending = Http::send(nam, std::move(request), "GET", {}, self->life_.get_token(),
                                  HttpLimits(kMaxAnswerBytes, self->seams_.deadlineMs));
        response = co_await std::move(sending);
    } catch (const Cancelled&) {
        co_return;  // the check is going away
    }
    if (!self)
        co_return;
    if (self->askingFor_ == print)
        self->asking_ = false;
    const Verdict verdict = answered(response);
    if (verdict == Verdict::unchecked) {
        const QUrl proxy = ProxyRule::current().proxyFor(url);
        Log::info(notCheckedLine(response, url, proxy));
        // What kept the service from answering is the key's state until it answers.
        if (self->current_ == print)
            self->setFailure(failureOf(response, url, proxy));
        co_return;
    }
    self->setFailure({});
    Log::info(QStringLiteral("ai key checked: ") + nameOf(verdict));
    if (self->current_ != print)
        co_return;  // the key changed meanwhile: this answer is about another one
    self->defaults().set(Preferences::aiKeyCheck, record(print, verdict));
    self->settle(verdict);
}

QCoro::Task<void> AIKeyCheck::confirm(std::function<QCoro::Task<bool>()> engineTookIt) {
    auto running = confirmRun(QPointer<AIKeyCheck>(this), std::move(engineTookIt));
    co_await std::move(running);
}

void AIKeyCheck::confirmSoon(std::function<QCoro::Task<bool>()> engineTookIt) {
    QPointer<AIKeyCheck> self(this);
    spawnOnMain([self, took = std::move(engineTookIt)]() { return confirmRun(self, took); });
}

QCoro::Task<void> AIKeyCheck::confirmRun(QPointer<AIKeyCheck> self, std::function<QCoro::Task<bool>()> engineTookIt) {
    if (!self || !awaitsAcceptance(self->verdict_) || self->confirming_)
        co_return;
    self->confirming_ = true;
    const QString about = self->verdictFor_;
    auto before = readOffThread(self->seams_.readKey);
    const SecretWorker::Read firstRead = co_await std::move(before);
    const std::optional<QString> first = firstRead.value;
    bool took = false;
    if (self && first && AIKeys::clean(*first) && fingerprint(*AIKeys::clean(*first)) == about) {
        try {
            auto asking = engineTookIt();
            took = co_await std::move(asking);
        } catch (...) {
        }
    }
    std::optional<QString> second;
    if (self && took) {
        auto after = readOffThread(self->seams_.readKey);
        const SecretWorker::Read secondRead = co_await std::move(after);
        second = secondRead.value;
    }
    if (!self)
        co_return;
    self->confirming_ = false;
    // The same key before and after the engine's word, and still the one waiting for a
    // verdict: the engine's key was this one.
    const bool same = second && AIKeys::clean(*second) && fingerprint(*AIKeys::clean(*second)) == about;
    if (!took || !same || !awaitsAcceptance(self->verdict_) || self->verdictFor_ != about)
        co_return;
    Log::info(QStringLiteral("ai key checked: ok (the service answered a request made with it)"));
    self->defaults().set(Preferences::aiKeyCheck, record(about, Verdict::works));
    self->settle(Verdict::works);
}

// ---- pure decisions -----------------------------------------------------------------------

QString AIKeyCheck::nameOf(Verdict verdict) {
    switch (verdict) {
    case Verdict::unknown: return QStringLiteral("unknown");
    case Verdict::missing: return QStringLiteral("missing");
    case Verdict::unchecked: return QStringLiteral("unchecked");
    case Verdict::works: return QStringLiteral("ok");
    case Verdict::refused: return QStringLiteral("refused");
    case Verdict::spent: return QStringLiteral("credit");
    case Verdict::addressRefused: return QStringLiteral("address");
    }
    return {};
}

bool AIKeyCheck::awaitsAcceptance(Verdict verdict) {
    return verdict == Verdict::unchecked || verdict == Verdict::spent || verdict == Verdict::refused;
}

QString AIKeyCheck::fingerprint(const QString& key) {
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
}

AIKeyCheck::Verdict AIKeyCheck::answered(const HttpResponse& response) {
    const int status = response.status;
    // A 2xx that is not a list of models (a network's sign-in page) gives no verdict.
    if (status >= 200 && status < 300)
        return isModelList(response.body) ? Verdict::works : Verdict::unchecked;
    // A refusal or a demand for payment is the service's only in its own error object.
    if ((status == 401 || status == 402 || status == 403) && !isServiceError(response))
        return Verdict::unchecked;
    if (status == 401 || status == 403)
        return Verdict::refused;
    if (status == 402)
        return Verdict::spent;
    return Verdict::unchecked;
}

std::optional<AIKeyCheck::Verdict> AIKeyCheck::remembered(const QJsonValue& stored, const QString& fingerprint) {
    if (!stored.isObject() || fingerprint.isEmpty())
        return std::nullopt;
    const QJsonObject o = stored.toObject();
    if (o.value(QStringLiteral("fingerprint")).toString() != fingerprint)
        return std::nullopt;
    const QString word = o.value(QStringLiteral("verdict")).toString();
    if (word == QLatin1String("ok"))
        return Verdict::works;
    if (word == QLatin1String("refused"))
        return Verdict::refused;
    if (word == QLatin1String("credit"))
        return Verdict::spent;
    return std::nullopt;
}

QJsonValue AIKeyCheck::record(const QString& fingerprint, Verdict verdict) {
    return QJsonObject{{QStringLiteral("fingerprint"), fingerprint}, {QStringLiteral("verdict"), nameOf(verdict)}};
}

QUrl AIKeyCheck::modelsUrl(const QUrl& base) {
    if (!Endpoints::mayCarryKey(base))
        return {};
    QUrl url = base;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/models"));
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

QString AIKeyCheck::keyState(const QString& engineState, const QString& enginePath, Verdict verdict) {
    // "app:" keys are what the application pushed (the account's session token), not the
    // user's own key.
    const bool ownKey = !enginePath.startsWith(QLatin1String("app:"));
    // No key the user could store reaches that address: the address speaks, not the key.
    if (verdict == Verdict::addressRefused && (ownKey || engineState == QLatin1String("missing")))
        return QStringLiteral("address");
    if (engineState != QLatin1String("ok") || !ownKey)
        return engineState;
    if (verdict == Verdict::refused)
        return QStringLiteral("refused");
    if (verdict == Verdict::spent)
        return QStringLiteral("credit");
    if (verdict == Verdict::unchecked)
        return QStringLiteral("unchecked");
    return engineState;
}

}  // namespace velmo
