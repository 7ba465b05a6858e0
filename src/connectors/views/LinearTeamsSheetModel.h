#pragma once
// The Linear team picker's model: the workspace's teams with their issue counts. At least
// one team must stay on.
#include "connectors/views/MutePickerModel.h"

namespace velmo {

class LinearTeamsSheetModel : public velmo::MutePickerModel {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit LinearTeamsSheetModel(QObject* parent = nullptr) : MutePickerModel(parent) {}

    // Not while loading, not with no teams, not with every team off.
    bool canSave() const override { return MutePickerModel::canSave() && !warning(); }
    bool warning() const override { return !loading() && !items().isEmpty() && off().size() == items().size(); }

protected:
    QCoro::Task<QList<Item>> fetch() override;
    QStringList muted() const override;
    std::function<QCoro::Task<void>()> saver(QStringList off) const override;
    QString countText(qint64 count) const override;
    QString service() const override { return QStringLiteral("Linear"); }
};

}  // namespace velmo
