#pragma once
// Reading a file of the engine's folders or of a folder it indexes, which another program
// may have put in place: only a regular file is read, opened without blocking and checked
// on the opened file itself, and never more than a stated size, so a FIFO, a device or an
// endless file can neither hang the engine nor fill its memory.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace velmo::engine::regularFile {

// Whether a link at the path itself is followed. A file the engine keeps for itself (its
// state, its index's signature) is never a link: following one would take in whatever it
// points at. A file of a folder it indexes may be one.
enum class Links { follow, refuse };

// The whole file when it is a regular file of at most `maxBytes`; nothing otherwise, with
// `why` (when given) saying why: empty when nothing is there, else a few words for a log line.
std::optional<std::string> read(const std::filesystem::path& path, std::uintmax_t maxBytes, std::string* why = nullptr,
                                Links links = Links::follow);

// Its first `maxBytes` at most, a longer file cut there: for a file read only for its
// beginning. Fails as read does, except for the size.
std::optional<std::string> readHead(const std::filesystem::path& path, std::uintmax_t maxBytes,
                                    std::string* why = nullptr, Links links = Links::follow);

} // namespace velmo::engine::regularFile
