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
// pair still opens together), never over a file already there; each removed instead when
// it cannot be renamed so. A hidden record beside them (".main.db.set-aside") names each
// copy with the file's identity; the copies an earlier setting aside made go first, only
// those the record names and that are still the files it moved: only the latest is kept,
// and a file of the user's under such a name stays. Returns what became of the files, the
// removals among them, for the log.
std::string setAside(const std::filesystem::path& db, const std::string& stamp);

} // namespace velmo::engine::indexFiles
