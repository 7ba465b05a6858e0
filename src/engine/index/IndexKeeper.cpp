/*
 * Keeps the search index in step with its sources: it hands logins and connector tokens to the
 * engine, starts syncs, polls them to their end and turns engine states into the fields that views
 * read. A set step_ means a sync is under way and blocks another start. The count of actions,
 * starting_ and polling_ decide whether a state read elsewhere may be believed and whether it
 * begins a follow loop. When the engine becomes ready, credentials go out first and a check comes
 * after. Coroutines carry a stop token, so they can end without touching a destroyed keeper.
 */
#include "engine/index/IndexKeeper.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTimeZone>
#include <QTimer>
#include <qcoro/qcorosignal.h>
#include <thread>

#include "analytics/Analytics.h"
#include "engine/link/EngineError.h"
#include "platform/Preferences.h"
#include "platform/Attempt.h"
#include "platform/HttpFailure.h"
#include "platform/Log.h"
#include "platform/Spawn.h"
#include "platform/UserDefaults.h"
#include "design/SettingsText.h"

namespace velmo {

namespace {

// In milliseconds: 3 s between two polls of a running sync, 30 min between checks, 60 s before the
// first check, and 20 h as the age past which an index is refreshed even when no change was
// reported.
constexpr qint64 kFollowEveryMs = 3'000;
constexpr qint64 kCheckEveryMs = 1'800'000;
constexpr qint64 kFirstCheckAfterMs = 60'000;
constexpr qint64 kStaleAfterMs = 72'000'000;

const QString kStarting = QStringLiteral("준비 중");
const QString kModelMissing = QStringLiteral("검색 모델을 받고 있어요. 다 받으면 동기화해요.");

// The engine's reason for a refusal: its error kind, "other" when there is none.
QString kindOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const EngineError& e) {
        return e.kind().value_or(QStringLiteral("other"));
    } catch (...) {
        return QStringLiteral("other");
    }
}

// Unlike kindOf, this keeps the lack of a kind as an empty value, so that it can be stored as the
// problem's kind or compared with one.
std::optional<QString> engineKind(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const EngineError& e) {
        return e.kind();
    } catch (...) {
        return std::nullopt;
    }
}

// Renews a connector's connection while the connector still exists.
template <typename Link>
QCoro::Task<void> renewLink(QPointer<Link> link) {
    // The link is tested when the coroutine starts, not when it was asked for, as the link may be
    // destroyed between the two.
    if (!link)
        co_return;
    auto renewing = link->renew();
    co_await std::move(renewing);
}
QCoro::Task<void> freshenLinear(QPointer<LinearLink> link) {
    if (!link)
        co_return;
    auto renewing = link->fresh(false);
    co_await std::move(renewing);
}

}  // namespace

// ---- construction -----------------------------------------------------------------------

IndexKeeper::IndexKeeper(EngineProcess* engine, Services services, QObject* parent)
    : QObject(parent),
      notion_(new NotionLink(false, this)),
      linear_(nullptr),
      gdrive_(nullptr),
      engine_(engine),
      clock_(services.clock ? services.clock : Clock::system()),
      defaults_(services.defaults ? services.defaults : &UserDefaults::standard()) {
    notion_->setClock(clock_);
    linear_ = new LinearLink(false, this);
    linear_->setClock(clock_);
    gdrive_ = new GDriveLink(false, this);
    gdrive_->setClock(clock_);
    // Both names get the same session token and stay in the map without a value when there is
    // none. The token is asked for at each call, so one that arrives later is picked up without
    // replacing this function.
    aiKeys = [this]() {
        const std::optional<QString> token = sessionToken ? sessionToken() : std::nullopt;
        QMap<AIKeys::Name, std::optional<QString>> keys;
        keys.insert(AIKeys::Name::openrouter, token);
        keys.insert(AIKeys::Name::brivana, token);
        return keys;
    };

    QPointer<IndexKeeper> self(this);
    // `self` is used only before the wait: a lambda's captures belong to the lambda object, not to
    // the coroutine's frame. The push is made with follow on, because a connection handed over
    // this way may make the engine start a sync.
    notion_->push = [self](std::optional<NotionConnection> c) -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto pushing = self->pushNotion(std::move(c), true);
        co_await std::move(pushing);
    };
    linear_->push = [self](std::optional<LinearConnection> c) -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto pushing = self->pushLinear(std::move(c), true);
        co_await std::move(pushing);
    };
    linear_->onConnected = [] { Analytics::send(AnalyticsEvent::linearConnected()); };
    gdrive_->push = [self](std::optional<GDriveConnection> c) -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto pushing = self->pushGDrive(std::move(c), true);
        co_await std::move(pushing);
    };
    gdrive_->onConnected = [] { Analytics::send(AnalyticsEvent::gdriveConnected()); };

    // The sync figures depend on which connectors have a saved connection, so a change in a link
    // has to refresh them as well.
    for (ConnectorLink* link : {static_cast<ConnectorLink*>(notion_), static_cast<ConnectorLink*>(linear_),
                                static_cast<ConnectorLink*>(gdrive_)})
        connect(link, &ConnectorLink::savedChanged, this, &IndexKeeper::figuresChanged);
    loadStoredConnections();
}

