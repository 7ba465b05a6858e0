#include "design/eyes/EyeFrames.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmo::EyeFrames {

namespace {

// A quarter of a pixel of movement (the lights are soft: less shows nowhere), and about six
// levels in 255 of a light's brightness.
constexpr double pixelStep = 0.25;
constexpr double glowStep = 0.03;
// A channel closer than this to its goal, and slower than this per second, is at rest.
constexpr double restDistance = 1e-3;
// Channel speeds (units per second) above which a change is still under way; breathing
// stays well below it.
constexpr double fastSpeed = 0.2;
// Farther than this from the mood's still target, an eye is on its way (the idle motions
// stay within 0.08 of it).
constexpr double farFromMood = 0.1;

double distance(const EyeSide& a, const EyeSide& b, double headHeight, bool glow) {
    if (glow)
        return std::abs(std::clamp(a.glow, 0.0, 1.0) - std::clamp(b.glow, 0.0, 1.0));
    // Light radius 0.276 × height × size (light scale 1.2), eye spacing 0.6 × height.
    return std::max({0.276 * headHeight * std::abs(a.size - b.size), 0.6 * headHeight * std::abs(a.x - b.x),
                     headHeight * std::abs(a.y - b.y)});
}

}  // namespace

bool visiblyMoved(const EyeChannels& drawn, const EyeChannels& now, double headHeight) {
    if (drawn.frost != now.frost)
        return true;
    for (auto side : {&EyeChannels::left, &EyeChannels::right}) {
        if (distance(drawn.*side, now.*side, headHeight, false) >= pixelStep)
            return true;
        if (distance(drawn.*side, now.*side, headHeight, true) >= glowStep)
            return true;
    }
    // The head turns about its bottom centre: its top corners, about 1.8 heights away,
    // move the most.
    const double turned = 1.8 * headHeight * std::abs(drawn.tilt - now.tilt) * std::numbers::pi / 180;
    const double squashed = headHeight * std::abs(drawn.squash - now.squash);
    return std::max(turned, squashed) >= pixelStep;
}

bool hasIdleMotion(EyeMood mood) {
    switch (mood) {
    case EyeMood::asleep:
    case EyeMood::starting:
    case EyeMood::listening:
    case EyeMood::thinking: return true;
    case EyeMood::heard:
    case EyeMood::happy:
    case EyeMood::unsure:
    case EyeMood::paused:
    case EyeMood::failed: break;
    }
    return false;
}

bool atRest(const EyeRig& rig) {
    if (hasIdleMotion(rig.mood))
        return false;
    const EyeChannels target = EyeRig::target(rig.mood, rig.remote);
    EyeChannels goal = target;
    goal.tilt = rig.tuning.tiltPerAsymmetry * (target.left.y - target.right.y);
    goal.squash = 1 + rig.tuning.squashPerSize * ((target.left.size - 1) + (target.right.size - 1)) / 2;
    for (EyeChannel c : allEyeChannels)
        if (std::abs(channel(rig.current, c) - channel(goal, c)) > restDistance ||
            std::abs(rig.velocity.at(c)) > restDistance)
            return false;
    return true;
}

std::optional<int> nextStep(const EyeRig& rig, bool shown, bool reduceMotion, bool follows) {
    if (!shown || reduceMotion || (!follows && atRest(rig)))
        return std::nullopt;
    // The hop is quick and short; the pulse, like the breathing, is drawn at the slow pace
    // at most (see nextVisibleChange), however fast its springs move.
    if (rig.mood == EyeMood::thinking)
        return fastInterval;
    if (rig.mood == EyeMood::listening)
        return slowInterval;
    // A change under way, or about to start (far from the mood, not yet moving).
    const EyeChannels target = EyeRig::target(rig.mood, rig.remote);
    for (EyeChannel c : allEyeChannels)
        if (std::abs(rig.velocity.at(c)) > fastSpeed)
            return fastInterval;
    for (EyeChannel c : eyeOnlyChannels)
        if (std::abs(channel(rig.current, c) - channel(target, c)) > farFromMood)
            return fastInterval;
    return slowInterval;
}

void stepTo(RigBox& box, double time) {
    if (box.last && time - *box.last <= lookAhead + 1e-9)
        while (time - *box.last > catchUpStep + 1e-9)
            box.frame(*box.last + catchUpStep);
    box.frame(time);
}

std::optional<double> nextVisibleChange(const RigBox& box, const EyeChannels& painted, double headHeight) {
    if (!box.last)
        return std::nullopt;
    RigBox ahead = box;
    const double start = *box.last;
    const int steps = int(std::floor(lookAhead / catchUpStep + 1e-9));
    for (int k = 1; k <= steps; ++k) {
        ahead.frame(start + k * catchUpStep);
        if (visiblyMoved(painted, ahead.rig.current, headHeight))
            return k * catchUpStep;
    }
    return std::nullopt;
}

}  // namespace velmo::EyeFrames
