#pragma once
// Writing a file of the engine's own folders whole: into a temporary file beside it, then
// renamed over it, so a reader finds the old file or the new one, never a part. The
// temporary file has a form no user gives a file (hidden, with Velmo's marker and a random
// part: ".state.json.velmo-save-Xy12Zq34Ab56"), is made anew for the user alone (0600,
// never through a link, never one that is there), and its writer holds a lock on it until
// it is renamed. What a write cut off by a kill leaves is removed at the next start, and
// only that: a regular file of exactly that form for one of the engine's files, the user's
// own, of mode 0600 and one name, that no writer holds. Whatever else lies there (a user's
// copy, another account's file, a link, a folder, an earlier version's ".state.json.tmp")
// stays.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmo::engine::replacingWrite {

// Writes `bytes` as the whole of `folder`/`name`. Empty when written; else a few words
// for a log line, the old file left as it was.
std::string write(const std::filesystem::path& folder, const std::string& name, const std::string& bytes);

// The file a temporary name stands for ("state.json" for ".state.json.velmo-save-…"),
// when the name is of that form.
std::optional<std::string> temporaryOf(const std::string& name);

// Removes from `folder` the temporary files cut writes of the files `names` left; the
// names removed.
std::vector<std::string> removeLeftovers(const std::filesystem::path& folder, const std::vector<std::string>& names);

} // namespace velmo::engine::replacingWrite