void IndexKeeper::loadStoredConnections() {
    // The secret store answers over D-Bus and may take its time (a locked or starting
    // keyring): read it on a thread of its own, so the launch goes on meanwhile. The
    // credentials push waits for it.
    QPointer<IndexKeeper> self(this);
    // The load functions are copied out of the links here, on the calling thread, so the new
    // thread needs neither the links nor the keeper while it reads. Replacing a load function
    // after this point has no effect on this read.
    storedLoader_ = std::thread([self, notionLoad = notion_->load, linearLoad = linear_->load, gdriveLoad = gdrive_->load] {
        auto notion = notionLoad();
        auto linear = linearLoad();
        auto gdrive = gdriveLoad();
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        // The call is queued to the application object, so `self` is tested and the links are
        // changed in that object's thread, not in the loader's. Using the keeper as the target
        // would need it to be alive at this point.
        QMetaObject::invokeMethod(
            app,
            [self, notion = std::move(notion), linear = std::move(linear), gdrive = std::move(gdrive)] {
                if (!self)
                    return;
                // A connection made meanwhile is newer than the stored one.
                if (!self->notion_->saved())
                    self->notion_->setSaved(notion);
                if (!self->linear_->saved())
                    self->linear_->setSaved(linear);
                if (!self->gdrive_->saved())
                    self->gdrive_->setSaved(gdrive);
                // Set before the signal, so that a credentials push woken by it, or one that
                // begins later, finds the connections loaded and does not wait for a signal that
                // has already passed.
                self->storedLoaded_ = true;
                emit self->storedConnectionsLoaded();
            },
            Qt::QueuedConnection);
    });
}

IndexKeeper::~IndexKeeper() {
    // Coroutines hold their own copies of the token, so after a wait they can learn that the
    // keeper is gone without reading a member of it.
    life_.request_stop();
    // A read of the secret store that has not answered (a keyring daemon that is busy,
    // starting or absent: up to the bus's 25 s time-out a read) holds no quit. It holds
    // nothing of the keeper's and ends by itself; what it finds goes nowhere once the
    // keeper is gone.
    if (storedLoader_.joinable())
        storedLoader_.detach();
    if (timerArmed_)
        clock_->cancel(timer_);
}

// ---- setters ----------------------------------------------------------------------------

#define VELMO_KEEPER_SETTER(Name, field, Type, signal)       \
    void IndexKeeper::Name(Type v) {                         \
        if (field == v)                                      \
            return;                                          \
        field = std::move(v);                                \
        emit signal();                                       \
        emit figuresChanged();                               \
    }

// Equal values are dropped, so the polls of a running sync do not wake views for fields that
// stayed the same. A real change also emits figuresChanged, because the sync rows are worked out
// from many of these fields together.
VELMO_KEEPER_SETTER(setBuiltAt, builtAt_, std::optional<QDateTime>, builtAtChanged)
VELMO_KEEPER_SETTER(setCommit, commit_, std::optional<QString>, commitChanged)
VELMO_KEEPER_SETTER(setStep, step_, std::optional<QString>, stepChanged)
VELMO_KEEPER_SETTER(setRawStep, rawStep_, std::optional<QString>, rawStepChanged)
VELMO_KEEPER_SETTER(setProblem, problem_, std::optional<QString>, problemChanged)
VELMO_KEEPER_SETTER(setProblemKind, problemKind_, std::optional<QString>, problemKindChanged)
VELMO_KEEPER_SETTER(setPartial, partial_, std::optional<QString>, partialChanged)
VELMO_KEEPER_SETTER(setSwitchingTo, switchingTo_, std::optional<QString>, switchingToChanged)
VELMO_KEEPER_SETTER(setConnected, connected_, bool, connectedChanged)
VELMO_KEEPER_SETTER(setCleared, cleared_, bool, clearedChanged)
VELMO_KEEPER_SETTER(setGDrivePreview, gdrivePreview_, std::optional<IndexState::GDriveInfo>, previewsChanged)
VELMO_KEEPER_SETTER(setGDriveDrivesPreview, gdriveDrivesPreview_, std::optional<QList<GDriveDrive>>, previewsChanged)
VELMO_KEEPER_SETTER(setLinearPreview, linearPreview_, std::optional<IndexState::LinearInfo>, previewsChanged)
VELMO_KEEPER_SETTER(setLinearTeamsPreview, linearTeamsPreview_, std::optional<QList<LinearTeam>>, previewsChanged)

#undef VELMO_KEEPER_SETTER

// Every applied engine state refreshes its readers, equal or not.
void IndexKeeper::setProgress(std::optional<SyncProgress> v) {
    progress_ = v;
    emit progressChanged();
    emit figuresChanged();
}

void IndexKeeper::setInfo(std::optional<IndexState> v) {
    info_ = std::move(v);
    emit infoChanged();
    emit figuresChanged();
}

// ---- figures ----------------------------------------------------------------------------

std::optional<IndexState::GDriveInfo> IndexKeeper::gdriveInfo() const {
    // A preview, when set, takes the place of what the engine reported.
    if (gdrivePreview_)
        return gdrivePreview_;
    return info_ ? info_->gdrive : std::nullopt;
}

std::optional<IndexState::LinearInfo> IndexKeeper::linearInfo() const {
    if (linearPreview_)
        return linearPreview_;
    return info_ ? info_->linear : std::nullopt;
}

