#pragma once
// The one persisted record of a meeting: created when it starts, filled while it runs,
// closed when it stops, completed with the notes and edited by the user later.
// A plain value: copying a record copies all of it. Stored as "<id>.json" (MeetingStore).
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <optional>
#include <utility>

#include "audio/recording/AudioSpan.h"
#include "archive/presentation/Calendar.h"
#include "archive/records/LedgerEntry.h"
#include "archive/records/Person.h"
#include "archive/records/SavedQuestion.h"
#include "archive/records/TranscriptLine.h"
#include "archive/records/VoiceEntry.h"
#include "archive/records/NamerTarget.h"

namespace velmo {

struct SavedMeeting {
    enum class Notes { waiting, done, failed, off };
    enum class Recording { kept, deleted };
    // Whether decoding reads the transcript's word timings or leaves them in the file
    // (marking the lines that have some), or leaves the transcript's lines themselves there
    // (counting them): what a list of many meetings keeps. The rest is read in full.
    enum class Words { read, leftOnDisk, linesLeftOnDisk };

    // A run of consecutive transcript lines shown under one speaker name. Computed only.
    struct Turn {
        std::optional<QString> key;   // resolved voice of the first line
        std::optional<QString> name;  // the name shown for the turn
        QDateTime at;
        QList<TranscriptLine> lines;
        bool question = false;
        bool operator==(const Turn&) const = default;
    };

    // A speaker in order of first appearance with its share of the talk in percent.
    struct Attendee {
        QString key;
        QString name;
        int share = 0;
        bool operator==(const Attendee&) const = default;
    };

    // A speaker offered for naming: its key and display name.
    struct SpeakerName {
        QString key;
        QString name;
        bool operator==(const SpeakerName&) const = default;
    };

    struct TurnLook {
        std::optional<QString> key;
        int color = 0;
        bool operator==(const TurnLook&) const = default;
    };

    // What a speaker's look reads from the whole transcript, worked out once for the many
    // turns of one record (a page's rows), so that each turn costs no walk of the lines:
    // each display name's first speaker, the speakers in order of first appearance, and the
    // highest "화자 N".
    struct SpeakerFacts {
        QMap<QString, QString> names;
        QList<Attendee> attendees;
        qint64 highest = 0;
    };

    // The meeting's content revision: raised by the library on every change it makes to
    // the meeting, so that of two copies of it (its record, a kept copy) the one holding
    // the later state is known by what it holds, never by a file's time. Stored as
    // "revision", and only once raised: a record without one (an earlier version's) is at
    // 0. Bookkeeping rather than content: two records of the same content are equal
    // whatever their revisions.
    struct Revision {
        qint64 value = 0;
        bool operator==(const Revision&) const { return true; }
    };

    qint64 version = 1;
    Revision revision;
    QString id;                          // "yyyyMMdd-HHmmss", with "-2", "-3" ... when taken
    QString mode;                        // "inperson" or "remote", read unchecked
    QDateTime start;
    std::optional<QDateTime> end;
    std::optional<QString> title;
    bool titleEdited = false;
    Notes notes = Notes::waiting;
    std::optional<QString> notesProblem;
    std::optional<bool> notesExtractive;  // true: the notes were made by phrase rules, no AI wrote them
    QStringList summary;
    QList<LedgerEntry> ledger;
    QList<SavedQuestion> questions;
    QList<TranscriptLine> transcript;
    std::optional<QList<VoiceEntry>> voices;
    std::optional<bool> pinned;
    std::optional<Recording> recording;
    std::optional<double> recordingSeconds;
    std::optional<QList<AudioSpan>> unheard;
    // Why the last of those stretches went untranscribed, in the words the meeting showed
    // then ("설정 → 계정에서 로그인해 주세요"), or why sound was left out of the recording
    // while its lines were still transcribed; absent until either happened.
    std::optional<QString> unheardReason;
    // How many transcript lines are in the meeting's file but were not read into memory;
    // `transcript` is empty meanwhile, and what looks at the lines (turns, speakers and
    // attendees, `matches` beyond the notes, the Markdown) wants the whole record from the
    // library. Never stored: the library reads them back before it changes or writes the
    // meeting.
    qsizetype linesOnDisk = 0;
    // Whether one of the lines left in the file names its voice: the page keeps the
    // speakers' room from its first frame, before it has read them. Never stored.
    bool voicesOnDisk = false;
    // Whether a line of `transcript` may have left its words in the file: set where such
    // lines are read (only a read of the file leaves them there) and carried with them. Without
    // it no line did, and `partlyOnDisk` answers without a walk of a long meeting's lines.
    // Never stored.
    bool wordsMayBeOnDisk = false;

