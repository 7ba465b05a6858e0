#pragma once
// A list of values for a view's delegates, kept by position: setting a new list changes
// the rows whose values differ, drops rows from the end or adds them there, so that a
// delegate (and the pointer's hover on it) outlives a change of its value, and a delegate
// whose row is gone is never asked for a value past the end. Each row offers its value
// under one role, named by whoever makes the list.
#include <QAbstractListModel>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class PositionalList final : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("filled by the island's model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit PositionalList(const QByteArray& role, QObject* parent = nullptr);

    void set(const QVariantList& values);
    const QVariantList& values() const { return values_; }
    int count() const { return static_cast<int>(values_.size()); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static constexpr int ValueRole = Qt::UserRole + 1;

signals:
    void countChanged();

private:
    QByteArray role_;
    QVariantList values_;
};

}  // namespace velmo
