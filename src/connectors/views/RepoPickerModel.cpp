/*
 * Lets the user pick a GitHub repository and branch and starts an index rebuild for them. A load
 * asks the engine for the repositories; pick() shows a provisional branch menu at once and
 * replaces it when the engine answers; sync() hands the choice to the keeper. Static functions
 * hold the rules, while the methods feed them from the keeper, meeting and engine, whose signals
 * are passed on as changed. Asynchronous replies are checked against the current load or pick
 * before they touch the state.
 */
#include "connectors/views/RepoPickerModel.h"

#include "analytics/Analytics.h"
#include "connectors/github/GitHubDevice.h"
#include "connectors/views/AppActivation.h"
#include "design/SettingsText.h"
#include "engine/index/IndexKeeper.h"
#include "engine/link/EngineError.h"
#include "engine/link/EngineProcess.h"
#include "meeting/MeetingModel.h"
#include "platform/BuildOffers.h"
#include "platform/Spawn.h"
#include "platform/UrlOpener.h"

namespace velmo {

const QString RepoPickerModel::genericFailure = QStringLiteral("동기화하지 못했어요. 잠시 뒤에 다시 해 주세요.");

RepoPickerModel::RepoPickerModel(QObject* parent) : QObject(parent) {
    connect(&AppActivation::instance(), &AppActivation::becameActive, this, &RepoPickerModel::becameActive);
}

RepoPickerModel::~RepoPickerModel() = default;

// ---- pure rules ---------------------------------------------------------------------------

std::optional<QString> RepoPickerModel::reason(bool syncing, bool meetingRunning, bool anySource, bool engineRunning,
                                               bool notionOffered) {
    // The first obstacle that holds is the one reported, so a running sync hides a running
    // meeting, and a missing source hides a missing engine. No value means that a sync may start.
    if (syncing)
        return QStringLiteral("동기화가 끝난 뒤에 할 수 있어요.");
    if (meetingRunning)
        return QStringLiteral("회의가 끝난 뒤에 할 수 있어요.");
    if (!anySource)
        return SettingsText::noSource(notionOffered);
    // Without an engine the rebuild would never start.
    if (!engineRunning)
        return genericFailure;
    return std::nullopt;
}

bool RepoPickerModel::isIndexed(const GitHubRepo& repo, const std::optional<IndexState>& info) {
    // Compared without regard to case, so "Acme/App" matches an index built as "acme/app". No
    // index info, or info without a repository, matches nothing.
    return info && info->repo && repo.fullName.compare(*info->repo, Qt::CaseInsensitive) == 0;
}

std::optional<QString> RepoPickerModel::indexedBranch(const GitHubRepo& repo, const std::optional<IndexState>& info) {
    return isIndexed(repo, info) ? info->branch : std::nullopt;
}

QStringList RepoPickerModel::preliminaryBranches(const GitHubRepo& repo, const std::optional<QString>& indexed) {
    // With default main and indexed branch dev the menu is main, dev; when the indexed branch is
    // main too, it is listed once.
    QStringList out{repo.defaultBranch};
    if (indexed && *indexed != repo.defaultBranch)
        out.append(*indexed);
    return out;
}

QStringList RepoPickerModel::branchList(const GitHubBranches& reply) {
    // The default branch leads and is skipped in the loop, so it appears exactly once whether or
    // not the reply's list contains it.
    QStringList out{reply.defaultBranch};
    for (const QString& b : reply.branches)
        if (b != reply.defaultBranch)
            out.append(b);
    return out;
}

QString RepoPickerModel::branchLabel(const QString& name, const QString& defaultBranch) {
    return name == defaultBranch ? name + QStringLiteral(" (기본)") : name;
}

// ---- inputs -------------------------------------------------------------------------------

void RepoPickerModel::watch(QObject* source) {
    if (!source)
        return;
    // The connections use this model as their context object, which is what lets setInput() remove
    // them later by sender and receiver.
    const auto notify = [this] { emit changed(); };
    if (auto* keeper = qobject_cast<IndexKeeper*>(source)) {
        connect(keeper, &IndexKeeper::stepChanged, this, notify);
        connect(keeper, &IndexKeeper::infoChanged, this, notify);
        connect(keeper, &IndexKeeper::figuresChanged, this, notify);
        connect(keeper, &IndexKeeper::builtAtChanged, this, notify);
    } else if (auto* meeting = qobject_cast<MeetingModel*>(source)) {
        connect(meeting, &MeetingModel::stateChanged, this, notify);
    } else if (auto* engine = qobject_cast<EngineProcess*>(source)) {
        connect(engine, &EngineProcess::clientChanged, this, notify);
    }
}

template <typename T>
void RepoPickerModel::setInput(QPointer<T>& field, T* value) {
    // Setting the same object again stops here, so its signals are not connected twice.
    if (field == value)
        return;
    if (field)
        disconnect(field, nullptr, this, nullptr);
    // Assigned after the old source is disconnected and before the signals go out, so listeners
    // that read back see the new input.
    field = value;
    watch(value);
    emit inputsChanged();
    emit changed();
}

void RepoPickerModel::setKeeper(IndexKeeper* keeper) { setInput(keeper_, keeper); }
void RepoPickerModel::setMeeting(MeetingModel* meeting) { setInput(meeting_, meeting); }
void RepoPickerModel::setEngine(EngineProcess* engine) { setInput(engine_, engine); }

void RepoPickerModel::setCanReconnect(bool on) {
    if (canReconnect_ == on)
        return;
    canReconnect_ = on;
    emit inputsChanged();
    emit changed();
}

QObject* RepoPickerModel::keeperObject() const { return keeper_; }
// An object of the wrong type casts to null and clears the input.
void RepoPickerModel::setKeeperObject(QObject* keeper) { setKeeper(qobject_cast<IndexKeeper*>(keeper)); }
QObject* RepoPickerModel::meetingObject() const { return meeting_; }
void RepoPickerModel::setMeetingObject(QObject* meeting) { setMeeting(qobject_cast<MeetingModel*>(meeting)); }
QObject* RepoPickerModel::engineObject() const { return engine_; }
void RepoPickerModel::setEngineObject(QObject* engine) { setEngine(qobject_cast<EngineProcess*>(engine)); }

// ---- derived state ------------------------------------------------------------------------

std::optional<IndexState> RepoPickerModel::info() const { return keeper_ ? keeper_->info() : std::nullopt; }

std::optional<QString> RepoPickerModel::reason() const {
    // A step held by the keeper is taken as a sync in progress. A missing keeper, meeting or
    // engine simply makes its own condition false.
    const bool syncing = keeper_ && keeper_->step().has_value();
    const bool meeting = meeting_ && meeting_->isRunning();
    const bool anySource = keeper_ && keeper_->anySource();
    const bool engine = engine_ && engine_->client().has_value();
    return reason(syncing, meeting, anySource, engine, BuildOffers::current().notion());
}

QString RepoPickerModel::loadName() const {
    switch (load_) {
    case Load::loading:
        return QStringLiteral("loading");
    case Load::loaded:
        return QStringLiteral("loaded");
    case Load::failed:
        return QStringLiteral("failed");
    }
    return {};
}

bool RepoPickerModel::hasApprovalPage() const { return GitHubDevice::approvalPage().has_value(); }

// An empty client id selects the texts that name the GitHub CLI as the application to be approved;
// otherwise they name Velmo.
bool RepoPickerModel::ghRoad() { return GitHubDevice::defaultClientID().isEmpty(); }

QString RepoPickerModel::orgNote(bool ghRoad) {
    if (ghRoad)
        return QStringLiteral("조직의 저장소가 보이지 않으면 그 조직이 아직 GitHub CLI(gh)를 승인하지 않은 거예요. "
                              "조직 소유자가 GitHub 설정에서 승인할 수 있어요.");
    return QStringLiteral("조직의 저장소가 보이지 않으면 그 조직이 아직 Velmo를 승인하지 않은 거예요. "
                          "조직 소유자가 GitHub 설정에서 승인할 수 있어요.");
}

QString RepoPickerModel::approvalNote(bool ghRoad) {
    if (ghRoad)
        return QStringLiteral("회사 GitHub 관리자가 GitHub CLI(gh)를 승인해야 비공개 저장소를 받을 수 있어요.");
    return QStringLiteral("회사 GitHub 관리자가 Velmo를 승인해야 비공개 저장소를 받을 수 있어요.");
}

QList<GitHubRepo> RepoPickerModel::shown() const {
    // The load state decides, not the list: repos_ keeps its old content during a reload and after
    // a failure, and must not show then.
    if (load_ != Load::loaded)
        return {};
    return SettingsText::filter(repos_.repos, query_);
}

QVariantList RepoPickerModel::rows() const {
    const std::optional<IndexState> state = info();
    QVariantList out;
    for (const GitHubRepo& repo : shown()) {
        // The indexed and the picked row can be different ones, and selected is set on both.
        const bool indexed = isIndexed(repo, state);
        const bool picked = chosen_ && chosen_->fullName == repo.fullName;
        out.append(QVariantMap{{QStringLiteral("fullName"), repo.fullName},
                               {QStringLiteral("isPrivate"), repo.isPrivate},
                               {QStringLiteral("pushed"), SettingsText::pushed(repo.pushedAt).value_or(QString())},
                               {QStringLiteral("indexed"), indexed},
                               {QStringLiteral("chosen"), picked},
                               {QStringLiteral("selected"), indexed || picked}});
    }
    return out;
}

QVariantList RepoPickerModel::branchItems() const {
    QVariantList out;
    if (!chosen_)
        return out;
    for (const QString& b : branches_)
        out.append(QVariantMap{{QStringLiteral("name"), b},
                               {QStringLiteral("label"), branchLabel(b, chosen_->defaultBranch)}});
    return out;
}

QString RepoPickerModel::branchLabel() const {
    return chosen_ ? branchLabel(branch_, chosen_->defaultBranch) : QString();
}

// ---- loading ------------------------------------------------------------------------------

void RepoPickerModel::start() {
    // Only the first call loads, even if that load failed; a retry has to go through reloadList().
    if (started_)
        return;
    started_ = true;
    startLoad();
}

void RepoPickerModel::reloadList() {
    ++reload_;
    // Marks the page as started, so a start() that comes later does not launch a second load.
    started_ = true;
    startLoad();
}

void RepoPickerModel::becameActive() {
    // Armed only by "조직 권한 열기", and only for one return.
    if (!awaitingGrant_)
        return;
    awaitingGrant_ = false;
    reloadList();
}

void RepoPickerModel::fail(QString message, bool login) {
    load_ = Load::failed;
    message_ = std::move(message);
    // Tells the view that the failure concerns the GitHub login; loadRepos() sets it only for the
    // error kind "key".
    login_ = login;
    emit changed();
}

void RepoPickerModel::startLoad() {
    const std::stop_token token = loading_.renew();
    // Read after renew(), so the number belongs to this load. loadRepos() compares it on return to
    // see whether a newer load has taken over.
    const quint64 generation = loading_.generation();
    spawnNow([self = QPointer<RepoPickerModel>(this), generation, token]() { return loadRepos(self, generation, token); });
}

QCoro::Task<void> RepoPickerModel::loadRepos(QPointer<RepoPickerModel> self, quint64 generation, std::stop_token token) {
    // Copied into the coroutine, so the request does not need the model while it is awaited.
    const std::optional<EngineClient> client = self->engine_ ? self->engine_->client() : std::nullopt;
    if (!client) {
        self->fail(genericFailure, false);
        co_return;
    }
    // Announced before the request, so the view can show the wait.
    self->load_ = Load::loading;
    emit self->changed();
    std::optional<GitHubRepos> reply;
    std::optional<QString> kind;
    QString host;
    QString detail;
    bool cancelled = false;
    try {
        auto asking = client->githubRepos(token);
        reply = co_await std::move(asking);
    } catch (const Cancelled&) {
        cancelled = true;
    } catch (const EngineError& e) {
        kind = e.kind();
        host = e.host().value_or(QString());
        detail = e.detail().value_or(QString());
    } catch (...) {
    }
    // A newer load owns the state now; a page that is gone has none.
    if (!self || self->loading_.generation() != generation)
        co_return;
    // Reached only by the load that is still current, so a superseded one never closes its
    // successor's slot.
    self->loading_.finish(generation);
    if (reply) {
        self->repos_ = std::move(*reply);
        self->load_ = Load::loaded;
        emit self->changed();
    } else if (cancelled) {
        // Cancelled with no newer load to take over: left alone, the page would stay in loading,
        // so it becomes a general failure.
        if (self->load_ == Load::loading)
            self->fail(genericFailure, false);
    } else {
        // An exception that is not an engine error leaves kind unset; the comparison with "key" is
        // then false and no login is asked for.
        self->fail(SettingsText::githubProblem(kind, host, detail), kind == QStringLiteral("key"));
    }
}

// ---- choosing -----------------------------------------------------------------------------

void RepoPickerModel::setQuery(const QString& query) {
    if (query_ == query)
        return;
    // The query only filters the list already held; no new request is made.
    query_ = query;
    emit changed();
}

void RepoPickerModel::pick(const QString& fullName) {
    std::optional<GitHubRepo> found;
    for (const GitHubRepo& repo : repos_.repos)
        if (repo.fullName == fullName)
            found = repo;
    // A name that is not in the list leaves the present choice as it is.
    if (!found)
        return;
    // A copy, because the branch request below outlives this call and a reload may replace repos_
    // meanwhile.
    const GitHubRepo repo = *found;
    const std::optional<QString> indexed = indexedBranch(repo, info());
    chosen_ = repo;
    branches_ = preliminaryBranches(repo, indexed);
    // An already indexed repository opens on its indexed branch, any other on its default, so
    // there is a usable choice before the engine answers.
    branch_ = indexed.value_or(repo.defaultBranch);
    emit changed();

    const std::optional<EngineClient> client = engine_ ? engine_->client() : std::nullopt;
    // Without an engine the provisional menu stands.
    if (!client)
        return;
    spawnOnMain([self = QPointer<RepoPickerModel>(this), client = *client, repo, indexed]() -> QCoro::Task<void> {
        GitHubBranches reply;
        try {
            auto asking = client.githubBranches(repo.fullName);
            reply = co_await std::move(asking);
        } catch (...) {
            co_return;  // the preliminary menu stays
        }
        // A reply for an earlier pick is dropped.
        if (!self || !self->chosen_ || self->chosen_->fullName != repo.fullName)
            co_return;
        self->branches_ = branchList(reply);
        // The indexed branch is kept only if the reply still lists it. With dev indexed but no
        // longer among the branches, the selection falls to the default, say main.
        self->branch_ = indexed && self->branches_.contains(*indexed) ? *indexed : reply.defaultBranch;
        emit self->changed();
    });
}

void RepoPickerModel::chooseBranch(const QString& name) {
    // Only a name in the present menu is accepted, so branch_ cannot be set here to one the menu
    // lacks.
    if (!chosen_ || !branches_.contains(name) || branch_ == name)
        return;
    branch_ = name;
    emit changed();
}

void RepoPickerModel::sync() {
    // The reason is worked out again at this moment, so a sync or meeting that began after the
    // button was drawn still blocks the start.
    if (!chosen_ || reason() || branch_.isEmpty())
        return;
    // Repository, branch and index state are copied before back() is emitted, so a listener that
    // changes the choice does not change what is built.
    const GitHubRepo repo = *chosen_;
    const QString branch = branch_;
    const std::optional<IndexState> state = info();
    emit back();
    // The page has closed by now, but the same repository and branch need no rebuild, and no event
    // is sent.
    if (isIndexed(repo, state) && state->branch == branch)
        return;
    // Counts as a first sync when there is no build time or no index state, or when the index
    // holds 0 chunks. It affects only the analytics event, not the rebuild.
    const bool first = !keeper_ || !keeper_->builtAt() || !state || state->chunks == 0;
    Analytics::send(AnalyticsEvent::syncStarted(first, repo.isPrivate));
    // The task captures the keeper and copies of the choice, not this model, so the rebuild does
    // not depend on the page staying open.
    spawnOnMain([keeper = keeper_, repo, branch]() -> QCoro::Task<void> {
        if (!keeper)
            co_return;
        auto rebuilding = keeper->rebuild(repo.fullName, branch, false);
        co_await std::move(rebuilding);
    });
}

// ---- GitHub's application page ------------------------------------------------------------

void RepoPickerModel::openGrant() {
    // Arms becameActive(), so the list is loaded again when the user comes back to the app.
    awaitingGrant_ = true;
    if (const auto page = GitHubDevice::approvalPage())
        UrlOpener::openWebLink(*page);
}

void RepoPickerModel::requestApproval() {
    // Opens the same page as openGrant() but arms nothing, so coming back does not reload the
    // list.
    if (const auto page = GitHubDevice::approvalPage())
        UrlOpener::openWebLink(*page);
}

}  // namespace velmo
