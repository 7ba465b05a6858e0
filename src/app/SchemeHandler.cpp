/*
 * Makes this program the desktop's handler for the links of its scheme, by way of a desktop entry,
 * a D-Bus service file and a line in the user's mimeapps list. The short install() gathers the
 * real paths and calls the long one, which either writes the entry and service or, beside an
 * installed Velmo, removes what a build run left. The text functions compute the whole wanted
 * content, and a file is handed to the FileWriter only when its present text differs. Writes
 * report back through callbacks, so the result of install() says that something was changed or
 * handed over, not that each write succeeded.
 */
#include "app/SchemeHandler.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "platform/BoundedFile.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/SingleInstance.h"

namespace velmo::SchemeHandler {

namespace {

// Both files are small; anything bigger, or not a regular file, is not ours to rewrite.
constexpr qint64 maxFileBytes = 1024 * 1024;

// A read that yields no bytes counts as empty text, so a file that does not exist yet differs from
// any wanted content and gets written.
QString readText(const QString& path) {
    return QString::fromUtf8(BoundedFile::read(path, maxFileBytes).value_or(QByteArray()));
}

}  // namespace

// Quotes a path for the Exec key in two layers, and the order matters: first the quoting of the
// argument, then the escapes of the file's strings. /opt/My App/velmo only gains quotes; /opt/a$b
// becomes "/opt/a\$b" and is written as "/opt/a\\$b". Reading the entry undoes the layers in
// reverse.
QString execArgument(const QString& program) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = false;
    for (const QChar c : program)
        quote = quote || reserved.contains(c);
    if (!quote)
        return program;
    QString out = QStringLiteral("\"");
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    out += QLatin1Char('"');
    // The entry's own string escapes: a backslash is written twice.
    return out.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
}

// arg() replaces only markers with digits, so %u stays in the text; the desktop puts the link
// there when it starts the program.
QString entry(const QString& program, const QString& icon) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Velmo\n"
                          "Comment=%1\n"
                          "Icon=%2\n"
                          "Exec=%3 %u\n"
                          "DBusActivatable=true\n"
                          "MimeType=%4;\n"
                          "Terminal=false\n")
        .arg(comment, icon, execArgument(program), mimeType);
}

