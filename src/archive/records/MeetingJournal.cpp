#include "archive/records/MeetingJournal.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <algorithm>
#include <utility>

#include "archive/records/KeyedSequence.h"
#include "archive/records/StoredJson.h"
#include "platform/Json.h"

namespace velmo::MeetingJournal {

namespace {

struct Entry {
    enum class Kind { meeting, line, drop, question, voices, unheard, unheardReason, revision };
    Kind kind = Kind::line;
    qint64 revision = 0;            // revision
    TranscriptLine line;
    std::optional<QString> after;   // line: the key of the line it follows
    QString key;                    // drop; meeting: its identifier
    SavedQuestion question;
    std::optional<QList<VoiceEntry>> voices;
    AudioSpan span;
    std::optional<QString> reason;
};

struct LineKey {
    static const QString& key(const TranscriptLine& l) { return l.key; }
    static QDateTime at(const TranscriptLine& l) { return l.at; }
};

struct QuestionKey {
    static const QString& key(const SavedQuestion& q) { return q.id; }
    static QDateTime at(const SavedQuestion& q) { return q.at; }
};

// Applies to `m`, in order, the entries `source` hands to the function it is given, and
// returns what `source` returns. Each entry takes time in the logarithm of the record's
// length (KeyedSequence) where a list would walk the lines at every entry:
//   a line: the lines of its key go, and it goes first (no line before it), after the line
//     before it, or, that one gone (not expected), before the first line heard later;
//   a drop: the lines of its key go;
//   a question: in the place of the one with its identifier, or before the first one
//     asked later;
//   a stretch not transcribed: after the others, unless it is among them already.
// What a fold's sequences did: the items they looked at, and the depth of the deeper one
// at the end.
struct Work {
    qint64 visited = 0;
    qsizetype height = 0;
};

template <class Source>
auto applyEach(SavedMeeting& m, Work* work, Source&& source) {
    KeyedSequence<TranscriptLine, LineKey> lines(std::exchange(m.transcript, {}));
    KeyedSequence<SavedQuestion, QuestionKey> questions(std::exchange(m.questions, {}));
    QSet<std::pair<qint64, qint64>> unheard;
    bool unheardRead = false;
    auto result = source([&](Entry& e) {
        switch (e.kind) {
        case Entry::Kind::meeting:
            // Whose journal it is was decided before the fold.
            break;
        case Entry::Kind::line: {
            lines.removeAll(e.line.key);
            if (!e.after) {
                lines.prepend(std::move(e.line));
            } else if (const auto before = lines.find(*e.after); before != lines.kNone) {
                lines.insertAfter(before, std::move(e.line));
            } else {
                lines.insertByTime(std::move(e.line));
            }
            break;
        }
        case Entry::Kind::drop:
            lines.removeAll(e.key);
            break;
        case Entry::Kind::question:
            if (const auto held = questions.find(e.question.id); held != questions.kNone)
                questions.replace(held, std::move(e.question));
            else
                questions.insertByTime(std::move(e.question));
            break;
        case Entry::Kind::voices:
            m.voices = std::move(e.voices);
            break;
        case Entry::Kind::unheard:
            if (!m.unheard)
                m.unheard.emplace();
            if (!unheardRead) {
                for (const AudioSpan& s : *m.unheard)
                    unheard.insert({s.start, s.end});
                unheardRead = true;
            }
            if (!unheard.contains({e.span.start, e.span.end})) {
                unheard.insert({e.span.start, e.span.end});
                m.unheard->append(e.span);
            }
            break;
        case Entry::Kind::unheardReason:
            m.unheardReason = std::move(e.reason);
            break;
        case Entry::Kind::revision:
            m.revision.value = std::max(m.revision.value, e.revision);
            break;
        }
        return true;
    });
    if (work)
        work->height = std::max(lines.height(), questions.height());
    m.transcript = lines.take();
    m.questions = questions.take();
    if (work)
        work->visited += lines.steps() + questions.steps();
    return result;
}

QJsonValue optionalText(const std::optional<QString>& text) { return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null); }

QByteArray encode(const Entry& e) {
    QJsonObject o;
    switch (e.kind) {
    case Entry::Kind::meeting:
        o.insert(QStringLiteral("meeting"), e.key);
        break;
    case Entry::Kind::line:
        o.insert(QStringLiteral("line"), e.line.toJson());
        o.insert(QStringLiteral("after"), optionalText(e.after));
        break;
    case Entry::Kind::drop:
        o.insert(QStringLiteral("drop"), e.key);
        break;
    case Entry::Kind::question:
        o.insert(QStringLiteral("question"), e.question.toJson());
        break;
    case Entry::Kind::voices:
        o.insert(QStringLiteral("voices"), e.voices ? QJsonValue(stored::writeObjects(*e.voices)) : QJsonValue(QJsonValue::Null));
        break;
    case Entry::Kind::unheard:
        o.insert(QStringLiteral("unheard"), e.span.toJson());
        break;
    case Entry::Kind::unheardReason:
        o.insert(QStringLiteral("unheardReason"), optionalText(e.reason));
        break;
    case Entry::Kind::revision:
        o.insert(QStringLiteral("revision"), e.revision);
        break;
    }
    return json::encodeCompact(o) + '\n';
}

// Throws json::JsonError for an entry of no known kind or with a member of the wrong type.
Entry decode(const QJsonObject& o) {
    Entry e;
    if (o.contains(QStringLiteral("meeting"))) {
        e.kind = Entry::Kind::meeting;
        e.key = json::requireString(o, QStringLiteral("meeting"));
    } else if (o.contains(QStringLiteral("line"))) {
        e.kind = Entry::Kind::line;
        e.line = TranscriptLine::fromJson(json::requireObject(o, QStringLiteral("line")));
        e.after = json::optString(o, QStringLiteral("after"));
    } else if (o.contains(QStringLiteral("drop"))) {
        e.kind = Entry::Kind::drop;
        e.key = json::requireString(o, QStringLiteral("drop"));
    } else if (o.contains(QStringLiteral("question"))) {
        e.kind = Entry::Kind::question;
        e.question = SavedQuestion::fromJson(json::requireObject(o, QStringLiteral("question")));
    } else if (o.contains(QStringLiteral("voices"))) {
        e.kind = Entry::Kind::voices;
        if (const auto voices = json::optArray(o, QStringLiteral("voices")))
            e.voices = stored::readObjects<VoiceEntry>(*voices, QStringLiteral("voices"), VoiceEntry::fromJson);
    } else if (o.contains(QStringLiteral("unheard"))) {
        e.kind = Entry::Kind::unheard;
        e.span = AudioSpan::fromJson(json::requireObject(o, QStringLiteral("unheard")));
    } else if (o.contains(QStringLiteral("unheardReason"))) {
        e.kind = Entry::Kind::unheardReason;
        e.reason = json::optString(o, QStringLiteral("unheardReason"));
    } else if (o.contains(QStringLiteral("revision"))) {
        e.kind = Entry::Kind::revision;
        e.revision = json::requireInt(o, QStringLiteral("revision"));
    } else {
        throw json::JsonError(QStringLiteral("a journal entry of no known kind"));
    }
    return e;
}

// Hands each whole entry of `journal` to `each` in order, until it returns false or a stop
// is requested; counts what is left out.
template <class Each>
Folding walk(const QByteArray& journal, const std::stop_token& stop, Each&& each) {
    Folding out;
    qsizetype at = 0;
    while (at < journal.size()) {
        if (stop.stop_requested()) {
            out.stopped = true;
            break;
        }
        const qsizetype end = journal.indexOf('\n', at);
        if (end < 0) {
            // The last write was cut off: what it began is no entry.
            ++out.skipped;
            break;
        }
        const qsizetype length = end - at;
        const qsizetype from = at;
        at = end + 1;
        if (length > kMaxEntryBytes) {
            ++out.skipped;
            ++out.tooLong;
            continue;
        }
        const QByteArray text = QByteArray::fromRawData(journal.constData() + from, length);
        if (text.trimmed().isEmpty())
            continue;
        Entry e;
        try {
            e = decode(json::parseObject(text));
        } catch (const json::JsonError&) {
            ++out.skipped;
            continue;
        }
        if (e.kind != Entry::Kind::meeting)
            ++out.applied;
        if (!each(e))
            break;
    }
    return out;
}

// The record without what entries carry, to tell whether anything else changed.
SavedMeeting rest(const SavedMeeting& m) {
    SavedMeeting r = m;
    r.transcript.clear();
    r.questions.clear();
    r.voices.reset();
    r.unheard.reset();
    r.unheardReason.reset();
    r.recordingSeconds.reset();
    return r;
}

Entry lineEntry(const QList<TranscriptLine>& lines, qsizetype i) {
    Entry e;
    e.kind = Entry::Kind::line;
    e.line = lines.at(i);
    e.after = i == 0 ? std::nullopt : std::optional<QString>(lines.at(i - 1).key);
    return e;
}

// The entries for the lines; `exact` is false when their result wants checking.
void lineEntries(const QList<TranscriptLine>& from, const QList<TranscriptLine>& to, QList<Entry>& out, bool& exact) {
    // The usual change: lines added after all the old ones, found in one pass.
    qsizetype same = 0;
    const qsizetype common = std::min(from.size(), to.size());
    while (same < common && from.at(same) == to.at(same))
        ++same;
    if (same == from.size()) {
        for (qsizetype i = same; i < to.size(); ++i)
            out.append(lineEntry(to, i));
        return;
    }
    // Otherwise the lines gone first, then every new, changed or moved one after the line
    // it follows.
    exact = false;
    QHash<QString, qsizetype> before;
    before.reserve(from.size());
    for (qsizetype i = 0; i < from.size(); ++i)
        before.insert(from.at(i).key, i);
    QSet<QString> now;
    now.reserve(to.size());
    for (const TranscriptLine& l : to)
        now.insert(l.key);
    for (const TranscriptLine& l : from) {
        if (!now.contains(l.key)) {
            Entry e;
            e.kind = Entry::Kind::drop;
            e.key = l.key;
            out.append(e);
        }
    }
    for (qsizetype i = 0; i < to.size(); ++i) {
        const TranscriptLine& l = to.at(i);
        if (i < same)
            continue;
        const auto was = before.constFind(l.key);
        if (was != before.cend()) {
            const qsizetype j = *was;
            const bool sameNeighbour = (i == 0 && j == 0) || (i > 0 && j > 0 && from.at(j - 1).key == to.at(i - 1).key);
            if (sameNeighbour && from.at(j) == l)
                continue;
        }
        out.append(lineEntry(to, i));
    }
}

// The entries, and whether applying them wants checking against `to` (`exact` false).
std::optional<QList<Entry>> diff(const SavedMeeting& from, const SavedMeeting& to, bool& linesExact) {
    linesExact = true;
    if (from.partlyOnDisk() || to.partlyOnDisk() || rest(from) != rest(to))
        return std::nullopt;
    QList<Entry> out;
    lineEntries(from.transcript, to.transcript, out, linesExact);

    if (from.questions != to.questions) {
        QHash<QString, const SavedQuestion*> before;
        for (const SavedQuestion& q : from.questions)
            before.insert(q.id, &q);
        QSet<QString> now;
        for (const SavedQuestion& q : to.questions) {
            now.insert(q.id);
            const SavedQuestion* was = before.value(q.id);
            if (was && *was == q)
                continue;
            Entry e;
            e.kind = Entry::Kind::question;
            e.question = q;
            out.append(e);
        }
        for (const SavedQuestion& q : from.questions)
            if (!now.contains(q.id))
                return std::nullopt;
    }

    if (from.voices != to.voices) {
        Entry e;
        e.kind = Entry::Kind::voices;
        e.voices = to.voices;
        out.append(e);
    }

    if (from.unheard != to.unheard) {
        const QList<AudioSpan> old = from.unheard.value_or(QList<AudioSpan>());
        const QList<AudioSpan> fresh = to.unheard.value_or(QList<AudioSpan>());
        if (!to.unheard || fresh.size() <= old.size() || fresh.first(old.size()) != old)
            return std::nullopt;
        for (qsizetype i = old.size(); i < fresh.size(); ++i) {
            Entry e;
            e.kind = Entry::Kind::unheard;
            e.span = fresh.at(i);
            out.append(e);
        }
    }
    if (from.unheardReason != to.unheardReason) {
        Entry e;
        e.kind = Entry::Kind::unheardReason;
        e.reason = to.unheardReason;
        out.append(e);
    }
    // The state the changes bring the meeting to: a copy whose journal holds them is known
    // by it as the later one (a revision alone, with nothing changed, needs no entry).
    if (!out.isEmpty() && to.revision.value > from.revision.value) {
        Entry e;
        e.kind = Entry::Kind::revision;
        e.revision = to.revision.value;
        out.append(e);
    }
    return out;
}

}  // namespace

