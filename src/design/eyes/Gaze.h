#pragma once
// Where the gaze head looks: three small springs that carry the eyes toward a target in
// -1...1 (x to the right, y downward) and turn the head after them. A spring heading back
// toward the middle uses the slower release constant, chosen anew at every sub-step.
#include <optional>

namespace velmo {

class Gaze {
public:
    struct Axis {
        double p = 0;  // position
        double v = 0;  // velocity
    };
    struct Spring {
        double k;  // stiffness ω²
        double d;  // damping 2·0.85·ω
        static Spring withTime(double seconds);
    };
    struct Look {
        double x = 0;
        double y = 0;
        double turn = 0;
    };

    static const Spring attack;   // 0.2 s
    static const Spring release;  // 0.44 s
    static const Spring turning;  // 0.34 s

    // Release while the gaze is farther from the middle than its target, else attack.
    static const Spring& springFor(double position, double target);

    Axis x;
    Axis y;
    Axis turn;
    std::optional<double> last;

    // Moves the springs to `time` (at most 1/30 s past the previous call; the first call only
    // records the time) and returns the positions.
    Look advance(double time, double targetX, double targetY);
};

}  // namespace velmo
