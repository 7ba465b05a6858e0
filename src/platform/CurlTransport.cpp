#include "platform/CurlTransport.h"

#include <curl/curl.h>

#include <QFuture>
#include <QLocale>
#include <QPromise>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <thread>
#include <vector>

#include "platform/HttpFailure.h"
#include "platform/Log.h"
#include "platform/ProxyRule.h"

namespace velmo {

namespace {

using SteadyClock = std::chrono::steady_clock;

// One exchange on the transport's thread. The main thread fills it in and hands it over;
// from then on only the transport's thread touches it, but for `cancelled`.
struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    QByteArray url;
    QByteArray verb;
    QByteArray proxy;
    QByteArray noProxy;
    qint64 cap = 0;
    qint64 idleMs = 0;
    QString urlText;

    SteadyClock::time_point lastMoved;
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    QByteArray reason;
    bool tooLarge = false;
    bool idle = false;
    std::atomic<bool> cancelled{false};
    char errorText[CURL_ERROR_SIZE] = {};
    QPromise<CurlTransport::Result> promise;

    ~Transfer() {
        if (easy)
            curl_easy_cleanup(easy);
        curl_slist_free_all(headerList);
    }
};

// What Qt's transport reports for an HTTP error status, so that callers read the same.
QNetworkReply::NetworkError statusError(long status) {
    switch (status) {
    case 400: return QNetworkReply::ProtocolInvalidOperationError;
    case 401: return QNetworkReply::AuthenticationRequiredError;
    case 403: return QNetworkReply::ContentAccessDenied;
    case 404: return QNetworkReply::ContentNotFoundError;
    case 405: return QNetworkReply::ContentOperationNotPermittedError;
    case 407: return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409: return QNetworkReply::ContentConflictError;
    case 410: return QNetworkReply::ContentGoneError;
    case 418: return QNetworkReply::ProtocolInvalidOperationError;
    case 500: return QNetworkReply::InternalServerError;
    case 501: return QNetworkReply::OperationNotImplementedError;
    case 503: return QNetworkReply::ServiceUnavailableError;
    default: return status > 500 ? QNetworkReply::UnknownServerError : QNetworkReply::UnknownContentError;
    }
}

// A transfer that failed, in the terms of Qt's transport.
QNetworkReply::NetworkError transferError(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_CONNECT: return QNetworkReply::ConnectionRefusedError;
    case CURLE_COULDNT_RESOLVE_HOST: return QNetworkReply::HostNotFoundError;
    case CURLE_COULDNT_RESOLVE_PROXY: return QNetworkReply::ProxyNotFoundError;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: return QNetworkReply::RemoteHostClosedError;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return QNetworkReply::SslHandshakeFailedError;
    case CURLE_TOO_MANY_REDIRECTS: return QNetworkReply::TooManyRedirectsError;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return QNetworkReply::ProtocolUnknownError;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING: return QNetworkReply::ProtocolFailure;
    default: return QNetworkReply::UnknownNetworkError;
    }
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->cancelled)
        return 0;
    t->lastMoved = SteadyClock::now();
    const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new answer begins (after a redirect or a "100 Continue"): only the last counts.
        t->headers.clear();
        t->body.clear();
        const qsizetype space = line.indexOf(' ');
        const qsizetype second = space < 0 ? -1 : line.indexOf(' ', space + 1);
        t->reason = second < 0 ? QByteArray() : line.mid(second + 1);
        return n;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon > 0)
        t->headers.append(qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
    return n;
}

// Every piece of the body passes here, on the thread that read it, before the next piece
// is read: one that would take the body past the cap ends the transfer, and curl closes
// the connection without reading on.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const qint64 n = qint64(size * count);
    if (t->cancelled)
        return 0;
    curl_off_t announced = -1;
    curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced > t->cap || t->body.size() + n > t->cap) {
        t->tooLarge = true;
        return 0;
    }
    t->lastMoved = SteadyClock::now();
    const qint64 wanted = t->body.size() + n;
    if (wanted > t->body.capacity())
        // Grown in steps that never pass the cap, rather than doubled beyond it.
        t->body.reserve(qMin(t->cap, qMax(wanted, 2 * t->body.capacity())));
    t->body.append(data, qsizetype(n));
    return size_t(n);
}

int onProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* t = static_cast<Transfer*>(user);
    if (down != t->lastDown || up != t->lastUp) {
        t->lastDown = down;
        t->lastUp = up;
        t->lastMoved = SteadyClock::now();
    }
    return t->cancelled ? 1 : 0;
}

// The one thread that runs every transfer, through one curl multi handle. It sleeps until
// there is work: a transfer's socket or timer, or a wake-up for a new or stopped transfer.
class Runner {
public:
    static Runner& instance() {
        static Runner runner;
        return runner;
    }

    void start(std::shared_ptr<Transfer> transfer) {
        {
            std::lock_guard lock(mutex_);
            incoming_.push_back(std::move(transfer));
            if (!thread_.joinable())
                thread_ = std::thread([this] { run(); });
        }
        wake();
    }

    void cancel(Transfer& transfer) {
        transfer.cancelled = true;
        wake();
    }

    // Stops the thread and ends what it was running, here. Removing a transfer from the
    // multi handle waits for nothing (CURLOPT_QUICK_EXIT): a name lookup still running
    // is left to its own thread, which cleans up after itself when it ends.
    void shutdown() {
        std::thread stopped;
        {
            std::lock_guard lock(mutex_);
            if (!thread_.joinable())
                return;
            stopping_ = true;
            stopped = std::move(thread_);
        }
        wake();
        stopped.join();
        std::vector<std::shared_ptr<Transfer>> arrived;
        {
            std::lock_guard lock(mutex_);
            stopping_ = false;
            arrived.swap(incoming_);
        }
        std::vector<std::shared_ptr<Transfer>> running;
        running.swap(running_);
        for (auto& t : running) {
            t->cancelled = true;
            finish(t, CURLE_ABORTED_BY_CALLBACK, true);
        }
        for (auto& t : arrived) {
            t->cancelled = true;
            finish(t, CURLE_ABORTED_BY_CALLBACK, false);
        }
    }

