#include "meeting/MeetingBlock.h"

#include "meeting/MeetingRules.h"

namespace velmo {

bool MeetingBlock::unanswered() const {
    if (!phase.isFound())
        return true;
    if (!shown || cards.isEmpty())
        return true;
    return meeting::saysNoAnswer(answer);
}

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
    if (origin.isVoice())
        q.voice = origin.voice;
    return q;
}

}  // namespace velmo
