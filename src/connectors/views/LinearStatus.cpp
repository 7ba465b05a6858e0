/*
 * Turns the Linear link and the engine's last report into what the tile and card show. reread
 * takes a Snapshot of both, derive works out the Display without reading the link or the keeper,
 * and adopt takes it over into display_. The issue count steers much of the result, and an unknown
 * count is kept apart from zero throughout.
 */
#include "connectors/views/LinearStatus.h"

#include "design/SettingsText.h"
#include "engine/index/IndexKeeper.h"
#include "platform/BuildOffers.h"

namespace velmo {

SettingsText::LinearFacts LinearStatus::facts(const IndexState::LinearInfo& info) {
    return {info.workspace, info.issues, info.errorKind, info.lostSince};
}

LinearStatus::Display LinearStatus::derive(const Snapshot& s) {
    Display d;
    LinkShown& v = d.shown;
    const std::optional<qint64> issues = s.info ? s.info->issues : std::nullopt;
    v.state = LinkDisplayState::derive(s.phase, s.saved, s.lost, s.stepLine, issues.has_value(), s.offered);
    if (s.info)
        d.lastFetched = lastFetchedLine(s.info->errorKind, s.info->fetchedAt, s.zone);
    d.line = SettingsText::linearLine(s.info ? std::optional(facts(*s.info)) : std::nullopt, s.lost, s.now);
    v.tileName = s.saved && s.workspace ? *s.workspace : QStringLiteral("연결됨");
    if (issues.value_or(0) >= 1) {
        v.tileDetail = QStringLiteral("이슈 %1개").arg(SettingsText::grouped(*issues));
    } else {
        v.tileDetail = d.line;
        // An empty optional does not equal 0, so the pick is offered only for a reported zero.
        // Unknown gives the connection line alone, 0 the line with the pick, and 5 gives "이슈 5개".
        v.tilePick = issues == 0;
    }
    v.tileMenu = v.state.is(LinkDisplayState::Kind::connected);
    v.describe(QStringLiteral("브라우저에서 워크스페이스를 고르고 허용해 주세요."), d.line, d.line);
    // Set after describe, so the last-fetched line, or nothing, is the connected card's note.
    if (v.state.is(LinkDisplayState::Kind::connected))
        v.cardNote = d.lastFetched.value_or(QString());
    // Needs a connection in use as well as a reported zero; the menu item below has no such
    // condition.
    v.cardPickButton = v.state.inUse() && issues == 0;
    v.cardPickItem = true;
    return d;
}

LinearLink* LinearStatus::linear() const { return keeper() ? keeper()->linear() : nullptr; }

ConnectorLink* LinearStatus::link() const { return linear(); }

void LinearStatus::startConnect() { linear()->connect(); }

std::function<QCoro::Task<void>()> LinearStatus::disconnector() const {
    return disconnecting(linear());
}

bool LinearStatus::reread() {
    // Adopted as it is when there is no link, which clears an earlier display.
    Display d;
    if (LinearLink* l = linear()) {
        const auto& saved = l->saved();
        Snapshot s{l->phase(), saved.has_value(), saved ? saved->workspace : std::nullopt, l->lost(),
                   keeper()->stepLine(), keeper()->linearInfo(), now()};
        // The link's own client id: the registered one unless a test put its own.
        s.offered = BuildOffers::current().relay && !l->api.clientID.isEmpty();
        d = derive(s);
    }
    return adopt(display_, std::move(d));
}

}  // namespace velmo
