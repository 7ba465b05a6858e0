#pragma once
// A launch of the velmo program on an X display from a test: a folder of its own (the home
// and every folder of the launch under it) and a private session bus with an unlocked
// keyring. A test makes one in init() and drops it in cleanup(); the bus goes first.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "platform/PrivateBus.h"
#include "support/AppLaunch.h"
#include "support/LaunchBus.h"
#include "support/TaskTestUtil.h"

namespace velmo::test {

class LaunchHome {
public:
    LaunchHome() : bus_(startLaunchBus(home_.path())) {}

    // False when no dbus-daemon could run the private bus.
    bool hasBus() const { return bus_ != nullptr; }
    QString path() const { return home_.path(); }
    QString filePath(const QString& name) const { return home_.filePath(name); }
    QString busAddress() const { return bus_->address(); }

    // The launch's environment with its windows on `display`, on the private bus, the
    // folder as its home. Which engine it runs, and anything else, the test adds.
    QProcessEnvironment environment(const QString& display) const {
        QProcessEnvironment env = AppLaunch::environment(path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress());
        env.insert(QStringLiteral("HOME"), path());
        return env;
    }

    // The same, with an engine program that is not there: for tests about the windows and
    // the process, which then neither wait for an engine nor talk to one.
    QProcessEnvironment environmentWithoutEngine(const QString& display) const {
        QProcessEnvironment env = environment(display);
        env.insert(QStringLiteral("VELMO_ENGINE_BIN"), filePath(QStringLiteral("no-engine")));
        return env;
    }

    // What the launch has logged so far.
    QString log() const { return AppLaunch::log(path()); }
    // Waits until the log holds `text` at least `times` times.
    bool waitForLog(const QString& text, int times = 1) const {
        return waitUntil([&] { return log().count(text) >= times; }, 30000);
    }

    // A program (an X tool) run on `display` and the private bus, with `extra` added to its
    // environment: what it printed, trimmed.
    QString run(const QString& display, const QString& program, const QStringList& args,
                const QProcessEnvironment& extra = {}) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress());
        for (const QString& name : extra.keys())
            env.insert(name, extra.value(name));
        p.setProcessEnvironment(env);
        p.start(program, args);
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // Posts `command` to a launch started with "--debug-control --debug-channel `channel`".
    void send(const QString& channel, const QString& command) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("dbus-send"),
                {QStringLiteral("--session"), QStringLiteral("--type=signal"), QStringLiteral("/ai/velmo/Notify"),
                 QStringLiteral("ai.velmo.Notify.Post"), QStringLiteral("string:ai.velmo.debug.") + channel,
                 QStringLiteral("variant:string:") + command});
        p.waitForFinished(30000);
    }

private:
    QTemporaryDir home_;
    std::unique_ptr<PrivateBus> bus_;
};

}  // namespace velmo::test
