#pragma once
// The question blocks of the live meeting, newest first, as a list model for the island
// and the live page. The meeting model is its only writer: a new block is one inserted
// row, a changed block one changed row, a new meeting one reset. Each row offers the whole
// block (role "block") and each of its properties under its own name.
#include <QAbstractListModel>
#include <QList>
#include <functional>

#include "meeting/MeetingBlock.h"

namespace velmo {

class MeetingBlocks final : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit MeetingBlocks(QObject* parent = nullptr);

    const QList<MeetingBlock>& items() const { return items_; }
    int count() const { return static_cast<int>(items_.size()); }

    // Puts a block at the front.
    void prepend(const MeetingBlock& block);
    // Changes the first block with that identifier; false when there is none.
    bool change(const QString& id, const std::function<void(MeetingBlock&)>& fn);
    // Drops every block.
    void clear();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static constexpr int BlockRole = Qt::UserRole + 1;

signals:
    void countChanged();

private:
    QList<MeetingBlock> items_;
};

}  // namespace velmo
