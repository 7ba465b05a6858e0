/*
 * Holds the guide's live state and joins its many inputs into one signal, factsChanged. The
 * account, the connectors, the index and the model's own fields feed that signal; facts() then
 * reads them all afresh, and OnboardingFlow decides from this snapshot and progress_ which steps
 * show and where to go. Navigation and task edits reach the progress as small functions given to
 * change(), while setProgress() replaces it whole. The setters return early on an equal value, so
 * a repeated report does not set the chain off again.
 */
#include "onboarding/OnboardingModel.h"

#include <QCoreApplication>

#include "account/SignInText.h"
#include "account/VelmoAccount.h"
#include "analytics/Analytics.h"
#include "audio/capture/CallAudio.h"
#include "audio/capture/InputWatch.h"
#include "audio/capture/LevelMeter.h"
#include "connectors/gdrive/GDriveLink.h"
#include "connectors/linear/LinearLink.h"
#include "connectors/notion/NotionLink.h"
#include "engine/index/IndexKeeper.h"
#include "engine/link/AIKeyCheck.h"
#include "engine/link/EngineProcess.h"
#include "engine/models/ModelDownload.h"
#include "meeting/MeetingModel.h"
#include "onboarding/OnboardingStore.h"
#include "platform/Preferences.h"
#include "platform/UserDefaults.h"

namespace velmo {

// A null `defaults` means the standard store. The starting values are put in place first and the
// signals wired afterwards, so filling the fields here announces nothing.
OnboardingModel::OnboardingModel(IndexKeeper* keeper, Services services, UserDefaults* defaults, QObject* parent)
    : QObject(parent), defaults_(defaults ? defaults : &UserDefaults::standard()), keeper_(keeper),
      services_(std::move(services)) {
    // QCoreApplication::arguments() needs an application object, so without one the list stays
    // empty. Arguments given by the caller win.
    if (services_.arguments.isEmpty() && QCoreApplication::instance())
        services_.arguments = QCoreApplication::arguments();
    if (services_.watchInputs) {
        watch_ = std::make_unique<InputWatch>();
        watch_->start();
        // A default input or a source that came or went: checked again on the main thread.
        connect(watch_.get(), &InputWatch::changed, this, &OnboardingModel::deviceChanged);
    }
    // Read once here because the watcher reports only changes; without this the guide would not
    // know the starting device.
    micConnected_ = microphoneCheck();
    // The model is its parent, so Qt deletes it together with the model.
    voice_ = new PracticeVoice(services_.voice, this);
    // Loading does not save: an unreadable entry stays until the first change.
    progress_ = OnboardingStore(*defaults_).load().value_or(OnboardingProgress{});
    callAudio_ = CallAudio::lastState(*defaults_);

    // The store reports every key through one signal, so the others are filtered out here.
    connect(defaults_, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == Preferences::islandAlways)
            emit islandShownChanged();
    });

    // Shared by the connections below: whatever changed, listeners get the same argument-free
    // signal and read facts() again.
    auto facts = [this] { emit factsChanged(); };
    if (VelmoAccount* account = VelmoAccount::shared())
        connect(account, &VelmoAccount::tokenChanged, this, facts);
    watchKeyCheck();
    if (keeper_) {
        connect(keeper_, &IndexKeeper::infoChanged, this, facts);
        connect(keeper_, &IndexKeeper::connectedChanged, this, facts);
        connect(keeper_, &IndexKeeper::clearedChanged, this, facts);
        connect(keeper_->notion(), &ConnectorLink::savedChanged, this, facts);
        connect(keeper_->linear(), &ConnectorLink::savedChanged, this, facts);
        connect(keeper_->gdrive(), &ConnectorLink::savedChanged, this, facts);
        // A ready engine can tell whether the user's own AI key is stored.
        if (EngineProcess* engine = keeper_->engine()) {
            // The signal comes for each change of the engine's state, so readiness is tested
            // inside. Keeper and engine are looked up anew, since the handler runs long after this
            // constructor.
            connect(engine, &EngineProcess::stateChanged, this, [this] {
                if (keeper_ && keeper_->engine() && keeper_->engine()->isReady())
                    recheckAIKey();
            });
            // An engine that was ready before the connection sends no signal for it, so it is
            // asked about right away.
            if (engine->isReady())
                recheckAIKey();
        }
    }
    // These four feed facts(). Level, heard voice and probing are left out: the facts don't hold
    // them, and the meter's frequent updates would otherwise cause a new decision each time.
    for (auto signal : {&OnboardingModel::micChanged, &OnboardingModel::micConnectedChanged,
                        &OnboardingModel::callAudioChanged, &OnboardingModel::progressChanged})
        connect(this, signal, this, facts);
    // Recorded before followStep is connected, so the field already holds the starting step when
    // the first change of facts arrives there. followStep is connected before
    // followExamplesSource, and Qt calls directly connected slots in that order.
    shownStep_ = current();
    connect(this, &OnboardingModel::factsChanged, this, &OnboardingModel::followStep);
    connect(this, &OnboardingModel::factsChanged, this, &OnboardingModel::followExamplesSource);
}

