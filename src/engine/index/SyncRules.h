#pragma once
// The figures every sync view shows (overall fraction, the step line, one row per source,
// the note under the rows), as pure functions over a snapshot of the index keeper's state.
// The keeper builds the snapshot on each read; nothing here is cached.
#include <QList>
#include <QString>
#include <optional>

namespace velmo {

struct SyncProgress {
    qint64 done = 0;
    qint64 total = 0;
    bool operator==(const SyncProgress&) const = default;
};

class SyncRules {
public:
    SyncRules() = delete;

    struct Row {
        enum class State { waiting, running, done };

        QString name;
        std::optional<QString> detail;
        State state = State::waiting;

        bool operator==(const Row&) const = default;
    };

    // What the figures read of the keeper, its engine state and its connector links.
    struct Inputs {
        std::optional<QString> step;     // the Korean label of the running step
        std::optional<QString> rawStep;  // the engine's key of that step
        std::optional<SyncProgress> progress;
        bool builtAt = false;            // a build time is known
        std::optional<QString> switchingTo;
        std::optional<QString> problemKind;
        bool connected = false;          // the engine reports GitHub as connected
        bool notionSaved = false;
        bool linearSaved = false;
        bool gdriveSaved = false;
        // From the engine's last index state (absent: no state known).
        bool infoKnown = false;
        qint64 chunks = 0;
        std::optional<QString> repo;
        bool refreshPartial = false;
        bool notionPagesKnown = false;   // the state's Notion part carries a page count
        // Linear and Google Drive as the views see them (debug previews win).
        bool linearInfoKnown = false;
        bool linearIssuesKnown = false;
        bool gdriveInfoKnown = false;
        bool gdriveFilesKnown = false;
        std::optional<bool> gdriveInitialDone;
    };

    // The seven step keys in stage order.
    static const QStringList& stages();

    static bool anySource(const Inputs& in);
    static std::optional<QString> firstSync(const Inputs& in);
    static bool githubRefused(const Inputs& in);
    static std::optional<double> syncFraction(const Inputs& in);
    static std::optional<QString> stepLine(const Inputs& in);
    static std::optional<QList<Row>> syncRows(const Inputs& in);
    static std::optional<QString> syncNote(const Inputs& in);

    // One row per source of a sync; nil for a sync of GitHub alone or without a repository.
    static std::optional<QList<Row>> rows(const std::optional<QString>& step, const std::optional<SyncProgress>& progress,
                                          const std::optional<QString>& repo, bool notion, bool linear, bool gdrive);
};

}  // namespace velmo
