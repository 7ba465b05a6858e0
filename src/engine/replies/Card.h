#pragma once
// One search hit from the engine. It has two JSON forms: the engine form (snake-case
// keys, read through EngineDecoder::engineKeys) and the stored form that saved meetings
// keep (the field names below as keys, absent optionals left out). Both are read by
// fromJson() once the keys are in camel case; toJson() writes the stored form.
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <optional>

namespace velmo {

struct Card {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString path MEMBER path)
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString snippet MEMBER snippet)
    Q_PROPERTY(qint64 lineStart MEMBER lineStart)
    Q_PROPERTY(qint64 lineEnd MEMBER lineEnd)
    Q_PROPERTY(QString sourceName READ sourceName)
    Q_PROPERTY(QString bylineText READ bylineText)
    Q_PROPERTY(QString symbolName READ symbolName)
    Q_PROPERTY(QString opensIn READ opensIn)
    Q_PROPERTY(QUrl linkUrl READ linkUrl)

public:
    QString id;                            // identity of the hit
    QString path;                          // a GitHub pull request's begins with "github/pull/"
    QString kind;                          // "code", "github", "slack", "notion", "linear", "gdrive", or another word
    std::optional<QString> source;         // index source; readers take absent as "repo"
    std::optional<QString> byline;         // a Google Drive item's begins with its document type
    std::optional<QString> url;
    qint64 lineStart = 0;
    qint64 lineEnd = 0;
    QString title;
    QString snippet;
    std::optional<double> score;
    std::optional<QString> githubUrl;      // used when url is absent
    std::optional<QString> localPath;      // absolute path on this computer
    std::optional<qint64> chunk;           // sent back as "chunk_ids" when asking for an answer
    std::optional<bool> repeat;            // kept as received; nothing acts on it

    // Reads a card whose keys are the field names (the stored form, or the engine form
    // after EngineDecoder::engineKeys). Throws json::JsonError when a required field is
    // missing or null, or any field has the wrong JSON type.
    static Card fromJson(const QJsonObject& object);
    // Reads the engine form (snake-case keys).
    static Card fromEngine(const QJsonObject& object);
    // The stored form: required fields always, optional ones only when present.
    QJsonObject toJson() const;

    static QList<Card> listFromJson(const QJsonArray& array);

    // The symbol name standing for the kind, or absent when the view picks its own.
    std::optional<QString> symbol() const;
    // Where a click opens the card: "슬랙", "노션", "Linear", "Google Drive", else "GitHub".
    QString opensIn() const;
    // url if present, else githubUrl, parsed as a URL; absent when the chosen text does
    // not parse (githubUrl is then not tried).
    std::optional<QUrl> link() const;

    // Conveniences for views: the source with absent read as "repo", empty texts for
    // absent optionals.
    QString sourceName() const { return source.value_or(QStringLiteral("repo")); }
    QString bylineText() const { return byline.value_or(QString()); }
    QString symbolName() const { return symbol().value_or(QString()); }
    QUrl linkUrl() const { return link().value_or(QUrl()); }

    bool operator==(const Card&) const = default;
};

}  // namespace velmo

Q_DECLARE_METATYPE(velmo::Card)
