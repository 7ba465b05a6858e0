#pragma once
// The launch's first touches of its folders: of Velmo's own folders beside the data (the
// settings', the log's, the session's keeps), before the toolkit starts; then of the data
// folders: the locks of the meetings folder and of the engine's, whether the people folder
// takes a new file, whether the meetings can be read, and the note a Velmo still ending
// left in a lock it holds. A disk that does not
// answer (a network share or an external disk gone away, a file system frozen) holds a
// call to it inside the system for as long as it does not answer, and no signal ends that
// call: so these touches are made on a thread of their own, one folder after the other,
// and the launch waits for them within a bound. When the bound passes it knows which
// folder's disk did not answer, tells the user so and goes no further; the thread stays
// where the system holds it until the disk answers (and the process with it: the system
// ends a process only once each of its threads is back).
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "platform/FolderLock.h"

namespace velmo {

class LaunchFolders {
public:
    // How long the launch waits for its folders' disks before it tells the user.
    static constexpr std::chrono::milliseconds kAnswerBound{5000};

    // Velmo's own folders beside the data, touched first, in this order.
    struct OwnFolders {
        QString config;   // the settings (made when missing)
        QString state;    // the log and the lasting keeps (made when missing)
        QString runtime;  // the keeps for now (looked at; empty when the session has none)
    };
    // The standard ones (Paths).
    static OwnFolders ownFolders();
    // Touches them one after the other within `within`: the folder whose disk did not
    // answer, or nothing when each did.
    static QString touchOwn(const OwnFolders& folders, std::chrono::milliseconds within = kAnswerBound);

    struct Folders {
        QString meetings;
        QString engine;
        QString people;
    };
    // What the touches found, once every disk answered.
    struct Touched {
        std::unique_ptr<FolderLock> meetingsLock;
        std::unique_ptr<FolderLock> engineLock;
        // The note of a Velmo that has quit and still holds the lock while its writes wait
        // for the disk (FolderLock::ending), for a lock another process holds.
        std::optional<FolderLock::Ending> meetingsEnding;
        std::optional<FolderLock::Ending> engineEnding;
        FolderLock::Failure peopleFailure = FolderLock::Failure::none;
        QString peopleError;
        bool meetingsReadable = false;
    };
    // What became of the touches: all answered, or the folder whose disk did not.
    struct Outcome {
        std::optional<Touched> touched;
        QString silent;
    };
    // Takes the locks and asks what the launch needs of the folders, within `within`.
    static Outcome touch(const Folders& folders, std::chrono::milliseconds within = kAnswerBound);
    // The notes of the Velmos still ending that hold the meetings folder's and the engine's
    // locks (nothing for a lock no such Velmo holds), within `within`; `silent` names a
    // folder whose disk did not answer.
    struct Endings {
        std::optional<FolderLock::Ending> meetings;
        std::optional<FolderLock::Ending> engine;
        QString silent;
    };
    static Endings endings(const Folders& folders, std::chrono::milliseconds within = kAnswerBound);

    // What the user is told of a folder (as shown, the home written "~") whose disk did not
    // answer within `within`: the terminal's line, and the notice's heading and text.
    static QString silentLine(const QString& shownFolder, std::chrono::milliseconds within = kAnswerBound);
    static QString silentHeading(const QString& shownFolder);
    static QString silentMessage();
};

}  // namespace velmo
