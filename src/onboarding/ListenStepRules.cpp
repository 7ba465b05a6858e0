/*
 * Turns the listen page's state into what the page shows and keeps no state of its own: time comes
 * in as `now`, so equal arguments give equal answers. The work has two layers. The typed functions
 * decide on enums; the forms for QML turn names into enums through mic() and call(), run the typed
 * decision and hand back a name, a label, a flag or a map. The order of the tests inside each
 * decision is its priority, so moving one changes which state wins.
 */
#include "onboarding/ListenStepRules.h"

namespace velmo {

namespace {

// Both states lead micAction to openSettings and micNote to the reopen note; notDetermined stays
// out because the permission can still be asked for.
bool blocked(ListenStepRules::Mic mic) {
    return mic == ListenStepRules::Mic::denied || mic == ListenStepRules::Mic::restricted;
}

// The keys are what QML reads. Both are present even for an empty note, so a binding gets an empty
// string and not undefined.
QVariantMap noteMap(const ListenNote& note) {
    return {{QStringLiteral("text"), note.text}, {QStringLiteral("button"), note.button}};
}

}  // namespace

EyeMood ListenStepRules::titleMood(Mic mic, CallAudioState call, float level) {
    // Silent call audio comes first, so the title looks unsure even while the user's voice moves
    // the meter.
    if (call == CallAudioState::silent)
        return EyeMood::unsure;
    if (mic != Mic::authorized)
        return EyeMood::listening;
    // The limit itself does not count: 0.15 is still listening, 0.2 is heard.
    return level > 0.15f ? EyeMood::heard : EyeMood::listening;
}

ListenStepRules::MicAction ListenStepRules::micAction(Mic mic, bool connected, bool heardVoice) {
    if (mic == Mic::authorized) {
        // A permission without a device can't hear anybody, so the missing microphone is told
        // before any earlier heardVoice counts.
        if (!connected)
            return MicAction::noMic;
        return heardVoice ? MicAction::heard : MicAction::speak;
    }
    return mic == Mic::notDetermined ? MicAction::turnOn : MicAction::openSettings;
}

ListenStepRules::CallAction ListenStepRules::callAction(CallAudioState call, bool probing, bool later) {
    // A running probe hides the result known so far, even granted, until the probe is over.
    if (probing)
        return CallAction::waiting;
    if (call == CallAudioState::granted)
        return CallAction::done;
    // Tested before silent: a user who put a silent call audio off gets "지금 켜기", not "다시 확인".
    if (later)
        return CallAction::turnOnNow;
    if (call == CallAudioState::silent)
        return CallAction::checkAgain;
    return CallAction::turnOn;
}

ListenNote ListenStepRules::micNote(Mic mic, bool connected) {
    if (blocked(mic))
        return {QStringLiteral("권한 창을 다시 띄우려면 Velmo를 다시 열어야 해요."), QStringLiteral("Velmo 다시 열기")};
    if (mic == Mic::authorized && !connected)
        return {QStringLiteral("연결된 마이크가 없어요. 마이크나 이어폰을 연결해 주세요."), {}};
    return {};
}

ListenNote ListenStepRules::callNote(CallAudioState call, bool probing, const std::optional<QDateTime>& started,
                                 const QDateTime& now, bool later) {
    if (probing) {
        // A `now` earlier than the start gives a negative time, which keeps the short note. With a
        // start known, 30,000 ms is still the short note and 30,001 ms the long one with its
        // button.
        const qint64 elapsed = started ? started->msecsTo(now) : 0;
        if (elapsed > probePatienceMs)
            return {QStringLiteral("권한 창이 안 보이면 다른 창 뒤에 있을 수 있어요. 시스템 설정에서 직접 켜도 돼요."),
                    QStringLiteral("그만 기다리기")};
        return {QStringLiteral("권한 창이 뜨면 허용을 눌러 주세요. 작은 확인음이 나요."), {}};
    }
    // Once granted there is nothing left to remind of, so the postponed note goes away even though
    // `later` is still set.
    if (later && call != CallAudioState::granted)
        return {QStringLiteral("원격 회의를 시작할 때 다시 알려 드릴게요."), {}};
    return {};
}

bool ListenStepRules::noticeShown(Mic mic, CallAudioState call, bool later) {
    // Waits until the call audio is settled one way or the other, granted or put off; the
    // microphone must be authorized in both cases.
    return mic == Mic::authorized && (call == CallAudioState::granted || later);
}

QString ListenStepRules::micActionName(MicAction action) {
    switch (action) {
    case MicAction::noMic: return QStringLiteral("noMic");
    case MicAction::heard: return QStringLiteral("heard");
    case MicAction::speak: return QStringLiteral("speak");
    case MicAction::turnOn: return QStringLiteral("turnOn");
    // Leaves the switch for the return below it, so the function has a result on every path while
    // the switch still lists each action.
    case MicAction::openSettings: break;
    }
    return QStringLiteral("openSettings");
}

QString ListenStepRules::callActionName(CallAction action) {
    switch (action) {
    case CallAction::waiting: return QStringLiteral("waiting");
    case CallAction::done: return QStringLiteral("done");
    case CallAction::turnOnNow: return QStringLiteral("turnOnNow");
    case CallAction::checkAgain: return QStringLiteral("checkAgain");
    case CallAction::turnOn: break;
    }
    return QStringLiteral("turnOn");
}

std::optional<ListenStepRules::Mic> ListenStepRules::micNamed(const QString& name) {
    static const std::pair<const char*, Mic> names[] = {{"notDetermined", Mic::notDetermined},
                                                        {"restricted", Mic::restricted},
                                                        {"denied", Mic::denied},
                                                        {"authorized", Mic::authorized}};
    for (const auto& [n, m] : names) {
        // The match is exact, including case: "Denied" finds nothing and gives nullopt.
        if (name == QLatin1String(n))
            return m;
    }
    return std::nullopt;
}

QString ListenStepRules::mood(const QString& m, const QString& c, double level) {
    return eyeMoodName(titleMood(mic(m), call(c), float(level)));
}

QVariantList ListenStepRules::capsulesAt(double level) {
    QVariantList out;
    // A capsule lights when the level is strictly above index / 14. At 0.5 indexes 0 to 6 light
    // and 7 does not, since 7 / 14 is 0.5; at 0 none does. Heights run 6, 8.5, 11, 13.5, 16 and
    // then repeat.
    for (int i = 0; i < capsuleCount; ++i)
        out.append(QVariantMap{{QStringLiteral("lit"), lit(float(level), i)}, {QStringLiteral("height"), capsuleHeight(i)}});
    return out;
}

QString ListenStepRules::micActionFor(const QString& m, bool connected, bool heardVoice) {
    return micActionName(micAction(mic(m), connected, heardVoice));
}

QString ListenStepRules::callActionFor(const QString& c, bool probing, bool later) {
    return callActionName(callAction(call(c), probing, later));
}

QString ListenStepRules::callButton(CallAction action) {
    switch (action) {
    case CallAction::turnOnNow: return QStringLiteral("지금 켜기");
    case CallAction::checkAgain: return QStringLiteral("다시 확인");
    case CallAction::turnOn: return QStringLiteral("켜기");
    // These two show no button, so the label stays empty.
    case CallAction::waiting:
    case CallAction::done: break;
    }
    return {};
}

QString ListenStepRules::callButtonFor(const QString& c, bool probing, bool later) {
    return callButton(callAction(call(c), probing, later));
}

QVariantMap ListenStepRules::micNoteFor(const QString& m, bool connected) {
    return noteMap(micNote(mic(m), connected));
}

QVariantMap ListenStepRules::callNoteFor(const QString& c, bool probing, const QDateTime& started, const QDateTime& now,
                                     bool later) {
    // QML passes a QDateTime and no optional, so an invalid one stands for a missing start and the
    // elapsed time becomes 0.
    return noteMap(callNote(call(c), probing, started.isValid() ? std::optional(started) : std::nullopt, now, later));
}

bool ListenStepRules::stuckFor(const QString& c) { return stuckShown(call(c)); }
bool ListenStepRules::noticeFor(const QString& m, const QString& c, bool later) { return noticeShown(mic(m), call(c), later); }
bool ListenStepRules::laterFor(const QString& c, bool later) { return laterShown(call(c), later); }
bool ListenStepRules::continueFor(const QString& m) { return canContinue(mic(m)); }

}  // namespace velmo
