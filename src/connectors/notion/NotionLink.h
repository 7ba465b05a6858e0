#pragma once
// The Notion connector link: the connection in use, handed to the index keeper through
// `push`, and its token renewal. This is the part the index keeper drives; connecting and
// renewing through the relay come with the connector.
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "connectors/common/ConnectorLink.h"
#include "connectors/notion/NotionConnection.h"

namespace velmo {

class NotionLink : public ConnectorLink {
    Q_OBJECT
public:
    using Push = std::function<QCoro::Task<void>(std::optional<NotionConnection>)>;

    explicit NotionLink(QObject* parent = nullptr);

    const std::optional<NotionConnection>& saved() const { return saved_; }
    void setSaved(std::optional<NotionConnection> connection);
    bool isConnected() const override { return saved_.has_value(); }

    // Hands a new connection (or none after a disconnect) to the engine; set by the keeper.
    Push push = [](std::optional<NotionConnection>) -> QCoro::Task<void> { co_return; };
    // The token renewal itself; does nothing until the connector's own renewal is wired in.
    std::function<QCoro::Task<void>()> renewal = []() -> QCoro::Task<void> { co_return; };

    // The engine reported the token refused: renews when a connection is kept. Never throws.
    QCoro::Task<void> renew();

private:
    std::optional<NotionConnection> saved_;
};

}  // namespace velmo
