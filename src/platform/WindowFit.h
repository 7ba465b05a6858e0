#pragma once
// Where a window goes so that the user can always reach it: its frame (the window with
// the margins the window manager draws around it, the title bar among them) inside the
// screen's available area, in Qt's screen coordinates (origin top left, y down). A window
// that would not fit is made smaller first; a frame that still does not fit (a minimum
// larger than the screen) keeps its top left corner in the area, so the title bar stays
// on screen.
#include <QList>
#include <algorithm>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace velmo::WindowFit {

// The largest window whose frame fits in `area` (never negative).
QSize room(const QMargins& frame, const QRect& area);
// `wanted`, grown to `minimum`, then cut to the room. The minimum itself is cut to the
// room too: a window manager holds a window to its minimum size.
QSize size(QSize wanted, QSize minimum, const QMargins& frame, const QRect& area);
// The top left of `frame` moved the least way that brings it inside `area`; on an axis
// where it is larger than the area, to the area's near edge.
QPoint inside(const QRect& frame, const QRect& area);
// The top left of a frame of `frameSize` centred in `area`, then inside.
QPoint centred(QSize frameSize, const QRect& area);
// Whether every part of `frame` lies in one of `areas` (a window across two screens side
// by side is on screen; one with a part where no screen is, is not).
bool onScreens(const QRect& frame, const QList<QRect>& areas);
// Whether a window stands at `wanted` (a place, a size, a height): Qt reports it there
// (`reported`) and no later request (`askedLast`; none: nothing asked yet) is on its way
// elsewhere. While requests are on their way Qt reports what the window manager answered
// last, which can be an older request's; a window taken for placed then is left where the
// later request puts it.
template <typename Place>
bool standsAt(const Place& wanted, const std::optional<Place>& askedLast, const Place& reported) {
    return reported == wanted && (!askedLast || *askedLast == wanted);
}

// Keeps `asked` as the last of a window's recent requests (a few are kept).
template <typename Place>
void rememberAsked(QList<Place>& recent, const Place& asked) {
    recent.removeAll(asked);
    recent.append(asked);
    if (recent.size() > 8)
        recent.removeFirst();
}
// The request made last, none before the first.
template <typename Place>
std::optional<Place> lastAsked(const QList<Place>& recent) {
    return recent.isEmpty() ? std::nullopt : std::optional<Place>(recent.last());
}
// Whether `reported` is a late answer to an older one of the `recent` requests, the last
// one (still to be answered) elsewhere. QWindow::setGeometry leaves out a request for
// the geometry Qt reports at that moment, so a request made while such a late answer was
// reported may never have gone out: the window is asked for its last place again.
template <typename Place>
bool lateAnswer(const QList<Place>& recent, const Place& reported) {
    return !recent.isEmpty() && reported != recent.last() && recent.contains(reported);
}

}  // namespace velmo::WindowFit
