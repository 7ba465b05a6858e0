/*
 * Ties one key of a UserDefaults store to a QML property. The value is not cached: value() reads
 * the store at each call and checks what it finds, while valueChanged tells bindings to read again
 * when the key, the fallback, the store or the stored entry changes.
 */
#include "settings/StoredPreference.h"

#include <QJsonValue>

#include "platform/Preferences.h"
#include "platform/UserDefaults.h"

namespace velmo {

StoredPreference::StoredPreference(QObject* parent) : QObject(parent) { setDefaults(&UserDefaults::standard()); }

void StoredPreference::setDefaults(UserDefaults* defaults) {
    if (watch_)
        disconnect(watch_);
    defaults_ = defaults;
    watch_ = connect(defaults, &UserDefaults::changed, this, [this](const QString& key) {
        // Compares with key_ as it is when the signal arrives, so the connection survives a change
        // of key.
        if (key == key_)
            emit valueChanged();
    });
    emit valueChanged();
}

UserDefaults& StoredPreference::defaults() const { return defaults_ ? *defaults_ : UserDefaults::standard(); }

void StoredPreference::setKey(const QString& key) {
    if (key == key_)
        return;
    key_ = key;
    emit keyChanged();
    emit valueChanged();
}

void StoredPreference::setFallback(const QVariant& fallback) {
    if (fallback == fallback_)
        return;
    fallback_ = fallback;
    emit fallbackChanged();
    emit valueChanged();
}

QVariant StoredPreference::value() const {
    if (key_.isEmpty())
        return fallback_;
    const QJsonValue stored = defaults().value(key_);
    const auto known = Preferences::find(key_);
    // The words of an enumerated key must match exactly.
    if (known && known->type == Preference::Type::choice)
        return stored.isString() && known->choices.contains(stored.toString()) ? stored.toVariant() : fallback_;
    // A stored value of the wrong type counts as absent: with a fallback of true, a stored text
    // "no" gives true.
    switch (fallback_.typeId()) {
    case QMetaType::Bool:
        return stored.isBool() ? stored.toVariant() : fallback_;
    case QMetaType::QString:
        return stored.isString() ? stored.toVariant() : fallback_;
    // JSON has a single number type, so an integer fallback also lets a stored 2.5 through,
    // unrounded.
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return stored.isDouble() ? stored.toVariant() : fallback_;
    default:
        return stored.isUndefined() ? fallback_ : stored.toVariant();
    }
}

void StoredPreference::setValue(const QVariant& value) {
    if (key_.isEmpty())
        return;
    defaults().set(key_, QJsonValue::fromVariant(value));  // announces the change itself
}

}  // namespace velmo
