#include "IndexFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace velmo::engine::indexFiles {

namespace {

// Why `path` cannot serve as a file of the index, or empty when it can or is absent.
std::string unusableFile(const fs::path& path)
{
    // Non-blocking, so that a FIFO with no writer answers at once; checked on the opened
    // file itself, so that nothing can be swapped in between.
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

// Whether anything, even a dangling link, lies at `path`.
bool present(const fs::path& path)
{
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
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
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
         it.increment(ec))
        if (it->path().filename().string().rfind(badPrefix, 0) == 0)
            earlier.push_back(it->path());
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
