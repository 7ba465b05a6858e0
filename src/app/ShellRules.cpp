/*
 * Pure lookups with no state of their own: one pairs a question with the meeting the main window
 * opens at, the other turns an unfinished setup task into a fix for the shell.
 */
#include "app/ShellRules.h"

#include "onboarding/OnboardingPages.h"

namespace velmo::ShellRules {

MainTarget openMainTarget(const std::optional<QString>& question, const QHash<QString, QString>& meetingOf,
                          const std::optional<QString>& liveMeeting) {
    if (question) {
        const auto it = meetingOf.constFind(*question);
        if (it != meetingOf.constEnd())
            return {*it, question};
    }
    // A question missing from the map is still passed on, paired with the live meeting or with
    // none.
    return {liveMeeting, question};
}

// The guide's done step and the main window fix a task the same way.
LeftoverFix fixFor(const OnboardingLeftover& leftover) {
    using K = LeftoverFix::Kind;
    const OnboardingPages::Fix fix = OnboardingPages::fix(leftover);
    switch (fix.kind) {
    case OnboardingPages::Fix::Kind::turnOnMic:
        return {K::turnOnMic, {}};
    case OnboardingPages::Fix::Kind::go:
        return {K::showStep, OnboardingSteps::name(fix.step)};
    case OnboardingPages::Fix::Kind::nothing:
        break;
    }
    return {};
}

}  // namespace velmo::ShellRules