// Gathers one snapshot for SyncRules. Without an engine state the fields filled from info_ keep
// their defaults. Linear and Drive are read through linearInfo and gdriveInfo, so a preview shows
// in the rows even while no engine state is known.
SyncRules::Inputs IndexKeeper::inputs() const {
    SyncRules::Inputs in;
    in.step = step_;
    in.rawStep = rawStep_;
    in.progress = progress_;
    in.builtAt = builtAt_.has_value();
    in.switchingTo = switchingTo_;
    in.problemKind = problemKind_;
    in.connected = connected_;
    in.notionSaved = notion_->saved().has_value();
    in.linearSaved = linear_->saved().has_value();
    in.gdriveSaved = gdrive_->saved().has_value();
    if (info_) {
        in.infoKnown = true;
        in.chunks = info_->chunks;
        in.repo = info_->repo;
        in.refreshPartial = info_->refresh.partial.value_or(false);
        in.notionPagesKnown = info_->notion && info_->notion->pages;
    }
    const auto linear = linearInfo();
    in.linearInfoKnown = linear.has_value();
    in.linearIssuesKnown = linear && linear->issues;
    const auto gdrive = gdriveInfo();
    in.gdriveInfoKnown = gdrive.has_value();
    in.gdriveFilesKnown = gdrive && gdrive->files;
    if (gdrive)
        in.gdriveInitialDone = gdrive->initialDone;
    return in;
}

QVariantList IndexKeeper::syncRowsList() const {
    QVariantList out;
    const auto rows = syncRows();
    if (!rows)
        return out;
    // The order must follow the values of the row's state enum, since the value is used as the
    // index.
    static const char* states[] = {"waiting", "running", "done"};
    for (const auto& row : *rows)
        out.append(QVariantMap{{"name", row.name},
                               {"detail", row.detail.value_or(QString())},
                               {"state", QString::fromLatin1(states[static_cast<int>(row.state)])}});
    return out;
}

bool IndexKeeper::autoSyncOn() const { return Preferences::flag(*defaults_, Preferences::autoSync); }

// Accepts a bare day, or a day and time to the second with an optional zone. A bare day means
// local midnight, and a time without a zone is local too. Other forms, fractions of a second
// included, give no date, and so does a day or time that does not exist.
std::optional<QDateTime> IndexKeeper::date(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    if (text->size() <= 10) {
        const QDate day = QDate::fromString(*text, QStringLiteral("yyyy-MM-dd"));
        if (!day.isValid())
            return std::nullopt;
        return QDateTime(day, QTime(0, 0), Qt::LocalTime);
    }
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})T(\\d{2}:\\d{2}:\\d{2})(Z|[+-]\\d{2}:?\\d{2})?$"));
    const auto m = pattern.match(*text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate day = QDate::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(m.captured(2), QStringLiteral("HH:mm:ss"));
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    const QString zone = m.captured(3);
    if (zone.isEmpty())
        return QDateTime(day, time, Qt::LocalTime);
    if (zone == QLatin1String("Z"))
        return QDateTime(day, time, Qt::UTC);
    // Dropping the colon makes both spellings alike: "-05:30" and "-0530" leave the digits "0530",
    // 5 hours and 30 minutes, and so an offset of -19800 s.
    QString digits = zone.mid(1);
    digits.remove(QLatin1Char(':'));
    const int hours = digits.left(2).toInt();
    const int minutes = digits.mid(2, 2).toInt();
    // The pattern lets through two digits of either kind, such as +99:99, so the ranges are
    // checked here.
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    const int offset = (zone.startsWith(QLatin1Char('-')) ? -1 : 1) * (hours * 3600 + minutes * 60);
    return QDateTime(day, time, Qt::OffsetFromUTC, offset);
}

// ---- applying engine states -------------------------------------------------------------

void IndexKeeper::apply(const IndexState& state, bool withRefresh) {
    // Without `withRefresh` the new facts are taken but the refresh part already held is kept.
    // When no state is held yet there is nothing to keep and the whole state is stored; even then
    // step, progress and problem are left alone, because they are set from the refresh further
    // down.
    if (withRefresh || !info_) {
        setInfo(state);
    } else {
        IndexState facts = state;
        facts.refresh = info_->refresh;
        setInfo(facts);
    }
    setBuiltAt(date(state.builtAt));
    setCommit(state.commit);
    // A state that says nothing about the login leaves connected_ as it was, whereas one that says
    // nothing about clearing counts as not cleared.
    if (state.connected)
        setConnected(*state.connected);
    setCleared(state.cleared.value_or(false));
    if (withRefresh)
        apply(state.refresh);

    // Refused connector tokens: each link decides itself whether a renewal is due.
    if (state.notion && state.notion->refused.value_or(false) && notion_->saved() && !step_)
        spawnOnMain([link = QPointer<NotionLink>(notion_)]() { return renewLink(link); });
    // When the refresh was applied above, step_ already reflects this state, so no renewal is
    // asked for while the state itself reports a running sync.
    if (state.linear && state.linear->refused.value_or(false) && linear_->saved() && !step_)
        spawnOnMain([link = QPointer<LinearLink>(linear_)]() { return renewLink(link); });
    // Drive is asked to renew during a sync too; Notion and Linear wait until step_ is empty.
    if (state.gdrive && state.gdrive->refused.value_or(false) && gdrive_->saved())
        spawnOnMain([link = QPointer<GDriveLink>(gdrive_)]() { return renewLink(link); });
}

