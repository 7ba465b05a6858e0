#pragma once
// Whether the AI features can work now and, when not, why: one Korean line for the AI
// pane and for the account page's section. Pure.
#include <QString>
#include <optional>

#include "engine/link/EngineState.h"
#include "engine/replies/EngineConfig.h"
#include "meeting/MeetingRules.h"

namespace velmo::AIStatus {

struct Facts {
    std::optional<QString> trouble;       // the live meeting's problem text
    EngineState engine;                   // the engine process's state
    std::optional<EngineConfig> config;   // the engine's configuration, when fetched
    meeting::AccountFacts account;        // for the words of a missing or refused key
};

// In order: the meeting's trouble; a starting engine; a failed engine; then, with the
// engine ready, the AI key the engine reports unusable ("openrouter" missing or refused:
// the meeting's text for a key problem, which without an account server names the key
// and tells the two apart; out of credit: the month's allowance is used up); none when
// all is well.
std::optional<QString> problem(const Facts& facts);

// The command that stores the user's own key, beside a problem that names the key ("" for
// any other problem).
QString keyCommand(const std::optional<QString>& problem);

}  // namespace velmo::AIStatus
