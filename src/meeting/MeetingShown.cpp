/*
 * Gives views the name of the shown case; nothing leaves the switch and shares the final return
 * with any unlisted value.
 */
#include "meeting/MeetingShown.h"

namespace velmo {

QString MeetingShown::kindName() const {
    switch (which) {
    case Case::answer:
        return QStringLiteral("answer");
    case Case::nothing:
        break;
    case Case::chooser:
        return QStringLiteral("chooser");
    case Case::history:
        return QStringLiteral("history");
    }
    return QStringLiteral("nothing");
}

}  // namespace velmo
