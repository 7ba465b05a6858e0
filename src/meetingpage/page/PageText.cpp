/*
 * Turns a saved meeting into the strings and yes-or-no choices its page shows. The functions keep
 * no state beyond one constant table of ledger groups, so the clock reading, the calendar and
 * whether the meeting is live come in as arguments. That table fixes which ledger kinds count when
 * the page asks whether there is a ledger to show, while the copied ledger text is cut from the
 * record's own Markdown export.
 */
#include "meetingpage/page/PageText.h"

#include "archive/presentation/Text.h"

namespace velmo {

QString PageText::elapsed(qint64 seconds) {
    const qint64 s = std::max<qint64>(0, seconds);
    // 3,599 s still reads 59:59; 3,725 s reads 1:02:05.
    if (s >= 3600)
        return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    return QString::asprintf("%lld:%02lld", s / 60, s % 60);
}

QString PageText::liveLine(const SavedMeeting& meeting, const QDateTime& now, const Calendar& calendar, bool paused) {
    // A clock behind the start makes this negative, and elapsed then shows 0:00.
    const qint64 seconds = meeting.start.msecsTo(now) / 1000;  // truncated towards zero
    return QStringLiteral("오늘 ") + SavedMeeting::format(QStringLiteral("a h:mm"), meeting.start, calendar) +
           QStringLiteral(" · ") + (meeting.isInPerson() ? QStringLiteral("대면 회의") : QStringLiteral("원격 회의")) +
           (paused ? QStringLiteral(" · 일시정지 ") : QStringLiteral(" · 듣는 중 ")) + elapsed(seconds);
}

bool PageText::aiWrote(const SavedMeeting& meeting) {
    // Notes made by phrase rules and answers made of the sources' own lines are no AI's.
    if ((!meeting.summary.isEmpty() || !meeting.ledger.isEmpty()) && !meeting.notesExtractive.value_or(false))
        return true;
    // One answer not marked extractive is enough, and a missing mark counts as not extractive.
    for (const SavedQuestion& q : meeting.questions)
        if (q.answer && !q.extractive.value_or(false))
            return true;
    return false;
}

bool PageText::titleGrey(const SavedMeeting& meeting, bool live) {
    return !meeting.title && (live || meeting.notes == SavedMeeting::Notes::waiting);
}

std::optional<RecordingState> PageText::soundState(const SavedMeeting& meeting,
                                                   const std::optional<RecordingState>& checked) {
    if (!meeting.recording)
        return RecordingState::none();
    if (*meeting.recording == SavedMeeting::Recording::deleted)
        return RecordingState::deleted();
    return checked;
}

int PageText::bottomPadding(bool live, const std::optional<RecordingState>& sound) {
    // A sound state not yet known gives 60, like a recording that can't be played.
    return !live && sound && sound->kind == RecordingState::Kind::available ? 96 : 60;
}

const QList<std::pair<QString, QString>>& PageText::ledgerGroups() {
    static const QList<std::pair<QString, QString>> groups{
        {QStringLiteral("decision"), QStringLiteral("결정 사항")},
        {QStringLiteral("commitment"), QStringLiteral("할 일")},
        {QStringLiteral("open_question"), QStringLiteral("남은 논의")},
    };
    return groups;
}

bool PageText::showsLedger(const QList<LedgerEntry>& ledger) {
    for (const LedgerEntry& e : ledger)
        for (const auto& group : ledgerGroups())
            if (e.kind == group.first)
                return true;
    return false;
}

QString PageText::ledgerText(const SavedMeeting& meeting, const Calendar& calendar, const QDateTime& now) {
    // Works on a copy, so the caller's record keeps its summary and questions; both are emptied to
    // leave them out of the export.
    SavedMeeting copy = meeting;
    copy.summary.clear();
    copy.questions.clear();
    const QString markdown = copy.markdown(calendar, now);
    const QString marker = QStringLiteral("## 결정과 할 일\n");
    // The last match counts, so an equal line earlier in the export doesn't start the cut; with no
    // match the whole export comes back.
    const qsizetype at = markdown.lastIndexOf(marker);
    return at < 0 ? markdown : markdown.mid(at + marker.size());
}

QString PageText::failureText(const SavedMeeting& meeting) {
    QString text = QStringLiteral("요약을 쓰지 못했어요.");
    if (meeting.notesProblem)
        text += QLatin1Char(' ') + *meeting.notesProblem + QLatin1Char('.');
    return text;
}

QString PageText::missingText(const QList<SavedQuestion>& missing) {
    QStringList lines;
    for (const SavedQuestion& q : missing)
        lines.append(QStringLiteral("- ") + text::markdownText(q.question));
    return lines.join(QLatin1Char('\n'));
}

QString PageText::answerStatus(const SavedQuestion& question, bool live, SavedMeeting::Notes notes) {
    if (question.answer || !question.cards.isEmpty())
        return {};
    return live || notes == SavedMeeting::Notes::waiting ? QStringLiteral("찾는 중이에요") : QStringLiteral("찾지 못했어요");
}

bool PageText::chipDimmed(const SavedQuestion& question, const Card& card) {
    if (!question.answer || question.cited.isEmpty())
        return false;
    // With passages A and B cited, a card for A stays bright, one for C dims, and a card without a
    // chunk dims too.
    return !card.chunk || !question.cited.contains(*card.chunk);
}

}  // namespace velmo
