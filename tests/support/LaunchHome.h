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
    // Waits until the log holds `text` at least `times` times. When it does not, the log's
    // end is printed whole (a failure's own message is cut at 1,000 characters).
    bool waitForLog(const QString& text, int times = 1) const {
        if (waitUntil([&] { return log().count(text) >= times; }, 30000))
            return true;
        qInfo("waited for \"%s\" in vain; the log ends:\n%s", qPrintable(text), qPrintable(log().right(6000)));
        return false;
    }

    // Closes the window `id` on `display` as its user would: Alt+F4, which the window manager
    // hands to the window it has made active. Pressed again while the log does not hold
    // `closedLine` once more (a press can be lost while the window manager is still busy
    // with the window); false, with the log's end printed, when it never does.
    bool closeWithKeys(const QString& display, const QString& id, const QString& closedLine) const {
        const auto before = log().count(closedLine);
        for (int press = 0; press < 6; ++press) {
            run(display, QStringLiteral("xdotool"),
                {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id, QStringLiteral("key"),
                 QStringLiteral("--clearmodifiers"), QStringLiteral("alt+F4")});
            if (waitUntil([&] { return log().count(closedLine) > before; }, 5000))
                return true;
        }
        qInfo("the window never closed; the log ends:\n%s", qPrintable(log().right(6000)));
        return false;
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
