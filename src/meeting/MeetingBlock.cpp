/*
 * Reduces a live block to a saved question, and its enums, cards and citations to plain strings
 * and variant lists for views. saved() passes each card through stored() and records what
 * unanswered() says at that moment, so a block saved mid-search is kept as unanswered. The block
 * itself is never changed here.
 */
#include "meeting/MeetingBlock.h"

#include "meeting/MeetingRules.h"

namespace velmo {

bool MeetingBlock::unanswered() const {
    if (!phase.isFound())
        return true;
    // Found is not enough: the search can finish with cards the engine did not think worth
    // answering from.
    if (!shown || cards.isEmpty())
        return true;
    return meeting::saysNoAnswer(answer);
}

// Takes the card by value, so clearing fields leaves the live block's card whole.
Card MeetingBlock::stored(Card card) {
    card.snippet = QString();
    card.score.reset();
    card.localPath.reset();
    card.repeat.reset();
    return card;
}

std::optional<SavedQuestion> MeetingBlock::saved() const {
    if (origin.isSlack())
        return std::nullopt;
    SavedQuestion q;
    q.id = id;
    q.question = question;
    if (origin.isTyped())
        q.asker = QStringLiteral("typed");
    q.at = at;
    q.answer = answer;
    for (const Card& c : cards)
        q.cards.append(stored(c));
    q.cited = cited;
    q.unanswered = unanswered();
    if (noSource)
        q.noSource = true;
    // Set only alongside an answer, since the mark describes how that answer was made.
    if (answer && extractive)
        q.extractive = true;
    if (origin.isVoice())
        q.voice = origin.voice;
    return q;
}

}  // namespace velmo

namespace velmo {

QString MeetingBlock::originKind() const {
    switch (origin.which) {
    case Origin::Case::voice:
        return QStringLiteral("voice");
    case Origin::Case::slack:
        return QStringLiteral("slack");
    // Typed leaves the switch for the return below, which also gives the function a value on every
    // path.
    case Origin::Case::typed:
        break;
    }
    return QStringLiteral("typed");
}

QString MeetingBlock::phaseKind() const {
    switch (phase.which) {
    case Phase::Case::failed:
        return QStringLiteral("failed");
    case Phase::Case::finding:
        break;
    case Phase::Case::found:
        return QStringLiteral("found");
    }
    return QStringLiteral("finding");
}

QVariantList MeetingBlock::cardList() const {
    QVariantList list;
    list.reserve(cards.size());
    for (const Card& c : cards)
        list.append(QVariant::fromValue(c));
    return list;
}

QVariantList MeetingBlock::citedList() const {
    QVariantList list;
    list.reserve(cited.size());
    for (qint64 n : cited)
        list.append(n);
    return list;
}

}  // namespace velmo
