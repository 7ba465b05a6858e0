#pragma once
// The countdown text of a heard meeting end on the island's pill.
#include <QDateTime>
#include <QString>

namespace velmo {

struct MeetingEnd {
    // "회의를 끝낼까요? " + whole seconds left, rounded up and never below 0, + "초 뒤 정리해요".
    static QString line(const QDateTime& until, const QDateTime& now);
};

}  // namespace velmo