OnboardingModel::~OnboardingModel() = default;

void OnboardingModel::watchKeyCheck() {
    // What the AI service says of the user's own key changes the key's state at once.
    AIKeyCheck* check = AIKeyCheck::shared();
    // Safe to call again: the checker already watched is not connected a second time, which would
    // run applyAIKeyState twice per change.
    if (!check || check == keyCheck_)
        return;
    // With null for signal and slot, this drops whatever connections lead from the old checker to
    // this model.
    if (keyCheck_)
        disconnect(keyCheck_, nullptr, this, nullptr);
    keyCheck_ = check;
    connect(check, &AIKeyCheck::changed, this, &OnboardingModel::applyAIKeyState);
}

// The services for the real application: device changes are watched, and the given arguments are
// used in place of the process's own unless they are empty.
OnboardingModelServices OnboardingModelServices::system(QStringList arguments) {
    OnboardingModelServices s;
    s.micConnected = nullptr;  // the sound server's answer
    s.arguments = std::move(arguments);
    s.watchInputs = true;
    return s;
}

// ---- progress -------------------------------------------------------------------------

void OnboardingModel::setProgress(const OnboardingProgress& progress) {
    // Compared before the assignment, which would make both sides equal. The save happens even for
    // an equal value, and before the signal, so a listener that reads the store finds the new
    // progress.
    const bool same = progress == progress_;
    progress_ = progress;
    OnboardingStore(*defaults_).save(progress_);
    if (!same)
        emit progressChanged();
}

bool OnboardingModel::islandShown() const { return Preferences::flag(*defaults_, Preferences::islandAlways); }

bool OnboardingModel::connectedSource() const {
    // This argument wins over whatever is connected. Practice can then still be possible through a
    // ready sample, since facts() tests that separately.
    if (services_.arguments.contains(QStringLiteral("--no-source")))
        return false;
    if (!keeper_ || keeper_->cleared())
        return false;
    const std::optional<IndexState>& info = keeper_->info();
    // Until the engine has reported at all, a saved connection alone does not count as a source.
    if (!info)
        return false;
    // The engine must have reported on the source; a count of zero still counts.
    if (keeper_->connected() && info->repo)
        return true;
    // Both halves are needed: a link saved on this side and a figure from the engine. A link saved
    // a moment ago counts only after the next report that has its pages; a report left from a
    // removed link does not count.
    if (keeper_->notion()->saved() && info->notion && info->notion->pages)
        return true;
    if (keeper_->linear()->saved() && info->linear && info->linear->issues)
        return true;
    if (keeper_->gdrive()->saved() && info->gdrive && info->gdrive->files)
        return true;
    return false;
}

