/*
 * Decides from the arguments and the environment whether the process ends at once with a text and
 * a status, or goes on. One table of flags serves both sides: early() looks arguments up in it,
 * and helpText() prints it, so a new row is accepted and listed together. early() first walks the
 * arguments, then tests the replay file, then the display, and the first problem met is the
 * answer. Nothing is printed until the caller passes that answer to print().
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::CommandLine {

namespace {

// One row of the flag table. A non-null value makes early() take the following argument as well,
// and is also the placeholder shown in the help text.
struct Flag {
    const char* name;
    const char* value;  // nullptr for a presence flag
    const char* help;
    const char* shortName = nullptr;
    bool developer = false;  // for scripts, tests and screenshots: listed apart
};

constexpr bool dev = true;

// The launch flags, in the order they are listed: the user's, then the developer's.
constexpr std::array flags{
    Flag{"--mode", "inperson|remote", "remember the meeting mode for this and later launches"},
    Flag{"--listen", nullptr, "start a meeting at launch"},
    Flag{"--ask", "TEXT", "ask a question at launch"},
    Flag{"--meetings-dir", "DIR", "keep saved meetings in DIR (voices go to DIR/../people)"},
    Flag{"--people-dir", "DIR", "keep remembered voices in DIR"},
    Flag{"--reduce-motion", nullptr, "reduce motion as if the desktop asked for it"},
    Flag{"--help", nullptr, "print this help and exit", "-h"},
    Flag{"--version", nullptr, "print the version and exit"},
    Flag{"--replay", "FILE", "replay a 16 kHz mono WAV file as the sound of a meeting", nullptr, dev},
    Flag{"--no-source", nullptr, "behave as if no source could be searched", nullptr, dev},
    Flag{"--debug-control", nullptr, "listen for debug commands", nullptr, dev},
    Flag{"--debug-channel", "NAME", "with --debug-control: listen on the channel NAME", nullptr, dev},
    Flag{"--hold-ms", "MS", "wait MS milliseconds at each hold point of a live meeting", nullptr, dev},
    Flag{"--ostrel-fail", nullptr, "ask the engine to fail its AI calls", nullptr, dev},
    Flag{"--dump-audio", "FILE", "append the raw meeting audio to FILE", nullptr, dev},
    Flag{"--allow-capture", nullptr, "accepted; windows cannot be hidden from screen capture here", nullptr, dev},
    Flag{"--export-eyes", "DIR", "export the eyes images to DIR and quit", nullptr, dev},
    Flag{"--export-brand", "DIR", "export the brand images to DIR and quit", nullptr, dev},
};

// The values a value flag accepts, where they are few.
constexpr std::array modeValues{"inperson", "remote"};

constexpr const char* tryHelp = "Try 'velmo --help' for more information.\n";

// Matches whole names only, so neither a shortened name nor "--mode=remote" is found. The pointer
// leads into the constant table and stays valid as long as the process runs.
const Flag* find(const std::string& argument) {
    for (const Flag& f : flags)
        if (argument == f.name || (f.shortName && argument == f.shortName))
            return &f;
    return nullptr;
}

// Status 2 marks a wrong command line, as the help text promises; status 1 is kept for a launch
// that could not run.
Answer usage(const std::string& problem) { return Answer{2, {}, "velmo: " + problem + "\n" + tryHelp}; }

// With position 0, rfind compares at the start only and does not search the rest of the text.
bool startsWith(const std::string& text, const char* head) { return text.rfind(head, 0) == 0; }

// A velmo: address as a browser hands it over: the scheme, then URL characters only.
bool isVelmoAddress(const std::string& text) {
    // The scheme may be in upper or lower case, and "velmo:" alone, exactly six characters, is
    // accepted.
    if (text.size() < 6 || strncasecmp(text.c_str(), "velmo:", 6) != 0)
        return false;
    for (size_t i = 6; i < text.size(); ++i) {
        // As a signed char, a byte from 0x80 up would be negative and fall under the control
        // character test; unsigned, such bytes pass.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c <= ' ' || c == 0x7f)
            return false;
        // A percent sign needs two hex digits after it: "velmo:a%20" passes, while in "velmo:a%2"
        // the sign is at 7 and 7 + 2 reaches the size 9, so it is refused before reading past the
        // end.
        if (c == '%' && (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
                         !std::isxdigit(static_cast<unsigned char>(text[i + 2]))))
            return false;
    }
    return true;
}

// Platforms that draw without a desktop session.
bool needsNoDisplay(const std::string& platform) {
    // The last three match by prefix because Qt allows options after the name, as in
    // "vnc:size=800x600".
    return platform == "offscreen" || platform == "minimal" || startsWith(platform, "vnc") ||
           startsWith(platform, "eglfs") || startsWith(platform, "linuxfb");
}

// Why a replay file cannot be replayed, or nothing when it can be read as a WAV file.
std::optional<std::string> unreadableWav(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe; the file
    // type test below then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::string(std::strerror(errno));
    struct stat st {};
    std::optional<std::string> problem;
    // Holds "RIFF", four size bytes and "WAVE". Only this head is tested, so the sample rate and
    // channel count are not checked here.
    char head[12] = {};
    if (::fstat(fd, &st) != 0)
        problem = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        problem = std::strerror(EISDIR);
    else if (!S_ISREG(st.st_mode))
        problem = "not a regular file";
    else if (::read(fd, head, sizeof head) != ssize_t(sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
             std::memcmp(head + 8, "WAVE", 4) != 0)
        problem = "not a WAV file";
    ::close(fd);
    // The message was copied into a string before close(), which could have changed errno.
    return problem;
}

}  // namespace

Environment processEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        // The value is copied because a later change of the environment may invalidate getenv's
        // pointer. A variable set to nothing gives an empty string, not nullopt.
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
}

std::string helpText() {
    std::string text =
        "Velmo listens to your meetings, answers the questions asked in them from your sources, and keeps the notes.\n"
        "\n"
        "Usage: velmo [FLAG]... [velmo:ADDRESS]\n"
        "\n"
        "Flags:\n";
    auto list = [&text](bool developer) {
        for (const Flag& f : flags) {
            if (f.developer != developer)
                continue;
            std::string head = f.shortName ? std::string(f.shortName) + ", " + f.name : std::string(f.name);
            if (f.value)
                head += std::string(" ") + f.value;
            // Pads to 30 columns, so "-h, --help" with its 10 characters gets 20 spaces. A longer
            // head still gets one space before its help.
            head.resize(std::max<size_t>(head.size() + 1, 30), ' ');
            text += "  " + head + f.help + "\n";
        }
    };
    list(false);
    text += "\nDeveloper flags (for scripts, tests and screenshots):\n";
    list(true);
    text +=
        "\n"
        "A launch without flags, or with only velmo: addresses, hands over to a Velmo that already runs.\n"
        "Velmo's settings in the environment (every VELMO_ variable below) are read only when Velmo\n"
        "starts: such a launch that carries one with another value than the running Velmo's names it as\n"
        "not applied and exits with status 1; quit Velmo first to apply them.\n"
        "A launch with other flags runs beside it, but only with folders of its own (--meetings-dir and\n"
        "VELMO_ROOT): it exits with status 1 when the running Velmo holds them.\n"
        "\n"
        "Hot keys, while Velmo runs:\n"
        "  Ctrl+Alt+Super+M              start or stop a meeting\n"
        "  Ctrl+Alt+Super+A              ask a question\n"
        "  Ctrl+Alt+Super+T              open the main window\n"
        "\n"
        "Environment:\n"
        "  XDG_DATA_HOME                 meetings, voices and models in $XDG_DATA_HOME/Velmo (~/.local/share/Velmo)\n"
        "  XDG_CONFIG_HOME               settings in $XDG_CONFIG_HOME/velmo/defaults.json (~/.config/velmo)\n"
        "  XDG_STATE_HOME                logs in $XDG_STATE_HOME/velmo (~/.local/state/velmo)\n"
        "  VELMO_ROOT                    the search engine's data folder\n"
        "  VELMO_ENGINE_BIN              the velmo-engine program; else velmo-engine beside the application:\n"
        "                                <prefix>/libexec/velmo when installed, the build's bin folder otherwise\n"
        "  VELMO_<NAME>_URL              the address of an outside service, e.g. VELMO_RELAY_URL;\n"
        "                                VELMO_UPDATE_FEED_URL the update feed\n"
        "  VELMO_OPENROUTER_DIRECT_URL   the OpenAI-compatible service the AI key is used with\n"
        "  VELMO_STT_MODEL, VELMO_ANSWER_MODEL  its transcription and answer models\n"
        "  VELMO_MODEL_DIR               the search model's folder (else models/ in the data folder)\n"
        "  QT_QPA_PLATFORM               the display platform (xcb unless set)\n"
        "  DISPLAY, WAYLAND_DISPLAY      the desktop session to show windows on\n"
        "\n"
        "Logs: app.log and engine.log in $XDG_STATE_HOME/velmo (~/.local/state/velmo).\n"
        "Exit status: 0 when done, 1 when Velmo could not run or a handed-over launch's settings were\n"
        "not applied, 2 for a wrong command line.\n";
    return text;
}

std::optional<Answer> early(const std::vector<std::string>& arguments, const Environment& env,
                            const std::string& version) {
    // The file is tested only after the loop, so a usage error or "--help" further right still
    // wins over an unreadable file.
    std::optional<std::string> replay;
    // Left to right, as GNU programs read them: what comes first decides.
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        const Flag* f = find(a);
        // The order matters: the "--" test has to come before the single dash one, which would
        // report "--foo" as option '-'. A lone "-" or an empty argument ends as an extra operand.
        if (!f) {
            if (isVelmoAddress(a))
                continue;
            if (startsWith(a, "--"))
                return usage("unrecognized option '" + a + "'");
            if (a.size() > 1 && a[0] == '-')
                return usage(std::string("invalid option -- '") + a[1] + "'");
            return usage("extra operand '" + a + "'");
        }
        // Compares the table's name, not the argument, so "-h" is answered too.
        if (std::string(f->name) == "--help")
            return Answer{0, helpText(), {}};
        if (std::string(f->name) == "--version")
            return Answer{0, "Velmo " + version + "\n", {}};
        if (!f->value)
            continue;
        if (i + 1 >= arguments.size())
            return usage("option '" + a + "' requires an argument");
        // Taking the value moves the index past it, so it is never looked up as a flag: "--ask
        // --help" asks the question "--help".
        const std::string& value = arguments[++i];
        if (a == "--mode" && std::find(modeValues.begin(), modeValues.end(), value) == modeValues.end())
            return usage("invalid argument '" + value + "' for '--mode' (valid arguments: 'inperson', 'remote')");
        if (a == "--replay" && !replay)
            replay = value;
    }
    if (replay) {
        if (auto problem = unreadableWav(*replay))
            return Answer{1, {}, "velmo: cannot read '" + *replay + "': " + *problem + "\n"};
    }
    // An unset platform becomes an empty string, which matches no platform below and so ends at
    // the DISPLAY test.
    const std::string platform = env("QT_QPA_PLATFORM").value_or(std::string());
    if (needsNoDisplay(platform))
        return std::nullopt;
    // The application runs on X11 (XWayland under Wayland) unless told otherwise.
    if (startsWith(platform, "wayland")) {
        // An empty variable counts as unset, here and for DISPLAY.
        if (env("WAYLAND_DISPLAY").value_or(std::string()).empty())
            return Answer{1, {}, "Velmo needs an X11 or Wayland desktop session (WAYLAND_DISPLAY is not set)\n"};
        return std::nullopt;
    }
    if (env("DISPLAY").value_or(std::string()).empty())
        return Answer{1, {}, "Velmo needs an X11 or Wayland desktop session (DISPLAY is not set)\n"};
    return std::nullopt;
}

void print(const Answer& answer) {
    // fputs adds no newline, so each text has to bring its own.
    std::fputs(answer.out.c_str(), stdout);
    std::fputs(answer.err.c_str(), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
}

}  // namespace velmo::CommandLine
