// Reading a saved meeting straight from its bytes. Loading the archive reads every file at
// launch, so this path avoids the generic JSON object model; it keeps exactly the rules of
// SavedMeeting::fromJson (required members, types, known states, whole-second dates).
#include <cmath>
#include <utility>
#include <vector>

#include "archive/records/FastJson.h"
#include "archive/records/SavedMeeting.h"
#include "archive/records/StoredJson.h"
#include "platform/ProcessEnding.h"

namespace velmo {

namespace {

using fastjson::Value;

Value require(const Value& o, const char* key) {
    Value v = o;
    if (!o.find(key, v))
        throw json::JsonError(QStringLiteral("missing member \"%1\"").arg(QLatin1String(key)));
    return v;
}

std::optional<Value> optional(const Value& o, const char* key) {
    Value v = o;
    if (!o.find(key, v))
        return std::nullopt;
    return v;
}

QString str(const Value& o, const char* key) { return require(o, key).toString(key); }
bool boolean(const Value& o, const char* key) { return require(o, key).toBool(key); }
qint64 integer(const Value& o, const char* key) { return require(o, key).toInt(key); }

std::optional<QString> optStr(const Value& o, const char* key) {
    if (auto v = optional(o, key))
        return v->toString(key);
    return std::nullopt;
}

QDateTime date(const Value& v, const char* key) {
    const std::string_view raw = v.rawString(key);
    const QDateTime d = stored::parseDate(QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size())));
    if (!d.isValid() || raw.size() > 25)
        throw json::JsonError(QStringLiteral("\"%1\" is not a date").arg(QLatin1String(key)));
    return d;
}

Value array(const Value& o, const char* key) {
    Value v = require(o, key);
    v.requireArray(key);
    return v;
}

Value object(const Value& v, const char* what) {
    v.requireObject(what);
    return v;
}

template <typename T, typename F>
QList<T> list(const Value& a, const char* what, F read) {
    QList<T> out;
    out.reserve(a.size());
    for (quint32 i = 0; i < a.size(); ++i) {
        if ((i & 0x3FFF) == 0x3FFF && ProcessEnding::begun())
            throw json::JsonError(QStringLiteral("not read: the process is ending"));
        out.append(read(object(a.at(i), what)));
    }
    return out;
}

SpokenWord word(const Value& o) {
    return SpokenWord{str(o, "text"), integer(o, "start"), integer(o, "end")};
}

AudioSpan span(const Value& o) { return AudioSpan{integer(o, "start"), integer(o, "end")}; }

LedgerEntry ledgerEntry(const Value& o) {
    LedgerEntry e;
    e.kind = str(o, "kind");
    e.text = str(o, "text");
    e.owner = optStr(o, "owner");
    e.due = optStr(o, "due");
    e.done = boolean(o, "done");
    return e;
}

std::optional<qint64> optInteger(const Value& o, const char* key) {
    if (auto v = optional(o, key))
        return v->toInt(key);
    return std::nullopt;
}

// A card read as Card::fromJson reads it, without building a JSON object first: a list of
// meetings reads dozens of cards per meeting, and every member of an object made for them
// was its own allocation, which the loading threads queued for.
Card card(const Value& o) {
    Card c;
    c.id = str(o, "id");
    c.path = str(o, "path");
    c.kind = str(o, "kind");
    c.source = optStr(o, "source");
    c.byline = optStr(o, "byline");
    c.url = optStr(o, "url");
    c.lineStart = integer(o, "lineStart");
    c.lineEnd = integer(o, "lineEnd");
    c.title = str(o, "title");
    c.snippet = str(o, "snippet");
    if (auto v = optional(o, "score"))
        c.score = v->toDouble("score");
    c.githubUrl = optStr(o, "githubUrl");
    c.localPath = optStr(o, "localPath");
    c.chunk = optInteger(o, "chunk");
    if (auto v = optional(o, "repeat"))
        c.repeat = v->toBool("repeat");
    return c;
}

VoiceEntry voiceEntry(const Value& o) {
    return VoiceEntry{str(o, "key"), optStr(o, "name"), optStr(o, "person"), optStr(o, "same")};
}

// One string for each distinct voice of a meeting: its lines name a handful of voices
// hundreds of times, and an archive holds millions of lines.
class Voices {
public:
    std::optional<QString> read(const Value& o, const char* key) {
        Value v = o;
        if (!o.find(key, v))
            return std::nullopt;
        const std::string_view raw = v.rawString(key);
        for (const auto& [seen, text] : seen_)
            if (seen == raw)
                return text;
        QString text = v.toString(key);
        if (seen_.size() < 64)
            seen_.emplace_back(raw, text);
        return text;
    }

private:
    std::vector<std::pair<std::string_view, QString>> seen_;
};

TranscriptLine transcriptLine(const Value& o, Voices& voices) {
    TranscriptLine l;
    l.key = str(o, "key");
    l.at = date(require(o, "at"), "at");
    if (auto v = optional(o, "speaker")) {
        l.speaker = speakerFromRaw(v->toString("speaker"));
        if (!l.speaker)
            throw json::JsonError(QStringLiteral("\"speaker\" is not a known channel"));
    }
    l.text = str(o, "text");
    l.question = boolean(o, "question");
    l.voice = voices.read(o, "voice");
    l.name = optStr(o, "name");
    if (auto v = optional(o, "audioAt"))
        l.audioAt = v->toInt("audioAt");
    if (auto v = optional(o, "words")) {
        v->requireArray("words");
        if (v->isSkipped())
            l.wordsOnDisk = true;
        else
            l.words = list<SpokenWord>(*v, "words", word);
    }
    return l;
}

