#pragma once
// How a part of the island looks while it comes, goes or changes, from its presence: 0
// gone, 1 there, the steps between animated. A compositing manager blends the window's
// half-covered pixels with the desktop behind, and the part fades as a whole. Without one
// the server shows those pixels as they are, premultiplied: darker than any colour the
// part has, near black at the start of a fade. There the part stands whole on its opaque
// glass from its first frame to its last, and its content fades against the glass's own
// colour, under a veil of that colour that thins as it comes and thickens as it goes.
// Pure functions; QML reads them through the singleton.
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class IslandFade : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    struct Look {
        double part;  // the part's own opacity, over the desktop
        double veil;  // the opacity of the glass's colour laid over its content
        bool operator==(const Look&) const = default;
    };
    // `composited`: a compositing manager draws the window. `presence` is held to 0…1.
    static Look look(bool composited, double presence);

    using QObject::QObject;
    Q_INVOKABLE double partOpacity(bool composited, double presence) const { return look(composited, presence).part; }
    Q_INVOKABLE double veilOpacity(bool composited, double presence) const { return look(composited, presence).veil; }
};

}  // namespace velmo
