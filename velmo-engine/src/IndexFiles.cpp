#include "IndexFiles.h"

#include <regex>

#include "ReplacingWrite.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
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

// A copy this set aside, as its record names it: the file's identity and its name.
struct SetAsideCopy {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string name;
};

// The record of the copies set aside beside `db`: hidden, named after the database.
std::string recordName(const fs::path& db) { return "." + db.filename().string() + ".set-aside"; }

// What the record at `path` names; nothing when it is missing, not a regular file of a
// reasonable size, or a line is not of its form (that line is skipped).
std::vector<SetAsideCopy> readRecord(const fs::path& path)
{
    std::vector<SetAsideCopy> out;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 64 * 1024)
        return out;
    std::ifstream in(path);
    std::string line;
    static const std::regex form(R"(^([0-9]{1,20}) ([0-9]{1,20}) (.+)$)");
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, form))
            continue;
        try {
            out.push_back({std::stoull(m[1].str()), std::stoull(m[2].str()), m[3].str()});
        } catch (const std::exception&) {
        }
    }
    return out;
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
    const fs::path at = folder.empty() ? fs::path(".") : folder;
    const std::string name = db.filename().string();
    const std::string badPrefix = name + ".bad-";
    const std::string record = recordName(db);
    std::error_code ec;
    std::string done;
    auto say = [&done](const std::string& what) { done += (done.empty() ? "" : ", ") + what; };
    // Earlier copies: an index is rebuilt from its sources, one copy tells what went wrong.
    // Only a copy this set aside goes: one its record names that is still the very file it
    // moved (a rename keeps the file's identity; a copy the user made, or put back, under
    // the same name is another file). A "main.db.bad-<stamp>" of the user's stays.
    for (const SetAsideCopy& copy : readRecord(at / record)) {
        struct stat st {};
        if (copy.name.rfind(badPrefix, 0) != 0 || copy.name.find('/') != std::string::npos ||
            ::lstat((at / copy.name).c_str(), &st) != 0 || S_ISDIR(st.st_mode) ||
            st.st_dev != copy.device || st.st_ino != copy.inode)
            continue;
        if (::unlink((at / copy.name).c_str()) == 0)
            say("earlier copy " + copy.name + " removed");
        else
            say("earlier copy " + copy.name + " not removed: " + std::strerror(errno));
    }

    std::vector<SetAsideCopy> kept;
    for (const std::string& suffix : suffixes()) {
        const fs::path path = db.string() + suffix;
        if (!present(path))
            continue;
        const std::string target = badPrefix + stamp + suffix;
        // Never over a file already there, nor one made there meanwhile.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, (at / target).c_str(), RENAME_NOREPLACE) == 0) {
            struct stat st {};
            if (::lstat((at / target).c_str(), &st) == 0)
                kept.push_back({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), target});
            say(name + suffix + " kept as " + target);
        } else {
            // The index's own file, of the name the engine opens: nothing of the user's.
            fs::remove(path, ec);
            say(name + suffix + (ec ? " not removed: " + ec.message() : std::string(" removed")));
        }
    }
    std::string bytes;
    for (const SetAsideCopy& copy : kept)
        bytes += std::to_string(copy.device) + " " + std::to_string(copy.inode) + " " + copy.name + "\n";
    const std::string failed = bytes.empty() ? (fs::remove(at / record, ec), std::string())
                                             : replacingWrite::write(at, record, bytes);
    if (!failed.empty())
        say("record of the copies not written: " + failed);
    return done;
}

} // namespace velmo::engine::indexFiles
