/*
 * Groups the flat rows of a transcript into turns by collecting lines until an unheard span or the
 * end closes the stretch.
 */
#include "meetingpage/transcript/TranscriptPiece.h"

#include "meetingpage/transcript/TranscriptRow.h"

namespace velmo {

QString TranscriptPiece::id() const {
    return isTurn() ? turn().lines.first().key : TranscriptRow::unheardId(unheard());
}

QString TranscriptPiece::listKey(int position) const {
    return isTurn() ? id() : TranscriptRow::unheardListKey(unheard(), position);
}

QList<TranscriptPiece> transcriptPieces(const SavedMeeting& meeting, const QList<AudioSpan>& unheard) {
    QList<TranscriptPiece> out;
    // A copy of the meeting with its lines taken out, so each stretch is grouped with the same
    // voices and names.
    SavedMeeting run = meeting;
    run.transcript.clear();
    auto close = [&]() {
        if (run.transcript.isEmpty())
            return;
        for (SavedMeeting::Turn& turn : run.turns())
            out.append(TranscriptPiece{std::move(turn)});
        run.transcript.clear();
    };
    for (const TranscriptRow& row : TranscriptRow::rows(meeting.transcript, unheard, meeting.start)) {
        if (row.isLine()) {
            run.transcript.append(row.line());
        } else {
            close();
            out.append(TranscriptPiece{row.unheard()});
        }
    }
    // The lines after the last span are still waiting in run.
    close();
    return out;
}

}  // namespace velmo
