#pragma once
// The guide's steps. The stored numbers are not in the order the guide walks them
// (`account` was added later and carries 6), so every comparison goes by position in
// the walk, never by number.
#include <QList>
#include <optional>

#include "analytics/AnalyticsEvent.h"

namespace velmo {

enum class OnboardingStep { welcome = 0, account = 6, sources = 1, listen = 2, ask = 3, meeting = 4, done = 5 };

namespace OnboardingSteps {
// Every step in the order the guide walks them.
const QList<OnboardingStep>& all();
// 0 for welcome … 6 for done.
int position(OnboardingStep step);
int rawValue(OnboardingStep step);
// None for anything but 0…6.
std::optional<OnboardingStep> fromRaw(qint64 raw);
// The usage-analytics name; none for done.
std::optional<AStep> analytics(OnboardingStep step);
// "welcome", "account", … "done": the debug channel and the views name steps this way.
QString name(OnboardingStep step);
std::optional<OnboardingStep> fromName(const QString& name);
}  // namespace OnboardingSteps

// Ordered by position in the walk: account < sources although 6 > 1.
inline bool operator<(OnboardingStep a, OnboardingStep b) { return OnboardingSteps::position(a) < OnboardingSteps::position(b); }
inline bool operator>(OnboardingStep a, OnboardingStep b) { return b < a; }
inline bool operator<=(OnboardingStep a, OnboardingStep b) { return !(b < a); }
inline bool operator>=(OnboardingStep a, OnboardingStep b) { return !(a < b); }

}  // namespace velmo
