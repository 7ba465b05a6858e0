/*
 * Builds canned connector states from a state name and the current time, keeping nothing between
 * calls. Both builders take the same path: they fill the sample list, return early for the two
 * states that only set a phase, then prepare a healthy connection and its info. The remaining
 * names adjust that healthy pair, and connected() packs it into the result. A new state is
 * therefore one more branch in the chain, placed before the final test that sends unknown names
 * away.
 */
#include "app/ConnectorPreview.h"

namespace velmo {

namespace {

// Stands in for the tokens of a preview connection; never sent anywhere.
const QString placeholderToken = QStringLiteral("preview-placeholder-token");
// The far future, in seconds since 2001-01-01 UTC, as connections store their expiry.
constexpr double distantFuture = 63113904000.0;

// The time is always three hours before `now`, written in UTC: a `now` of 12:00 UTC gives a text
// ending in "T09:00:00Z".
QString fetchedText(const QDateTime& now) { return now.addSecs(-3 * 3600).toUTC().toString(Qt::ISODate); }

QList<LinearTeam> previewTeams() {
    return {LinearTeam{QStringLiteral("t1"), QStringLiteral("Core"), 812},
            LinearTeam{QStringLiteral("t2"), QStringLiteral("Design"), 264},
            LinearTeam{QStringLiteral("t3"), QStringLiteral("Mobile"), 164}};
}

QList<GDriveDrive> previewDrives() {
    return {GDriveDrive{QStringLiteral("d1"), QStringLiteral("기획팀"), 412},
            GDriveDrive{QStringLiteral("d2"), QStringLiteral("디자인"), 188},
            GDriveDrive{QStringLiteral("d3"), QStringLiteral("아카이브"), 2031}};
}

// A connection the service refused, lost since the information was fetched.
template <typename Info>
void markLost(Info& info) {
    // Copies fetchedAt, so it must run after the caller has filled that field; otherwise lostSince
    // would take over an unset value.
    info.refused = true;
    info.lostSince = info.fetchedAt;
}

// A connected state: the keeper shows `info` and the link holds `connection`, lost when the
// service refused it.
template <typename Preview, typename Info, typename Connection>
Preview connected(Preview out, Info info, Connection connection) {
    // `refused` is optional and stays unset in the healthy states, which counts as not lost. It is
    // read before `info` is moved from on the next line.
    out.lost = info.refused.value_or(false);
    out.info = std::move(info);
    out.connection = std::move(connection);
    return out;
}

}  // namespace

ConnectorPreview::Linear ConnectorPreview::linear(const QString& state, const QDateTime& now) {
    Linear out;
    // Filled before the state is looked at, so "waiting" and "failed" return with the sample teams
    // too; the branch for unknown names takes them away again.
    out.teams = previewTeams();
    if (state == QLatin1String("waiting")) {
        out.phase = ConnectorPhase::waiting();
        return out;
    }
    if (state == QLatin1String("failed")) {
        out.phase = ConnectorPhase::failed(QStringLiteral("Linear에 연결하지 못했어요. 다시 시도해 주세요."));
        return out;
    }
    LinearConnection connection{placeholderToken, placeholderToken, distantFuture, QStringLiteral("Acme"),
                                QStringLiteral("preview"), {}};
    IndexState::LinearInfo info;
    info.connected = true;
    info.workspace = QStringLiteral("Acme");
    // Equals the sum of the sample teams, 812 + 264 + 164, so a change to previewTeams() should be
    // carried over here and to the team count below.
    info.issues = 1240;
    info.teams = 3;
    info.fetchedAt = fetchedText(now);
    if (state == QLatin1String("empty")) {
        info.issues = 0;
        connection.muted = {QStringLiteral("t3")};
    } else if (state == QLatin1String("lost")) {
        markLost(info);
    } else if (state == QLatin1String("admin")) {
        // The count becomes absent, which is different from the zero of "empty".
        info.issues.reset();
        info.errorKind = QStringLiteral("key");
    } else if (state == QLatin1String("offline")) {
        info.errorKind = QStringLiteral("network");
    } else if (state != QLatin1String("connected")) {
        // At this point `out` has received neither info nor connection, so clearing the teams
        // leaves a wholly empty result. The locals built above are simply dropped.
        out.teams.reset();
        return out;
    }
    return connected(std::move(out), std::move(info), std::move(connection));
}

ConnectorPreview::GDrive ConnectorPreview::gdrive(const QString& state, const QDateTime& now) {
    GDrive out;
    out.drives = previewDrives();
    if (state == QLatin1String("waiting")) {
        out.phase = ConnectorPhase::waiting();
        return out;
    }
    if (state == QLatin1String("failed")) {
        out.phase = ConnectorPhase::failed(QStringLiteral("Drive 읽기를 허용해야 연결돼요"));
        return out;
    }
    const QString account = QStringLiteral("preview@example.com");
    GDriveConnection connection{placeholderToken, placeholderToken, distantFuture, account,
                                QStringLiteral("preview"), {QStringLiteral("d3")}};
    IndexState::GDriveInfo info;
    info.connected = true;
    info.account = account;
    info.files = 1240;
    info.drives = 3;
    info.fetchedAt = fetchedText(now);
    info.initialDone = true;
    if (state == QLatin1String("partial")) {
        // A first pass still under way: fewer files than the healthy 1240, and initialDone taken
        // back to false.
        info.files = 500;
        info.initialDone = false;
    } else if (state == QLatin1String("empty")) {
        info.files = 0;
    } else if (state == QLatin1String("lost")) {
        markLost(info);
    } else if (state == QLatin1String("offline")) {
        info.errorKind = QStringLiteral("network");
    } else if (state != QLatin1String("connected")) {
        out.drives.reset();
        return out;
    }
    return connected(std::move(out), std::move(info), std::move(connection));
}

}  // namespace velmo
