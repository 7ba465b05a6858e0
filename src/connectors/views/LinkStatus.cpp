/*
 * Keeps a source's display in step with the keeper and one of its links. Signals from both lead to
 * refresh(), where the subclass derives the display again and changed is emitted only if something
 * differs. User actions run the other way, through the subclass hooks to the link.
 */
#include "connectors/views/LinkStatus.h"

#include "engine/index/IndexKeeper.h"
#include "platform/Spawn.h"

namespace velmo {

LinkStatus::LinkStatus(QObject* parent) : QObject(parent) {}

LinkStatus::~LinkStatus() = default;

IndexKeeper* LinkStatus::keeper() const { return keeper_.data(); }

QObject* LinkStatus::keeperObject() const { return keeper_.data(); }

void LinkStatus::setKeeper(QObject* keeper) {
    // An object of another type casts to null and so detaches the status, just as a null keeper
    // does.
    auto* typed = qobject_cast<IndexKeeper*>(keeper);
    if (typed == keeper_)
        return;
    for (const auto& c : watches_)
        QObject::disconnect(c);
    watches_.clear();
    keeper_ = typed;
    if (keeper_) {
        watches_ << QObject::connect(keeper_, &IndexKeeper::figuresChanged, this, &LinkStatus::refresh)
                 << QObject::connect(keeper_, &IndexKeeper::previewsChanged, this, &LinkStatus::refresh);
        // link() finds its link through keeper(), so keeper_ must already hold the new value here.
        if (ConnectorLink* l = link())
            watches_ << QObject::connect(l, &ConnectorLink::phaseChanged, this, &LinkStatus::refresh)
                     << QObject::connect(l, &ConnectorLink::savedChanged, this, &LinkStatus::refresh)
                     << QObject::connect(l, &ConnectorLink::lostChanged, this, &LinkStatus::refresh);
    }
    emit keeperChanged();
    refresh();
}

void LinkStatus::refresh() {
    if (reread())
        emit changed();
}

QDateTime LinkStatus::now() const {
    ConnectorLink* l = link();
    return l ? l->clock()->now() : QDateTime::currentDateTimeUtc();
}

void LinkStatus::connectLink() {
    // The null check matters to subclasses whose startConnect() uses the link without testing it.
    if (link() && !shown_.state.is(LinkDisplayState::Kind::unavailable))
        startConnect();
}

void LinkStatus::cancelWaiting() {
    if (ConnectorLink* l = link())
        l->cancelWaiting();
}

void LinkStatus::disconnectLink() {
    if (!link())
        return;
    // Started after the current code and not held: the alert closes at once, and the
    // disconnect outlives the view.
    spawnOnMain(disconnector());
}

}  // namespace velmo
