#pragma once
// The debug channel's connector card previews: for a state name, what the index keeper
// shows in place of the engine's Linear or Google Drive information, the connection the
// link is given, whether it counts as lost, and its phase. Pure, so each table row is
// checked by a test; the shell applies them (`AppDelegate::previewLinear`/`previewGDrive`).
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "connectors/common/ConnectorPhase.h"
#include "connectors/gdrive/GDriveConnection.h"
#include "connectors/linear/LinearConnection.h"
#include "engine/replies/GDriveDrive.h"
#include "engine/replies/IndexState.h"
#include "engine/replies/LinearTeam.h"

namespace velmo {

struct ConnectorPreview {
    struct Linear {
        std::optional<IndexState::LinearInfo> info;
        std::optional<LinearConnection> connection;
        bool lost = false;
        ConnectorPhase phase;
        std::optional<QList<LinearTeam>> teams;  // none: the teams preview is cleared
    };
    struct GDrive {
        std::optional<IndexState::GDriveInfo> info;
        std::optional<GDriveConnection> connection;
        bool lost = false;
        ConnectorPhase phase;
        std::optional<QList<GDriveDrive>> drives;  // none: the drives preview is cleared
    };

    // "waiting", "failed", "connected", "empty", "lost", "admin", "offline"; any other
    // name clears the preview and leaves the link idle without a connection.
    static Linear linear(const QString& state, const QDateTime& now);
    // "waiting", "failed", "connected", "partial", "empty", "lost", "offline"; any other
    // name clears the preview likewise.
    static GDrive gdrive(const QString& state, const QDateTime& now);
};

}  // namespace velmo
