#include "connectors/gdrive/GDriveLink.h"

#include "platform/Log.h"

namespace velmo {

GDriveLink::GDriveLink(bool loadNow, QObject* parent) : QObject(parent) {
    if (loadNow)
        saved_ = load();
}

void GDriveLink::setSaved(std::optional<GDriveConnection> connection) {
    if (saved_ == connection)
        return;
    saved_ = std::move(connection);
    emit savedChanged();
}

QCoro::Task<void> GDriveLink::fresh(bool force) {
    try {
        auto running = renewal(force);
        co_await std::move(running);
    } catch (const std::exception& e) {
        Log::info(QStringLiteral("gdrive renewal failed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> GDriveLink::renew() {
    if (!saved_)
        co_return;
    auto renewing = fresh(true);
    co_await std::move(renewing);
}

}  // namespace velmo
