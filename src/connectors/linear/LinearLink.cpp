#include "connectors/linear/LinearLink.h"

#include "platform/Log.h"

namespace velmo {

LinearLink::LinearLink(bool loadNow, QObject* parent) : QObject(parent) {
    if (loadNow)
        saved_ = load();
}

void LinearLink::setSaved(std::optional<LinearConnection> connection) {
    if (saved_ == connection)
        return;
    saved_ = std::move(connection);
    emit savedChanged();
}

QCoro::Task<void> LinearLink::fresh(bool force) {
    try {
        auto running = renewal(force);
        co_await std::move(running);
    } catch (const std::exception& e) {
        Log::info(QStringLiteral("linear renewal failed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> LinearLink::renew() {
    if (!saved_)
        co_return;
    auto renewing = fresh(true);
    co_await std::move(renewing);
}

}  // namespace velmo
