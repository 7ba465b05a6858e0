/*
 * Runs the load, toggle and save cycle of a list whose entries can be switched off, leaving the
 * source's own parts to virtual hooks. load() resets the state and starts a task that awaits
 * fetch(); loaded() then stores the result and works out which ids start on. toggle() edits that
 * set, and save() turns its complement into the new muted list.
 */
#include "connectors/views/MutePickerModel.h"

#include <QVariantMap>

#include "engine/index/IndexKeeper.h"
#include "engine/link/EngineError.h"
#include "platform/HttpFailure.h"
#include "platform/Spawn.h"

namespace velmo {

MutePickerModel::MutePickerModel(QObject* parent) : QObject(parent) {}

// The slot's stop source ends with the model: a late load result is dropped.
MutePickerModel::~MutePickerModel() = default;

IndexKeeper* MutePickerModel::keeper() const { return keeper_.data(); }

QObject* MutePickerModel::keeperObject() const { return keeper_.data(); }

void MutePickerModel::setKeeper(QObject* keeper) {
    auto* typed = qobject_cast<IndexKeeper*>(keeper);
    if (typed == keeper_)
        return;
    keeper_ = typed;
    emit keeperChanged();
}

QVariantList MutePickerModel::rows() const {
    QVariantList out;
    for (const Item& item : items_)
        out.append(QVariantMap{{QStringLiteral("id"), item.id},
                               {QStringLiteral("name"), item.name},
                               {QStringLiteral("count"), countText(item.count)},
                               {QStringLiteral("on"), on_.contains(item.id)}});
    return out;
}

QStringList MutePickerModel::off() const {
    QStringList out;
    for (const Item& item : items_)
        if (!on_.contains(item.id))
            out << item.id;
    return out;
}

QSet<QString> MutePickerModel::initiallyOn(const QList<Item>& items, const QStringList& muted) {
    QSet<QString> on;
    for (const Item& item : items)
        if (!muted.contains(item.id))
            on.insert(item.id);
    return on;
}

void MutePickerModel::load() {
    if (!keeper_)
        return;
    // reset() cancels the slot, so it has to run before renew(); in the other order it would
    // cancel the load being started.
    reset();
    const std::stop_token token = loader_.renew();
    spawnNow([self = QPointer<MutePickerModel>(this), token]() { return loadTask(self, token); });
}

QCoro::Task<void> MutePickerModel::loadTask(QPointer<MutePickerModel> self, std::stop_token token) {
    QList<Item> items;
    bool failed = false;
    QString reason;
    // Read before the await, because the model may be gone when the error text is built.
    const QString service = self ? self->service() : QString();
    try {
        auto fetching = self->fetch();
        items = co_await std::move(fetching);
    } catch (const EngineError& e) {
        items.clear();
        failed = true;
        // Only an engine error can give a reason; for other exceptions it stays empty and
        // failedText() uses the fallback.
        reason = HttpFailure::partyText(e.kind().value_or(QString()), service, e.host().value_or(QString()),
                                        e.detail().value_or(QString()));
    } catch (...) {
        items.clear();
        failed = true;
    }
    // The token also stops a load that reset() or a newer load() has replaced, so its late result
    // cannot overwrite the current list.
    if (!self || token.stop_requested())
        co_return;
    self->loaded(std::move(items), failed, std::move(reason));
}

void MutePickerModel::setFailedFallback(const QString& text) {
    if (failedFallback_ == text)
        return;
    failedFallback_ = text;
    emit changed();
}

void MutePickerModel::reset() {
    loader_.cancel();
    // A model still in its initial state emits nothing here.
    const bool was = !loading_ || !items_.isEmpty() || failed_;
    loading_ = true;
    failed_ = false;
    failedReason_.clear();
    items_.clear();
    on_.clear();
    if (was)
        emit changed();
}

void MutePickerModel::loaded(QList<Item> items, bool failed, QString reason) {
    items_ = std::move(items);
    failed_ = failed;
    failedReason_ = std::move(reason);
    // After a failure the list is empty, so the on set is empty too.
    on_ = initiallyOn(items_, muted());
    loading_ = false;
    emit changed();
}

void MutePickerModel::toggle(const QString& id) {
    // Unlisted ids are refused, which keeps the on set a subset of the items.
    const bool listed = std::any_of(items_.begin(), items_.end(), [&](const Item& item) { return item.id == id; });
    if (loading_ || !listed)
        return;
    // remove() returns true when the id was present, so one call both tests for it and switches it
    // off.
    if (!on_.remove(id))
        on_.insert(id);
    emit changed();
}

void MutePickerModel::save() {
    if (!canSave())
        return;
    // off() is evaluated now, so later toggles do not alter what this task saves.
    spawnOnMain(saver(off()));
}

}  // namespace velmo
