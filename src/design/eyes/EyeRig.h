#pragma once
// The eyes character's numbers: a mood becomes a set of animated values (the channels),
// which damped springs move toward their goals, with idle motions on top (breathing, a
// pulse that follows the sound level, a hop while thinking) and a body tilt and squash
// that follow the eyes a little late. Pure computation over plain values; the eyes views
// step it once per displayed frame and draw `current`.
#include <QString>
#include <array>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace velmo {

// One eye.
struct EyeSide {
    double size = 1;  // scale of the light; 1 is the normal size
    double glow = 1;  // brightness, drawn clamped to 0...1
    double x = 0;     // in units of the eye spacing, positive to the right
    double y = 0;     // in units of the head height, positive downward
    bool operator==(const EyeSide&) const = default;
};

// Everything the views draw.
struct EyeChannels {
    EyeSide left;
    EyeSide right;
    double tilt = 0;    // degrees about the bottom centre, positive clockwise on screen
    double squash = 1;  // vertical scale (horizontal 1/squash) about the bottom centre
    double frost = 0;   // 0...1: dims the lights and widens their glow
    bool operator==(const EyeChannels&) const = default;

    static EyeChannels rest() { return {}; }
};

enum class EyeMood { asleep, starting, listening, heard, thinking, happy, unsure, paused, failed };
enum class EyeTint { warm, error };

// The names QML and the exported pictures use: "asleep" ... "failed"; "warm", "error".
QString eyeMoodName(EyeMood mood);
std::optional<EyeMood> eyeMoodNamed(const QString& name);
QString eyeTintName(EyeTint tint);
std::optional<EyeTint> eyeTintNamed(const QString& name);

// The ten animated channels, always handled in this order.
enum class EyeChannel { leftSize, leftGlow, leftX, leftY, rightSize, rightGlow, rightX, rightY, tilt, squash };
inline constexpr std::array<EyeChannel, 10> allEyeChannels{
    EyeChannel::leftSize,  EyeChannel::leftGlow,  EyeChannel::leftX,  EyeChannel::leftY, EyeChannel::rightSize,
    EyeChannel::rightGlow, EyeChannel::rightX,    EyeChannel::rightY, EyeChannel::tilt,  EyeChannel::squash};
inline constexpr std::array<EyeChannel, 8> eyeOnlyChannels{EyeChannel::leftSize,  EyeChannel::leftGlow,
                                                             EyeChannel::leftX,     EyeChannel::leftY,
                                                             EyeChannel::rightSize, EyeChannel::rightGlow,
                                                             EyeChannel::rightX,    EyeChannel::rightY};
double& channel(EyeChannels& channels, EyeChannel which);
double channel(const EyeChannels& channels, EyeChannel which);

struct EyeRig {
    struct Tuning {
        double attack = 0.2;           // spring time constant (s) toward a new goal
        double zeta = 0.85;            // damping ratio of every spring
        double releaseFactor = 2.2;    // × attack for a channel heading back to rest
        int substeps = 4;              // spring sub-steps per step; never negative
        double tiltPerAsymmetry = 13.3;  // degrees per unit of left.y − right.y
        double squashPerSize = 0.16;   // squash per unit of mean eye size above 1
        double bodyLag = 0.09;         // seconds by which tilt and squash follow the eyes
        std::pair<double, double> breathPeriods{4.0, 6.3};

        static Tuning standard() { return {}; }
    };

    struct BodySample {
        double time = 0;
        double tilt = 0;
        double squash = 1;
        bool operator==(const BodySample&) const = default;
    };

    // Per channel; a missing channel counts as 0.
    struct Velocity {
        std::map<EyeChannel, double> values;
        double at(EyeChannel c) const {
            const auto it = values.find(c);
            return it == values.end() ? 0.0 : it->second;
        }
    };

    Tuning tuning;
    EyeMood mood = EyeMood::asleep;
    double level = 0;  // sound level, meaningful in 0...1
    bool remote = false;
    EyeTint tint = EyeTint::warm;  // kept for the caller; the rig does not use it
    bool reduceMotion = false;
    EyeChannels current;
    Velocity velocity;
    std::vector<BodySample> bodyHistory;  // oldest first
    Velocity speedFor;  // spring time constant (s) per channel; missing or 0 means attack
    std::optional<std::pair<EyeMood, bool>> speedMood;

    explicit EyeRig(Tuning tuning = Tuning::standard()) : tuning(tuning) {}

    // The still channels of a mood.
    static EyeChannels target(EyeMood mood, bool remote);
    // The mood's target with the idle motion at `time` added to the eye channels: the
    // goals the eye springs pull toward.
    static EyeChannels goals(EyeMood mood, bool remote, double level, double time,
                             const Tuning& tuning = Tuning::standard());

    // The sample the body follows at `time`: the newest one at least `lag` old, else the
    // oldest. `history` is oldest first and not empty.
    static const BodySample& bodyGoal(const std::vector<BodySample>& history, double time, double lag);

    // Advances the springs by `dt` seconds; idle motions follow the absolute `time`.
    void step(double dt, double time);

private:
    void setSpeeds(const EyeChannels& target);
    template <std::size_t N>
    void spring(const std::array<EyeChannel, N>& channels, const EyeChannels& goal, double dt);
};

// The persistent home of one rig in a view, with the time of its last step. A frame at
// time t steps the rig by 1/60 s the first time, by min(t − last, 1/30) when the clock has
// advanced and not at all otherwise, so a long gap never makes the eyes jump.
struct RigBox {
    EyeRig rig;
    std::optional<double> last;

    // Returns the dt it stepped by, or nothing.
    std::optional<double> frame(double time);
    // The step a frame at `time` takes after a step at `last`.
    static std::optional<double> frameStep(std::optional<double> last, double time);
};

}  // namespace velmo