    int idleWakeups() const { return idleWakeups_; }

private:
    Runner() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
    }
    ~Runner() {
        shutdown();
        curl_multi_cleanup(multi_);
    }

    void wake() {
        wakeRequested_ = true;
        curl_multi_wakeup(multi_);
    }

    void run() {
        for (;;) {
            std::vector<std::shared_ptr<Transfer>> arrived;
            {
                std::lock_guard lock(mutex_);
                if (stopping_)
                    return;
                arrived.swap(incoming_);
            }
            for (auto& t : arrived) {
                t->lastMoved = SteadyClock::now();
                if (curl_multi_add_handle(multi_, t->easy) != CURLM_OK) {
                    finish(t, CURLE_FAILED_INIT, false);
                    continue;
                }
                running_.push_back(std::move(t));
            }
            endStopped();
            int stillRunning = 0;
            curl_multi_perform(multi_, &stillRunning);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                auto it = std::find_if(running_.begin(), running_.end(),
                                       [&](const auto& t) { return t->easy == message->easy_handle; });
                if (it == running_.end())
                    continue;
                auto t = *it;
                running_.erase(it);
                finish(t, message->data.result, true);
            }
            endStopped();
            const bool idle = running_.empty();
            // curl shortens the wait to its own nearest timer, if any.
            curl_multi_poll(multi_, nullptr, 0, waitMs(), nullptr);
            if (!wakeRequested_.exchange(false) && idle)
                ++idleWakeups_;
        }
    }

    // Transfers stopped by their token or gone idle end here, their connections closed.
    void endStopped() {
        const auto now = SteadyClock::now();
        for (auto it = running_.begin(); it != running_.end();) {
            auto& t = *it;
            const bool idle = t->idleMs > 0 && now - t->lastMoved >= std::chrono::milliseconds(t->idleMs);
            if (!t->cancelled && !idle) {
                ++it;
                continue;
            }
            auto ended = t;
            it = running_.erase(it);
            ended->idle = idle && !ended->cancelled;
            finish(ended, CURLE_ABORTED_BY_CALLBACK, true);
        }
    }

    // How long to wait for the sockets: until the nearest idle time-out, else until woken.
    int waitMs() const {
        auto wait = std::chrono::milliseconds(std::numeric_limits<int>::max());
        const auto now = SteadyClock::now();
        for (const auto& t : running_) {
            if (t->idleMs <= 0)
                continue;
            const auto due = t->lastMoved + std::chrono::milliseconds(t->idleMs);
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - now);
            wait = std::min(wait, std::max(left, std::chrono::milliseconds(1)));
        }
        return int(wait.count());
    }

    void finish(const std::shared_ptr<Transfer>& t, CURLcode code, bool added) {
        // Removing the handle ends the transfer; a connection is never kept for another
        // (CURLOPT_FORBID_REUSE), so it is closed by now.
        if (added)
            curl_multi_remove_handle(multi_, t->easy);
        CurlTransport::Result result;
        long status = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        // The proxy's answer to the tunnel's CONNECT: one that wants a password is named.
        long tunnel = 0;
        curl_easy_getinfo(t->easy, CURLINFO_HTTP_CONNECTCODE, &tunnel);
        // Whether the certificate refused was the proxy's own (an https proxy).
        long proxyCertificate = 0;
        curl_easy_getinfo(t->easy, CURLINFO_PROXY_SSL_VERIFYRESULT, &proxyCertificate);
        long osError = 0;
        curl_easy_getinfo(t->easy, CURLINFO_OS_ERRNO, &osError);
        curl_easy_cleanup(t->easy);
        t->easy = nullptr;
        HttpResponse& r = result.response;
        r.status = int(status);
        r.headers = std::move(t->headers);
        const QUrl proxy = t->proxy.isEmpty() ? QUrl() : QUrl::fromEncoded(t->proxy);
        r.proxy = HttpFailure::shownProxy(proxy);
        // A wait that ends before an http(s) proxy answered the CONNECT for an https host is
        // a wait on the proxy: the host was never reached.
        const bool beforeTunnel = proxy.scheme().startsWith(QLatin1String("http")) &&
                                  t->url.startsWith("https:") && tunnel == 0;
        if (t->cancelled) {
            result.cancelled = true;
            r.error = QNetworkReply::OperationCanceledError;
            r.errorString = QStringLiteral("Operation canceled");
        } else if (t->idle) {
            r.error = QNetworkReply::OperationCanceledError;
            r.errorString = QStringLiteral("nothing sent or received for %1 ms").arg(t->idleMs);
            r.waitedMs = t->idleMs;
            r.beforeTunnel = beforeTunnel;
        } else if (t->tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            result.tooLarge = true;
        } else if (code == CURLE_OPERATION_TIMEDOUT) {
            result.overdue = true;
            r.beforeTunnel = beforeTunnel;
            // The host had begun its answer (its status, or some of the body): it kept
            // sending, too slowly to finish within the bound.
            r.partlyAnswered = !beforeTunnel && (status != 0 || !t->body.isEmpty());
        } else if (code != CURLE_OK) {
            r.error = tunnel == 407 ? QNetworkReply::ProxyAuthenticationRequiredError : transferError(code);
            r.errorString = QString::fromUtf8(t->errorText[0] ? t->errorText : curl_easy_strerror(code));
            // A handshake the host reset says so, whatever libcurl's words for it.
            if (code == CURLE_SSL_CONNECT_ERROR && osError == ECONNRESET &&
                !r.errorString.contains(QLatin1String("reset by peer")))
                r.errorString += QStringLiteral(" (Connection reset by peer)");
            // libcurl words a refused connection and a host without a route alike: the
            // system's reason tells them apart.
            if (code == CURLE_COULDNT_CONNECT && osError != 0) {
                r.errorString += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(int(osError))));
                if (osError != ECONNREFUSED)
                    r.error = QNetworkReply::UnknownNetworkError;
            }
            if (!proxy.isEmpty()) {
                // Through a proxy, libcurl connects only to the proxy, and names it: a refused
                // connection there is the proxy's, not the service's.
                if (r.errorString.startsWith(QLatin1String("Unsupported proxy")))
                    r.error = QNetworkReply::UnknownProxyError;
                else if (code == CURLE_PROXY ||
                         (code == CURLE_COULDNT_CONNECT &&
                          r.errorString.contains(QStringLiteral("to %1 port").arg(proxy.host()))))
                    r.error = QNetworkReply::ProxyConnectionRefusedError;
                r.byProxy = proxyCertificate != 0 && r.error == QNetworkReply::SslHandshakeFailedError;
                // A proxy that answered the tunnel's CONNECT with a refusal of its own (403 by
                // a rule, 502 or 504 from its gateway), or hung up on it, is the proxy's
                // refusal, not a lost connection.
                // The words are HttpFailure's to read (HttpFailure::tunnelRefused).
                if (tunnel != 0 && tunnel != 407 && (tunnel < 200 || tunnel >= 300)) {
                    r.error = QNetworkReply::ProxyConnectionRefusedError;
                    r.errorString = HttpFailure::tunnelRefused(int(tunnel));
                } else if (r.errorString.startsWith(QLatin1String("Proxy CONNECT aborted"))) {
                    r.error = QNetworkReply::ProxyConnectionClosedError;
                    r.errorString = HttpFailure::tunnelRefused(0);
                }
            }
        } else if (status >= 400) {
            r.error = statusError(status);
            // A 407 is a proxy's only when one was used: without one it is the host's status.
            if (status == 407 && proxy.isEmpty())
                r.error = QNetworkReply::UnknownContentError;
            r.errorString = QStringLiteral("Error transferring %1 - server replied: %2")
                                .arg(t->urlText, QString::fromLatin1(t->reason));
        }
        if (!result.tooLarge)
            r.body = std::move(t->body);
        t->body = QByteArray();
        t->promise.addResult(std::move(result));
        t->promise.finish();
    }

    CURLM* multi_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<Transfer>> incoming_;
    bool stopping_ = false;
    std::vector<std::shared_ptr<Transfer>> running_;  // the transport's thread only (while it runs)
    std::atomic<bool> wakeRequested_{false};
    std::atomic<int> idleWakeups_{0};
};

