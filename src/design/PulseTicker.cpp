#include "design/PulseTicker.h"

#include "design/Kit.h"

namespace velmo {

PulseTicker& PulseTicker::shared() {
    // Never destroyed: marks may let go of it while the application winds down.
    static PulseTicker* instance = new PulseTicker(nullptr);
    return *instance;
}

PulseTicker::PulseTicker(QObject* parent) : QObject(parent), clock_(Clock::system()) {}

PulseTicker::~PulseTicker() { disarm(); }

void PulseTicker::setClock(Clock* clock) {
    Clock* next = clock ? clock : Clock::system();
    if (next == clock_)
        return;
    const bool wasArmed = armed_;
    disarm();
    clock_ = next;
    if (wasArmed) {
        origin_ = clock_->elapsedMs();
        arm(Kit::pulseStepMs);
    }
}

void PulseTicker::hold(const QObject* holder) {
    if (!holder || holders_.contains(holder))
        return;
    holders_.insert(holder);
    if (!armed_) {
        origin_ = clock_->elapsedMs();
        arm(Kit::pulseStepMs);
    }
}

void PulseTicker::release(const QObject* holder) {
    if (!holders_.remove(holder))
        return;
    if (holders_.isEmpty())
        disarm();
}

void PulseTicker::arm(qint64 ms) {
    armed_ = true;
    timer_ = clock_->callAfter(ms, [this] { fire(); });
}

void PulseTicker::disarm() {
    if (!armed_)
        return;
    armed_ = false;
    clock_->cancel(timer_);
}

void PulseTicker::fire() {
    armed_ = false;
    ++ticks_;
    emit ticked();
    // A holder may have let go, or a new one started the steps again, while they moved.
    if (armed_ || holders_.isEmpty())
        return;
    // The next instant on the grid; steps a busy main thread missed are skipped, not caught up.
    const qint64 since = clock_->elapsedMs() - origin_;
    const qint64 step = Kit::pulseStepMs;
    arm((since / step + 1) * step - since);
}

}  // namespace velmo
