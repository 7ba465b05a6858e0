#pragma once
// The rows of a meeting's page (header, live note, notes, the question sections, then the
// transcript's heading, turns or lines and the stretches left unheard) and the people
// strip's chips, made from a copy of all they show. Nothing here touches the page, so a long
// page's rows are made on a worker while the page goes on. Every look across the whole
// transcript (the speakers' names and order, the answered questions) is worked out once, so
// the rows take time in proportion to the lines and questions.
#include <QList>
#include <QString>
#include <QVariantList>
#include <atomic>

#include "archive/presentation/Calendar.h"
#include "archive/records/Person.h"
#include "archive/records/SavedMeeting.h"
#include "meetingpage/page/PageRows.h"
#include "meetingpage/transcript/LineCuts.h"
#include "meetingpage/transcript/PiecesMemo.h"
#include "meetingpage/transcript/TranscriptPiece.h"

namespace velmo {

struct PageBuild {
    SavedMeeting meeting;
    QList<Person> known;
    Calendar calendar;
    bool live = false;
    // The live page shows its note on the notes being written.
    bool notesOn = true;
    // The lines are shown as word flows (there is a recording to play them from).
    bool flow = false;
    // The speakers can be named on the page.
    bool editing = false;
    // The meeting is one a crash cut off, being repaired: nothing is written for it meanwhile.
    bool repairing = false;
    // The transcript heading's note (why sound went unheard, what the recording holds).
    QString headingNote;
    // The lines of a long transcript are still being read: the heading stands where the
    // transcript will be, with a line saying it is coming.
    bool linesComing = false;
    // The lines are those the page showed, kept on screen while the file's are read again:
    // the line saying the transcript is coming stands under its heading, above them.
    bool linesAgain = false;
    // Where the page lays out the transcript's text: a long turn's rows are cut where its
    // lines end there, so that its text flows across them (by length alone while unknown).
    LineCuts::Widths widths;
    // The page's last grouping of a transcript into turns: used when it is of these lines,
    // voices and spans, worked out again otherwise.
    PiecesMemo memo;

    struct Made {
        QList<PageRows::Row> rows;
        // The grouping the turns' rows came from (none for lines without voices).
        std::optional<QList<TranscriptPiece>> pieces;
        // Whether the pieces were worked out here, not found in the memo.
        bool grouped = false;
        // The people strip's chips ({key, name, share, mark, color, grey}).
        QVariantList attendees;
        // Some turn or line is in several rows, cut where its lines end at `widths`: the
        // rows are made again when the widths change.
        bool cutByWidth = false;
    };
    // Stops early, with part of the rows, once `stop` is set (the page no longer wants them).
    Made make(const std::atomic<bool>* stop = nullptr) const;
    // A page whose transcript holds more characters than this, once its long texts are cut
    // where their lines end (the widths known), has its rows made on a worker however few
    // its lines: laying them out takes a while, and measuring a word flow's words longer.
    static constexpr qsizetype flowAtOnce = 20000;
    static constexpr qsizetype wordsAtOnce = 5000;
    static bool flowsLong(const PageBuild& build);
    // How much a page's rows are made from: its lines and its questions.
    static qsizetype size(const SavedMeeting& meeting) { return meeting.transcript.size() + meeting.questions.size(); }

private:
    void headRows(QList<PageRows::Row>& rows, const SavedMeeting::SpeakerFacts& facts) const;
    void transcriptRows(Made& made, const SavedMeeting::SpeakerFacts& facts, const std::atomic<bool>* stop) const;
public:
    // Where the transcript will be while its rows are made: its heading with `note`, and a
    // line that says the transcript is coming.
    static QList<PageRows::Row> comingRows(const QString& note);
    // The rows a page shows while its rows are made: the `shown` rows, with the line saying
    // the transcript is coming right under the transcript's heading, above any of its rows
    // kept meanwhile (so that the list keeps its place among them); where no transcript is
    // shown yet, its heading with `note` and the line after the rows above.
    static QList<PageRows::Row> meanwhile(QList<PageRows::Row> shown, const QString& note);
    // Where `meanwhile` puts the line in `shown` rows that hold the transcript's heading:
    // right under it, looked for among the rows above the transcript only (a long page's
    // transcript rows are not walked); none when the line is there already. Absent for rows
    // without the heading (`meanwhile` answers for them).
    static std::optional<std::optional<int>> comingLineAt(const QList<PageRows::Row>& shown);
    // Whether `kind` is one of the transcript's rows (that line included).
    static bool transcriptKind(const QString& kind);
    // Whether a page keeps showing the `shown` lines it holds while its meeting's lines are
    // read again from the file, which holds `onDisk` of them: only when they are the same
    // lines, changed at most in what they say of themselves (a name given, a tag), so that
    // the list keeps its place among them. Lines of another number, or any a repair has
    // folded a journal into since they were read (`repairedSince`), are the old transcript:
    // the page says the transcript is coming instead.
    static bool keepsShownLines(qsizetype shown, qsizetype onDisk, bool repairedSince);
};

}  // namespace velmo
