#pragma once
// Keeps the engine's search index in step with the user's sources and tells every view how
// a sync is going. One instance lives on the main thread for the life of the app; it owns
// the Notion, Linear and Google Drive links and hands their connections to the engine.
//
// `step` is the single-flight guard of the sync cycle: it is set from the moment a refresh
// or rebuild decides to start until the engine's sync ends, and no second start is sent
// while it shows.
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <thread>
#include <QPointer>
#include <QVariantList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stop_token>

#include "connectors/gdrive/GDriveLink.h"
#include "connectors/linear/LinearLink.h"
#include "connectors/notion/NotionLink.h"
#include "engine/link/AIKeys.h"
#include "engine/link/EngineClient.h"
#include "engine/link/EngineProcess.h"
#include "engine/replies/GDriveDrive.h"
#include "engine/replies/IndexState.h"
#include "engine/replies/LinearTeam.h"
#include "engine/index/SyncRules.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"

namespace velmo {

class UserDefaults;

// Replaceable services of the keeper; null members take the real ones.
struct IndexKeeperServices {
    Clock* clock = nullptr;
    UserDefaults* defaults = nullptr;
};

class IndexKeeper : public QObject {
    Q_OBJECT
    Q_PROPERTY(QDateTime builtAt READ builtAtValue NOTIFY builtAtChanged)
    Q_PROPERTY(QString commit READ commitText NOTIFY commitChanged)
    Q_PROPERTY(QString step READ stepText NOTIFY stepChanged)
    Q_PROPERTY(bool syncing READ syncing NOTIFY stepChanged)
    Q_PROPERTY(QString problem READ problemText NOTIFY problemChanged)
    Q_PROPERTY(QString problemKind READ problemKindText NOTIFY problemKindChanged)
    Q_PROPERTY(QString partial READ partialText NOTIFY partialChanged)
    Q_PROPERTY(QString switchingTo READ switchingToText NOTIFY switchingToChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(bool cleared READ cleared NOTIFY clearedChanged)
    Q_PROPERTY(bool anySource READ anySource NOTIFY figuresChanged)
    Q_PROPERTY(bool githubRefused READ githubRefused NOTIFY figuresChanged)
    Q_PROPERTY(QString firstSync READ firstSyncText NOTIFY figuresChanged)
    Q_PROPERTY(double syncFraction READ syncFractionValue NOTIFY figuresChanged)
    Q_PROPERTY(QString stepLine READ stepLineText NOTIFY figuresChanged)
    Q_PROPERTY(QVariantList syncRows READ syncRowsList NOTIFY figuresChanged)
    Q_PROPERTY(QString syncNote READ syncNoteText NOTIFY figuresChanged)
    Q_PROPERTY(velmo::NotionLink* notion READ notion CONSTANT)
    Q_PROPERTY(velmo::LinearLink* linear READ linear CONSTANT)
    Q_PROPERTY(velmo::GDriveLink* gdrive READ gdrive CONSTANT)

public:
    struct GitHubLogin {
        QString mode;  // "token", "none" or "gh"
        std::optional<QString> token;
    };
    struct ModelWait {
        std::optional<QString> repo;
        std::optional<QString> branch;
        bool fresh = false;
        bool operator==(const ModelWait&) const = default;
    };
    using Services = IndexKeeperServices;

    explicit IndexKeeper(EngineProcess* engine, Services services = {}, QObject* parent = nullptr);
    ~IndexKeeper() override;

    // ---- state ----------------------------------------------------------------------
    const std::optional<QDateTime>& builtAt() const { return builtAt_; }
    const std::optional<QString>& commit() const { return commit_; }
    const std::optional<QString>& step() const { return step_; }
    const std::optional<QString>& rawStep() const { return rawStep_; }
    const std::optional<SyncProgress>& progress() const { return progress_; }
    const std::optional<QString>& problem() const { return problem_; }
    const std::optional<IndexState>& info() const { return info_; }
    const std::optional<QString>& problemKind() const { return problemKind_; }
    const std::optional<QString>& partial() const { return partial_; }
    const std::optional<QString>& switchingTo() const { return switchingTo_; }
    bool connected() const { return connected_; }
    bool cleared() const { return cleared_; }
    NotionLink* notion() const { return notion_; }
    LinearLink* linear() const { return linear_; }
    GDriveLink* gdrive() const { return gdrive_; }
    EngineProcess* engine() const { return engine_; }
    const std::optional<ModelWait>& waitingForModel() const { return waitingForModel_; }
    bool polling() const { return polling_; }

    // True while a meeting runs: automatic syncs wait meanwhile. Set by the shell.
    std::function<bool()> busy = [] { return false; };
    // The GitHub login handed to the engine. Set by the shell.
    std::function<GitHubLogin()> credentials = [] { return GitHubLogin{QStringLiteral("gh"), std::nullopt}; };
    // Reads what `credentials` gives from the keyring, off the main thread, before each push
    // of them. Set by the shell; none: nothing to read.
    std::function<QCoro::Task<void>()> readCredentials;
    // The account's session token, read at every call of the default `aiKeys`.
    std::function<std::optional<QString>()> sessionToken = [] { return std::optional<QString>(); };
    // Whether the stored session has been read (the keyring may not have answered yet). Until
    // then no AI keys are pushed: `sessionTokenRead` pushes them to the running engine. Set by
    // the shell.
    std::function<bool()> sessionTokenKnown = [] { return true; };
    // The AI keys handed to every new engine: the session token under both names.
    std::function<QMap<AIKeys::Name, std::optional<QString>>()> aiKeys;

    // Debug previews of the connector pages; they stand in for the engine's values.
    const std::optional<IndexState::GDriveInfo>& gdrivePreview() const { return gdrivePreview_; }
    void setGDrivePreview(std::optional<IndexState::GDriveInfo> value);
    const std::optional<QList<GDriveDrive>>& gdriveDrivesPreview() const { return gdriveDrivesPreview_; }
    void setGDriveDrivesPreview(std::optional<QList<GDriveDrive>> value);
    const std::optional<IndexState::LinearInfo>& linearPreview() const { return linearPreview_; }
    void setLinearPreview(std::optional<IndexState::LinearInfo> value);
    const std::optional<QList<LinearTeam>>& linearTeamsPreview() const { return linearTeamsPreview_; }
    void setLinearTeamsPreview(std::optional<QList<LinearTeam>> value);

    // ---- sync cycle -----------------------------------------------------------------
    // Reads the engine's state; an automatic check may also start a refresh.
    QCoro::Task<void> check(bool automatic);
    // Asks the engine to refresh the index and follows the sync to its end.
    QCoro::Task<void> refresh();
    QCoro::Task<void> rebuild(std::optional<QString> repo, std::optional<QString> branch, bool fresh);
    // Retries a rebuild the engine refused for its missing search model (once).
    QCoro::Task<void> resumeAfterModel();
    // True when the engine cleared the index.
    QCoro::Task<bool> clear();
    // The engine's lists for the pickers; they throw when the engine cannot give one (not
    // running, or the service did not answer), which is not the same as an empty list.
    QCoro::Task<QList<LinearTeam>> linearTeams();
    QCoro::Task<QList<GDriveDrive>> gdriveDrives();

    // ---- pushes ---------------------------------------------------------------------
    QCoro::Task<void> pushNotion(std::optional<NotionConnection> connection, bool follow);
    QCoro::Task<void> pushLinear(std::optional<LinearConnection> connection, bool follow);
    QCoro::Task<void> pushGDrive(std::optional<GDriveConnection> connection, bool follow);
    // The engine process's preparation step: the AI keys reach every new engine first.
    QCoro::Task<void> pushAIKeys(EngineClient client);
    // The stored session has been read: keys a push left owed reach the running engine.
    void sessionTokenRead();
    // Pushes every connection to the running engine. True when this push's GitHub login
    // was answered as connected; false without an engine, on a refusal or a failure.
    QCoro::Task<bool> pushCredentials();

    // Arms the 1,800 s timer, watches the engine and schedules the check 60 s from now.
    void start();

    // ---- figures --------------------------------------------------------------------
    bool anySource() const { return SyncRules::anySource(inputs()); }
    std::optional<QString> firstSync() const { return SyncRules::firstSync(inputs()); }
    bool githubRefused() const { return SyncRules::githubRefused(inputs()); }
    std::optional<IndexState::GDriveInfo> gdriveInfo() const;
    std::optional<IndexState::LinearInfo> linearInfo() const;
    std::optional<double> syncFraction() const { return SyncRules::syncFraction(inputs()); }
    std::optional<QString> stepLine() const { return SyncRules::stepLine(inputs()); }
    std::optional<QList<SyncRules::Row>> syncRows() const { return SyncRules::syncRows(inputs()); }
    std::optional<QString> syncNote() const { return SyncRules::syncNote(inputs()); }

    // The user's automatic-sync setting ("autoSync"; on when missing or not a Boolean).
    bool autoSyncOn() const;
    // The engine's build time: "yyyy-MM-dd" (local midnight) or "yyyy-MM-dd'T'HH:mm:ss"
    // with an offset ("Z", "+0900", "+09:00") or without one (local time).
    static std::optional<QDateTime> date(const std::optional<QString>& text);

    // QML forms.
    QDateTime builtAtValue() const { return builtAt_.value_or(QDateTime()); }
    QString commitText() const { return commit_.value_or(QString()); }
    QString stepText() const { return step_.value_or(QString()); }
    bool syncing() const { return step_.has_value(); }
    QString problemText() const { return problem_.value_or(QString()); }
    QString problemKindText() const { return problemKind_.value_or(QString()); }
    QString partialText() const { return partial_.value_or(QString()); }
    QString switchingToText() const { return switchingTo_.value_or(QString()); }
    QString firstSyncText() const { return firstSync().value_or(QString()); }
    double syncFractionValue() const { return syncFraction().value_or(-1); }
    QString stepLineText() const { return stepLine().value_or(QString()); }
    QVariantList syncRowsList() const;
    QString syncNoteText() const { return syncNote().value_or(QString()); }

signals:
    void builtAtChanged();
    void commitChanged();
    void stepChanged();
    void rawStepChanged();
    void progressChanged();
    void problemChanged();
    void infoChanged();
    void problemKindChanged();
    void partialChanged();
    void switchingToChanged();
    void connectedChanged();
    void clearedChanged();
    void previewsChanged();
    // Any input of the derived figures changed.
    void figuresChanged();
    // The stored connections have been read into the links.
    void storedConnectionsLoaded();

private:
    void loadStoredConnections();
    SyncRules::Inputs inputs() const;
    bool autoCondition() const;
    // `withRefresh` false: the state's facts without its refresh, which is the one before a
    // sync whose start the engine has not answered yet.
    void apply(const IndexState& state, bool withRefresh = true);
    void apply(const IndexState::Refresh& refresh);
    // A state read outside a sync's own loop, asked when `actions_` was `askedAt`.
    void applyRead(const IndexState& state, unsigned long long askedAt);
    QCoro::Task<void> follow(IndexState::Refresh refresh);
    void notStarted(std::exception_ptr error);
    void startFollowing(IndexState::Refresh refresh);
    void watchEngine();
    void engineChanged();
    void armTimer();

    QCoro::Task<void> checkWith(bool automatic, std::stop_token token);
    QCoro::Task<bool> credentialsWith(std::stop_token token);
    QCoro::Task<void> pushNotionWith(std::optional<NotionConnection> connection, bool follow, std::stop_token token);
    QCoro::Task<void> pushLinearWith(std::optional<LinearConnection> connection, bool follow, std::stop_token token);
    QCoro::Task<void> pushGDriveWith(std::optional<GDriveConnection> connection, bool follow, std::stop_token token);
    QCoro::Task<void> pushConnection(QString name, std::function<QCoro::Task<bool>(const EngineClient&)> send,
                                     bool follow, std::stop_token token);
    QCoro::Task<void> afterPush(EngineClient client, std::stop_token token);

    static QCoro::Task<void> followTask(QPointer<IndexKeeper> self, IndexState::Refresh refresh);
    static QCoro::Task<void> onReadyTask(QPointer<IndexKeeper> self, std::stop_token token);
    static QCoro::Task<void> timerTask(QPointer<IndexKeeper> self);
    static QCoro::Task<void> firstCheckTask(QPointer<IndexKeeper> self);

    void setBuiltAt(std::optional<QDateTime> v);
    void setCommit(std::optional<QString> v);
    void setStep(std::optional<QString> v);
    void setRawStep(std::optional<QString> v);
    void setProgress(std::optional<SyncProgress> v);
    void setProblem(std::optional<QString> v);
    void setInfo(std::optional<IndexState> v);
    void setProblemKind(std::optional<QString> v);
    void setPartial(std::optional<QString> v);
    void setSwitchingTo(std::optional<QString> v);
    void setConnected(bool v);
    void setCleared(bool v);

    std::optional<QDateTime> builtAt_;
    std::optional<QString> commit_;
    std::optional<QString> step_;
    std::optional<QString> rawStep_;
    std::optional<SyncProgress> progress_;
    std::optional<QString> problem_;
    std::optional<IndexState> info_;
    std::optional<QString> problemKind_;
    std::optional<QString> partial_;
    std::optional<QString> switchingTo_;
    NotionLink* notion_;
    LinearLink* linear_;
    GDriveLink* gdrive_;
    bool connected_ = false;
    bool cleared_ = false;
    EngineProcess* engine_;
    bool timerArmed_ = false;
    Clock::TimerId timer_ = 0;
    TaskSlot onReady_;
    bool onReadySet_ = false;
    std::optional<IndexState::GDriveInfo> gdrivePreview_;
    std::optional<QList<GDriveDrive>> gdriveDrivesPreview_;
    std::optional<IndexState::LinearInfo> linearPreview_;
    std::optional<QList<LinearTeam>> linearTeamsPreview_;
    std::optional<ModelWait> waitingForModel_;
    bool polling_ = false;
    bool aiKeysOwed_ = false;  // a new engine got no keys: the session was not read yet
    bool starting_ = false;  // a refresh or rebuild awaits the engine's answer to its start
    // Counts the keeper's own changes to the index (a sync's start, a clearing), once as each
    // is asked and once as the engine answers it: a read asked before the latest count may
    // answer with the index as it was before the change.
    unsigned long long actions_ = 0;

    Clock* clock_;
    UserDefaults* defaults_;
    std::stop_source life_;  // stops every wait of the keeper when it goes
    bool storedLoaded_ = false;  // the stored connections have been read
    std::thread storedLoader_;  // reads them; left to end by itself when the keeper goes
};

}  // namespace velmo
