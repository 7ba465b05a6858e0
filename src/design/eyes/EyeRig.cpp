/*
 * Turns a mood into moving channel values. The mood's table row gives a still target, to which an
 * idle motion computed from absolute time is added, and damped springs pull the eye channels
 * toward the sum. Tilt and squash come from the eyes' own positions and sizes, read from a short
 * history so that they lag, and are sprung in a second pass. RigBox picks the time step and
 * remembers when the last one was taken.
 */
#include "design/eyes/EyeRig.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmo {

namespace {

struct MoodRow {
    EyeMood mood;
    const char* name;
    EyeSide left;
    EyeSide right;
};

// size, glow, x for each eye; y is always 0.
constexpr MoodRow moodTable[] = {
    {EyeMood::asleep, "asleep", {0.7, 0.35, 0, 0}, {0.78, 0.45, 0, 0}},
    {EyeMood::starting, "starting", {0.7, 0.5, 0, 0}, {0.78, 0.6, 0, 0}},
    {EyeMood::listening, "listening", {0.86, 0.78, 0, 0}, {0.86, 0.78, 0, 0}},
    {EyeMood::heard, "heard", {1.25, 1.0, 0, 0}, {1.25, 1.0, 0, 0}},
    {EyeMood::thinking, "thinking", {1.0, 1.0, 0, 0}, {1.0, 1.0, 0, 0}},
    {EyeMood::happy, "happy", {0.9, 1.0, 0.15, 0}, {0.9, 1.0, -0.15, 0}},
    {EyeMood::unsure, "unsure", {0.8, 0.6, 0, 0}, {0.8, 0.6, 0, 0}},
    {EyeMood::paused, "paused", {0.7, 0.35, 0, 0}, {0.6, 0.1, 0, 0}},
    {EyeMood::failed, "failed", {0.7, 0.35, 0, 0}, {0.6, 0.1, 0, 0}},
};

// Indexes by the enum's value, so the table's rows must stay in the order of EyeMood, one for each
// mood.
const MoodRow& rowOf(EyeMood mood) { return moodTable[static_cast<int>(mood)]; }

constexpr double twoPi = 2 * std::numbers::pi;

}  // namespace

QString eyeMoodName(EyeMood mood) { return QString::fromLatin1(rowOf(mood).name); }

// The match is exact and case-sensitive; an unknown name gives nothing, which lets a setter keep
// its old mood.
std::optional<EyeMood> eyeMoodNamed(const QString& name) {
    for (const MoodRow& row : moodTable)
        if (name == QLatin1String(row.name))
            return row.mood;
    return std::nullopt;
}

QString eyeTintName(EyeTint tint) { return tint == EyeTint::error ? QStringLiteral("error") : QStringLiteral("warm"); }

std::optional<EyeTint> eyeTintNamed(const QString& name) {
    if (name == QLatin1String("warm"))
        return EyeTint::warm;
    if (name == QLatin1String("error"))
        return EyeTint::error;
    return std::nullopt;
}

// Returns a reference into `c`, so the springs can write through it. Squash is returned after the
// switch, which gives every path a result.
double& channel(EyeChannels& c, EyeChannel which) {
    switch (which) {
    case EyeChannel::leftSize: return c.left.size;
    case EyeChannel::leftGlow: return c.left.glow;
    case EyeChannel::leftX: return c.left.x;
    case EyeChannel::leftY: return c.left.y;
    case EyeChannel::rightSize: return c.right.size;
    case EyeChannel::rightGlow: return c.right.glow;
    case EyeChannel::rightX: return c.right.x;
    case EyeChannel::rightY: return c.right.y;
    case EyeChannel::tilt: return c.tilt;
    case EyeChannel::squash: break;
    }
    return c.squash;
}

double channel(const EyeChannels& c, EyeChannel which) { return channel(const_cast<EyeChannels&>(c), which); }

// Tilt and squash keep their defaults, 0 and 1, because a mood has no body pose of its own: step()
// derives it from the eyes.
EyeChannels EyeRig::target(EyeMood mood, bool remote) {
    const MoodRow& row = rowOf(mood);
    EyeChannels t;
    t.left = row.left;
    t.right = row.right;
    t.frost = remote ? 0.6 : 0;
    return t;
}

EyeChannels EyeRig::goals(EyeMood mood, bool remote, double level, double time, const Tuning& tuning) {
    EyeChannels g = target(mood, remote);
    switch (mood) {
    case EyeMood::asleep:
    case EyeMood::starting: {
        // Breathing: two slow waves, the eyes swelling in turn.
        const double a = std::sin(twoPi * time / tuning.breathPeriods.first);
        const double b = std::sin(twoPi * time / tuning.breathPeriods.second);
        g.left.size += 0.04 * a;
        g.right.size -= 0.04 * a;
        // The faster wave moves the two glows against each other and the slower one moves them
        // together. Asleep, the left size swings between 0.66 and 0.74.
        g.left.glow += 0.03 * b + 0.05 * a;
        g.right.glow += 0.03 * b - 0.05 * a;
        break;
    }
    case EyeMood::listening: {
        // A pulse that grows with the sound level.
        const double amplitude = level <= 0 ? 0.1 : 0.1 + 0.2 * std::min(level, 1.0);
        // The eyes pulse in opposite directions. At level 0.5 the amplitude is 0.2, so sizes swing
        // by 0.2 and glows by 0.3 about the target; levels above 1 count as 1.
        const double s = amplitude * std::sin(twoPi * time / 1.4);
        g.left.size += s;
        g.right.size -= s;
        g.left.glow += 1.5 * s;
        g.right.glow -= 1.5 * s;
        break;
    }
    case EyeMood::thinking: {
        // A hop once a second: the left eye, then the right, then a rest.
        const double f = time - std::floor(time);
        // Stays null from 0.4 on, the rest of the second. At f = 0.1 the left eye peaks: y −0.15,
        // size 1.1, glow 1.5. The sine is zero at both ends of a hop, so the goal does not jump.
        EyeSide* eye = nullptr;
        double s = 0;
        if (f < 0.2) {
            eye = &g.left;
            s = std::sin(std::numbers::pi * f / 0.2);
        } else if (f < 0.4) {
            eye = &g.right;
            s = std::sin(std::numbers::pi * (f - 0.2) / 0.2);
        }
        if (eye) {
            eye->y -= 0.15 * s;
            eye->size += 0.1 * s;
            eye->glow += 0.5 * s;
        }
        break;
    }
    case EyeMood::heard:
    case EyeMood::happy:
    case EyeMood::unsure:
    case EyeMood::paused:
    case EyeMood::failed:
        break;
    }
    return g;
}

