#pragma once
// The listen page's decisions over plain values: the title's mood, the meter's capsules,
// which control each permission row shows, the two notes under the card and what else the
// page shows. The views bind to the QML forms, which take the model's names ("authorized",
// "granted", …).
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "audio/capture/CallAudioState.h"
#include "design/eyes/EyeRig.h"
#include "onboarding/OnboardingModel.h"

namespace velmo {

// A note under the permission card: its text (empty: no note) and its button's label
// (empty: no button).
struct ListenNote {
    QString text;
    QString button;
    bool operator==(const ListenNote&) const = default;
};

class ListenStepRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int capsules READ capsules CONSTANT)
public:
    using Mic = OnboardingModel::Mic;
    using QObject::QObject;

    // What the microphone row shows at its right.
    enum class MicAction { noMic, heard, speak, turnOn, openSettings };
    // What the call-audio row shows at its right.
    enum class CallAction { waiting, done, turnOnNow, checkAgain, turnOn };

    // The probe's short note switches to the long one only after strictly more than this.
    static constexpr qint64 probePatienceMs = 30'000;
    static constexpr int capsuleCount = 14;

    static EyeMood titleMood(Mic mic, CallAudioState call, float level);
    static bool lit(float level, int index) { return double(level) > double(index) / capsuleCount; }
    static double capsuleHeight(int index) { return (index % 5) * 2.5 + 6; }
    static MicAction micAction(Mic mic, bool connected, bool heardVoice);
    static CallAction callAction(CallAudioState call, bool probing, bool later);
    // The call row's button for its action ("지금 켜기", "다시 확인", "켜기"); empty when the
    // row shows no button.
    static QString callButton(CallAction action);
    static ListenNote micNote(Mic mic, bool connected);
    // `now` is the repaint tick's time; without a start the elapsed time is 0.
    static ListenNote callNote(CallAudioState call, bool probing, const std::optional<QDateTime>& started,
                               const QDateTime& now, bool later);
    static bool stuckShown(CallAudioState call) { return call == CallAudioState::silent; }
    static bool noticeShown(Mic mic, CallAudioState call, bool later);
    static bool laterShown(CallAudioState call, bool later) { return call != CallAudioState::granted && !later; }
    // Only the microphone's authorisation gates "계속"; the call audio never does.
    static bool canContinue(Mic mic) { return mic == Mic::authorized; }

    int capsules() const { return capsuleCount; }

    static QString micActionName(MicAction action);
    static QString callActionName(CallAction action);
    static std::optional<Mic> micNamed(const QString& name);

    // QML forms; an unknown name counts as not authorised, respectively unknown.
    Q_INVOKABLE static QString mood(const QString& mic, const QString& call, double level);
    Q_INVOKABLE static bool capsuleLit(double level, int index) { return lit(float(level), index); }
    Q_INVOKABLE static double height(int index) { return capsuleHeight(index); }
    // The meter's capsules at `level`: {lit, height} each, in order.
    Q_INVOKABLE static QVariantList capsulesAt(double level);
    Q_INVOKABLE static QString micActionFor(const QString& mic, bool connected, bool heardVoice);
    Q_INVOKABLE static QString callActionFor(const QString& call, bool probing, bool later);
    Q_INVOKABLE static QString callButtonFor(const QString& call, bool probing, bool later);
    // {text, button}
    Q_INVOKABLE static QVariantMap micNoteFor(const QString& mic, bool connected);
    // `started` invalid: no start known.
    Q_INVOKABLE static QVariantMap callNoteFor(const QString& call, bool probing, const QDateTime& started,
                                               const QDateTime& now, bool later);
    Q_INVOKABLE static bool stuckFor(const QString& call);
    Q_INVOKABLE static bool noticeFor(const QString& mic, const QString& call, bool later);
    Q_INVOKABLE static bool laterFor(const QString& call, bool later);
    Q_INVOKABLE static bool continueFor(const QString& mic);

private:
    static Mic mic(const QString& name) { return micNamed(name).value_or(Mic::notDetermined); }
    static CallAudioState call(const QString& name) {
        return callAudioStateFromRaw(name).value_or(CallAudioState::unknown);
    }
};

}  // namespace velmo
