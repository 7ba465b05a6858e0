// ctest-labels: dbus
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "PrivateBus.h"
#include "platform/DistributedNotifications.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

// Posts signals between separate connections on a bus of the test's own, so the desktop's session
// bus is neither needed nor disturbed. The connections are given names that differ between tests
// and rows, which keeps sender and listener apart.
class DistributedNotificationsTest : public QObject {
    Q_OBJECT
    test::PrivateBus bus;

private slots:
    // Skipping in initTestCase skips the whole class, as no test here can do without the bus
    // daemon.
    void initTestCase() {
        if (!bus.start())
            QSKIP("no dbus-daemon to run a private bus");
    }

    // The object must arrive as the kind it was sent as: a number stays an int, and an invalid
    // QVariant, meaning no object, arrives invalid again.
    void postReachesAListenerInAnotherConnection_data() {
        QTest::addColumn<QVariant>("object");
        QTest::newRow("text") << QVariant(QString("stop"));
        QTest::newRow("empty text stays a text") << QVariant(QString(""));
        QTest::newRow("number") << QVariant(int(7));
        QTest::newRow("no object") << QVariant();
    }
    void postReachesAListenerInAnotherConnection() {
        QFETCH(QVariant, object);
        DistributedNotifications listener(bus.connect(QTest::currentDataTag()));
        QVERIFY(listener.listen());
        // listen() returning true is not enough: the bus has to confirm the subscription first. A
        // signal posted earlier would be lost, because D-Bus does not keep signals for later
        // listeners.
        QVERIFY2(test::waitUntil([&] { return listener.isHearing(); }), "the bus never confirmed the listener");
        QSignalSpy heard(&listener, &DistributedNotifications::posted);
        QVERIFY(DistributedNotifications::post("ai.velmo.debug.x", object,
                                               bus.connect(QStringLiteral("sender-") + QTest::currentDataTag())));
        QVERIFY(test::waitUntil([&] { return heard.count() == 1; }));
        QCOMPARE(heard.at(0).at(0).toString(), QString("ai.velmo.debug.x"));
        const QVariant got = heard.at(0).at(1);
        QCOMPARE(got.isValid(), object.isValid());
        if (object.isValid()) {
            // The type is compared by itself because QVariant's equality converts between number
            // types: an int 7 equals a 64-bit 7, so the value check alone would miss a changed
            // type.
            QCOMPARE(got.metaType(), object.metaType());
            QCOMPARE(got, object);
        }
    }

    void aShellScriptCanPost() {
        // The debug channel is driven from scripts: the wire form must be the documented one.
        DistributedNotifications listener(bus.connect("shell-listener"));
        QVERIFY(listener.listen());
        QVERIFY2(test::waitUntil([&] { return listener.isHearing(); }), "the bus never confirmed the listener");
        QSignalSpy heard(&listener, &DistributedNotifications::posted);
        QProcess send;
        auto env = QProcessEnvironment::systemEnvironment();
        // dbus-send --session finds its bus through this variable; without it the signal would go
        // to the desktop's bus and the listener would wait in vain.
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        send.setProcessEnvironment(env);
        // The form on the wire is a Post signal of the interface ai.velmo.Notify at the path
        // /ai/velmo/Notify, with two arguments: the name as a string, then the object wrapped in a
        // variant.
        send.start("dbus-send", {"--session", "--type=signal", "/ai/velmo/Notify", "ai.velmo.Notify.Post",
                                 "string:ai.velmo.debug", "variant:string:state"});
        if (!send.waitForStarted(3000))
            QSKIP("dbus-send is not installed");
        QVERIFY(send.waitForFinished(5000));
        QCOMPARE(send.exitCode(), 0);
        QVERIFY(test::waitUntil([&] { return heard.count() == 1; }));
        QCOMPARE(heard.at(0).at(0).toString(), QString("ai.velmo.debug"));
        QCOMPARE(heard.at(0).at(1), QVariant(QString("state")));
    }

    void withoutListeningNothingIsHeard() {
        DistributedNotifications deaf(bus.connect("deaf"));
        QSignalSpy heard(&deaf, &DistributedNotifications::posted);
        // A second connection that does listen serves as the control: once it has heard the post,
        // the signal is known to have crossed the bus, and the zero count of the other one means
        // something.
        DistributedNotifications hearing(bus.connect("hearing"));
        QVERIFY(hearing.listen());
        QVERIFY2(test::waitUntil([&] { return hearing.isHearing(); }), "the bus never confirmed the listener");
        QSignalSpy heardToo(&hearing, &DistributedNotifications::posted);
        QVERIFY(DistributedNotifications::post("ai.velmo.debug", QString("stop"), bus.connect("deaf-sender")));
        QVERIFY(test::waitUntil([&] { return heardToo.count() == 1; }));
        QCOMPARE(heard.count(), 0);
    }

    void postWithoutBusFails() {
        // Connecting to a socket that does not exist yields a connection that is not connected;
        // both post() and listen() must report that by returning false. Qt keeps it under its name
        // until disconnectFromBus() below.
        QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "dn-none");
        QVERIFY(!DistributedNotifications::post("x", QString("y"), none));
        DistributedNotifications listener(none);
        QVERIFY(!listener.listen());
        QDBusConnection::disconnectFromBus("dn-none");
    }
};

VELMO_TEST_CLASS(DistributedNotificationsTest)
#include "DistributedNotificationsTest.moc"
