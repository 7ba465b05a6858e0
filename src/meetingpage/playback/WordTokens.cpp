/*
 * Cuts a line's text into tokens with ids and starts, and carries them through a QVariantMap and
 * back. value and piece write the map, and the second tokens overload cuts its text again by the
 * same rule, so token j meets times[j] once more. current then maps a line's heard word onto a
 * token index.
 */
#include "meetingpage/playback/WordTokens.h"

#include <QVariantMap>
#include <algorithm>

namespace velmo {

namespace {

// Cut at plain spaces only; runs of them and spaces at the ends make no empty tokens.
QStringList cut(const QString& text) { return text.split(QLatin1Char(' '), Qt::SkipEmptyParts); }

QString tokenId(const QString& key, int j) { return key + QLatin1Char('#') + QString::number(j); }

}  // namespace

QList<WordTokens::Token> WordTokens::tokens(const TranscriptLine& line) {
    QList<Token> out;
    const QStringList parts = cut(line.text);
    // An empty word list counts as none; otherwise the last index below would be -1.
    const bool timed = line.words && !line.words->isEmpty();
    out.reserve(parts.size());
    for (int j = 0; j < parts.size(); ++j) {
        std::optional<qint64> ms = line.audioAt;
        // With 5 tokens and 3 timed words, tokens 3 and 4 both take the start of word 2.
        if (timed)
            ms = (*line.words)[std::min<qsizetype>(j, line.words->size() - 1)].start;
        out.append(Token{tokenId(line.key, j), parts.at(j), ms});
    }
    return out;
}

QVariantMap WordTokens::value(const TranscriptLine& line) {
    QVariantList times;
    for (const Token& t : tokens(line)) {
        // Stops rather than skips, because times pair with tokens by position.
        if (!t.ms)
            break;
        times.append(*t.ms);
    }
    return {{QStringLiteral("key"), line.key}, {QStringLiteral("text"), line.text}, {QStringLiteral("times"), times}};
}

// Needs 0 <= from <= to <= all.size(), as at() does not accept other indexes.
QVariantMap WordTokens::piece(const QString& key, const QList<Token>& all, int from, int to) {
    QStringList texts;
    QVariantList times;
    bool timed = true;
    for (int j = from; j < to; ++j) {
        texts.append(all.at(j).text);
        // Once a token lacks a start, later ones are left out too, so that `times` has no hole.
        timed = timed && all.at(j).ms.has_value();
        if (timed)
            times.append(*all.at(j).ms);
    }
    return {{QStringLiteral("key"), key},
            {QStringLiteral("text"), texts.join(QLatin1Char(' '))},
            {QStringLiteral("times"), times},
            {QStringLiteral("first"), from},
            {QStringLiteral("count"), int(all.size())}};
}

QList<WordTokens::Token> WordTokens::tokens(const QVariantMap& value) {
    const QString key = value.value(QStringLiteral("key")).toString();
    const int first = value.value(QStringLiteral("first")).toInt();
    const QStringList parts = cut(value.value(QStringLiteral("text")).toString());
    const QVariantList times = value.value(QStringLiteral("times")).toList();
    QList<Token> out;
    out.reserve(parts.size());
    for (int j = 0; j < parts.size(); ++j)
        out.append(Token{tokenId(key, first + j), parts.at(j),
                         j < times.size() ? std::optional<qint64>(times.at(j).toLongLong()) : std::nullopt});
    return out;
}

int WordTokens::current(const std::optional<int>& word, int count) {
    if (!word || *word < 0 || count <= 0)
        return -1;
    // Word 7 of a line with 5 tokens shows as token 4, the last.
    return std::min(*word, count - 1);
}

int WordTokens::currentToken(const QVariant& word, int count) {
    return current(word.isValid() && !word.isNull() ? std::optional<int>(word.toInt()) : std::nullopt, count);
}

}  // namespace velmo
