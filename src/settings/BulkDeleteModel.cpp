/*
 * Backs a confirming page that deletes either all meetings or all remembered people, with one flag
 * choosing which store is counted, worded and emptied. Signals from the current context's meeting,
 * library and vault are passed on as this model's own, so the page's bindings read again.
 * removeAll() checks the state once more, asks the store to delete, and then either raises the
 * failure flag or reports the deletion.
 */
#include "settings/BulkDeleteModel.h"

#include "analytics/Analytics.h"
#include "archive/store/MeetingLibrary.h"
#include "archive/store/VoiceVault.h"
#include "meeting/MeetingModel.h"
#include "meetingpage/window/MainSelection.h"
#include "settings/SettingsContext.h"

namespace velmo {

BulkDeleteModel::BulkDeleteModel(QObject* parent) : QObject(parent) {}

void BulkDeleteModel::setContext(SettingsContext* context) {
    if (context == context_)
        return;
    // Drops the old context's connections first; otherwise its objects would go on signalling a
    // page that now shows another context.
    for (const QMetaObject::Connection& c : std::as_const(watch_))
        disconnect(c);
    watch_.clear();
    context_ = context;
    if (context_) {
        if (MeetingModel* meeting = context_->meeting())
            watch_.append(connect(meeting, &MeetingModel::stateChanged, this, &BulkDeleteModel::runningChanged));
        if (MeetingLibrary* library = context_->library())
            watch_.append(connect(library, &MeetingLibrary::meetingsChanged, this, &BulkDeleteModel::countChanged));
        // A deletion that waited its turn behind a meeting's last writes tells its failure then.
        if (MeetingLibrary* library = context_->library())
            watch_.append(connect(library, &MeetingLibrary::removeAllFailed, this, [this] {
                // This failure concerns meetings, so a page showing people ignores it, and the
                // signal goes out only when the flag really changes.
                if (!people_ && !failed_) {
                    failed_ = true;
                    emit failedChanged();
                }
            }));
        if (VoiceVault* vault = context_->vault())
            watch_.append(connect(vault, &VoiceVault::peopleChanged, this, &BulkDeleteModel::countChanged));
    }
    // The count and the running state both derive from the context, so their bindings must be told
    // along with it.
    emit contextChanged();
    emit countChanged();
    emit runningChanged();
}

void BulkDeleteModel::setSelection(MainSelection* selection) {
    if (selection == selection_)
        return;
    selection_ = selection;
    emit selectionChanged();
}

void BulkDeleteModel::setWhat(const QString& what) {
    // Only the exact text "people" selects people; anything else, an empty string included, means
    // meetings.
    const bool people = what == QLatin1String("people");
    if (people == people_)
        return;
    people_ = people;
    emit whatChanged();
    emit countChanged();
}

// A missing context or store counts as 0, so the description can be built before the context is
// set.
int BulkDeleteModel::count() const {
    if (!context_)
        return 0;
    if (people_) {
        const VoiceVault* vault = context_->vault();
        return vault ? int(vault->people().size()) : 0;
    }
    const MeetingLibrary* library = context_->library();
    return library ? int(library->meetings().size()) : 0;
}

// Without a context or a meeting model this is true, which is why removeAll() tests the context
// separately.
bool BulkDeleteModel::deleteEnabled() const {
    const MeetingModel* meeting = context_ ? context_->meeting() : nullptr;
    return !(meeting && meeting->isRunning());
}

bool BulkDeleteModel::removeAll() {
    // The page's button is off while a meeting runs; a call that slips past it changes
    // nothing either.
    if (!context_ || !deleteEnabled())
        return false;
    // Stays false when the store is missing, so that case is shown as a failure and not as a
    // finished deletion.
    bool done = false;
    if (people_) {
        VoiceVault* vault = context_->vault();
        done = vault && vault->removeAll();
    } else {
        MeetingLibrary* library = context_->library();
        done = library && library->removeAll();
    }
    if (!done) {
        if (!failed_) {
            failed_ = true;
            emit failedChanged();
        }
        return false;
    }
    // Reached only once the store has reported success, so a failed attempt sends no event.
    Analytics::send(AnalyticsEvent::dataCleared(people_ ? ACleared::people : ACleared::meetings));
    // The selected id would otherwise name a meeting that is gone. Deleting people leaves the
    // meetings, and so the selection, alone.
    if (!people_ && selection_)
        selection_->setId(std::nullopt);
    return true;
}

QString BulkDeleteModel::titleFor(bool people) {
    return people ? QStringLiteral("기억한 참석자를 모두 지울까요?") : QStringLiteral("회의 기록을 모두 지울까요?");
}

// The count goes in as plain digits: 3 people read "기억한 참석자 3명의 특징이…", 3 meetings "이 컴퓨터에 저장한 회의
// 3개의…".
QString BulkDeleteModel::descFor(bool people, int count) {
    if (people)
        return QStringLiteral("기억한 참석자 ") + QString::number(count) +
               QStringLiteral("명의 특징이 이 컴퓨터에서 사라져요. 회의 기록에 붙인 이름은 그대로 남아요. 되돌릴 수 없어요.");
    return QStringLiteral("이 컴퓨터에 저장한 회의 ") + QString::number(count) +
           QStringLiteral("개의 받아쓴 대화와 정리가 사라져요. 되돌릴 수 없어요.");
}

QString BulkDeleteModel::failureTextFor(bool people) {
    return people ? QStringLiteral("기억한 참석자를 지우지 못했어요. 다시 해 주세요.")
                  : QStringLiteral("일부 회의 기록을 지우지 못했어요. 다시 해 주세요.");
}

}  // namespace velmo
