/*
 * Builds the popover's four actions as closures that hold weak pointers and their own copy of the
 * meeting id, so the result can outlive both objects.
 */
#include "meetingpage/transcript/SpeakerEditing.h"

#include <QPointer>

#include "archive/store/VoiceVault.h"
#include "meeting/MeetingModel.h"

namespace velmo {

SpeakerEditing speakerEditingFor(MeetingModel* model, VoiceVault* vault, const QString& meetingId) {
    QPointer<MeetingModel> m(model);
    QPointer<VoiceVault> v(vault);
    SpeakerEditing e;
    e.near = [m, meetingId](const QString& key) -> std::optional<QString> {
        return m ? m->near(key, meetingId) : std::nullopt;
    };
    e.apply = [m, meetingId](const NamerPick& pick, const QString& key, const QStringList& lines) {
        if (m)
            m->applyName(pick, key, lines, meetingId);
    };
    e.renamePerson = [v](const QString& person, const QString& name) {
        if (v)
            v->rename(person, name);
    };
    // The vault is asked directly only once the model is gone, never in addition to it, so one
    // person isn't forgotten twice.
    e.forgetPerson = [m, v](const QString& person) {
        if (m)
            m->forget(person);
        else if (v)
            v->forgetPerson(person);
    };
    return e;
}

}  // namespace velmo
