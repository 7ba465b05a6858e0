#pragma once
// The Google Drive connector's display, shared by its onboarding tile and its settings
// card: the derived state, the last-fetched line of a passing fetch failure, the
// connection line, the tile's connected summary (with "더 받는 중" while the first full
// fetch runs) and where the shared-drive picker is offered.
#include <QTimeZone>
#include <optional>

#include "connectors/common/ConnectorPhase.h"
#include "connectors/views/LinkStatus.h"
#include "design/SettingsText.h"
#include "engine/replies/IndexState.h"

namespace velmo {

class GDriveLink;

class GDriveStatus : public velmo::LinkStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString lastFetched READ lastFetched NOTIFY changed)
    Q_PROPERTY(QString line READ line NOTIFY changed)

public:
    struct Snapshot {
        ConnectorPhase phase;
        bool saved = false;
        std::optional<QString> account;  // of the saved connection
        bool lost = false;
        std::optional<QString> stepLine;
        std::optional<IndexState::GDriveInfo> info;
        QDateTime now;
        QTimeZone zone = QTimeZone::systemTimeZone();
        // This build can connect the source (its relay or registered client is there).
        bool offered = true;
    };
    struct Display {
        LinkShown shown;
        std::optional<QString> lastFetched;
        QString line;
        bool operator==(const Display&) const = default;
    };
    static Display derive(const Snapshot& s);
    static SettingsText::GDriveFacts facts(const IndexState::GDriveInfo& info);

    explicit GDriveStatus(QObject* parent = nullptr) : LinkStatus(parent) {}

    const Display& display() const { return display_; }
    QString lastFetched() const { return display_.lastFetched.value_or(QString()); }
    QString line() const { return display_.line; }

protected:
    ConnectorLink* link() const override;
    void startConnect() override;
    std::function<QCoro::Task<void>()> disconnector() const override;
    bool reread() override;

private:
    GDriveLink* gdrive() const;
    Display display_;
};

}  // namespace velmo
