#pragma once
// The guide's saved state and its stored JSON form: an object with "step", "finished",
// "skipped", "notify" and "callAudioLater" always present (empty sets as []), and
// "dismissed" and "counted" only when set. A document missing a required key, with a
// value of the wrong type or a step that is not an integer 0…6 reads as no progress.
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <optional>
#include <set>

#include "onboarding/OnboardingStep.h"

namespace velmo {

struct OnboardingProgress {
    OnboardingStep step = OnboardingStep::welcome;
    bool finished = false;
    std::set<OnboardingStep> skipped;  // steps left for later
    QSet<QString> notify;              // tool tiles the user wants to hear about
    bool callAudioLater = false;       // in-person meetings only, for now
    std::optional<QSet<QString>> dismissed;  // ids of hidden setup tasks
    std::optional<bool> counted;             // the finish went to usage analytics

    bool operator==(const OnboardingProgress&) const = default;

    QJsonObject toJson() const;
    static std::optional<OnboardingProgress> fromJson(const QJsonObject& object);
};

}  // namespace velmo
