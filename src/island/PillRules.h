#pragma once
// The pill's choices over a snapshot of the live meeting: the eyes' mood and tint, which
// content the capsule shows, the labels of the question row, what a tap does, and the
// running bar's warning, status text, level dot and clock.
#include <QColor>
#include <QDateTime>
#include <QString>
#include <optional>

#include "design/eyes/EyeRig.h"
#include "island/IslandSnapshot.h"

namespace velmo::pill {

// The first matching row decides: the block on show, then the closing countdown, the
// trouble and microphone notes, then the meeting's state. The call note never counts.
EyeMood mood(const IslandSnapshot& s);
EyeTint tint(EyeMood mood);

// What the capsule shows right of the eyes, by priority.
enum class Content { ask, closing, block, failed, running, start };
Content content(const IslandSnapshot& s);
// "ask", "closing", "block", "failed", "running" or "start".
QString contentName(Content c);

// The label of a question's origin when no asker is known.
QString origin(const MeetingBlock::Origin& origin);

// A tap on the capsule: nothing while the ask field or the countdown shows; the chooser
// while nothing runs and no block is on show; otherwise the main window, at the block on
// show (read before the island closes, which clears it).
struct Tap {
    enum class Kind { none, chooser, openMain };
    Kind kind = Kind::none;
    std::optional<QString> blockId;
    bool operator==(const Tap&) const = default;
};
Tap tap(const IslandSnapshot& s);

// The start row's words: what a start that waits says, else "회의 시작".
QString startText(const IslandSnapshot& s);

// trouble, else the call note, else the microphone note.
std::optional<QString> warning(const IslandSnapshot& s);
// The tooltip explaining the warning; empty without one.
QString warningHelp(const IslandSnapshot& s);
// The running bar's status: the warning, else the state or the meeting's kind.
QString statusText(const IslandSnapshot& s);
QColor dotColor(const IslandSnapshot& s);
// The level dot pulses with the input level only while listening without a warning.
double dotScale(const IslandSnapshot& s);

// "m:ss" of the time between two dates, minutes unbounded; a negative interval (the wall
// clock stepped back) counts as none.
QString elapsed(const QDateTime& from, const QDateTime& to);

// The pill row is the pill between two insets of `rowInset`, which hold the round buttons.
// While the row keeps its width (`kept`: the pill's width when the keeping began), the
// pill grows to the right within the row, up to the row's end with the open button
// (`openRoom`: its width and gap while shown) beside it. What the pill and the button need
// past that end is added to the row on both sides alike: the pill stays where it is and
// the island, and with it its window, grows to hold it. Not kept: nothing is added.
constexpr double rowInset = 112;
double rowGrowth(double pillWidth, std::optional<double> kept, double openRoom);

// The history chip: in the question row from two blocks on, in the running bar from one.
inline bool blockRowChip(int blockCount) { return blockCount >= 2; }
inline bool runningChip(int blockCount) { return blockCount >= 1; }

}  // namespace velmo::pill
