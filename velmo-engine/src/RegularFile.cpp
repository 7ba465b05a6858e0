#include "RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::engine::regularFile {

namespace {

struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

std::optional<std::string> refuse(std::string* why, std::string reason)
{
    if (why)
        *why = std::move(reason);
    return std::nullopt;
}

std::optional<std::string> readUpTo(const std::filesystem::path& path, std::uintmax_t maxBytes, bool whole,
                                    std::string* why, Links links)
{
    // Non-blocking, so that opening a FIFO with no writer returns at once.
    const int noFollow = links == Links::refuse ? O_NOFOLLOW : 0;
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | noFollow)};
    // What O_NOFOLLOW answers for a link: it is no regular file of the engine's.
    if (file.fd < 0 && errno == ELOOP && noFollow)
        return refuse(why, "not a regular file");
    if (file.fd < 0)
        return refuse(why, errno == ENOENT ? std::string() : std::string(std::strerror(errno)));
    struct stat st {};
    if (::fstat(file.fd, &st) != 0)
        return refuse(why, std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return refuse(why, "not a regular file");
    const auto size = std::uintmax_t(std::max<off_t>(st.st_size, 0));
    // Checked before anything is allocated: a sparse file may claim terabytes.
    if (whole && size > maxBytes)
        return refuse(why, "larger than " + std::to_string(maxBytes) + " bytes");
    std::string data;
    data.reserve(size_t(std::min(size, maxBytes)));
    char buffer[65536];
    for (;;) {
        // One byte past the limit tells a file that grew while it was read.
        const std::uintmax_t room = maxBytes - data.size() + (whole ? 1 : 0);
        if (room == 0)
            break;
        const ssize_t n = ::read(file.fd, buffer, size_t(std::min<std::uintmax_t>(sizeof buffer, room)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refuse(why, std::strerror(errno));
        if (n == 0)
            break;
        data.append(buffer, size_t(n));
        if (data.size() > maxBytes)
            return refuse(why, "larger than " + std::to_string(maxBytes) + " bytes");
    }
    if (why)
        why->clear();
    return data;
}

} // namespace

std::optional<std::string> read(const std::filesystem::path& path, std::uintmax_t maxBytes, std::string* why,
                                Links links)
{
    return readUpTo(path, maxBytes, true, why, links);
}

std::optional<std::string> readHead(const std::filesystem::path& path, std::uintmax_t maxBytes, std::string* why,
                                    Links links)
{
    return readUpTo(path, maxBytes, false, why, links);
}

} // namespace velmo::engine::regularFile
