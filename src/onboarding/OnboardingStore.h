#pragma once
// The guide's progress under "onboarding.progress", kept as a JSON object value.
#include <optional>

#include "onboarding/OnboardingProgress.h"

namespace velmo {

class UserDefaults;

class OnboardingStore {
public:
    static inline const QString key = QStringLiteral("onboarding.progress");

    explicit OnboardingStore(UserDefaults& defaults) : defaults_(&defaults) {}

    // None when missing, not an object or unreadable; never reports an error.
    std::optional<OnboardingProgress> load() const;
    // The stored value: the JSON object itself, or the same object written as text.
    static std::optional<OnboardingProgress> decode(const QJsonValue& stored);
    // Replaces the whole entry.
    void save(const OnboardingProgress& progress) const;

private:
    UserDefaults* defaults_;
};

}  // namespace velmo
