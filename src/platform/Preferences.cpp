/*
 * Turns raw stored values into usable preferences by way of one table that gives each key its
 * type, default and allowed words. The typed getters flag, text and number look a key up with
 * find, then let Preference::read choose between the stored value and the default. Nothing is
 * converted or written back: a stored value of the wrong JSON type stays in the store and simply
 * reads as the default.
 */
#include "platform/Preferences.h"

#include "platform/UserDefaults.h"

namespace velmo {

// Tests only the JSON type, plus the word list for a choice. A sidebarWidth stored as the string
// "320" therefore reads as 300, not 320. With no default the result is Undefined, which the
// getters turn into an empty string or 0.
QJsonValue Preference::read(const UserDefaults& defaults) const {
    const QJsonValue stored = defaults.value(key);
    switch (type) {
    case Type::boolean:
        // Default-on: anything but a stored false is on. Default-off: only a stored true.
        return stored.isBool() ? stored : fallback;
    case Type::choice:
        // Words match exactly, case included: meetingMode stored as "inPerson" is not "inperson",
        // so it reads as "remote".
        return stored.isString() && choices.contains(stored.toString()) ? stored : fallback;
    case Type::string:
        return stored.isString() ? stored : fallback;
    case Type::number:
        return stored.isDouble() ? stored : fallback;
    case Type::object:
        return stored.isObject() ? stored : fallback;
    }
    return fallback;
}

namespace Preferences {

namespace {

Preference boolean(const QString& key, bool fallback) { return {key, Preference::Type::boolean, fallback, {}}; }
Preference choice(const QString& key, QStringList words, const QString& fallback) {
    return {key, Preference::Type::choice, fallback, std::move(words)};
}
Preference string(const QString& key, QJsonValue fallback = QJsonValue::Undefined) {
    return {key, Preference::Type::string, fallback, {}};
}
Preference number(const QString& key, double fallback) { return {key, Preference::Type::number, fallback, {}}; }

}  // namespace

// Built once, on the first call, from the key constants in the header, so it must not be called
// before those are initialised. A new key needs its row here, or the getters assert in debug
// builds.
const QList<Preference>& table() {
    static const QList<Preference> all{
        boolean(islandAlways, true),
        string(islandAnchor),
        // Every word but "system" acts as "mix": the reader asks for "system" alone.
        choice(listenTo, {QStringLiteral("mix"), QStringLiteral("system")}, QStringLiteral("mix")),
        boolean(openAfterMeeting, true),
        boolean(autoSync, true),
        boolean(githubDisconnected, false),
        boolean(meetingNotes, true),
        boolean(recordMeetings, false),
        boolean(rememberPeople, true),
        choice(meetingRetention,
               {QStringLiteral("days30"), QStringLiteral("days90"), QStringLiteral("year"), QStringLiteral("forever")},
               QStringLiteral("forever")),
        choice(meetingMode, {QStringLiteral("inperson"), QStringLiteral("remote")}, QStringLiteral("remote")),
        boolean(noSourceHintShown, false),
        string(callAudioLastCheck),
        boolean(callAudioScreenCapture, false),
        choice(signedInWith, {QStringLiteral("google"), QStringLiteral("github"), QStringLiteral("apple")},
               QStringLiteral("google")),
        string(analyticsLastVersion),
        {onboardingProgress, Preference::Type::object, QJsonValue::Undefined, {}},
        {aiKeyCheck, Preference::Type::object, QJsonValue::Undefined, {}},
        boolean(askMicOnLaunch, false),
        string(speechSynthesizer, QStringLiteral("espeak-ng")),
        number(sidebarWidth, 300),
        boolean(sidebarHidden, false),
        boolean(sidebarPinsOpen, true),
        number(textScale, 1.0),
        string(devSttModel, QString()),
        string(devAnswerModel, QString()),
        string(devOstrelModel, QString()),
        string(devGateThreshold, QString()),
        string(devShowThreshold, QString()),
        boolean(devDebugText, false),
        choice(devGithubLogin, {QStringLiteral("velmo"), QStringLiteral("gh")}, QStringLiteral("gh")),
        string(engineRoot),
        string(morlundRoot),
    };
    return all;
}

// A linear scan that hands back a copy; if a key were listed twice, the first row would win.
std::optional<Preference> find(const QString& key) {
    for (const Preference& p : table())
        if (p.key == key)
            return p;
    return std::nullopt;
}

// The assertion also rejects a key of another type, but it vanishes in release builds. There, a
// key outside the table is read straight from the store, with false when nothing usable is found.
bool flag(const UserDefaults& defaults, const QString& key) {
    const auto p = find(key);
    Q_ASSERT_X(p && p->type == Preference::Type::boolean, "Preferences::flag", qPrintable(key));
    return p ? p->read(defaults).toBool() : defaults.boolOr(key, false);
}

QString text(const UserDefaults& defaults, const QString& key) {
    const auto p = find(key);
    Q_ASSERT_X(p, "Preferences::text", qPrintable(key));
    return p ? p->read(defaults).toString() : defaults.stringValue(key).value_or(QString());
}

double number(const UserDefaults& defaults, const QString& key) {
    const auto p = find(key);
    Q_ASSERT_X(p, "Preferences::number", qPrintable(key));
    return p ? p->read(defaults).toDouble() : defaults.doubleValue(key).value_or(0);
}

}  // namespace Preferences
}  // namespace velmo
