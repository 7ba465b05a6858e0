/*
 * Copies text and shows one button's confirmation for a while, each copy starting its own timer.
 */
#include "meetingpage/page/CopyConfirm.h"

#include "platform/Clipboard.h"

namespace velmo {

CopyConfirm::CopyConfirm(Clock* clock, QObject* parent) : QObject(parent), clock_(clock ? clock : Clock::system()) {}

CopyConfirm::~CopyConfirm() {
    // The page is gone: its resets have nothing left to clear.
    for (Clock::TimerId t : std::as_const(timers_))
        clock_->cancel(t);
}

void CopyConfirm::copy(const QString& text, const QString& tag) {
    Clipboard::current().setText(text);
    set(tag);
    // The callback needs its own timer id, which is known only once callAfterContinuous returns,
    // so both share this holder.
    auto id = std::make_shared<Clock::TimerId>(0);
    *id = clock_->callAfterContinuous(showMs, [this, tag, id] {
        timers_.removeOne(*id);
        // A newer copy with another tag keeps its confirmation when this older timer fires.
        if (copied_ == tag)
            set(QString());
    });
    timers_.append(*id);
}

void CopyConfirm::set(const QString& tag) {
    if (copied_ == tag)
        return;
    copied_ = tag;
    emit copiedChanged();
}

}  // namespace velmo
