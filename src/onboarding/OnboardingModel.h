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
#include <optional>
#include <qqmlintegration.h>

#include "onboarding/OnboardingFlow.h"

namespace velmo {

class IndexKeeper;
class MeetingModel;
class ModelDownload;
class UserDefaults;

// What the model asks of the process and the sound system.
struct OnboardingModelServices {
    // Whether the default input is a real microphone; asked once at creation.
    std::function<bool()> micConnected = [] { return true; };
    // The launch arguments ("--no-source" runs the guide as if nothing were connected);
    // the process's own when empty.
    QStringList arguments;
};

class OnboardingModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the shell")
    Q_PROPERTY(QString step READ stepName NOTIFY progressChanged)
    Q_PROPERTY(bool finished READ finished NOTIFY progressChanged)
    Q_PROPERTY(QStringList notify READ notifyNames NOTIFY progressChanged)
    Q_PROPERTY(bool callAudioLater READ callAudioLater NOTIFY progressChanged)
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
public:
    // The platform's microphone authorisation. Linux has none: the microphone counts as
    // authorised; the others exist for the debug previews.
    enum class Mic { notDetermined, restricted, denied, authorized };
    enum class SourcesPage { tools, github, repos };
    enum class Practice { waiting, finding, answered, near, missed };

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
    bool callAudioLater() const { return progress_.callAudioLater; }
    QStringList dotNames() const;
    QString previousName() const;
    bool practicePossible() const { return facts().practicePossible; }
    QString micName() const;
    QString callAudioName() const { return rawValue(callAudio_); }
    QString sourcesPageName() const;
    void setSourcesPageName(const QString& name);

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
    void practicedChanged();

private:
    template <typename F>
    void change(F&& edit) {
        OnboardingProgress next = progress_;
        edit(next);
        setProgress(next);
    }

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
    QMap<OnboardingStep, Practice> practiced_;
    bool pinned_ = false;
};

}  // namespace velmo
