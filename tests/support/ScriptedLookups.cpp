// Name lookups a test scripts, linked into a program built for tests (velmo-app and
// velmo-engine as they are, but for this file): the program's getaddrinfo, which its
// libraries' lookups reach too, stands in for the name server for two kinds of names.
//
// - A name ending in "held.invalid" waits for ever, as a lookup does on a name server
//   that never answers; each such lookup says "lookup held: NAME" on standard error
//   first, so a test knows the program waits on it.
// - A name ending in "unknown.invalid" is not found (EAI_NONAME), as a name no name
//   server knows.
//
// Every other name is looked up as usual. Plain C++: the engine has no Qt.
#include <dlfcn.h>
#include <netdb.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

bool endsWith(const char* text, const char* tail) {
    const size_t n = std::strlen(text);
    const size_t m = std::strlen(tail);
    return n >= m && std::strcmp(text + n - m, tail) == 0;
}

}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result) noexcept {
    using Lookup = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const auto system = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node && endsWith(node, "unknown.invalid"))
        return EAI_NONAME;
    if (node && endsWith(node, "held.invalid")) {
        const std::string line = std::string("lookup held: ") + node + "\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
        for (;;)
            ::pause();
    }
    return system(node, service, hints, result);
}
