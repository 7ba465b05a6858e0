#pragma once
// The files of one SQLite index on disk: the database and the companions SQLite keeps
// beside it ("-wal", "-shm", "-journal"). The index is a cache of the connected sources,
// so whatever lies there under those names that cannot serve is moved out of the way
// rather than left to stop the engine at every launch.

#include <filesystem>
#include <string>

namespace velmo::engine::indexFiles {

// The companions' suffixes, in the order they are checked after the database itself.
inline constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

// Why the index at `db` cannot be opened as it lies, or empty when it can: the database or
// a companion that is there but is not a regular file this process can read and write
// (a FIFO, a device or a link to one, a folder, a file it may not open). Nothing is read,
// and nothing is opened in a way that could wait: a FIFO is opened without blocking.
std::string unusable(const std::filesystem::path& db);

// Moves the database and its companions out of the way, beside themselves:
// "main.db" to "main.db.bad-<stamp>", "main.db-wal" to "main.db.bad-<stamp>-wal" (so the
// pair still opens together), each removed instead when it cannot be renamed. Copies set
// aside earlier go first: only the latest is kept. Returns what became of the files, for
// the log.
std::string setAside(const std::filesystem::path& db, const std::string& stamp);

} // namespace velmo::engine::indexFiles
