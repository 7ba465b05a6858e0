#pragma once
// The one object between the update machinery and the rest of the application: it keeps
// the update state the status menu, the main window's update row and the settings show,
// holds scheduled checks back while a meeting runs, and acts on the user's "restart" (here:
// offers the newer version's download page). Without a feed address there is no
// controller: updates are off and `enabled` is false, so the views hide their update rows.
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "analytics/AnalyticsEvent.h"
#include "app/UpdateController.h"

namespace velmo {

class UpdateState {
    Q_GADGET
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
public:
    enum class Kind { none, available, ready };
    Q_ENUM(Kind)

    UpdateState() = default;
    static UpdateState none() { return {}; }
    static UpdateState available(QString version) { return UpdateState(Kind::available, std::move(version)); }
    static UpdateState ready(QString version) { return UpdateState(Kind::ready, std::move(version)); }

    Kind kind() const { return kind_; }
    QString version() const { return version_; }
    bool operator==(const UpdateState&) const = default;

private:
    UpdateState(Kind k, QString v) : kind_(k), version_(std::move(v)) {}
    Kind kind_ = Kind::none;
    QString version_;
};

class AppUpdate : public QObject, public UpdaterDelegate {
    Q_OBJECT
    Q_PROPERTY(velmo::UpdateState state READ state NOTIFY stateChanged)
    // For QML: "none", "available" or "ready", and the version of the last two.
    Q_PROPERTY(QString stateName READ stateName NOTIFY stateChanged)
    Q_PROPERTY(QString version READ version NOTIFY stateChanged)
    Q_PROPERTY(QUrl notesURL READ notesURL NOTIFY notesURLChanged)
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    Q_PROPERTY(bool autoDownload READ autoDownload WRITE setAutoDownload NOTIFY autoDownloadChanged)
public:
    static inline const QString errorDomain = QStringLiteral("ai.velmo.update");

    explicit AppUpdate(QObject* parent = nullptr);
    ~AppUpdate() override;

    // The one instance of the application.
    static AppUpdate& shared();
    // Makes the shared instance known to QML as the singleton AppUpdate of Velmo.App.
    static void registerForQml();

    // At launch: keeps `busy` (true while a meeting runs) and makes the controller once over
    // the feed at `feed`; an empty address makes none.
    void start(std::function<bool()> busy);
    void start(std::function<bool()> busy, const QUrl& feed, UpdateController::Options options = {});

    UpdateState state() const { return state_; }
    QString stateName() const;
    QString version() const { return state_.version(); }
    QUrl notesURL() const { return notesURL_; }
    bool enabled() const { return controller_ != nullptr; }
    UpdateController* controller() const { return controller_.get(); }

    // Automatic updating; true when there is no controller.
    bool autoDownload() const;
    void setAutoDownload(bool on);

    // A check asked for by the user (settings); never refused.
    Q_INVOKABLE void checkNow();
    // The user asked to move to the new version.
    void restart(AUpdatePlace place);
    // The same from QML, with the place's raw value ("main", "menu", "settings").
    Q_INVOKABLE void restartFrom(const QString& place);
    // Debug preview: a version shows it as ready, none clears the state.
    void show(const std::optional<QString>& version);

    // `notes` with the query item "since" = the installed version appended.
    static std::optional<QUrl> notesSinceInstalled(const std::optional<QUrl>& notes);
    static std::optional<QUrl> notesSinceInstalled(const std::optional<QUrl>& notes, const QString& installed);

    // UpdaterDelegate
    std::optional<UpdateError> mayPerformCheck(UpdateCheckKind kind) override;
    bool supportsGentleReminders() override { return true; }
    bool shouldShowScheduledUpdate(const UpdateItem& item, bool immediateFocus) override;
    void willStopPresentingUpdate() override;
    bool didDownloadUpdate(const UpdateItem& item, std::function<void()> installNow) override;
    void didAbortWithError(const UpdateError& error) override;

signals:
    void stateChanged();
    void notesURLChanged();
    void enabledChanged();
    void autoDownloadChanged();

private:
    void setState(const UpdateState& state);
    void setNotesURL(const QUrl& url);
    bool isBusy() const { return busy_ && busy_(); }

    UpdateState state_;
    QUrl notesURL_;
    std::function<bool()> busy_ = [] { return false; };
    std::unique_ptr<UpdateController> controller_;
    std::function<void()> install_;
};

}  // namespace velmo

Q_DECLARE_METATYPE(velmo::UpdateState)
