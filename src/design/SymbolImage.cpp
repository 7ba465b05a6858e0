/*
 * Draws the SVG symbols of a resource folder as square images, and shows them as a Quick item. The
 * item's setters store a value, signal it and ask for a repaint; paint() then hands the stored
 * values to render(). That takes the file's bytes from a cache, swaps the stroke width for the one
 * of the weight, rasterises the result and tints it unless the symbol keeps its own colours.
 */
#include "design/SymbolImage.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QHash>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>

#include "design/Theme.h"

namespace velmo {

namespace {

const QString folder = QStringLiteral(":/design/symbols/");

// Every file of the set says stroke-width="1.7" once, on its outer group: the regular
// weight, which the drawing replaces by the weight asked for.
const QByteArray regularStroke = QByteArrayLiteral("stroke-width=\"1.7\"");

const QByteArray& source(const QString& name) {
    // Names that gave no bytes are stored too, so each is tried once. The reference returned
    // points into this table, and a later insert may move its entries, so use it before asking for
    // another name.
    static QHash<QString, QByteArray> loaded;
    auto it = loaded.find(name);
    if (it == loaded.end()) {
        QByteArray bytes;
        // Names are looked up only among the set's own files.
        if (SymbolImage::isKnown(name)) {
            QFile file(folder + name + QStringLiteral(".svg"));
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
        }
        it = loaded.insert(name, bytes);
    }
    return *it;
}

}  // namespace

QStringList SymbolImage::names() {
    static const QStringList all = [] {
        QStringList list;
        for (const QString& file : QDir(folder).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name))
            list << file.chopped(4);
        return list;
    }();
    return all;
}

bool SymbolImage::isKnown(const QString& name) { return names().contains(name); }

double SymbolImage::strokeFor(int weight) {
    // Light itself takes the thin stroke, while the later steps begin at their named weight: 400
    // gives 1.7, 500 gives 1.95, 600 gives 2.2 and 700 gives 2.5.
    if (weight <= QFont::Light)
        return 1.3;
    if (weight < QFont::Medium)
        return 1.7;
    if (weight < QFont::DemiBold)
        return 1.95;
    if (weight < QFont::Bold)
        return 2.2;
    return 2.5;
}

QImage SymbolImage::render(const QString& name, double pixelSize, int weight, const QColor& color,
                           double devicePixelRatio) {
    // The side is in device pixels: 16 at a ratio of 2 makes a 32-pixel image, while the drawing
    // below keeps to 16 units because the image carries the ratio. It is at least 1, since a
    // painter can't open on an empty image.
    const int side = std::max(1, qRound(pixelSize * devicePixelRatio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(devicePixelRatio);
    const QByteArray& bytes = source(name);
    // Unknown names and a size of 0 give a transparent image, not a null one.
    if (bytes.isEmpty() || pixelSize <= 0)
        return image;
    QByteArray svg = bytes;
    svg.replace(regularStroke, QByteArray("stroke-width=\"") + QByteArray::number(strokeFor(weight)) + '"');
    QSvgRenderer renderer(svg);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    renderer.render(&painter, QRectF(0, 0, pixelSize, pixelSize));
    if (!keepsColours(name)) {
        // The file is drawn in black; its coverage takes the tint.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(0, 0, pixelSize, pixelSize), color);
    }
    painter.end();
    return image;
}

SymbolImage::SymbolImage(QQuickItem* parent) : QQuickPaintedItem(parent), color_(Theme::ink()) {
    setAntialiasing(true);
    setImplicitSize(pixelSize_, pixelSize_);
}

void SymbolImage::setName(const QString& name) {
    if (name_ == name)
        return;
    name_ = name;
    emit nameChanged();
    update();
}

void SymbolImage::setPixelSize(double size) {
    if (pixelSize_ == size || size < 0)
        return;
    pixelSize_ = size;
    setImplicitSize(size, size);
    emit pixelSizeChanged();
    update();
}

void SymbolImage::setWeight(int weight) {
    if (weight_ == weight)
        return;
    weight_ = weight;
    emit weightChanged();
    update();
}

void SymbolImage::setColor(const QColor& color) {
    if (color_ == color)
        return;
    color_ = color;
    emit colorChanged();
    update();
}

void SymbolImage::paint(QPainter* painter) {
    if (!known())
        return;
    // An item outside a window has no ratio to ask for, so 1 is used.
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QImage image = render(name_, pixelSize_, weight_, color_, dpr);
    // The glyph box sits centred in whatever size the item is given.
    const QPointF at((width() - pixelSize_) / 2, (height() - pixelSize_) / 2);
    painter->drawImage(QRectF(at, QSizeF(pixelSize_, pixelSize_)), image);
}

}  // namespace velmo