OnboardingFacts OnboardingModel::facts() const {
    OnboardingFacts f;
    f.connectedSource = connectedSource();
    f.accountStepShown = true;
    const VelmoAccount* account = VelmoAccount::shared();
    // Without an account object both values are false, so sign-in is not offered and the key's
    // state decides.
    f.signedIn = account && account->signedIn();
    f.signInOffered = account && account->offered();
    // The user's own key matters only when sign-in is neither offered nor done. An unset state
    // means not known yet and raises no task.
    f.aiKeyMissing = !f.signInOffered && !f.signedIn && aiKeyState_ &&
                     (*aiKeyState_ == QLatin1String("missing") || *aiKeyState_ == QLatin1String("refused") ||
                      *aiKeyState_ == QLatin1String("address") || *aiKeyState_ == QLatin1String("credit"));
    // aiKeyMissing is true only when the state is set, so testing it first protects the
    // dereference here and in the next two lines. For "refused", missing and refused are true,
    // credit and address false; for "missing", all three details are false.
    f.aiKeyRefused = f.aiKeyMissing && *aiKeyState_ == QLatin1String("refused");
    f.aiKeyCredit = f.aiKeyMissing && *aiKeyState_ == QLatin1String("credit");
    f.aiKeyAddress = f.aiKeyMissing && *aiKeyState_ == QLatin1String("address");
    f.notionConnected = keeper_ && keeper_->notion()->saved().has_value();
    f.linearConnected = keeper_ && keeper_->linear()->saved().has_value();
    f.gdriveConnected = keeper_ && keeper_->gdrive()->saved().has_value();
    f.micAuthorized = mic_ == Mic::authorized;
    f.micConnected = micConnected_;
    f.callAudio = callAudio_;
    // A pointer avoids copying the report and is null without a keeper, hence the two tests,
    // pointer and then optional, before the sample is read.
    const std::optional<IndexState>* info = keeper_ ? &keeper_->info() : nullptr;
    f.practicePossible = f.connectedSource || (info && *info && (*info)->sample && (*info)->sample->ready);
    return f;
}

QList<OnboardingStep> OnboardingModel::dots() const {
    QList<OnboardingStep> steps = OnboardingFlow::visible(facts());
    // The welcome step is a visible step but gets no dot.
    steps.removeAll(OnboardingStep::welcome);
    return steps;
}

// ---- navigation -----------------------------------------------------------------------

void OnboardingModel::go(OnboardingStep step) {
    change([&](OnboardingProgress& p) { p.step = step; });
    // Set for every target, not only done: going back to an earlier step has to clear the flag, or
    // resume() would keep answering done whatever step is saved.
    change([&](OnboardingProgress& p) { p.finished = step == OnboardingStep::done; });
}

void OnboardingModel::forward(bool skipped) {
    // One snapshot serves both calls, so the step left and the step entered are decided on the
    // same facts. The start is the resumed step, which differs from the saved one when that is
    // hidden.
    const OnboardingFacts now = facts();
    const OnboardingStep from = OnboardingFlow::resume(progress_, now);
    const OnboardingStep next = OnboardingFlow::next(from, now);
    // Once a pass through the guide has been counted, later passes move on without sending step or
    // finish events.
    if (progress_.counted.value_or(false)) {
        go(next);
        return;
    }
    // A step without an analytics value is passed over in silence.
    if (const auto step = OnboardingSteps::analytics(from))
        Analytics::send(AnalyticsEvent::onboardingStepCompleted(*step, skipped));
    go(next);
    if (next == OnboardingStep::done) {
        Analytics::send(AnalyticsEvent::onboardingFinished(static_cast<qint64>(progress_.skipped.size()),
                                                           !practiced_.isEmpty()));
        // Set only after the finish event, and only at the end, so a guide left halfway still
        // counts the rest when it goes on.
        change([](OnboardingProgress& p) { p.counted = true; });
    }
}

void OnboardingModel::later() {
    const OnboardingStep from = current();
    // Recorded before forward() runs, because forward() reports the number of skipped steps when
    // this one turns out to be the last.
    change([&](OnboardingProgress& p) { p.skipped.insert(from); });
    forward(true);
}

void OnboardingModel::restart() {
    // The counted mark, the skipped steps and the practice results are not reset here. Clearing
    // `dismissed` brings hidden tasks back if they are still open.
    Analytics::send(AnalyticsEvent::onboardingRestarted());
    change([](OnboardingProgress& p) { p.step = OnboardingStep::welcome; });
    change([](OnboardingProgress& p) { p.finished = false; });
    change([](OnboardingProgress& p) { p.dismissed.reset(); });
    if (sourcesPage_ != SourcesPage::tools)
        setSourcesPage(SourcesPage::tools);
}

void OnboardingModel::toggleNotify(const QString& name) {
    change([&](OnboardingProgress& p) {
        // remove() tells whether the name was there: "notion" is taken out when present and put in
        // when absent, so two calls restore the start.
        if (!p.notify.remove(name))
            p.notify.insert(name);
    });
}

