/*
 * Paints the brand pictures in code and writes them out as files. Except for the tray template,
 * which the mark renders itself, a picture is a drawing function run on a canvas from one shared
 * helper that maps points to pixels. The exports create their folder first, then draw, encode and
 * write one picture after another. A canvas that could not be allocated travels on as a null image
 * and becomes a PlatformError only when it is about to be written.
 */
#include "design/BrandImages.h"

#include <QBuffer>
#include <QDir>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "design/BrandMark.h"
#include "design/Theme.h"
#include "design/eyes/LitHead.h"
#include "design/eyes/ShadowMask.h"
#include "platform/Json.h"
#include "platform/PlatformError.h"

namespace velmo::BrandImages {

namespace {

const QColor cream(245, 241, 234);

using Drawing = std::function<void(QPainter&)>;

// A drawing of `size` points on a transparent image of `scale` pixels a point.
QImage render(QSizeF size, double scale, const Drawing& draw) {
    // Taking off 1e-9 before rounding up keeps floating-point noise from adding a pixel: 62 points
    // at scale 4 give 248, even if the product comes out a hair above. A fraction that is really
    // there still rounds up, and an empty size gives one pixel.
    QImage image(qMax(1, int(std::ceil(size.width() * scale - 1e-9))),
                 qMax(1, int(std::ceil(size.height() * scale - 1e-9))), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    // Set before the painter opens, so drawings use points at any scale.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    draw(p);
    // The painter has to let go of the image before it is returned.
    p.end();
    return image;
}

// Existing folders are accepted. The second check catches a path that exists but is no directory;
// its last test reads the error again, because is_directory may just have set it, and that more
// exact error is then kept.
void makeFolder(const QString& folder) {
    std::error_code error;
    const std::filesystem::path path(folder.toStdString());
    std::filesystem::create_directories(path, error);
    if (!error && !std::filesystem::is_directory(path, error) && !error)
        error = std::make_error_code(std::errc::not_a_directory);
    if (error)
        throw PlatformError(error.value(), QStringLiteral("cannot create folder %1: %2")
                                               .arg(folder, QString::fromLocal8Bit(error.message().c_str())));
}

// Encodes into memory first, so a picture that cannot be drawn or encoded throws before the file
// at the path is touched.
void write(const QImage& image, const QString& path) {
    if (image.isNull())
        throw PlatformError(fileWriteUnknownError, QStringLiteral("cannot draw %1").arg(path));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image) || data.isEmpty())
        throw PlatformError(fileWriteUnknownError, QStringLiteral("cannot encode %1 as PNG").arg(path));
    json::writeFileAtomic(path, data);
}

void paintMark(QPainter& p, const BrandMark& mark, QPointF centre, const QColor& foreground = Theme::ink()) {
    const QSizeF s = mark.size();
    mark.paint(p, QRectF(centre.x() - s.width() / 2, centre.y() - s.height() / 2, s.width(), s.height()), foreground);
}

QImage markOn(const QColor& background, bool dark) {
    return render({512, 512}, 1, [&](QPainter& p) {
        p.fillRect(QRectF(0, 0, 512, 512), background);
        paintMark(p, BrandMark(BrandMark::Style::l1(dark), 237), {256, 256});
    });
}

// A height of n / 1.5 makes the mark as wide as the square: for 48 it is 32 high, with 8 empty
// pixels above and below.
QImage favicon(int n) {
    return render({double(n), double(n)}, 1, [n](QPainter& p) {
        paintMark(p, BrandMark(BrandMark::Style::templateMark(), n / 1.5), {n / 2.0, n / 2.0});
    });
}

// One thing in a row of the sheet: its size and how to draw it in a frame of that size.
struct Cell {
    QSizeF size;
    std::function<void(QPainter&, const QRectF&)> draw;
};

// The cell's function holds its own copy of the mark, since it runs after this call has returned.
Cell markCell(BrandMark::Style style, double height) {
    const BrandMark mark(style, height);
    return {mark.size(), [mark](QPainter& p, const QRectF& r) { mark.paint(p, r, Theme::ink()); }};
}

// Works in two passes: the rows are measured to find the canvas size, then painted from the same
// measurements.
QImage sheet() {
    const double spacing = 32, rowGap = 24, padding = 32;
    // Drawn at ratio 2, the density of the sheet itself. Its cell takes the device-independent
    // size, because the pixel size would show it twice as large.
    const QImage tray = menuBarTemplate(14, 2);
    const std::vector<std::vector<Cell>> rows{
        {markCell(BrandMark::Style::l1(false), 75), markCell(BrandMark::Style::l4(), 75),
         markCell(BrandMark::Style::templateMark(), 75)},
        {markCell(BrandMark::Style::l1(false), 26), markCell(BrandMark::Style::l4(), 26),
         markCell(BrandMark::Style::templateMark(), 12.5),
         Cell{tray.deviceIndependentSize(), [tray](QPainter& p, const QRectF& r) { p.drawImage(r, tray); }}},
    };
    // Widths add up and the tallest cell gives the height. Gaps stand only between cells, so three
    // cells have two gaps, 64 points. A row needs at least one cell, as the unsigned size minus
    // one would wrap around.
    auto rowSize = [&](const std::vector<Cell>& row) {
        double w = 0, h = 0;
        for (const Cell& c : row) {
            w += c.size.width();
            h = std::max(h, c.size.height());
        }
        return QSizeF(w + spacing * double(row.size() - 1), h);
    };
    double width = 0, height = 0;
    for (const auto& row : rows) {
        width = std::max(width, rowSize(row).width());
        height += rowSize(row).height();
    }
    height += rowGap * double(rows.size() - 1);
    const QSizeF total(width + 2 * padding, height + 2 * padding);

    return render(total, 2, [&](QPainter& p) {
        p.fillRect(QRectF(QPointF(0, 0), total), cream);
        double y = padding;
        for (const auto& row : rows) {
            const QSizeF size = rowSize(row);
            // A row narrower than the widest one is centred within that width.
            double x = padding + (width - size.width()) / 2;
            for (const Cell& c : row) {
                // Cells are centred on their row's height: one that is 10 points lower than the
                // row gets 5 above it.
                c.draw(p, QRectF(x, y + (size.height() - c.size.height()) / 2, c.size.width(), c.size.height()));
                x += c.size.width() + spacing;
            }
            y += size.height() + rowGap;
        }
    });
}

}  // namespace

