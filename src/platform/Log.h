#pragma once
// The application log: one English line per notable event or failure, appended to
// "app.log" in the state folder on a serial writer thread. Never fails, never throws.
#include <QString>
#include <functional>

namespace velmo::Log {

void info(const QString& message);

// Blocks until every line submitted so far is in the file (tests and shutdown).
void flush();

// Tests watch the log through an observer that sees each message (without time stamp)
// on the calling thread. Returns an id for removeObserver.
int addObserver(std::function<void(const QString&)> observer);
void removeObserver(int id);

// The log file's path (the state folder is created on first write, not here).
QString filePath();

// From now on Qt's own messages (a view's warnings and errors among them) join the log as
// "qt warning: …" lines, so a problem report carries them; they still go where they went
// before (standard error). For the application's process, once.
void captureQtMessages();

}  // namespace velmo::Log
