#include "app/ConnectorPreview.h"

namespace velmo {

namespace {

// Stands in for the tokens of a preview connection; never sent anywhere.
const QString placeholderToken = QStringLiteral("preview-placeholder-token");
// The far future, in seconds since 2001-01-01 UTC, as connections store their expiry.
constexpr double distantFuture = 63113904000.0;

QString fetchedText(const QDateTime& now) { return now.addSecs(-3 * 3600).toUTC().toString(Qt::ISODate); }

QList<LinearTeam> previewTeams() {
    return {LinearTeam{QStringLiteral("t1"), QStringLiteral("Engineering"), 820},
            LinearTeam{QStringLiteral("t2"), QStringLiteral("Design"), 300},
            LinearTeam{QStringLiteral("t3"), QStringLiteral("Support"), 120}};
}

QList<GDriveDrive> previewDrives() {
    return {GDriveDrive{QStringLiteral("d1"), QStringLiteral("Engineering"), 800},
            GDriveDrive{QStringLiteral("d2"), QStringLiteral("Design"), 300},
            GDriveDrive{QStringLiteral("d3"), QStringLiteral("Support"), 140}};
}

}  // namespace

ConnectorPreview::Linear ConnectorPreview::linear(const QString& state, const QDateTime& now) {
    LinearConnection connection{placeholderToken, placeholderToken, distantFuture, QStringLiteral("Acme"),
                                QStringLiteral("preview"), {}};
    if (state == QLatin1String("empty"))
        connection.muted = {QStringLiteral("t3")};
    IndexState::LinearInfo info;
    info.connected = true;
    info.workspace = QStringLiteral("Acme");
    info.issues = 1240;
    info.teams = 3;
    info.fetchedAt = fetchedText(now);
    Linear out;
    out.teams = previewTeams();
    if (state == QLatin1String("waiting")) {
        out.phase = ConnectorPhase::waiting();
    } else if (state == QLatin1String("failed")) {
        out.phase = ConnectorPhase::failed(QStringLiteral("Linear에 연결하지 못했어요. 다시 시도해 주세요."));
    } else if (state == QLatin1String("connected")) {
        out.info = info;
        out.connection = connection;
    } else if (state == QLatin1String("empty")) {
        info.issues = 0;
        out.info = info;
        out.connection = connection;
    } else if (state == QLatin1String("lost")) {
        info.refused = true;
        info.lostSince = info.fetchedAt;
        out.info = info;
        out.connection = connection;
        out.lost = true;
    } else if (state == QLatin1String("admin")) {
        info.issues.reset();
        info.errorKind = QStringLiteral("key");
        out.info = info;
        out.connection = connection;
    } else if (state == QLatin1String("offline")) {
        info.errorKind = QStringLiteral("network");
        out.info = info;
        out.connection = connection;
    } else {
        out.teams.reset();
    }
    return out;
}

ConnectorPreview::GDrive ConnectorPreview::gdrive(const QString& state, const QDateTime& now) {
    const QString account = QStringLiteral("preview@example.com");
    const GDriveConnection connection{placeholderToken, placeholderToken, distantFuture, account,
                                      QStringLiteral("preview"), {QStringLiteral("d3")}};
    IndexState::GDriveInfo info;
    info.connected = true;
    info.account = account;
    info.files = 1240;
    info.drives = 3;
    info.fetchedAt = fetchedText(now);
    info.initialDone = true;
    GDrive out;
    out.drives = previewDrives();
    if (state == QLatin1String("waiting")) {
        out.phase = ConnectorPhase::waiting();
    } else if (state == QLatin1String("failed")) {
        out.phase = ConnectorPhase::failed(QStringLiteral("Drive 읽기를 허용해야 연결돼요"));
    } else if (state == QLatin1String("connected")) {
        out.info = info;
        out.connection = connection;
    } else if (state == QLatin1String("partial")) {
        info.files = 500;
        info.initialDone = false;
        out.info = info;
        out.connection = connection;
    } else if (state == QLatin1String("empty")) {
        info.files = 0;
        out.info = info;
        out.connection = connection;
    } else if (state == QLatin1String("lost")) {
        info.refused = true;
        info.lostSince = info.fetchedAt;
        out.info = info;
        out.connection = connection;
        out.lost = true;
    } else if (state == QLatin1String("offline")) {
        info.errorKind = QStringLiteral("network");
        out.info = info;
        out.connection = connection;
    } else {
        out.drives.reset();
    }
    return out;
}

}  // namespace velmo
