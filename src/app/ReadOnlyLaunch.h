#pragma once
// A data folder that cannot be written (a disk the system remounted read-only after
// errors, or a folder whose permissions forbid it, or a file in the folder's place) is not
// a folder another Velmo holds:
// the user is told so in a window, since a launch from the menu has no terminal, and when
// the saved meetings can still be read they open read-only, with starting a meeting off.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/FolderLock.h"

namespace velmo::ReadOnlyLaunch {

enum class Outcome {
    run,       // every folder is ours to write
    readOnly,  // a folder cannot be written (or is none); the meetings can be read
    refused,   // a folder cannot be written and the meetings cannot be read either
    inUse,     // another Velmo holds a folder, or it failed otherwise: refused on the terminal
};

// What the launch does, given the failures of every folder it writes meetings into (the
// meetings folder's and the engine's locks, the people folder's probe), and whether the
// meetings folder can be read.
Outcome decide(const QList<FolderLock::Failure>& folders, bool meetingsReadable);

// The notice's heading (also its window's title), naming the folder as shown to the user
// (the home written "~"), and its text.
QString heading(const QString& shownFolder);
QString message(bool meetingsReadable);
// The same when a path where a data folder belongs is not a folder (a file in its place):
// the heading names that path, the text what mends it.
QString notFolderHeading(const QString& shownPath);
QString notFolderMessage(bool meetingsReadable);
inline const QString buttonText = QStringLiteral("확인");

// What the start controls say while starting a meeting is off.
inline const QString startBlocker = QStringLiteral("데이터 폴더에 쓸 수 없어 새 회의를 시작할 수 없어요");

// What gives a launch folders of its own in place of every one that is held: the meetings
// folder's (--meetings-dir) and the engine's (VELMO_ROOT). Both are named when both are
// held, each with a folder of its own (the two locks may not share one folder), so that a
// launch that follows it as written starts.
QStringList remedies(bool meetingsHeld, bool engineHeld);

// The terminal's line refusing a launch whose folder (as shown, the home written "~")
// another process holds, `error` the lock's reason and `remedies` what gives the launch
// folders of its own (remedies()). With the note of a Velmo that has quit and is still
// waiting for the disk to take its writes (FolderLock::ending), it says so, since when (the
// local time), and what the user can do: that process cannot be quit, it ends once the
// disk answers. Otherwise another Velmo runs, which the user can quit.
QString inUseLine(const QString& shownFolder, const QString& error, const QStringList& remedies,
                  const std::optional<FolderLock::Ending>& ending);

// The notice's heading and text for the same refusal, for a launch from the menu or at
// login, which has no terminal to read.
QString inUseHeading(const QString& shownFolder, const std::optional<FolderLock::Ending>& ending);
QString inUseMessage(const QStringList& remedies, const std::optional<FolderLock::Ending>& ending);

// A launch handed to the running Velmo (process `pid`, as the bus knows it), which owns the
// session's name but did not answer: the terminal's line, and the notice's heading and text.
QString silentOwnerLine(const QString& name, std::optional<qint64> pid);
QString silentOwnerHeading();
QString silentOwnerMessage(std::optional<qint64> pid);

// Whether `folder` exists and its entries can be listed.
bool readable(const QString& folder);

}  // namespace velmo::ReadOnlyLaunch
