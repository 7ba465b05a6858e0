#pragma once
// The velmo: scheme belongs to this program. An installed Velmo ships
// "ai.velmo.Velmo.desktop" under its prefix's share/applications, naming the scheme, and
// "ai.velmo.Velmo.service" under share/dbus-1/services; the user's mimeapps.list then only
// makes the entry the scheme's default. The entry is D-Bus activatable: a desktop that
// honours that starts Velmo by its bus name and hands it the sign-in callback over
// org.freedesktop.Application, never on a command line; one that does not runs
// `velmo <address>`, which passes the address on to the running instance.
// A Velmo run from its build tree has neither file: it writes the same entry, under the
// same id, into the user's applications folder and a user service file naming the build's
// program, so the callback takes the same road. Both are written at launch when missing or
// stale (the program moved), and left alone otherwise, by the file writer: a slow disk holds
// its thread, never the launch. An installed Velmo takes back what a build run wrote there,
// which would hide its own entry and service.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "platform/FileWriter.h"

namespace velmo::SchemeHandler {

// The entry's id, the same as the bus name's, which is what makes it activatable.
inline const QString entryName = QStringLiteral("ai.velmo.Velmo.desktop");
inline const QString serviceFileName = QStringLiteral("ai.velmo.Velmo.service");
// The entry earlier build runs wrote, under an id no bus name matches.
inline const QString oldEntryName = QStringLiteral("velmo.desktop");
inline const QString iconName = QStringLiteral("ai.velmo.Velmo");
inline const QString mimeType = QStringLiteral("x-scheme-handler/velmo");
inline const QString comment = QStringLiteral("회의 중에 나온 질문에 팀의 자료로 답해 드려요");

// The desktop entry that runs `program` with the address, showing `icon` (a path or a
// theme name), activatable over D-Bus.
QString entry(const QString& program, const QString& icon);
// The session bus's service file that starts `program` for the bus name.
QString service(const QString& program);
// `program` as a service file's Exec writes it: single-quoted (the bus splits that line
// the way a shell would) when it holds anything but plain path characters.
QString serviceExecArgument(const QString& program);
// Whether `text` is an entry or service file a build run of Velmo wrote (and Velmo may
// therefore replace or remove), as opposed to one the user wrote or copied.
bool isBuildEntry(const QString& text);
bool isBuildService(const QString& text);
// `program` as the Exec key writes it: quoted when it holds a character the desktop entry
// format reserves.
QString execArgument(const QString& program);
// The data folders of the prefix `program` lives under: <prefix>/share, for a program in
// <prefix>/bin or in a private folder of the prefix (<prefix>/lib/velmo, libexec/velmo).
QStringList dataDirsOf(const QString& program);
// The installed entry in one of `dataDirs` (their applications folder), when there is one.
std::optional<QString> installedEntry(const QStringList& dataDirs);
// The icon for the entry: the icon file in one of `dataDirs` (a build tree's own), else the
// theme name.
QString iconFor(const QStringList& dataDirs);
// `list` (a mimeapps.list, possibly empty) with the scheme's default set to `handler`;
// every other line kept as it was.
QString withDefault(const QString& list, const QString& handler = entryName);

// Writes the entry into `applications` and the service file into `services` (unless
// `dataDirs`, the data folders of `program`'s prefix, hold the installed entry: then a
// build run's files there are removed) and the default into `mimeApps`, each when missing
// or different; an earlier build run's "velmo.desktop" is removed. The files are read and
// removed at once and written by `writer`, in that order (the service before the entry
// naming it). Returns whether anything was removed or handed to the writer; failures are
// logged. `servicesChanged` is called once the services folder changed: at once when a
// build run's service file was removed, or when the service file written is on the disk.
bool install(const QString& program, const QString& applications, const QString& services, const QString& mimeApps,
             const QStringList& dataDirs, FileWriter& writer = FileWriter::shared(),
             std::function<void()> servicesChanged = {});
// The same for this process, in the user's own folders, with its prefix's data folders;
// once a service file is written, the session bus is asked to read its folders again.
bool install();

}  // namespace velmo::SchemeHandler