void IndexKeeper::apply(const IndexState::Refresh& r) {
    // Clearing counts as work just as a sync does, so step_ stays set and blocks a new start. A
    // state outside these two empties step_, and that is what ends the loop in follow.
    const bool working = r.state == QLatin1String("running") || r.state == QLatin1String("clearing");
    if (working) {
        setStep(SettingsText::step(r.step));
        setRawStep(r.step);
        setProgress(r.progress ? std::optional<SyncProgress>(SyncProgress{r.progress->done, r.progress->total})
                               : std::nullopt);
    } else {
        setStep(std::nullopt);
        setRawStep(std::nullopt);
        setProgress(std::nullopt);
    }
    if (r.state == QLatin1String("failed")) {
        setProblemKind(r.errorKind);
        // A certificate or a proxy that stopped the sync, an address no name server knows, a
        // service that answered with what is not its answer (a sign-in page of the network
        // in its place): named for who failed, in the words every road uses; neither the
        // connection's nor the engine's failure.
        const QString named = HttpFailure::partyText(r.errorKind.value_or(QString()), QStringLiteral("서비스"),
                                                     r.errorHost.value_or(QString()), r.errorDetail.value_or(QString()));
        // A lost network has its own sentence and comes first; after it the failing party is named
        // if one is known, and the general sentence is left for the rest.
        setProblem(r.errorKind == QStringLiteral("network") ? QStringLiteral("인터넷 연결이 끊겨 동기화하지 못했어요")
                   : !named.isEmpty()                      ? QStringLiteral("동기화하지 못했어요. ") + named
                                                           : QStringLiteral("동기화하지 못했어요"));
        return;
    }
    // A finished or idle engine clears the old problem. The warning about a partial sync is
    // replaced only on "done", so a later "idle" does not wipe it out; other states leave all
    // three fields untouched.
    if (r.state == QLatin1String("idle") || r.state == QLatin1String("done")) {
        setProblem(std::nullopt);
        setProblemKind(std::nullopt);
        if (r.state == QLatin1String("done"))
            setPartial(SettingsText::syncWarning(r.warnings.value_or(QStringList())));
    }
}

// Ends a start that the engine refused. No refresh state came back to clear the starting text, so
// the step is emptied by hand. The kind has to be set before the problem, because the sentence is
// chosen by it: "model" says that the model is still being downloaded.
void IndexKeeper::notStarted(std::exception_ptr error) {
    setStep(std::nullopt);
    setProblemKind(engineKind(error));
    setProblem(problemKind_ == QStringLiteral("model") ? kModelMissing : QStringLiteral("동기화를 시작하지 못했어요"));
    Log::info(QStringLiteral("index refresh not started: ") + problemKind_.value_or(QStringLiteral("other")));
}

// ---- sync cycle -------------------------------------------------------------------------

bool IndexKeeper::autoCondition() const {
    // busy() is asked only when everything else allows a sync.
    return autoSyncOn() && anySource() && !cleared_ && !step_ && !busy();
}

// Runs under the keeper's lifetime token; the preparation after the engine becomes ready calls
// checkWith with a token of its own instead, which is renewed when the engine changes.
QCoro::Task<void> IndexKeeper::check(bool automatic) {
    auto checking = checkWith(automatic, life_.get_token());
    co_await std::move(checking);
}

// Reads and applies the engine's state in either mode; only an automatic check goes on to ask
// about changes and perhaps to sync. A failed read ends it quietly, and the next timed check tries
// again.
QCoro::Task<void> IndexKeeper::checkWith(bool automatic, std::stop_token token) {
    const auto client = engine_->client();
    if (!client)
        co_return;
    // Remembers how many starts and clearings had been counted when the question was sent. If it
    // is asked at 4 and a sync start makes it 5 before the answer arrives, applyRead drops the
    // answer.
    const unsigned long long askedAt = actions_;
    auto reading = attempt(client->indexState(token));
    const Attempt<IndexState> state = co_await std::move(reading);
    throwIfStopped(token);
    if (!state)
        co_return;
    applyRead(*state, askedAt);
    if (!automatic || !autoCondition())
        co_return;

    // Without an answer the age of the index decides.
    auto asking = attempt(client->checkIndex(token));
    const Attempt<IndexCheck> answer = co_await std::move(asking);
    throwIfStopped(token);
    // Asked anew, because during the wait a sync may have started, automatic syncing may have been
    // turned off or the last source removed.
    const bool holds = autoCondition();
    const QDateTime now = clock_->now();
    if (answer && answer->changed) {
        if (holds) {
            auto refreshing = refresh();
            co_await std::move(refreshing);
        }
        co_return;
    }
    // Reached without an answer and also when the answer is that nothing changed. A missing build
    // time counts as stale, and so does an index 21 h old: 75,600,000 ms against the limit of
    // 72,000,000.
    const bool stale = !builtAt_ || builtAt_->msecsTo(now) > kStaleAfterMs;
    if (holds && stale) {
        auto refreshing = refresh();
        co_await std::move(refreshing);
    }
}

