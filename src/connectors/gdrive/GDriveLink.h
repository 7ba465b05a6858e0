#pragma once
// The Google Drive connector link: the connection in use, handed to the index keeper through
// `push`, and its token renewals. This is the part the index keeper drives; connecting,
// storing and renewing against Google Drive itself come with the connector.
#include <QObject>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "connectors/gdrive/GDriveConnection.h"

namespace velmo {

class GDriveLink : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool connected READ isConnected NOTIFY savedChanged)
public:
    using Push = std::function<QCoro::Task<void>(std::optional<GDriveConnection>)>;

    // With `load` the kept connection is read (through `load`) while being created.
    explicit GDriveLink(bool load, QObject* parent = nullptr);

    const std::optional<GDriveConnection>& saved() const { return saved_; }
    void setSaved(std::optional<GDriveConnection> connection);
    bool isConnected() const { return saved_.has_value(); }

    // Hands a new connection (or none after a disconnect) to the engine; set by the keeper.
    Push push = [](std::optional<GDriveConnection>) -> QCoro::Task<void> { co_return; };
    // Called once after a connect has succeeded; set by the keeper.
    std::function<void()> onConnected = [] {};
    // Reads the kept connection; nothing until the connector's store is wired in.
    std::function<std::optional<GDriveConnection>()> load = [] { return std::optional<GDriveConnection>(); };
    // The token renewal itself; does nothing until the connector's own renewal is wired in.
    std::function<QCoro::Task<void>(bool force)> renewal = [](bool) -> QCoro::Task<void> { co_return; };

    // Renews the access token when due (always when forced). Never throws.
    QCoro::Task<void> fresh(bool force);
    // The engine reported the token refused: renews when a connection is kept.
    QCoro::Task<void> renew();

signals:
    void savedChanged();

private:
    std::optional<GDriveConnection> saved_;
};

}  // namespace velmo
