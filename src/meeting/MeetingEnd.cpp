#include "meeting/MeetingEnd.h"

#include <algorithm>

namespace velmo {

QString MeetingEnd::line(const QDateTime& until, const QDateTime& now) {
    const qint64 ms = now.msecsTo(until);
    // A fraction of a second left counts as a whole one.
    qint64 seconds = ms > 0 ? (ms + 999) / 1000 : -((-ms) / 1000);
    seconds = std::max<qint64>(seconds, 0);
    return QStringLiteral("회의를 끝낼까요? ") + QString::number(seconds) + QStringLiteral("초 뒤 정리해요");
}

}  // namespace velmo
