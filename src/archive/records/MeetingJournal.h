#pragma once
// The changes a running meeting's record went through since it was last written whole,
// kept in "<id>.journal" beside "<id>.json": one compact JSON object a line, appended as
// each change happens, so that a line heard costs the bytes of that line and never a
// rewrite of the whole record. The record stays the truth: the journal is folded into it
// when the meeting is written whole (a checkpoint that needs it, the end) and at the next
// launch after a crash. An entry is one of
//   {"line": <TranscriptLine>, "after": <key of the line before it, null when first>}
//   {"drop": <key>}                       a line merged into another one
//   {"question": <SavedQuestion>}
//   {"voices": [<VoiceEntry>, ...] or null}
//   {"unheard": <AudioSpan>}              appended to the stretches not transcribed
//   {"unheardReason": <text or null>}
// An entry applied twice changes nothing more than applied once: a journal folded into a
// record that already holds part of it gives the same record.
#include <QByteArray>
#include <optional>

#include "archive/records/SavedMeeting.h"

namespace velmo::MeetingJournal {

// The entries, each ending in a newline, that take `from` (what the meeting's file and
// journal hold) to `to`; empty when nothing changed; nothing when only writing `to` whole
// can hold the change (another member of the record, a question gone, stretches that do
// not continue the old ones, lines left in the file). The recording's length is left out:
// the end and the recovery after a crash measure it from the files.
std::optional<QByteArray> entries(const SavedMeeting& from, const SavedMeeting& to);

// Applies each whole entry of `journal` to `meeting`, in order, and returns how many it
// applied. A last entry without its newline (a write cut off) and an entry that cannot be
// read are left out and counted in `skipped`.
int fold(SavedMeeting& meeting, const QByteArray& journal, int* skipped = nullptr);

}  // namespace velmo::MeetingJournal
