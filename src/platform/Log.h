#pragma once
// The application log: one English line per notable event or failure, appended to
// "app.log" in the state folder on a serial writer thread. Never fails, never throws, and
// never waits without end: the log is opened like every file of Velmo's (non-blocking, and
// only a regular file), anything else in its place is set aside as "app.log.unreadable"
// and a new log begun, and the waits for the writer are bounded.
#include <QString>
#include <functional>

namespace velmo::Log {

// Writes one line, without the password of any address in it (withoutPasswords).
void info(const QString& message);

// `message` with the password of every "scheme://user:password@" in it written "***".
QString withoutPasswords(const QString& message);

// Blocks until every line submitted so far is in the file (tests and shutdown), or at most
// ten seconds: a disk that stopped answering holds a quit no longer than that, and once
// (a writer that kept one flush waiting its whole bound is not waited for again until it
// writes a line).
void flush();

// The disk of the log's folder was found not to answer (the launch's first touch of it did
// not come back): from now on no flush waits for the writer, until it has written a line
// again. The lines still reach the file should the disk answer while the process lives.
void diskDoesNotAnswer();

// Tests watch the log through an observer that sees each message (without time stamp)
// on the calling thread, one message at a time whichever thread logs it. Returns an id for
// removeObserver, which returns only once no call of that observer is under way on
// another thread: what the observer holds may go right after it.
int addObserver(std::function<void(const QString&)> observer);
void removeObserver(int id);

// The log file's path (the state folder is created on first write, not here).
QString filePath();

// From now on Qt's own messages (a view's warnings and errors among them) join the log as
// "qt warning: …" lines, so a problem report carries them; they still go where they went
// before (standard error). For the application's process, once.
void captureQtMessages();

}  // namespace velmo::Log
