#pragma once
// A transcript line as the word flow shows it: its text cut at plain spaces only, each token
// with its id ("<line key>#<index>") and its start in the recording. Tokens and timed words
// pair by position alone: tokens past the last word take its start, words past the last
// token are dropped, and a line without words gives every token its audio offset. A flow
// may be handed a piece of a line only (a very long line goes on in the next row).
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "archive/records/TranscriptLine.h"

namespace velmo {

class WordTokens : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    struct Token {
        QString id;
        QString text;
        std::optional<qint64> ms;
        bool operator==(const Token&) const = default;
    };
    using QObject::QObject;

    static QList<Token> tokens(const TranscriptLine& line);
    // The line as the page hands it to a flow: {key, text, times}, `times` holding each
    // token's start, or nothing when the line has none (its tokens all have one or none).
    static QVariantMap value(const TranscriptLine& line);
    // The tokens [from, to) of a line whose tokens are `all`, for a flow that shows only
    // that piece of it: as `value`, with the piece's text, and where the piece starts among
    // the line's tokens (`first`) and how many the line has (`count`), so that its ids and
    // the word heard count in the whole line.
    static QVariantMap piece(const QString& key, const QList<Token>& all, int from, int to);
    // The tokens again from such a value.
    static QList<Token> tokens(const QVariantMap& value);
    // The token being heard among `count`, from the line's focus (none, -1 or an index):
    // -1 when none is.
    static int current(const std::optional<int>& word, int count);
    Q_INVOKABLE static int currentToken(const QVariant& word, int count);
};

}  // namespace velmo
