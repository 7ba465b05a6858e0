#pragma once
// The product's mark: a dome-shaped head with two eyes. One outline serves every place
// that draws the head (the mark in its three styles, the island's head, the tray image).
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <functional>

namespace velmo {

// The head outline filling a rectangle.
struct BrandGeometry {
    static QPainterPath outline(const QRectF& rect);
};

// The outline as an insettable shape: its path is the outline of the rectangle shrunk by
// `inset` on every side, so a stroke drawn inside the border stays within the frame.
struct BrandOutline {
    double inset = 0;
    QPainterPath path(const QRectF& rect) const;
    BrandOutline insetBy(double amount) const { return BrandOutline{inset + amount}; }
};

class BrandMark {
public:
    struct Style {
        enum class Kind { l1, l4, templateMark };
        Kind kind = Kind::l1;
        bool dark = false;  // l1 only: the variant for dark backgrounds

        // The filled cream head with the lit eyes.
        static Style l1(bool dark) { return {Kind::l1, dark}; }
        // Line art: the outline stroked, two eye dots each with a faint ring.
        static Style l4() { return {Kind::l4, false}; }
        // A solid silhouette with the eyes cut out as holes.
        static Style templateMark() { return {Kind::templateMark, false}; }
        bool operator==(const Style&) const = default;
    };

    // Draws the lit eyes of the l1 head: centred at `centre`, in a frame 1.2 × height wide
    // and `height` tall, with the eyes at rest in the warm tint. The eyes character's own
    // lights (EyeLights) unless another painter is set; nullptr puts them back.
    using EyeLightsPainter = std::function<void(QPainter& painter, QPointF centre, double height, double lightScale)>;
    static void setEyeLightsPainter(EyeLightsPainter painter);

    BrandMark(Style style, double height) : style_(style), height_(height) {}

    Style style() const { return style_; }
    double height() const { return height_; }
    // The mark always lays out 1.5 × height wide and height tall.
    QSizeF size() const { return {1.5 * height_, height_}; }
    static constexpr const char* accessibleName = "Velmo";

    // Draws the mark centred in `bounds`; `foreground` colours the l4 and template styles.
    void paint(QPainter& painter, const QRectF& bounds, const QColor& foreground) const;
    // The template style's silhouette in its frame (1.5 × height wide, height tall): the
    // head with the eyes as holes (odd-even fill).
    QPainterPath templatePath(const QRectF& frame) const;
    // The mark alone on a transparent image, `devicePixelRatio` pixels per point.
    QImage render(double devicePixelRatio, const QColor& foreground) const;

    // The l1 border width: 0.013 × height, at least one point.
    static double l1BorderWidth(double height) { return std::max(0.013 * height, 1.0); }

private:
    void paintL1(QPainter& p, const QRectF& frame) const;
    void paintL4(QPainter& p, const QRectF& frame, const QColor& fg) const;
    void paintTemplate(QPainter& p, const QRectF& frame, const QColor& fg) const;

    Style style_;
    double height_;
};

}  // namespace velmo
