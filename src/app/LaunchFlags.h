#pragma once
// Launch flags: exact, case-sensitive process arguments. A presence flag is set when any
// argument equals it; a value flag takes the argument right after its first occurrence
// (used unchanged, even when it looks like a flag); no "--flag=value" form.
#include <QStringList>
#include <optional>

namespace velmo {

namespace LaunchFlags {

std::optional<QString> argument(const QStringList& arguments, const QString& flag);
bool present(const QStringList& arguments, const QString& flag);

// "--mode" when it is exactly "inperson" or "remote".
std::optional<QString> mode(const QStringList& arguments);
// "--hold-ms": a positive whole number of milliseconds, else no wait (0).
int holdMs(const QStringList& arguments);
// "--meetings-dir" / "--people-dir": the people folder is "people" beside the meetings
// folder unless given; empty when neither flag is given.
QString meetingsDir(const QStringList& arguments);
QString peopleDir(const QStringList& arguments);

}  // namespace LaunchFlags

namespace LaunchWindow {
// Whether the launch may show the main window: never for a login-item launch, nor
// when a scripted flag is present (values included in the search).
bool showsMain(const QStringList& arguments, bool loginItem);
}  // namespace LaunchWindow

}  // namespace velmo
