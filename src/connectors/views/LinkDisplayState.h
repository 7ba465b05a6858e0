#pragma once
// What a browser-connected source shows, derived the same way for Linear, Notion and
// Google Drive so that a tile and a settings card always agree: off, waiting for the
// browser, failed (with the link's message), lost, connected, or syncing (with the
// running step's line) while the engine has no count for the source yet; unavailable
// when this build lacks what connecting needs (the relay or a registered client).
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>

#include "connectors/common/ConnectorPhase.h"

namespace velmo {

struct LinkDisplayState {
    enum class Kind { off, waiting, failed, lost, connected, syncing, unavailable };

    Kind kind = Kind::off;
    QString text;  // the failure's message, or the step line while syncing

    // The first that holds decides: not `offered` while nothing is saved (a saved
    // connection stays, so that it can be let go); waiting; a failure while nothing is
    // saved; nothing saved; lost; no sync running; the source's count known; else
    // syncing. A failure while a connection is saved is not shown.
    static LinkDisplayState derive(const ConnectorPhase& phase, bool saved, bool lost,
                                   const std::optional<QString>& stepLine, bool countKnown, bool offered = true);

    // What an unavailable source says, with no button.
    static const QString unavailableLine;

    // "off", "waiting", "failed", "lost", "connected", "syncing" or "unavailable".
    QString kindName() const;
    bool is(Kind k) const { return kind == k; }
    // The card's menu shows while connected or syncing.
    bool inUse() const { return kind == Kind::connected || kind == Kind::syncing; }
    bool operator==(const LinkDisplayState&) const = default;
};

// What a source's tile and settings card show, in the terms both views share.
struct LinkShown {
    LinkDisplayState state;
    // The tile's connected summary.
    QString tileName;
    QString tileDetail;
    bool tileGrowing = false;
    bool tilePick = false;  // the pick link at the end of the detail
    bool tileMenu = false;  // the header's menu
    // The tile's note under its sync line ("" for none).
    QString syncNote;
    // The tile's failure block: the failure's message, or the lost connection's line.
    QString problem;
    // The card's line under the name, and the quieter line under it ("" for none).
    QString cardLine;
    QString cardNote;
    bool cardPickButton = false;  // a pick button beside the menu
    bool cardPickItem = false;    // the pick item of the menu
    bool operator==(const LinkShown&) const = default;

    // Fills the state-driven lines: the card's line (with the texts of a wait, a
    // connection and a lost connection) and the tile's failure block.
    void describe(const QString& waiting, const QString& connected, const QString& lost);
};

// "마지막으로 받은 때: 1월 5일 오후 3:07", only beside a passing fetch failure ("network",
// "busy", "down") with a readable fetch time; in `zone`.
std::optional<QString> lastFetchedLine(const std::optional<QString>& errorKind, const std::optional<QString>& fetchedAt,
                                       const QTimeZone& zone);

}  // namespace velmo
