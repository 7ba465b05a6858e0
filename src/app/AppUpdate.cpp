/*
 * Keeps one update state and one notes address for the interface, and turns the controller's
 * callbacks into changes of them. start() has to run with a valid feed first: it makes the
 * controller, which gets this object as its delegate. From then on a scheduled find moves the
 * state to available, and a finished download moves it to ready and stores the install callback
 * that restart() runs later. The shared state has no lock and is meant for the main thread, which
 * assertions check.
 */
#include "app/AppUpdate.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QThread>
#include <QUrlQuery>

#include "analytics/Analytics.h"
#include "platform/Endpoints.h"
#include "platform/Log.h"

namespace velmo {

namespace {

void assertMainThread() {
    // Without an application object there is no main thread to compare with, so the check passes.
    // Q_ASSERT does nothing in ordinary release builds.
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
}

}  // namespace

AppUpdate::AppUpdate(QObject* parent) : QObject(parent) {}

AppUpdate::~AppUpdate() = default;

AppUpdate& AppUpdate::shared() {
    // Lives as long as the process, like the machinery it fronts.
    static AppUpdate* instance = new AppUpdate();
    return *instance;
}

void AppUpdate::registerForQml() {
    static bool done = false;
    if (done)
        return;
    done = true;
    qRegisterMetaType<UpdateState>();
    qmlRegisterSingletonInstance("Velmo.App", 1, 0, "AppUpdate", &shared());
}

void AppUpdate::start(std::function<bool()> busy) { start(std::move(busy), UpdateFeed::configuredAddress()); }

void AppUpdate::start(std::function<bool()> busy, const QUrl& feed, UpdateController::Options options) {
    assertMainThread();
    // A repeated start still replaces the busy test, while the controller is made once. An empty
    // function becomes one that answers false.
    busy_ = busy ? std::move(busy) : [] { return false; };
    if (controller_ || feed.isEmpty() || !feed.isValid())
        return;
    controller_ = std::make_unique<UpdateController>(UpdateFeed(feed), this, std::move(options));
    controller_->startUpdater();
    // The signals come after the controller is made because enabled() and autoDownload() read
    // controller_; until then they answer false and true.
    emit enabledChanged();
    emit autoDownloadChanged();
}

QString AppUpdate::stateName() const {
    switch (state_.kind()) {
    case UpdateState::Kind::available:
        return QStringLiteral("available");
    case UpdateState::Kind::ready:
        return QStringLiteral("ready");
    case UpdateState::Kind::none:
        break;
    }
    return QStringLiteral("none");
}

bool AppUpdate::autoDownload() const { return controller_ ? controller_->automaticallyChecks() : true; }

void AppUpdate::setAutoDownload(bool on) {
    if (!controller_ || controller_->automaticallyChecks() == on)
        return;
    controller_->setAutomaticallyChecks(on);
    emit autoDownloadChanged();
}

void AppUpdate::checkNow() {
    assertMainThread();
    if (controller_)
        controller_->checkForUpdates();
}

void AppUpdate::restart(AUpdatePlace place) {
    assertMainThread();
    // The click is recorded before the busy test, so it counts even when a meeting ends the
    // request there.
    Analytics::send(AnalyticsEvent::updateRestartClicked(place));
    Log::info(QStringLiteral("update restart asked (%1)").arg(install_ ? "installing" : "nothing downloaded"));
    if (isBusy())
        return;
    if (install_) {
        install_();
        return;
    }
    if (state_.kind() == UpdateState::Kind::available && controller_)
        controller_->checkForUpdates();
}

void AppUpdate::restartFrom(const QString& place) {
    if (auto p = fromRaw<AUpdatePlace>(place))
        restart(*p);
}

void AppUpdate::show(const std::optional<QString>& version) {
    assertMainThread();
    setState(version ? UpdateState::ready(*version) : UpdateState::none());
}

std::optional<QUrl> AppUpdate::notesSinceInstalled(const std::optional<QUrl>& notes) {
    return notesSinceInstalled(notes, Endpoints::version());
}

std::optional<QUrl> AppUpdate::notesSinceInstalled(const std::optional<QUrl>& notes, const QString& installed) {
    if (!notes)
        return std::nullopt;
    if (installed.isEmpty() || !notes->isValid())
        return notes;
    QUrl url = *notes;
    // Items already in the query stay: lang=en with 1.2 installed becomes lang=en&since=1.2.
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("since"), installed);
    url.setQuery(query);
    return url.isValid() ? std::optional<QUrl>(url) : notes;
}

std::optional<UpdateError> AppUpdate::mayPerformCheck(UpdateCheckKind kind) {
    assertMainThread();
    if (kind == UpdateCheckKind::background && isBusy())
        return UpdateError{errorDomain, 1, QStringLiteral("a meeting is on")};
    return std::nullopt;
}

bool AppUpdate::shouldShowScheduledUpdate(const UpdateItem& item, bool /*immediateFocus*/) {
    assertMainThread();
    // A downloaded version stays ready; a scheduled find must not take the state back to
    // available.
    if (state_.kind() != UpdateState::Kind::ready)
        setState(UpdateState::available(item.version));
    return false;
}

void AppUpdate::willStopPresentingUpdate() {
    assertMainThread();
    if (state_.kind() == UpdateState::Kind::available)
        setState(UpdateState::none());
}

bool AppUpdate::didDownloadUpdate(const UpdateItem& item, std::function<void()> installNow) {
    assertMainThread();
    std::optional<QUrl> notes;
    if (!item.notes.isEmpty())
        notes = item.notes;
    else if (!item.fullNotes.isEmpty())
        notes = item.fullNotes;
    const std::optional<QUrl> since = notesSinceInstalled(notes);
    // The callback and the notes address are stored before the state changes, since a directly
    // connected stateChanged listener may read notesURL() or call restart() at once.
    install_ = std::move(installNow);
    setNotesURL(since.value_or(QUrl()));
    setState(UpdateState::ready(item.version));
    Log::info(QStringLiteral("update %1 downloaded").arg(item.version));
    Analytics::send(AnalyticsEvent::updateReady(item.version));
    return true;
}

void AppUpdate::didAbortWithError(const UpdateError& error) {
    assertMainThread();
    if (error.code == UpdateFeed::noUpdate)
        return;
    Log::info(QStringLiteral("update check stopped: %1 (%2)").arg(error.code).arg(error.description));
    // Errors in errorDomain, which mayPerformCheck uses for its refusal, are logged but not sent
    // as a failed update.
    if (error.domain != errorDomain)
        Analytics::send(AnalyticsEvent::updateFailed());
}

void AppUpdate::setState(const UpdateState& state) {
    // Equality covers kind and version, so another version of the same kind still signals.
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged();
}

void AppUpdate::setNotesURL(const QUrl& url) {
    if (notesURL_ == url)
        return;
    notesURL_ = url;
    emit notesURLChanged();
}

}  // namespace velmo
