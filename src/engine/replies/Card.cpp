/*
 * Converts search hits between JSON and Card, and derives from a card what a view shows: symbol,
 * destination name and link. Engine input first has its keys renamed and then takes the same
 * fromJson() path as stored cards, so there is one set of field rules. The derived values are
 * computed from kind, path, byline and the addresses on each call and are not stored.
 */
#include "engine/replies/Card.h"

#include "engine/link/EngineDecoder.h"
#include "platform/Json.h"

namespace velmo {

using namespace json;

Card Card::fromJson(const QJsonObject& o) {
    Card c;
    c.id = requireString(o, QStringLiteral("id"));
    c.path = requireString(o, QStringLiteral("path"));
    c.kind = requireString(o, QStringLiteral("kind"));
    c.source = optString(o, QStringLiteral("source"));
    c.byline = optString(o, QStringLiteral("byline"));
    c.url = optString(o, QStringLiteral("url"));
    c.lineStart = requireInt(o, QStringLiteral("lineStart"));
    c.lineEnd = requireInt(o, QStringLiteral("lineEnd"));
    c.title = requireString(o, QStringLiteral("title"));
    c.snippet = requireString(o, QStringLiteral("snippet"));
    c.score = optDouble(o, QStringLiteral("score"));
    c.githubUrl = optString(o, QStringLiteral("githubUrl"));
    c.localPath = optString(o, QStringLiteral("localPath"));
    c.chunk = optInt(o, QStringLiteral("chunk"));
    c.repeat = optBool(o, QStringLiteral("repeat"));
    return c;
}

Card Card::fromEngine(const QJsonObject& object) { return fromJson(EngineDecoder::engineKeys(object)); }

QList<Card> Card::listFromJson(const QJsonArray& array) {
    return EngineDecoder::objectList<Card>(array, QStringLiteral("cards"));
}

// The keys must stay the same as those fromJson() reads, or saved cards no longer load. A new
// field has to be added in both places.
QJsonObject Card::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("path"), path);
    o.insert(QStringLiteral("kind"), kind);
    putOptional(o, QStringLiteral("source"), source);
    putOptional(o, QStringLiteral("byline"), byline);
    putOptional(o, QStringLiteral("url"), url);
    o.insert(QStringLiteral("lineStart"), lineStart);
    o.insert(QStringLiteral("lineEnd"), lineEnd);
    o.insert(QStringLiteral("title"), title);
    o.insert(QStringLiteral("snippet"), snippet);
    putOptional(o, QStringLiteral("score"), score);
    putOptional(o, QStringLiteral("githubUrl"), githubUrl);
    putOptional(o, QStringLiteral("localPath"), localPath);
    putOptional(o, QStringLiteral("chunk"), chunk);
    putOptional(o, QStringLiteral("repeat"), repeat);
    return o;
}

// Kinds not listed, "code" among them, give no symbol. For "github" the path separates pull
// requests from everything else: "github/pull/12" gets the pull symbol, any other path the circle.
std::optional<QString> Card::symbol() const {
    if (kind == QLatin1String("github"))
        return path.startsWith(QLatin1String("github/pull/")) ? QStringLiteral("arrow.triangle.pull")
                                                              : QStringLiteral("smallcircle.filled.circle");
    if (kind == QLatin1String("slack"))
        return QStringLiteral("number");
    if (kind == QLatin1String("notion"))
        return QStringLiteral("doc.text");
    if (kind == QLatin1String("linear"))
        return QStringLiteral("checklist");
    if (kind == QLatin1String("gdrive")) {
        // The document type is only known from the start of the byline; a missing or different
        // byline falls through to the general document symbol.
        if (byline && byline->startsWith(QLatin1String("Google Sheets")))
            return QStringLiteral("tablecells");
        if (byline && byline->startsWith(QLatin1String("Google Slides")))
            return QStringLiteral("rectangle.on.rectangle");
        return QStringLiteral("doc.richtext");
    }
    return std::nullopt;
}

QString Card::opensIn() const {
    if (kind == QLatin1String("slack"))
        return QStringLiteral("슬랙");
    if (kind == QLatin1String("notion"))
        return QStringLiteral("노션");
    if (kind == QLatin1String("linear"))
        return QStringLiteral("Linear");
    if (kind == QLatin1String("gdrive"))
        return QStringLiteral("Google Drive");
    // Also the answer for "code" and for unknown kinds, so unlike symbol() this always returns a
    // text.
    return QStringLiteral("GitHub");
}

std::optional<QUrl> Card::link() const {
    // Presence decides, not content: a url that is present but empty still wins over githubUrl,
    // and the card then has no link. Both operands are members of the same type, so the reference
    // binds to the chosen one without a copy.
    const std::optional<QString>& chosen = url ? url : githubUrl;
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    // Strict mode rejects malformed text, where Qt's default tolerant mode would try to repair it.
    const QUrl parsed(*chosen, QUrl::StrictMode);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

}  // namespace velmo
