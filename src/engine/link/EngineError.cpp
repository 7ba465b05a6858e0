/*
 * Builds the error for a failed engine call and derives from it both the text to show and the
 * reason the engine named. The factories all go through the private constructor, which fixes the
 * case, status and body and then composes the message once. The named reasons are instead parsed
 * out of the stored body each time they are asked for.
 */
#include "engine/link/EngineError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

namespace velmo {

static constexpr int kDescriptionCharacters = 120;

// what() is noexcept and hands out a pointer, so its text is stored here; errorDescription() reads
// the other three members, which must be set first.
EngineError::EngineError(Case c, int status, QString body) : case_(c), status_(status), body_(std::move(body)) {
    what_ = errorDescription().toStdString();
}

EngineError EngineError::http(int status, QString body) { return EngineError(Case::Http, status, std::move(body)); }

EngineError EngineError::fromReply(int status, const QByteArray& bodyBytes) {
    // The default decoder replaces every invalid sequence with U+FFFD.
    QStringDecoder decoder(QStringDecoder::Utf8);
    return http(status, QString(decoder.decode(bodyBytes)));
}

EngineError EngineError::notRunning() { return EngineError(Case::NotRunning, 0, {}); }

// The first `count` characters as the user sees them (grapheme clusters): a syllable
// spelt in separate jamo or an emoji sequence counts once.
static QString firstCharacters(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    qsizetype position = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        // The finder gives -1 once no boundary is left, so a text shorter than `count`, or an
        // empty one, comes back whole.
        if (next < 0)
            return text;
        position = next;
        ++seen;
    }
    return text.left(position);
}

QString EngineError::errorDescription() const {
    if (case_ == Case::NotRunning)
        return QStringLiteral("검색 엔진이 아직 준비되지 않았어요.");
    return QStringLiteral("검색 엔진이 오류를 돌려줬어요 (") + QString::number(status_) + QStringLiteral("). ") +
           firstCharacters(body_, kDescriptionCharacters);
}

std::optional<QString> EngineError::member(const QString& name) const {
    if (case_ != Case::Http)
        return std::nullopt;
    QJsonParseError error{};
    // A body that is not JSON, such as plain text, is an expected case and yields no value instead
    // of throwing.
    const QJsonDocument doc = QJsonDocument::fromJson(body_.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue value = doc.object().value(name);
    // A missing member reads as undefined, so it ends here together with null and numbers.
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// The body is kept as the engine sent it, without EngineDecoder's renaming, so the lookups use
// snake-case names.
std::optional<QString> EngineError::kind() const { return member(QStringLiteral("error_kind")); }

std::optional<QString> EngineError::host() const { return member(QStringLiteral("error_host")); }

std::optional<QString> EngineError::detail() const { return member(QStringLiteral("error_detail")); }

}  // namespace velmo
