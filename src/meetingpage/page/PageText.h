#pragma once
// The decisions of a meeting's page as pure functions over the record: the live line, the
// sound state, what the notes and question sections show, and the texts they copy.
#include <QDateTime>
#include <QString>
#include <optional>

#include "archive/presentation/Calendar.h"
#include "archive/records/SavedMeeting.h"
#include "archive/store/RecordingState.h"

namespace velmo {

struct PageText {
    // "m:ss" below an hour, "h:mm:ss" from 3,600 s (hours unwrapped); negative counts as 0.
    static QString elapsed(qint64 seconds);
    // "오늘 a h:mm · 대면 회의 · 듣는 중 m:ss" (or 원격 회의) for a meeting running at `now`.
    // The live page's line; a paused meeting says so where a running one says it listens.
    static QString liveLine(const SavedMeeting& meeting, const QDateTime& now, const Calendar& calendar,
                            bool paused = false);

    // Whether the AI wrote anything shown: a summary, a ledger or an answer, not made by
    // phrase rules nor of the sources' own lines (as without an AI key).
    static bool aiWrote(const SavedMeeting& meeting);
    // The title is still to be written: no title yet, and the meeting runs or its notes wait.
    static bool titleGrey(const SavedMeeting& meeting, bool live);

    // The page's sound state: none without a recording, deleted for a deleted one; a kept
    // recording has the state last checked on disk (absent until the check has run).
    static std::optional<RecordingState> soundState(const SavedMeeting& meeting, const std::optional<RecordingState>& checked);
    // 96 below a saved page with a playable recording (room for the player), else 60.
    static int bottomPadding(bool live, const std::optional<RecordingState>& sound);

    // The ledger's groups in page order: kind and heading.
    static const QList<std::pair<QString, QString>>& ledgerGroups();
    // The ledger block shows only when some entry has one of the grouped kinds (otherwise
    // it would be a heading over nothing whose copy button copies the whole export).
    static bool showsLedger(const QList<LedgerEntry>& ledger);
    // The ledger as copied: the ledger part of the meeting's Markdown.
    static QString ledgerText(const SavedMeeting& meeting, const Calendar& calendar, const QDateTime& now);
    // "요약을 쓰지 못했어요." and, when known, " " + the problem + ".".
    static QString failureText(const SavedMeeting& meeting);

    // The unanswered questions as copied: "- question" lines, each question as Markdown
    // text (it reads the same and makes no link or image), no line break at the end.
    static QString missingText(const QList<SavedQuestion>& missing);
    // The line under a found question without an answer or cards: still searching while the
    // page is live or the notes wait, else not found; empty when an answer or cards show.
    static QString answerStatus(const SavedQuestion& question, bool live, SavedMeeting::Notes notes);
    // A source chip is dimmed when the answer cites passages and not this card's.
    static bool chipDimmed(const SavedQuestion& question, const Card& card);
};

}  // namespace velmo