SavedQuestion question(const Value& o) {
    SavedQuestion q;
    q.id = str(o, "id");
    q.question = str(o, "question");
    q.asker = optStr(o, "asker");
    q.at = date(require(o, "at"), "at");
    q.answer = optStr(o, "answer");
    q.cards = list<Card>(array(o, "cards"), "cards", card);
    const Value cited = array(o, "cited");
    q.cited.reserve(cited.size());
    for (quint32 i = 0; i < cited.size(); ++i)
        q.cited.append(cited.at(i).toInt("cited"));
    q.unanswered = boolean(o, "unanswered");
    if (auto v = optional(o, "noSource"))
        q.noSource = v->toBool("noSource");
    if (auto v = optional(o, "extractive"))
        q.extractive = v->toBool("extractive");
    q.voice = optStr(o, "voice");
    return q;
}

// Whether the lines' bytes, passed over unread, hold a line's voice: a member "voice"
// with a value other than null. Inside a string every quote is escaped, so the name in
// quotes followed by a colon is a member's name.
bool namesAVoice(std::string_view lines) {
    constexpr std::string_view name = "\"voice\"";
    const auto space = [&](size_t at) {
        while (at < lines.size() && (lines[at] == ' ' || lines[at] == '\n' || lines[at] == '\r' || lines[at] == '\t'))
            ++at;
        return at;
    };
    for (size_t at = lines.find(name); at != std::string_view::npos; at = lines.find(name, at + 1)) {
        size_t next = space(at + name.size());
        if (next >= lines.size() || lines[next] != ':')
            continue;
        next = space(next + 1);
        if (next < lines.size() && lines[next] != 'n')
            return true;
    }
    return false;
}

}  // namespace

namespace {
// Above it, a record takes a noticeable time to read whole (its lines by the ten thousand).
constexpr qsizetype largeRecordBytes = 4 * 1024 * 1024;
}  // namespace

SavedMeeting SavedMeeting::decode(const QByteArray& bytes, Words words) {
    if (words == Words::read)
        ProcessEnding::holdLargeRead(bytes.size());
    // A large record whose lines are asked for is not begun once the process is ending.
    if (words != Words::linesLeftOnDisk && bytes.size() > largeRecordBytes && ProcessEnding::begun())
        throw json::JsonError(QStringLiteral("not read: the process is ending"));
    // Word timings make up most of a record; left on disk they are passed over unread and
    // checked only when they are read.
    // The lines themselves, even more so: a list of many meetings reads none of them.
    const fastjson::Document doc = words == Words::linesLeftOnDisk ? fastjson::Document(bytes, "transcript", 0)
                                   : words == Words::leftOnDisk   ? fastjson::Document(bytes, "words", 2)
                                                                  : fastjson::Document(bytes);
    const Value o = doc.root();
    SavedMeeting m;
    m.version = integer(o, "version");
    if (auto v = optional(o, "revision"))
        m.revision.value = v->toInt("revision");
    m.id = str(o, "id");
    m.mode = str(o, "mode");
    m.start = date(require(o, "start"), "start");
    if (auto v = optional(o, "end"))
        m.end = date(*v, "end");
    m.title = optStr(o, "title");
    m.titleEdited = boolean(o, "titleEdited");
    const auto notes = notesFromRaw(str(o, "notes"));
    if (!notes)
        throw json::JsonError(QStringLiteral("\"notes\" holds an unknown state"));
    m.notes = *notes;
    m.notesProblem = optStr(o, "notesProblem");
    if (auto v = optional(o, "notesExtractive"))
        m.notesExtractive = v->toBool("notesExtractive");
    const Value summary = array(o, "summary");
    m.summary.reserve(summary.size());
    for (quint32 i = 0; i < summary.size(); ++i)
        m.summary.append(summary.at(i).toString("summary"));
    m.ledger = list<LedgerEntry>(array(o, "ledger"), "ledger", ledgerEntry);
    m.questions = list<SavedQuestion>(array(o, "questions"), "questions", question);
    const Value transcript = array(o, "transcript");
    if (transcript.isSkipped()) {
        m.linesOnDisk = transcript.size();
        m.voicesOnDisk = namesAVoice(transcript.skippedText());
    } else {
        Voices voices;
        m.transcript = list<TranscriptLine>(transcript, "transcript", [&voices, &m](const Value& l) {
            TranscriptLine line = transcriptLine(l, voices);
            m.wordsMayBeOnDisk = m.wordsMayBeOnDisk || line.wordsOnDisk;
            return line;
        });
    }
    if (auto v = optional(o, "voices")) {
        v->requireArray("voices");
        m.voices = list<VoiceEntry>(*v, "voices", voiceEntry);
    }
    // Unpinned is stored as no "pinned" at all: a false read is not written back.
    if (auto v = optional(o, "pinned"); v && v->toBool("pinned"))
        m.pinned = true;
    if (auto v = optional(o, "recording")) {
        m.recording = recordingFromRaw(v->toString("recording"));
        if (!m.recording)
            throw json::JsonError(QStringLiteral("\"recording\" holds an unknown state"));
    }
    if (auto v = optional(o, "recordingSeconds"))
        m.recordingSeconds = v->toDouble("recordingSeconds");
    if (auto v = optional(o, "unheard")) {
        v->requireArray("unheard");
        m.unheard = list<AudioSpan>(*v, "unheard", span);
    }
    m.unheardReason = optStr(o, "unheardReason");
    return m;
}

}  // namespace velmo
