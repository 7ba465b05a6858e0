/*
 * Builds the line for a saved question, taking name, key and colour from the meeting when the
 * question has a voice, and a fixed Korean label joined to the time when it has none.
 */
#include "meetingpage/window/QuestionAsker.h"

namespace velmo {

QString QuestionAsker::name(const std::optional<QString>& asker) {
    // An empty optional compares unequal to any string, so a question without an asker falls
    // through to the last label.
    if (asker == QStringLiteral("me"))
        return QStringLiteral("나");
    if (asker == QStringLiteral("them"))
        return QStringLiteral("상대");
    if (asker == QStringLiteral("typed"))
        return QStringLiteral("직접 물음");
    return QStringLiteral("회의 중");
}

QString QuestionAsker::time(const SavedQuestion& question, const Calendar& calendar) {
    return SavedMeeting::format(QStringLiteral("a h:mm"), question.at, calendar);
}

QString QuestionAsker::text(const SavedQuestion& question, const Calendar& calendar) {
    return name(question.asker) + QStringLiteral(" · ") + time(question, calendar);
}

QuestionAsker::Line QuestionAsker::line(const SavedMeeting& meeting, const SavedQuestion& question,
                                        const QList<Person>& people, const Calendar& calendar,
                                        const SavedMeeting::SpeakerFacts* facts) {
    Line l;
    l.time = time(question, calendar);
    if (question.voice) {
        l.speaker = true;
        l.name = meeting.displayName(*question.voice);
        l.key = *question.voice;
        l.color = facts ? meeting.speakerColor(*question.voice, people, *facts)
                        : meeting.speakerColor(*question.voice, people);
    } else {
        // The name already contains the time here, although the time field is filled too; a view
        // that drew both for a plain line would show the time twice.
        l.name = text(question, calendar);
    }
    return l;
}

}  // namespace velmo
