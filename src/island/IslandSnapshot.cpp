/*
 * Copies the model's getters into a plain value, so later decisions read one moment and never the
 * model itself.
 */
#include "island/IslandSnapshot.h"

#include "meeting/MeetingModel.h"

namespace velmo {

IslandSnapshot IslandSnapshot::of(const MeetingModel& model) {
    IslandSnapshot s;
    s.state = model.state();
    s.mode = model.mode();
    s.level = model.level();
    s.startedAt = model.startedAt();
    s.closingAt = model.closingAt();
    s.current = model.current();
    s.shown = model.shown();
    s.blockCount = static_cast<int>(model.blocks().size());
    s.asking = model.asking();
    s.trouble = model.pillTrouble();
    s.callNote = model.callNote();
    s.micNote = model.micNote();
    // An empty text stays an absent value, so startText() falls back to its own label.
    if (!model.startWait().isEmpty())
        s.startWait = model.startWait();
    return s;
}

}  // namespace velmo
