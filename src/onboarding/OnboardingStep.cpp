/*
 * Maps steps to and from their stored numbers, names and analytics values. The list in all() is
 * the one source of the walk order: position searches it, the comparison operators rest on
 * position, and fromName tries its entries in turn. A new step therefore has to enter that list as
 * well as the switches and the range in fromRaw.
 */
#include "onboarding/OnboardingStep.h"

namespace velmo::OnboardingSteps {

const QList<OnboardingStep>& all() {
    using S = OnboardingStep;
    static const QList<OnboardingStep> steps{S::welcome, S::account, S::sources, S::listen, S::ask, S::meeting, S::done};
    return steps;
}

// A step left out of the list would get -1 and sort before welcome.
int position(OnboardingStep step) { return static_cast<int>(all().indexOf(step)); }

int rawValue(OnboardingStep step) { return static_cast<int>(step); }

std::optional<OnboardingStep> fromRaw(qint64 raw) {
    // Tested on the 64-bit value before the cast, so a large number is refused rather than cut
    // down to a valid step.
    if (raw < 0 || raw > 6)
        return std::nullopt;
    return static_cast<OnboardingStep>(raw);
}

std::optional<AStep> analytics(OnboardingStep step) {
    switch (step) {
    case OnboardingStep::welcome: return AStep::welcome;
    case OnboardingStep::account: return AStep::account;
    case OnboardingStep::sources: return AStep::sources;
    case OnboardingStep::listen: return AStep::listen;
    case OnboardingStep::ask: return AStep::ask;
    case OnboardingStep::meeting: return AStep::meeting;
    case OnboardingStep::done: break;
    }
    return std::nullopt;
}

QString name(OnboardingStep step) {
    switch (step) {
    case OnboardingStep::welcome: return QStringLiteral("welcome");
    case OnboardingStep::account: return QStringLiteral("account");
    case OnboardingStep::sources: return QStringLiteral("sources");
    case OnboardingStep::listen: return QStringLiteral("listen");
    case OnboardingStep::ask: return QStringLiteral("ask");
    case OnboardingStep::meeting: return QStringLiteral("meeting");
    case OnboardingStep::done: break;
    }
    return QStringLiteral("done");
}

std::optional<OnboardingStep> fromName(const QString& text) {
    // The match is exact and case-sensitive, and going through name() keeps the spellings in one
    // place.
    for (OnboardingStep s : all())
        if (name(s) == text)
            return s;
    return std::nullopt;
}

}  // namespace velmo::OnboardingSteps
