/*
 * Holds the behaviour of one meeting's record: its stored JSON form, the texts shown for it, its
 * search, the edits made to it and its Markdown export. A record can be held without its lines or
 * without their word timings; withLinesOnDisk drops the lines, takeFromDisk puts back what is
 * missing, and toJson refuses to write while lines are still out. Edits keep lines and questions
 * in time order and leave a title the user typed alone. The export and the answers shown beside
 * lines are worked out from the record at each call and not stored.
 */
#include "archive/records/SavedMeeting.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <utility>

#include "archive/records/StoredJson.h"
#include "archive/presentation/Text.h"
#include "platform/Json.h"
#include "platform/MeetingLength.h"

namespace velmo {

// ---- identifier -----------------------------------------------------------------------

QString SavedMeeting::makeId(const QDateTime& start, const QTimeZone& zone) {
    // The zone decides the date as well as the hour, so the same instant can give different
    // identifiers in two zones. A local start of 5 March 2024, 09:07:02 gives "20240305-090702".
    // Two starts within one second give the same text: no "-N" is added here.
    const QDateTime local = start.toTimeZone(zone);
    const QDate d = local.date();
    const QTime t = local.time();
    // Built by hand: Western digits and a 24-hour clock whatever the user's locale says.
    return QStringLiteral("%1%2%3-%4%5%6")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

bool SavedMeeting::isValidId(const QString& id) {
    // The identifier names files: only the date form (and its "-N" variants) may do that.
    static const QRegularExpression form(QStringLiteral("\\A[0-9]{8}-[0-9]{6}(-[1-9][0-9]{0,5})?\\z"));
    // \A and \z hold the whole string, where "$" would let a trailing newline through. The suffix
    // runs from 1 to 999999 without leading zeros, so "-2" passes and "-0" and "-02" do not. The
    // digits are not checked to be a real date.
    return form.match(id).hasMatch();
}

// ---- stored form ----------------------------------------------------------------------

QString SavedMeeting::rawValue(Notes n) {
    switch (n) {
    case Notes::waiting: return QStringLiteral("waiting");
    case Notes::done: return QStringLiteral("done");
    case Notes::failed: return QStringLiteral("failed");
    case Notes::off: break;
    }
    return QStringLiteral("off");
}

std::optional<SavedMeeting::Notes> SavedMeeting::notesFromRaw(const QString& raw) {
    // Compares with what rawValue writes, so the spellings live in one place. A state added to the
    // enum has to join this list too, or fromJson refuses the records written with it.
    for (Notes n : {Notes::waiting, Notes::done, Notes::failed, Notes::off})
        if (rawValue(n) == raw)
            return n;
    return std::nullopt;
}

QString SavedMeeting::rawValue(Recording r) {
    return r == Recording::kept ? QStringLiteral("kept") : QStringLiteral("deleted");
}

std::optional<SavedMeeting::Recording> SavedMeeting::recordingFromRaw(const QString& raw) {
    if (raw == QLatin1String("kept"))
        return Recording::kept;
    if (raw == QLatin1String("deleted"))
        return Recording::deleted;
    return std::nullopt;
}

QJsonObject SavedMeeting::toJson() const {
    // Written as it stands, a record whose lines stayed in its file would empty the file's
    // transcript.
    if (linesOnDisk > 0)
        throw json::JsonError(QStringLiteral("the transcript's lines were not read from the file"));
    QJsonObject o;
    o.insert(QStringLiteral("version"), version);
    // Zero is left out and fromJson reads a missing revision as zero, so the two forms mean the
    // same.
    if (revision.value != 0)
        o.insert(QStringLiteral("revision"), revision.value);
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("mode"), mode);
    o.insert(QStringLiteral("start"), stored::formatDate(start));
    if (end)
        o.insert(QStringLiteral("end"), stored::formatDate(*end));
    json::putOptional(o, QStringLiteral("title"), title);
    o.insert(QStringLiteral("titleEdited"), titleEdited);
    o.insert(QStringLiteral("notes"), rawValue(notes));
    json::putOptional(o, QStringLiteral("notesProblem"), notesProblem);
    json::putOptional(o, QStringLiteral("notesExtractive"), notesExtractive);
    o.insert(QStringLiteral("summary"), QJsonArray::fromStringList(summary));
    o.insert(QStringLiteral("ledger"), stored::writeObjects(ledger));
    o.insert(QStringLiteral("questions"), stored::writeObjects(questions));
    o.insert(QStringLiteral("transcript"), stored::writeObjects(transcript));
    if (voices)
        o.insert(QStringLiteral("voices"), stored::writeObjects(*voices));
    json::putOptional(o, QStringLiteral("pinned"), pinned);
    if (recording)
        o.insert(QStringLiteral("recording"), rawValue(*recording));
    if (recordingSeconds) {
        // JSON has no form for infinity or NaN. fromJson makes the same check, so neither gets in
        // or out.
        if (!std::isfinite(*recordingSeconds))
            throw json::JsonError(QStringLiteral("\"recordingSeconds\" is not a finite number"));
        o.insert(QStringLiteral("recordingSeconds"), *recordingSeconds);
    }
    if (unheard)
        o.insert(QStringLiteral("unheard"), stored::writeObjects(*unheard));
    json::putOptional(o, QStringLiteral("unheardReason"), unheardReason);
    return o;
}

QByteArray SavedMeeting::encode() const {
    return json::encode(toJson());
}

// Builds the record member by member and throws at the first one that is missing where required or
// holds an unknown word, so a caller gets a whole record or none. The on-disk marks are not part
// of the stored form and are not set here.
SavedMeeting SavedMeeting::fromJson(const QJsonObject& o) {
    SavedMeeting m;
    m.version = json::requireInt(o, QStringLiteral("version"));
    m.revision.value = json::optInt(o, QStringLiteral("revision")).value_or(0);
    m.id = json::requireString(o, QStringLiteral("id"));
    m.mode = json::requireString(o, QStringLiteral("mode"));
    m.start = stored::requireDate(o, QStringLiteral("start"));
    m.end = stored::optDate(o, QStringLiteral("end"));
    m.title = json::optString(o, QStringLiteral("title"));
    m.titleEdited = json::requireBool(o, QStringLiteral("titleEdited"));
    const auto notes = notesFromRaw(json::requireString(o, QStringLiteral("notes")));
    if (!notes)
        throw json::JsonError(QStringLiteral("\"notes\" holds an unknown state"));
    m.notes = *notes;
    m.notesProblem = json::optString(o, QStringLiteral("notesProblem"));
    m.notesExtractive = json::optBool(o, QStringLiteral("notesExtractive"));
    const QJsonArray summary = json::requireArray(o, QStringLiteral("summary"));
    m.summary.reserve(summary.size());
    for (const QJsonValue& v : summary)
        m.summary.append(json::toStringStrict(v, QStringLiteral("summary")));
    m.ledger = stored::readObjects<LedgerEntry>(json::requireArray(o, QStringLiteral("ledger")), QStringLiteral("ledger"),
                                                LedgerEntry::fromJson);
    m.questions = stored::readObjects<SavedQuestion>(json::requireArray(o, QStringLiteral("questions")),
                                                     QStringLiteral("questions"), SavedQuestion::fromJson);
    m.transcript = stored::readObjects<TranscriptLine>(json::requireArray(o, QStringLiteral("transcript")),
                                                       QStringLiteral("transcript"), TranscriptLine::fromJson);
    if (const auto voices = json::optArray(o, QStringLiteral("voices")))
        m.voices = stored::readObjects<VoiceEntry>(*voices, QStringLiteral("voices"), VoiceEntry::fromJson);
    if (json::optBool(o, QStringLiteral("pinned")).value_or(false))
        m.pinned = true;  // unpinned is stored as no "pinned" at all
    // An absent "recording" leaves the member unset, while an unknown word throws: taken as
    // absent, it would be lost at the next write.
    if (const auto raw = json::optString(o, QStringLiteral("recording"))) {
        m.recording = recordingFromRaw(*raw);
        if (!m.recording)
            throw json::JsonError(QStringLiteral("\"recording\" holds an unknown state"));
    }
    m.recordingSeconds = json::optDouble(o, QStringLiteral("recordingSeconds"));
    if (m.recordingSeconds && !std::isfinite(*m.recordingSeconds))
        throw json::JsonError(QStringLiteral("\"recordingSeconds\" is not a finite number"));
    if (const auto unheard = json::optArray(o, QStringLiteral("unheard")))
        m.unheard = stored::readObjects<AudioSpan>(*unheard, QStringLiteral("unheard"), AudioSpan::fromJson);
    m.unheardReason = json::optString(o, QStringLiteral("unheardReason"));
    return m;
}


// ---- presentation ---------------------------------------------------------------------

namespace {

qint64 roundedMinutes(const QDateTime& from, const QDateTime& to) {
    return MeetingLength::minutes(static_cast<double>(from.msecsTo(to)) / 1000.0);
}

// A meeting's length as every view writes it, and never "0분" for a meeting that was held,
// even one that ended as it began.
qint64 lengthMinutes(const QDateTime& from, const QDateTime& to) { return std::max<qint64>(1, roundedMinutes(from, to)); }

}  // namespace

QString SavedMeeting::format(const QString& pattern, const QDateTime& date, const Calendar& calendar) {
    return calendar.format(pattern, date);
}

QString SavedMeeting::modeName() const {
    return isInPerson() ? QStringLiteral("대면 회의") : QStringLiteral("원격 회의");
}

namespace {
// At most `limit` UTF-16 units of s, one fewer where the cut would split a surrogate pair.
QString cutAt(const QString& s, qsizetype limit) {
    // With a limit of 4, three letters followed by an emoji (two units) have the emoji's high
    // surrogate at index 3, so the cut moves back to 3 and the emoji goes whole. The test for end
    // > 0 keeps a limit of 0 from reading index -1.
    if (s.size() <= limit)
        return s;
    qsizetype end = limit;
    if (end > 0 && s.at(end - 1).isHighSurrogate())
        --end;
    return s.left(end);
}
}  // namespace

// Trimmed before the cut so that leading blanks do not use up the limit, and again after it
// because the cut may fall just behind a blank.
QString SavedMeeting::cappedTitle(const QString& title) { return text::trimWhite(cutAt(text::trimWhite(title), titleLimit)); }

QString SavedMeeting::displayTitle(const Calendar& calendar) const {
    // A stored title can be longer than the limit. It is cut one unit short to make room for the
    // ellipsis, so what is shown stays within titleLimit. Without a title, the start time is put
    // before the mode, except while the notes are still waiting.
    if (title)
        return title->size() > titleLimit ? cutAt(*title, titleLimit - 1) + QStringLiteral("…") : *title;
    if (notes == Notes::waiting)
        return modeName();
    return format(QStringLiteral("a h:mm"), start, calendar) + QLatin1Char(' ') + modeName();
}

QString SavedMeeting::meta(const QDateTime& now, const Calendar& calendar) const {
    // A running meeting counts up to `now` without the floor of one minute that lengthMinutes
    // gives an ended one.
    if (!end)
        return format(QStringLiteral("a h:mm"), start, calendar) + QStringLiteral("부터 · ") +
               QString::number(roundedMinutes(start, now)) + QStringLiteral("분째");
    // Today or yesterday: at 09:00 on 10 May, going back 86400 seconds lands on 9 May, so a
    // meeting of 9 May at 23:00 still shows its time, and one of 8 May shows its date and weekday.
    const bool recent = calendar.sameDay(start, now) || calendar.sameDay(start, now.addSecs(-86400));
    const QString pattern = recent ? QStringLiteral("a h:mm") : QStringLiteral("M월 d일 EEEE");
    return format(pattern, start, calendar) + QStringLiteral(" · ") + QString::number(lengthMinutes(start, *end)) +
           QStringLiteral("분 · ") + (isInPerson() ? QStringLiteral("대면") : QStringLiteral("원격"));
}

QString SavedMeeting::header(const Calendar& calendar, const QDateTime& now) const {
    const qint64 minutes = lengthMinutes(start, end.value_or(now));
    return headerWhileRepaired(calendar) + QStringLiteral(" · ") + QString::number(minutes) + QStringLiteral("분");
}

QString SavedMeeting::headerWhileRepaired(const Calendar& calendar) const {
    return format(QStringLiteral("M월 d일 EEEE a h:mm"), start, calendar) + QStringLiteral(" · ") + modeName();
}

// A blank query matches any meeting. The transcript, usually the longest part, is searched last.
// For a record without its lines the caller passes their text in `spoken`; with null there, what
// was said is left out of the search.
bool SavedMeeting::matches(const QString& query, const QString* spoken) const {
    const QString q = text::trimBlanks(query);
    if (q.isEmpty())
        return true;
    auto has = [&](const QString& s) { return s.contains(q, Qt::CaseInsensitive); };
    if (has(title.value_or(QString())))
        return true;
    for (const QString& s : summary)
        if (has(s))
            return true;
    for (const LedgerEntry& e : ledger)
        if (has(e.text))
            return true;
    for (const SavedQuestion& sq : questions)
        if (has(sq.question) || has(sq.answer.value_or(QString())))
            return true;
    for (const TranscriptLine& l : transcript)
        if (has(l.text))
            return true;
    return linesOnDisk > 0 && spoken && has(*spoken);
}

// wordsMayBeOnDisk is a cheap first test that spares walking the transcript. It may be true with
// no line marked, so the lines themselves decide.
bool SavedMeeting::partlyOnDisk() const {
    return linesOnDisk > 0 ||
           (wordsMayBeOnDisk && std::any_of(transcript.cbegin(), transcript.cend(), [](const TranscriptLine& l) { return l.wordsOnDisk; }));
}

// Makes a light copy for holding many meetings at once. It keeps the number of lines and whether
// any had a voice. Both add to what was there: 120 lines give linesOnDisk 120, and a second call
// on the copy adds 0 and keeps the voice mark.
SavedMeeting SavedMeeting::withLinesOnDisk() const {
    SavedMeeting listed = *this;
    listed.voicesOnDisk = listed.voicesOnDisk || std::any_of(transcript.cbegin(), transcript.cend(),
                                                             [](const TranscriptLine& l) { return l.voice.has_value(); });
    listed.linesOnDisk += listed.transcript.size();
    // Let go, not cleared: clearing lines shared with `this` would make a block as large as
    // theirs, to be freed at once, here.
    listed.transcript = QList<TranscriptLine>();
    // This mark speaks of lines held in memory, and none are left; takeFromDisk sets it again from
    // the record it reads.
    listed.wordsMayBeOnDisk = false;
    return listed;
}

// `whole` is this same meeting with its lines read. When lines are out, its transcript replaces
// the one here outright, without merging, so a line held here has to be in `whole` too or it is
// lost. When only word timings are out, the lines here stay and just their words are filled in.
void SavedMeeting::takeFromDisk(const SavedMeeting& whole) {
    if (linesOnDisk > 0) {
        transcript = whole.transcript;
        wordsMayBeOnDisk = whole.wordsMayBeOnDisk;
        linesOnDisk = 0;
        voicesOnDisk = false;
        return;
    }
    // Clears the mark and leaves at once when it was not set, so a second call costs nothing.
    if (!std::exchange(wordsMayBeOnDisk, false))
        return;
    // The pointers lead into `whole`, which is not changed while they are used. Matching goes by
    // key and not by position, since lines may have been added, merged or moved here in the
    // meantime.
    QHash<QString, const TranscriptLine*> byKey;
    for (const TranscriptLine& l : whole.transcript)
        byKey.insert(l.key, &l);
    for (TranscriptLine& l : transcript) {
        if (!l.wordsOnDisk)
            continue;
        // The mark goes even when `whole` has no line with this key; such a line keeps the words
        // it has. Text, time and voice stay as they are here, so later edits survive.
        l.wordsOnDisk = false;
        if (const TranscriptLine* w = byKey.value(l.key))
            l.words = w->words;
    }
}

// Decides whether the meeting holds anything worth a record. Stretches that were not transcribed
// count, since they stand for sound that was heard. A recording alone counts when it is kept and
// its known length is above zero; an unknown length is not enough.
bool SavedMeeting::keep() const {
    if (hasLines() || !questions.isEmpty() || (unheard && !unheard->isEmpty()))
        return true;
    return recording == Recording::kept && recordingSeconds && *recordingSeconds > 0;
}

// A blank title gives back an unchanged copy. Otherwise titleEdited is set with the title, which
// stops apply from replacing it when notes arrive.
SavedMeeting SavedMeeting::renamed(const QString& newTitle) const {
    SavedMeeting copy = *this;
    const QString trimmed = cappedTitle(newTitle);
    if (!trimmed.isEmpty()) {
        copy.title = trimmed;
        copy.titleEdited = true;
    }
    return copy;
}

QString SavedMeeting::fileName(const Calendar& calendar) const {
    QStringList pieces;
    QString piece;
    const QString shown = displayTitle(calendar);
    // Slashes, colons, backslashes and white space end a piece, and empty pieces are dropped, so a
    // run of them becomes one space: "Q3: plan/budget" gives "Q3 plan budget". An untitled meeting
    // needs this as well, since its shown title holds a time with a colon.
    text::forEachScalar(shown, [&](char32_t c) {
        if (c == U'/' || c == U':' || c == U'\\' || text::isWhiteOrNewline(c)) {
            if (!piece.isEmpty())
                pieces.append(piece);
            piece.clear();
        } else {
            piece += QString::fromUcs4(&c, 1);
        }
    });
    if (!piece.isEmpty())
        pieces.append(piece);
    return format(QStringLiteral("yyyy-MM-dd"), start, calendar) + QLatin1Char(' ') + pieces.join(QLatin1Char(' ')) +
           QStringLiteral(".md");
}

// A question with a known id is overwritten where it stands, even if its time differs. A new one
// goes before the first later question, so equal times keep their order of arrival: 5 put into 1,
// 5, 5, 9 lands at index 3.
void SavedMeeting::setQuestion(const SavedQuestion& question) {
    for (SavedQuestion& q : questions) {
        if (q.id == question.id) {
            q = question;
            return;
        }
    }
    for (qsizetype i = 0; i < questions.size(); ++i) {
        if (questions.at(i).at > question.at) {
            questions.insert(i, question);
            return;
        }
    }
    questions.append(question);
}

// Puts a line at its place in time. With `replacing`, the line of that key is merged into the new
// one and removed; when no line has that key, the new line goes in as it came.
void SavedMeeting::addLine(const TranscriptLine& line, const std::optional<QString>& replacing) {
    TranscriptLine fresh = line;
    if (replacing) {
        for (const TranscriptLine& old : std::as_const(transcript)) {
            if (old.key != *replacing)
                continue;
            // The merged line begins where the old one did, so the old audio start wins when there
            // is one. The old words go ahead of the new ones: a, b and then c give a, b, c. All
            // this is read before the removal below, which invalidates `old`.
            if (old.audioAt)
                fresh.audioAt = old.audioAt;
            if (old.words && !old.words->isEmpty()) {
                QList<SpokenWord> words = *old.words;
                if (line.words)
                    words += *line.words;
                fresh.words = words;
            }
            break;
        }
        transcript.removeIf([&](const TranscriptLine& l) { return l.key == *replacing; });
    }
    // The place follows the new line's own time, not that of the line it replaced, and a line with
    // the same time as others goes after them.
    for (qsizetype i = 0; i < transcript.size(); ++i) {
        if (transcript.at(i).at > fresh.at) {
            transcript.insert(i, fresh);
            return;
        }
    }
    transcript.append(fresh);
}

void SavedMeeting::apply(const std::optional<QString>& newTitle, const QStringList& newSummary,
                         const QList<LedgerEntry>& entries, bool extractive) {
    // An empty result must not wipe notes already there. With a summary or ledger held and nothing
    // new in either, title, summary and ledger stay; with both still empty, the result is stored
    // so that at least its title is taken.
    const bool store = !newSummary.isEmpty() || !entries.isEmpty() || (summary.isEmpty() && ledger.isEmpty());
    if (store) {
        if (newTitle && !titleEdited)
            title = newTitle->size() > titleLimit ? cappedTitle(*newTitle) : *newTitle;
        summary = newSummary;
        notesExtractive = extractive ? std::optional<bool>(true) : std::nullopt;
        // Ticks are carried over by the exact text of the entry, collected before the ledger is
        // replaced. An entry whose wording changed comes back with whatever tick the new notes
        // gave it.
        QSet<QString> doneBefore;
        for (const LedgerEntry& e : std::as_const(ledger))
            if (e.done)
                doneBefore.insert(e.text);
        ledger = entries;
        for (LedgerEntry& e : ledger)
            if (doneBefore.contains(e.text))
                e.done = true;
    }
    // Reached even when nothing was stored: the notes count as done and an earlier problem is
    // dropped.
    notes = Notes::done;
    notesProblem.reset();
}

// ---- Markdown -------------------------------------------------------------------------

QString SavedMeeting::markdown(const Calendar& calendar, const QDateTime& now) const {
    QStringList out;
    out.append(QStringLiteral("# ") + text::markdownText(displayTitle(calendar)));
    out.append(header(calendar, now));
    // The attendees are written when at least one line has a voice. The loop looks for the first
    // such line and stops there, so the paragraph appears once.
    for (const TranscriptLine& l : transcript) {
        if (l.voice) {
            QStringList names;
            for (const Attendee& a : attendees())
                names.append(text::markdownText(a.name));
            // A paragraph of its own: Markdown joins lines that touch into one paragraph.
            out.append(QString());
            out.append(QStringLiteral("참석: ") + names.join(QStringLiteral(", ")));
            break;
        }
    }
    // An empty list writes neither the heading nor the blank line before it, so the callers need
    // no test of their own.
    auto section = [&](const QString& heading, const QStringList& items) {
        if (items.isEmpty())
            return;
        out.append(QString());
        out.append(heading);
        out += items;
    };

    QStringList summaryItems;
    for (const QString& s : summary)
        summaryItems.append(QStringLiteral("- ") + text::markdownText(s));
    section(QStringLiteral("## 요약"), summaryItems);

    QStringList ledgerItems;
    // The order here is the order in the export. A ledger entry of a kind not listed is left out
    // of it.
    const std::pair<const char*, QString> groups[] = {
        {"decision", QStringLiteral("### 결정 사항")},
        {"commitment", QStringLiteral("### 할 일")},
        {"open_question", QStringLiteral("### 남은 논의")},
    };
    for (const auto& [kind, heading] : groups) {
        QStringList items;
        for (const LedgerEntry& e : ledger) {
            if (e.kind != QLatin1String(kind))
                continue;
            if (e.kind != QLatin1String("commitment")) {
                items.append(QStringLiteral("- ") + text::markdownText(e.text));
                continue;
            }
            // A commitment becomes a task item, as in "- [x] Send the plan (Mina · Friday)". With
            // just an owner or a due date the separator goes, and with neither the brackets go
            // too.
            QString item = QStringLiteral("- [") + (e.done ? QStringLiteral("x") : QStringLiteral(" ")) +
                           QStringLiteral("] ") + text::markdownText(e.text);
            QStringList parts;
            if (e.owner)
                parts.append(text::markdownText(ownerName(*e.owner)));
            if (e.due)
                parts.append(text::markdownText(*e.due));
            if (!parts.isEmpty())
                item += QStringLiteral(" (") + parts.join(QStringLiteral(" · ")) + QStringLiteral(")");
            items.append(item);
        }
        if (!items.isEmpty()) {
            ledgerItems.append(heading);
            ledgerItems += items;
        }
    }
    section(QStringLiteral("## 결정과 할 일"), ledgerItems);

    // Source numbers mean nothing outside the app. One blank before the mark goes with it, so "Yes
    // [1] [12]." becomes "Yes.".
    static const QRegularExpression citation(QStringLiteral("\\s?\\[\\d+\\]"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    QStringList answered, keptForSource, unanswered;
    for (const SavedQuestion& q : questions) {
        if (!q.unanswered) {
            QString item = QStringLiteral("- **") + text::markdownText(q.question) + QStringLiteral("**");
            if (q.answer)
                item += QLatin1Char(' ') + text::markdownKeepingEmphasis(QString(*q.answer).remove(citation));
            if (q.voice)
                item += QStringLiteral(" (") + text::markdownText(displayName(*q.voice)) + QStringLiteral(")");
            answered.append(item);
        }
        // Tested apart from the branch above: a question marked noSource is listed here whether or
        // not it was answered, and one that is also unanswered stays out of the last list.
        if (q.noSource.value_or(false))
            keptForSource.append(QStringLiteral("- ") + text::markdownText(q.question));
        if (q.unanswered && !q.noSource.value_or(false))
            unanswered.append(QStringLiteral("- ") + text::markdownText(q.question));
    }
    section(QStringLiteral("## Velmo의 답"), answered);
    section(QStringLiteral("## 연결하면 답할 질문"), keptForSource);
    section(QStringLiteral("## 문서로 남길 질문"), unanswered);
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// ---- answers in the transcript --------------------------------------------------------

std::optional<QString> SavedMeeting::foundAnswer(const TranscriptLine& line) const {
    // Tested before the index is built, which walks the questions. To look up many lines, build
    // answerIndex once and pass it to the other overload; it is a copy and has to be built again
    // after the questions change.
    if (!line.question)
        return std::nullopt;
    return foundAnswer(line, answerIndex());
}

SavedMeeting::AnswerIndex SavedMeeting::answerIndex() const {
    AnswerIndex index;
    for (const SavedQuestion& sq : questions) {
        if (sq.unanswered || !sq.answer)
            continue;
        const QString t = text::trimWhite(sq.question);
        // The first answered question of a given text wins, as it does in the walk over
        // `contained`. Blank questions stay out of that list because every line contains the empty
        // string.
        if (!index.exact.contains(t))
            index.exact.insert(t, *sq.answer);
        if (!t.isEmpty())
            index.contained.append({t, *sq.answer});
    }
    return index;
}

std::optional<QString> SavedMeeting::foundAnswer(const TranscriptLine& line, const AnswerIndex& index) const {
    if (!line.question)
        return std::nullopt;
    // A question asked as it was heard, else the first one the line holds.
    const QString q = text::trimWhite(line.text);
    if (const auto it = index.exact.constFind(q); it != index.exact.cend())
        return *it;
    // Goes through the questions in record order, and case counts here, unlike in matches.
    for (const auto& [t, answer] : index.contained)
        if (q.contains(t, Qt::CaseSensitive))
            return answer;
    return std::nullopt;
}

// Gives the opening of an answer as one plain line. Links, source marks and emphasis go first,
// since taking them out leaves gaps that the collapse of white space then closes. Length is
// counted in graphemes, so a cut does not split what reads as one character.
QString SavedMeeting::answerStart(const QString& answer, int limit) {
    static const auto opts = QRegularExpression::UseUnicodePropertiesOption;
    static const QRegularExpression link(QStringLiteral("\\s*\\(?https?://[^\\s)]+\\)?"), opts);
    static const QRegularExpression marks(QStringLiteral("\\s*\\[\\d+\\]"), opts);
    static const QRegularExpression emphasis(QStringLiteral("\\*\\*|__|`"), opts);
    static const QRegularExpression spaces(QStringLiteral("\\s+"), opts);
    QString s = answer;
    s.remove(link);
    s.remove(marks);
    s.remove(emphasis);
    s.replace(spaces, QStringLiteral(" "));
    s = text::trimWhite(s);
    const QStringList chars = text::graphemes(s);
    if (chars.size() > limit) {
        // One more than the limit is looked at, so a word ending exactly there is kept: with limit
        // 5, "hello world" has its space at index 5 and gives "hello". With no space in reach, the
        // text is cut at the limit itself.
        const QStringList head = chars.mid(0, limit + 1);
        qsizetype cut = -1;
        for (qsizetype i = head.size() - 1; i >= 0; --i) {
            if (head.at(i) == QLatin1String(" ")) {
                cut = i;
                break;
            }
        }
        s = (cut >= 0 ? head.mid(0, cut) : chars.mid(0, limit)).join(QString());
    }
    static const QString edge = QStringLiteral(" .,!?\u00B7\u2026");
    // Punctuation at the edges goes so that the ellipsis does not follow a comma or stop: "hello,"
    // becomes "hello…". The ellipsis is added even when nothing was cut, and an answer with
    // nothing left gives the ellipsis alone.
    qsizetype b = 0, e = s.size();
    while (b < e && edge.contains(s.at(b)))
        ++b;
    while (e > b && edge.contains(s.at(e - 1)))
        --e;
    return s.mid(b, e - b) + QStringLiteral("\u2026");
}

}  // namespace velmo
