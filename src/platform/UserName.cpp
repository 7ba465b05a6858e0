/*
 * Looks up the password entry of the process's real user id and turns its two text fields into a
 * display name, with the USER environment variable as the answer when the lookup fails.
 */
#include "platform/UserName.h"

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace velmo::UserName {

QString fromPasswordEntry(const QString& gecos, const QString& login) {
    // "Jane Doe,Room 4" gives "Jane Doe"; ",,," or only blanks before the comma give the login.
    const QString name = gecos.section(QLatin1Char(','), 0, 0).trimmed();
    return name.isEmpty() ? login : name;
}

QString fullName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // The entry's strings point into this buffer, so it must live until they are converted.
    // sysconf gives -1 when there is no fixed limit.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A user with no entry is not an error: the call returns 0 and leaves `found` null, so both
    // are tested.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return qEnvironmentVariable("USER");
    return fromPasswordEntry(QString::fromLocal8Bit(found->pw_gecos ? found->pw_gecos : ""),
                             QString::fromLocal8Bit(found->pw_name ? found->pw_name : ""));
}

}  // namespace velmo::UserName
