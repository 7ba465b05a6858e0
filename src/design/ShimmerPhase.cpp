/*
 * Derives the band's offset from wall time, period and width alone, with no start time of its own,
 * so two instances with equal values and the same clock agree at any given instant.
 */
#include "design/ShimmerPhase.h"

#include "design/Kit.h"
#include "platform/Clock.h"

namespace velmo {

double ShimmerPhase::referenceSeconds(const Clock& clock) {
    static const qint64 reference = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    return static_cast<double>(clock.now().toMSecsSinceEpoch() - reference) / 1000.0;
}

ShimmerPhase::ShimmerPhase(QObject* parent) : QObject(parent), clock_(Clock::system()) { refresh(); }

void ShimmerPhase::setClock(Clock* clock) {
    clock_ = clock ? clock : Clock::system();
    refresh();
}

void ShimmerPhase::setPeriod(double period) {
    if (period_ == period)
        return;
    period_ = period;
    refresh();
}

void ShimmerPhase::setWidth(double width) {
    if (width_ == width)
        return;
    width_ = width;
    refresh();
}

double ShimmerPhase::band() const { return Kit::shimmerBand(width_); }

// One signal serves all four properties, so the setters notify through here and a frame's refresh
// announces period and width too.
void ShimmerPhase::refresh() {
    offset_ = Kit::shimmerOffset(referenceSeconds(*clock_), period_, width_);
    emit changed();
}

}  // namespace velmo
