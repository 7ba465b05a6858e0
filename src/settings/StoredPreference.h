#pragma once
// A stored preference for a QML control: reads its key by the rule of the fallback's
// type (a default-on Boolean is on unless stored as false; a word of an enumerated key
// must be one of its words), writes the moment `value` is set, and follows changes made
// anywhere else, other programs included.
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <qqmlintegration.h>

namespace velmo {

class UserDefaults;

class StoredPreference : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(QVariant fallback READ fallback WRITE setFallback NOTIFY fallbackChanged)
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)
public:
    explicit StoredPreference(QObject* parent = nullptr);

    QString key() const { return key_; }
    void setKey(const QString& key);
    QVariant fallback() const { return fallback_; }
    void setFallback(const QVariant& fallback);

    QVariant value() const;
    void setValue(const QVariant& value);

    // The store to use instead of the standard one: tests.
    void setDefaults(UserDefaults* defaults);

signals:
    void keyChanged();
    void fallbackChanged();
    void valueChanged();

private:
    UserDefaults& defaults() const;

    QString key_;
    QVariant fallback_;
    QPointer<UserDefaults> defaults_;
    QMetaObject::Connection watch_;
};

}  // namespace velmo