// The bus splits Exec in the manner of a shell, so its quoting differs from execArgument()'s. An
// empty program is not plain and becomes '', which keeps it an argument.
QString serviceExecArgument(const QString& program) {
    bool plain = !program.isEmpty();
    for (const QChar c : program)
        plain = plain && (c.isLetterOrNumber() || QStringLiteral("/._-+,:@%").contains(c));
    if (plain)
        return program;
    QString out = program;
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped one and opens it again: it's becomes 'it'\''s'.
    out.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

QString service(const QString& program) {
    return QStringLiteral("[D-BUS Service]\n"
                          "Name=%1\n"
                          "Exec=%2\n")
        .arg(SingleInstance::serviceName, serviceExecArgument(program));
}

// Compares only lines that do not depend on where the program lies. Exec and Icon are left out, so
// an entry written by a build in another folder is still recognised. Changing these lines in
// entry() means changing them here, or such files are no longer removed.
bool isBuildEntry(const QString& text) {
    return text.startsWith(QStringLiteral("[Desktop Entry]\n")) && text.contains(QStringLiteral("\nName=Velmo\n")) &&
           text.contains(QStringLiteral("\nComment=") + comment + QLatin1Char('\n')) &&
           text.contains(QStringLiteral("\nMimeType=") + mimeType + QStringLiteral(";\n"));
}

// Stops at "Exec=" so that a service file naming another build's program matches as well.
bool isBuildService(const QString& text) {
    return text.startsWith(QStringLiteral("[D-BUS Service]\nName=") + SingleInstance::serviceName + QStringLiteral("\nExec="));
}

// /usr/bin/velmo gives /usr/share. A program in a folder named velmo gets a second candidate:
// /usr/lib/velmo/velmo gives /usr/lib/share, then /usr/share. The order counts, because
// installedEntry() and iconFor() take the first hit.
QStringList dataDirsOf(const QString& program) {
    const QDir folder = QFileInfo(program).absoluteDir();
    QStringList dirs{QDir::cleanPath(folder.filePath(QStringLiteral("../share")))};
    if (folder.dirName() == QStringLiteral("velmo"))
        dirs << QDir::cleanPath(folder.filePath(QStringLiteral("../../share")));
    return dirs;
}

std::optional<QString> installedEntry(const QStringList& dataDirs) {
    for (const QString& dir : dataDirs) {
        const QString path = QDir(dir).filePath(QStringLiteral("applications/") + entryName);
        if (QFileInfo(path).isFile())
            return path;
    }
    return std::nullopt;
}

QString iconFor(const QStringList& dataDirs) {
    for (const QString& dir : dataDirs) {
        const QString path =
            QDir(dir).filePath(QStringLiteral("icons/hicolor/256x256/apps/") + iconName + QStringLiteral(".png"));
        if (QFileInfo(path).isFile())
            return path;
    }
    // Without a file the bare name is left for the desktop to look up in its icon themes; Icon
    // takes either form.
    return iconName;
}

// Returns the list with this handler as the scheme's default and the other lines in their order.
// The line is replaced where the key exists, added to the section where it does not, and put in a
// new section at the end when there is none. A list that already has the line and ends with a
// newline comes back unchanged, which lets writeWhenDifferent() skip the write.
QString withDefault(const QString& list, const QString& handler) {
    const QString section = QStringLiteral("[Default Applications]");
    const QString line = mimeType + QLatin1Char('=') + handler;
    QStringList lines = list.split(QLatin1Char('\n'));
    // The closing newline leaves an empty last piece; kept, it would add a blank line on each
    // rewrite. An empty list also splits into one empty piece, so lines ends up empty and no blank
    // line precedes the new section.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    qsizetype start = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed() == section) {
            start = i;
            break;
        }
    }
    if (start < 0) {
        if (!lines.isEmpty())
            lines << QString();
        lines << section << line;
        return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    // One past the section's last line: the next header, or the end of the file. The same key in
    // another section, such as one for added associations, is therefore left alone.
    qsizetype end = start + 1;
    while (end < lines.size() && !lines[end].trimmed().startsWith(QLatin1Char('[')))
        ++end;
    for (qsizetype i = start + 1; i < end; ++i) {
        // Trimmed, so a line with spaces around the '=' is found as well and no second one is
        // added for the same key.
        if (lines[i].section(QLatin1Char('='), 0, 0).trimmed() == mimeType) {
            lines[i] = line;
            return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
        }
    }
    // After the section's last entry, before any blank lines that end it.
    qsizetype at = end;
    // Stopping at start + 1 keeps the line below its header even in an empty section. With the
    // header at 0, an entry at 1, a blank at 2 and the next header at 3, at goes from 3 to 2 and
    // the blank still parts the sections.
    while (at > start + 1 && lines[at - 1].trimmed().isEmpty())
        --at;
    lines.insert(at, line);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

namespace {

// Removes `path` when a build run wrote it; true when it did.
bool removeBuildFile(const QString& path, bool (*ours)(const QString&)) {
    // A file of the same name that the user or another program wrote fails the test and stays.
    if (!QFileInfo(path).isFile() || !ours(readText(path)))
        return false;
    // The exception ends install()'s remaining steps, so the default is not changed after a failed
    // removal.
    if (!QFile::remove(path))
        throw PlatformError(EACCES, QStringLiteral("could not remove ") + path);
    return true;
}

void failed(const QString& reason) { Log::info(QStringLiteral("velmo: scheme handler not registered: ") + reason); }

// Hands `wanted` to the writer for `path` unless it is there already; true when it did.
bool writeWhenDifferent(FileWriter& writer, const QString& path, const QString& wanted,
                        std::function<void()> written = {}) {
    // When the text is the same, `written` is not called either: an unchanged service file needs
    // no reload of the bus.
    if (readText(path) == wanted)
        return false;
    // The result of the write is known only in this callback, so the true returned below means
    // handed over.
    writer.write(path, wanted.toUtf8(), BoundedFile::Links::follow, &writer,
                 [written = std::move(written)](const FileWriter::Outcome& outcome) {
                     if (!outcome.written())
                         failed(outcome.reason);
                     else if (written)
                         written();
                 });
    return true;
}

}  // namespace

bool install(const QString& program, const QString& applications, const QString& services, const QString& mimeApps,
             const QStringList& dataDirs, FileWriter& writer, std::function<void()> servicesChanged) {
    bool wrote = false;
    // An installed Velmo's own entry and service already name the scheme and the program:
    // only the default points at the entry, and what a build run left in the user's
    // folders (which would take their place) goes.
    const bool installed = installedEntry(dataDirs).has_value();
    const QString entryPath = QDir(applications).filePath(entryName);
    const QString servicePath = QDir(services).filePath(serviceFileName);
    try {
        // The call stands left of ||, here and below, so that it runs even when wrote is already
        // true.
        wrote = removeBuildFile(QDir(applications).filePath(oldEntryName), isBuildEntry) || wrote;
        if (installed) {
            wrote = removeBuildFile(entryPath, isBuildEntry) || wrote;
            // A removal is done at once, so the bus is told here; a write tells it from the
            // writer's callback, once the file is in place.
            if (removeBuildFile(servicePath, isBuildService)) {
                wrote = true;
                if (servicesChanged)
                    servicesChanged();
            }
        } else {
            // The service first: an entry that is activatable before its service exists
            // would send the desktop to a name nothing can start. The writer keeps the order.
            wrote = writeWhenDifferent(writer, servicePath, service(program), std::move(servicesChanged)) || wrote;
            wrote = writeWhenDifferent(writer, entryPath, entry(program, iconFor(dataDirs))) || wrote;
        }
        const QString list = readText(mimeApps);
        wrote = writeWhenDifferent(writer, mimeApps, withDefault(list, entryName)) || wrote;
    } catch (const PlatformError& e) {
        // Steps already taken stay as they are, and wrote still reports them.
        failed(e.description);
        return wrote;
    }
    if (wrote)
        Log::info(QStringLiteral("velmo: scheme handler registered"));
    return wrote;
}

bool install() {
    // The desktop starts the launcher; the application itself is an internal program.
    const QString program = Paths::launcherProgram(QCoreApplication::applicationDirPath());
    // A bus started before the user's service folder existed does not watch it yet.
    return install(program, Paths::applicationsDir(), Paths::dbusServicesDir(), Paths::mimeAppsList(),
                   dataDirsOf(program), FileWriter::shared(), [] {
                       // Sent without waiting for a reply, so a slow bus does not hold up the
                       // caller. With no session bus there is nothing to reload, and the files
                       // still count.
                       if (QDBusConnection::sessionBus().isConnected())
                           QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
                               QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                               QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig")));
                   });
}

}  // namespace velmo::SchemeHandler
