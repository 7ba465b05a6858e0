#pragma once
// Filtering the naming popover's candidates by the typed text.
#include <QList>
#include <QString>
#include <optional>

#include "archive/records/Person.h"
#include "archive/records/SavedMeeting.h"

namespace velmo {

struct NamerMatches {
    QList<SavedMeeting::SpeakerName> others;
    QList<Person> people;
    std::optional<QString> highlighted;  // a speaker key or a person id
    bool operator==(const NamerMatches&) const = default;
};

// Case-, accent- and width-insensitive containment, without locale; Hangul syllables are
// compared whole. The suggested person `near` moves to the front of the people.
NamerMatches namerMatches(const QString& query, const std::optional<QString>& near, const QList<Person>& people,
                          const QList<SavedMeeting::SpeakerName>& others);

}  // namespace velmo
