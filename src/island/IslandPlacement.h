#pragma once
// Where the island panel goes, in Qt's screen coordinates (origin top left, y down). The
// island's position is its anchor: the top-centre point of the panel. Pure functions
// over screen rectangles, so every rule can be checked with fake screens.
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <vector>

namespace velmo {

namespace IslandPlacement {

// One screen: its whole area and the part free of panels and docks.
struct Screen {
    QRectF geometry;
    QRectF available;
};

// How far a dragged island may be pulled past the margin, and the margin itself.
constexpr double margin = 8;
constexpr double give = 24;
// The default anchor's distance below the top of the available area.
constexpr double topGap = 6;

// "islandAnchor" text: "{x, y}" with the shortest decimals ("{1260, 206}"). Reading takes
// exactly two finite decimal numbers; anything else is no anchor.
QString anchorText(QPointF p);
std::optional<QPointF> parseAnchor(const QString& text);

// The anchor in use: the stored one when it lies on a screen (its geometry grown by 1 above
// and below contains (x, y + 1)), else the top centre of the primary screen's available
// area, 6 below its top; (0, 6) without screens. `primary` indexes `screens` (-1: none).
QPointF anchor(const std::optional<QString>& stored, const std::vector<Screen>& screens, int primary);

// The screen whose geometry contains the point, else the primary, else the first; -1 without screens.
int screenAt(QPointF p, const std::vector<Screen>& screens, int primary);

// The screen rectangle the drawn parts cover for an anchor (none while nothing is drawn).
// `drawn` is in the island's space; the content of width `contentWidth` is centred on the anchor.
std::optional<QRectF> onScreen(QPointF anchor, const QRectF& drawn, double contentWidth);

// The offset that brings `rect` inside `bounds` inset by `inset`: centred (whole pixels,
// halves away from zero) when wider, tops aligned when taller.
QPointF push(const QRectF& rect, const QRectF& bounds, double inset);

// The elastic push of a drag: an offset `d` on an axis where the rectangle fits, reduced so
// that the island can be pulled up to `give` past the margin with growing resistance.
double elastic(double d);

struct Request {
    QSizeF size;                 // the panel's size
    QPointF anchor;              // the anchor in use (the drag's while dragging)
    QPointF probe;               // the point that chooses the screen
    QRectF drawn;                // union of the drawn parts, island space (null: none)
    double contentWidth = 0;     // the width the view asked for
    bool dragging = false;
};

// The panel's frame for a request.
QRect frame(const Request& request, const std::vector<Screen>& screens, int primary);

// The anchor a finished drag settles at: pushed fully inside the margin of the screen
// under the pointer.
QPointF settle(QPointF dragAnchor, QPointF pointer, const QRectF& drawn, double contentWidth,
               const std::vector<Screen>& screens, int primary);

// The glide's position at `elapsedMs`: cubic ease-out over 300 ms, snapped to device pixels.
constexpr double glideMs = 300;
QPointF glideAt(QPointF from, QPointF to, double elapsedMs, double devicePixelRatio);

}  // namespace IslandPlacement

}  // namespace velmo
