#pragma once
// A meeting's length as every view writes it (the meeting list, the meeting's page, the
// account page's month): whole minutes to the nearest (a half rounds up), and never "0분"
// for any time at all, so that a 35-second meeting reads "1분" wherever it shows.
#include <QString>

namespace velmo {

class MeetingLength {
public:
    // The minutes of `seconds`: 0 for none (or less), else at least 1.
    static qint64 minutes(double seconds);
    // Those minutes as words: "35분", "1시간", "1시간 2분"; "0분" for none.
    static QString text(double seconds);
};

}  // namespace velmo
