/*
 * Filters both candidate lists by the folded query, keeping their order, then moves the suggested
 * person up and picks the entry to highlight.
 */
#include "archive/presentation/NamerMatches.h"

#include "archive/presentation/Text.h"

namespace velmo {

NamerMatches namerMatches(const QString& query, const std::optional<QString>& near, const QList<Person>& people,
                          const QList<SavedMeeting::SpeakerName>& others) {
    NamerMatches out;
    const QString trimmed = text::trimWhite(query);
    const QString folded = text::fold(trimmed);
    auto hit = [&](const QString& name) { return trimmed.isEmpty() || text::fold(name).contains(folded); };
    for (const SavedMeeting::SpeakerName& o : others)
        if (hit(o.name))
            out.others.append(o);
    for (const Person& p : people)
        if (hit(p.name))
            out.people.append(p);
    // Done after the filtering, so a suggested person whose name does not match stays out.
    if (near) {
        for (qsizetype i = 0; i < out.people.size(); ++i) {
            if (out.people.at(i).id == *near) {
                out.people.move(i, 0);
                break;
            }
        }
    }
    // With only white space typed, nothing is highlighted. This comes after the move above, so the
    // suggested person is highlighted when no other speaker matches.
    if (!trimmed.isEmpty()) {
        if (!out.others.isEmpty())
            out.highlighted = out.others.first().key;
        else if (!out.people.isEmpty())
            out.highlighted = out.people.first().id;
    }
    return out;
}

}  // namespace velmo
