/*
 * Supplies the mute picker with shared drives: fetch lists them from the keeper, while muted and
 * saver read and write the switched-off ids through the keeper's Google Drive link.
 */
#include "connectors/views/GDriveDrivesSheetModel.h"

#include "design/SettingsText.h"
#include "engine/index/IndexKeeper.h"

namespace velmo {

QCoro::Task<QList<MutePickerModel::Item>> GDriveDrivesSheetModel::fetch() {
    auto listing = keeper()->gdriveDrives();
    const QList<GDriveDrive> drives = co_await std::move(listing);
    QList<Item> items;
    // Each row carries the drive's id, its name and the file count that countText words.
    for (const GDriveDrive& drive : drives)
        items.append({drive.id, drive.name, drive.files});
    co_return items;
}

QStringList GDriveDrivesSheetModel::muted() const {
    return mutedOf(keeper() ? keeper()->gdrive() : nullptr);
}

std::function<QCoro::Task<void>()> GDriveDrivesSheetModel::saver(QStringList off) const {
    return muting(keeper() ? keeper()->gdrive() : nullptr, std::move(off));
}

QString GDriveDrivesSheetModel::countText(qint64 count) const {
    return QStringLiteral("문서 %1개").arg(SettingsText::grouped(count));
}

}  // namespace velmo
