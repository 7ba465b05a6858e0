/*
 * Each function makes one pass over the records it is given and keeps nothing between calls. A
 * missing meeting, end time or card source has its own result rather than an error.
 */
#include "archive/presentation/MeetingStats.h"

#include <QSet>

namespace velmo::MeetingStats {

AnalyticsEvent answerShown(AOrigin origin, const QList<Card>& cards, bool lowConfidence, bool hasAnswerLine,
                           bool practice) {
    qint64 repo = 0, github = 0, slack = 0, notion = 0, linear = 0, gdrive = 0;
    for (const Card& c : cards) {
        // A card without a source counts as repo. One with a source not listed below raises no
        // counter but is still part of cards.size(), so the six counts can add up to less than the
        // total.
        const QString source = c.source.value_or(QStringLiteral("repo"));
        if (source == QLatin1String("repo"))
            ++repo;
        else if (source == QLatin1String("github"))
            ++github;
        else if (source == QLatin1String("slack"))
            ++slack;
        else if (source == QLatin1String("notion"))
            ++notion;
        else if (source == QLatin1String("linear"))
            ++linear;
        else if (source == QLatin1String("gdrive"))
            ++gdrive;
    }
    return AnalyticsEvent::answerShown(origin, cards.size(), repo, github, slack, notion, linear, gdrive, lowConfidence,
                                       hasAnswerLine, practice);
}

Month month(const QList<SavedMeeting>& meetings, const QDateTime& now, const Calendar& calendar) {
    Month out;
    // A meeting belongs wholly to the month its start falls in. The year is compared too, or the
    // same month of another year would count.
    const QDate today = calendar.day(now);
    for (const SavedMeeting& m : meetings) {
        const QDate day = calendar.day(m.start);
        if (day.year() != today.year() || day.month() != today.month())
            continue;
        // A meeting without an end adds no time, though its answers still count; an end before the
        // start adds 0 instead of taking time away.
        if (m.end)
            out.listened += std::max(0.0, static_cast<double>(m.start.msecsTo(*m.end)) / 1000.0);
        for (const SavedQuestion& q : m.questions)
            if (!q.unanswered)
                ++out.answers;
    }
    return out;
}

Speakers speakers(const std::optional<SavedMeeting>& meeting) {
    if (!meeting)
        return {};
    // A set, so attendees sharing a key are one speaker.
    QSet<QString> keys;
    for (const SavedMeeting::Attendee& a : meeting->attendees())
        keys.insert(a.key);
    Speakers out;
    out.all = keys.size();
    if (meeting->voices)
        for (const VoiceEntry& v : *meeting->voices)
            if (keys.contains(v.key) && !v.same && v.name)
                ++out.named;
    // Keys that begin with '@' count as named without needing a voice entry.
    for (const QString& k : std::as_const(keys))
        if (k.startsWith(QLatin1Char('@')))
            ++out.named;
    return out;
}

}  // namespace velmo::MeetingStats
