/*
 * Gives views the name of the meeting's phase; idle leaves the switch and shares the final return,
 * so an unlisted value also reads as "idle".
 */
#include "meeting/MeetingState.h"

namespace velmo {

QString MeetingState::kindName() const {
    switch (which) {
    case Case::failed:
        return QStringLiteral("failed");
    case Case::idle:
        break;
    case Case::starting:
        return QStringLiteral("starting");
    case Case::listening:
        return QStringLiteral("listening");
    case Case::paused:
        return QStringLiteral("paused");
    }
    return QStringLiteral("idle");
}

}  // namespace velmo
