#pragma once
// The launch's first touches of its folders: of Velmo's own folders beside the data (the
// settings', the log's, the session's keeps, the toolkit's caches), before the toolkit
// starts; then of the data folders: the notes a Velmo still ending left aside, the locks of
// the meetings folder and of the engine's, whether the people folder takes a new file,
// whether the meetings can be read, and the note a Velmo still ending left in a lock it
// holds. A disk that does not answer (a network share or an external disk gone away, a
// file system frozen) holds a call to it inside the system for as long as it does not
// answer, and no signal ends that call: so these touches are made on a thread of their
// own, one folder after the other, and the launch waits for them within a bound. When the bound passes it knows which
// folder's disk did not answer, tells the user so and goes no further; the thread stays
// where the system holds it until the disk answers (and the process with it: the system
// ends a process only once each of its threads is back).
// A slow disk is not a silent one: the bound is one of silence (no call of the thread came
// back within it), and while the calls come back, however slowly, the launch says the disk
// is slow and waits on, up to a whole bound; only past that does it give up, telling the
// disk as too slow, which a restart does not mend.
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "archive/store/HousekeepingLock.h"
#include "platform/FolderLock.h"
#include "platform/Paths.h"

namespace velmo {

class LaunchFolders {
public:
    // How long the launch waits for a call to its folders' disks to come back before it
    // tells the user the disk does not answer.
    static constexpr std::chrono::milliseconds kAnswerBound{5000};
    // How long, in all, it waits on a disk whose calls come back, slowly.
    static constexpr std::chrono::milliseconds kSlowBound{30000};

    // Velmo's own folders beside the data, touched first, in this order.
    struct OwnFolders {
        QString config;   // the settings (made when missing)
        QString state;    // the log and the lasting keeps (made when missing)
        QString runtime;  // the keeps for now (looked at; empty when the session has none)
        QString cache;    // the toolkit's compiled views (made when missing)
    };
    // The standard ones (Paths).
    static OwnFolders ownFolders();
    // Touches them one after the other, each call within `within` and all within `whole`:
    // the folder whose disk did not answer (or, with `slow` set, answered too slowly), or
    // nothing when each did.
    static QString touchOwn(const OwnFolders& folders, std::chrono::milliseconds within = kAnswerBound,
                            std::chrono::milliseconds whole = kSlowBound, bool* slow = nullptr);

    struct Folders {
        QString meetings;
        QString engine;
        QString people;
        // Where a Velmo still ending leaves its notes aside (FolderLock::endingAside).
        QString runtime = Paths::runtimeDir();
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
    // What became of the touches: all answered, or the folder whose disk did not (`slow`
    // when its calls came back, too slowly).
    struct Outcome {
        std::optional<Touched> touched;
        QString silent;
        bool slow = false;
    };
    // Takes the locks and asks what the launch needs of the folders, each call within
    // `within` and all within `whole`.
    static Outcome touch(const Folders& folders, std::chrono::milliseconds within = kAnswerBound,
                         std::chrono::milliseconds whole = kSlowBound);
    // The notes of the Velmos still ending that hold the meetings folder's and the engine's
    // locks (nothing for a lock no such Velmo holds), read aside first, then in the lock
    // files, within the bounds; `silent` names a folder whose disk did not answer (`slow`:
    // too slowly).
    struct Endings {
        std::optional<FolderLock::Ending> meetings;
        std::optional<FolderLock::Ending> engine;
        QString silent;
        bool slow = false;
    };
    static Endings endings(const Folders& folders, std::chrono::milliseconds within = kAnswerBound,
                           std::chrono::milliseconds whole = kSlowBound);
    // The same notes, read only aside: no disk of the folders is touched, so that one that
    // does not answer (as it may, when it is what that Velmo waits for) hides none of them.
    static Endings waiting(const Folders& folders, std::chrono::milliseconds within = kAnswerBound,
                           std::chrono::milliseconds whole = kSlowBound);

    // The housekeeping lock at `path` (HousekeepingLock), taken within the bounds; none,
    // with `silent` naming its folder (`slow`: answered too slowly), when its disk did not
    // answer: the launch goes on without keeping house, which its own folders do not need.
    static std::unique_ptr<HousekeepingLock> housekeeping(const QString& path, QString* silent, bool* slow,
                                                          std::chrono::milliseconds within = kAnswerBound,
                                                          std::chrono::milliseconds whole = kSlowBound);

    // What the user is told of a folder (as shown, the home written "~") whose disk did not
    // answer within `within`, or (`slow`) answered, but not all within `whole`: the
    // terminal's line, and the notice's heading and text.
    static QString silentLine(const QString& shownFolder, bool slow = false, std::chrono::milliseconds within = kAnswerBound,
                              std::chrono::milliseconds whole = kSlowBound);
    static QString silentHeading(const QString& shownFolder, bool slow = false);
    static QString silentMessage(bool slow = false);
    // What the terminal and the log are told when a folder's disk answers slowly and the
    // launch waits on for it.
    static QString slowLine(const QString& shownFolder, std::chrono::milliseconds within = kAnswerBound,
                            std::chrono::milliseconds whole = kSlowBound);
};

}  // namespace velmo
