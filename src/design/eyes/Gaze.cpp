/*
 * Integrates damped springs toward a moving target: two carry the gaze and a third makes the
 * head's turn trail the horizontal one. Callers pass an absolute time, not a step, so successive
 * calls must read the same clock.
 */
#include "design/eyes/Gaze.h"

#include <algorithm>
#include <cmath>

namespace velmo {

Gaze::Spring Gaze::Spring::withTime(double seconds) {
    const double omega = 3.36 / seconds;
    return {omega * omega, 2 * 0.85 * omega};
}

const Gaze::Spring Gaze::attack = Gaze::Spring::withTime(0.2);
const Gaze::Spring Gaze::release = Gaze::Spring::withTime(0.44);
const Gaze::Spring Gaze::turning = Gaze::Spring::withTime(0.34);

const Gaze::Spring& Gaze::springFor(double position, double target) {
    return std::abs(position) > std::abs(target) ? release : attack;
}

namespace {

void pull(Gaze::Axis& a, double target, const Gaze::Spring& s, double h) {
    // The velocity is updated first and the position then moves with the new velocity; swapping
    // the two lines would make the springs less stable.
    a.v += h * ((target - a.p) * s.k - a.v * s.d);
    a.p += h * a.v;
}

}  // namespace

Gaze::Look Gaze::advance(double time, double targetX, double targetY) {
    // The first call gives a step of 0 and moves nothing; a pause of 0.5 s counts as 1/30 s, so
    // the eyes resume without a jump.
    const double dt = std::min(time - last.value_or(time), 1.0 / 30);
    last = time;
    if (dt > 0) {
        const double h = dt / 4;
        for (int pass = 0; pass < 4; ++pass) {
            for (auto [axis, target] : {std::pair{&x, targetX}, std::pair{&y, targetY}})
                pull(*axis, target, springFor(axis->p, target), h);
            pull(turn, x.p, turning, h);
        }
    }
    return {x.p, y.p, turn.p};
}

}  // namespace velmo
