#pragma once
// The rows of a meeting's page, top to bottom, for the one list view that holds the whole
// column: each row a kind ("header", "liveNote", "notes", "answersHeading", "answer",
// "keptHeading", "kept", "missingHeading", "missing"), a key unique on the page and the
// values its delegate shows. A new set of rows keeps the rows whose keys stay in place
// (changing their values) and inserts or removes only the middle that differs, so views
// of unchanged rows, and the list's position, survive a change of the record.
#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class PageRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the meeting page")
public:
    struct Row {
        QString kind;
        QString key;
        QVariantMap values;
        bool operator==(const Row&) const = default;
    };
    enum Role { KindRole = Qt::UserRole + 1, KeyRole, ValuesRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Row>& rows() const { return rows_; }
    void setRows(const QList<Row>& rows);
    // The position of the row with `key`, -1 when none.
    Q_INVOKABLE int indexOf(const QString& key) const;

private:
    QList<Row> rows_;
};

}  // namespace velmo
