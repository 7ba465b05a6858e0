#include "archive/store/StoredMeeting.h"

namespace velmo {

qint64 StoredMeeting::stamp(qint64 given) {
    revision_ = std::max(revision_, given) + 1;
    return revision_;
}

StoredMeeting::Held StoredMeeting::heldOf(const SavedMeeting& meeting) {
    Held held;
    held.lines = meeting.partlyOnDisk() ? meeting.linesOnDisk : meeting.transcript.size();
    if (!meeting.transcript.isEmpty()) {
        const TranscriptLine& last = meeting.transcript.last();
        held.lastKey = last.key;
        held.lastText = last.text;
        held.lastAt = last.at;
    }
    return held;
}

bool StoredMeeting::holdsLinesNotOnDisk(const SavedMeeting& meeting) const {
    // Never written nor read in this run: no record of it holds a line yet.
    if (!onDisk_)
        return meeting.hasLines();
    return *onDisk_ != heldOf(meeting);
}

void StoredMeeting::handOver(const SavedMeeting& newest, bool whole) {
    writing_ = newest;
    saw(newest.revision.value);
    if (whole)
        ++wholesQueued_;
}

void StoredMeeting::toldWhole(int pending) {
    wholesQueued_ = std::max(0, wholesQueued_ - 1);
    told(pending);
}

bool StoredMeeting::abandon() {
    abandoned_ = true;
    // A deletion waiting behind its writes: nothing of it is kept.
    if (removing_ > 0 || !writing_)
        return false;
    const bool was = unsaved_.has_value();
    unsaved_ = newestInTurn(*writing_);
    return !was;
}

std::shared_ptr<StoredMeeting::ChangesInTurn> StoredMeeting::queueInTurn(const SavedMeeting& base,
                                                                         std::function<void(SavedMeeting&)> change,
                                                                         qint64 revision) {
    if (!inTurn_)
        inTurn_ = std::make_shared<ChangesInTurn>();
    const std::lock_guard<std::mutex> held(inTurn_->lock);
    inTurn_->queued.append({base, std::move(change), revision});
    return inTurn_;
}

void StoredMeeting::toldInTurn() {
    if (!inTurn_)
        return;
    const std::shared_ptr<ChangesInTurn> chain = inTurn_;
    const std::lock_guard<std::mutex> held(chain->lock);
    if (!chain->queued.isEmpty())
        chain->queued.removeFirst();
    chain->ran = std::max(0, chain->ran - 1);
    if (chain->queued.isEmpty())
        inTurn_.reset();
}

std::optional<SavedMeeting> StoredMeeting::wholeInTurn(const std::function<SavedMeeting(const SavedMeeting&)>& read) const {
    if (!inTurn_)
        return std::nullopt;
    // Under the lock, no change of it is published meanwhile, nor written (each is
    // published before its write): what ran is what the file or the newest record holds.
    const std::lock_guard<std::mutex> held(inTurn_->lock);
    if (inTurn_->queued.isEmpty())
        return std::nullopt;
    return withChangesNotRun(inTurn_->latest ? *inTurn_->latest : read(inTurn_->queued.first().base));
}

SavedMeeting StoredMeeting::newestInTurn(const SavedMeeting& handed) const {
    if (!inTurn_ || !handed.partlyOnDisk())
        return handed;
    // What the last change that ran left is whole; the ones after it are made to it here,
    // which reads nothing. Without one, what was handed over is all there is.
    const std::lock_guard<std::mutex> held(inTurn_->lock);
    if (!inTurn_->latest || inTurn_->queued.isEmpty() || inTurn_->queued.last().revision != handed.revision.value)
        return handed;
    return withChangesNotRun(*inTurn_->latest);
}

SavedMeeting StoredMeeting::withChangesNotRun(SavedMeeting whole) const {
    for (qsizetype i = inTurn_->ran; i < inTurn_->queued.size(); ++i) {
        const ChangesInTurn::Queued& next = inTurn_->queued.at(i);
        next.change(whole);
        whole.revision.value = next.revision;
    }
    return whole;
}

bool StoredMeeting::refused(const SavedMeeting& whole, int error) {
    const bool was = unsaved_.has_value();
    unsaved_ = whole;
    saw(whole.revision.value);
    writeError_ = error;
    return was;
}

bool StoredMeeting::holdsNewest(const SavedMeeting& written) const {
    // A later state of it, of other content, waits in memory and in the keeps (a change the
    // disk has not taken, the quit having given up on it): the record does not hold it.
    return !unsaved_ || unsaved_->revision.value <= written.revision.value || *unsaved_ == written;
}

int StoredMeeting::kept(const KeptState& state) {
    heldForNow_ = state.heldForNow;
    linesForNow_ = state.linesForNow;
    if (state.forNow && !keptForNow_) {
        keptForNow_ = true;
        return 1;
    }
    if (!state.forNow && keptForNow_) {
        keptForNow_ = false;
        return -1;
    }
    return 0;
}

void StoredMeeting::dropped() {
    inKeep_ = false;
    ++keepDrops_;
    keptForNow_ = false;
    linesForNow_ = false;
    heldForNow_ = false;
}

void StoredMeeting::forgetFiles() {
    marked_ = false;
    journaled_ = false;
    inKeep_ = false;
    keptForNow_ = false;
    linesForNow_ = false;
    heldForNow_ = false;
    onDisk_.reset();
    unsaved_.reset();
}

}  // namespace velmo
