#pragma once
// The Notion connector's display, shared by its onboarding tile and its settings card:
// the derived state, the page-count lines (grouped on the tile, plain on the card) and
// what the tile's connected summary shows. "페이지 고르기" is a new authorisation.
#include <optional>

#include "connectors/common/ConnectorPhase.h"
#include "connectors/views/LinkStatus.h"

namespace velmo {

class NotionLink;

class NotionStatus : public velmo::LinkStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString pagesLine READ pagesLine NOTIFY changed)
    Q_PROPERTY(QString connectedLine READ connectedLine NOTIFY changed)

public:
    struct Snapshot {
        ConnectorPhase phase;
        bool saved = false;
        std::optional<QString> workspace;  // of the saved connection
        bool lost = false;
        std::optional<QString> stepLine;
        std::optional<qint64> pages;  // the engine's Notion page count
        std::optional<QString> firstSync;
        // This build can connect the source (its relay or registered client is there).
        bool offered = true;
    };
    struct Display {
        LinkShown shown;
        std::optional<QString> pagesLine;  // "페이지 1,234개"
        QString connectedLine;             // "Acme · 페이지 1234개"
        bool operator==(const Display&) const = default;
    };
    static Display derive(const Snapshot& s);

    explicit NotionStatus(QObject* parent = nullptr) : LinkStatus(parent) {}

    const Display& display() const { return display_; }
    QString pagesLine() const { return display_.pagesLine.value_or(QString()); }
    QString connectedLine() const { return display_.connectedLine; }

protected:
    ConnectorLink* link() const override;
    void startConnect() override;
    std::function<QCoro::Task<void>()> disconnector() const override;
    bool reread() override;

private:
    NotionLink* notion() const;
    Display display_;
};

}  // namespace velmo
