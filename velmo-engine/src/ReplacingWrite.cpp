/*
 * Replaces a file in one step and clears away what interrupted replacements left. write and
 * removeLeftovers share two things: the form of the temporary name, which temporaryOf takes apart
 * again, and a flock that marks a file as still being written. Both work relative to an opened
 * folder, so a folder renamed meanwhile does not split their steps between two places.
 */
#include "ReplacingWrite.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::engine::replacingWrite {

namespace {

// Both constants define the name's form for writing and for recognising it. After a change,
// temporaryOf no longer matches files left under the old form, and they stay.
const std::string kMarker = ".velmo-save-";
constexpr size_t kRandom = 12;

std::string randomPart()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // One generator per thread, so writers on different threads need no lock for it.
    thread_local std::mt19937_64 engine{std::random_device{}()};
    // The array holds 62 characters and the closing NUL, so sizeof is 63 and the last usable index
    // 61.
    std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
    std::string out;
    for (size_t i = 0; i < kRandom; ++i)
        out += letters[pick(engine)];
    return out;
}

std::string reason(int error) { return std::strerror(error); }

} // namespace

std::optional<std::string> temporaryOf(const std::string& name)
{
    const size_t tail = kMarker.size() + kRandom;
    // The tail is 24 characters, 12 of marker and 12 random; the 2 stand for the leading dot and
    // at least one character of the target's name.
    if (name.size() < 2 + tail || name[0] != '.' || name.compare(name.size() - tail, kMarker.size(), kMarker) != 0)
        return std::nullopt;
    for (size_t i = name.size() - kRandom; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return std::nullopt;
    }
    // For ".state.json.velmo-save-Xy12Zq34Ab56", 35 characters long, this takes 10 characters from
    // position 1: "state.json".
    const std::string target = name.substr(1, name.size() - 1 - tail);
    if (target.find('/') != std::string::npos || target == "." || target == "..")
        return std::nullopt;
    return target;
}

std::string write(const std::filesystem::path& folder, const std::string& name, const std::string& bytes)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return reason(errno);
    std::string temporary;
    int fd = -1;
    // O_EXCL makes openat fail on a name that exists, even as a link. Only that failure is worth
    // another random name; others end the write at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = "." + name + kMarker + randomPart();
        fd = ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            // Saved first, because close may change errno.
            const int error = errno;
            ::close(dir);
            return reason(error);
        }
    }
    if (fd < 0) {
        ::close(dir);
        return reason(EEXIST);
    }
    // Held until renamed: a start that finds it unlocked knows its writer was cut off.
    ::flock(fd, LOCK_EX | LOCK_NB);
    auto abandon = [&](int error) {
        ::close(fd);
        ::unlinkat(dir, temporary.c_str(), 0);
        ::close(dir);
        return reason(error);
    };
    // The umask can take bits away from the mode given to openat. removeLeftovers accepts exactly
    // 0600, so the mode is set again here.
    if (::fchmod(fd, 0600) != 0)
        return abandon(errno);
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno and would repeat forever, so it is reported as a full
        // disk.
        if (n <= 0)
            return abandon(n < 0 ? errno : ENOSPC);
        data += n;
        left -= size_t(n);
    }
    if (::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0)
        return abandon(errno);
    ::close(fd);
    ::close(dir);
    return {};
}

std::vector<std::string> removeLeftovers(const std::filesystem::path& folder, const std::vector<std::string>& names)
{
    std::vector<std::string> removed;
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return removed;
    std::vector<std::string> candidates;
    // closedir also closes the descriptor it was given, so it gets a duplicate; dir is still
    // needed below. Names are collected first, so nothing is removed while the folder is being
    // listed.
    if (DIR* listing = ::fdopendir(::dup(dir))) {
        while (const dirent* entry = ::readdir(listing)) {
            const std::optional<std::string> of = temporaryOf(entry->d_name);
            if (of && std::find(names.begin(), names.end(), *of) != names.end())
                candidates.emplace_back(entry->d_name);
        }
        ::closedir(listing);
    }
    for (const std::string& name : candidates) {
        struct stat st {};
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0600 || st.st_nlink != 1)
            continue;
        // One a writer still holds is being written.
        const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Taking the lock fails with EWOULDBLOCK while a writer has it, even one in this same
        // process, since flock belongs to the opened file. A lock gained here ends with the close.
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        if (!held && ::unlinkat(dir, name.c_str(), 0) == 0)
            removed.push_back(name);
    }
    ::close(dir);
    return removed;
}

} // namespace velmo::engine::replacingWrite
