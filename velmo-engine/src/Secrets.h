#pragma once

#include <optional>
#include <string>

namespace velmo::engine::secrets {

// Reads the secret the app keeps in the Secret Service under the schema
// "ai.velmo.Secret" with the given service and account. Nothing when there is no such
// item or no Secret Service answers (error says why). `unanswered` is set when a Secret
// Service took the calls and said nothing in time (a daemon stopped, still starting or held
// by a prompt): that is no missing item. The value stays in memory.
std::optional<std::string> lookup(const std::string& service, const std::string& account,
                                  std::string* error = nullptr, bool* unanswered = nullptr);

} // namespace velmo::engine::secrets
