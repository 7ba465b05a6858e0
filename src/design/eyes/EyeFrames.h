#pragma once
// When the eyes need a new picture. Stepping a rig costs next to nothing, drawing a frame
// does not: an eyes view steps its rig on a timer while something moves and asks for a
// frame only once what it draws has moved by a visible amount (a tenth of a pixel, a
// step of brightness), so the slow breathing of a resting pill costs a few frames a
// second and a settled mood without idle motion none at all.
#include <optional>

#include "design/eyes/EyeRig.h"

namespace velmo::EyeFrames {

// Milliseconds between steps while the eyes move fast (a mood change, the thinking hop)
// and at most while only an idle motion goes on (the breathing, the listening pulse); the
// rig steps at most 1/30 s per frame, so the slow pace loses no time.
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

// The slow breathing moves what is drawn by a visible amount only a few times a second
// (at the pill's size a whole breath changes an eye's light by a quarter of a pixel), so
// between two such moments the eyes need not be stepped at all: the view sleeps until the
// next one is due, then steps the rig up to that moment as the slow steps would have.

// The step the rig is moved by when it is brought up to a time.
inline constexpr double catchUpStep = slowInterval / 1000.0;
// How far ahead the next visible change is looked for (about a second, a whole number of
// steps); beyond it the view wakes anyway.
inline constexpr double lookAhead = 30 * catchUpStep;

// Steps `box` up to `time`: by `catchUpStep` at a time when its last step is at most
// `lookAhead` old (what regular slow steps would have done), else by one frame (which
// moves it by 1/30 s at most, so that a long gap never makes the eyes jump).
void stepTo(RigBox& box, double time);

// Seconds after the box's last step at which the rig, stepped on as stepTo does, has moved
// visibly from `painted` for a head `headHeight` pixels high: a whole number of catch-up
// steps, the first one when `painted` already differs. Nothing when nothing moves visibly
// within `lookAhead`, or the box has never been stepped. The rig's inputs (mood, level,
// remote) are taken as they stand.
std::optional<double> nextVisibleChange(const RigBox& box, const EyeChannels& painted, double headHeight);

}  // namespace velmo::EyeFrames