    bool operator==(const SavedMeeting&) const = default;

    // ---- identifier -------------------------------------------------------------------
    // "yyyyMMdd-HHmmss" of `start` in `zone`, Western digits, 24-hour clock.
    static QString makeId(const QDateTime& start, const QTimeZone& zone);
    // Only identifiers of that form (optionally followed by "-N") name files.
    static bool isValidId(const QString& id);

    // ---- stored form ------------------------------------------------------------------
    static QString rawValue(Notes n);
    static std::optional<Notes> notesFromRaw(const QString& raw);
    static QString rawValue(Recording r);
    static std::optional<Recording> recordingFromRaw(const QString& raw);

    QJsonObject toJson() const;                          // throws json::JsonError (non-finite number)
    QByteArray encode() const;                           // indented, sorted keys; throws json::JsonError
    static SavedMeeting fromJson(const QJsonObject& o);  // throws json::JsonError
    static SavedMeeting decode(const QByteArray& bytes, Words words = Words::read); // throws json::JsonError

    // Whether some lines, or some line's words, were left in the file.
    bool partlyOnDisk() const;
    // Puts back what was left in the file from `whole` (the record as read in full): all
    // of its lines when the lines were left there, else the words of the lines whose words
    // were; lines `whole` lacks keep no words.
    void takeFromDisk(const SavedMeeting& whole);
    // The record as a list of many meetings keeps it: its transcript lines left in the file.
    SavedMeeting withLinesOnDisk() const;
    // Whether the transcript has a line, in memory or left in the file.
    bool hasLines() const { return !transcript.isEmpty() || linesOnDisk > 0; }

    // ---- presentation -----------------------------------------------------------------
    static QString format(const QString& pattern, const QDateTime& date, const Calendar& calendar);
    bool isInPerson() const { return mode == QLatin1String("inperson"); }
    QString modeName() const;                            // "대면 회의" / "원격 회의"
    // The title as shown: a stored title longer than `titleLimit` (written before titles
    // were capped, or by hand) is cut there, its last character "…", so no view lays out
    // all of it.
    QString displayTitle(const Calendar& calendar) const;
    // The longest title a meeting takes, in UTF-16 units: far above any real title, and
    // short enough that every view lays it out at once.
    static constexpr qsizetype titleLimit = 250;
    // A title as it is typed or set: cut at `titleLimit` (never inside a surrogate pair)
    // and trimmed.
    static QString cappedTitle(const QString& title);
    QString meta(const QDateTime& now, const Calendar& calendar) const;
    QString header(const Calendar& calendar, const QDateTime& now) const;
    // The header of a meeting a crash cut off while the launch repairs it: its start and
    // kind, without a length (it has no end yet, and its time since the start is not it).
    QString headerWhileRepaired(const Calendar& calendar) const;
    // What every view says of such a meeting meanwhile.
    static QString repairingText() { return QStringLiteral("지난 회의를 정리하고 있어요"); }
    // `spoken`: the texts of the lines left in the file (`linesOnDisk`), when they were
    // read for the search; without them such lines match nothing.
    bool matches(const QString& query, const QString* spoken = nullptr) const;
    // Whether the closed meeting holds anything the user gave or Velmo heard: a line, a
    // question, a stretch it could not transcribe, or recorded sound.
    bool keep() const;
    SavedMeeting renamed(const QString& title) const;
    QString fileName(const Calendar& calendar) const;
    void setQuestion(const SavedQuestion& question);
    void addLine(const TranscriptLine& line, const std::optional<QString>& replacing = std::nullopt);
    // Takes the notes written (`extractive`: by phrase rules, without the AI).
    void apply(const std::optional<QString>& title, const QStringList& summary, const QList<LedgerEntry>& entries,
               bool extractive = false);

