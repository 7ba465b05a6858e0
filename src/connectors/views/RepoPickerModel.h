#pragma once
// The decisions of the repository and branch picker: the engine's list of repositories
// the GitHub account can see, the search, the picked repository with its branch menu, the
// reason the confirm button is off, and the rebuild it asks the keeper for.
//
// One keyed loading task lives as long as the model: "다시 불러오기", or the first return
// to the application after "조직 권한 열기", cancels the running load and starts another.
// Branch lists are not cancelled; a reply for an earlier pick is dropped.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <optional>
#include <qcoro/qcorotask.h>
#include <qqmlintegration.h>

#include "engine/replies/GitHubBranches.h"
#include "engine/replies/GitHubRepos.h"
#include "engine/replies/IndexState.h"
#include "platform/Cancellation.h"

namespace velmo {

class EngineProcess;
class IndexKeeper;
class MeetingModel;

class RepoPickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The settings context's members: an IndexKeeper, a MeetingModel, an EngineProcess.
    Q_PROPERTY(QObject* keeper READ keeperObject WRITE setKeeperObject NOTIFY inputsChanged)
    Q_PROPERTY(QObject* meeting READ meetingObject WRITE setMeetingObject NOTIFY inputsChanged)
    Q_PROPERTY(QObject* engine READ engineObject WRITE setEngineObject NOTIFY inputsChanged)
    // Whether the page that shows the picker can start a new GitHub connection.
    Q_PROPERTY(bool canReconnect READ canReconnect WRITE setCanReconnect NOTIFY inputsChanged)

