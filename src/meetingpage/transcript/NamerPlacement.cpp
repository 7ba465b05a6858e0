#include "meetingpage/transcript/NamerPlacement.h"

#include <algorithm>

namespace velmo {

double NamerPlacement::bandBottom(double windowHeight, double capsuleTop) {
    return (capsuleTop >= 0 ? std::min(capsuleTop, windowHeight) : windowHeight) - margin;
}

double NamerPlacement::offset(double nameTop, double nameHeight, double height, double bottom) {
    const double below = nameTop + nameHeight + gap;
    const double above = nameTop - gap - height;
    double top;
    if (below + height <= bottom)
        top = below;
    else if (above >= margin)
        top = above;
    else
        // Neither side has the room: as close below the name as the band allows, and at
        // the band's top when the popover is taller than the band.
        top = std::max(margin, std::min(below, bottom - height));
    return top - nameTop;
}

double NamerPlacement::menuOffset(double buttonTop, double buttonHeight, double menuHeight, double footerTop) {
    const double below = buttonHeight + menuGap;
    if (buttonTop + below + menuHeight <= footerTop - menuGap)
        return below;
    return -menuHeight - menuGap;
}

}  // namespace velmo
