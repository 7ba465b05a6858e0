/*
 * Answers launch questions from the argument list alone, keeping no state. Readers of a flag's
 * value share one lookup, then apply their own check or fallback; the main-window decision
 * searches the list itself.
 */
#include "app/LaunchFlags.h"

#include <QDir>
#include <QFileInfo>

namespace velmo {

namespace LaunchFlags {

std::optional<QString> argument(const QStringList& arguments, const QString& flag) {
    const qsizetype at = arguments.indexOf(flag);
    // A flag in last place has no value and reads as absent; a later duplicate is not tried.
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(at + 1);
}

bool present(const QStringList& arguments, const QString& flag) { return arguments.contains(flag); }

std::optional<QString> mode(const QStringList& arguments) {
    auto value = argument(arguments, QStringLiteral("--mode"));
    if (value && (*value == QLatin1String("inperson") || *value == QLatin1String("remote")))
        return value;
    return std::nullopt;
}

int holdMs(const QStringList& arguments) {
    auto value = argument(arguments, QStringLiteral("--hold-ms"));
    if (!value)
        return 0;
    bool ok = false;
    const int ms = value->toInt(&ok);
    // "250" gives 250, while "0", "-5", "2s" and a number too large for int give 0.
    return ok && ms >= 1 ? ms : 0;
}

QString meetingsDir(const QStringList& arguments) {
    return argument(arguments, QStringLiteral("--meetings-dir")).value_or(QString());
}

QString peopleDir(const QStringList& arguments) {
    if (auto people = argument(arguments, QStringLiteral("--people-dir")))
        return *people;
    const QString meetings = meetingsDir(arguments);
    if (meetings.isEmpty())
        return {};
    // Cleaning first drops a trailing slash: "/data/meetings/" has the parent "/data", where
    // path() would otherwise return "/data/meetings".
    QString parent = QFileInfo(QDir::cleanPath(meetings)).path();
    // With the parent "/", the joined "//people" is cleaned to "/people".
    return QDir::cleanPath(parent + QStringLiteral("/people"));
}

}  // namespace LaunchFlags

namespace LaunchWindow {

bool showsMain(const QStringList& arguments, bool loginItem) {
    if (loginItem)
        return false;
    for (const char* flag : {"--debug-control", "--ask", "--replay", "--listen", "--export-eyes", "--export-brand"})
        if (arguments.contains(QLatin1String(flag)))
            return false;
    return true;
}

}  // namespace LaunchWindow

}  // namespace velmo
