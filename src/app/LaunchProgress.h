#pragma once
// What the launch needs of the first-run guide's saved progress ("onboarding.progress"):
// whether any is stored and whether the guide was finished. An entry that cannot be
// decoded by the guide's own rules counts as none, exactly like a missing one.
#include <QJsonValue>
#include <optional>

namespace velmo {

class UserDefaults;

namespace LaunchProgress {

// None when missing or undecodable; otherwise the stored `finished`.
std::optional<bool> finished(const QJsonValue& stored);
std::optional<bool> finished(const UserDefaults& defaults);

}  // namespace LaunchProgress
}  // namespace velmo
