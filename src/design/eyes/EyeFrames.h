#pragma once
// When the eyes need a new picture. Stepping a rig costs next to nothing, drawing a frame
// does not: an eyes view steps its rig on a timer while something moves and asks for a
// frame only once what it draws has moved by a visible amount (a tenth of a pixel, a
// step of brightness), so the slow breathing of a resting pill costs a few frames a
// second and a settled mood without idle motion none at all.
#include <optional>

#include "design/eyes/EyeRig.h"

namespace velmo::EyeFrames {

// Milliseconds between steps while the eyes move fast (a mood change, the listening pulse,
// the thinking hop) and while only the slow breathing goes on; the rig steps at most 1/30 s
// per frame, so the slow pace loses no time.
inline constexpr int fastInterval = 16;
inline constexpr int slowInterval = 33;

// Whether `now` differs visibly from `drawn` for a head `headHeight` pixels high.
bool visiblyMoved(const EyeChannels& drawn, const EyeChannels& now, double headHeight);

// Whether the mood moves by itself (breathing, the pulse, the hop).
bool hasIdleMotion(EyeMood mood);

// Whether the rig has come to rest on a mood without idle motion: every channel on its
// goal and still, so further steps change nothing visible.
bool atRest(const EyeRig& rig);

// The pause before the next step, or nothing when the steps stop: not shown, motion
// reduced, or at rest (unless `follows`, for eyes that follow something outside the rig).
std::optional<int> nextStep(const EyeRig& rig, bool shown, bool reduceMotion, bool follows);

}  // namespace velmo::EyeFrames
