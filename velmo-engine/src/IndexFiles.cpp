#include "IndexFiles.h"

#include <regex>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace velmo::engine::indexFiles {

namespace {

// Whether anything, even a dangling link, lies at `path`.
bool present(const fs::path& path)
{
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// Why `path` cannot serve as a file of the index, or empty when it can or is absent.
std::string unusableFile(const fs::path& path)
{
    // Looked at before it is opened: opening a device may do something of its own.
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
        const int error = errno;
        if (error != ENOENT)
            return std::strerror(error);
        // A link to nothing: SQLite would create the file wherever it points.
        return present(path) ? "a link to nothing" : "";
    }
    if (!S_ISREG(named.st_mode))
        return "not a regular file";
    // The index is the engine's own: a link, even to a regular file, would have SQLite
    // write into whatever it points at (another index, a file outside the data folder).
    struct stat own {};
    if (::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode))
        return "not a regular file";
    // Opened as SQLite will, to learn whether it may; non-blocking, so that a FIFO put in
    // its place meanwhile answers at once, and checked again on the opened file itself.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? std::string() : std::strerror(errno);
    struct stat st {};
    const bool stated = ::fstat(fd, &st) == 0;
    const int statError = errno;
    ::close(fd);
    if (!stated)
        return std::strerror(statError);
    if (!S_ISREG(st.st_mode))
        return "not a regular file";
    return {};
}

std::vector<std::string> suffixes()
{
    std::vector<std::string> all = {""};
    for (const char* c : kCompanions)
        all.emplace_back(c);
    return all;
}

} // namespace

std::string unusable(const fs::path& db)
{
    for (const std::string& suffix : suffixes()) {
        const fs::path path = db.string() + suffix;
        const std::string why = unusableFile(path);
        if (!why.empty())
            return path.filename().string() + ": " + why;
    }
    return {};
}

std::string setAside(const fs::path& db, const std::string& stamp)
{
    const fs::path folder = db.parent_path();
    const std::string name = db.filename().string();
    const std::string badPrefix = name + ".bad-";
    std::error_code ec;
    // Earlier copies: an index is rebuilt from its sources, one copy tells what went wrong.
    std::vector<fs::path> earlier;
    // Only a copy this set aside, by the name it gives one ("<db>.bad-20261201T090000Z" and
    // its companions), and never a folder: "<db>.bad-mine" is no copy of Velmo's.
    static const std::regex form(R"(^[0-9]{8}T[0-9]{6}Z(-wal|-shm|-journal)?$)");
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        std::error_code kind;
        if (entry.rfind(badPrefix, 0) == 0 && std::regex_match(entry.substr(badPrefix.size()), form) &&
            !fs::is_directory(fs::symlink_status(it->path(), kind)))
            earlier.push_back(it->path());
    }
    for (const fs::path& old : earlier)
        fs::remove(old, ec);

    std::string done;
    for (const std::string& suffix : suffixes()) {
        const fs::path path = db.string() + suffix;
        if (!present(path))
            continue;
        const fs::path target = folder / (badPrefix + stamp + suffix);
        std::string what;
        if (!present(target) && (fs::rename(path, target, ec), !ec)) {
            what = name + suffix + " kept as " + target.filename().string();
        } else {
            fs::remove(path, ec);
            what = name + suffix + (ec ? " not removed: " + ec.message() : std::string(" removed"));
        }
        done += (done.empty() ? "" : ", ") + what;
    }
    return done;
}

} // namespace velmo::engine::indexFiles
