#pragma once
// The engine's report on its search index, its sources and any refresh in progress.
// Only read from the engine (camel-case keys after EngineDecoder::engineKeys).
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmo {

struct IndexState {
    // A refresh (sync) of the index; also the `refresh` of the rebuild and refresh replies.
    struct Refresh {
        struct Progress {
            qint64 done = 0;
            qint64 total = 0;
            static Progress fromJson(const QJsonObject& object);
            bool operator==(const Progress&) const = default;
        };
        QString state;                        // "running", "clearing" while working; "failed", "idle", "done"
        std::optional<QString> step;          // "repo", "sources", "notion", "linear", "gdrive", "embed", "swap", ...
        std::optional<Progress> progress;
        std::optional<qint64> embedded;
        std::optional<QString> error;
        std::optional<QString> errorKind;     // "network" has a message of its own
        std::optional<QString> errorHost;     // who failed: the service's host, or the proxy
        std::optional<QString> errorDetail;   // a status, what was read in place of an answer
        std::optional<QStringList> warnings;  // "github-lost", or a source searched with older data
        std::optional<bool> partial;          // part of the data is already searchable

        static Refresh fromJson(const QJsonObject& object);
        bool operator==(const Refresh&) const = default;
    };

    struct SampleInfo {
        struct Question {
            QString text;
            std::optional<QString> use;  // "ask" for the ones onboarding offers
            static Question fromJson(const QJsonObject& object);
            bool operator==(const Question&) const = default;
        };
        bool ready = false;
        QList<Question> questions;
        static SampleInfo fromJson(const QJsonObject& object);
        bool operator==(const SampleInfo&) const = default;
    };

    struct NotionInfo {
        bool connected = false;
        std::optional<QString> workspace;
        std::optional<bool> refused;       // Notion refused the token
        std::optional<qint64> pages;
        std::optional<QString> fetchedAt;  // ISO-8601 text
        static NotionInfo fromJson(const QJsonObject& object);
        bool operator==(const NotionInfo&) const = default;
    };

    struct LinearInfo {
        bool connected = false;
        std::optional<QString> workspace;
        std::optional<bool> refused;
        std::optional<qint64> issues;
        std::optional<qint64> teams;
        std::optional<QString> fetchedAt;
        std::optional<QString> errorKind;  // "key": the workspace's administrator must allow it
        std::optional<QString> lostSince;
        static LinearInfo fromJson(const QJsonObject& object);
        bool operator==(const LinearInfo&) const = default;
    };

    struct GDriveInfo {
        bool connected = false;
        std::optional<QString> account;
        std::optional<bool> refused;
        std::optional<qint64> files;
        std::optional<qint64> drives;
        std::optional<QString> fetchedAt;
        std::optional<bool> initialDone;
        std::optional<QString> errorKind;
        std::optional<QString> lostSince;
        static GDriveInfo fromJson(const QJsonObject& object);
        bool operator==(const GDriveInfo&) const = default;
    };

    qint64 chunks = 0;                     // 0: nothing indexed yet
    std::optional<QString> commit;
    std::optional<QString> builtAt;        // "yyyy-MM-dd" or "yyyy-MM-dd'T'HH:mm:ssZ"; the keeper parses it
    Refresh refresh;
    std::optional<qint64> files;
    std::optional<qint64> githubItems;
    std::optional<qint64> bytes;
    std::optional<QString> repo;           // owner/name
    std::optional<QString> branch;
    std::optional<qint64> symbolsMissing;
    std::optional<QString> githubLogin;
    std::optional<bool> connected;         // GitHub connected for the engine
    std::optional<bool> cleared;           // absent counts as false
    std::optional<bool> githubLost;
    std::optional<bool> modelReady;
    std::optional<SampleInfo> sample;
    std::optional<NotionInfo> notion;
    std::optional<LinearInfo> linear;
    std::optional<GDriveInfo> gdrive;

    static IndexState fromJson(const QJsonObject& object);  // camel-case keys
    bool operator==(const IndexState&) const = default;     // for observers that notify on change
};

}  // namespace velmo
