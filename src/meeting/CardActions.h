#pragma once
// What the user can do with the source cards of an answer: copy the answer for Slack,
// open a card's link, open its file in the code editor, copy its path. Each action sends
// one usage event first. Card links come from indexed outside content: only web links
// (and the Linear application's own form of a Linear web link) are ever opened, and a
// repository file is shown in the file manager rather than handed to its default handler.
#include <QString>

#include "analytics/AnalyticsEvent.h"
#include "engine/replies/Card.h"
#include "meeting/MeetingBlock.h"

namespace velmo {

struct CardActions {
    // The text copyForSlack puts on the clipboard.
    static QString slackText(const MeetingBlock& block);
    // The card's source as counted in usage events; unknown or missing counts as repo.
    static ACardSource sourceOf(const Card& card);
    // The Linear application link of a Linear web link, when the card is Linear's.
    static std::optional<QUrl> linearAppLink(const Card& card);

    static void copyForSlack(const MeetingBlock& block);
    static void open(const Card& card, ACardPlace place);
    static void openInEditor(const Card& card);
    static void copyPath(const Card& card);

    // Linear's web host; its links open in the Linear application when one is installed.
    static const QString linearHost;
};

}  // namespace velmo