std::shared_ptr<Transfer> prepare(const CurlTransport::Exchange& exchange) {
    Runner::instance();  // curl is set up before the first handle
    auto t = std::make_shared<Transfer>();
    t->easy = curl_easy_init();
    t->cap = std::max<qint64>(exchange.maxBodyBytes, 0);
    t->idleMs = exchange.idleMs;
    t->url = exchange.url.toEncoded();
    t->urlText = exchange.url.toString(QUrl::RemoveUserInfo);
    t->verb = exchange.verb;
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, t->url.constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorText);
    // The proxy the toolkit's requests take too (this computer never through one); set
    // here, so that libcurl reads nothing of the environment itself.
    const ProxyRule proxies = ProxyRule::current();
    t->proxy = proxies.curlProxy(exchange.url);
    t->noProxy = proxies.curlNoProxy();
    curl_easy_setopt(e, CURLOPT_PROXY, t->proxy.constData());
    curl_easy_setopt(e, CURLOPT_NOPROXY, t->noProxy.constData());
    // Ending a transfer never waits for its name lookup (which may not answer for the
    // resolver's whole time-out): the lookup's thread is left to end on its own.
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    if (exchange.verb == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (exchange.verb == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
        if (!exchange.body.isEmpty()) {
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(exchange.body.size()));
            curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, exchange.body.constData());
        } else if (exchange.sendsEmptyBody) {
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
            curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, "");
        }
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, t->verb.constData());
    }
    for (const auto& [name, value] : exchange.headers)
        t->headerList = curl_slist_append(t->headerList, (name + ": " + value).constData());
    // A body goes out at once, without waiting for a "100 Continue" first.
    if (!exchange.body.isEmpty())
        t->headerList = curl_slist_append(t->headerList, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);
    // The cap: an announced length over it is refused before any of the body is read,
    // and the body is measured as it arrives (onBody).
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(t->cap));
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
    if (exchange.deadlineMs > 0)
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(exchange.deadlineMs));
    // Redirects are followed by send(), one by one, each put to Http::mayFollow first.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    return t;
}

}  // namespace