// Compares the target with where each channel is now. Going from heard (size 1.25) to happy (0.9)
// ends nearer to the rest value 1, so size gets the slower 0.2 × 2.2 = 0.44 s; an equal distance
// gets plain attack.
void EyeRig::setSpeeds(const EyeChannels& target) {
    const EyeChannels rest = EyeChannels::rest();
    for (EyeChannel c : allEyeChannels) {
        const double r = channel(rest, c);
        const bool towardRest = std::abs(channel(target, c) - r) < std::abs(channel(current, c) - r);
        speedFor.values[c] = towardRest ? tuning.attack * tuning.releaseFactor : tuning.attack;
    }
}

// `substeps` passes of semi-implicit Euler over the given channels: every velocity of a
// pass first, then every value.
template <std::size_t N>
void EyeRig::spring(const std::array<EyeChannel, N>& channels, const EyeChannels& goal, double dt) {
    const int n = tuning.substeps;
    if (n <= 0)
        return;
    const double h = dt / n;
    for (int pass = 0; pass < n; ++pass) {
        for (EyeChannel c : channels) {
            const double speed = speedFor.at(c);
            // A larger time constant makes a softer spring: 0.2 s gives 16.8 and 0.44 s about 7.6
            // radians per second. The fallback to attack also keeps a missing entry from dividing
            // by zero.
            const double omega = 3.36 / (speed == 0 ? tuning.attack : speed);
            double v = velocity.at(c);
            v += h * ((channel(goal, c) - channel(current, c)) * omega * omega - 2 * tuning.zeta * omega * v);
            velocity.values[c] = v;
        }
        for (EyeChannel c : channels)
            channel(current, c) += h * velocity.values[c];
    }
}

void EyeRig::step(double dt, double time) {
    if (tuning.substeps < 0)
        qFatal("EyeRig: substeps must not be negative (%d)", tuning.substeps);
    const EyeChannels tgt = target(mood, remote);
    // Clearing velocities and history makes the springs start from a standstill, with no old body
    // samples, once motion is allowed again.
    if (reduceMotion) {
        current = tgt;
        velocity.values.clear();
        bodyHistory.clear();
        return;
    }
    // The speeds are chosen once per change and then held. Chosen anew on each step, a channel
    // that overshot its target toward rest would switch to the attack speed midway.
    if (!speedMood || speedMood->first != mood || speedMood->second != remote) {
        speedMood = std::make_pair(mood, remote);
        setSpeeds(tgt);
    }

    spring(eyeOnlyChannels, goals(mood, remote, level, time, tuning), dt);
    // Frost is not among the sprung channels, so it jumps to its target at once.
    current.frost = tgt.frost;

    // The body follows the eyes just moved, `bodyLag` seconds late.
    bodyHistory.push_back({time, tuning.tiltPerAsymmetry * (current.left.y - current.right.y),
                           1 + tuning.squashPerSize * ((current.left.size - 1) + (current.right.size - 1)) / 2});
    // With steps of 1/30 s and a lag of 0.09 s this is the sample three steps back, 0.1 s old. The
    // push above ensures that the history is not empty.
    const BodySample& delayed = bodyGoal(bodyHistory, time, tuning.bodyLag);
    // The delayed values are copied out before the erase below, since `delayed` refers to an
    // element of the history.
    EyeChannels body = current;
    body.tilt = delayed.tilt;
    body.squash = delayed.squash;
    // One extra `dt` is kept beyond the lag, so that the next step of the same length still finds
    // a sample old enough.
    const double cutoff = time - tuning.bodyLag - dt;
    std::erase_if(bodyHistory, [cutoff](const BodySample& s) { return s.time < cutoff; });

    spring(std::array<EyeChannel, 2>{EyeChannel::tilt, EyeChannel::squash}, body, dt);
}

const EyeRig::BodySample& EyeRig::bodyGoal(const std::vector<BodySample>& history, double time, double lag) {
    const BodySample* goal = &history.front();
    for (const BodySample& sample : history)
        if (sample.time <= time - lag)
            goal = &sample;  // oldest first: the last match is the newest
    return *goal;
}

std::optional<double> RigBox::frameStep(std::optional<double> last, double time) {
    if (!last)
        return 1.0 / 60;
    if (time > *last)
        return std::min(time - *last, 1.0 / 30);
    // A clock that stands still or runs backwards gives no step, so `dt` is never zero or
    // negative.
    return std::nullopt;
}

std::optional<double> RigBox::frame(double time) {
    const std::optional<double> dt = frameStep(last, time);
    if (dt) {
        rig.step(*dt, time);
        // Stores the full time even when the step was capped, so the rest of a long gap is dropped
        // rather than caught up later.
        last = time;
    }
    return dt;
}

}  // namespace velmo
