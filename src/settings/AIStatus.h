#pragma once
// Whether the AI features can work now and, when not, why: one Korean line for the AI
// pane and for the account page's section. Pure.
#include <QString>
#include <QUrl>
#include <optional>

#include "engine/link/AIKeyCheck.h"
#include "engine/link/EngineState.h"
#include "engine/replies/EngineConfig.h"
#include "meeting/MeetingRules.h"
#include "platform/ProxyRule.h"

namespace velmo::AIStatus {

struct Facts {
    std::optional<QString> trouble;       // the live meeting's problem text
    EngineState engine;                   // the engine process's state
    std::optional<EngineConfig> config;   // the engine's configuration, when fetched
    meeting::AccountFacts account;        // for the words of a missing or refused key
    // What the AI service said of the user's own key: a key it refused is refused even
    // while the engine, not having used it yet, calls it "ok".
    AIKeyCheck::Verdict keyVerdict = AIKeyCheck::Verdict::unknown;
    // The keyring has not answered the application's read of the key.
    bool keyringSilent = false;
    // What kept the service from answering about the user's own key (AIKeyCheck::failure).
    HttpFailure keyFailure;
};

// In order: the meeting's trouble; a starting engine; a failed engine; then, with the
// engine ready, the AI key the engine reports unusable ("openrouter" missing or refused:
// the meeting's text for a key problem, which without an account server names the key
// and tells the two apart; out of credit, by the engine's word or the service's answer
// about the user's own key: "AI 키의 크레딧을 다 썼어요", or with an account the month's
// allowance is used up; the user's own key not yet answered by the service: what kept it from
// answering, a refused certificate or a proxy, in the meeting's words for it, else "AI 키를 아직
// 확인하지 못했어요"; the key not read because the keyring does not answer (the engine's
// "keyring", or a key the engine calls missing while the application's own read waits on the
// keyring): "키링이 응답하지 않아 AI 키를 아직 읽지 못했어요", which never asks to store a key);
// none when all is well.
std::optional<QString> problem(const Facts& facts);

// The words under a problem in the account page's section: why the AI service's address
// cannot be used (naming `service`), and "화면 위 Velmo에도 같은 이유를 보여 줘요." only for a
// reason a meeting's island shows too (not a key the service has not answered about yet, nor
// an engine still starting); "" without a problem.
QString detail(const std::optional<QString>& problem, const QString& service);

// The command that stores the user's own key, beside a problem that names the key (missing,
// refused, or its credit spent: another key mends it too); "" for any other problem.
QString keyCommand(const std::optional<QString>& problem);

// Whether "다시 확인" can change the verdict: not while the AI service's address is the
// trouble, which only a corrected address and a restart mend.
bool recheckHelps(const std::optional<QString>& problem);

// The words for the proxies Velmo cannot use (ProxyRule::unusable), one sentence each, naming
// the proxy without its password and why; "" when every named proxy can be used.
QString proxyText(const QList<ProxyRule::Unusable>& unusable);

}  // namespace velmo::AIStatus
