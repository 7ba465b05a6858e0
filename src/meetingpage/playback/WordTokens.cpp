#include "meetingpage/playback/WordTokens.h"

#include <QVariantMap>
#include <algorithm>

namespace velmo {

QList<WordTokens::Token> WordTokens::tokens(const TranscriptLine& line) {
    QList<Token> out;
    const QStringList parts = line.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const bool timed = line.words && !line.words->isEmpty();
    out.reserve(parts.size());
    for (int j = 0; j < parts.size(); ++j) {
        std::optional<qint64> ms = line.audioAt;
        if (timed)
            ms = (*line.words)[std::min<qsizetype>(j, line.words->size() - 1)].start;
        out.append(Token{line.key + QLatin1Char('#') + QString::number(j), parts.at(j), ms});
    }
    return out;
}

QVariantList WordTokens::values(const TranscriptLine& line) {
    QVariantList out;
    for (const Token& t : tokens(line)) {
        QVariantMap v{{QStringLiteral("id"), t.id}, {QStringLiteral("text"), t.text}};
        if (t.ms)
            v.insert(QStringLiteral("ms"), *t.ms);
        out.append(v);
    }
    return out;
}

int WordTokens::current(const std::optional<int>& word, int count) {
    if (!word || *word < 0 || count <= 0)
        return -1;
    return std::min(*word, count - 1);
}

int WordTokens::currentToken(const QVariant& word, int count) {
    return current(word.isValid() && !word.isNull() ? std::optional<int>(word.toInt()) : std::nullopt, count);
}

}  // namespace velmo
