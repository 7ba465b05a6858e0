// The listen step behind the guide: the microphone check and its device watch, the level
// meter, the call-audio probe with its generation counter, the relaunch that asks for the
// microphone again, the sound settings and the diagnostics text.
#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <QSysInfo>
#include <QTimeZone>

#include "audio/capture/CallAudio.h"
#include "audio/capture/CallAudioProbe.h"
#include "audio/capture/InputWatch.h"
#include "audio/capture/LevelMeter.h"
#include "onboarding/ListeningRules.h"
#include "onboarding/OnboardingModel.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Spawn.h"
#include "platform/SystemSettings.h"
#include "platform/UserDefaults.h"

namespace velmo {

Clock* OnboardingModel::clock() const { return services_.clock ? services_.clock : Clock::system(); }

bool OnboardingModel::microphoneCheck() {
    if (services_.micConnected)
        return services_.micConnected();
    if (!watch_)
        watch_ = std::make_unique<InputWatch>();
    return watch_->microphoneConnected();
}

bool OnboardingModel::preview(const QString& state) { return preview(state, clock()->now()); }

void OnboardingModel::refreshPermissions() {
    // The user may have just stored the AI key in a terminal.
    if (facts().aiKeyMissing || !aiKeyState_)
        recheckAIKey();
    if (pinned_)
        return;
    setMic(Mic::authorized);  // no microphone permission exists here
    setMicConnected(microphoneCheck());
}

void OnboardingModel::deviceChanged() {
    if (pinned_)
        return;
    setMicConnected(microphoneCheck());
    if (meter_) {
        stopMeter();
        startMeter();
    }
}

void OnboardingModel::startMeter() {
    if (meter_ || mic_ != Mic::authorized)
        return;
    auto meter = std::make_unique<LevelMeter>();
    connect(meter.get(), &LevelMeter::measured, this, &OnboardingModel::meterMeasured);
    if (!meter->start())
        return;  // quietly: the meter shows no movement
    meter_ = std::move(meter);
    emit meterRunningChanged();
}

void OnboardingModel::stopMeter() {
    if (meter_) {
        meter_.reset();
        emit meterRunningChanged();
    }
    setLevel(0);
}

bool OnboardingModel::meterRunning() const { return meter_ != nullptr; }

QString OnboardingModel::meterDevice() const { return meter_ ? meter_->device() : QString(); }

void OnboardingModel::meterMeasured(float rms) {
    if (pinned_)
        return;
    setLevel(ListeningRules::level(rms));
    if (ListeningRules::heardVoice(rms))
        setHeardVoice(true);
}

void OnboardingModel::turnOnMic() {
    refreshPermissions();
    switch (mic_) {
    case Mic::notDetermined:
        refreshPermissions();  // there is no prompt to wait for
        break;
    case Mic::restricted:
    case Mic::denied:
        openSettings(QStringLiteral("Privacy_Microphone"));
        break;
    case Mic::authorized:
        break;
    }
    if (mic_ == Mic::authorized)
        startMeter();
}

QCoro::Task<void> OnboardingModel::turnOnCallAudio() {
    if (probing_)
        co_return;
    const int id = ++probeID_;
    probeStarted_ = clock()->now();
    setProbing(true);
    change([](OnboardingProgress& p) { p.callAudioLater = false; });

    QPointer<OnboardingModel> self(this);
    // Only the newest probe may record what it heard.
    auto wanted = [self, id] { return self && self->probeID_ == id; };
    CallAudioState result = CallAudioState::unknown;
    if (services_.probe) {
        auto probing = services_.probe(wanted);
        result = co_await std::move(probing);
    } else {
        CallAudioProbe::Options options;
        options.clock = clock();
        options.defaults = defaults_;
        options.stillWanted = wanted;
        auto probing = CallAudioProbe::run(ListeningRules::probeThreshold, options);
        result = co_await std::move(probing);
    }
    if (!self || self->probeID_ != id)
        co_return;  // abandoned: stopWaiting or a newer probe took over
    setCallAudio(result);
    probeStarted_.reset();
    setProbing(false);
}

void OnboardingModel::probeCallAudio() {
    QPointer<OnboardingModel> self(this);
    spawnNow([self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto task = self->turnOnCallAudio();
        co_await std::move(task);
    });
}

void OnboardingModel::resetCallAudio() {
    CallAudio::resetPermission(*defaults_);
    setCallAudio(CallAudioState::unknown);
    probeCallAudio();
}

void OnboardingModel::stopWaiting() {
    ++probeID_;
    probeStarted_.reset();
    setProbing(false);
    setCallAudio(CallAudio::lastState(*defaults_));
}

void OnboardingModel::callAudioLater() {
    change([](OnboardingProgress& p) { p.callAudioLater = true; });
}

void OnboardingModel::askMicAgain() {
    // Only a refused microphone (the "denied" preview) leads here.
    if (mic_ != Mic::denied && mic_ != Mic::restricted)
        return;
    defaults_->set(Preferences::askMicOnLaunch, true);
    change([](OnboardingProgress& p) { p.step = OnboardingStep::listen; });
    change([](OnboardingProgress& p) { p.finished = false; });
    Log::info(QStringLiteral("microphone permission reset (n/a); reopening to ask"));
    // The program and its arguments reach the script as positional parameters, never as
    // part of its text.
    QStringList arguments{QStringLiteral("-c"), QStringLiteral("sleep 1; exec \"$0\" \"$@\""),
                          QCoreApplication::applicationFilePath()};
    arguments += services_.arguments.mid(1);
    if (services_.startDetached)
        services_.startDetached(QStringLiteral("/bin/sh"), arguments);
    else
        QProcess::startDetached(QStringLiteral("/bin/sh"), arguments);
    if (services_.quit)
        services_.quit();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

void OnboardingModel::openPrivacy(const QString&) {
    // Microphone and call audio are both chosen in the sound settings here.
    SystemSettings::openSound();
}

void OnboardingModel::openSettings(const QString& pane) {
    if (services_.openPrivacy)
        services_.openPrivacy(pane);
    else
        openPrivacy(pane);
}

QString OnboardingModel::diagnostics() {
    return ListeningRules::diagnostics(UserDefaults::standard().stringValue(Preferences::callAudioLastCheck),
                                       QSysInfo::prettyProductName(), QLocale(), QTimeZone::systemTimeZone());
}

QString OnboardingModel::diagnosticsText() const {
    return ListeningRules::diagnostics(defaults_->stringValue(Preferences::callAudioLastCheck),
                                       QSysInfo::prettyProductName(), QLocale(), QTimeZone::systemTimeZone());
}

void OnboardingModel::copyDiagnostics() const { Clipboard::current().setText(diagnosticsText()); }

}  // namespace velmo
