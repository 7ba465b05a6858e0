#pragma once
// The one model of the first-run guide. It owns the saved progress (written after every
// change), computes the facts afresh from the account, the connectors, the index keeper
// and its own permission fields, and walks the steps by the flow's decisions, reporting
// each completed step to usage analytics until the guide has been completed once.
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <qqmlintegration.h>

#include "meeting/MeetingModel.h"
#include "onboarding/OnboardingFlow.h"
#include "onboarding/PracticeRules.h"
#include "onboarding/PracticeVoice.h"
#include "onboarding/SharedResult.h"

namespace velmo {

class AIKeyCheck;
class Clock;
class IndexKeeper;
class InputWatch;
class LevelMeter;
class ModelDownload;
class UserDefaults;

// What the model asks of the process and the sound system. The defaults stand in for a
// desktop (a microphone that is always there, nothing watched); system() is the real one.
struct OnboardingModelServices {
    // Whether the default input is a real microphone; the sound server's answer when empty.
    std::function<bool()> micConnected = [] { return true; };
    // The launch arguments ("--no-source" runs the guide as if nothing were connected);
    // the process's own when empty.
    QStringList arguments;
    // Follow the sound server's inputs: a new default input or a source coming or going
    // runs deviceChanged().
    bool watchInputs = false;
    // Sleeps of the example search and the practice meeting's file source; the process's
    // clock when none.
    Clock* clock = nullptr;
    // The call-audio probe; `stillWanted` tells it whether to record its result. The
    // system's probe at 0.003 when empty.
    std::function<QCoro::Task<CallAudioState>(std::function<bool()> stillWanted)> probe;
    // Opens the desktop's sound settings for a pane name; SystemSettings when empty.
    std::function<void(const QString& pane)> openPrivacy;
    // Starts a program on its own (the relaunch); QProcess::startDetached when empty.
    std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
    // Quits the application in its normal order; QCoreApplication::quit when empty.
    std::function<void()> quit;
    PracticeVoice::Options voice;

