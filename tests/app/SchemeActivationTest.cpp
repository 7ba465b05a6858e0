// ctest-labels: dbus
// A Velmo run from its build folder makes its velmo: entry activatable the way the
// installed one is: after one launch, the session bus starts the build's program for the
// entry's id when a desktop opens an address through org.freedesktop.Application, and the
// address (with its one-time code) reaches Velmo without ever being on a command line.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "platform/PrivateBus.h"
#include "support/AppLaunch.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {
// Named apart: the tests of a folder are compiled in batches.
namespace scheme_activation {

QByteArray commandLineOf(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace scheme_activation
}  // namespace

class SchemeActivationTest : public QObject {
    Q_OBJECT
private slots:
    void theBusStartsTheBuildForAnAddress() {
        QTemporaryDir tmp;
        const QString d = tmp.path();
        QProcessEnvironment env = test::AppLaunch::environment(d);
        env.insert("HOME", d + "/home");
        env.insert("VELMO_ENGINE_BIN", d + "/no-engine");
        // The bus the desktop would use, started with the session's folders: what it
        // starts inherits them.
        test::PrivateBus bus;
        if (!bus.start(env))
            QSKIP("no dbus-daemon to run a private bus");
        test::AppLaunch::startKeyring(bus.address(), d + "/home");
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        QDBusConnection connection = bus.connect("desktop");
        qDBusRegisterMetaType<QMap<QString, QString>>();
        // As a session does once it is up: what the bus starts finds the bus itself.
        QDBusMessage update = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                             "org.freedesktop.DBus", "UpdateActivationEnvironment");
        update << QVariant::fromValue(QMap<QString, QString>{{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
        QCOMPARE(connection.call(update).type(), QDBusMessage::ReplyMessage);

        // One launch from the build registers the entry and its service, then quits.
        QProcess first;
        first.setProcessEnvironment(env);
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        first.start(QStringLiteral(VELMO_BIN_DIR "/velmo"), {});
        QVERIFY(first.waitForStarted(5000));
        QVERIFY2(test::waitUntil([&] { return test::AppLaunch::log(d).contains("launch finished"); }, 30000),
                 qPrintable(test::AppLaunch::log(d)));
        const QString entry = scheme_activation::fileText(d + "/data/applications/ai.velmo.Velmo.desktop");
        QVERIFY2(entry.contains("\nDBusActivatable=true\n"), qPrintable(entry));
        const QString service = scheme_activation::fileText(d + "/data/dbus-1/services/ai.velmo.Velmo.service");
        QVERIFY2(service.contains("\nExec=" VELMO_BIN_DIR "/velmo\n"), qPrintable(service));
        QVERIFY(scheme_activation::fileText(d + "/config/mimeapps.list").contains("x-scheme-handler/velmo=ai.velmo.Velmo.desktop"));
        first.terminate();
        QVERIFY(first.waitForFinished(30000));

        // What a desktop does for an activatable entry: Open on the bus name, which the
        // bus starts from the service file.
        QDBusMessage open = QDBusMessage::createMethodCall("ai.velmo.Velmo", "/ai/velmo/Velmo",
                                                           "org.freedesktop.Application", "Open");
        open.setArguments({QStringList{"velmo://auth/callback?state=s&code=activation-secret"}, QVariantMap{}});
        const QDBusMessage reply = connection.call(open, QDBus::Block, 60000);
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
        QVERIFY2(test::waitUntil([&] { return test::AppLaunch::log(d).count("url received") >= 1; }, 30000),
                 qPrintable(test::AppLaunch::log(d)));

        // The started Velmo carries no address on its command line.
        const QDBusMessage owner = connection.call(QDBusMessage::createMethodCall(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixProcessID")
                                                       << QString("ai.velmo.Velmo"));
        QCOMPARE(owner.type(), QDBusMessage::ReplyMessage);
        const qint64 pid = owner.arguments().value(0).toLongLong();
        QVERIFY(pid > 0);
        const QByteArray commandLine = scheme_activation::commandLineOf(pid);
        QVERIFY(!commandLine.isEmpty());
        QVERIFY2(!commandLine.contains("activation-secret"), commandLine.constData());
        ::kill(pid_t(pid), SIGTERM);
        QVERIFY(test::waitUntil([&] { return scheme_activation::commandLineOf(pid).isEmpty(); }, 30000));
    }
};

VELMO_TEST_CLASS(SchemeActivationTest)
#include "SchemeActivationTest.moc"
