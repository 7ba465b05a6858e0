/*
 * Adds up the length of audio files and joins four facts about a meeting's recording into one text
 * key, which can be compared with an earlier one.
 */
#include "archive/store/RecordingState.h"

#include <charconv>

#include "archive/records/SavedMeeting.h"
#include "audio/recording/RecordingReader.h"


namespace velmo {

namespace {

QString shortestDecimal(double value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    QString text = QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
    // Whole numbers come out without a point, so 61 becomes "61.0"; exponents, nan and inf are
    // left as they are.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')) &&
        !text.contains(QLatin1Char('i')))
        text += QStringLiteral(".0");
    return text;
}

}  // namespace

double RecordingState::seconds(const QStringList& files) {
    double total = 0;
    for (const QString& f : files)
        total += RecordingReader::seconds(f);
    return total;
}

QString RecordingState::checkKey(bool live, const SavedMeeting& meeting, qint64 audioRevision) {
    const QString recording = meeting.recording ? SavedMeeting::rawValue(*meeting.recording) : QStringLiteral("none");
    // A meeting without a stored length gives "-1.0", which keeps it distinct from a length of
    // zero.
    return QStringList{live ? QStringLiteral("true") : QStringLiteral("false"), recording,
                       shortestDecimal(meeting.recordingSeconds.value_or(-1.0)), QString::number(audioRevision)}
        .join(QLatin1Char(' '));
}

}  // namespace velmo