// Starts a sync and stays with it until it ends, so awaiting this waits for the whole sync, not
// just for its start. It does nothing while step_ is set or no engine runs.
QCoro::Task<void> IndexKeeper::refresh() {
    if (step_)
        co_return;
    const auto client = engine_->client();
    if (!client)
        co_return;
    // Before the first wait, so that a second start arriving meanwhile stops at the guard.
    ++actions_;
    setStep(kStarting);
    setProgress(std::nullopt);
    setProblem(std::nullopt);
    const std::stop_token token = life_.get_token();
    starting_ = true;  // the loop this start begins follows the sync
    auto asking = attempt(client->refreshIndex(token));
    const Attempt<IndexState::Refresh> started = co_await std::move(asking);
    throwIfStopped(token);
    starting_ = false;
    // Counted a second time once the engine has answered. Say the count went from 4 to 5 before
    // the request: a read asked at 5 may still describe the index before the start, and if it
    // arrives after this line it meets 6 and is dropped. If it arrives earlier, starting_ keeps
    // its refresh part out.
    ++actions_;
    if (!started) {
        notStarted(started.error);
        co_return;
    }
    auto following = follow(*started);
    co_await std::move(following);
}

// Polls the engine until step_ is empty, then logs and counts the outcome. The refresh passed in
// is applied first, so a sync that has already ended skips the loop. Both refresh and rebuild come
// here after a start, and startFollowing comes here for a sync that the engine began by itself.
QCoro::Task<void> IndexKeeper::follow(IndexState::Refresh refresh) {
    const std::stop_token token = life_.get_token();
    polling_ = true;
    Log::info(QStringLiteral("index refresh started"));
    const QDateTime startedAt = clock_->now();
    apply(refresh);
    // Taken before the loop, while the state still shows the beginning of this sync; by its end
    // the answer may be different.
    const bool first = firstSync().has_value();
    while (step_) {
        auto sleeping = clock_->sleep(kFollowEveryMs, token);
        co_await std::move(sleeping);
        const auto client = engine_->client();
        Attempt<IndexState> state;
        if (client) {
            auto reading = attempt(client->indexState(token));
            state = co_await std::move(reading);
            throwIfStopped(token);
        }
        if (!state) {
            // The engine went away: the sync ends quietly.
            setStep(std::nullopt);
            setProgress(std::nullopt);
            // Cleared on this way out too: while it stays set, applyRead begins no loop for a sync
            // it discovers.
            polling_ = false;
            co_return;
        }
        apply(*state);
    }
    // apply sets problem_ on "failed" and empties it on "idle" or "done", so it tells the two
    // endings apart.
    if (problem_) {
        const QString kind = problemKind_.value_or(QStringLiteral("other"));
        Log::info(QStringLiteral("index refresh failed: %1 (%2)").arg(*problem_, kind));
        if (Analytics::sink) {
            Analytics::sink(AnalyticsEvent::errorShown(countedErrorKind(problemKind_.value_or(QString())), APlace::sync));
        }
    } else {
        Log::info(QStringLiteral("index refreshed: ") + (commit_ ? commit_->left(8) : QStringLiteral("-")));
        // The loop ends on "idle" as well, but only "done" is counted as a ready index. The
        // duration is in whole seconds: 5,900 ms count as 5.
        if (info_ && info_->refresh.state == QLatin1String("done") && Analytics::sink) {
            const qint64 seconds = startedAt.msecsTo(clock_->now()) / 1000;
            Analytics::sink(AnalyticsEvent::indexReady(first, chunksBucket(info_->chunks), seconds));
        }
    }
    polling_ = false;
}

// Works as refresh does, with the same guard and the same two counts around the request, but names
// what to build. It also keeps the repository being switched to visible while the sync runs.
QCoro::Task<void> IndexKeeper::rebuild(std::optional<QString> repo, std::optional<QString> branch, bool fresh) {
    if (step_)
        co_return;
    const auto client = engine_->client();
    if (!client)
        co_return;
    // GitHub does not tell repository names apart by case, so "Org/App" and "org/app" are no
    // switch. When no repository is known yet, any named one counts as another; when none is
    // named, there is no switch.
    const bool other = repo && (!info_ || !info_->repo || repo->compare(*info_->repo, Qt::CaseInsensitive) != 0);
    setSwitchingTo(other ? repo : std::nullopt);
    ++actions_;
    setStep(kStarting);
    setProgress(std::nullopt);
    setProblem(std::nullopt);
    const std::stop_token token = life_.get_token();
    starting_ = true;
    auto asking = attempt(client->rebuildIndex(repo, branch, fresh, token));
    const Attempt<IndexState::Refresh> started = co_await std::move(asking);
    throwIfStopped(token);
    starting_ = false;
    ++actions_;
    if (!started) {
        // The whole request is kept when the search model is missing, so that resumeAfterModel can
        // repeat it with the same repository, branch and `fresh`. A refused refresh leaves no such
        // request behind.
        if (engineKind(started.error) == QStringLiteral("model"))
            waitingForModel_ = ModelWait{repo, branch, fresh};
        notStarted(started.error);
    } else {
        auto following = follow(*started);
        co_await std::move(following);
    }
    // Reached after a refusal and after a followed sync alike, so the switch stops showing only
    // when the matter is settled.
    setSwitchingTo(std::nullopt);
}

QCoro::Task<void> IndexKeeper::resumeAfterModel() {
    if (!waitingForModel_)
        co_return;
    // Copied and emptied before rebuild runs: if the model is still missing, rebuild stores a new
    // request, which a reset placed after it would erase.
    const ModelWait wait = *waitingForModel_;
    waitingForModel_.reset();
    Log::info(QStringLiteral("index sync resumes after the model download"));
    auto rebuilding = rebuild(wait.repo, wait.branch, wait.fresh);
    co_await std::move(rebuilding);
}

