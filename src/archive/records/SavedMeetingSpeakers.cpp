// Speaker bookkeeping of a saved meeting: identity, names, colours, marks, merging,
// attendees and turns, and the candidates offered when naming a speaker.
#include <QRegularExpression>
#include <cmath>

#include "archive/records/SavedMeeting.h"
#include "archive/presentation/Text.h"

namespace velmo {

namespace {

// A line given a name other than its voice's: only its owner needs the meeting's display
// names, a walk of the whole transcript that a page would otherwise make for every turn.
bool namedApart(const SavedMeeting& m, const TranscriptLine& line) {
    // A line with a name but no voice also counts as named apart. The short-circuits keep
    // displayName from running for lines without a name or without a voice.
    return line.name && !(line.voice && m.displayName(m.resolved(*line.voice)) == *line.name);
}

// Built once and shared by all callers. With the Unicode option \d also accepts digits outside
// 0-9, so a text can match this form and still be refused by parseDecimal.
const QRegularExpression& defaultSpeakerForm() {
    static const QRegularExpression form(QStringLiteral("^화자 \\d+$"), QRegularExpression::UseUnicodePropertiesOption);
    return form;
}

// Decimal digits 0-9 only, optionally signed; nullopt on anything else or on overflow.
std::optional<qint64> parseDecimal(QStringView s, bool allowSign) {
    // "-5" gives -5, while a lone "+" or "-" ends up empty below and gives nullopt.
    bool negative = false;
    if (allowSign && !s.isEmpty() && (s.front() == QLatin1Char('+') || s.front() == QLatin1Char('-'))) {
        negative = s.front() == QLatin1Char('-');
        s = s.mid(1);
    }
    if (s.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const int digit = c.unicode() - '0';
        // Accumulate negatively so that the most negative value fits too.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        // The check above runs before the multiplication, so this line cannot overflow. With value
        // at -922337203685477580, a digit 8 reaches the smallest qint64 exactly and a digit 9 is
        // refused.
        value = value * 10 - digit;
    }
    if (!negative) {
        // The smallest qint64 has no positive counterpart, so without a minus sign it counts as
        // overflow.
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

// n mod 6 in 0..5 for any 64-bit n, without overflow.
int mod6(qint64 n) { return static_cast<int>(((n % 6) + 6) % 6); }

// Measures how much was said without counting white space: "a b" gives 2. attendees() uses it as
// the weight of a line.
int countedScalars(const QString& s) {
    int n = 0;
    text::forEachScalar(s, [&](char32_t c) {
        if (!text::isWhiteOrNewline(c))
            ++n;
    });
    return n;
}

}  // namespace

// The first entry with the key wins. The pointer aims into the voices list, so look the entry up
// again, or copy what is needed, before going on after a change to that list.
const VoiceEntry* SavedMeeting::entry(const QString& key) const {
    if (!voices)
        return nullptr;
    for (const VoiceEntry& v : *voices)
        if (v.key == key)
            return &v;
    return nullptr;
}

// Follows the chain of same links to its end: with 1 merged into 2 and 2 into 3, all three give 3.
// A key without an entry is its own end.
QString SavedMeeting::resolved(const QString& key) const {
    if (!voices)
        return key;
    QString current = key;
    QSet<QString> visited{key};
    for (;;) {
        // The visited set ends the walk when links form a ring. With A to B and B to A, starting
        // at A gives B and starting at B gives A.
        const VoiceEntry* e = entry(current);
        if (!e || !e->same || visited.contains(*e->same))
            return current;
        visited.insert(*e->same);
        current = *e->same;
    }
}

// A key with a leading @ carries the name itself and has no voice behind it. For other keys the
// name of the voice at the end of the merge chain counts, and an unnamed voice shows its key.
QString SavedMeeting::displayName(const QString& key) const {
    if (key.startsWith(QLatin1Char('@')))
        return key.mid(1);
    const QString r = resolved(key);
    const VoiceEntry* e = entry(r);
    return e && e->name ? *e->name : r;
}

// "화자 12" gives 12: the prefix is two syllables and a space, three UTF-16 units, hence mid(3).
// Digits outside 0-9 or a number too large for qint64 give nullopt.
std::optional<qint64> SavedMeeting::speakerNumber(const QString& name) {
    if (!defaultSpeakerForm().match(name).hasMatch())
        return std::nullopt;
    return parseDecimal(QStringView(name).mid(3), false);
}

// Reads the voice keys as stored, not resolved, so a voice merged away still holds its number.
// Gives 0 when no key has the default form.
qint64 SavedMeeting::highestSpeaker() const {
    qint64 highest = 0;
    for (const TranscriptLine& l : transcript) {
        if (!l.voice)
            continue;
        if (const auto n = speakerNumber(*l.voice))
            highest = std::max(highest, *n);
    }
    return highest;
}

// Maps each shown name to its resolved voice key. When two voices show the same name, the one
// heard first in the transcript keeps it.
QMap<QString, QString> SavedMeeting::speakerNames() const {
    QMap<QString, QString> names;
    for (const TranscriptLine& l : transcript) {
        if (!l.voice)
            continue;
        const QString r = resolved(*l.voice);
        const QString shown = displayName(r);
        if (!names.contains(shown))
            names.insert(shown, r);
    }
    return names;
}

// Decides who a line belongs to: its given name first, then its voice. A line with a voice always
// gets an owner, which is why callers dereference the result after checking voice.
std::optional<QString> SavedMeeting::owner(const TranscriptLine& line, const QMap<QString, QString>& names) const {
    if (line.name) {
        // Tested before the map, because the map holds one voice per name. If two voices are both
        // shown as "Anna", the line stays with its own voice instead of moving to the one heard
        // first.
        if (line.voice && displayName(resolved(*line.voice)) == *line.name)
            return resolved(*line.voice);
        const auto it = names.constFind(*line.name);
        if (it != names.constEnd())
            return *it;
        // No voice in the map shows this name, so the speaker exists only as a name and gets a key
        // made from it.
        return QStringLiteral("@") + *line.name;
    }
    if (line.voice)
        return resolved(*line.voice);
    return std::nullopt;
}

QStringList SavedMeeting::lines(const QString& speaker) const {
    // An @ key is compared as it stands; any other key is resolved first, because owner() returns
    // resolved voice keys.
    const QString wanted = speaker.startsWith(QLatin1Char('@')) ? speaker : resolved(speaker);
    const QMap<QString, QString> names = speakerNames();
    QStringList keys;
    for (const TranscriptLine& l : transcript)
        if (owner(l, names) == wanted)
            keys.append(l.key);
    return keys;
}

int SavedMeeting::colorIndex(const QString& key, const std::optional<QString>& person,
                             const std::optional<qint64>& personColor) {
    // Both are needed: a person whose colour is unknown falls through to the number in the key.
    if (person && personColor)
        return mod6(*personColor);
    qint64 n = 1;
    // The last piece between spaces is read as a number, and 1 stands in when it is none. "화자 3"
    // gives 3 and colour 2, "화자 7" wraps round to 0, and a key without a number also gets 0.
    const QStringList pieces = key.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!pieces.isEmpty())
        n = parseDecimal(pieces.last(), true).value_or(1);
    // The remainder first: n - 1 would overflow for the smallest 64-bit number.
    return mod6(mod6(n) - 1);
}

int SavedMeeting::speakerColor(const QString& key, const QList<Person>& people) const {
    // Only a name given apart needs the facts of the whole transcript.
    return speakerColor(key, people, key.startsWith(QLatin1Char('@')) ? speakerFacts() : SpeakerFacts{});
}

int SavedMeeting::speakerColor(const QString& key, const QList<Person>& people, const SpeakerFacts& facts) const {
    if (key.startsWith(QLatin1Char('@'))) {
        const QString shown = displayName(key);
        // A name given apart has no link to a person, so the person is found by equal name; a
        // voice further down is matched by its linked id.
        for (const Person& p : people)
            if (p.name == shown)
                return colorIndex(key, p.id, p.color);
        // f is the place of this key among the @ attendees only, and stays 0 if the key is not
        // found. With highest 3, the second such name has f = 1 and gets colour 4, the same as "화자
        // 5", so these names continue the numbering after the voices.
        qint64 f = 0, position = 0;
        for (const Attendee& a : facts.attendees) {
            if (!a.key.startsWith(QLatin1Char('@')))
                continue;
            if (a.key == key) {
                f = position;
                break;
            }
            ++position;
        }
        // The colour of "화자 <f + highest + 1>", kept in range for any highest number.
        return mod6(mod6(f) + mod6(facts.highest));
    }
    const QString r = resolved(key);
    const VoiceEntry* e = entry(r);
    const std::optional<QString> link = e ? e->person : std::nullopt;
    std::optional<qint64> color;
    if (link) {
        for (const Person& p : people) {
            if (p.id == *link) {
                color = p.color;
                break;
            }
        }
    }
    // If the linked person is not in the list, color stays empty and the number in the resolved
    // key decides.
    return colorIndex(r, link, color);
}

// A speaker still shown under the default key is marked by number, "화자 12" as "12". Other names
// give their first grapheme in upper case, and an empty name gives an empty mark.
QString SavedMeeting::speakerMark(const QString& name, const std::optional<QString>& key) {
    if (key && name == *key) {
        if (const auto n = speakerNumber(name))
            return QString::number(*n);
    }
    if (name.isEmpty())
        return QString();
    const QStringList chars = text::graphemes(name);
    return chars.isEmpty() ? QString() : chars.first().toUpper();
}

QStringList SavedMeeting::ownLines(qint64 epoch) const {
    // The colon belongs to the prefix: without it epoch 1 would also match keys that start with
    // "e12:".
    const QString prefix = QStringLiteral("e") + QString::number(epoch) + QLatin1Char(':');
    QStringList ids;
    for (const TranscriptLine& l : transcript)
        if (l.name && l.key.startsWith(prefix))
            ids.append(l.key.mid(prefix.size()));
    return ids;
}

QMap<QString, QString> SavedMeeting::engineNames() const {
    QSet<QString> keys;
    for (const TranscriptLine& l : transcript)
        if (l.voice)
            keys.insert(*l.voice);
    // Voices that have an entry but no line in the transcript are included too.
    if (voices)
        for (const VoiceEntry& v : *voices)
            keys.insert(v.key);
    QMap<QString, QString> out;
    for (const QString& key : std::as_const(keys)) {
        const QString name = key.startsWith(QLatin1Char('@')) ? key.mid(1) : displayName(key);
        // Only keys shown differently are returned. An unnamed voice merged into another is among
        // them, since it is shown as the key or name of its target.
        if (name != key)
            out.insert(key, name);
    }
    return out;
}

QList<SavedMeeting::Attendee> SavedMeeting::attendees() const { return attendees(speakerNames()); }

// Gathers what needs a walk of the transcript once, so that many turns can share it. It is a
// snapshot: build it again after renaming, merging or changing lines.
SavedMeeting::SpeakerFacts SavedMeeting::speakerFacts() const {
    SpeakerFacts facts;
    facts.names = speakerNames();
    facts.attendees = attendees(facts.names);
    facts.highest = highestSpeaker();
    return facts;
}

// Lines without a voice are left out, even when they carry a name. The list follows the first
// appearance of each owner, which is kept in order because the hash has no order of its own.
QList<SavedMeeting::Attendee> SavedMeeting::attendees(const QMap<QString, QString>& names) const {
    QStringList order;
    QHash<QString, qint64> counts;
    for (const TranscriptLine& l : transcript) {
        if (!l.voice)
            continue;
        const QString who = *owner(l, names);
        if (!counts.contains(who)) {
            order.append(who);
            counts.insert(who, 0);
        }
        counts[who] += countedScalars(l.text);
    }
    qint64 total = 0;
    for (qint64 c : std::as_const(counts))
        total += c;
    QList<Attendee> out;
    out.reserve(order.size());
    for (const QString& key : std::as_const(order)) {
        const qint64 count = counts.value(key);
        int share = 0;
        // Anyone who said something gets at least 1, so the shares need not add up to 100: counts
        // of 1 and 999 give 1 and 100.
        if (total > 0 && count > 0)
            share = std::max(1, static_cast<int>(std::round(static_cast<double>(count) * 100.0 / static_cast<double>(total))));
        out.append(Attendee{key, displayName(key), share});
    }
    return out;
}

QString SavedMeeting::ownerKey(const QString& ownerText) const {
    // A default key is returned as it is, without following merges; displayName resolves it later.
    if (speakerNumber(ownerText))
        return ownerText;
    QStringList candidates;
    for (const Attendee& a : attendees())
        if (!a.key.startsWith(QLatin1Char('@')))
            candidates.append(a.key);
    // Comes after the attendees, so of two voices with the same name one that speaks is preferred.
    // This part finds named voices that own no line.
    if (voices)
        for (const VoiceEntry& v : *voices)
            candidates.append(resolved(v.key));
    for (const QString& c : std::as_const(candidates))
        if (displayName(c) == ownerText)
            return c;
    return ownerText;
}

QString SavedMeeting::ownerName(const QString& ownerText) const {
    // Tests the form and not the parsed number, so a key whose number does not fit qint64 is still
    // looked up.
    if (defaultSpeakerForm().match(ownerText).hasMatch())
        return displayName(ownerText);
    if (ownerText == QLatin1String("me"))
        return QStringLiteral("나");
    if (ownerText == QLatin1String("them"))
        return QStringLiteral("상대");
    return ownerText;
}

// Joins neighbouring lines with the same shown name, even if their voices differ; key and at then
// come from the first of them. Neighbouring lines with neither name nor voice also join, as two
// empty values are equal.
QList<SavedMeeting::Turn> SavedMeeting::turns() const {
    QList<Turn> out;
    for (const TranscriptLine& l : transcript) {
        std::optional<QString> shown;
        if (l.name)
            shown = l.name;
        else if (l.voice)
            shown = l.voice->startsWith(QLatin1Char('@')) ? l.voice->mid(1) : displayName(*l.voice);
        if (!out.isEmpty() && out.last().name == shown) {
            Turn& t = out.last();
            t.lines.append(l);
            t.question = t.question || l.question;
            continue;
        }
        Turn t;
        // This is the voice behind the first line, not its owner: for a line named apart the two
        // differ, so turnLook() asks owner() first.
        if (l.voice)
            t.key = resolved(*l.voice);
        t.name = shown;
        t.at = l.at;
        t.lines.append(l);
        t.question = l.question;
        out.append(std::move(t));
    }
    return out;
}

SavedMeeting::TurnLook SavedMeeting::turnLook(const Turn& turn, const QList<Person>& people) const {
    if (!turn.lines.isEmpty() && turn.lines.first().voice) {
        const TranscriptLine& first = turn.lines.first();
        // The empty map is enough when the line is not named apart, because owner() then answers
        // from the voice before it looks at the names.
        const QString key = *owner(first, namedApart(*this, first) ? speakerNames() : QMap<QString, QString>{});
        return TurnLook{key, speakerColor(key, people)};
    }
    if (turn.key)
        return TurnLook{turn.key, speakerColor(*turn.key, people)};
    return TurnLook{std::nullopt, 0};
}

SavedMeeting::TurnLook SavedMeeting::turnLook(const Turn& turn, const QList<Person>& people,
                                              const SpeakerFacts& facts) const {
    // The same look as above; only a line named apart reads the names.
    if (!turn.lines.isEmpty() && turn.lines.first().voice) {
        const QString key = *owner(turn.lines.first(), facts.names);
        return TurnLook{key, speakerColor(key, people, facts)};
    }
    if (turn.key)
        return TurnLook{turn.key, speakerColor(*turn.key, people, facts)};
    return TurnLook{std::nullopt, 0};
}

void SavedMeeting::renameLine(const QString& lineKey, const QString& name) {
    for (TranscriptLine& l : transcript) {
        if (l.key != lineKey)
            continue;
        const QString trimmed = text::trimWhite(name);
        // A blank name, or the one the voice already shows, removes the line's own name, so the
        // line follows later renames of its voice.
        if (trimmed.isEmpty() || (l.voice && displayName(*l.voice) == trimmed))
            l.name.reset();
        else
            l.name = trimmed;
        return;
    }
}

// Names the voice at the end of the merge chain and replaces its person link, dropping it when
// person is empty. A blank name changes nothing.
void SavedMeeting::rename(const QString& key, const QString& name, const std::optional<QString>& person) {
    const QString trimmed = text::trimWhite(name);
    if (trimmed.isEmpty())
        return;
    const QString e = resolved(key);
    QStringList named;
    // Collected before the edit: owner() compares given names with the voice's present name, so
    // afterwards these lines would no longer be found.
    const QStringList own = lines(e);
    for (const TranscriptLine& l : std::as_const(transcript))
        if (l.name && own.contains(l.key))
            named.append(l.key);
    edit(e, [&](VoiceEntry& v) {
        v.name = trimmed;
        v.person = person;
    });
    for (const QString& k : std::as_const(named))
        renameLine(k, trimmed);
    // Lines of this voice that had been given the new name by hand now say the same as the voice.
    // Passing them through renameLine() clears their own name.
    QStringList again;
    for (const TranscriptLine& l : std::as_const(transcript))
        if (l.name == trimmed && l.voice && resolved(*l.voice) == e)
            again.append(l.key);
    for (const QString& k : std::as_const(again))
        renameLine(k, trimmed);
}

// A typed name keeps the person link only if it is exactly the linked person's name. A different
// name, or a person no longer in the list, drops the link.
void SavedMeeting::renameTyped(const QString& key, const QString& name, const QList<Person>& people) {
    const QString trimmed = text::trimWhite(name);
    const VoiceEntry* e = entry(resolved(key));
    std::optional<QString> link = e ? e->person : std::nullopt;
    if (link) {
        bool keepLink = false;
        for (const Person& p : people) {
            if (p.id == *link) {
                keepLink = p.name == trimmed;
                break;
            }
        }
        if (!keepLink)
            link.reset();
    }
    rename(key, trimmed, link);
}

void SavedMeeting::merge(const QString& key, const QString& target) {
    // Such a target has no voice to point at, so the source takes over the name instead, without a
    // person.
    if (target.startsWith(QLatin1Char('@'))) {
        rename(key, displayName(target), std::nullopt);
        return;
    }
    const QString s = resolved(key);
    const QString t = resolved(target);
    // Both are ends of their chains; linking a voice to itself would make a ring.
    if (s == t)
        return;
    QStringList named;
    // Must be read before the edits below, since they change which voice owns a line with a given
    // name.
    const QStringList own = lines(s);
    for (const TranscriptLine& l : std::as_const(transcript))
        if (l.name && own.contains(l.key))
            named.append(l.key);
    if (voices) {
        const VoiceEntry* source = entry(s);
        const VoiceEntry* goal = entry(t);
        // An unnamed target inherits the name and person of the source, so merging does not lose
        // them. A name the target already has stays.
        if ((!goal || !goal->name) && source && source->name) {
            // Copied out first, because source points into the list that edit() works on.
            const std::optional<QString> name = source->name;
            const std::optional<QString> person = source->person;
            edit(t, [&](VoiceEntry& v) {
                v.name = name;
                v.person = person;
            });
        }
    }
    edit(s, [&](VoiceEntry& v) { v.same = t; });
    // Read after both edits, so that a name just inherited counts.
    const QString shown = displayName(t);
    for (const QString& k : std::as_const(named))
        renameLine(k, shown);
}

// Gives a name and person to a voice that has none yet and leaves a named one alone. The result is
// false for a blank name too, because rename() then does nothing.
bool SavedMeeting::adopt(const QString& key, const QString& name, const QString& person) {
    const QString r = resolved(key);
    if (const VoiceEntry* e = entry(r); e && e->name)
        return false;
    rename(r, name, person);
    const VoiceEntry* after = entry(r);
    return after && after->name;
}

// Drops links to persons not in the list and returns the keys of the voices changed; their names
// remain. An empty list drops every link.
QSet<QString> SavedMeeting::unlink(const QList<Person>& keeping) {
    QSet<QString> kept;
    for (const Person& p : keeping)
        kept.insert(p.id);
    QSet<QString> result;
    if (!voices)
        return result;
    // The loop runs over a copy, since edit() changes voices meanwhile.
    const QList<VoiceEntry> before = *voices;
    for (const VoiceEntry& v : before) {
        if (v.person && !kept.contains(*v.person)) {
            result.insert(v.key);
            edit(v.key, [](VoiceEntry& x) { x.person.reset(); });
        }
    }
    return result;
}

// ---- naming candidates ----------------------------------------------------------------

std::optional<NamerTarget> SavedMeeting::namerTarget(const Turn& turn) const {
    if (turn.lines.isEmpty() || !turn.lines.first().voice)
        return std::nullopt;
    NamerTarget target;
    const TranscriptLine& first = turn.lines.first();
    target.key = *owner(first, namedApart(*this, first) ? speakerNames() : QMap<QString, QString>{});
    // Takes all lines of the turn, though the key comes from the first one alone.
    for (const TranscriptLine& l : turn.lines)
        target.lines.append(l.key);
    return target;
}

std::optional<NamerTarget> SavedMeeting::namerTarget(const Turn& turn, const SpeakerFacts& facts) const {
    if (turn.lines.isEmpty() || !turn.lines.first().voice)
        return std::nullopt;
    NamerTarget target;
    target.key = *owner(turn.lines.first(), facts.names);
    target.lines.reserve(turn.lines.size());
    for (const TranscriptLine& l : turn.lines)
        target.lines.append(l.key);
    return target;
}

// Tells whether the speaker would still own a line once those in beyond are taken away. With
// beyond empty, any line will do.
bool SavedMeeting::speaks(const QString& speaker, const QStringList& beyond) const {
    const QSet<QString> given(beyond.begin(), beyond.end());
    for (const QString& k : lines(speaker))
        if (!given.contains(k))
            return true;
    return false;
}

QList<SavedMeeting::SpeakerName> SavedMeeting::namerOthers(const QString& key) const {
    // Attendee keys are resolved, so a merged key has to be resolved as well or the speaker would
    // be offered as its own alternative.
    const QString r = resolved(key);
    QList<SpeakerName> out;
    for (const Attendee& a : attendees())
        if (a.key != r)
            out.append(SpeakerName{a.key, a.name});
    return out;
}

QList<Person> SavedMeeting::namerPeople(const QList<Person>& people) const {
    QSet<QString> linked;
    if (voices)
        for (const VoiceEntry& v : *voices)
            if (!v.same && v.person)
                linked.insert(*v.person);
    QList<Person> out;
    for (const Person& p : people)
        if (!linked.contains(p.id))
            out.append(p);
    return out;
}

}  // namespace velmo
