#pragma once
// The naming popover's decisions, over the meeting, the target, the remembered people and
// the popover's own state: which candidates show, which one Return takes, where the arrow
// keys go, what a pick passes on and what the footer says.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "archive/presentation/NamerMatches.h"
#include "archive/records/NamerPick.h"
#include "archive/records/NamerTarget.h"
#include "archive/records/Person.h"
#include "archive/records/SavedMeeting.h"

namespace velmo {

class UserDefaults;

namespace NamerLogic {

// The target speaker after following merges.
QString resolved(const SavedMeeting& meeting, const NamerTarget& target);
// The scope bar shows when the popover was opened for some lines and the speaker also
// speaks beyond them.
bool showsScope(const SavedMeeting& meeting, const NamerTarget& target);
// The scope bar shows and "이 말만" is chosen (`all` false).
bool lineScope(const SavedMeeting& meeting, const NamerTarget& target, bool all);

// The other speakers and (when remembering) the people not yet linked to this meeting,
// filtered by the query, the suggested person `near` first.
NamerMatches matches(const SavedMeeting& meeting, const NamerTarget& target, const QList<Person>& people,
                     const std::optional<QString>& near, bool remember, const QString& query);

// The candidate the rows show as selected and Return takes: the arrow choice while it is
// still among the candidates, else the highlighted one.
std::optional<QString> current(const NamerMatches& matches, const std::optional<QString>& chosen);

// An arrow key: the new choice, or none when there is no candidate (the key is then the
// field's own). Clamped at both ends, never wrapping.
std::optional<QString> move(const NamerMatches& matches, const std::optional<QString>& chosen, int step);

// Return: the current candidate, else the typed name; none for a blank query with
// nothing current.
std::optional<NamerPick> submit(const NamerMatches& matches, const std::optional<QString>& chosen, const QString& query);

// The lines a pick applies to: the target's under the line scope, else none (the whole
// speaker).
QStringList pickLines(const SavedMeeting& meeting, const NamerTarget& target, bool all);

// The sentence that says what a pick will do.
QString footer(const SavedMeeting& meeting, const NamerTarget& target, bool all, bool remember);

// The note beside another speaker's row.
QString otherNote(bool lineScope);

// The first segment of the scope bar: the speaker's name and " 전체".
QString allLabel(const SavedMeeting& meeting, const NamerTarget& target);

// "rememberPeople", on when missing.
bool remembers(const UserDefaults& defaults);

}  // namespace NamerLogic
}  // namespace velmo
