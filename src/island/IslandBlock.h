#pragma once
// One question block as the island's views read it: the block itself, who asked it (when a
// known voice did), and the texts the pill, the trail and the history show for it. Made by
// IslandModel; views only bind to its fields.
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "meeting/MeetingBlock.h"

namespace velmo {

struct IslandBlock {
    Q_GADGET
    QML_VALUE_TYPE(islandBlock)
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QString question READ question)
    Q_PROPERTY(QString origin READ originKind)
    Q_PROPERTY(QString phase READ phaseKind)
    Q_PROPERTY(QVariant block READ blockValue)
    Q_PROPERTY(bool hasAsker MEMBER hasAsker)
    Q_PROPERTY(QString askerKey MEMBER askerKey)
    Q_PROPERTY(QString askerName MEMBER askerName)
    Q_PROPERTY(int askerColor MEMBER askerColor)
    Q_PROPERTY(QString askerMark MEMBER askerMark)
    Q_PROPERTY(bool askerNamed READ askerNamed)
    Q_PROPERTY(QString originLabel MEMBER originLabel)
    Q_PROPERTY(QString originSymbol MEMBER originSymbol)
    Q_PROPERTY(QString statusLine MEMBER statusLine)
    Q_PROPERTY(QString chip MEMBER chip)
    Q_PROPERTY(QString time MEMBER time)
    Q_PROPERTY(bool on MEMBER on)
    Q_PROPERTY(bool waiting MEMBER waiting)

public:
    MeetingBlock block;
    bool hasAsker = false;
    QString askerKey;
    QString askerName;
    int askerColor = 0;
    QString askerMark;
    QString originLabel;   // the pill's label when no asker is known
    QString originSymbol;  // the history's symbol when no asker is known
    QString statusLine;    // the history row's second line
    QString chip;          // the history row's chip; empty when none
    QString time;          // "오후 2:05"
    bool on = false;       // trail: the card displays this block
    bool waiting = false;  // trail: the shown answer while another block is peeked at

    QString id() const { return block.id; }
    QString question() const { return block.question; }
    QString originKind() const { return block.originKind(); }
    QString phaseKind() const { return block.phaseKind(); }
    QVariant blockValue() const { return QVariant::fromValue(block); }
    // The voice has a name of its own (not still its key).
    bool askerNamed() const { return hasAsker && askerName != askerKey; }

    bool operator==(const IslandBlock&) const = default;
};

}  // namespace velmo

Q_DECLARE_METATYPE(velmo::IslandBlock)
