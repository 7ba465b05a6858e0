// The running meeting is in the library while it runs, and the user may pin it or give it
// a title there. The record the model writes back must not undo those changes.
#include "archive/store/MeetingLibrary.h"
#include "meeting/MeetingModel.h"

namespace velmo {

void MeetingModel::keepUserEdits(SavedMeeting& meeting) const {
    const SavedMeeting* stored = library_->find(meeting.id);
    if (!stored)
        return;
    meeting.pinned = stored->pinned;
    if (stored->titleEdited) {
        meeting.title = stored->title;
        meeting.titleEdited = true;
    }
}

}  // namespace velmo
