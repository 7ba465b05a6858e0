#pragma once
// The velmo: scheme belongs to this program: the browser hands the sign-in callback to
// `velmo <address>`, which passes it on to the running instance. An installed Velmo ships
// "ai.velmo.Velmo.desktop" under its prefix's share/applications, naming the scheme; the
// user's mimeapps.list then only makes it the scheme's default. A Velmo run from its build
// tree has no such entry: it writes "velmo.desktop" into the user's applications folder,
// naming the program and the scheme. Both are written at launch when missing or stale (the
// program moved), and left alone otherwise.
#include <QString>
#include <QStringList>
#include <optional>

namespace velmo::SchemeHandler {

inline const QString entryName = QStringLiteral("velmo.desktop");
inline const QString installedEntryName = QStringLiteral("ai.velmo.Velmo.desktop");
inline const QString iconName = QStringLiteral("ai.velmo.Velmo");
inline const QString mimeType = QStringLiteral("x-scheme-handler/velmo");
inline const QString comment = QStringLiteral("회의 중에 나온 질문에 팀의 자료로 답해 드려요");

// The desktop entry that runs `program` with the address, showing `icon` (a path or a
// theme name).
QString entry(const QString& program, const QString& icon);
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

// Writes the entry into `applications` (unless `dataDirs`, the data folders of `program`'s
// prefix, hold the installed one) and the default into `mimeApps` when either is missing
// or different. Returns whether anything was written; failures are logged.
bool install(const QString& program, const QString& applications, const QString& mimeApps,
             const QStringList& dataDirs);
// The same for this process, in the user's own folders, with its prefix's data folders.
bool install();

}  // namespace velmo::SchemeHandler
