#pragma once
// The one table of stored preferences: every key the application keeps in its defaults,
// with its type, its default and how a missing or unusable value reads.
//  - A Boolean that defaults to on reads true unless stored as the Boolean false (a
//    string, even "NO", counts as on); one that defaults to off reads false unless
//    stored as the Boolean true.
//  - An enumerated string reads as stored when it is exactly one of its words, else as
//    its default.
//  - A number reads as stored when it is a number, else as its default.
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmo {

class UserDefaults;

struct Preference {
    enum class Type { boolean, string, choice, number, object };
    QString key;
    Type type = Type::boolean;
    QJsonValue fallback;  // Undefined: none
    QStringList choices;  // the words of a choice

    // The value by the reading rule of the key's type.
    QJsonValue read(const UserDefaults& defaults) const;
};

namespace Preferences {

// General and island.
inline const QString islandAlways = QStringLiteral("islandAlways");
inline const QString islandAnchor = QStringLiteral("islandAnchor");
inline const QString listenTo = QStringLiteral("listenTo");
inline const QString openAfterMeeting = QStringLiteral("openAfterMeeting");
// Connections.
inline const QString autoSync = QStringLiteral("autoSync");
inline const QString githubDisconnected = QStringLiteral("githubDisconnected");
// Privacy and meetings.
inline const QString meetingNotes = QStringLiteral("meetingNotes");
inline const QString recordMeetings = QStringLiteral("recordMeetings");
inline const QString rememberPeople = QStringLiteral("rememberPeople");
inline const QString meetingRetention = QStringLiteral("meetingRetention");
inline const QString meetingMode = QStringLiteral("meetingMode");
inline const QString noSourceHintShown = QStringLiteral("hint.noSourceShown");
// Call audio.
inline const QString callAudioLastCheck = QStringLiteral("callAudio.lastCheck");
inline const QString callAudioScreenCapture = QStringLiteral("callAudio.screenCapture");
// Account, analytics and onboarding.
inline const QString signedInWith = QStringLiteral("account.signedInWith");
inline const QString analyticsLastVersion = QStringLiteral("analytics.lastVersion");
inline const QString onboardingProgress = QStringLiteral("onboarding.progress");
// What the AI service said about the user's own key: {fingerprint (SHA-256), verdict}.
inline const QString aiKeyCheck = QStringLiteral("ai.keyCheck");
inline const QString askMicOnLaunch = QStringLiteral("onboarding.askMicOnLaunch");
// The program that speaks the practice line (espeak-ng's command line).
inline const QString speechSynthesizer = QStringLiteral("practice.synthesizer");
// Main window.
inline const QString sidebarWidth = QStringLiteral("sidebarWidth");
inline const QString sidebarHidden = QStringLiteral("sidebarHidden");
inline const QString sidebarPinsOpen = QStringLiteral("sidebarPinsOpen");
inline const QString textScale = QStringLiteral("textScale");
// Developer pane.
inline const QString devSttModel = QStringLiteral("dev.sttModel");
inline const QString devAnswerModel = QStringLiteral("dev.answerModel");
inline const QString devOstrelModel = QStringLiteral("dev.ostrelModel");
inline const QString devGateThreshold = QStringLiteral("dev.gateThreshold");
inline const QString devShowThreshold = QStringLiteral("dev.showThreshold");
inline const QString devDebugText = QStringLiteral("dev.debugText");
inline const QString devGithubLogin = QStringLiteral("dev.githubLogin");
inline const QString engineRoot = QStringLiteral("engineRoot");
inline const QString morlundRoot = QStringLiteral("morlundRoot");

const QList<Preference>& table();
// None for a key outside the table.
std::optional<Preference> find(const QString& key);

// A Boolean key of the table, by its rule (default-on or default-off).
bool flag(const UserDefaults& defaults, const QString& key);
// An enumerated or plain string key: the stored word when allowed, else the default
// (empty when the key has none).
QString text(const UserDefaults& defaults, const QString& key);
// A number key: the stored number, else the default.
double number(const UserDefaults& defaults, const QString& key);

}  // namespace Preferences
}  // namespace velmo
