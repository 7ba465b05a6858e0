#pragma once
// A connector link for a connection kept with an access token that needs renewing (Linear,
// Google Drive): the connection in use, handed to the index keeper through `push`, and its
// renewals. This is the part the index keeper drives; connecting, storing and renewing
// against the service itself come with the connector.
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "connectors/common/ConnectorLink.h"
#include "platform/Log.h"

namespace velmo {

template <typename Connection>
class ConnectionLink : public ConnectorLink {
public:
    using Push = std::function<QCoro::Task<void>(std::optional<Connection>)>;

    // `name` is for the log. With `loadNow` the kept connection is read (through `load`)
    // while being created.
    ConnectionLink(QString name, bool loadNow, QObject* parent) : ConnectorLink(parent), name_(std::move(name)) {
        if (loadNow)
            saved_ = load();
    }

    const std::optional<Connection>& saved() const { return saved_; }
    void setSaved(std::optional<Connection> connection) {
        if (saved_ == connection)
            return;
        saved_ = std::move(connection);
        emit savedChanged();
    }
    bool isConnected() const override { return saved_.has_value(); }

    // Hands a new connection (or none after a disconnect) to the engine; set by the keeper.
    Push push = [](std::optional<Connection>) -> QCoro::Task<void> { co_return; };
    // Called once after a connect has succeeded; set by the keeper.
    std::function<void()> onConnected = [] {};
    // Reads the kept connection; nothing until the connector's store is wired in.
    std::function<std::optional<Connection>()> load = [] { return std::optional<Connection>(); };
    // The token renewal itself; does nothing until the connector's own renewal is wired in.
    std::function<QCoro::Task<void>(bool force)> renewal = [](bool) -> QCoro::Task<void> { co_return; };

    // Renews the access token when due (always when forced). Never throws.
    QCoro::Task<void> fresh(bool force) {
        try {
            auto running = renewal(force);
            co_await std::move(running);
        } catch (const std::exception& e) {
            Log::info(name_ + QStringLiteral(" renewal failed: ") + QString::fromUtf8(e.what()));
        }
    }
    // The engine reported the token refused: renews when a connection is kept.
    QCoro::Task<void> renew() {
        if (!saved_)
            co_return;
        auto renewing = fresh(true);
        co_await std::move(renewing);
    }

private:
    QString name_;
    std::optional<Connection> saved_;
};

}  // namespace velmo
