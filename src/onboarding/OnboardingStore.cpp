/*
 * Moves the guide's progress between its defaults entry and OnboardingProgress; save writes the
 * object form, while load accepts text as well.
 */
#include "onboarding/OnboardingStore.h"

#include <QJsonDocument>

#include "platform/UserDefaults.h"

namespace velmo {

std::optional<OnboardingProgress> OnboardingStore::load() const { return decode(defaults_->value(key)); }

std::optional<OnboardingProgress> OnboardingStore::decode(const QJsonValue& stored) {
    if (stored.isObject())
        return OnboardingProgress::fromJson(stored.toObject());
    if (stored.isString()) {
        // Text that does not parse gives a null document, which is not an object, so it ends as
        // none.
        const QJsonDocument doc = QJsonDocument::fromJson(stored.toString().toUtf8());
        if (doc.isObject())
            return OnboardingProgress::fromJson(doc.object());
    }
    return std::nullopt;
}

void OnboardingStore::save(const OnboardingProgress& progress) const { defaults_->set(key, progress.toJson()); }

}  // namespace velmo
