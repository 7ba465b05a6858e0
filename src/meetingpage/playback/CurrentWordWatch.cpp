#include "meetingpage/playback/CurrentWordWatch.h"

#include <algorithm>

#include "meetingpage/playback/RecordingPlayer.h"
#include "meetingpage/transcript/PlaybackFocus.h"

namespace velmo {

namespace {
bool byStart(const auto& a, const auto& b) { return a.ms < b.ms; }
}  // namespace

CurrentWordWatch::CurrentWordWatch(RecordingPlayer* player, const QList<TranscriptLine>& lines, PlaybackFocus* focus,
                                   QObject* parent)
    : QObject(parent), player_(player), focus_(focus), lines_(lines) {
    for (int l = 0; l < lines_.size(); ++l) {
        const TranscriptLine& line = lines_.at(l);
        if (line.words && !line.words->isEmpty()) {
            for (int w = 0; w < line.words->size(); ++w)
                words_.push_back({(*line.words)[w].start, l, w});
        } else if (line.audioAt) {
            words_.push_back({*line.audioAt, l, -1});
        }
        if (line.audioAt)
            offsets_.push_back({*line.audioAt, l, 0});
    }
    // Stable: equal starts keep transcript order, which the tie rules below rely on.
    std::stable_sort(words_.begin(), words_.end(), byStart<Start, Start>);
    std::stable_sort(offsets_.begin(), offsets_.end(), byStart<Start, Start>);
    if (player_)
        connect(player_, &RecordingPlayer::positionMsChanged, this, &CurrentWordWatch::step);
    step();
}

CurrentWordWatch::~CurrentWordWatch() {
    if (focus_)
        focus_->set(std::nullopt);
}

std::optional<CurrentWord> CurrentWordWatch::wordAt(qint64 ms) const {
    // The last of the starts at or before `ms`: ties go to the later word and line.
    auto it = std::upper_bound(words_.begin(), words_.end(), Start{ms, 0, 0}, byStart<Start, Start>);
    if (it == words_.begin())
        return std::nullopt;
    --it;
    return CurrentWord{lines_.at(it->line).key, it->word};
}

std::optional<QString> CurrentWordWatch::speakerAt(qint64 ms) const {
    // The greatest offset at or before `ms`, the earliest line among equal offsets.
    auto it = std::upper_bound(offsets_.begin(), offsets_.end(), Start{ms, 0, 0}, byStart<Start, Start>);
    if (it == offsets_.begin())
        return std::nullopt;
    --it;
    const qint64 at = it->ms;
    while (it != offsets_.begin() && std::prev(it)->ms == at)
        --it;
    return lines_.at(it->line).voice;
}

void CurrentWordWatch::step() {
    const qint64 ms = player_ ? player_->positionMs() : 0;
    if (focus_)
        focus_->set(wordAt(ms));
    auto now = speakerAt(ms);
    if (now != speaker_) {
        speaker_ = std::move(now);
        emit speakerChanged();
    }
}

}  // namespace velmo
