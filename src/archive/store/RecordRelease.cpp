#include "archive/store/RecordRelease.h"

#include <thread>

#include "archive/records/SavedMeeting.h"

namespace velmo {

void RecordRelease::letGo(SavedMeeting&& meeting) {
    if (meeting.transcript.size() < kLongLines) {
        const SavedMeeting gone = std::move(meeting);
        return;
    }
    // Not waited for: the thread holds nothing but the record, and ends once it is freed.
    std::thread([held = std::move(meeting)]() mutable { const SavedMeeting gone = std::move(held); }).detach();
    meeting = SavedMeeting();
}

}  // namespace velmo