    static OnboardingModelServices system(QStringList arguments);
};

class OnboardingModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the shell")
    Q_PROPERTY(QString step READ stepName NOTIFY progressChanged)
    Q_PROPERTY(bool finished READ finished NOTIFY progressChanged)
    Q_PROPERTY(QStringList notify READ notifyNames NOTIFY progressChanged)
    Q_PROPERTY(bool callAudioLater READ callAudioLaterChosen NOTIFY progressChanged)
    Q_PROPERTY(QStringList dots READ dotNames NOTIFY factsChanged)
    Q_PROPERTY(QString previousStep READ previousName NOTIFY factsChanged)
    Q_PROPERTY(bool connectedSource READ connectedSource NOTIFY factsChanged)
    Q_PROPERTY(bool practicePossible READ practicePossible NOTIFY factsChanged)
    Q_PROPERTY(QString mic READ micName NOTIFY micChanged)
    Q_PROPERTY(bool micConnected READ micConnected NOTIFY micConnectedChanged)
    Q_PROPERTY(bool heardVoice READ heardVoice NOTIFY heardVoiceChanged)
    Q_PROPERTY(QString callAudio READ callAudioName NOTIFY callAudioChanged)
    Q_PROPERTY(bool probing READ probing NOTIFY probingChanged)
    Q_PROPERTY(float level READ level NOTIFY levelChanged)
    Q_PROPERTY(QString sourcesPage READ sourcesPageName WRITE setSourcesPageName NOTIFY sourcesPageChanged)
    Q_PROPERTY(bool pinned READ pinned NOTIFY pinnedChanged)
    // Whether the desktop shows the tray item; without, the last step says how to reach
    // and quit Velmo.
    Q_PROPERTY(bool hasTray READ hasTray NOTIFY hasTrayChanged)
    // The island shows when no meeting runs (the stored "islandAlways"; on when missing).
    Q_PROPERTY(bool islandShown READ islandShown NOTIFY islandShownChanged)
    Q_PROPERTY(QDateTime probeStarted READ probeStartedTime NOTIFY probingChanged)
    Q_PROPERTY(bool meterRunning READ meterRunning NOTIFY meterRunningChanged)
    Q_PROPERTY(QString diagnostics READ diagnosticsText NOTIFY callAudioChanged)
    Q_PROPERTY(QStringList examples READ exampleList NOTIFY examplesChanged)
    Q_PROPERTY(bool examplesFound READ examplesFound NOTIFY examplesChanged)
    Q_PROPERTY(bool examplesFromSample READ examplesFromSampleFlag NOTIFY examplesChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
    Q_PROPERTY(QString aiKey READ aiKeyName NOTIFY aiKeyMissingChanged)
    Q_PROPERTY(bool speaking READ speaking NOTIFY speakingChanged)
    Q_PROPERTY(QString spokenLine READ spokenLine NOTIFY examplesChanged)
    Q_PROPERTY(QString latestAsk READ latestAskName NOTIFY latestChanged)
    Q_PROPERTY(QString latestMeeting READ latestMeetingName NOTIFY latestChanged)
public:
    // The platform's microphone authorisation. Linux has none: the microphone counts as
    // authorised; the others exist for the debug previews.
    enum class Mic { notDetermined, restricted, denied, authorized };
    enum class SourcesPage { tools, github, repos };
    using Practice = PracticeOutcome;

    // The prepared practice meeting: the spoken line and sample flag it was made for, its
    // rendered audio and the engine's answer prepared ahead of the playback.
    struct Rehearsal {
        QString line;
        bool sample = false;
        SharedResult<std::optional<PracticeVoice::Rendered>> voice;
        SharedResult<std::optional<MeetingModel::Rehearsed>> result;
    };

    using Services = OnboardingModelServices;

    // `defaults` must outlive the model; the standard store when none.
    explicit OnboardingModel(IndexKeeper* keeper, Services services = {}, UserDefaults* defaults = nullptr,
                             QObject* parent = nullptr);
    ~OnboardingModel() override;

    IndexKeeper* keeper() const { return keeper_; }

    // ---- progress -------------------------------------------------------------------
    const OnboardingProgress& progress() const { return progress_; }
    // Saves it, equal or not.
    void setProgress(const OnboardingProgress& progress);
    OnboardingFacts facts() const;
    bool connectedSource() const;
    QList<OnboardingStep> dots() const;
    OnboardingStep current() const { return OnboardingFlow::resume(progress_, facts()); }
    QList<OnboardingLeftover> leftovers() const { return OnboardingFlow::leftovers(progress_, facts()); }

    // ---- navigation -----------------------------------------------------------------
    void go(OnboardingStep step);
    Q_INVOKABLE void forward(bool skipped = false);
    Q_INVOKABLE void later();
    Q_INVOKABLE void restart();
    Q_INVOKABLE void toggleNotify(const QString& name);
    void dismiss(const OnboardingLeftover& leftover);
    // QML forms: steps and tasks by name; an unknown name does nothing.
    Q_INVOKABLE void goTo(const QString& step);
    Q_INVOKABLE void dismissTask(const QString& id);

    // ---- permission fields ----------------------------------------------------------
    Mic mic() const { return mic_; }
    bool micConnected() const { return micConnected_; }
    bool heardVoice() const { return heardVoice_; }
    CallAudioState callAudio() const { return callAudio_; }
    bool probing() const { return probing_; }
    const std::optional<QDateTime>& probeStarted() const { return probeStarted_; }
    int probeID() const { return probeID_; }
    float level() const { return level_; }
    bool pinned() const { return pinned_; }
    bool islandShown() const;
    bool hasTray() const { return hasTray_; }
    void setHasTray(bool hasTray) {
        if (hasTray_ == hasTray)
            return;
        hasTray_ = hasTray;
        emit hasTrayChanged();
    }
    void setMic(Mic mic);
    void setMicConnected(bool connected);
    void setHeardVoice(bool heard);
    void setCallAudio(CallAudioState state);
    void setProbing(bool probing);
    void setLevel(float level);

    // Freezes a listening state for design review: from now on the permission checks and
    // the meter leave these fields alone.
    void preview(Mic mic, bool connected, CallAudioState call, bool probing, float level, const QDateTime& now);
    // The debug channel's named previews: "new", "on", "nomic", "denied", "probing",
    // "stuck"; false for any other name.
    bool preview(const QString& state, const QDateTime& now);
    Q_INVOKABLE bool preview(const QString& state);

    // ---- listening ------------------------------------------------------------------
    // Re-reads the microphone's state (always authorised here) and whether the default
    // input is a real microphone; nothing while pinned.
    Q_INVOKABLE void refreshPermissions();
    // A capture device came or went: the check again, and a running meter moves to the new
    // default input.
    void deviceChanged();
    // One meter at a time, only while the microphone is authorised; quietly off when the
    // input cannot be recorded.
    Q_INVOKABLE void startMeter();
    // Level to 0; heardVoice stays.
    Q_INVOKABLE void stopMeter();
    bool meterRunning() const;
    // The input the meter records, empty when it is off.
    QString meterDevice() const;
    // A block's root mean square from the meter; ignored while pinned.
    void meterMeasured(float rms);
    // Refreshes, opens the sound settings when the microphone is refused, starts the meter
    // when it is authorised.
    Q_INVOKABLE void turnOnMic();
    // One probe at a time; a probe abandoned by stopWaiting or overtaken by a newer one
    // changes nothing, not even the stored last check.
    QCoro::Task<void> turnOnCallAudio();
    Q_INVOKABLE void probeCallAudio();
    Q_INVOKABLE void stopWaiting();
    // The stuck box's "권한 다시 받기": forgets the stored check, then probes afresh.
    Q_INVOKABLE void resetCallAudio();
    // In-person meetings only for now (QML: leaveCallAudioForLater, beside the property).
    void callAudioLater();
    Q_INVOKABLE void leaveCallAudioForLater() { callAudioLater(); }
    // For a user stuck at a refused microphone (only the "denied" preview here): there is
    // no permission to reset, so it stores the wish to ask at the next launch, sets the
    // guide back to listen and starts the application again.
    Q_INVOKABLE void askMicAgain();
    // The desktop's sound settings; the pane names are the system's ("Privacy_Microphone",
    // "Privacy_ScreenCapture") and all lead there.
    static void openPrivacy(const QString& pane);
    Q_INVOKABLE void openSettings(const QString& pane);
    // The stuck box's three lines.
    static QString diagnostics();
    QString diagnosticsText() const;
    Q_INVOKABLE void copyDiagnostics() const;

    // ---- practice -------------------------------------------------------------------
    Q_INVOKABLE void beginPractice();
    // Asks the engine about the user's own AI key. It runs when the practice begins, when
    // the engine becomes ready, when the application becomes active (refreshPermissions:
    // the key may just have been stored in a terminal) and, while the key is known to be
    // unusable, at every change of the meeting's trouble.
    QCoro::Task<void> checkAIKey();
    Q_INVOKABLE void recheckAIKey();
    QCoro::Task<void> findExamples();
    Q_INVOKABLE void askOnIsland(const QString& question);
    std::optional<PracticeRules::Line> meetingLine() const;
    Q_INVOKABLE void prepareMeeting();
    QCoro::Task<void> playMeeting();
    Q_INVOKABLE void play();
    Practice latest(OnboardingStep step) const;
    void markPracticed(OnboardingStep step, Practice outcome);
    Q_INVOKABLE void markPracticed(const QString& step, const QString& outcome);
    Q_INVOKABLE void leavePractice();
    // The guide's window closed: on a practice step, the practice's answer on the island
    // goes with it, as it does when the practice steps are left.
    void guideClosed();

    const std::optional<QDateTime>& practiceSince() const { return practiceSince_; }
    const std::optional<QStringList>& examples() const { return examples_; }
    void setExamples(std::optional<QStringList> examples);
    const std::optional<bool>& fromSample() const { return examplesFromSample_; }
    bool checking() const { return checking_; }
    const std::optional<bool>& aiKeyMissing() const { return aiKeyMissing_; }
    // The last word on the user's own AI key ("ok", "missing", "refused", "credit"): the
    // engine's, except that a key the AI service refused is "refused" while the engine,
    // not having used it yet, calls it "ok"; none until the engine was asked.
    const std::optional<QString>& aiKeyState() const { return aiKeyState_; }
    bool speaking() const { return speaking_; }
    const std::optional<Rehearsal>& rehearsal() const { return rehearsal_; }
    PracticeVoice* voice() const { return voice_; }

    // ---- practice and shell links ---------------------------------------------------
    SourcesPage sourcesPage() const { return sourcesPage_; }
    void setSourcesPage(SourcesPage page);
    const QMap<OnboardingStep, Practice>& practiced() const { return practiced_; }
    void setPracticed(OnboardingStep step, Practice outcome);
    // Held weakly: the shell's live meeting and model download.
    MeetingModel* meeting() const;
    void setMeeting(MeetingModel* meeting);
    ModelDownload* download() const;
    void setDownload(ModelDownload* download);

    // QML forms.
    QString stepName() const { return OnboardingSteps::name(current()); }
    bool finished() const { return progress_.finished; }
    QStringList notifyNames() const;
    bool callAudioLaterChosen() const { return progress_.callAudioLater; }
    QStringList dotNames() const;
    QString previousName() const;
    bool practicePossible() const { return facts().practicePossible; }
    QString micName() const;
    QString callAudioName() const { return rawValue(callAudio_); }
    QString sourcesPageName() const;
    void setSourcesPageName(const QString& name);
    QDateTime probeStartedTime() const { return probeStarted_.value_or(QDateTime()); }
    QStringList exampleList() const { return examples_.value_or(QStringList()); }
    bool examplesFound() const { return examples_.has_value(); }
    bool examplesFromSampleFlag() const { return examplesFromSample_.value_or(false); }
    // "unknown" until the engine was asked, then "missing" or "ok".
    QString aiKeyName() const;
    QString spokenLine() const;
    QString latestAskName() const { return practiceName(latest(OnboardingStep::ask)); }
    QString latestMeetingName() const { return practiceName(latest(OnboardingStep::meeting)); }
    static QString practiceName(Practice outcome);

signals:
    void progressChanged();
    // Any input of the facts changed: the account, a connector, the index keeper or a
    // permission field.
    void factsChanged();
    void micChanged();
    void micConnectedChanged();
    void heardVoiceChanged();
    void callAudioChanged();
    void probingChanged();
    void levelChanged();
    void sourcesPageChanged();
    void pinnedChanged();
    void hasTrayChanged();
    void islandShownChanged();
    void practicedChanged();
    void meterRunningChanged();
    void examplesChanged();
    void checkingChanged();
    void aiKeyMissingChanged();
    void aiKeyStateChanged();
    void speakingChanged();
    // The meeting's questions changed, or the practice began: latest() may read otherwise.
    void latestChanged();

private:
    template <typename F>
    void change(F&& edit) {
        OnboardingProgress next = progress_;
        edit(next);
        setProgress(next);
    }

    Clock* clock() const;
    bool microphoneCheck();
    void setChecking(bool checking);
    void setAIKeyMissing(std::optional<bool> missing);
    void setSpeaking(bool speaking);
    bool sampleReady() const;
    bool practiceFromSample() const { return !connectedSource() && sampleReady(); }
    // The step shown changed: leaving the practice steps, by any road, puts their answer
    // on the island away, as the guide comes back over the place the island's card takes.
    void followStep();
    void followExamplesSource();
    void putAwayPractice();

    UserDefaults* defaults_;
    IndexKeeper* keeper_;
    Services services_;
    OnboardingProgress progress_;
    Mic mic_ = Mic::authorized;
    bool micConnected_ = true;
    bool heardVoice_ = false;
    CallAudioState callAudio_ = CallAudioState::unknown;
    bool probing_ = false;
    std::optional<QDateTime> probeStarted_;
    int probeID_ = 0;
    float level_ = 0;
    SourcesPage sourcesPage_ = SourcesPage::tools;
    QPointer<ModelDownload> download_;
    QPointer<MeetingModel> meeting_;
    std::optional<QDateTime> practiceSince_;
    // When the practice steps were come to, kept while the guide goes from one to the
    // other (each begins afresh) and dropped once they are left: the practice's questions
    // are the ones asked since.
    std::optional<QDateTime> practiceVisit_;
    // The step shown when the facts or the progress last changed.
    OnboardingStep shownStep_ = OnboardingStep::welcome;
    QMap<OnboardingStep, Practice> practiced_;
    bool pinned_ = false;
    bool hasTray_ = true;
    std::unique_ptr<InputWatch> watch_;
    std::unique_ptr<LevelMeter> meter_;
    std::optional<bool> examplesFromSample_;
    std::optional<QStringList> examples_;
    bool checking_ = false;
    PracticeVoice* voice_ = nullptr;
    bool speaking_ = false;
    std::optional<bool> aiKeyMissing_;
    std::optional<QString> aiKeyState_;
    std::optional<std::pair<QString, QString>> aiKeyEngine_;  // the engine's state and path
    void applyAIKeyState();
    void watchKeyCheck();
    QPointer<AIKeyCheck> keyCheck_;
    quint64 keyChecks_ = 0;  // only the newest key check's answer is kept
    std::optional<Rehearsal> rehearsal_;
};

}  // namespace velmo