namespace {

bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

QString originOf(const QUrl& url) {
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

}  // namespace

QCoro::Task<CurlTransport::Result> CurlTransport::send(Exchange exchange, std::stop_token token) {
    // One co_return, at the end: the loop only says what the result is.
    Result result;
    for (int hops = 0;; ++hops) {
        // Without a proxy in the environment, the desktop's settings are asked first.
        if (ProxyRule::current().asksDesktopFor(exchange.url)) {
            co_await ProxyRule::askDesktop(exchange.url);
            if (token.stop_requested()) {
                result = Result{};
                result.cancelled = true;
                result.response.error = QNetworkReply::OperationCanceledError;
                result.response.errorString = QStringLiteral("Operation canceled");
                break;
            }
        }
        // A proxy that is named but cannot be used is never gone around.
        const QString bad = ProxyRule::current().unusableFor(exchange.url);
        if (!bad.isEmpty()) {
            result = Result{};
            result.response.error = QNetworkReply::UnknownProxyError;
            result.response.errorString = QStringLiteral("the proxy %1 cannot be used").arg(bad);
            result.response.proxy = HttpFailure::shownProxy(QUrl(bad));
            break;
        }
        {
            std::shared_ptr<Transfer> transfer = prepare(exchange);
            QFuture<Result> future = transfer->promise.future();
            transfer->promise.start();
            Runner::instance().start(transfer);
            // Ended when the token stops, and when this coroutine goes (once it has ended on
            // its own, that changes nothing).
            struct Leave {
                std::shared_ptr<Transfer> transfer;
                ~Leave() { Runner::instance().cancel(*transfer); }
            } leave{transfer};
            std::optional<std::stop_callback<std::function<void()>>> onStop;
            if (token.stop_possible())
                onStop.emplace(token, std::function<void()>([transfer] { Runner::instance().cancel(*transfer); }));
            result = co_await future;
        }
        const int status = result.response.status;
        const QByteArray location = result.response.header("Location");
        if (!exchange.followRedirects || !isRedirect(status) || location.isEmpty() || result.cancelled)
            break;
        const QUrl to = exchange.url.resolved(QUrl::fromEncoded(location));
        if (!Http::keepsRequest(status, exchange.verb) ||
            !Http::mayFollow(exchange.url, to,
                             !exchange.body.isEmpty() || Http::carriesSecret(exchange.headers) ||
                                 Http::carriesKeyInQuery(exchange.url))) {
            Log::info(QStringLiteral("redirect not followed: %1 answered %2 toward %3")
                          .arg(originOf(exchange.url)).arg(status).arg(originOf(to)));
            break;
        }
        if (hops >= exchange.maxRedirects) {
            result.response.status = 0;
            result.response.body.clear();
            result.response.error = QNetworkReply::TooManyRedirectsError;
            result.response.errorString = QStringLiteral("more than %1 redirects").arg(exchange.maxRedirects);
            break;
        }
        exchange.url = to;
    }
    co_return result;
}

void CurlTransport::shutdown() { Runner::instance().shutdown(); }

int CurlTransport::idleWakeups() { return Runner::instance().idleWakeups(); }

}  // namespace velmo
