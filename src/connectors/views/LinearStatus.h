#pragma once
// The Linear connector's display, shared by its onboarding tile and its settings card:
// the derived state, the last-fetched line of a passing fetch failure, the connection
// line, and what the tile's connected summary and the card's controls show.
#include <QTimeZone>
#include <optional>

#include "connectors/common/ConnectorPhase.h"
#include "connectors/views/LinkStatus.h"
#include "design/SettingsText.h"
#include "engine/replies/IndexState.h"

namespace velmo {

class LinearLink;

class LinearStatus : public velmo::LinkStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString lastFetched READ lastFetched NOTIFY changed)
    Q_PROPERTY(QString line READ line NOTIFY changed)

public:
    struct Snapshot {
        ConnectorPhase phase;
        bool saved = false;
        std::optional<QString> workspace;  // of the saved connection
        bool lost = false;
        std::optional<QString> stepLine;
        std::optional<IndexState::LinearInfo> info;
        QDateTime now;
        QTimeZone zone = QTimeZone::systemTimeZone();
        // This build can connect the source (its relay or registered client is there).
        bool offered = true;
    };
    struct Display {
        LinkShown shown;
        std::optional<QString> lastFetched;
        QString line;  // the connection line
        bool operator==(const Display&) const = default;
    };
    static Display derive(const Snapshot& s);
    static SettingsText::LinearFacts facts(const IndexState::LinearInfo& info);

    explicit LinearStatus(QObject* parent = nullptr) : LinkStatus(parent) {}

    const Display& display() const { return display_; }
    QString lastFetched() const { return display_.lastFetched.value_or(QString()); }
    QString line() const { return display_.line; }

protected:
    ConnectorLink* link() const override;
    void startConnect() override;
    std::function<QCoro::Task<void>()> disconnector() const override;
    bool reread() override;

private:
    LinearLink* linear() const;
    Display display_;
};

}  // namespace velmo
