/*
 * Gathers the models the settings share and works out whether the engine may be restarted. The
 * constructor routes a change signal of the meeting, the index keeper, the library and the engine
 * into one restartBlockerChanged, so that a bound view reads the blocker again. restartBlocker
 * caches nothing: it collects facts from the live models, and restartBlockerFor turns them into
 * one sentence. The models are held by guarded pointers, so reads allow for a missing one.
 */
#include "settings/SettingsContext.h"

#include "archive/store/MeetingLibrary.h"
#include "archive/store/VoiceVault.h"
#include "engine/index/IndexKeeper.h"
#include "engine/link/EngineProcess.h"
#include "meeting/MeetingModel.h"
#include "platform/UserDefaults.h"

namespace velmo {

// Depends on the facts alone, and the order of the tests decides which reason wins: with
// meetingRunning and engineStarting both true, the meeting's sentence is returned.
std::optional<QString> restartBlockerFor(const RestartFacts& facts) {
    if (facts.meetingRunning)
        return QStringLiteral("회의가 끝난 뒤에 다시 띄울 수 있어요.");
    if (facts.syncStepRunning)
        return QStringLiteral("동기화가 끝난 뒤에 다시 띄울 수 있어요.");
    if (facts.notesWaiting)
        return QStringLiteral("요약을 다 쓴 뒤에 다시 띄울 수 있어요.");
    if (facts.engineStarting)
        return QStringLiteral("검색 엔진이 뜨는 중이에요.");
    return std::nullopt;
}

SettingsContext::SettingsContext(MeetingLibrary* library, VoiceVault* vault, MeetingModel* meeting,
                                 IndexKeeper* keeper, EngineProcess* engine, SettingsActions actions, QObject* parent)
    : QObject(parent), library_(library), vault_(vault), meeting_(meeting), keeper_(keeper), engine_(engine),
      actions_(std::move(actions)) {
    // Each model may be null, so each is tested before connecting. The vault gets no connection
    // because the blocker does not depend on it.
    if (meeting)
        connect(meeting, &MeetingModel::stateChanged, this, &SettingsContext::restartBlockerChanged);
    if (keeper)
        connect(keeper, &IndexKeeper::stepChanged, this, &SettingsContext::restartBlockerChanged);
    if (library)
        connect(library, &MeetingLibrary::meetingsChanged, this, &SettingsContext::restartBlockerChanged);
    if (engine)
        connect(engine, &EngineProcess::stateChanged, this, &SettingsContext::restartBlockerChanged);
}

MeetingLibrary* SettingsContext::library() const { return library_; }
VoiceVault* SettingsContext::vault() const { return vault_; }
MeetingModel* SettingsContext::meeting() const { return meeting_; }
IndexKeeper* SettingsContext::keeper() const { return keeper_; }
EngineProcess* SettingsContext::engine() const { return engine_; }
void SettingsContext::setDefaults(UserDefaults* defaults) { defaults_ = defaults; }

// The guarded pointer turns null when the handed-in store is destroyed, and reads then go to the
// standard one.
UserDefaults& SettingsContext::defaults() const { return defaults_ ? *defaults_ : UserDefaults::standard(); }

QObject* SettingsContext::keeperObject() const { return keeper_; }
QObject* SettingsContext::engineObject() const { return engine_; }
QObject* SettingsContext::meetingObject() const { return meeting_; }

std::optional<QString> SettingsContext::restartBlocker() const {
    // Each condition is read only when the ones before it do not hold.
    RestartFacts facts;
    facts.meetingRunning = meeting_ && meeting_->isRunning();
    if (!facts.meetingRunning)
        facts.syncStepRunning = keeper_ && keeper_->step().has_value();
    if (!facts.meetingRunning && !facts.syncStepRunning && library_) {
        for (const SavedMeeting& saved : library_->meetings()) {
            if (saved.notes == SavedMeeting::Notes::waiting) {
                facts.notesWaiting = true;
                break;
            }
        }
    }
    facts.engineStarting = engine_ && engine_->state().isStarting();
    return restartBlockerFor(facts);
}

}  // namespace velmo
