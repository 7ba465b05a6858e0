// ctest-labels: dbus
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>
#include <QScopeGuard>
#include <QThread>

#include "PrivateBus.h"
#include "platform/DesktopApplication.h"
#include "platform/Log.h"
#include "platform/SingleInstance.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

// Several launches are played inside one process: each SingleInstance gets its own bus connection,
// and D-Bus gives a name to a connection, not to a process. The private bus keeps the tests away
// from the name on the user's session bus.
class SingleInstanceTest : public QObject {
    Q_OBJECT
    test::PrivateBus bus;
    // Numbers the connections across all tests of the class, because QtDBus keeps connections
    // under names that are shared by the whole process.
    int connections = 0;

    QDBusConnection fresh() { return bus.connect(QStringLiteral("si-%1").arg(++connections)); }

private slots:
    // Qt Test runs this slot before the others, and a skip here skips the whole class, so the
    // tests below can rely on a running bus.
    void initTestCase() {
        if (!bus.start())
            QSKIP("no dbus-daemon to run a private bus");
    }

    void classify_data() {
        QTest::addColumn<QStringList>("arguments");
        // The enum travels as an int, which Qt's meta-type system knows without a declaration;
        // classify casts its result the same way.
        QTest::addColumn<int>("launch");
        using L = SingleInstance::Launch;
        QTest::newRow("no arguments") << QStringList{} << int(L::plain);
        QTest::newRow("one velmo address") << QStringList{"velmo://auth?code=x&state=y"} << int(L::urls);
        // URL schemes do not depend on case, so capitals must still count as an address.
        QTest::newRow("scheme in capitals") << QStringList{"VELMO://auth"} << int(L::urls);
        QTest::newRow("two velmo addresses") << QStringList{"velmo://a", "velmo://b"} << int(L::urls);
        QTest::newRow("a flag") << QStringList{"--debug-control"} << int(L::other);
        // One argument that is not a velmo address is enough to make the whole launch other, even
        // beside a valid one.
        QTest::newRow("address and a flag") << QStringList{"velmo://a", "--listen"} << int(L::other);
        QTest::newRow("web address") << QStringList{"https://velmo.ai"} << int(L::other);
        // Comparing only the first letters with "velmo" would accept this one; the scheme has to
        // match up to its end.
        QTest::newRow("scheme only as prefix") << QStringList{"velmoxyz://a"} << int(L::other);
        // A list holding one empty string is not an empty list, so this is not a plain launch.
        QTest::newRow("empty argument") << QStringList{""} << int(L::other);
    }
    void classify() {
        QFETCH(QStringList, arguments);
        QFETCH(int, launch);
        QCOMPARE(int(SingleInstance::classify(arguments)), launch);
    }

    void plainLaunchReopensTheFirst() {
        SingleInstance first(fresh());
        QCOMPARE(first.claim({}), SingleInstance::Outcome::owner);
        QVERIFY(first.ownsName());
        QSignalSpy reopened(&first, &SingleInstance::reopenRequested);

        SingleInstance second(fresh());
        QCOMPARE(second.claim({}), SingleInstance::Outcome::handedOver);
        QVERIFY(!second.ownsName());
        // Compared without waiting: the first instance must have handled the request by the time
        // the second one's claim returns.
        QCOMPARE(reopened.count(), 1);
    }

    void addressLaunchHandsTheAddressOver() {
        SingleInstance first(fresh());
        // Flags do not stop a launch from taking a free name. They matter only when another
        // instance already holds it, as launchWithFlagsRunsOnWithoutTheName shows.
        QCOMPARE(first.claim({"--debug-control"}), SingleInstance::Outcome::owner);
        QSignalSpy urls(&first, &SingleInstance::urlReceived);
        QSignalSpy reopened(&first, &SingleInstance::reopenRequested);

        SingleInstance second(fresh());
        const QString callback = "velmo://auth?code=abc&state=xyz";
        QCOMPARE(second.claim({callback}), SingleInstance::Outcome::handedOver);
        QCOMPARE(urls.count(), 1);
        QCOMPARE(urls.at(0).at(0).toString(), callback);
        QCOMPARE(reopened.count(), 0);
    }

