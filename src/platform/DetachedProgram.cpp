/*
 * Starts a program that outlives its caller, going through a shell only when a file mode mask has
 * to be set first.
 */
#include "platform/DetachedProgram.h"

#include <QProcess>
#include <QStandardPaths>

#include "platform/FileModes.h"

namespace velmo::DetachedProgram {

QStringList maskedArguments(mode_t mask, const QString& program, const QStringList& arguments) {
    // For mask 077 the script reads umask 0077 && exec "$0" "$@". The program and its arguments
    // follow as separate words, so the shell never parses their spaces or quotes.
    const QString script = QStringLiteral("umask %1 && exec \"$0\" \"$@\"").arg(uint(mask & 0777), 4, 8, QLatin1Char('0'));
    return QStringList{QStringLiteral("-c"), script, program} + arguments;
}

bool start(const QString& program, const QStringList& arguments, std::optional<mode_t> mask) {
    // A program that is not there fails here, not later inside the shell.
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return false;
    if (!mask)
        mask = FileModes::sessionMask();
    if (!mask)
        return QProcess::startDetached(path, arguments);
    return QProcess::startDetached(QStringLiteral("/bin/sh"), maskedArguments(*mask, path, arguments));
}

}  // namespace velmo::DetachedProgram
