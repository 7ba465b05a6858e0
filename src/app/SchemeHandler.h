#pragma once
// The velmo: scheme belongs to this program: the browser hands the sign-in callback to
// `velmo <address>`, which passes it on to the running instance. The desktop entry
// "velmo.desktop" in the user's applications folder names the program and the scheme, and
// the user's mimeapps.list makes it the scheme's default handler. Both are written at
// launch when missing or stale (the program moved), and left alone otherwise.
#include <QString>

namespace velmo::SchemeHandler {

inline const QString entryName = QStringLiteral("velmo.desktop");
inline const QString mimeType = QStringLiteral("x-scheme-handler/velmo");

// The desktop entry that runs `program` with the address.
QString entry(const QString& program);
// `program` as the Exec key writes it: quoted when it holds a character the desktop entry
// format reserves.
QString execArgument(const QString& program);
// `list` (a mimeapps.list, possibly empty) with the scheme's default set to the entry;
// every other line kept as it was.
QString withDefault(const QString& list);

// Writes the entry into `applications` and the default into `mimeApps` when either is
// missing or different. Returns whether anything was written; failures are logged.
bool install(const QString& program, const QString& applications, const QString& mimeApps);
// The same for this process, in the user's own folders.
bool install();

}  // namespace velmo::SchemeHandler
