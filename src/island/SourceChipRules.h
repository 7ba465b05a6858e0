#pragma once
// The small decisions of the source chips under an answer: which card the preview shows,
// how a chip fades, which chip stays hovered when the pointer moves on, the chip's
// tooltip and the preview's location line. Pure functions; QML reads them through the
// singleton.
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "engine/replies/Card.h"

namespace velmo {

class SourceChipRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // The index of the previewed card, or none: the hovered card; otherwise, only in the
    // large layout, the first card that is not quiet, or the first card when all are.
    static std::optional<int> previewed(const QList<Card>& cards, const QList<bool>& quiet,
                                        const std::optional<QString>& hovered, bool large);
    // A quiet chip is at half opacity unless hovered.
    static double opacity(bool quiet, bool hovered) { return quiet && !hovered ? 0.5 : 1; }
    // The hovered card after the pointer left the chip of `left`: cleared only when it
    // still names that card, so moving straight onto the next chip keeps the newer one.
    static std::optional<QString> afterLeave(const std::optional<QString>& hovered, const QString& left);
    // "<byline or path> · 누르면 <opensIn>에서 열어요".
    static QString tooltip(const Card& card);
    // The byline, else path:lineStart.
    static QString location(const Card& card);
    // A chip's entrance waits 35 ms for each chip before it.
    static int entranceDelayMs(int index) { return 35 * index; }
    // The context menu's first entry: "<opensIn>에서 열기".
    static QString openTitle(const Card& card);
    // Code and document cards also offer the editor and the path.
    static bool hasFileActions(const Card& card);
    // Where a chip's menu of size `menu` opens, its box, all in the window's space: `room` is
    // what of the window a menu may cover, `above` the lowest edge of what lies above the
    // chips (the answer's sentences). Below the chip, its left edges aligned (moved in to
    // fit), when the room reaches that far; else beside the chip, on its right and else on
    // its left, its top level with the chip's or raised as far as the room's bottom asks, but
    // never above `above`. Where neither has the room, the menu is cut to the taller of the
    // two places (beside, from `above` to the room's bottom, when a side has the width; else
    // below the chip) and scrolls: it never covers the chip nor the sentences it cites, and it
    // stays inside the room, so that nothing pushes it up over them.
    static QRectF menuPlace(const QRectF& chip, const QSizeF& menu, const QRectF& room, double above);
    // The gap between a chip and its menu.
    static constexpr double menuGap = 4;

    using QObject::QObject;
    // `cards` holds Card values, `quiet` one flag per card; -1 for no preview.
    Q_INVOKABLE int previewIndex(const QVariantList& cards, const QVariantList& quiet, const QString& hovered,
                                 bool large) const;
    Q_INVOKABLE double chipOpacity(bool quiet, bool hovered) const { return opacity(quiet, hovered); }
    Q_INVOKABLE QString leave(const QString& hovered, const QString& left) const;
    Q_INVOKABLE QString tooltipOf(const QVariant& card) const;
    Q_INVOKABLE QString locationOf(const QVariant& card) const;
    Q_INVOKABLE int entranceDelay(int index) const { return entranceDelayMs(index); }
    Q_INVOKABLE QString openTitleOf(const QVariant& card) const;
    Q_INVOKABLE bool fileActions(const QVariant& card) const;
    Q_INVOKABLE QRectF menuAt(const QRectF& chip, const QSizeF& menu, const QRectF& room, double above) const {
        return menuPlace(chip, menu, room, above);
    }
    Q_INVOKABLE int snippetLines(const QString& kind, bool large) const;
    // The preview text in Qt's styled-text markup, every character escaped.
    Q_INVOKABLE QString snippetMarkup(const QVariant& card, bool large) const;
};

}  // namespace velmo
