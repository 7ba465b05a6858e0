/*
 * Turns timer ticks and user requests into update checks, and a found version into an opened page.
 * Both kinds go through runCheck, which asks the delegate first, then reads the feed in a
 * coroutine whose result comes back to finishCheck. The slot's generation ties a result to the
 * check that started it. One timer drives the schedule and is set again as a check is refused,
 * skipped or finished, rather than repeating by itself.
 */
#include "app/UpdateController.h"

#include "platform/Endpoints.h"
#include "platform/Log.h"
#include "platform/Spawn.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"

namespace velmo {

const QString UpdateController::automaticKey = QStringLiteral("update.automatic");

UpdateController::UpdateController(UpdateFeed feed, UpdaterDelegate* delegate, Options options, QObject* parent)
    : QObject(parent),
      feed_(std::move(feed)),
      delegate_(delegate),
      options_(std::move(options)),
      clock_(options_.clock ? options_.clock : Clock::system()),
      defaults_(options_.defaults ? options_.defaults : &UserDefaults::standard()) {
    if (options_.installedVersion.isEmpty())
        options_.installedVersion = Endpoints::version();
    if (!options_.openPage)
        options_.openPage = [](const QUrl& url) { UrlOpener::current().open(url); };
}

UpdateController::~UpdateController() {
    // The timer's callback holds a bare `this`, so it must not outlive the controller.
    if (timer_)
        clock_->cancel(*timer_);
}

void UpdateController::startUpdater() {
    if (started_)
        return;
    started_ = true;
    schedule(options_.firstCheckMs);
}

bool UpdateController::automaticallyChecks() const { return defaults_->boolOr(automaticKey, true); }

void UpdateController::setAutomaticallyChecks(bool on) { defaults_->set(automaticKey, on); }

void UpdateController::checkForUpdates() { runCheck(UpdateCheckKind::user); }

void UpdateController::schedule(qint64 ms) {
    if (timer_)
        clock_->cancel(*timer_);
    timer_ = clock_->callAfter(ms, [this] {
        timer_.reset();
        // With automatic checking off the timer keeps ticking without a check, so switching it on
        // needs no restart but may take up to a whole interval to show.
        if (!automaticallyChecks()) {
            schedule(options_.intervalMs);
            return;
        }
        runCheck(UpdateCheckKind::background);
    });
}

void UpdateController::runCheck(UpdateCheckKind kind) {
    if (kind == UpdateCheckKind::background && slot_.running()) {
        schedule(options_.intervalMs);  // a check is already on its way
        return;
    }
    // Asked before the slot is renewed, so a refused user check leaves a running one undisturbed.
    if (auto refusal = delegate_->mayPerformCheck(kind)) {
        delegate_->didAbortWithError(*refusal);
        if (kind == UpdateCheckKind::background)
            schedule(options_.retryMs);
        emit checkFinished(kind, Outcome::refused);
        return;
    }
    // A user's check replaces one that is running.
    const std::stop_token token = slot_.renew();
    const quint64 generation = slot_.generation();
    spawnNow([self = QPointer<UpdateController>(this), feed = feed_, kind, generation, token]() {
        return check(self, feed, kind, generation, token);
    });
}

QCoro::Task<void> UpdateController::check(QPointer<UpdateController> self, UpdateFeed feed, UpdateCheckKind kind,
                                          quint64 generation, std::stop_token token) {
    // fetch reads the feed's members after it resumes, so `feed` is a by-value parameter, kept
    // alive in this coroutine's frame even when the controller is gone.
    auto fetching = feed.fetch(token);
    const UpdateFeed::Result result = co_await std::move(fetching);
    if (!self || token.stop_requested())
        co_return;
    self->finishCheck(kind, generation, result);
}

void UpdateController::finishCheck(UpdateCheckKind kind, quint64 generation, const UpdateFeed::Result& result) {
    if (generation != slot_.generation())
        return;
    // Freed before the delegate and the signal, so their handlers see checking() as false.
    slot_.finish(generation);
    // A failed fetch also waits the full interval; retryMs serves refusals only.
    if (kind == UpdateCheckKind::background)
        schedule(options_.intervalMs);
    if (result.error) {
        delegate_->didAbortWithError(*result.error);
        emit checkFinished(kind, Outcome::failed);
        return;
    }
    const auto item = UpdateFeed::newest(result.items, options_.installedVersion);
    if (!item) {
        delegate_->didAbortWithError(
            UpdateError{UpdateFeed::errorDomain, UpdateFeed::noUpdate, QStringLiteral("no newer version")});
        emit checkFinished(kind, Outcome::upToDate);
        return;
    }
    // The delegate shows this version itself: no page opens, yet the outcome is still `found`. A
    // user's check skips this question.
    if (kind == UpdateCheckKind::background && delegate_->supportsGentleReminders() &&
        !delegate_->shouldShowScheduledUpdate(*item, false)) {
        emit checkFinished(kind, Outcome::found);
        return;
    }
    present(*item);
    emit checkFinished(kind, Outcome::found);
}

void UpdateController::present(const UpdateItem& item) {
    Log::info(QStringLiteral("update %1: download page opened").arg(item.version));
    options_.openPage(item.page);
    delegate_->willStopPresentingUpdate();
}

}  // namespace velmo
