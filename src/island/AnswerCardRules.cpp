/*
 * Decides how a question block looks on the answer card. The static functions hold the rules and
 * depend only on their arguments; the invokable ones unpack a QVariant for QML and pass it on. The
 * status row, the dimming and the nearest-places wording share the same tests, so a change to one
 * usually needs a matching change in the others.
 */
#include "island/AnswerCardRules.h"

#include "meeting/MeetingRules.h"

namespace velmo {

namespace {

AnswerCardRules::Status note(int row, const QString& text, bool hint = false) {
    return {row, QStringLiteral("note"), text, 0, hint};
}
AnswerCardRules::Status thinking(int row, int lines) { return {row, QStringLiteral("thinking"), QString(), lines, false}; }

// A variant that cannot be converted gives a default-constructed block rather than an error.
MeetingBlock blockOf(const QVariant& v) { return v.value<MeetingBlock>(); }

}  // namespace

// The first match wins, so the order of the tests is part of the rule. With cards found, fallback
// set and shown false, row 6 is returned and row 7 is not reached.
AnswerCardRules::Status AnswerCardRules::status(const MeetingBlock& b) {
    if (b.phase.isFinding())
        return thinking(1, 2);
    if (b.phase.isFailed())
        return note(2, QStringLiteral("찾다가 멈췄어요. ") + b.phase.text);
    if (b.waitingSync)
        return note(3, QStringLiteral("아직 처음 동기화 중이에요(") + *b.waitingSync +
                           QStringLiteral("). 질문은 적어 두고, 끝나면 찾아 드릴게요."));
    if (b.noSource)
        return note(4, QStringLiteral("연결한 서비스가 없어서 찾지 않았어요. 질문은 적어 두고, 연결하면 다시 찾아 드릴게요."),
                    b.firstNoSource);
    if (b.cards.isEmpty())
        return note(5, QStringLiteral("찾은 곳이 없어요. 회의 정리에 문서로 남길 질문으로 적어 둘게요."));
    // Rows 6 and 7 come before the answer row, so an answer already present is not displayed for a
    // fallback or unsure result.
    if (b.fallback)
        return note(6, (b.trouble ? *b.trouble + QStringLiteral(". ") : QString()) +
                           QStringLiteral("순위를 다시 매기지 못해서 비슷한 순서대로 보여 드려요."));
    if (!b.shown)
        return note(7, QStringLiteral("확실한 곳은 못 찾았어요. 가장 가까운 곳이에요."));
    // Must precede row 9, or an answer that says nothing was found would be shown as a real one.
    if (meeting::saysNoAnswer(b.answer))
        return note(8, QStringLiteral("카드에서 답을 찾지는 못했어요. 가장 가까운 곳이에요."));
    if (b.answer)
        return {9, QStringLiteral("answer"), *b.answer, 0, false};
    // No answer text exists from here on: a finished block gets a note, an unfinished one a single
    // pulsing bar.
    if (b.answerDone)
        return note(10, QStringLiteral("가장 관련 있는 파일이에요."));
    return thinking(11, 1);
}

AnswerCardRules::Footer AnswerCardRules::footer(const MeetingBlock& b, std::optional<MeetingMode> mode) {
    if (!b.phase.isFound() || b.cards.isEmpty())
        return Footer::none;
    if (b.origin.isSlack())
        return Footer::slackCopy;
    // Slack questions have returned already, whatever the mode. An unset mode never equals
    // inPerson, so it gives no button.
    if (b.origin.isVoice() && mode == MeetingMode::inPerson)
        return Footer::enlarge;
    return Footer::none;
}

bool AnswerCardRules::near(const MeetingBlock& b) { return !b.shown || b.fallback || meeting::saysNoAnswer(b.answer); }

// Dims a card only when a real answer cites something. If cited holds one chunk, the card with
// that chunk stays bright, while a card with another chunk, or with none, is dimmed.
bool AnswerCardRules::quiet(const MeetingBlock& b, const Card& card) {
    if (!b.answer || near(b))
        return false;
    if (b.cited.isEmpty())
        return false;
    return !card.chunk || !b.cited.contains(*card.chunk);
}

AnswerStatus AnswerCardRules::statusOf(const QVariant& block) const { return status(blockOf(block)); }

QString AnswerCardRules::footerOf(const QVariant& block, const QString& mode) const {
    switch (footer(blockOf(block), meetingModeFromRaw(mode))) {
    case Footer::enlarge:
        return QStringLiteral("enlarge");
    case Footer::slackCopy:
        return QStringLiteral("slackCopy");
    case Footer::none:
        break;
    }
    // QML sees an empty string when there is no button.
    return QString();
}

bool AnswerCardRules::nearOf(const QVariant& block) const { return near(blockOf(block)); }

QVariantList AnswerCardRules::quietOf(const QVariant& block) const {
    const MeetingBlock b = blockOf(block);
    QVariantList out;
    for (const Card& c : b.cards)
        out.append(quiet(b, c));
    return out;
}

}  // namespace velmo