// Empties the index unless a sync runs or the engine is absent. The result says whether the engine
// cleared it; a failed read of the state afterwards still gives true and only leaves the shown
// figures as they were.
QCoro::Task<bool> IndexKeeper::clear() {
    const auto client = engine_->client();
    if (step_ || !client)
        co_return false;
    const std::stop_token token = life_.get_token();
    ++actions_;
    auto clearing = attempt(client->clearIndex(token));
    const Attempt<bool> cleared = co_await std::move(clearing);
    throwIfStopped(token);
    // Counted on both sides of the request as in refresh, so an older read that arrives after this
    // cannot bring back the figures of the index just cleared. The read below is the action's own
    // and goes straight to apply.
    ++actions_;
    if (!cleared || !*cleared)
        co_return false;
    auto reading = attempt(client->indexState(token));
    const Attempt<IndexState> state = co_await std::move(reading);
    throwIfStopped(token);
    if (state)
        apply(*state);
    co_return true;
}

QCoro::Task<QList<LinearTeam>> IndexKeeper::linearTeams() {
    if (linearTeamsPreview_)
        co_return *linearTeamsPreview_;
    const auto client = engine_->client();
    // Without an engine nothing is known of the teams: the picker must not read it as none.
    if (!client)
        throw EngineError::notRunning();
    // Not wrapped in attempt: an error from the engine reaches the caller, as the missing engine
    // above does, and is not turned into an empty list.
    auto listing = client->linearTeams(life_.get_token());
    co_return co_await std::move(listing);
}

QCoro::Task<QList<GDriveDrive>> IndexKeeper::gdriveDrives() {
    if (gdriveDrivesPreview_)
        co_return *gdriveDrivesPreview_;
    const auto client = engine_->client();
    if (!client)
        throw EngineError::notRunning();
    auto listing = client->gdriveDrives(life_.get_token());
    co_return co_await std::move(listing);
}

// ---- pushes -----------------------------------------------------------------------------

QCoro::Task<void> IndexKeeper::pushNotion(std::optional<NotionConnection> connection, bool follow) {
    // A cancelled push ends here without a word, since the link that asked for it has nothing left
    // to do. The forms ending in With let the cancellation through, so that credentialsWith stops
    // at once and sends no further connection.
    try {
        auto pushing = pushNotionWith(std::move(connection), follow, life_.get_token());
        co_await std::move(pushing);
    } catch (const Cancelled&) {
    }
}

QCoro::Task<void> IndexKeeper::pushLinear(std::optional<LinearConnection> connection, bool follow) {
    try {
        auto pushing = pushLinearWith(std::move(connection), follow, life_.get_token());
        co_await std::move(pushing);
    } catch (const Cancelled&) {
    }
}

QCoro::Task<void> IndexKeeper::pushGDrive(std::optional<GDriveConnection> connection, bool follow) {
    try {
        auto pushing = pushGDriveWith(std::move(connection), follow, life_.get_token());
        co_await std::move(pushing);
    } catch (const Cancelled&) {
    }
}

// Hands one connection to the running engine; a refusal is logged, and after an accepted
// push the sync the engine may have started is followed.
QCoro::Task<void> IndexKeeper::pushConnection(QString name, std::function<QCoro::Task<bool>(const EngineClient&)> send,
                                              bool follow, std::stop_token token) {
    const auto client = engine_->client();
    if (!client)
        co_return;  // a new engine gets every connection when it becomes ready
    // `send` is a parameter taken by value and `client` is a local, so both live in the
    // coroutine's frame until the engine has answered, together with the connection that `send`
    // captured.
    auto sending = attempt(send(*client));
    const Attempt<bool> sent = co_await std::move(sending);
    throwIfStopped(token);
    if (!sent) {
        Log::info(name + QStringLiteral(" connection not accepted: ") + kindOf(sent.error));
        co_return;
    }
    if (follow) {
        auto after = afterPush(*client, token);
        co_await std::move(after);
    }
}

QCoro::Task<void> IndexKeeper::pushNotionWith(std::optional<NotionConnection> connection, bool follow,
                                              std::stop_token token) {
    // A missing connection is sent too, as a missing token, so that the engine learns there is
    // none.
    return pushConnection(
        QStringLiteral("notion"),
        [connection = std::move(connection), token](const EngineClient& client) {
            return client.setNotion(connection ? std::optional<QString>(connection->token) : std::nullopt,
                                    connection ? connection->workspace : std::nullopt, token);
        },
        follow, token);
}

QCoro::Task<void> IndexKeeper::pushLinearWith(std::optional<LinearConnection> connection, bool follow,
                                              std::stop_token token) {
    return pushConnection(
        QStringLiteral("linear"),
        [connection = std::move(connection), token](const EngineClient& client) { return client.setLinear(connection, token); },
        follow, token);
}

QCoro::Task<void> IndexKeeper::pushGDriveWith(std::optional<GDriveConnection> connection, bool follow,
                                              std::stop_token token) {
    return pushConnection(
        QStringLiteral("gdrive"),
        [connection = std::move(connection), token](const EngineClient& client) { return client.setGDrive(connection, token); },
        follow, token);
}

