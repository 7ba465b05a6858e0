// The `velmo` program: a small launcher that answers the command line ("--help",
// "--version", wrong options, an unreadable replay file) without loading the toolkit and
// its two hundred libraries, then becomes the application in the same process (same id,
// same standard streams, same arguments). The application is an internal program: beside
// the launcher in a build tree, else <prefix>/libexec/velmo/velmo-app, off the command path.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/CommandLine.h"
#include "platform/BuildInfo.h"

namespace {

// The folder of this program, from the kernel's record of what was run.
std::string ownFolder() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    const std::string self(path, size_t(n));
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string() : self.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (auto answer = velmo::CommandLine::early(arguments, velmo::CommandLine::processEnvironment(), VELMO_VERSION)) {
        velmo::CommandLine::print(*answer);
        return answer->status;
    }
    const std::string own = ownFolder();
    std::string app = own + "/velmo-app";
    if (::access(app.c_str(), X_OK) != 0)
        app = own + "/../libexec/velmo/velmo-app";
    // argv[0] stays as given: the application's name on the desktop comes from it.
    ::execv(app.c_str(), argv);
    std::fprintf(stderr, "velmo: cannot start %s: %s\n", app.c_str(), std::strerror(errno));
    return 1;
}
