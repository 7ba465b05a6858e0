/*
 * Runs the GitHub device flow over HTTP: `start` obtains a code, and `token` takes that code and
 * alternates between sleeping and asking until a token or a final error comes back. Both go
 * through `post`, which encodes the form and turns an unusable answer into an exception, so its
 * callers see just a JSON object. The sleep and send functions are members and can be replaced;
 * the polling interval and the time used up live in the `token` coroutine, not in the object.
 */
#include "connectors/github/GitHubDevice.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "platform/BuildOffers.h"
#include "platform/ContinuousClock.h"
#include "platform/Endpoints.h"

namespace velmo {

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

[[noreturn]] void fail(DeviceFlowError e) { throw DeviceFlowFailure(e); }

// A JSON number without a fractional part, held inside the 64-bit range.
std::optional<qint64> integral(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d)
        return std::nullopt;
    // Converting a double outside the 64-bit range is undefined, so large values are pinned before
    // the cast. The limit sits a little below 2^63 (about 9.223e18): 1e30 becomes `kMax`, and so
    // does 9.21e18.
    if (d >= 9.2e18)
        return kMax;
    if (d <= -9.2e18)
        return kMin;
    return static_cast<qint64>(d);
}

bool allowed(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    // "&", "=", "+", "%" and the space are left out on purpose of form encoding: unescaped in a
    // value, they would be read as separators, as a space or as the start of an escape. Bytes of
    // non-ASCII characters match nothing here either.
    return std::string_view("-._~!$'()*,;:@/?").find(c) != std::string_view::npos;
}

}  // namespace

QString GitHubDevice::defaultClientID() {
    return BuildOffers::githubClientId(Endpoints::bundleInfo());
}

GitHubDevice::Sleep GitHubDevice::defaultSleep() {
    return [](qint64 seconds, std::stop_token token) -> QCoro::Task<void> {
        // Far beyond any code's lifetime; keeps the milliseconds inside 64 bits.
        const qint64 capped = std::clamp<qint64>(seconds, 0, qint64(1) << 40);
        // With at most 2^40 seconds, about 1.1e12, the milliseconds stay near 1.1e15. A negative
        // count has become 0, so it does not wait.
        auto sleeping = continuousSleep(double(capped), std::move(token));
        co_await std::move(sleeping);
    };
}