    // Markdown export: title, date line, attendees, summary, notes, answers, open questions.
    QString markdown(const Calendar& calendar, const QDateTime& now) const;

    // ---- answers in the transcript ------------------------------------------------------
    std::optional<QString> foundAnswer(const TranscriptLine& line) const;
    // The answered questions' texts, trimmed, looked up for many lines of one record (a
    // page's rows) without trimming every question again for each line.
    struct AnswerIndex {
        QHash<QString, QString> exact;                  // question -> the first one's answer
        QList<std::pair<QString, QString>> contained;   // non-empty questions in order
    };
    AnswerIndex answerIndex() const;
    std::optional<QString> foundAnswer(const TranscriptLine& line, const AnswerIndex& index) const;
    static QString answerStart(const QString& text, int limit);

    // ---- speakers ---------------------------------------------------------------------
    QString resolved(const QString& key) const;
    QString displayName(const QString& key) const;
    QStringList lines(const QString& speaker) const;
    qint64 highestSpeaker() const;
    int speakerColor(const QString& key, const QList<Person>& people) const;
    int speakerColor(const QString& key, const QList<Person>& people, const SpeakerFacts& facts) const;
    static int colorIndex(const QString& key, const std::optional<QString>& person, const std::optional<qint64>& personColor);
    static QString speakerMark(const QString& name, const std::optional<QString>& key);
    static std::optional<qint64> speakerNumber(const QString& name);
    QStringList ownLines(qint64 epoch) const;
    QMap<QString, QString> engineNames() const;
    QList<Attendee> attendees() const;
    SpeakerFacts speakerFacts() const;
    QString ownerKey(const QString& owner) const;
    QString ownerName(const QString& owner) const;
    QList<Turn> turns() const;
    TurnLook turnLook(const Turn& turn, const QList<Person>& people) const;
    TurnLook turnLook(const Turn& turn, const QList<Person>& people, const SpeakerFacts& facts) const;

    void renameLine(const QString& lineKey, const QString& name);
    void rename(const QString& key, const QString& name, const std::optional<QString>& person);
    void renameTyped(const QString& key, const QString& name, const QList<Person>& people);
    void merge(const QString& key, const QString& target);
    bool adopt(const QString& key, const QString& name, const QString& person);
    QSet<QString> unlink(const QList<Person>& keeping);

    // ---- naming candidates --------------------------------------------------------------
    std::optional<NamerTarget> namerTarget(const Turn& turn) const;
    std::optional<NamerTarget> namerTarget(const Turn& turn, const SpeakerFacts& facts) const;
    bool speaks(const QString& speaker, const QStringList& beyond) const;
    QList<SpeakerName> namerOthers(const QString& key) const;
    QList<Person> namerPeople(const QList<Person>& people) const;

private:
    QMap<QString, QString> speakerNames() const;  // display name -> first speaker showing it
    QList<Attendee> attendees(const QMap<QString, QString>& names) const;
    std::optional<QString> owner(const TranscriptLine& line, const QMap<QString, QString>& names) const;
    const VoiceEntry* entry(const QString& key) const;
    template <typename F>
    void edit(const QString& key, F change);
};

template <typename F>
void SavedMeeting::edit(const QString& key, F change) {
    if (!voices)
        voices.emplace();
    for (VoiceEntry& v : *voices) {
        if (v.key == key) {
            change(v);
            return;
        }
    }
    VoiceEntry fresh;
    fresh.key = key;
    change(fresh);
    voices->append(std::move(fresh));
}

}  // namespace velmo
