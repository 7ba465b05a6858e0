#pragma once
// The self-update machinery of this build: it checks the update feed on a schedule and
// when the user asks, and offers a newer version by opening its download page. Nothing is
// downloaded or installed here; the application decides, through UpdaterDelegate, whether
// a check may run and how a version found on the schedule is shown.
//
// Scheduled checks run when automatic checking is on (user-defaults key
// "update.automatic", on when missing): the first `firstCheckMs` after start, then every
// `intervalMs`; a scheduled check the delegate refuses is tried again after `retryMs`.
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "app/UpdateFeed.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"

namespace velmo {

class UserDefaults;

enum class UpdateCheckKind {
    user,        // asked for by the user; the result is shown
    background,  // the schedule's own check
};

class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    // Nothing to let the check run, or the error that refuses it.
    virtual std::optional<UpdateError> mayPerformCheck(UpdateCheckKind kind) = 0;
    // True when the application shows versions found on the schedule itself.
    virtual bool supportsGentleReminders() = 0;
    // A scheduled check found `item`: true to have it presented now.
    virtual bool shouldShowScheduledUpdate(const UpdateItem& item, bool immediateFocus) = 0;
    // The presentation of the current update is over.
    virtual void willStopPresentingUpdate() = 0;
    // An update was made ready; `installNow` applies it. True to take it over.
    virtual bool didDownloadUpdate(const UpdateItem& item, std::function<void()> installNow) = 0;
    // A check or an update stopped (the code noUpdate means nothing newer was found).
    virtual void didAbortWithError(const UpdateError& error) = 0;
};

class UpdateController : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString installedVersion;       // the build's version when empty
        Clock* clock = nullptr;         // the system clock when null
        UserDefaults* defaults = nullptr;  // the standard store when null
        std::function<void(const QUrl&)> openPage;  // the desktop's browser when empty
        qint64 firstCheckMs = 60'000;
        qint64 intervalMs = 86'400'000;
        qint64 retryMs = 3'600'000;
    };
    enum class Outcome { found, upToDate, failed, refused };
    Q_ENUM(Outcome)

    static const QString automaticKey;

    UpdateController(UpdateFeed feed, UpdaterDelegate* delegate, Options options, QObject* parent = nullptr);
    ~UpdateController() override;

    // Starts the schedule (once).
    void startUpdater();
    // A check asked for by the user: a newer version opens its download page.
    void checkForUpdates();

    bool automaticallyChecks() const;
    void setAutomaticallyChecks(bool on);

    bool checking() const { return slot_.running(); }
    const UpdateFeed& feed() const { return feed_; }

signals:
    // Every check ends with exactly one of these.
    void checkFinished(UpdateCheckKind kind, Outcome outcome);

private:
    void schedule(qint64 ms);
    void runCheck(UpdateCheckKind kind);
    static QCoro::Task<void> check(QPointer<UpdateController> self, UpdateFeed feed, UpdateCheckKind kind,
                                   quint64 generation, std::stop_token token);
    void finishCheck(UpdateCheckKind kind, quint64 generation, const UpdateFeed::Result& result);
    void present(const UpdateItem& item);

    UpdateFeed feed_;
    UpdaterDelegate* delegate_;
    Options options_;
    Clock* clock_;
    UserDefaults* defaults_;
    bool started_ = false;
    std::optional<Clock::TimerId> timer_;
    TaskSlot slot_;
};

}  // namespace velmo
