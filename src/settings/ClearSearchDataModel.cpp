/*
 * Drives the page that clears the search data: it gathers the index keeper's and the meeting's
 * state into a snapshot, makes the texts and the blocked flag from it, and runs the clear as a
 * coroutine. One changed signal serves all those properties, so any change makes the page read
 * them all again. clear() ends in back() on success or in refused() on failure, if the model still
 * exists by then.
 */
#include "settings/ClearSearchDataModel.h"

#include "analytics/Analytics.h"
#include "design/SettingsText.h"
#include "engine/index/IndexKeeper.h"
#include "meeting/MeetingModel.h"
#include "platform/Spawn.h"
#include "settings/SettingsContext.h"
#include "platform/KoreanParticle.h"

namespace velmo {

ClearSearchDataModel::ClearSearchDataModel(QObject* parent) : QObject(parent) {}

void ClearSearchDataModel::setContext(SettingsContext* context) {
    if (context == context_)
        return;
    for (const auto& c : std::as_const(watches_))
        disconnect(c);
    watches_.clear();
    context_ = context;
    if (context && context->keeper()) {
        watches_ << connect(context->keeper(), &IndexKeeper::stepChanged, this, &ClearSearchDataModel::changed);
        watches_ << connect(context->keeper(), &IndexKeeper::infoChanged, this, &ClearSearchDataModel::changed);
    }
    if (context && context->meeting())
        watches_ << connect(context->meeting(), &MeetingModel::stateChanged, this, &ClearSearchDataModel::changed);
    emit contextChanged();
    emit changed();
}

// The particle is chosen after the size is appended, since it must fit the last sound of the whole
// phrase; with no known size it follows "데이터" directly.
QString ClearSearchDataModel::message(std::optional<qint64> bytes) {
    const QString size = bytes ? QStringLiteral(" ") + SettingsText::size(*bytes) : QString();
    return KoreanParticle::join(QStringLiteral("이 컴퓨터의 검색 데이터") + size, KoreanParticle::Pair::eulReul) +
           // The engine keeps no code beside its index: the next sync downloads it again.
           QStringLiteral(" 지워요. 받아 둔 코드도 지워서 다시 동기화하면 처음부터 받아요. 연결은 그대로예요. "
                          "다시 동기화하기 전까지는 질문해도 답을 찾지 못해요.");
}

// The first match wins, and only the failure is a warning: with stepRunning and failed both set,
// the result is the sync text with false.
std::optional<std::pair<QString, bool>> ClearSearchDataModel::status(const Facts& f) {
    if (f.stepRunning)
        return std::pair{QStringLiteral("동기화가 끝난 뒤에 할 수 있어요."), false};
    if (f.running)
        return std::pair{QStringLiteral("회의가 끝난 뒤에 할 수 있어요."), false};
    if (f.failed)
        return std::pair{QStringLiteral("지금은 지울 수 없어요. 잠시 뒤에 다시 해 주세요."), true};
    return std::nullopt;
}

ClearSearchDataModel::Facts ClearSearchDataModel::facts() const {
    Facts f;
    f.failed = failed_;
    // Without a context only the failure flag is filled in; the size stays unknown and nothing
    // counts as running.
    if (!context_)
        return f;
    if (const IndexKeeper* k = context_->keeper()) {
        f.stepRunning = k->step().has_value();
        if (k->info())
            f.bytes = k->info()->bytes;
    }
    if (const MeetingModel* m = context_->meeting())
        f.running = m->isRunning();
    return f;
}

QString ClearSearchDataModel::status() const {
    const auto s = status(facts());
    return s ? s->first : QString();
}

bool ClearSearchDataModel::statusWarns() const {
    const auto s = status(facts());
    return s && s->second;
}

bool ClearSearchDataModel::blocked() const {
    const Facts f = facts();
    // working_ is not part of Facts, so a clear under way blocks the button without putting up a
    // status text.
    return working_ || f.stepRunning || f.running;
}

void ClearSearchDataModel::clear() {
    const Facts f = facts();
    // QML can call this directly, so the conditions of blocked() are tested here too.
    if (f.stepRunning || f.running || working_)
        return;
    // Set before the task starts, so a second call made while the first one waits returns at once.
    working_ = true;
    emit changed();
    // Both are guarded pointers because either object may be destroyed before or during the wait;
    // they then read as null.
    QPointer<IndexKeeper> keeper = context_ ? context_->keeper() : nullptr;
    QPointer<ClearSearchDataModel> self(this);
    // The task holds the keeper, never the page: a clear outlives "취소".
    spawnOnMain([keeper, self]() -> QCoro::Task<void> {
        // A keeper that is gone leaves this false and takes the refusal path.
        bool cleared = false;
        if (keeper)
            cleared = co_await keeper->clear();
        if (cleared) {
            Analytics::send(AnalyticsEvent::dataCleared(ACleared::searchData));
            // After the wait the page may no longer exist, so it is tested before each use; the
            // event above does not depend on it.
            if (self)
                emit self->back();
        } else if (self) {
            self->refused();
        }
    });
}

// Releases working_ so the user can try again, and sets both flags before the signal so the
// bindings see them together.
void ClearSearchDataModel::refused() {
    failed_ = true;
    working_ = false;
    emit changed();
}

}  // namespace velmo
