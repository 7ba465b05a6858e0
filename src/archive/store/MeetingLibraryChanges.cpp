// A change of a listed meeting (`update`) and a change the user made by hand (`edit`):
// shown at once, made to the whole record (on the writer, in its turn, when its lines
// stay in its file), and written after the meeting's writes still waiting.
#include "archive/store/MeetingLibrary.h"

#include <cerrno>

#include "platform/Log.h"

namespace velmo {

std::optional<SavedMeeting> MeetingLibrary::wholeToChange(qsizetype at) {
    const SavedMeeting& listed = meetings_.at(at);
    const QString& id = listed.id;
    // What could not be written waits here, whole (or, its words unreadable, as whole as
    // it can be, which writing it then refuses to lose).
    if (const SavedMeeting* refused = unsavedOf(id))
        return *refused;
    if (!listed.partlyOnDisk())
        return listed;
    // Handed to the writer and not on the disk yet: the newest of it is here, whole.
    if (const SavedMeeting* newest = handedOver(id))
        return *newest;
    // Its lines (or their words) are in its file only: however few, they are read back on
    // the writer, where the change is made (see change), never here.
    return std::nullopt;
}

std::optional<SavedMeeting> MeetingLibrary::wholeInTurn(const QString& id) const {
    const StoredMeeting* known = stateOf(id);
    if (!known)
        return std::nullopt;
    return known->wholeInTurn([this](const SavedMeeting& base) { return wordsOrNone(store_, base); });
}

void MeetingLibrary::showChangedInTurn(const SavedMeeting& whole) {
    const qsizetype at = indexOf(whole.id);
    if (at < 0 || meetings_.at(at).revision.value != whole.revision.value)
        return;
    const SavedMeeting& listed = meetings_.at(at);
    const bool linesOnDisk = listed.linesOnDisk > 0;
    if (linesOnDisk)
        keepSpoken(whole);
    // Lines it listed as left in the file stay so; lines listed with their words left
    // there are listed as the change left them, words and all, as a change made here lists
    // them.
    const SavedMeeting shown = linesOnDisk ? whole.withLinesOnDisk() : whole;
    if (shown == listed && shown.linesOnDisk == listed.linesOnDisk)
        return;
    emit meetingsAboutToChange();
    meetings_[at] = shown;
    emit meetingsChanged();
}

void MeetingLibrary::notMadeInTurn(const SavedMeeting& shown, const SavedMeeting& before, bool byHand) {
    const QString& id = shown.id;
    // A later change of it holds this one too (made to what the list showed): its own
    // outcome tells.
    const qsizetype at = indexOf(id);
    if (at < 0 || meetings_.at(at).revision.value != shown.revision.value || writer_.pending(id) > 0)
        return;
    SavedMeeting again = before;
    again.revision = shown.revision;
    emit meetingsAboutToChange();
    meetings_[at] = again;
    emit meetingsChanged();
    // An edit says so itself, once it hears the outcome.
    if (!byHand)
        emit editFailed(id);
}

bool MeetingLibrary::change(const QString& id, const std::function<void(SavedMeeting&)>& change, bool markEnded,
                            std::function<void(bool)> done, bool byHand, Reads reads) {
    const qsizetype at = indexOf(id);
    if (at < 0)
        return false;
    // A record whose lines (or their words) stay in its file keeps them there until the
    // change is made on the writer, however few they are.
    std::optional<SavedMeeting> whole = wholeToChange(at);
    if (!whole) {
        // The change may read or edit any line, and the lines (or their words) are in the
        // file only: it is made on the writer, in its turn, to the whole record read back
        // there, so that however long the record, the main thread reads none of it. One
        // that needs no line to be there (notes being written, a title, a pin, a length)
        // shows at once all the same, made to what the list holds of the meeting; what it
        // does to the lines shows once made there (showChangedInTurn), and should it not be
        // made there at all, it is taken back (notMadeInTurn). Any other shows once made
        // there: made here to a record without its lines, it could read a line that is not
        // there.
        const SavedMeeting before = meetings_.at(at);
        SavedMeeting shown = before;
        const bool atOnce = byHand || reads == Reads::listed;
        if (atOnce) {
            change(shown);
            if (before.linesOnDisk > 0)
                shown = shown.withLinesOnDisk();
        }
        shown.revision.value = nextRevision(id, before.revision.value);
        emit meetingsAboutToChange();
        meetings_[at] = shown;
        emit meetingsChanged();
        queueWrite(shown, false, std::move(done), markEnded, false, InTurn{before, change, atOnce, byHand});
        return true;
    }
    // A listed meeting this run has not written yet is as its file holds it.
    if (!isUnsaved(id) && writer_.pending(id) == 0)
        state(id).noteOnDiskFirst(*whole);
    const bool linesOnDisk = meetings_.at(at).linesOnDisk > 0;
    change(*whole);
    whole->revision.value = nextRevision(id, whole->revision.value);
    if (linesOnDisk)
        keepSpoken(*whole);
    emit meetingsAboutToChange();
    meetings_[at] = linesOnDisk ? whole->withLinesOnDisk() : *whole;
    emit meetingsChanged();
    // Written in its turn on the writer, after what it was handed before: the main thread
    // never waits for the disk to take it.
    queueWrite(*whole, false, std::move(done), markEnded);
    return true;
}

std::optional<bool> MeetingLibrary::changeNow(qsizetype at, const std::function<void(SavedMeeting&)>& change) {
    const QString id = meetings_.at(at).id;
    const SavedMeeting* pending = unsavedOf(id);
    // Its writes are refused at once, and nothing of it is read back on the main thread:
    // the change is made to the record waiting in memory, else to what the list holds. One
    // whose lines are in its file only is not made at all: it may need any line, the disk
    // would take none of it, and the keep takes no record without its lines.
    SavedMeeting whole = pending ? *pending : meetings_.at(at);
    if (whole.linesOnDisk > 0) {
        Log::info(QStringLiteral("meeting write failed: the lines of %1.json are not read back after the quit "
                                 "gave up on its writes: change not made")
                      .arg(id));
        state(id).notChanged(ETIMEDOUT);
        emit writeFailed(id, ETIMEDOUT);
        return std::nullopt;
    }
    // A listed meeting this run has not written yet is as its file holds it.
    if (!pending)
        state(id).noteOnDiskFirst(whole);
    const bool linesOnDisk = meetings_.at(at).linesOnDisk > 0;
    change(whole);
    whole.revision.value = nextRevision(id, whole.revision.value);
    if (linesOnDisk)
        keepSpoken(whole);
    emit meetingsAboutToChange();
    meetings_[at] = linesOnDisk ? whole.withLinesOnDisk() : whole;
    emit meetingsChanged();
    return refuse(whole);
}

void MeetingLibrary::update(const QString& id, const std::function<void(SavedMeeting&)>& change, Reads reads) {
    // The change shows at once and its write takes its turn on the writer, after what the
    // meeting's writes still wait for (one that just ended: its notes, its recording's
    // length, a late answer), so that a slow disk holds that thread and never this one. A
    // change to an ended meeting that cannot be written is kept as soon as its write
    // fails, as its end was. One whose journal a recovery is folding too: the fold is made
    // again over what the change leaves (refold).
    if (!state(id).abandoned()) {
        // Behind the writes of its end, its file may never have been written closed: a
        // failure marks it as ended too, as the end's own would.
        const bool behind = writer_.pending(id) > 0;
        this->change(
            id, change, behind,
            [this, id, behind](bool written) {
                if (written || behind)
                    return;
                if (const SavedMeeting* refused = unsavedOf(id); refused && refused->end)
                    keepOne(*refused);
            },
            false, reads);
        return;
    }
    const qsizetype at = indexOf(id);
    if (at < 0)
        return;
    if (changeNow(at, change) == std::optional<bool>(false))
        if (const SavedMeeting* refused = unsavedOf(id); refused && refused->end)
            keepOne(*refused);
}

bool MeetingLibrary::editLater(const QString& id, const std::function<void(SavedMeeting&)>& change,
                               std::function<void(bool)> done) {
    const qsizetype at = indexOf(id);
    if (at < 0) {
        if (done)
            done(false);
        return false;
    }
    const SavedMeeting listed = meetings_.at(at);
    const std::optional<SavedMeeting> before = state(id).unsaved();
    const bool handed = this->change(id, change, false, [this, id, listed, before, done](bool written) {
        // A write of the meeting handed over after this one holds the change too: its own
        // outcome tells whether the change is kept.
        if (written || writer_.pending(id) > 0) {
            if (done)
                done(written);
            return;
        }
        // Not on disk, so not done: the list shows what it showed before.
        if (const qsizetype now = indexOf(id); now >= 0) {
            emit meetingsAboutToChange();
            meetings_[now] = listed;
            emit meetingsChanged();
        }
        if (before) {
            state(id).keepUnsaved(*before);
        } else if (state(id).saved()) {
            emit unsavedChanged();
        }
        emit editFailed(id);
        if (done)
            done(false);
    }, true);
    if (!handed) {
        emit editFailed(id);
        if (done)
            done(false);
    }
    return handed;
}

bool MeetingLibrary::edit(const QString& id, const std::function<void(SavedMeeting&)>& change,
                          std::function<void(bool)> done) {
    // The edit takes its turn on the writer, after the meeting's writes still waiting there
    // (one that just ended): it shows at once, and its outcome is told when it comes.
    if (!state(id).abandoned())
        return editLater(id, change, std::move(done));
    const auto tell = [&done](bool kept) {
        if (done)
            done(kept);
        return kept;
    };
    const qsizetype at = indexOf(id);
    if (at < 0)
        return tell(false);
    const SavedMeeting listed = meetings_.at(at);
    const std::optional<SavedMeeting> before = state(id).unsaved();
    const std::optional<bool> written = changeNow(at, change);
    if (written && *written)
        return tell(true);
    if (!written) {
        emit editFailed(id);
        return tell(false);
    }
    // Not on disk, so not done: the list shows what it showed before.
    emit meetingsAboutToChange();
    meetings_[at] = listed;
    emit meetingsChanged();
    if (before) {
        state(id).keepUnsaved(*before);
    } else {
        state(id).saved();
        emit unsavedChanged();
    }
    emit editFailed(id);
    return tell(false);
}

}  // namespace velmo
