#pragma once
// What the island's pill decides from, copied out of the live-meeting model at one moment:
// every decision of the pill is a pure function of this value.
#include <QDateTime>
#include <QString>
#include <optional>

#include "meeting/MeetingBlock.h"
#include "meeting/MeetingMode.h"
#include "meeting/MeetingShown.h"
#include "meeting/MeetingState.h"

namespace velmo {

class MeetingModel;

struct IslandSnapshot {
    MeetingState state;
    std::optional<MeetingMode> mode;
    float level = 0;
    std::optional<QDateTime> startedAt;
    std::optional<QDateTime> closingAt;
    std::optional<MeetingBlock> current;
    MeetingShown shown;
    int blockCount = 0;
    bool asking = false;
    std::optional<QString> trouble;
    std::optional<QString> callNote;
    std::optional<QString> micNote;
    std::optional<QString> startWait;  // a start held until the saved meetings are ready

    bool isRunning() const { return state.isStarting() || state.isListening() || state.isPaused(); }
    bool operator==(const IslandSnapshot&) const = default;

    static IslandSnapshot of(const MeetingModel& model);
};

}  // namespace velmo