void OnboardingModel::dismiss(const OnboardingLeftover& leftover) {
    change([&](OnboardingProgress& p) {
        // No set yet and an empty set are treated alike here; the first dismissal creates the set.
        QSet<QString> hidden = p.dismissed.value_or(QSet<QString>());
        hidden.insert(leftover.identifier());
        p.dismissed = hidden;
    });
}

void OnboardingModel::goTo(const QString& step) {
    // An unknown name is ignored and the guide stays where it is.
    if (const auto s = OnboardingSteps::fromName(step))
        go(*s);
}

void OnboardingModel::dismissTask(const QString& id) {
    // The id is turned back into a kind and a plain task is built from it, as a view has only the
    // string. An unknown id hides nothing.
    if (const auto kind = OnboardingLeftover::kindOf(id))
        dismiss(OnboardingLeftover::of(*kind));
}

// ---- permission fields ----------------------------------------------------------------

void OnboardingModel::setMic(Mic mic) {
    // The early return matters beyond the view: micChanged also triggers factsChanged and with it
    // the step and source checks.
    if (mic_ == mic)
        return;
    mic_ = mic;
    emit micChanged();
}

void OnboardingModel::setMicConnected(bool connected) {
    if (micConnected_ == connected)
        return;
    micConnected_ = connected;
    emit micConnectedChanged();
}

void OnboardingModel::setHeardVoice(bool heard) {
    if (heardVoice_ == heard)
        return;
    heardVoice_ = heard;
    emit heardVoiceChanged();
}

void OnboardingModel::setCallAudio(CallAudioState state) {
    if (callAudio_ == state)
        return;
    callAudio_ = state;
    emit callAudioChanged();
}

void OnboardingModel::setProbing(bool probing) {
    if (probing_ == probing)
        return;
    probing_ = probing;
    emit probingChanged();
}

void OnboardingModel::setLevel(float level) {
    // Exact comparison is enough here, since it only holds back a signal for a value that did not
    // move, such as repeated silence or a level held at its cap.
    if (level_ == level)
        return;
    level_ = level;
    emit levelChanged();
}

void OnboardingModel::preview(Mic mic, bool connected, CallAudioState call, bool probing, float level,
                              const QDateTime& now) {
    // Raised before the values are set, so a listener woken by the setters below already sees the
    // model as pinned. A second preview does not signal it again.
    if (!pinned_) {
        pinned_ = true;
        emit pinnedChanged();
    }
    setMic(mic);
    setMicConnected(connected);
    setCallAudio(call);
    setProbing(probing);
    probeStarted_ = probing ? std::optional<QDateTime>(now) : std::nullopt;
    setLevel(level);
    // The same limit as the meter's voice threshold: the rows "on" (0.55) and "probing" (0.2)
    // count as heard, a level of 0 does not.
    setHeardVoice(level > 0.15f);
}

bool OnboardingModel::preview(const QString& state, const QDateTime& now) {
    using C = CallAudioState;
    struct Row {
        const char* name;
        Mic mic;
        bool connected;
        C call;
        bool probing;
        float level;
    };
    // The columns follow Row: name, permission, device connected, call audio, probing, level.
    // "stuck" differs from "on" by silent call audio and a level of 0.
    static const Row rows[] = {
        {"new", Mic::notDetermined, true, C::unknown, false, 0},
        {"on", Mic::authorized, true, C::granted, false, 0.55f},
        {"nomic", Mic::authorized, false, C::unknown, false, 0},
        {"denied", Mic::denied, true, C::unknown, false, 0},
        {"probing", Mic::authorized, true, C::unknown, true, 0.2f},
        {"stuck", Mic::authorized, true, C::silent, false, 0},
    };
    for (const Row& r : rows) {
        if (state == QLatin1String(r.name)) {
            preview(r.mic, r.connected, r.call, r.probing, r.level, now);
            return true;
        }
    }
    // An unknown name leaves the model as it was, pinned flag included.
    return false;
}

// ---- practice and shell links ---------------------------------------------------------

MeetingModel* OnboardingModel::meeting() const { return meeting_; }

