#pragma once
// The debug control channel: with "--debug-control" the app hears the distributed
// notification "ai.velmo.debug" (or "ai.velmo.debug.<channel>"); each text object is one
// command, run on the main thread in arrival order. Every command logs "debug: <word>"
// before and the meeting's state line after; asynchronous work is started, not awaited.
// The argument is never logged (it may be a question or a key).
//
// What a command acts on comes in as targets, so the shell wires the rows whose objects
// exist and the rest do nothing.
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "meeting/MeetingMode.h"

namespace velmo {

class DistributedNotifications;

class DebugControl : public QObject {
    Q_OBJECT
public:
    static const QString baseName;  // "ai.velmo.debug"
    // The notification name for an optional channel.
    static QString notificationName(const std::optional<QString>& channel);

    struct Targets {
        // Meeting and island.
        std::function<void()> togglePause = [] {};
        std::function<void()> stop = [] {};
        std::function<void()> proposeEnd = [] {};
        std::function<void(MeetingMode)> start = [](MeetingMode) {};
        std::function<void(MeetingMode, QString)> replay = [](MeetingMode, QString) {};
        std::function<void(QString)> ask = [](QString) {};
        std::function<void()> beginAsking = [] {};
        std::function<void(QString)> typing = [](QString) {};
        std::function<void()> selectAllInPanel = [] {};  // 0.3 s after `query`
        std::function<void()> close = [] {};
        std::function<void()> toggleHistory = [] {};
        std::function<void()> toggleChooser = [] {};
        std::function<void()> flipPresenting = [] {};
        std::function<void(QString)> rewrite = [](QString) {};
        std::function<void(QString, QString, QString)> slack = [](QString, QString, QString) {};
        std::function<void(bool)> hover = [](bool) {};
        std::function<void(bool)> hoverPill = [](bool) {};
        std::function<void(int)> look = [](int) {};  // a position in the trail; checked by the target
        std::function<void(double, double)> move = [](double, double) {};
        std::function<void()> notice = [] {};
        // Windows and settings.
        std::function<void()> main = [] {};
        std::function<void()> mainClose = [] {};
        std::function<void(QString)> search = [](QString) {};
        std::function<void(QString)> select = [](QString) {};
        std::function<void(QString)> view = [](QString) {};
        std::function<void(QString, QString)> focus = [](QString, QString) {};
        // The raw value of a known pane: an unknown or missing word is the account pane.
        std::function<void(QString)> settings = [](QString) {};
        std::function<void()> settingsClose = [] {};
        std::function<void(double, double)> size = [](double, double) {};
        std::function<void(double, double)> click = [](double, double) {};
        // Onboarding.
        std::function<void(QString)> onboarding = [](QString) {};
        std::function<void()> onboardingClose = [] {};
        std::function<void()> probeCall = [] {};
        std::function<void(QString)> listenPreview = [](QString) {};
        // Connectors, engine, update and account.
        std::function<void(QString)> modelState = [](QString) {};
        std::function<void(QString)> linearConnect = [](QString) {};
        std::function<void(QString)> linearPreview = [](QString) {};
        std::function<void(QString)> gdriveConnect = [](QString) {};
        std::function<void(QString)> gdrivePreview = [](QString) {};
        std::function<void()> refresh = [] {};
        std::function<void()> syncCheck = [] {};
        std::function<void(QString, std::optional<QString>)> rebuild = [](QString, std::optional<QString>) {};
        std::function<void(QString, QString)> aiKey = [](QString, QString) {};  // "openrouter"/"brivana", value or "-"
        std::function<void(std::optional<QString>)> update = [](std::optional<QString>) {};
        std::function<void()> signIn = [] {};
        std::function<void()> signInCancel = [] {};
        // The remembered meeting mode, for `start` with another argument.
        std::function<MeetingMode()> lastMode = [] { return MeetingMode::remote; };
        std::function<void(MeetingMode)> rememberMode = [](MeetingMode) {};
        // The log's state line after every command.
        std::function<QString()> stateLine = [] { return QStringLiteral("state: idle"); };
    };

    explicit DebugControl(Targets targets, QObject* parent = nullptr);

    // Hears the channel's notifications on `notifications` and logs "debug control on" once
    // the bus hears them for it (a command sent before may be lost).
    void listen(DistributedNotifications* notifications, const std::optional<QString>& channel);

    // Runs one command now, with its two log lines.
    void run(const QString& text);

    // The text scale `text-size` stores for its argument, from the stored value.
    static double nextTextScale(const QString& argument, double stored);

private:
    void carryOut(const QString& word, const QString& argument);

    Targets targets_;
    QString name_;
};

}  // namespace velmo
