#include "connectors/views/LinearTeamsSheetModel.h"

#include "design/SettingsText.h"
#include "engine/index/IndexKeeper.h"

namespace velmo {

QCoro::Task<QList<MutePickerModel::Item>> LinearTeamsSheetModel::fetch() {
    auto listing = keeper()->linearTeams();
    const QList<LinearTeam> teams = co_await std::move(listing);
    QList<Item> items;
    for (const LinearTeam& team : teams)
        items.append({team.id, team.name, team.issues});
    co_return items;
}

QStringList LinearTeamsSheetModel::muted() const {
    if (!keeper() || !keeper()->linear()->saved())
        return {};
    return keeper()->linear()->saved()->muted;
}

std::function<QCoro::Task<void>()> LinearTeamsSheetModel::saver(QStringList off) const {
    return [link = QPointer<LinearLink>(keeper() ? keeper()->linear() : nullptr), off]() -> QCoro::Task<void> {
        if (link)
            co_await link->setMuted(off);
    };
}

QString LinearTeamsSheetModel::countText(qint64 count) const {
    return QStringLiteral("이슈 %1개").arg(SettingsText::grouped(count));
}

}  // namespace velmo
