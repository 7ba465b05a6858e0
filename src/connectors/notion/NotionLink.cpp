#include "connectors/notion/NotionLink.h"

#include "platform/Log.h"

namespace velmo {

NotionLink::NotionLink(QObject* parent) : ConnectorLink(parent) {}

void NotionLink::setSaved(std::optional<NotionConnection> connection) {
    if (saved_ == connection)
        return;
    saved_ = std::move(connection);
    emit savedChanged();
}

QCoro::Task<void> NotionLink::renew() {
    if (!saved_)
        co_return;
    try {
        auto running = renewal();
        co_await std::move(running);
    } catch (const std::exception& e) {
        Log::info(QStringLiteral("notion renewal failed: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace velmo
