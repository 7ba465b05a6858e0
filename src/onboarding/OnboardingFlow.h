#pragma once
// The guide's decisions over its saved progress and a snapshot of facts: which steps
// show, where it resumes, where back goes, and which setup tasks are still open.
#include <QList>
#include <optional>

#include "meetingpage/window/OnboardingLeftover.h"
#include "onboarding/OnboardingFacts.h"
#include "onboarding/OnboardingProgress.h"

namespace velmo::OnboardingFlow {

// Whether the facts let a step show: the practice steps need practice to be possible,
// the account step needs to be part of the guide.
bool shows(OnboardingStep step, const OnboardingFacts& facts);
QList<OnboardingStep> visible(const OnboardingFacts& facts);
// The last visible step before `step`; none at the start.
std::optional<OnboardingStep> previous(OnboardingStep step, const OnboardingFacts& facts);
// The first visible step after `step`; done when none is.
OnboardingStep next(OnboardingStep step, const OnboardingFacts& facts);
// done once finished; else the saved step, or the next visible one when it is hidden.
OnboardingStep resume(const OnboardingProgress& progress, const OnboardingFacts& facts);
QList<OnboardingLeftover> leftovers(const OnboardingProgress& progress, const OnboardingFacts& facts);

}  // namespace velmo::OnboardingFlow
