/*
 * Derives what the Notion tile and card show from a snapshot of the link and the keeper. reread()
 * gathers the snapshot, derive() computes the display from it, and adopt() stores the result and
 * reports whether it differs from the one held.
 */
#include "connectors/views/NotionStatus.h"

#include "design/SettingsText.h"
#include "engine/index/IndexKeeper.h"
#include "platform/BuildOffers.h"

namespace velmo {

NotionStatus::Display NotionStatus::derive(const Snapshot& s) {
    Display d;
    LinkShown& v = d.shown;
    // A page count of 0 counts as known, so it shows as connected and not as syncing.
    v.state = LinkDisplayState::derive(s.phase, s.saved, s.lost, s.stepLine, s.pages.has_value(), s.offered);
    const QString none = QStringLiteral("고른 페이지가 없어요");
    if (s.pages)
        d.pagesLine = *s.pages == 0 ? none : QStringLiteral("페이지 %1개").arg(SettingsText::grouped(*s.pages));
    QStringList parts;
    if (s.saved && s.workspace)
        parts << *s.workspace;
    if (s.pages)
        parts << (*s.pages == 0 ? none : QStringLiteral("페이지 %1개").arg(*s.pages));
    // Workspace Acme with 0 pages gives "Acme · 고른 페이지가 없어요"; with neither part known the line is
    // just "연결됨".
    d.connectedLine = parts.isEmpty() ? QStringLiteral("연결됨") : parts.join(QStringLiteral(" · "));
    v.tileName = s.saved && s.workspace ? *s.workspace : QStringLiteral("연결됨");
    v.tileDetail = d.pagesLine.value_or(QString());
    // True only for a present count of zero; an unknown count compares unequal.
    v.tilePick = s.pages == 0;
    v.tileMenu = v.state.is(LinkDisplayState::Kind::connected);
    v.describe(QStringLiteral("브라우저에서 Velmo가 볼 페이지를 고르고 허용해 주세요."), d.connectedLine,
               QStringLiteral("노션 연결이 끊겼어요. 받아 둔 페이지로 계속 찾아요."));
    if (v.state.is(LinkDisplayState::Kind::syncing) && s.firstSync)
        v.syncNote = QStringLiteral("처음 동기화가 끝나야 답할 수 있어요. 페이지가 많으면 오래 걸려요.");
    v.cardPickItem = true;
    return d;
}

NotionLink* NotionStatus::notion() const { return keeper() ? keeper()->notion() : nullptr; }

ConnectorLink* NotionStatus::link() const { return notion(); }

// Needs a non-null link; connectLink() checks that before calling.
void NotionStatus::startConnect() { notion()->connect(); }

std::function<QCoro::Task<void>()> NotionStatus::disconnector() const {
    return disconnecting(notion());
}

bool NotionStatus::reread() {
    // Without a link this default display is adopted, which clears whatever the previous link
    // showed.
    Display d;
    if (NotionLink* l = notion()) {
        const auto& saved = l->saved();
        const auto& info = keeper()->info();
        // The count stays unset when the index info, its Notion part or the count itself is
        // absent.
        const std::optional<qint64> pages = info && info->notion ? info->notion->pages : std::nullopt;
        Snapshot s{l->phase(), saved.has_value(), saved ? saved->workspace : std::nullopt, l->lost(),
                   keeper()->stepLine(), pages, keeper()->firstSync()};
        s.offered = BuildOffers::current().notion();
        d = derive(s);
    }
    return adopt(display_, std::move(d));
}

}  // namespace velmo