// All measures are fractions of the side, so the proportions hold at any size. For 1024 the tile
// starts at 102.4, is 819.2 wide and has corners of about 229.
QImage appIcon(double side) {
    const double s = side;
    return render({s, s}, 1, [s](QPainter& p) {
        // The tile: 0.8 × s, its corner radius measured on s.
        const QRectF tile(0.1 * s, 0.1 * s, 0.8 * s, 0.8 * s);
        QLinearGradient fill(tile.topLeft(), tile.bottomRight());
        fill.setColorAt(0, QColor(251, 248, 242));
        fill.setColorAt(1, QColor(231, 223, 208));
        QPainterPath rounded;
        rounded.addRoundedRect(tile, 0.2237 * s, 0.2237 * s);
        p.fillPath(rounded, fill);

        // The mark, 70 % of the tile's width, over a soft shadow.
        const BrandMark mark(BrandMark::Style::l1(false), s * 0.8 * 0.7 / 1.5);
        const QSizeF m = mark.size();
        const QRectF frame((s - m.width()) / 2, (s - m.height()) / 2, m.width(), m.height());
        // Painted before the mark, which then covers all but the part that spreads out or is
        // shifted down.
        ShadowMask::of(BrandOutline{}.path(frame), QColor(0, 0, 0, 36), 0.03 * s, 1)
            .translated(0, 0.015 * s)
            .draw(p);
        mark.paint(p, frame, Theme::ink());
    });
}

QImage menuBarTemplate(double pointHeight, double devicePixelRatio, const QColor& color) {
    return BrandMark(BrandMark::Style::templateMark(), pointHeight).render(devicePixelRatio, color);
}

// Turns the mark's painter path into SVG path commands, with three decimals per coordinate. The
// mark is 16 / 1.5, about 10.67, high, so it starts about 2.67 from the top.
QByteArray symbolicIcon() {
    constexpr double side = 16;
    const BrandMark mark(BrandMark::Style::templateMark(), side / 1.5);
    const QSizeF s = mark.size();
    const QPainterPath path = mark.templatePath(QRectF(0, (side - s.height()) / 2, s.width(), s.height()));
    const auto number = [](double v) { return QByteArray::number(v, 'f', 3); };
    QByteArray data;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // Each new outline first closes the one before it; the last is closed after the loop.
        if (e.isMoveTo())
            data += (i ? " Z M" : "M") + number(e.x) + ' ' + number(e.y);
        else if (e.isLineTo())
            data += " L" + number(e.x) + ' ' + number(e.y);
        else if (e.isCurveTo()) {
            // Qt stores a cubic curve as three elements in a row: the first control point, the
            // second and the end point. Skipping two more keeps the loop from meeting the last two
            // on their own: a curve at index 1 is followed by index 4.
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            data += " C" + number(e.x) + ' ' + number(e.y) + ' ' + number(c2.x) + ' ' + number(c2.y) + ' ' +
                    number(end.x) + ' ' + number(end.y);
            i += 2;
        }
    }
    // With the even-odd rule an outline inside another becomes a hole, whichever way it runs.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">\n"
           "  <path fill=\"#2e3436\" fill-rule=\"evenodd\" d=\"" +
           data + " Z\"/>\n</svg>\n";
}