// After a push the engine may have started a sync: follow it unless a loop already runs.
QCoro::Task<void> IndexKeeper::afterPush(EngineClient client, std::stop_token token) {
    // Noted before the question goes out, so a sync start or a clearing during the read makes
    // applyRead drop the answer.
    const unsigned long long askedAt = actions_;
    auto reading = attempt(client.indexState(token));
    const Attempt<IndexState> state = co_await std::move(reading);
    throwIfStopped(token);
    if (!state)
        co_return;
    applyRead(*state, askedAt);
}

// A state read outside a follow loop may show a sync the engine began by itself (a source
// connected before the launch syncs as the engine starts): it is followed to its end at
// once, not left showing until the next check, so every view learns when it ended.
void IndexKeeper::applyRead(const IndexState& state, unsigned long long askedAt) {
    // Asked before the engine took a sync's start or a clearing, the read may tell of the
    // index before it (the last sync "done", passages that are gone): what the action's own
    // reads tell stands.
    if (askedAt != actions_)
        return;
    // While a start is awaited the engine's refresh is the one before it.
    if (starting_) {
        apply(state, false);
        return;
    }
    apply(state);
    // apply has just set step_ from this state, so here it tells whether the engine is at work;
    // polling_ tells whether a loop is already following it.
    if (step_ && !polling_)
        startFollowing(state.refresh);
}

void IndexKeeper::startFollowing(IndexState::Refresh refresh) {
    polling_ = true;  // at once: a second read before the loop's first turn starts no other
    QPointer<IndexKeeper> self(this);
    spawnOnMain([self, refresh]() { return followTask(self, refresh); });
}

// Static, with parameters taken by value: they live in the coroutine's own frame, so the lambda
// that spawned it may go away, and the keeper can be tested before anything of it is used.
QCoro::Task<void> IndexKeeper::followTask(QPointer<IndexKeeper> self, IndexState::Refresh refresh) {
    if (!self)
        co_return;
    auto following = self->follow(std::move(refresh));
    co_await std::move(following);
}

// Sends the keys now or notes that they are owed. While sessionTokenKnown answers false, nothing
// goes out, and sessionTokenRead sends them later; if that function is not set, the token counts
// as known. A refusal by the engine is logged and not passed on to the caller.
QCoro::Task<void> IndexKeeper::pushAIKeys(EngineClient client) {
    // Nothing is sent without the session: the keys follow its read.
    if (sessionTokenKnown && !sessionTokenKnown()) {
        // Logged only when the debt is new, so repeated attempts during one wait leave a single
        // line.
        if (!aiKeysOwed_)
            Log::info(QStringLiteral("ai keys wait for the keyring's answer"));
        aiKeysOwed_ = true;
        co_return;
    }
    aiKeysOwed_ = false;
    const auto keys = aiKeys();
    std::exception_ptr error;
    try {
        auto sending = client.setAIKeys(keys, life_.get_token());
        co_await std::move(sending);
    } catch (const Cancelled&) {
        co_return;  // the keeper is going; the engine process must not see an error
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        Log::info(QStringLiteral("ai keys not accepted: ") + kindOf(error));
}

void IndexKeeper::sessionTokenRead() {
    // Nothing happens unless an earlier push was put off. A call that comes while the token is
    // still unknown leaves the debt standing for the next one.
    if (!aiKeysOwed_ || (sessionTokenKnown && !sessionTokenKnown()))
        return;
    const std::optional<EngineClient> client = engine_ ? engine_->client() : std::nullopt;
    if (!client)
        return;  // the next engine's preparation pushes them
    QPointer<IndexKeeper> self(this);
    spawnNow([self, client = *client]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto pushing = self->pushAIKeys(client);
        co_await std::move(pushing);
    });
}

// Gives true only when the engine accepted the GitHub login; a stopped push, a missing engine and
// a refusal all give false.
QCoro::Task<bool> IndexKeeper::pushCredentials() {
    try {
        auto pushing = credentialsWith(life_.get_token());
        co_return co_await std::move(pushing);
    } catch (const Cancelled&) {
    }
    co_return false;
}

