#pragma once
// The product's symbols: line icons of one style, drawn from our own SVG set
// (":/design/symbols/<name>.svg", on a 24-unit grid), tinted with one colour, in a square
// glyph box `pixelSize` wide. `weight` (a font weight) sets the stroke, as a font's
// weight sets its glyphs. Names beginning with "Service" are logos drawn in their own
// colours. An unknown name draws nothing.
#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class SymbolImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(double pixelSize READ pixelSize WRITE setPixelSize NOTIFY pixelSizeChanged)
    Q_PROPERTY(int weight READ weight WRITE setWeight NOTIFY weightChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool known READ known NOTIFY nameChanged)
public:
    // Every name the set holds, symbols and logos.
    static QStringList names();
    static bool isKnown(const QString& name);
    // Logos keep their own colours; symbols take the tint.
    static bool keepsColours(const QString& name) { return name.startsWith(QLatin1String("Service")); }
    // The stroke width on the 24-unit grid for a font weight (QFont::Weight values).
    static double strokeFor(int weight);
    // The symbol alone on a transparent square image of `pixelSize` points.
    static QImage render(const QString& name, double pixelSize, int weight, const QColor& color,
                         double devicePixelRatio = 1);

    explicit SymbolImage(QQuickItem* parent = nullptr);

    QString name() const { return name_; }
    void setName(const QString& name);
    double pixelSize() const { return pixelSize_; }
    void setPixelSize(double size);
    int weight() const { return weight_; }
    void setWeight(int weight);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    bool known() const { return isKnown(name_); }

    void paint(QPainter* painter) override;

signals:
    void nameChanged();
    void pixelSizeChanged();
    void weightChanged();
    void colorChanged();

private:
    QString name_;
    double pixelSize_ = 13;
    int weight_ = 400;
    QColor color_;
};

}  // namespace velmo
