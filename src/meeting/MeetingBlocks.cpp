/*
 * Holds the blocks in one list and reports edits through Qt's model signals, with countChanged
 * sent once the list has its new size. Reads go by role number: roleNames and data share one
 * mapping between roles and property indexes, so the two must change together.
 */
#include "meeting/MeetingBlocks.h"

#include <QMetaProperty>

namespace velmo {

namespace {

// Roles after BlockRole follow the block's properties in their declared order.
constexpr int firstPropertyRole = MeetingBlocks::BlockRole + 1;

}  // namespace

MeetingBlocks::MeetingBlocks(QObject* parent) : QAbstractListModel(parent) {}

void MeetingBlocks::prepend(const MeetingBlock& block) {
    beginInsertRows(QModelIndex(), 0, 0);
    items_.prepend(block);
    endInsertRows();
    emit countChanged();
}

bool MeetingBlocks::change(const QString& id, const std::function<void(MeetingBlock&)>& fn) {
    for (qsizetype row = 0; row < items_.size(); ++row) {
        if (items_[row].id != id)
            continue;
        // The edit runs on a copy, so comparing it with the stored block shows whether views need
        // a signal; an edit that alters nothing still returns true.
        MeetingBlock changed = items_[row];
        fn(changed);
        if (!(changed == items_[row])) {
            items_[row] = changed;
            const QModelIndex at = index(static_cast<int>(row));
            // Without a role list, dataChanged marks every role of the row as stale.
            emit dataChanged(at, at);
        }
        return true;
    }
    return false;
}

void MeetingBlocks::clear() {
    // An already empty list sends neither a reset nor countChanged.
    if (items_.isEmpty())
        return;
    beginResetModel();
    items_.clear();
    endResetModel();
    emit countChanged();
}

int MeetingBlocks::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant MeetingBlocks::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= items_.size())
        return {};
    const MeetingBlock& block = items_.at(index.row());
    if (role == Qt::DisplayRole)
        return block.question;
    if (role == BlockRole)
        return QVariant::fromValue(block);
    const QMetaObject& meta = MeetingBlock::staticMetaObject;
    // Reverses the numbering of roleNames: with Qt::UserRole at 256 and a property offset of 0,
    // role 259 gives property 1.
    const int property = role - firstPropertyRole + meta.propertyOffset();
    if (role < firstPropertyRole || property >= meta.propertyCount())
        return {};
    return meta.property(property).readOnGadget(&block);
}

QHash<int, QByteArray> MeetingBlocks::roleNames() const {
    QHash<int, QByteArray> names{{BlockRole, QByteArrayLiteral("block")}};
    const QMetaObject& meta = MeetingBlock::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        names.insert(firstPropertyRole + i - meta.propertyOffset(), meta.property(i).name());
    return names;
}

}  // namespace velmo
