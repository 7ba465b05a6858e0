/*
 * Reduces the guide's stored progress to its finished flag, reading it from the settings or from a
 * given JSON value.
 */
#include "app/LaunchProgress.h"

#include "onboarding/OnboardingStore.h"
#include "platform/UserDefaults.h"

namespace velmo::LaunchProgress {

std::optional<bool> finished(const QJsonValue& stored) {
    const std::optional<OnboardingProgress> progress = OnboardingStore::decode(stored);
    // False means progress exists but is unfinished; nullopt means none.
    return progress ? std::optional<bool>(progress->finished) : std::nullopt;
}

std::optional<bool> finished(const UserDefaults& defaults) {
    return finished(defaults.value(OnboardingStore::key));
}

}  // namespace velmo::LaunchProgress
