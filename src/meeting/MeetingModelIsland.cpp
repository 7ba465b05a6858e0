// What the island shows under its pill and the pointer and typing state that decides when
// an answer card goes away. The island keeps none of it; it only calls these operations.
#include "archive/store/MeetingLibrary.h"
#include "archive/store/VoiceVault.h"
#include "meeting/IslandRules.h"
#include "meeting/MeetingModel.h"
#include "platform/Spawn.h"

namespace velmo {

// Only the shown state, the peeked id and the blocks go in; the choice itself is made in the
// island rules, so nothing here has to be kept in step when a block changes.
std::optional<MeetingModel::Block> MeetingModel::current() const {
    return island::current(shown_.isAnswer(), shown_.id, peeking_, blocks());
}

QList<MeetingModel::Block> MeetingModel::trail() const { return island::trail(blocks()); }

void MeetingModel::setPillHovered(bool v) {
    // A repeated value stops here, so the signal goes out only on a real change.
    if (pillHovered_ == v)
        return;
    pillHovered_ = v;
    emit pillHoveredChanged();
}

void MeetingModel::close() {
    collapse_.cancel();
    setPresenting(false);
    setAsking(false);
    setPeeking(std::nullopt);
    setShown(Shown::nothing());
}

void MeetingModel::toggle(const Shown& mode) {
    // Asking for the mode already on show closes it; any other mode replaces it.
    setShown(shown_ == mode ? Shown::nothing() : mode);
    setPeeking(std::nullopt);
    setPresenting(false);
}

void MeetingModel::look(const QString& id) {
    if (!shown_.isAnswer())
        return;
    // Looking at the answer already shown ends the peek, so a peeked id differs from the shown one
    // when it is set.
    setPeeking(id == shown_.id ? std::nullopt : std::optional<QString>(id));
}

void MeetingModel::show(const QString& id) {
    setPeeking(std::nullopt);
    setShown(Shown::answerOf(id));
    scheduleCollapse();
}

// Entering stops the countdown; leaving drops the peek and starts a new one with 5,000 ms.
void MeetingModel::hover(bool inside) {
    hovering_ = inside;
    if (inside) {
        collapse_.cancel();
        return;
    }
    setPeeking(std::nullopt);
    scheduleCollapse(5'000);
}

void MeetingModel::hoverPill(bool inside) {
    const std::stop_token token = pillHover_.renew();
    // The model may be destroyed during the wait, so the task holds a guarded pointer and tests it
    // before use.
    QPointer<MeetingModel> self(this);
    Clock* clock = clock_;
    const qint64 wait = island::pillDebounceMs(inside);
    spawnNow([self, token, clock, wait, inside]() -> QCoro::Task<void> {
        try {
            auto sleeping = clock->sleep(wait, token);
            co_await std::move(sleeping);
        } catch (...) {
        }
        // A wait that throws also arrives here; a stopped token ends it without touching the pill.
        if (token.stop_requested() || !self)
            co_return;
        self->setPillHovered(inside);
    });
}

void MeetingModel::setPillHover(bool inside) {
    // Cancelled first, so that a delayed change still waiting cannot overwrite the value set here.
    pillHover_.cancel();
    setPillHovered(inside);
}

void MeetingModel::beginAsking() {
    setAsking(true);
    setPresenting(false);
    setPeeking(std::nullopt);
    setShown(Shown::nothing());
}

void MeetingModel::ask(bool fromGuide) {
    const QString text = query_.trimmed();
    // Blank input leaves before anything is counted or looked up.
    if (text.isEmpty())
        return;
    keepGoing(AKeptBy::ask);
    send(AnalyticsEvent::askSubmitted(isRunning(), false));
    lookUp(text, Block::Origin::typed(), false, fromGuide);
}

std::optional<MeetingModel::Asker> MeetingModel::asker(const Block& block) const {
    if (!block.origin.isVoice() || !block.origin.voice)
        return std::nullopt;
    const QString key = *block.origin.voice;
    const SavedMeeting* meeting = nullptr;
    auto it = meetingOf_.constFind(block.id);
    if (it != meetingOf_.cend()) {
        // The running meeting is read from the live record, where changes are made first; other
        // meetings come from the library.
        if (record_ && record_->id == it.value())
            meeting = &*record_;
        else
            meeting = library_->find(it.value());
    }
    // With no meeting found, the raw voice key serves as the name and alone picks the colour.
    if (!meeting)
        return Asker{key, key, SavedMeeting::colorIndex(key, std::nullopt, std::nullopt)};
    const QList<Person> people = vault_ ? vault_->people() : QList<Person>();
    return Asker{key, meeting->displayName(key), meeting->speakerColor(key, people)};
}

}  // namespace velmo
