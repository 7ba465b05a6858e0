#pragma once
// The answer card's actions for QML: what CardActions does with a card or a block, from
// the island (usage events name the island as the place).
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class IslandActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // `card` holds a Card, `block` a MeetingBlock.
    Q_INVOKABLE void open(const QVariant& card) const;
    Q_INVOKABLE void openInEditor(const QVariant& card) const;
    Q_INVOKABLE void copyPath(const QVariant& card) const;
    Q_INVOKABLE void copyForSlack(const QVariant& block) const;
};

}  // namespace velmo
