#pragma once
// The small line naming who asked a saved question and when: for a question heard from a
// voice, that speaker's name and colour; otherwise the asker's kind, " · " and the time.
#include <QString>
#include <QVariantMap>

#include "archive/presentation/Calendar.h"
#include "archive/records/Person.h"
#include "archive/records/SavedMeeting.h"

namespace velmo {

struct QuestionAsker {
    // "me" → "나", "them" → "상대", "typed" → "직접 물음", anything else or none → "회의 중".
    static QString name(const std::optional<QString>& asker);
    // The time asked, "a h:mm" in the calendar.
    static QString time(const SavedQuestion& question, const Calendar& calendar);
    // The whole line of a question without a voice: name, " · ", time.
    static QString text(const SavedQuestion& question, const Calendar& calendar);

    // What the view draws: a speaker line (voice set) or the plain text.
    struct Line {
        bool speaker = false;
        QString name;   // the speaker's display name, or the plain text
        QString key;    // the voice, for a speaker line
        int color = 0;  // the speaker's colour index
        QString time;
        bool operator==(const Line&) const = default;
        // What QuestionAsker.qml reads: {speaker, name, key, mark, color, time}; the mark is
        // the speaker dot's letter.
        QVariantMap values() const {
            return {{"speaker", speaker},
                    {"name", name},
                    {"key", key},
                    {"mark", speaker ? SavedMeeting::speakerMark(name, key) : QString()},
                    {"color", color},
                    {"time", time}};
        }
    };
    // `facts`, when given, are the meeting's, worked out once for many questions.
    static Line line(const SavedMeeting& meeting, const SavedQuestion& question, const QList<Person>& people,
                     const Calendar& calendar, const SavedMeeting::SpeakerFacts* facts = nullptr);
};

}  // namespace velmo
