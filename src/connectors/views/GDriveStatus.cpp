/*
 * Turns the Google Drive link and the engine's last report into what the tile and card show.
 * reread gathers both into a Snapshot, derive computes a Display from that alone, and adopt takes
 * the result over into display_. Because derive reads nothing but its argument, a given snapshot,
 * with its own time and zone, fixes the outcome.
 */
#include "connectors/views/GDriveStatus.h"

#include "engine/index/IndexKeeper.h"

namespace velmo {

SettingsText::GDriveFacts GDriveStatus::facts(const IndexState::GDriveInfo& info) {
    return {info.account, info.files, info.initialDone, info.errorKind, info.lostSince};
}

GDriveStatus::Display GDriveStatus::derive(const Snapshot& s) {
    Display d;
    LinkShown& v = d.shown;
    // Empty both when there is no report and when the report has no count. A count of 0 still has
    // a value, so the state below sees it as known.
    const std::optional<qint64> files = s.info ? s.info->files : std::nullopt;
    v.state = LinkDisplayState::derive(s.phase, s.saved, s.lost, s.stepLine, files.has_value(), s.offered);
    if (s.info)
        d.lastFetched = lastFetchedLine(s.info->errorKind, s.info->fetchedAt, s.zone);
    d.line = SettingsText::gdriveLine(s.info ? std::optional(facts(*s.info)) : std::nullopt, s.lost, s.now);
    v.tileName = s.saved && s.account ? *s.account : QStringLiteral("연결됨");
    // A count of at least 1 implies that info is present, which the dereference below relies on.
    // With 12 files and the first fetch unfinished the detail reads "문서 12개 · 더 받는 중".
    if (files.value_or(0) >= 1) {
        v.tileGrowing = s.info->initialDone == false;
        v.tileDetail = QStringLiteral("문서 %1개").arg(SettingsText::grouped(*files)) +
                       (v.tileGrowing ? QStringLiteral(" · 더 받는 중") : QString());
    } else {
        v.tileDetail = d.line;
    }
    const bool drives = s.info && s.info->drives.value_or(0) >= 1;
    v.tileMenu = v.state.is(LinkDisplayState::Kind::connected) && drives;
    v.describe(QStringLiteral("브라우저에서 계정을 고르고 허용해 주세요."), d.line, d.line);
    // Set after describe, so that a connected card's note is the last-fetched line, or empty when
    // there is none.
    if (v.state.is(LinkDisplayState::Kind::connected))
        v.cardNote = d.lastFetched.value_or(QString());
    v.cardPickItem = drives;
    return d;
}

GDriveLink* GDriveStatus::gdrive() const { return keeper() ? keeper()->gdrive() : nullptr; }

ConnectorLink* GDriveStatus::link() const { return gdrive(); }

void GDriveStatus::startConnect() { gdrive()->connect(); }

std::function<QCoro::Task<void>()> GDriveStatus::disconnector() const {
    return disconnecting(gdrive());
}

bool GDriveStatus::reread() {
    // With no link this default Display is adopted, which clears what an earlier link showed.
    Display d;
    if (GDriveLink* l = gdrive()) {
        const auto& saved = l->saved();
        Snapshot s{l->phase(), saved.has_value(), saved ? saved->account : std::nullopt, l->lost(),
                   keeper()->stepLine(), keeper()->gdriveInfo(), now()};
        // The link's client is the registered one (BuildOffers::googleClientId) unless a
        // test put its own.
        s.offered = l->api.client.has_value();
        d = derive(s);
    }
    return adopt(display_, std::move(d));
}

}  // namespace velmo
