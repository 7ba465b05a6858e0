#pragma once

#include <string>

namespace velmo::engine::log {

// One line per call on standard error (the app keeps it as engine.log), prefixed with
// the UTC time, without the password of any address in it (withoutPasswords). Never pass
// secrets here; transcribed text only when textEnabled().
void info(const std::string& message);

// `message` with the password of every "scheme://user:password@" in it written "***".
std::string withoutPasswords(const std::string& message);

// Turns the log off (the benchmark's measurements would drown in it).
void setEnabled(bool on);

// Whether transcribed text and question scores may appear in the log.
void setTextEnabled(bool on);
bool textEnabled();

} // namespace velmo::engine::log
