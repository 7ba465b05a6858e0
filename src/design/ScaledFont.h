#pragma once
// The one way text of the main window is sized: a size at text scale 1.0, a weight, a
// design and the digits flag, multiplied by the text scale where it is applied. The fixed
// fonts of the theme use the same system font unscaled.
//
// In QML:  font: ScaledFont.font(13, Font.DemiBold, ScaledFont.Default, false, TextScale.scale)
// (the scale is passed in, so the binding follows it). Sizes are device-independent pixels.
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class ScaledFont : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    enum Design { Default, Monospaced, Rounded, Serif };
    Q_ENUM(Design)

    // The value itself: what a view asks for.
    struct Spec {
        double size = 13;  // at text scale 1.0
        int weight = QFont::Normal;
        Design design = Default;
        bool digits = false;  // tabular digits
        bool operator==(const Spec&) const = default;
    };

    static inline const QString family = QStringLiteral("Noto Sans CJK KR");

    // The system font of `size` × `scale` pixels. The scale is used as given: snapping to
    // a step is the job of whoever chooses the scale.
    static QFont make(const Spec& spec, double scale);
    // The system font of the given pixel size and weight, default design (theme fonts).
    static QFont system(double pixelSize, int weight);

    using QObject::QObject;
    Q_INVOKABLE QFont font(double size, int weight, int design, bool digits, double scale) const {
        return make({size, weight, static_cast<Design>(design), digits}, scale);
    }
};

}  // namespace velmo