    void launchWithFlagsRunsOnWithoutTheName() {
        SingleInstance first(fresh());
        QCOMPARE(first.claim({}), SingleInstance::Outcome::owner);
        QSignalSpy reopened(&first, &SingleInstance::reopenRequested);

        SingleInstance second(fresh());
        // The third outcome: the launch neither owns the name nor hands anything over, and the
        // first instance keeps the name and hears nothing.
        QCOMPARE(second.claim({"--ask", "무엇?"}), SingleInstance::Outcome::beside);
        QVERIFY(!second.ownsName());
        QVERIFY(first.ownsName());
        QCOMPARE(reopened.count(), 0);
    }

    void releasedNameGoesToTheNextLaunch() {
        // Held by pointer so that the test can destroy it after the second instance has claimed
        // the name; that order is what the last check depends on.
        auto first = std::make_unique<SingleInstance>(fresh());
        QCOMPARE(first->claim({}), SingleInstance::Outcome::owner);
        first->release();
        SingleInstance second(fresh());
        QCOMPARE(second.claim({}), SingleInstance::Outcome::owner);
        first.reset();  // destroying the released one leaves the new owner alone
        QVERIFY(fresh().interface()->isServiceRegistered(SingleInstance::serviceName));
    }

    void openUrlRefusesOtherSchemes() {
        SingleInstance first(fresh());
        QCOMPARE(first.claim({}), SingleInstance::Outcome::owner);
        QSignalSpy urls(&first, &SingleInstance::urlReceived);
        // Calls the bus method directly instead of going through claim, so the refusal has to come
        // from the receiving side and not from classify.
        QDBusMessage call = QDBusMessage::createMethodCall(SingleInstance::serviceName, SingleInstance::objectPath,
                                                           SingleInstance::interfaceName, "OpenURL");
        call << QString("file:///etc/passwd");
        // BlockWithGui keeps the event loop running while it waits. The instance that must answer
        // lives in this same thread, so a plain blocking call would hold it up until the 5000 ms
        // run out.
        QDBusMessage reply = fresh().call(call, QDBus::BlockWithGui, 5000);
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(urls.count(), 0);
    }

