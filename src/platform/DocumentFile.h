#pragma once
// A file that is the user's rather than Velmo's own (an exported meeting, the desktop's
// autostart entry), written as the user's other programs write theirs: whole, beside
// itself, then put in its place in one step. A file that was there keeps its mode and a
// new one takes the process's mask; a link is followed, and the file it names takes the
// bytes. The bytes are synced (through DiskSync) before they take the file's place: that
// is when the file counts as written. Runs on any thread; FileWriter's method for such
// files, so that the main thread never waits for the sync.
#include <QByteArray>
#include <QString>

namespace velmo::DocumentFile {

// Throws PlatformError ("could not write <name>: <the system's reason>", errno as its code
// where the system gave one) when the bytes are not there; the old file is then left as it
// was and no temporary file stays.
void write(const QString& path, const QByteArray& bytes);

}  // namespace velmo::DocumentFile
