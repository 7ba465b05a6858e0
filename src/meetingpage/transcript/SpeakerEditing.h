#pragma once
// The four actions through which the naming popover changes a meeting's speakers and the
// remembered people. The popover changes nothing itself: whoever shows a meeting builds
// one of these for it (over the meeting model and the voice vault, `speakerEditingFor`)
// and hands it to the page; without one, no speaker can be named.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "archive/records/NamerPick.h"

namespace velmo {

class MeetingModel;
class VoiceVault;

struct SpeakerEditing {
    // The remembered person the engine matched to a (resolved) speaker key; only while
    // the meeting is running.
    std::function<std::optional<QString>(const QString& key)> near;
    // Applies a pick to the speaker `key`, to `lines` only when not empty.
    std::function<void(const NamerPick& pick, const QString& key, const QStringList& lines)> apply;
    std::function<void(const QString& person, const QString& name)> renamePerson;
    std::function<void(const QString& person)> forgetPerson;
};

// The editing of the meeting `meetingId` through the meeting model (names, merges, links
// and forgetting, which also drops a running meeting's links) and the vault (renames).
// Both may go away before the actions are called: the actions then do nothing.
SpeakerEditing speakerEditingFor(MeetingModel* model, VoiceVault* vault, const QString& meetingId);

}  // namespace velmo