// Brings a running engine up to date in a fixed order: it waits for the stored connections and the
// credentials, sends the GitHub login, then Notion, Linear and Drive, and reads the state last. A
// refused connector is logged and does not hold up the ones after it. Cancellation is thrown to
// the caller.
QCoro::Task<bool> IndexKeeper::credentialsWith(std::stop_token token) {
    // With no engine there is nobody to push to, so this does not wait for the secret store. The
    // client is fetched again after the waits, because the engine may have stopped or been
    // replaced meanwhile.
    if (!engine_->client())
        co_return false;
    if (!storedLoaded_) {
        QPointer<IndexKeeper> self(this);
        // The wait may also end because the keeper was destroyed, so `self` is tested before any
        // member is touched.
        co_await qCoro(this, &IndexKeeper::storedConnectionsLoaded);
        if (!self)
            co_return false;
        throwIfStopped(token);
    }
    if (readCredentials) {
        QPointer<IndexKeeper> self(this);
        auto reading = readCredentials();
        co_await std::move(reading);
        if (!self)
            co_return false;
        throwIfStopped(token);
    }
    const auto client = engine_->client();
    if (!client)
        co_return false;
    const GitHubLogin login = credentials();
    auto sending = attempt(client->setGitHub(login.mode, login.token, token));
    const Attempt<bool> accepted = co_await std::move(sending);
    throwIfStopped(token);
    // Kept apart from connected_, which a state read further down may change: the caller is told
    // the answer to the login itself.
    const bool gitHubConnected = accepted && *accepted;
    if (!accepted) {
        setConnected(false);
        Log::info(QStringLiteral("github login not accepted: ") + kindOf(accepted.error));
    } else {
        setConnected(*accepted);
    }

    // Notion's push is the one that reads the state afterwards and may begin following a sync.
    // Linear and Drive pass false, since the read at the end of this function covers them.
    auto notion = pushNotionWith(notion_->saved(), true, token);
    co_await std::move(notion);
    auto linear = pushLinearWith(linear_->saved(), false, token);
    co_await std::move(linear);
    // A renewed Linear connection reaches the engine later through the link's push.
    spawnOnMain([link = QPointer<LinearLink>(linear_)]() { return freshenLinear(link); });
    auto freshening = gdrive_->fresh(false);
    co_await std::move(freshening);
    throwIfStopped(token);
    // Read after the renewal, so that a renewed token is the one pushed.
    auto gdrive = pushGDriveWith(gdrive_->saved(), false, token);
    co_await std::move(gdrive);

    const unsigned long long askedAt = actions_;
    auto reading = attempt(client->indexState(token));
    const Attempt<IndexState> state = co_await std::move(reading);
    throwIfStopped(token);
    if (state)
        applyRead(*state, askedAt);
    co_return gitHubConnected;
}

// ---- timers and the engine watch --------------------------------------------------------

void IndexKeeper::start() {
    // The regular timer and the watch come first and the first check is spawned on its own, so
    // this returns without waiting for the engine.
    armTimer();
    watchEngine();
    QPointer<IndexKeeper> self(this);
    spawnOnMain([self]() { return firstCheckTask(self); });
}

void IndexKeeper::armTimer() {
    QPointer<IndexKeeper> self(this);
    timerArmed_ = true;
    timer_ = clock_->callAfter(kCheckEveryMs, [self]() {
        if (!self)
            return;
        // The timer fires once, so it is armed again before the work is spawned: the next round
        // comes 30 min after this one began, however long the check or a sync takes. timer_ then
        // names the pending call, which the destructor cancels.
        self->armTimer();
        spawnOnMain([self]() { return timerTask(self); });
    });
}

QCoro::Task<void> IndexKeeper::timerTask(QPointer<IndexKeeper> self) {
    if (!self)
        co_return;
    // Linear and Drive get the chance to renew their tokens before the check, so that a sync it
    // starts does not run on old ones. The keeper may go away during each wait, hence the repeated
    // tests of `self`.
    auto linear = self->linear_->fresh(false);
    co_await std::move(linear);
    if (!self)
        co_return;
    auto gdrive = self->gdrive_->fresh(false);
    co_await std::move(gdrive);
    if (!self)
        co_return;
    auto checking = self->check(true);
    co_await std::move(checking);
}

QCoro::Task<void> IndexKeeper::firstCheckTask(QPointer<IndexKeeper> self) {
    if (!self)
        co_return;
    // The sleep is tied to the keeper's lifetime token, so a quit within the first minute does not
    // leave it waiting.
    auto sleeping = self->clock_->sleep(kFirstCheckAfterMs, self->life_.get_token());
    co_await std::move(sleeping);
    if (!self)
        co_return;
    auto checking = self->check(true);
    co_await std::move(checking);
}

void IndexKeeper::watchEngine() {
    // Every change of the engine's state is handled in a turn of its own.
    connect(engine_, &EngineProcess::stateChanged, this, [this]() {
        QTimer::singleShot(0, this, [this]() { engineChanged(); });
    });
    // An engine that was ready before the signal was connected may never announce it again, so it
    // is handled at once, unless a preparation is already set.
    if (engine_->state().isReady() && !onReadySet_)
        engineChanged();
}

void IndexKeeper::engineChanged() {
    // The preparation of the previous engine state is stopped first, so that an engine that
    // restarts quickly is not served by two of them at once.
    onReady_.cancel();
    onReadySet_ = false;
    if (engine_->state().isReady()) {
        const std::stop_token token = onReady_.renew();
        onReadySet_ = true;
        QPointer<IndexKeeper> self(this);
        spawnOnMain([self, token]() { return onReadyTask(self, token); });
        return;
    }
    // Without a ready engine, its state, the running step and the login no longer hold. The build
    // time, the commit and the last problem are left, so views can go on showing when the index
    // was last built.
    setInfo(std::nullopt);
    setStep(std::nullopt);
    setProgress(std::nullopt);
    setConnected(false);
}

QCoro::Task<void> IndexKeeper::onReadyTask(QPointer<IndexKeeper> self, std::stop_token token) {
    if (!self || token.stop_requested())
        co_return;
    // The credentials go before the check, so that the state it reads already takes them into
    // account. The check is not an automatic one: it reads and applies the state, and may follow a
    // sync found running, but starts none itself.
    auto pushing = self->credentialsWith(token);
    co_await std::move(pushing);
    if (!self || token.stop_requested())
        co_return;
    auto checking = self->checkWith(false, token);
    co_await std::move(checking);
}

}  // namespace velmo
