#pragma once
// Figures made from meetings and answers: the usage event of a shown answer, this month's
// listening time and answers, and a meeting's speakers and named speakers.
#include <QDateTime>
#include <QList>
#include <optional>

#include "analytics/AnalyticsEvent.h"
#include "archive/presentation/Calendar.h"
#include "archive/records/SavedMeeting.h"
#include "engine/replies/Card.h"

namespace velmo::MeetingStats {

struct Month {
    double listened = 0;  // seconds
    qint64 answers = 0;
    bool operator==(const Month&) const = default;
};

struct Speakers {
    qint64 all = 0;
    qint64 named = 0;
    bool operator==(const Speakers&) const = default;
};

AnalyticsEvent answerShown(AOrigin origin, const QList<Card>& cards, bool lowConfidence, bool hasAnswerLine,
                           bool practice);
Month month(const QList<SavedMeeting>& meetings, const QDateTime& now, const Calendar& calendar);
Speakers speakers(const std::optional<SavedMeeting>& meeting);

}  // namespace velmo::MeetingStats