    // A desktop that starts the entry over D-Bus uses the application interface at the
    // path its name gives: Open hands the sign-in callback on as OpenURL does (and refuses
    // the whole call when any address is not ours), Activate raises Velmo as Reopen does.
    void theDesktopsApplicationInterface() {
        SingleInstance first(fresh());
        QCOMPARE(first.claim({}), SingleInstance::Outcome::owner);
        QSignalSpy urls(&first, &SingleInstance::urlReceived);
        QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
        // Each call goes out on a new connection and is addressed by service name, so the same
        // helper reaches the first instance now and the second one after the release.
        auto call = [&](const QString& method, const QVariantList& arguments) {
            QDBusMessage m = QDBusMessage::createMethodCall(SingleInstance::serviceName, "/ai/velmo/Velmo",
                                                            "org.freedesktop.Application", method);
            m.setArguments(arguments);
            return fresh().call(m, QDBus::BlockWithGui, 5000);
        };
        const QString callback = "velmo://auth/callback?code=abc&state=xyz";
        QCOMPARE(call("Open", {QStringList{callback}, QVariantMap{}}).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(urls.count(), 1);
        QCOMPARE(urls.at(0).at(0).toString(), callback);

        // The first address is valid, yet the count stays at 1: the list must be checked as a
        // whole before any address is handed on.
        QCOMPARE(call("Open", {QStringList{"velmo://auth/callback?code=b", "file:///etc/passwd"}, QVariantMap{}}).type(),
                 QDBusMessage::ErrorMessage);
        QCOMPARE(urls.count(), 1);

        QCOMPARE(call("Activate", {QVariantMap{{"desktop-startup-id", "x"}}}).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(reopened.count(), 1);
        // An action is answered with an error and must not be taken for an Activate, so the reopen
        // count stays at 1.
        QCOMPARE(call("ActivateAction", {QString("quit"), QVariantList{}, QVariantMap{}}).type(),
                 QDBusMessage::ErrorMessage);
        QCOMPARE(reopened.count(), 1);

        // Given up with the name: the next owner answers there.
        first.release();
        SingleInstance second(fresh());
        QCOMPARE(second.claim({}), SingleInstance::Outcome::owner);
        QSignalSpy secondUrls(&second, &SingleInstance::urlReceived);
        QCOMPARE(call("Open", {QStringList{callback}, QVariantMap{}}).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(secondUrls.count(), 1);
    }

    // A call sent without waiting for its answer, whose sender leaves the bus before the
    // call is handled: a reopen is still taken, a sign-in address is not, and the log
    // says why instead of blaming another user.
    void callerGoneBeforeItsCallIsHandled_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("taken");
        QTest::newRow("Reopen") << "Reopen" << true;
        QTest::newRow("OpenURL") << "OpenURL" << false;
    }
    void callerGoneBeforeItsCallIsHandled() {
        QFETCH(QString, method);
        QFETCH(bool, taken);
        SingleInstance first(fresh());
        QCOMPARE(first.claim({}), SingleInstance::Outcome::owner);
        QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
        QSignalSpy urls(&first, &SingleInstance::urlReceived);
        // Shared with the observer, which captures its own reference, so the list lives as long as
        // the observer can still write to it.
        auto log = std::make_shared<QStringList>();
        const int observer = Log::addObserver([log](const QString& m) { *log << m; });
        // A failed QCOMPARE or QVERIFY returns from the slot at once; the guard removes the
        // observer on that way out too.
        const auto removeObserver = qScopeGuard([observer] { Log::removeObserver(observer); });

        // The name is built here instead of by fresh because it is needed again to disconnect the
        // caller.
        const QString name = QStringLiteral("si-gone-%1").arg(++connections);
        {
            // QtDBus closes a connection only when the last QDBusConnection object for it is gone.
            // The inner scope drops this one, so that the disconnect after it really takes the
            // caller off the bus.
            QDBusConnection caller = bus.connect(name);
            QDBusMessage call = QDBusMessage::createMethodCall(SingleInstance::serviceName, SingleInstance::objectPath,
                                                               SingleInstance::interfaceName, method);
            if (method == "OpenURL")
                call << QString("velmo://auth?code=c&state=s");
            call.setAutoStartService(false);
            QVERIFY(caller.send(call));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("velmo-test-") + name);
        QThread::msleep(200);  // the bus notices the caller is gone before we handle the call
        // Either a signal or a log line ends the wait, since the OpenURL row expects no signal.
        // Draining the events afterwards lets a late, unexpected signal still be counted.
        QVERIFY(test::waitUntil([&] { return reopened.count() + urls.count() > 0 || !log->isEmpty(); }));
        test::drainEvents();
        // Both spies are summed, so a taken call must give exactly one signal of either kind. The
        // log line is expected in both rows, also when the reopen is taken.
        QCOMPARE(reopened.count() + urls.count(), taken ? 1 : 0);
        const QString line = log->join('\n');
        QVERIFY2(line.contains("which has left the bus; its user cannot be checked"), qPrintable(line));
        QVERIFY(!line.contains("another user"));
    }

    void noBusRunsAlone() {
        // No bus listens at this path, so the connection is not usable; claim must report alone
        // rather than owner.
        SingleInstance lonely(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "velmo-none"));
        QCOMPARE(lonely.claim({}), SingleInstance::Outcome::alone);
        QDBusConnection::disconnectFromBus("velmo-none");
    }
};

VELMO_TEST_CLASS(SingleInstanceTest)
#include "SingleInstanceTest.moc"
