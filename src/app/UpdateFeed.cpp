/*
 * Reads the list of published versions over HTTP and picks the one to offer. configuredAddress
 * supplies the address, fetch downloads the document and hands it to parse, and newest chooses
 * among the parsed items with compare. Network and format failures travel as an error inside
 * Result. Both parse and compare rest on versionParts, so an item that parse lets through can
 * always be compared with another.
 */
#include "app/UpdateFeed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QRegularExpression>

#include "platform/BuildOffers.h"
#include "platform/Endpoints.h"
#include "platform/Http.h"
#include "platform/HttpFailure.h"
#include "platform/HttpLimits.h"
#include "platform/Log.h"

namespace velmo {

namespace {

bool isWebAddress(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

std::optional<QList<quint64>> versionParts(const QString& text) {
    // Nine digits at most per part keep the conversion below from overflowing. "1.2" gives {1, 2};
    // "v1.2", "1..2" and "1.2-beta" give nothing.
    static const QRegularExpression shape(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9})*$"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    QList<quint64> parts;
    for (const auto& piece : text.split(QLatin1Char('.')))
        parts.append(piece.toULongLong());
    return parts;
}

// An optional address: absent or "" is none; anything else must be a web address.
bool readAddress(const QJsonObject& o, const QString& key, QUrl& out) {
    // False means the entry is broken, not that the address is missing; in both cases `out` stays
    // as it was.
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull() || (v.isString() && v.toString().isEmpty()))
        return true;
    if (!v.isString())
        return false;
    const QUrl url(v.toString(), QUrl::StrictMode);
    if (!isWebAddress(url))
        return false;
    out = url;
    return true;
}

}  // namespace

std::optional<int> UpdateFeed::compare(const QString& a, const QString& b) {
    auto pa = versionParts(a);
    auto pb = versionParts(b);
    if (!pa || !pb)
        return std::nullopt;
    // The shorter version is padded with zeros: "1.2" against "1.2.1" is equal for two parts, then
    // 0 against 1 gives -1.
    const qsizetype n = std::max(pa->size(), pb->size());
    for (qsizetype i = 0; i < n; ++i) {
        const quint64 x = i < pa->size() ? pa->at(i) : 0;
        const quint64 y = i < pb->size() ? pb->at(i) : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

UpdateFeed::Result UpdateFeed::parse(const QByteArray& document) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(document, &error);
    // A missing "versions" array makes the whole document unreadable, while an empty one is a
    // valid feed with no items.
    if (error.error != QJsonParseError::NoError || !doc.isObject() ||
        !doc.object().value(QStringLiteral("versions")).isArray())
        return {UpdateError{errorDomain, feedUnreadable, QStringLiteral("the update feed is unreadable")}, {}};
    Result result;
    int skipped = 0;
    for (const QJsonValue& entry : doc.object().value(QStringLiteral("versions")).toArray()) {
        const QJsonObject o = entry.toObject();
        UpdateItem item;
        item.version = o.value(QStringLiteral("version")).toString();
        const QJsonValue page = o.value(QStringLiteral("page"));
        item.page = QUrl(page.toString(), QUrl::StrictMode);
        // An entry that is not an object was read above as an empty one, which is harmless, and is
        // turned down here. One bad entry costs only itself, and a malformed optional note drops
        // its entry as well.
        const bool ok = entry.isObject() && versionParts(item.version) && page.isString() &&
                        isWebAddress(item.page) && readAddress(o, QStringLiteral("notes"), item.notes) &&
                        readAddress(o, QStringLiteral("fullNotes"), item.fullNotes);
        if (!ok) {
            ++skipped;
            continue;
        }
        result.items.append(item);
    }
    if (skipped > 0)
        Log::info(QStringLiteral("update feed: %1 entries skipped").arg(skipped));
    return result;
}

// The feed may be in any order. With 0.9 installed and 0.9, 0.10, 0.10.0 listed, the first is not
// newer, 0.10 becomes the best, and 0.10.0 equals it, so the earlier entry stays. An installed
// version that cannot be parsed compares with nothing, so no item is returned.
std::optional<UpdateItem> UpdateFeed::newest(const QList<UpdateItem>& items, const QString& installed) {
    std::optional<UpdateItem> best;
    for (const auto& item : items) {
        const auto vsInstalled = compare(item.version, installed);
        if (!vsInstalled || *vsInstalled <= 0)
            continue;
        if (!best || compare(item.version, best->version).value_or(0) > 0)
            best = item;
    }
    return best;
}

QCoro::Task<UpdateFeed::Result> UpdateFeed::fetch(std::stop_token token) const {
    QNetworkRequest request(address_);
    request.setTransferTimeout(timeoutMs_);
    // A cached copy could hide a release published since the last check.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    auto sending = Http::send(std::move(request), QByteArrayLiteral("GET"), QByteArray(), token,
                              HttpLimits{maxDocumentBytes, 0});
    const HttpResponse response = co_await std::move(sending);
    // Only 200 carries a feed; other successful statuses are errors here too. The text prefers the
    // named failure, then the status, then plain unreachability, all under one code.
    if (response.status != 200) {
        // A certificate or a proxy on the way is named for who failed, not as the feed's.
        const HttpFailure failure = HttpFailure::of(response, address_);
        co_return Result{UpdateError{errorDomain, feedUnreachable,
                                     failure.kind != HttpFailure::Kind::none
                                         ? QStringLiteral("the update feed: ") + failure.logText()
                                     : response.answered()
                                         ? QStringLiteral("the update feed answered %1").arg(response.status)
                                         : QStringLiteral("the update feed is unreachable")},
                         {}};
    }
    Result result = parse(response.body);
    // parse sees only bytes and cannot name the host, so the description is replaced here; the
    // code stays feedUnreadable.
    if (result.error)
        // Not the feed: a sign-in page of the network in its place, or what cannot be read,
        // named with the host that answered it.
        result.error->description =
            QStringLiteral("the update feed: ") +
            HttpFailure::unreadableAnswer(response, address_, QStringLiteral("not a feed")).logText();
    co_return result;
}

QUrl UpdateFeed::configuredAddress() {
    QString text = qEnvironmentVariable("VELMO_UPDATE_FEED_URL");
    // A variable set to nothing counts as unset. One holding an unusable address does not fall
    // back to the bundle's: it ends in the empty result below.
    if (text.isEmpty())
        text = Endpoints::bundleString(QStringLiteral("updateFeed"));
    if (text.isEmpty())
        return {};
    // The feed decides which pages open: read over https only, or from a stand-in on this
    // computer.
    const QUrl url(text, QUrl::StrictMode);
    if (BuildOffers::names(url))
        return url;
    Log::info(QStringLiteral("bundle info: update feed %1 %2; updates are off")
                  .arg(Endpoints::loggedAddress(text), Endpoints::unusableWhy(text)));
    return {};
}

}  // namespace velmo
