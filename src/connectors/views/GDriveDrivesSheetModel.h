#pragma once
// The shared-drive picker's model: the user's shared drives with their document counts.
// Every drive may be switched off: the user's own drive is always searched.
#include "connectors/views/MutePickerModel.h"

namespace velmo {

class GDriveDrivesSheetModel : public velmo::MutePickerModel {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit GDriveDrivesSheetModel(QObject* parent = nullptr) : MutePickerModel(parent) {}

protected:
    QCoro::Task<QList<Item>> fetch() override;
    QStringList muted() const override;
    std::function<QCoro::Task<void>()> saver(QStringList off) const override;
    QString countText(qint64 count) const override;
    QString service() const override { return QStringLiteral("Google Drive"); }
};

}  // namespace velmo
