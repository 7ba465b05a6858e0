#pragma once
// The calendar every view of the main window shares: the system's time zone, weeks
// starting on Monday.
#include "archive/presentation/Calendar.h"

namespace velmo {

struct MainCalendar {
    static Calendar shared() { return Calendar::inZone(QTimeZone::systemTimeZone(), Qt::Monday); }
};

}  // namespace velmo