std::optional<QByteArray> entries(const SavedMeeting& from, const SavedMeeting& to) {
    bool linesExact = true;
    const std::optional<QList<Entry>> changes = diff(from, to, linesExact);
    if (!changes)
        return std::nullopt;
    if (changes->isEmpty())
        return QByteArray();
    // Only what the entries give back exactly goes to the journal (two questions asked in
    // the same second, for one, keep their order only in a whole record). Lines added
    // after the others need no check: the usual change stays one pass over the lines.
    SavedMeeting check;
    if (!linesExact)
        check.transcript = from.transcript;
    check.questions = from.questions;
    check.voices = from.voices;
    check.unheard = from.unheard;
    check.unheardReason = from.unheardReason;
    applyEach(check, nullptr, [&](auto&& apply) {
        for (Entry e : *changes)
            if (!linesExact || (e.kind != Entry::Kind::line && e.kind != Entry::Kind::drop))
                apply(e);
        return true;
    });
    if ((!linesExact && check.transcript != to.transcript) || check.questions != to.questions ||
        check.voices != to.voices || check.unheard != to.unheard || check.unheardReason != to.unheardReason)
        return std::nullopt;
    QByteArray out;
    try {
        for (const Entry& e : *changes) {
            const QByteArray entry = encode(e);
            // The fold would leave it out: only the whole record can hold it.
            if (entry.size() - 1 > kMaxEntryBytes)
                return std::nullopt;
            out += entry;
        }
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
    return out;
}

QByteArray header(const QString& id) {
    Entry e;
    e.kind = Entry::Kind::meeting;
    e.key = id;
    return encode(e);
}

std::optional<QString> owner(const QByteArray& journal) {
    const qsizetype end = journal.indexOf('\n');
    if (end < 0 || end > kMaxEntryBytes)
        return std::nullopt;
    try {
        const Entry e = decode(json::parseObject(QByteArray::fromRawData(journal.constData(), end)));
        if (e.kind == Entry::Kind::meeting)
            return e.key;
    } catch (const json::JsonError&) {
    }
    return std::nullopt;
}

bool isOf(const SavedMeeting& meeting, const QByteArray& journal) {
    if (const std::optional<QString> named = owner(journal))
        return *named == meeting.id;
    const QDateTime last = meeting.start.addDays(1);
    const auto during = [&](const QDateTime& at) { return at.isValid() && at >= meeting.start && at <= last; };
    QHash<QString, QDateTime> inRecord;
    inRecord.reserve(meeting.transcript.size());
    for (const TranscriptLine& l : meeting.transcript)
        inRecord.insert(l.key, l.at);
    QSet<QString> added;
    bool continues = true;
    walk(journal, {}, [&](const Entry& e) {
        switch (e.kind) {
        case Entry::Kind::meeting:
            // A meeting named after the first entry: no journal this app wrote.
            continues = false;
            break;
        case Entry::Kind::line: {
            if (!during(e.line.at) || (e.after && !inRecord.contains(*e.after) && !added.contains(*e.after))) {
                continues = false;
                break;
            }
            const auto held = inRecord.constFind(e.line.key);
            if (held != inRecord.cend() && !added.contains(e.line.key) && *held != e.line.at)
                continues = false;
            added.insert(e.line.key);
            break;
        }
        case Entry::Kind::question:
            continues = during(e.question.at);
            break;
        default:
            break;
        }
        return continues;
    });
    return continues;
}

Folding fold(SavedMeeting& meeting, const QByteArray& journal, std::stop_token stop) {
    Work work;
    Folding out = applyEach(meeting, &work, [&](auto&& apply) { return walk(journal, stop, apply); });
    out.visited = work.visited;
    out.height = work.height;
    return out;
}

int fold(SavedMeeting& meeting, const QByteArray& journal, int* skipped) {
    const Folding folded = fold(meeting, journal, std::stop_token());
    if (skipped)
        *skipped = folded.skipped;
    return folded.applied;
}

}  // namespace velmo::MeetingJournal
