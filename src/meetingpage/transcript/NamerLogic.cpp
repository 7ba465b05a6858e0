/*
 * Works out who a speaker can be renamed to and what a submit would do. matches builds the
 * candidates; current, move and submit take them together with the caller's chosen key and check
 * that key against them anew. Nothing is kept here between calls. pickLines and footer both ask
 * lineScope, so the text shown and the lines picked follow one test.
 */
#include "meetingpage/transcript/NamerLogic.h"

#include <algorithm>

#include "archive/presentation/Korean.h"
#include "archive/presentation/Text.h"
#include "platform/Preferences.h"
#include "platform/UserDefaults.h"

namespace velmo::NamerLogic {

namespace {

// Other speakers come first, then people; move steps through the keys in this order.
QStringList order(const NamerMatches& m) {
    QStringList keys;
    for (const SavedMeeting::SpeakerName& o : m.others)
        keys.append(o.key);
    for (const Person& p : m.people)
        keys.append(p.id);
    return keys;
}

bool isOther(const NamerMatches& m, const QString& key) {
    for (const SavedMeeting::SpeakerName& o : m.others)
        if (o.key == key)
            return true;
    return false;
}

}  // namespace

QString resolved(const SavedMeeting& meeting, const NamerTarget& target) { return meeting.resolved(target.key); }

bool showsScope(const SavedMeeting& meeting, const NamerTarget& target) {
    return !target.lines.isEmpty() && meeting.speaks(target.key, target.lines);
}

bool lineScope(const SavedMeeting& meeting, const NamerTarget& target, bool all) {
    return !all && showsScope(meeting, target);
}

NamerMatches matches(const SavedMeeting& meeting, const NamerTarget& target, const QList<Person>& people,
                     const std::optional<QString>& near, bool remember, const QString& query) {
    const QString key = resolved(meeting, target);
    // With remembering off, no known people go into the matching, only the meeting's other
    // speakers.
    const QList<Person> known = remember ? meeting.namerPeople(people) : QList<Person>{};
    return namerMatches(query, near, known, meeting.namerOthers(key));
}

std::optional<QString> current(const NamerMatches& matches, const std::optional<QString>& chosen) {
    // A choice whose candidate went away meanwhile (new lines, a forgotten person) counts
    // as none: Return must not pick a key that is no longer offered.
    if (chosen && order(matches).contains(*chosen))
        return chosen;
    return matches.highlighted;
}

std::optional<QString> move(const NamerMatches& matches, const std::optional<QString>& chosen, int step) {
    const QStringList keys = order(matches);
    if (keys.isEmpty())
        return std::nullopt;
    const std::optional<QString> now = current(matches, chosen);
    const qsizetype at = now ? keys.indexOf(*now) : -1;
    // With nothing current, a step forward enters at the first key and any other step at the last.
    if (at < 0)
        return step > 0 ? keys.first() : keys.last();
    // Stops at the ends instead of wrapping: of 3 keys, a step of 1 from index 2 stays at 2.
    return keys.at(std::clamp<qsizetype>(at + step, 0, keys.size() - 1));
}

std::optional<NamerPick> submit(const NamerMatches& matches, const std::optional<QString>& chosen, const QString& query) {
    // A current candidate, chosen or highlighted, wins over the typed text, which counts only when
    // there is none. A key found among both speakers and people is taken as a speaker.
    if (const std::optional<QString> now = current(matches, chosen))
        return isOther(matches, *now) ? NamerPick::speaker(*now) : NamerPick::person(*now);
    if (text::trimWhite(query).isEmpty())
        return std::nullopt;
    return NamerPick::typed(query);
}

QStringList pickLines(const SavedMeeting& meeting, const NamerTarget& target, bool all) {
    // An empty list stands for the whole speaker rather than for no lines.
    return lineScope(meeting, target, all) ? target.lines : QStringList{};
}

QString footer(const SavedMeeting& meeting, const NamerTarget& target, bool all, bool remember) {
    if (lineScope(meeting, target, all))
        return QStringLiteral("이 말만 바꿔요. 나머지는 그대로예요.");
    const QString key = resolved(meeting, target);
    const QString named = Korean::withRo(meeting.displayName(key));
    // Keys starting with '@' get their own sentence and return before the one about later
    // meetings, even when `remember` is on.
    if (key.startsWith(QLatin1Char('@')))
        return named + QStringLiteral(" 이름 붙인 말을 모두 바꿔요.");
    QString out = named + QStringLiteral(" 나온 말을 모두 바꿔요.");
    if (remember)
        out += QStringLiteral(" 다음 회의부터도 이 사람을 알아봐요.");
    return out;
}

QString otherNote(bool lineScope) {
    return lineScope ? QStringLiteral("이 말만 이 사람으로 바꿔요") : QStringLiteral("같은 사람이면 합쳐요");
}

QString allLabel(const SavedMeeting& meeting, const NamerTarget& target) {
    return meeting.displayName(resolved(meeting, target)) + QStringLiteral(" 전체");
}

bool remembers(const UserDefaults& defaults) { return Preferences::flag(defaults, Preferences::rememberPeople); }

}  // namespace velmo::NamerLogic
