#include "app/CommandLine.h"

#include <array>

#include "platform/SingleInstance.h"

namespace velmo::CommandLine {

namespace {

struct Flag {
    const char* name;
    const char* value;  // nullptr for a presence flag
    const char* help;
};

// The launch flags, in the order they are listed.
constexpr std::array flags{
    Flag{"--mode", "inperson|remote", "remember the meeting mode for this and later launches"},
    Flag{"--listen", nullptr, "start a meeting at launch"},
    Flag{"--replay", "FILE", "replay a 16 kHz mono WAV file as the sound of a meeting"},
    Flag{"--ask", "TEXT", "ask a question at launch"},
    Flag{"--meetings-dir", "DIR", "keep saved meetings in DIR (voices go to DIR/../people)"},
    Flag{"--people-dir", "DIR", "keep remembered voices in DIR"},
    Flag{"--no-source", nullptr, "behave as if no source could be searched"},
    Flag{"--debug-control", nullptr, "listen for debug commands"},
    Flag{"--debug-channel", "NAME", "with --debug-control: listen on the channel NAME"},
    Flag{"--hold-ms", "MS", "wait MS milliseconds at each hold point of a live meeting"},
    Flag{"--ostrel-fail", nullptr, "ask the engine to fail its AI calls"},
    Flag{"--dump-audio", "FILE", "append the raw meeting audio to FILE"},
    Flag{"--allow-capture", nullptr, "accepted; windows cannot be hidden from screen capture here"},
    Flag{"--reduce-motion", nullptr, "reduce motion as if the desktop asked for it"},
    Flag{"--export-eyes", "DIR", "export the eyes images to DIR and quit"},
    Flag{"--export-brand", "DIR", "export the brand images to DIR and quit"},
    Flag{"--help", nullptr, "print this list and exit"},
    Flag{"--version", nullptr, "print the version and exit"},
};

const Flag* find(const QString& argument) {
    for (const Flag& f : flags)
        if (argument == QLatin1String(f.name))
            return &f;
    return nullptr;
}

// The arguments in flag position (values of value flags skipped).
QStringList flagPositions(const QStringList& arguments) {
    QStringList out;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        out << arguments.at(i);
        if (const Flag* f = find(arguments.at(i)); f && f->value)
            ++i;
    }
    return out;
}

// Platforms that draw without a desktop session.
bool needsNoDisplay(const QString& platform) {
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal") ||
           platform.startsWith(QLatin1String("vnc")) || platform.startsWith(QLatin1String("eglfs")) ||
           platform.startsWith(QLatin1String("linuxfb"));
}

}  // namespace

bool takesValue(const QString& flag) {
    const Flag* f = find(flag);
    return f && f->value;
}

bool isFlag(const QString& argument) { return find(argument) != nullptr; }

QString helpText() {
    QString text = QStringLiteral("Usage: velmo [flags]\n\nFlags:\n");
    for (const Flag& f : flags) {
        QString head = QLatin1String(f.name);
        if (f.value)
            head += QLatin1Char(' ') + QLatin1String(f.value);
        text += QStringLiteral("  ") + head.leftJustified(30) + QLatin1String(f.help) + QLatin1Char('\n');
    }
    return text;
}

QStringList stray(const QStringList& arguments) {
    QStringList out;
    for (const QString& a : flagPositions(arguments))
        if (!isFlag(a) && !SingleInstance::isVelmoAddress(a))
            out << a;
    return out;
}

std::optional<Answer> early(const QStringList& arguments, const QProcessEnvironment& env, const QString& version) {
    const QStringList positions = flagPositions(arguments);
    if (positions.contains(QStringLiteral("--help")))
        return Answer{0, helpText(), {}};
    if (positions.contains(QStringLiteral("--version")))
        return Answer{0, QStringLiteral("Velmo %1\n").arg(version), {}};
    const QString platform = env.value(QStringLiteral("QT_QPA_PLATFORM"));
    if (needsNoDisplay(platform))
        return std::nullopt;
    // The application runs on X11 (XWayland under Wayland) unless told otherwise.
    if (platform.startsWith(QLatin1String("wayland"))) {
        if (env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
            return Answer{1, {}, QStringLiteral("Velmo needs an X11 or Wayland desktop session (WAYLAND_DISPLAY is not set)\n")};
        return std::nullopt;
    }
    if (env.value(QStringLiteral("DISPLAY")).isEmpty())
        return Answer{1, {}, QStringLiteral("Velmo needs an X11 or Wayland desktop session (DISPLAY is not set)\n")};
    return std::nullopt;
}

}  // namespace velmo::CommandLine
