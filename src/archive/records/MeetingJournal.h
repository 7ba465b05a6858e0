#pragma once
// The changes a running meeting's record went through since it was last written whole,
// kept in "<id>.journal" beside "<id>.json": one compact JSON object a line, appended as
// each change happens, so that a line heard costs the bytes of that line and never a
// rewrite of the whole record. The record stays the truth: the journal is folded into it
// when the meeting is written whole (a checkpoint that needs it, the end) and at the next
// launch after a crash. The first entry names the meeting the journal belongs to, since
// line keys start again at "e0:u1" in every meeting and say nothing about it:
//   {"meeting": <id>}
// and every later entry is one of
//   {"line": <TranscriptLine>, "after": <key of the line before it, null when first>}
//   {"drop": <key>}                       a line merged into another one
//   {"question": <SavedQuestion>}
//   {"voices": [<VoiceEntry>, ...] or null}
//   {"unheard": <AudioSpan>}              appended to the stretches not transcribed
//   {"unheardReason": <text or null>}
//   {"revision": <the meeting's revision after the entries before it>}
// An entry applied twice changes nothing more than applied once: a journal folded into a
// record that already holds part of it gives the same record.
#include <QByteArray>
#include <optional>
#include <stop_token>

#include "archive/records/SavedMeeting.h"

namespace velmo::MeetingJournal {

// The longest entry read or written. A line's text is a few kilobytes at most, its word
// timings some more, a question with its cards and answer tens of kilobytes: a longer
// entry is none this app wrote, and parsing one (hundreds of megabytes on a damaged disk
// or put there by another program) would hold the fold and bloat the record for good.
inline constexpr qsizetype kMaxEntryBytes = 1024 * 1024;

// The first entry of the meeting's journal, with its newline.
QByteArray header(const QString& id);

// The meeting the journal's first entry names; nothing when it names none (a journal of
// an earlier build, which wrote no such entry, or a damaged first entry).
std::optional<QString> owner(const QByteArray& journal);

// Whether the journal is `meeting`'s to fold: it names the meeting first. A journal that
// names no meeting (an earlier build's, left by a crash) is the meeting's only when all it
// holds plainly continues the record: every line and question dated from the meeting's
// start to a day after it, every line it puts after another put after a line the record or
// the journal holds, and every line it rewrites keeping the time the record gives it. A
// journal of another meeting fails one of these at once: its lines were heard another
// day, or rewrite lines of this one at other times.
bool isOf(const SavedMeeting& meeting, const QByteArray& journal);

// The entries, each ending in a newline, that take `from` (what the meeting's file and
// journal hold) to `to`; empty when nothing changed; nothing when only writing `to` whole
// can hold the change (another member of the record, a question gone, stretches that do
// not continue the old ones, lines left in the file, an entry longer than kMaxEntryBytes).
// The recording's length is left out: the end and the recovery after a crash measure it
// from the files.
std::optional<QByteArray> entries(const SavedMeeting& from, const SavedMeeting& to);

struct Folding {
    int applied = 0;
    int skipped = 0;   // unreadable, cut off or too long
    int tooLong = 0;   // of those, longer than kMaxEntryBytes
    bool stopped = false;
    // The record's lines and questions the fold looked at: a measure of its work, which
    // grows with the entries (times the logarithm of the record's length).
    qint64 visited = 0;
    // The levels of the deeper of the trees the lines and the questions were held in, at
    // the end: what each entry may have had to walk (a logarithm of the length).
    qsizetype height = 0;
};

// Applies each whole entry of `journal` to `meeting`, in order. A last entry without its
// newline (a write cut off), an entry that cannot be read and one longer than
// kMaxEntryBytes (not even parsed) are left out and counted. A stop request ends the fold
// between two entries, with `stopped` set and `meeting` half folded.
Folding fold(SavedMeeting& meeting, const QByteArray& journal, std::stop_token stop);
// The same without a stop: how many entries it applied, and those `skipped`.
int fold(SavedMeeting& meeting, const QByteArray& journal, int* skipped = nullptr);

}  // namespace velmo::MeetingJournal