std::optional<QUrl> GitHubDevice::approvalPage() {
    const QString id = defaultClientID();
    if (id.isEmpty())
        return std::nullopt;
    QString base = Endpoints::url(QStringLiteral("github")).toString();
    // A base ending in "/" would otherwise give a double slash before "settings".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QUrl url(base + QStringLiteral("/settings/connections/applications/") + id, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

qint64 GitHubDevice::saturatingAdd(qint64 a, qint64 b) {
    qint64 sum = 0;
    // A sum can overflow only when both numbers have the same sign, so the sign of `b` tells which
    // end was passed: `kMax` + 5 gives `kMax`, `kMin` + -5 gives `kMin`.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? kMax : kMin;
    return sum;
}

QByteArray GitHubDevice::form(const QMap<QString, QString>& params) {
    static const char hex[] = "0123456789ABCDEF";
    // QMap sorts its keys by UTF-16 units, which puts characters beyond U+FFFF before some lower
    // ones, so the pairs are sorted again as bytes.
    QList<QPair<QByteArray, QByteArray>> pairs;
    for (auto it = params.begin(); it != params.end(); ++it)
        pairs.append({it.key().toUtf8(), it.value().toUtf8()});
    // UTF-8 byte order is code-point order.
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QByteArray body;
    for (const auto& [key, value] : pairs) {
        if (!body.isEmpty())
            body += '&';
        body += key;
        body += '=';
        for (const char c : value) {
            if (allowed(c)) {
                body += c;
            } else {
                // `char` may be signed, and a negative value would index outside `hex`. "é" is the
                // bytes C3 A9 and becomes "%C3%A9".
                const auto b = static_cast<unsigned char>(c);
                body += '%';
                body += hex[b >> 4];
                body += hex[b & 0xF];
            }
        }
    }
    return body;
}

DeviceCode GitHubDevice::code(const QJsonObject& answer) {
    // The key alone decides, whatever its value, so even a null "error" beside complete fields is
    // refused.
    if (answer.contains(QStringLiteral("error")))
        fail(DeviceFlowError::unavailable);
    const QJsonValue device = answer.value(QStringLiteral("device_code"));
    const QJsonValue user = answer.value(QStringLiteral("user_code"));
    const QJsonValue uri = answer.value(QStringLiteral("verification_uri"));
    const std::optional<qint64> expires = integral(answer.value(QStringLiteral("expires_in")));
    if (!device.isString() || !user.isString() || !uri.isString() || !expires)
        fail(DeviceFlowError::unavailable);
    const QUrl address(uri.toString(), QUrl::StrictMode);
    if (uri.toString().isEmpty() || !address.isValid())
        fail(DeviceFlowError::unavailable);
    DeviceCode out;
    out.deviceCode = device.toString();
    out.userCode = user.toString();
    out.verificationURI = address;
    out.expiresIn = *expires;
    // A missing, fractional or non-numeric interval becomes 5, and 0 or less becomes 1, so polling
    // cannot turn into a loop without pauses.
    out.interval = std::max<qint64>(integral(answer.value(QStringLiteral("interval"))).value_or(5), 1);
    return out;
}

QCoro::Task<QJsonObject> GitHubDevice::post(QString path, QMap<QString, QString> params, std::stop_token token) const {
    throwIfStopped(token);
    OAuthRequest request;
    request.url = OAuth::endpoint(QStringLiteral("github"), path);
    if (request.url.isEmpty())
        fail(DeviceFlowError::unavailable);
    request.method = "POST";
    request.headers = {{"Accept", "application/json"}, {"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = form(params);
    request.timeoutSeconds = 60;
    // Kept aside because `request` is moved into the call below, while the address is still needed
    // once the answer is there.
    const QUrl asked = request.url;
    auto sending = OAuth::answer<DeviceFlowError>(send, std::move(request), token);
    const OAuthAnswer got = co_await std::move(sending);
    OAuth::requireObject(got, asked, DeviceFlowError::unavailable);
    if (got.status < 200 || got.status > 299)
        fail(DeviceFlowError::unavailable);
    const std::optional<QJsonObject> object = OAuth::jsonObject(got.body);
    if (!object)
        fail(DeviceFlowError::unavailable);
    co_return *object;
}

QCoro::Task<DeviceCode> GitHubDevice::start(std::stop_token token) const {
    if (clientID.isEmpty()) {
        // Checked first so that a stop which has already happened is reported as a cancellation
        // rather than as a missing client id.
        throwIfStopped(token);
        fail(DeviceFlowError::unavailable);
    }
    auto asking = post(QStringLiteral("/login/device/code"),
                       {{QStringLiteral("client_id"), clientID}, {QStringLiteral("scope"), QStringLiteral("repo read:org")}},
                       token);
    const QJsonObject answer = co_await std::move(asking);
    co_return code(answer);
}

QCoro::Task<QString> GitHubDevice::token(DeviceCode code, std::stop_token token) const {
    qint64 interval = code.interval;
    // With a lifetime of 900 and an interval of 5, `waited` is 5 before the first poll and 900
    // before the 180th; the next sum, 905, ends the loop as expired. Only the sleeps are counted,
    // not the time the requests take.
    qint64 waited = interval;  // counts the wait about to begin
    if (code.expiresIn < waited)
        fail(DeviceFlowError::expired);
    const QMap<QString, QString> params{{QStringLiteral("client_id"), clientID},
                                        {QStringLiteral("device_code"), code.deviceCode},
                                        {QStringLiteral("grant_type"),
                                         QStringLiteral("urn:ietf:params:oauth:grant-type:device_code")}};
    while (true) {
        bool waitFailed = false;
        try {
            auto waiting = sleep(interval, token);
            co_await std::move(waiting);
        } catch (const Cancelled&) {
            throw;
        } catch (const DeviceFlowFailure&) {
            throw;
        } catch (...) {
            // Only noted here, so that the stop check below comes first: a wait that broke because
            // of a stop counts as a cancellation, and as `unavailable` otherwise.
            waitFailed = true;
        }
        throwIfStopped(token);
        if (waitFailed)
            fail(DeviceFlowError::unavailable);

        auto asking = post(QStringLiteral("/login/oauth/access_token"), params, token);
        const QJsonObject answer = co_await std::move(asking);
        // A token wins over an "error" beside it; a value that cannot be a token is none.
        const QJsonValue access = answer.value(QStringLiteral("access_token"));
        if (access.isString() && OAuth::tokenShaped(access.toString()))
            co_return access.toString();

        const QJsonValue error = answer.value(QStringLiteral("error"));
        const QString word = error.isString() ? error.toString() : QString();
        if (word == QStringLiteral("authorization_pending")) {
            waited = saturatingAdd(waited, interval);
        } else if (word == QStringLiteral("slow_down")) {
            // GitHub's new interval replaces the old one; without a usable one, 5 seconds are
            // added, so 5 becomes 10. The new pace also holds for later rounds, since `interval`
            // is kept across the loop.
            interval = integral(answer.value(QStringLiteral("interval"))).value_or(saturatingAdd(interval, 5));
            interval = std::max<qint64>(interval, 1);
            waited = saturatingAdd(waited, interval);
        } else if (word == QStringLiteral("expired_token")) {
            fail(DeviceFlowError::expired);
        } else if (word == QStringLiteral("access_denied")) {
            fail(DeviceFlowError::denied);
        } else {
            // An answer with neither a usable token nor a string "error" also lands here, as its
            // `word` is empty.
            fail(DeviceFlowError::unavailable);
        }
        // `waited` already includes the coming sleep, so the loop gives up at once instead of
        // sleeping past the code's end.
        if (code.expiresIn < waited)
            fail(DeviceFlowError::expired);
    }
}

}  // namespace velmo