void OnboardingModel::setMeeting(MeetingModel* meeting) {
    // The old meeting's connections go first. Without this its blocks would go on signalling
    // latestChanged, and setting the same meeting twice would double each handler.
    if (meeting_) {
        disconnect(meeting_->blockList(), nullptr, this, nullptr);
        disconnect(meeting_, &MeetingModel::troubleChanged, this, nullptr);
    }
    // Null is allowed and leaves the model with no meeting and nothing connected.
    meeting_ = meeting;
    if (!meeting)
        return;
    // A key that failed a meeting, or a meeting that got on after such a failure, is the
    // moment to look at the key again.
    connect(meeting, &MeetingModel::troubleChanged, this, [this] {
        // Asks the current meeting when the signal arrives, not the one captured here. The
        // aiKeyMissing test covers recovery: the trouble may be gone while the key is still marked
        // as missing.
        const std::optional<QString> trouble = meeting_ ? meeting_->trouble() : std::nullopt;
        if (facts().aiKeyMissing || trouble == SignInText::keyMissing || trouble == SignInText::keyRefused ||
            trouble == SignInText::keyAddress || trouble == SignInText::keyCredit)
            recheckAIKey();
    });
    // What latest() reads is the meeting's questions.
    MeetingBlocks* blocks = meeting->blockList();
    // Changed, added and removed rows as well as a full reset can alter the answer, so all four
    // lead to the same signal.
    connect(blocks, &QAbstractItemModel::dataChanged, this, &OnboardingModel::latestChanged);
    connect(blocks, &QAbstractItemModel::rowsInserted, this, &OnboardingModel::latestChanged);
    connect(blocks, &QAbstractItemModel::rowsRemoved, this, &OnboardingModel::latestChanged);
    connect(blocks, &QAbstractItemModel::modelReset, this, &OnboardingModel::latestChanged);
}

ModelDownload* OnboardingModel::download() const { return download_; }
void OnboardingModel::setDownload(ModelDownload* download) { download_ = download; }

void OnboardingModel::setSourcesPage(SourcesPage page) {
    if (sourcesPage_ == page)
        return;
    sourcesPage_ = page;
    emit sourcesPageChanged();
}

void OnboardingModel::setPracticed(OnboardingStep step, Practice outcome) {
    // value() alone can't tell a step with no entry from one stored as waiting. The contains()
    // test lets a first "waiting" be stored and signalled, while a repeated outcome is dropped.
    if (practiced_.value(step, Practice::waiting) == outcome && practiced_.contains(step))
        return;
    practiced_.insert(step, outcome);
    emit practicedChanged();
}

// ---- QML forms ------------------------------------------------------------------------

QStringList OnboardingModel::notifyNames() const {
    // The set has no fixed order, so the names are sorted to give QML the same list for the same
    // content.
    QStringList names(progress_.notify.begin(), progress_.notify.end());
    names.sort();
    return names;
}

QStringList OnboardingModel::dotNames() const {
    QStringList out;
    for (OnboardingStep s : dots())
        out.append(OnboardingSteps::name(s));
    return out;
}

QString OnboardingModel::previousName() const {
    const auto step = OnboardingFlow::previous(current(), facts());
    // An empty name tells QML that there is no step to go back to.
    return step ? OnboardingSteps::name(*step) : QString();
}

QString OnboardingModel::micName() const {
    switch (mic_) {
    case Mic::notDetermined: return QStringLiteral("notDetermined");
    case Mic::restricted: return QStringLiteral("restricted");
    case Mic::denied: return QStringLiteral("denied");
    // Handled after the switch, so a name is returned on every path. These words match the ones
    // ListenStepRules::micNamed() reads back; changing one side alone would turn the state into
    // notDetermined there.
    case Mic::authorized: break;
    }
    return QStringLiteral("authorized");
}

QString OnboardingModel::sourcesPageName() const {
    switch (sourcesPage_) {
    case SourcesPage::github: return QStringLiteral("github");
    case SourcesPage::repos: return QStringLiteral("repos");
    case SourcesPage::tools: break;
    }
    return QStringLiteral("tools");
}

void OnboardingModel::setSourcesPageName(const QString& name) {
    // Any name other than the two tested, an empty one included, opens the tools page.
    // setSourcesPage() then signals only if the page really changes.
    if (name == QLatin1String("github"))
        setSourcesPage(SourcesPage::github);
    else if (name == QLatin1String("repos"))
        setSourcesPage(SourcesPage::repos);
    else
        setSourcesPage(SourcesPage::tools);
}

}  // namespace velmo
