#pragma once
// What the command line settles before anything starts: "--help" and "--version" are
// answered, a wrong option or value is refused the GNU way (exit 2, the reason and a
// pointer to "--help" on standard error), a replay file that cannot be read is refused,
// and a session without a display gets one clear line instead of the toolkit's abort.
// The same rule holds whether or not another Velmo runs.
//
// Plain C++ on purpose: the small `velmo` launcher answers from here without loading
// the toolkit, so "--help" and "--version" take no longer than starting a tiny program.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmo::CommandLine {

struct Answer {
    int status = 0;
    std::string out;  // for standard output
    std::string err;  // for standard error
    bool operator==(const Answer&) const = default;
};

// Reads one environment variable; nothing when it is not set.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;
// The process's own environment.
Environment processEnvironment();

// The answer that ends the process before it starts, or none to run. `arguments` leave
// out the program itself; `version` is the application's version.
std::optional<Answer> early(const std::vector<std::string>& arguments, const Environment& env,
                            const std::string& version);

// The description, every launch flag with one line on what it does, the hot keys, the
// environment variables the application reads and where its logs go.
std::string helpText();

// Prints the answer's texts to standard output and standard error.
void print(const Answer& answer);

}  // namespace velmo::CommandLine
