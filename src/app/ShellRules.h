#pragma once
// The decisions behind the shell operations that views call, as pure functions over the
// facts they need: why the engine may not restart now, which meeting the main window
// opens at, what a finished meeting opens, and how an unfinished setup task is fixed.
#include <QHash>
#include <QString>
#include <optional>

#include "meetingpage/window/OnboardingLeftover.h"
#include "settings/SettingsContext.h"

namespace velmo {

// Why the sign-in prompt opens: a search card needs an account, a meeting, or a question.
enum class SignInAsk { card, meeting, ask };


namespace ShellRules {

// What the start controls say while a start waits for the saved meetings to be read and
// repaired after a crash (a long journal folds for a few seconds); it starts then.
inline const QString startWait = QStringLiteral("지난 회의를 정리하고 있어요 · 끝나면 시작해요");

// Why the engine may not restart now: the settings context's rule.
using velmo::RestartFacts;
inline std::optional<QString> restartBlocker(const RestartFacts& facts) { return restartBlockerFor(facts); }

// Where the main window opens: the question's own meeting when it is known, else the
// live meeting (none: the window only comes to the front).
struct MainTarget {
    std::optional<QString> meeting;
    std::optional<QString> question;
    bool operator==(const MainTarget&) const = default;
};
MainTarget openMainTarget(const std::optional<QString>& question, const QHash<QString, QString>& meetingOf,
                          const std::optional<QString>& liveMeeting);

// How a setup task is fixed: turn the microphone on, show the guide at a step, or nothing.
struct LeftoverFix {
    enum class Kind { nothing, turnOnMic, showStep } kind = Kind::nothing;
    QString step;  // "sources", "account" or "listen" for showStep
    bool operator==(const LeftoverFix&) const = default;
};
LeftoverFix fixFor(const OnboardingLeftover& leftover);

}  // namespace ShellRules
}  // namespace velmo