    // "loading", "loaded" or "failed".
    Q_PROPERTY(QString load READ loadName NOTIFY changed)
    Q_PROPERTY(QString failMessage READ failMessage NOTIFY changed)
    // The failure is shown with "GitHub 다시 연결" instead of "다시 불러오기".
    Q_PROPERTY(bool offersReconnect READ offersReconnect NOTIFY changed)
    Q_PROPERTY(QStringList needsApproval READ needsApproval NOTIFY changed)
    Q_PROPERTY(QStringList needsSso READ needsSso NOTIFY changed)
    Q_PROPERTY(bool hasApprovalPage READ hasApprovalPage CONSTANT)
    // Whose approval an organisation gives: Velmo's GitHub app, or on the gh road the
    // GitHub CLI's own app, which is what gh's token comes from.
    Q_PROPERTY(QString orgNote READ orgNote CONSTANT)
    Q_PROPERTY(QString approvalNote READ approvalNote CONSTANT)
    // Loaded, and the engine listed no repository.
    Q_PROPERTY(bool noRepos READ noRepos NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    // The shown repositories: {fullName, isPrivate, pushed, indexed, chosen, selected}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool hasChosen READ hasChosen NOTIFY changed)
    Q_PROPERTY(QString branch READ branch NOTIFY changed)
    // The branch menu: {name, label}, the label with " (기본)" for the default branch.
    Q_PROPERTY(QVariantList branchItems READ branchItems NOTIFY changed)
    Q_PROPERTY(QString branchLabel READ branchLabel NOTIFY changed)
    // Why the confirm button is off; "" when it is not.
    Q_PROPERTY(QString reason READ reasonText NOTIFY changed)
    Q_PROPERTY(bool canSync READ canSync NOTIFY changed)

public:
    enum class Load { loading, loaded, failed };

    explicit RepoPickerModel(QObject* parent = nullptr);
    ~RepoPickerModel() override;

    // ---- pure rules ------------------------------------------------------------------
    // The first that holds: a sync runs, a meeting runs, no source is connected, no
    // engine is running (a rebuild could not start).
    static std::optional<QString> reason(bool syncing, bool meetingRunning, bool anySource, bool engineRunning,
                                         bool notionOffered = true);
    // The note under the list when no approval page can be opened, and the explanation
    // beside an organisation that needs approval, for the road GitHub is reached by.
    static QString orgNote(bool ghRoad);
    static QString approvalNote(bool ghRoad);
    // `repo` is what the engine indexes (names compared ignoring case).
    static bool isIndexed(const GitHubRepo& repo, const std::optional<IndexState>& info);
    // The engine's branch when `repo` is indexed.
    static std::optional<QString> indexedBranch(const GitHubRepo& repo, const std::optional<IndexState>& info);
    // The menu before the engine's list arrives: the default branch, then the indexed one.
    static QStringList preliminaryBranches(const GitHubRepo& repo, const std::optional<QString>& indexed);
    // The engine's list: its default first, then the others in its order.
    static QStringList branchList(const GitHubBranches& reply);
    static QString branchLabel(const QString& name, const QString& defaultBranch);
    // The failure shown when the repositories could not be listed.
    static const QString genericFailure;

    // ---- inputs (C++) ----------------------------------------------------------------
    void setKeeper(IndexKeeper* keeper);
    void setMeeting(MeetingModel* meeting);
    void setEngine(EngineProcess* engine);
    bool canReconnect() const { return canReconnect_; }
    void setCanReconnect(bool on);

    // ---- state -----------------------------------------------------------------------
    Load loadState() const { return load_; }
    bool failedForLogin() const { return login_; }
    const GitHubRepos& repos() const { return repos_; }
    const std::optional<GitHubRepo>& chosen() const { return chosen_; }
    const QStringList& branches() const { return branches_; }
    QString branch() const { return branch_; }
    QString query() const { return query_; }
    int reload() const { return reload_; }
    bool awaitingGrant() const { return awaitingGrant_; }
    std::optional<QString> reason() const;
    QList<GitHubRepo> shown() const;

    QString loadName() const;
    QString failMessage() const { return load_ == Load::failed ? message_ : QString(); }
    bool offersReconnect() const { return load_ == Load::failed && login_ && canReconnect_; }
    QStringList needsApproval() const { return load_ == Load::loaded ? repos_.needsApproval : QStringList(); }
    QStringList needsSso() const { return load_ == Load::loaded ? repos_.needsSso : QStringList(); }
    bool hasApprovalPage() const;
    bool noRepos() const { return load_ == Load::loaded && repos_.repos.isEmpty(); }
    QVariantList rows() const;
    bool hasChosen() const { return chosen_.has_value(); }
    QVariantList branchItems() const;
    QString branchLabel() const;
    QString reasonText() const { return reason().value_or(QString()); }
    // No registered GitHub app: the terminal's gh login is the road.
    static bool ghRoad();
    QString orgNote() const { return orgNote(ghRoad()); }
    QString approvalNote() const { return approvalNote(ghRoad()); }
    bool canSync() const { return !reason() && !branch_.isEmpty(); }

    // ---- actions ---------------------------------------------------------------------
    // Starts the first load (the page has been shown); later calls do nothing.
    Q_INVOKABLE void start();
    Q_INVOKABLE void setQuery(const QString& query);
    Q_INVOKABLE void pick(const QString& fullName);
    Q_INVOKABLE void chooseBranch(const QString& name);
    // "이 저장소로 동기화".
    Q_INVOKABLE void sync();
    // "다시 불러오기".
    Q_INVOKABLE void reloadList();
    // "조직 권한 열기": the next return to the application reloads the list once.
    Q_INVOKABLE void openGrant();
    // "승인 요청하기": only opens the page.
    Q_INVOKABLE void requestApproval();

    QObject* keeperObject() const;
    void setKeeperObject(QObject* keeper);
    QObject* meetingObject() const;
    void setMeetingObject(QObject* meeting);
    QObject* engineObject() const;
    void setEngineObject(QObject* engine);

signals:
    void inputsChanged();
    void changed();
    // The page is left (after a confirmation).
    void back();

private:
    static QCoro::Task<void> loadRepos(QPointer<RepoPickerModel> self, quint64 generation, std::stop_token token);
    void startLoad();
    void becameActive();
    void fail(QString message, bool login);
    std::optional<IndexState> info() const;
    void watch(QObject* source);
    // Replaces one input, moving the watch of its changes to the new one.
    template <typename T>
    void setInput(QPointer<T>& field, T* value);

    QPointer<IndexKeeper> keeper_;
    QPointer<MeetingModel> meeting_;
    QPointer<EngineProcess> engine_;
    bool canReconnect_ = false;

    Load load_ = Load::loading;
    GitHubRepos repos_;
    QString message_;
    bool login_ = false;
    QString query_;
    std::optional<GitHubRepo> chosen_;
    QStringList branches_;
    QString branch_;
    int reload_ = 0;
    bool awaitingGrant_ = false;
    bool started_ = false;
    TaskSlot loading_;
};

}  // namespace velmo
