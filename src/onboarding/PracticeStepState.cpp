/*
 * Turns the state of the guide's model, its index keeper, the live meeting and the shared account
 * into the values of one practice step. Signals from these sources end in refresh(), which follows
 * the current meeting, records a new success and emits changed(); the getters then compute their
 * answers afresh from the sources. The only results kept between calls are the last shown outcome
 * and the connections, so a change of model or step has to clear that outcome before refreshing.
 * Most getters also work without a model and fall back to a neutral answer.
 */
#include "onboarding/PracticeStepState.h"

#include "account/VelmoAccount.h"
#include "engine/index/IndexKeeper.h"
#include "meeting/MeetingModel.h"
#include "onboarding/OnboardingPages.h"
#include "onboarding/PracticeRules.h"
#include "onboarding/PracticeStepRules.h"
#include "platform/Spawn.h"

namespace velmo {

using Rules = PracticeStepRules;

PracticeStepState::PracticeStepState(QObject* parent) : QObject(parent) {}

// The order matters: last_ is cleared before refresh(), so an answer the new model already holds
// counts as a first reading and is not recorded as a fresh success. Watching starts before the
// signals go out, and a null model simply leaves nothing watched.
void PracticeStepState::setModel(OnboardingModel* model) {
    if (model_ == model)
        return;
    model_ = model;
    last_.reset();
    watch();
    emit modelChanged();
    refresh();
}

// An unknown name is ignored and the current step stays. The outcome of the old step must not be
// compared with that of the new one, hence the reset. The step property shares modelChanged as its
// notifier.
void PracticeStepState::setStepName(const QString& step) {
    const auto s = OnboardingSteps::fromName(step);
    if (!s || *s == step_)
        return;
    step_ = *s;
    last_.reset();
    emit modelChanged();
    refresh();
}

void PracticeStepState::watch() {
    // Old connections go first; otherwise the previous model could still trigger refreshes, and a
    // repeated call would run refresh() several times per signal.
    for (const auto& c : watches_)
        disconnect(c);
    watches_.clear();
    if (!model_)
        return;
    const auto r = [this] { refresh(); };
    for (auto signal : {&OnboardingModel::latestChanged, &OnboardingModel::practicedChanged,
                        &OnboardingModel::aiKeyMissingChanged, &OnboardingModel::examplesChanged,
                        &OnboardingModel::speakingChanged, &OnboardingModel::factsChanged,
                        &OnboardingModel::aiKeyStateChanged})
        watches_.append(connect(model_, signal, this, r));
    if (VelmoAccount* account = VelmoAccount::shared()) {
        for (auto signal : {&VelmoAccount::tokenChanged, &VelmoAccount::infoChanged})
            watches_.append(connect(account, signal, this, r));
    }
    if (IndexKeeper* keeper = model_->keeper()) {
        for (auto signal : {&IndexKeeper::infoChanged, &IndexKeeper::stepChanged, &IndexKeeper::figuresChanged})
            watches_.append(connect(keeper, signal, this, r));
    }
}

void PracticeStepState::refresh() {
    // The live meeting may come and go; follow the one the model holds now.
    QObject* meeting = model_ ? model_->meeting() : nullptr;
    // Reconnecting only when the pointer differs keeps a single stateChanged connection per
    // meeting, however often refresh() runs.
    if (meeting != meeting_) {
        disconnect(meetingWatch_);
        meeting_ = meeting;
        if (auto* m = qobject_cast<MeetingModel*>(meeting))
            meetingWatch_ = connect(m, &MeetingModel::stateChanged, this, &PracticeStepState::refresh);
    }
    if (model_) {
        const auto now = shownValue();
        // Compares the previous reading with this one, so a success is recorded at the moment of
        // change. With last_ empty there is nothing to compare, and the reading only becomes the
        // starting point.
        if (last_ && Rules::records(*last_, now))
            model_->markPracticed(step_, now);
        last_ = now;
    }
    emit changed();
}

OnboardingModel::Practice PracticeStepState::shownValue() const {
    if (!model_)
        return OnboardingModel::Practice::waiting;
    const auto& practiced = model_->practiced();
    // A step without an entry is passed on as nullopt, so the rules can tell "never recorded" from
    // a recorded value.
    const auto recorded = practiced.contains(step_) ? std::optional(practiced.value(step_)) : std::nullopt;
    return Rules::shown(model_->latest(step_), recorded);
}

QString PracticeStepState::shown() const { return OnboardingModel::practiceName(shownValue()); }
QString PracticeStepState::mood() const { return eyeMoodName(Rules::mood(shownValue())); }

bool PracticeStepState::canGoOn() const {
    // The optional goes through unchanged: the rules can tell an unknown key state from a present
    // key, while aiKeyMissing() below folds unknown into false.
    return Rules::canGoOn(shownValue(), model_ ? model_->aiKeyMissing() : std::nullopt);
}

bool PracticeStepState::aiKeyMissing() const { return model_ && model_->aiKeyMissing().value_or(false); }

QString PracticeStepState::subtitle() const {
    const VelmoAccount* account = VelmoAccount::shared();
    const bool address = model_ && model_->aiKeyState() == std::optional<QString>(QStringLiteral("address"));
    return Rules::subtitle(step_, aiKeyMissing(), account && account->offered(), address);
}

QString PracticeStepState::sourceNote() const {
    return Rules::sourceNote(model_ && model_->connectedSource(), noteShown(), aiKeyMissing());
}

bool PracticeStepState::noteShown() const {
    if (!model_)
        return false;
    const IndexKeeper* keeper = model_->keeper();
    return Rules::noteShown(model_->connectedSource(), keeper ? PracticeRules::sampleReady(keeper->info()) : false);
}

QString PracticeStepState::sampleNote() const {
    const IndexKeeper* keeper = model_ ? model_->keeper() : nullptr;
    return Rules::sampleNote(keeper && keeper->firstSync().has_value());
}

QString PracticeStepState::waitingText() const {
    const IndexKeeper* keeper = model_ ? model_->keeper() : nullptr;
    return Rules::waitingText(keeper && keeper->step().has_value());
}

QVariantMap PracticeStepState::status() const {
    return Rules::status(step_, shownValue(), meetingRunning()).toMap();
}

bool PracticeStepState::meetingRunning() const {
    const MeetingModel* meeting = model_ ? model_->meeting() : nullptr;
    return meeting && meeting->isRunning();
}

QString PracticeStepState::playLabel() const {
    return Rules::playLabel(meetingRunning(), model_ && model_->speaking(), shownValue());
}

bool PracticeStepState::playEnabled() const { return !meetingRunning() && !(model_ && model_->speaking()); }

QString PracticeStepState::meetingKey() const {
    if (!model_)
        return Rules::meetingKey(std::nullopt, std::nullopt);
    const auto line = model_->meetingLine();
    return Rules::meetingKey(line ? std::optional(line->spoken) : std::nullopt, model_->aiKeyMissing());
}

bool PracticeStepState::awaitingApproval() const { return OnboardingPages::accountWaiting(); }

// The checks run in order of precedence: a missing key hides everything else, then missing
// examples, and only then does the step decide. For example, the meeting step with examples but no
// meeting line gives an empty string.
QString PracticeStepState::area() const {
    if (aiKeyMissing())
        return QStringLiteral("signIn");
    if (!model_ || !model_->examples())
        return QStringLiteral("choosing");
    if (step_ == OnboardingStep::ask)
        return QStringLiteral("questions");
    return model_->meetingLine() ? QStringLiteral("meeting") : QString();
}

void PracticeStepState::recheckAccount() {
    // Captures the guarded model pointer rather than this, so the work does not depend on the page
    // state staying alive. The pointer is tested after the wait because the model may be destroyed
    // meanwhile.
    spawnOnMain([model = model_]() -> QCoro::Task<void> {
        co_await VelmoAccount::shared()->refresh();
        if (model)
            co_await model->checkAIKey();
    });
}

}  // namespace velmo
