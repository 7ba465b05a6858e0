/*
 * Backs the privacy pane by reading the stored preferences, the library, the vault and the meeting
 * afresh on each call; of the page's own state it keeps a retention choice awaiting confirmation
 * and whether the notice was copied. Switches and periods are written to the store, whose changed
 * signal comes back as preferencesChanged, while the context's models report through dataChanged.
 * A retention choice is either stored at once or held until confirmPending() or cancelPending()
 * ends it.
 */
#include "settings/PrivacyPageModel.h"

#include "analytics/Analytics.h"
#include "archive/store/MeetingLibrary.h"
#include "archive/store/MeetingStore.h"
#include "archive/store/VoiceVault.h"
#include "meeting/AttendeeNotice.h"
#include "meeting/MeetingModel.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsContext.h"

namespace velmo {

namespace {

// There is no default label, so a compiler can warn when a new period is not handled; the last
// return serves forever and any value outside the enum.
ASettingValue eventValue(Retention period) {
    switch (period) {
    case Retention::days30: return ASettingValue::days30;
    case Retention::days90: return ASettingValue::days90;
    case Retention::year: return ASettingValue::year;
    case Retention::forever: break;
    }
    return ASettingValue::forever;
}

}  // namespace

// Passing nullptr starts the watch on the standard store, so preference changes are followed even
// if no other store is ever given.
PrivacyPageModel::PrivacyPageModel(QObject* parent) : QObject(parent) { setDefaults(nullptr); }

void PrivacyPageModel::setContext(SettingsContext* context) {
    if (context == context_)
        return;
    // Models of the former context can live on; left connected, they would keep raising
    // dataChanged here.
    for (const QMetaObject::Connection& c : std::as_const(modelWatch_))
        disconnect(c);
    modelWatch_.clear();
    context_ = context;
    if (context_) {
        // The models are taken from the context at this moment, and one that is missing is
        // skipped.
        if (MeetingModel* meeting = context_->meeting())
            modelWatch_.append(connect(meeting, &MeetingModel::stateChanged, this, &PrivacyPageModel::dataChanged));
        if (MeetingLibrary* library = context_->library())
            modelWatch_.append(
                connect(library, &MeetingLibrary::meetingsChanged, this, &PrivacyPageModel::dataChanged));
        if (VoiceVault* vault = context_->vault())
            modelWatch_.append(connect(vault, &VoiceVault::peopleChanged, this, &PrivacyPageModel::dataChanged));
    }
    emit contextChanged();
    // The delete and forget rows are worked out from the context's models, so a new context
    // changes them too.
    emit dataChanged();
}

void PrivacyPageModel::setDefaults(UserDefaults* defaults) {
    if (defaultsWatch_)
        disconnect(defaultsWatch_);
    // Has to be set before the connect below, because defaults() picks the store through it.
    defaults_ = defaults;
    defaultsWatch_ = connect(&this->defaults(), &UserDefaults::changed, this, [this](const QString& key) {
        if (key == Preferences::meetingNotes || key == Preferences::recordMeetings ||
            key == Preferences::rememberPeople || key == Preferences::meetingRetention)
            emit preferencesChanged();
    });
    // Another store may hold other values, so everything is read again without waiting for a key
    // to change.
    emit preferencesChanged();
}

UserDefaults& PrivacyPageModel::defaults() const { return defaults_ ? *defaults_ : UserDefaults::standard(); }
// The clock is held by a plain pointer and must outlive its use here; the store's QPointer instead
// falls back to the standard one once the store is destroyed.
Clock& PrivacyPageModel::clock() const { return clock_ ? *clock_ : *Clock::system(); }

bool PrivacyPageModel::meetingNotes() const { return Preferences::flag(defaults(), Preferences::meetingNotes); }
bool PrivacyPageModel::recordMeetings() const { return Preferences::flag(defaults(), Preferences::recordMeetings); }
bool PrivacyPageModel::rememberPeople() const { return Preferences::flag(defaults(), Preferences::rememberPeople); }
Retention PrivacyPageModel::current() const { return MeetingLibrary::retention(defaults()); }

QStringList PrivacyPageModel::retentionChoices() const {
    QStringList words;
    for (Retention r : allRetentions())
        words.append(rawValue(r));
    return words;
}

QString PrivacyPageModel::notice() const { return AttendeeNotice::text(); }

// Without a context or a meeting model this counts as not running.
bool PrivacyPageModel::running() const {
    const MeetingModel* meeting = context_ ? context_->meeting() : nullptr;
    return meeting && meeting->isRunning();
}

QString PrivacyPageModel::deleteDesc() const {
    const MeetingLibrary* library = context_ ? context_->library() : nullptr;
    return deleteMeetingsDescFor(running(), library ? int(library->meetings().size()) : 0);
}

// True in just the case where deleteDesc() reaches its last text, so the button and the words
// agree; change both together.
bool PrivacyPageModel::deleteEnabled() const {
    const MeetingLibrary* library = context_ ? context_->library() : nullptr;
    return !running() && library && !library->meetings().isEmpty();
}

QString PrivacyPageModel::forgetDesc() const {
    const VoiceVault* vault = context_ ? context_->vault() : nullptr;
    return forgetPeopleDescFor(running(), vault && vault->hasStoredData(), vault ? int(vault->people().size()) : 0);
}

// Asks for stored data rather than people, since the vault can hold data while it lists nobody.
bool PrivacyPageModel::forgetEnabled() const {
    const VoiceVault* vault = context_ ? context_->vault() : nullptr;
    return !running() && vault && vault->hasStoredData();
}

void PrivacyPageModel::setMeetingNotes(bool on) {
    // An unchanged value ends here, so no event is sent for it. The page hears of a real change
    // through the watch made in setDefaults().
    if (on == meetingNotes())
        return;
    defaults().set(Preferences::meetingNotes, on);
    Analytics::send(AnalyticsEvent::settingChanged(ASetting::meetingNotes, switchValue(on)));
}

// retentionDesc mentions the recording only while this is on, and follows the same signal.
void PrivacyPageModel::setRecordMeetings(bool on) {
    if (on == recordMeetings())
        return;
    defaults().set(Preferences::recordMeetings, on);
}

void PrivacyPageModel::setRememberPeople(bool on) {
    if (on == rememberPeople())
        return;
    defaults().set(Preferences::rememberPeople, on);
    Analytics::send(AnalyticsEvent::settingChanged(ASetting::rememberPeople, switchValue(on)));
}

QString PrivacyPageModel::labelFor(const QString& raw) const {
    return labelOf(retentionFromRaw(raw).value_or(Retention::forever));
}

void PrivacyPageModel::choose(const QString& raw) {
    const std::optional<Retention> period = retentionFromRaw(raw);
    // An unknown word stops here as well. With nothing stored the current period is forever, so
    // choosing forever then writes nothing.
    if (!period || *period == current())
        return;
    const MeetingLibrary* library = context_ ? context_->library() : nullptr;
    // Going from forever to days30 with three meetings past that period leaves days30 pending and
    // a count of 3, and the alert begins "회의 기록 3개가". With none past it, or no library, the period
    // is stored without asking.
    const QStringList expired =
        library ? MeetingStore::expired(library->meetings(), *period, clock().now()) : QStringList();
    if (expired.isEmpty()) {
        setRetention(*period);
        return;
    }
    pending_ = *period;
    pendingCount_ = int(expired.size());
    // Sent once both fields are set, because pending and alertTitle are read again on this one
    // signal.
    emit pendingChanged();
}

void PrivacyPageModel::confirmPending() {
    if (!pending_)
        return;
    const Retention period = *pending_;
    setRetention(period);
    // The library gets the period and the present time, not the list found by choose(), so the
    // count shown earlier does not limit what is deleted.
    if (MeetingLibrary* library = context_ ? context_->library() : nullptr)
        library->prune(period, clock().now());
    pending_.reset();
    pendingCount_ = 0;
    emit pendingChanged();
}

void PrivacyPageModel::cancelPending() {
    // A dismissal arriving after confirmPending() has cleared the choice does nothing.
    if (!pending_)
        return;
    pending_.reset();
    pendingCount_ = 0;
    emit pendingChanged();
}

// Both the direct and the confirmed path store through here, so each sends its event once.
void PrivacyPageModel::setRetention(Retention period) {
    defaults().set(Preferences::meetingRetention, rawValue(period));
    Analytics::send(AnalyticsEvent::settingChanged(ASetting::meetingRetention, eventValue(period)));
}

void PrivacyPageModel::copyNotice() {
    if (context_)
        context_->copyNotice();
    // A further press copies again but signals nothing, as copied_ is not reset.
    if (copied_)
        return;
    copied_ = true;
    emit copiedChanged();
}

QString PrivacyPageModel::labelOf(Retention period) {
    switch (period) {
    case Retention::days30: return QStringLiteral("30일 보관");
    case Retention::days90: return QStringLiteral("90일 보관");
    case Retention::year: return QStringLiteral("1년 보관");
    case Retention::forever: break;
    }
    return QStringLiteral("계속 보관");
}

QString PrivacyPageModel::retentionDescFor(bool recording) {
    return recording ? QStringLiteral("받아쓴 대화와 회의 정리, 녹음을 이 컴퓨터에 저장해요.")
                     : QStringLiteral("받아쓴 대화와 회의 정리를 이 컴퓨터에 저장해요.");
}

QString PrivacyPageModel::alertTitleFor(int count) {
    return QStringLiteral("회의 기록 ") + QString::number(count) + QStringLiteral("개가 지워져요");
}

QString PrivacyPageModel::deleteMeetingsDescFor(bool running, int meetings) {
    if (running)
        return QStringLiteral("회의가 끝난 뒤에 지울 수 있어요.");
    if (meetings == 0)
        return QStringLiteral("지울 회의 기록이 없어요.");
    return QStringLiteral("이 컴퓨터에 저장한 회의 기록을 모두 지워요.");
}

// The order of the checks matters: a running meeting hides the rest, and stored data is looked at
// before people. With (false, true, 0) the words tell of features kept for naming later; with
// (false, true, 2) they begin "2명을 기억하고 있어요".
QString PrivacyPageModel::forgetPeopleDescFor(bool running, bool storedData, int people) {
    if (running)
        return QStringLiteral("회의가 끝난 뒤에 지울 수 있어요.");
    if (!storedData)
        return QStringLiteral("기억한 참석자가 없어요.");
    if (people == 0)
        return QStringLiteral("회의 뒤에 이름을 붙일 수 있게 남겨 둔 특징이 있어요. 회의 기록에 붙인 이름은 그대로 남아요.");
    return QString::number(people) + QStringLiteral("명을 기억하고 있어요. 회의 기록에 붙인 이름은 그대로 남아요.");
}

}  // namespace velmo
