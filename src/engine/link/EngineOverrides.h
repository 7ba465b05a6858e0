#pragma once
// What a developer's stored values change in the next engine launch: model overrides,
// thresholds and the debug text log go into the engine's environment; a chosen engine
// folder becomes its data root unless VELMO_ROOT names one. A key that is missing, empty
// or unusable changes nothing.
#include <QProcessEnvironment>
#include <QString>
#include <optional>

namespace velmo {

class UserDefaults;

namespace EngineOverrides {

// A threshold text as typed. `valid` is false for anything but blanks or one decimal
// number from 0 to 1 ("," counts as "."; blanks and line breaks around it are ignored);
// `value` is the number's text with "." when one is set, none for blanks.
struct Threshold {
    bool valid = true;
    std::optional<QString> value;
    bool operator==(const Threshold&) const = default;
};
Threshold threshold(const QString& text);

// Adds VELMO_STT_MODEL, VELMO_ANSWER_MODEL, VELMO_OSTREL_MODEL (non-empty overrides),
// VELMO_GATE_THRESHOLD, VELMO_SHOW_THRESHOLD (valid, non-empty thresholds) and
// VELMO_LOG_TEXT=1 (debug text on).
void apply(QProcessEnvironment& env, const UserDefaults& defaults);

// The engine's data root: VELMO_ROOT when set and not empty, else a stored non-empty
// "engineRoot", else none (the default folder).
std::optional<QString> root(const QProcessEnvironment& env, const UserDefaults& defaults);

}  // namespace EngineOverrides
}  // namespace velmo