// Only pairs names with functions; nothing is drawn until an entry's render is called. The sizes
// are captured by value because the loop variables are gone by then.
std::vector<BrandFile> brandFiles() {
    std::vector<BrandFile> files{
        {QStringLiteral("AppIcon-1024.png"), [] { return appIcon(1024); }},
        {QStringLiteral("slack-512.png"), [] { return markOn(cream, false); }},
        {QStringLiteral("l1-dark-512.png"), [] { return markOn(QColor(21, 20, 15), true); }},
    };
    for (int n : appIconSizes)
        files.push_back({QStringLiteral("AppIcon-%1.png").arg(n), [n] { return appIcon(n); }});
    for (int n : faviconSizes)
        files.push_back({QStringLiteral("favicon-%1.png").arg(n), [n] { return favicon(n); }});
    files.push_back({QStringLiteral("sheet.png"), [] { return sheet(); }});
    return files;
}

// Time is counted from the step number instead of a clock, so no real waiting is involved: the
// steps see times from 0 to 179/60 seconds.
EyeChannels settledChannels(const EyePicture& picture) {
    EyeRig rig;
    rig.mood = picture.mood;
    rig.remote = picture.remote;
    rig.tint = picture.tint;
    for (int i = 0; i < 180; ++i)
        rig.step(1.0 / 60, i / 60.0);
    return rig.current;
}

// The name is measured before drawing because its width decides the canvas width. The same font
// must be set on the painter, or the text would not fit its frame.
QImage eyesPicture(const EyePicture& picture) {
    const QString name = QString::fromLatin1(picture.name);
    const QFont font = Theme::chip();
    const QFontMetricsF metrics(font);
    const LitHead head{settledChannels(picture), picture.tint, 24};
    const double textWidth = metrics.horizontalAdvance(name);
    // The head and the name side by side, on a capsule 38 high, inside a grey margin of 12.
    const double capsuleWidth = 10 + head.size().width() + 10 + textWidth + 16;
    const QSizeF total(capsuleWidth + 24, 38 + 24);

    return render(total, 4, [&](QPainter& p) {
        p.fillRect(QRectF(QPointF(0, 0), total), QColor::fromRgbF(0.82f, 0.82f, 0.82f));
        const QRectF capsule(12, 12, capsuleWidth, 38);
        QPainterPath shape;
        // The radius is half the height of 38, which makes the ends full half circles.
        shape.addRoundedRect(capsule, 19, 19);
        QColor paper = Theme::paper();
        paper.setAlphaF(0.9f);
        p.fillPath(shape, paper);

        // The capsule's centre lies at 12 + 19 = 31, so the head of 24 runs from 19 to 43.
        const QRectF headFrame(capsule.left() + 10, capsule.center().y() - 12, head.size().width(), 24);
        head.paint(p, headFrame);

        p.setFont(font);
        p.setPen(Theme::ink2());
        // The extra point is slack against rounding and comes out of the 16 kept free on the
        // right.
        const QRectF textFrame(headFrame.right() + 10, capsule.top(), textWidth + 1, capsule.height());
        p.drawText(textFrame, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    });
}

void exportBrand(const QString& folder) {
    makeFolder(folder);
    const QDir dir(folder);
    for (const BrandFile& file : brandFiles())
        write(file.render(), dir.filePath(file.name));
    // Already text, so it skips the PNG step, and it is written only after every picture has
    // succeeded.
    json::writeFileAtomic(dir.filePath(QString::fromLatin1(symbolicIconFile)), symbolicIcon());
}

void exportEyes(const QString& folder) {
    makeFolder(folder);
    const QDir dir(folder);
    for (const EyePicture& picture : eyePictures)
        write(eyesPicture(picture), dir.filePath(QStringLiteral("eyes-%1.png").arg(QLatin1String(picture.name))));
}

}  // namespace velmo::BrandImages
