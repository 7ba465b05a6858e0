#pragma once
// Where the naming popover opens beside the name it belongs to: below the name where it
// fits, else above it, within the free band of the window, which ends above the player
// capsule where the page shows one. Where it fits on neither side it slides over its name
// as far as it must to stay in the band, so it never covers the capsule. All in window
// coordinates (y down). A person's menu inside the popover opens below its button unless
// it would cover the popover's footer.
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class NamerPlacement : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The gap between the name and the popover.
    static constexpr double gap = 6;
    // The least room kept to the window's edges and to the capsule.
    static constexpr double margin = 8;

    // The free band's lower end: the capsule's top less the margin while it shows (a
    // negative `capsuleTop` for none), else the window's bottom less the margin.
    Q_INVOKABLE static double bandBottom(double windowHeight, double capsuleTop);
    // The popover's top, from the name's top: `nameTop` and `nameHeight` are the name's in
    // the window, `height` the popover's, `bottom` the band's lower end; the band starts
    // at the margin.
    Q_INVOKABLE static double offset(double nameTop, double nameHeight, double height, double bottom);
    // A person's menu, from its button's top: below the button, or above it where below it
    // would cover the popover's footer sentence. `buttonTop` and `footerTop` in one space.
    static constexpr double menuGap = 4;
    Q_INVOKABLE static double menuOffset(double buttonTop, double buttonHeight, double menuHeight, double footerTop);
};

}  // namespace velmo
