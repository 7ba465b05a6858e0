/*
 * Works out what the player capsule shows and where a press on its bar lands, from the arguments
 * alone. Time labels come from RecordingPlayer.
 */
#include "meetingpage/playback/CapsuleRules.h"

#include <algorithm>
#include <cmath>

#include "meetingpage/playback/RecordingPlayer.h"

namespace velmo {

QString CapsuleRules::face(bool dimmed, const QString& playerMeeting, const QString& meeting) {
    if (dimmed)
        return QStringLiteral("notice");
    // Without the empty check, a page with an empty meeting id would match a player whose id is
    // empty too.
    if (!meeting.isEmpty() && playerMeeting == meeting)
        return QStringLiteral("player");
    return QStringLiteral("listen");
}

QString CapsuleRules::rateLabel(float rate) {
    const QString number = rate != std::round(rate) ? QString::asprintf("%.1f", double(rate))
                                                     : QString::number(qint64(std::round(rate)));
    return number + QChar(0x00D7);
}

QString CapsuleRules::listenLength(const std::optional<double>& seconds) {
    if (!seconds)
        return {};
    return RecordingPlayer::timeLabel(qint64(*seconds * 1000));
}

double CapsuleRules::fraction(qint64 position, qint64 duration) {
    if (duration < 1)
        return 0;
    return std::clamp(double(position) / double(duration), 0.0, 1.0);
}

std::optional<qint64> CapsuleRules::seekMs(double x, double width, qint64 duration) {
    // Written as a negation so that a NaN width is refused too.
    if (duration < 1 || !(width > 0))
        return std::nullopt;
    // x 50 on a bar 200 wide with 60,000 ms gives 15,000; a drag past either end stops at 0 or
    // 60,000.
    return qint64(std::clamp(x / width, 0.0, 1.0) * double(duration));
}

QVariant CapsuleRules::seekTo(double x, double width, qint64 duration) {
    const auto ms = seekMs(x, width, duration);
    return ms ? QVariant(*ms) : QVariant();
}

QString CapsuleRules::timeLabel(qint64 ms) { return RecordingPlayer::timeLabel(ms); }

}  // namespace velmo
