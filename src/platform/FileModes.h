#pragma once
// What the application and its engine keep (meetings, recordings, the search index, logs,
// settings) is for the user alone: files 0600 in folders 0700, whatever umask the session
// hands down, and folders left open by an earlier version are closed at launch.
#include <QStringList>
#include <optional>
#include <sys/types.h>

namespace velmo::FileModes {

// From here on every file and folder this process creates is for the user alone: the umask
// becomes 077. The session's own mask is kept for the programs started on the user's behalf
// (DetachedProgram).
void restrictProcess();
// The file mode mask the session handed down, when restrictProcess() replaced it.
std::optional<mode_t> sessionMask();

// A document the user saves to share (an exported meeting) is not Velmo's own data: a
// file that `path` names and that this process has just created takes the mode the
// session's mask gives a new file, as the user's other programs would. Nothing changes
// while the process keeps the session's mask.
void shareWithSession(const QString& path);

// Whether `name` in the open folder `folder` (or a path from it; AT_FDCWD for the working
// folder's) is a file as Velmo makes its own: a regular file (not followed through a link)
// of this process's user, readable by that user alone (0600), with one name. A file made by
// hand (a copy, a link, a hard link, another account's file) is none, whatever its name.
bool isOwnFile(int folder, const QString& name);

// Each of `folders` that exists and is a folder becomes 0700 when it lets anyone else in;
// missing ones are left missing. Failures are logged, never thrown.
void tighten(const QStringList& folders);

}  // namespace velmo::FileModes
