#pragma once
// Where the guide's window goes, in Qt's screen coordinates (origin top left, y down),
// over frame rectangles: out of the island's way when it first shows, and to the foot of
// the screen while the practice steps need the island to be seen, shorter there when the
// island's card would otherwise cover its top.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace velmo::OnboardingPlacement {

// The room kept around the island, the least room above the visible bottom, and the room
// below the window when it steps aside.
constexpr int islandGap = 12;
constexpr int bottomMargin = 8;
constexpr int asideMargin = 28;

// `size` centred in `visible`.
QPoint centred(QSize size, const QRect& visible);
// The first place of a window that centring put at `centred`: when it comes within the
// gap of the island, its top goes the gap below the island's bottom, its bottom stays at
// least the margin above the visible bottom, and it never rises above where centring put
// it. No island: where centring put it. No screen: no lower bound.
QPoint first(const QRect& centred, const std::optional<QRect>& island, const std::optional<QRect>& visible);
// Aside: the bottom the margin above the visible bottom, at `home`'s x (the centre
// without one). Back: `home`, or centred without one.
QPoint target(bool aside, QSize size, const std::optional<QPoint>& home, const QRect& visible);
// Whether `frame` keeps the gap from the island's frame (none: nothing to keep clear of).
bool clearOf(const QRect& frame, const std::optional<QRect>& island);
// The frame aside, for a frame of `size` at its own height: at `target`'s place, unless the
// island (its frame as it is now, card included) comes within the gap of it. Then the
// frame keeps its foot and takes the height between the gap below the island and that
// foot, never less than `least` (nor more than its own): below `least` it rather lies
// over the island's lowest part than squeezes its page further. A frame beside the
// island, farther than the gap, keeps its height.
QRect aside(QSize size, const std::optional<QPoint>& home, const QRect& visible, const std::optional<QRect>& island,
            int least);

}  // namespace velmo::OnboardingPlacement
