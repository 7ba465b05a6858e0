#include "app/ShellRules.h"

namespace velmo::ShellRules {

MainTarget openMainTarget(const std::optional<QString>& question, const QHash<QString, QString>& meetingOf,
                          const std::optional<QString>& liveMeeting) {
    if (question) {
        const auto it = meetingOf.constFind(*question);
        if (it != meetingOf.constEnd())
            return {*it, question};
    }
    return {liveMeeting, question};
}

LeftoverFix fixFor(const OnboardingLeftover& leftover) {
    using K = LeftoverFix::Kind;
    switch (leftover.kind) {
    case OnboardingLeftover::Kind::mic:
        return {K::turnOnMic, {}};
    case OnboardingLeftover::Kind::connectSource:
    case OnboardingLeftover::Kind::connectNotion:
    case OnboardingLeftover::Kind::connectLinear:
    case OnboardingLeftover::Kind::connectDrive:
        return {K::showStep, QStringLiteral("sources")};
    case OnboardingLeftover::Kind::signIn:
        return {K::showStep, QStringLiteral("account")};
    case OnboardingLeftover::Kind::callAudio:
        return {K::showStep, QStringLiteral("listen")};
    case OnboardingLeftover::Kind::connectMic:
    case OnboardingLeftover::Kind::notify:
        break;
    }
    return {};
}

}  // namespace velmo::ShellRules
