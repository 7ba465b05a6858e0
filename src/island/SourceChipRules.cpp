/*
 * Answers small questions about the chips under an answer and works out the box of a chip's menu,
 * keeping no state between calls. The static functions hold the rules and work on Card values and
 * optionals. The const methods near the end are thin adapters for QML: they unpack each QVariant,
 * read an empty id as no card, call the static rule, and turn a missing result into -1 or an empty
 * string.
 */
#include "island/SourceChipRules.h"

#include "island/Snippet.h"

#include <algorithm>

namespace velmo {

std::optional<int> SourceChipRules::previewed(const QList<Card>& cards, const QList<bool>& quiet,
                                              const std::optional<QString>& hovered, bool large) {
    // A hovered id that matches no card is not an error: the search falls through to the rules for
    // no hover.
    if (hovered)
        for (int i = 0; i < cards.size(); ++i)
            if (cards[i].id == *hovered)
                return i;
    if (!large || cards.isEmpty())
        return std::nullopt;
    // A flag list shorter than the cards counts the rest as not quiet: with one flag, true, and
    // three cards, the result is 1.
    for (int i = 0; i < cards.size(); ++i)
        if (!quiet.value(i, false))
            return i;
    return 0;
}

std::optional<QString> SourceChipRules::afterLeave(const std::optional<QString>& hovered, const QString& left) {
    // An empty optional never equals a string, so with nothing hovered the result stays none.
    if (hovered == left)
        return std::nullopt;
    return hovered;
}

QString SourceChipRules::tooltip(const Card& card) {
    return card.byline.value_or(card.path) + QStringLiteral(" · 누르면 ") + card.opensIn() +
           QStringLiteral("에서 열어요");
}

QString SourceChipRules::location(const Card& card) {
    if (card.byline)
        return *card.byline;
    return card.path + QLatin1Char(':') + QString::number(card.lineStart);
}

QString SourceChipRules::openTitle(const Card& card) { return card.opensIn() + QStringLiteral("에서 열기"); }

bool SourceChipRules::hasFileActions(const Card& card) {
    return card.kind == QLatin1String("code") || card.kind == QLatin1String("docs");
}

QRectF SourceChipRules::menuPlace(const QRectF& chip, const QSizeF& menu, const QRectF& room, double above) {
    const double w = menu.width();
    const double h = menu.height();
    // Moved in from the right edge, and then from the left, when it is wider than the room.
    const double alignedX = std::max(room.left(), std::min(chip.left(), room.right() - w));
    const double belowY = chip.bottom() + menuGap;
    // With the room's bottom at 600 and the chip's at 500, a menu 90 high ends at 594 and fits;
    // one 100 high would end at 604 and goes on to the sides.
    if (belowY + h <= room.bottom())
        return {alignedX, belowY, w, h};
    const double top = std::max(room.top(), above);
    const bool right = chip.right() + menuGap + w <= room.right();
    const bool left = chip.left() - menuGap - w >= room.left();
    // When neither side fits, this still holds the left position, so it may be read only after
    // checking right or left.
    const double besideX = right ? chip.right() + menuGap : chip.left() - menuGap - w;
    // Raised just enough to end at the room's bottom: a chip top of 480, a height of 200 and a
    // bottom of 600 give 400.
    const double besideY = std::min(chip.top(), room.bottom() - h);
    if ((right || left) && besideY >= top)
        return {besideX, besideY, w, h};
    // Cut to the room: beside reaches from `above`, below only from under the chip.
    if (right || left)
        return {besideX, top, w, std::max(0.0, room.bottom() - top)};
    // The zero keeps the height from going negative when the chip already reaches past the room's
    // bottom.
    return {alignedX, belowY, w, std::max(0.0, room.bottom() - belowY)};
}

namespace {
Card cardOf(const QVariant& v) { return v.value<Card>(); }
std::optional<QString> idOrNone(const QString& id) { return id.isEmpty() ? std::nullopt : std::optional<QString>(id); }
}  // namespace

int SourceChipRules::previewIndex(const QVariantList& cards, const QVariantList& quiet, const QString& hovered,
                                  bool large) const {
    QList<Card> list;
    for (const QVariant& c : cards)
        list.append(cardOf(c));
    QList<bool> flags;
    for (const QVariant& q : quiet)
        flags.append(q.toBool());
    return previewed(list, flags, idOrNone(hovered), large).value_or(-1);
}

QString SourceChipRules::leave(const QString& hovered, const QString& left) const {
    return afterLeave(idOrNone(hovered), left).value_or(QString());
}

QString SourceChipRules::tooltipOf(const QVariant& card) const { return tooltip(cardOf(card)); }
QString SourceChipRules::locationOf(const QVariant& card) const { return location(cardOf(card)); }
QString SourceChipRules::openTitleOf(const QVariant& card) const { return openTitle(cardOf(card)); }
bool SourceChipRules::fileActions(const QVariant& card) const { return hasFileActions(cardOf(card)); }
int SourceChipRules::snippetLines(const QString& kind, bool large) const { return Snippet::lineCount(kind, large); }

QString SourceChipRules::snippetMarkup(const QVariant& card, bool large) const {
    const Card c = cardOf(card);
    return Snippet::text(c, Snippet::lineCount(c.kind, large)).markup();
}

}  // namespace velmo
