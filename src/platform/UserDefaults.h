#pragma once
// Stored settings: a typed JSON store over one file. Each key keeps its JSON type, so a
// getter tells a missing key from one of the wrong type. Every change writes the whole
// file atomically and is announced with the key's name.
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <optional>

namespace velmo {

class UserDefaults : public QObject {
    Q_OBJECT
public:
    explicit UserDefaults(QString filePath, QObject* parent = nullptr);

    // The process's store at Paths::defaultsFile().
    static UserDefaults& standard();

    bool contains(const QString& key) const { return values_.contains(key); }
    QJsonValue value(const QString& key) const { return values_.value(key); }  // Undefined when missing
    QJsonObject all() const { return values_; }

    // nullopt when missing or of another type.
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<qint64> intValue(const QString& key) const;  // a number with no fraction
    std::optional<QString> stringValue(const QString& key) const;
    // "Counts as on when missing or not a Boolean" and its opposite.
    bool boolOr(const QString& key, bool fallback) const { return boolValue(key).value_or(fallback); }

    void set(const QString& key, const QJsonValue& value);
    void remove(const QString& key);

    QString filePath() const { return path_; }

signals:
    void changed(const QString& key);

private:
    void save();

    QString path_;
    QJsonObject values_;
};

}  // namespace velmo
