#pragma once
// One unfinished setup task of the onboarding guide, in the guide's order. Only `notify`
// carries a payload (the names it is about); its identifier is the case name. `aiKey` takes
// the sign-in task's place in a build that reaches the AI with the user's own key.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmo {

struct OnboardingLeftover {
    enum class Kind { notify, mic, connectMic, connectSource, connectNotion, connectLinear, connectDrive, signIn, callAudio, aiKey };
    Kind kind = Kind::mic;
    QStringList names;  // only for notify
    // Only for aiKey: a key is stored but the AI service refused it. The identifier stays.
    bool refused = false;
    // Only for aiKey: the AI service's address cannot carry a key, stored or not.
    bool address = false;
    // Only for aiKey: the service wants payment for requests with the stored key.
    bool credit = false;

    static OnboardingLeftover notify(QStringList names) { return {Kind::notify, std::move(names)}; }
    static OnboardingLeftover of(Kind kind) { return {kind, {}}; }
    static OnboardingLeftover aiKey(bool refused, bool address = false, bool credit = false) {
        return {Kind::aiKey, {}, refused, address, credit};
    }

    // "notify", "mic", "connectMic", ... "callAudio", "aiKey".
    QString identifier() const;
    // The case of an identifier; a notify task made this way has no names.
    static std::optional<Kind> kindOf(const QString& identifier);
    static const QList<Kind>& kinds();

    bool operator==(const OnboardingLeftover&) const = default;
};

}  // namespace velmo
