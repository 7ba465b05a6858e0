#pragma once
// The island window's shapes, from the frames of its drawn parts (DrawnFrames' names, in
// the window's own space): what it draws — each part in its own outline, the cards
// ("chooser", "history", "answer") with corners of 26, every other part a capsule — and
// where it takes presses: each part's whole frame (a press in a card's corner stays on
// the card) plus the pill row's span from one round button to the other, so that the
// pointer crosses the gap between the pill and its buttons without leaving the island.
// Open popups (menus, tooltips) count as drawn, in their rectangles with the corner radius
// they are drawn with (nothing is drawn in a menu's rounded corners). Everywhere else presses
// reach the window below, and without a compositor the window is clipped to what it
// draws (the server then takes presses only where both shapes hold).
#include <QHash>
#include <QList>
#include <QRectF>
#include <QRegion>
#include <QString>

namespace velmo {

class IslandShape {
public:
    static constexpr double cardRadius = 26;

    // An open popup in the window's space, and the radius of its corners (0: square).
    struct Popup {
        QRectF frame;
        double radius = 0;
        bool operator==(const Popup&) const = default;
    };

    // The corner radius a part is drawn with.
    static double radiusOf(const QString& name, const QSizeF& size);
    // The region a part covers: its frame grown to whole pixels, its corners cut round.
    static QRegion partRegion(const QRectF& frame, double radius);
    // What the island draws: every non-empty part and popup.
    static QRegion drawn(const QHash<QString, QRectF>& frames, const QList<Popup>& popups = {});
    // Where the island takes presses.
    static QRegion input(const QHash<QString, QRectF>& frames, const QList<Popup>& popups = {});
};

}  // namespace velmo
