/*
 * Rounds seconds to whole minutes first and splits only those into hours and rest, so 3599 seconds
 * become 60 minutes and read "1시간".
 */
#include "platform/MeetingLength.h"

#include <algorithm>
#include <cmath>

namespace velmo {

qint64 MeetingLength::minutes(double seconds) {
    // Written this way round, the test sends NaN to 0 too.
    if (!(seconds > 0))
        return 0;
    return std::max<qint64>(1, static_cast<qint64>(std::llround(std::min(seconds, 1e15) / 60.0)));
}

QString MeetingLength::text(double seconds) {
    const qint64 m = minutes(seconds);
    const qint64 h = m / 60;
    const qint64 r = m % 60;
    if (h == 0)
        return QStringLiteral("%1분").arg(r);
    return r == 0 ? QStringLiteral("%1시간").arg(h) : QStringLiteral("%1시간 %2분").arg(h).arg(r);
}

}  // namespace velmo
