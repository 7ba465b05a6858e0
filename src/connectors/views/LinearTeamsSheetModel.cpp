/*
 * Gives the shared mute picker its Linear side: the team list asked of the index keeper, the muted
 * ids of the saved link, and a deferred task that stores a new muted list.
 */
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
    // Without a keeper the null link yields an empty list, so no team starts muted.
    return mutedOf(keeper() ? keeper()->linear() : nullptr);
}

std::function<QCoro::Task<void>()> LinearTeamsSheetModel::saver(QStringList off) const {
    return muting(keeper() ? keeper()->linear() : nullptr, std::move(off));
}

QString LinearTeamsSheetModel::countText(qint64 count) const {
    return QStringLiteral("이슈 %1개").arg(SettingsText::grouped(count));
}

}  // namespace velmo
