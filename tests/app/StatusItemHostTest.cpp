// ctest-labels: dbus
// The tray item following the desktop's StatusNotifierWatcher: a watcher that starts
// after the item gets it, one that goes away leaves the item without a tray, and a
// restarted one gets it again. The watcher is the test's own, on a bus connection of its
// own; nothing here measures time, every step waits for its outcome.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

#include "app/StatusItem.h"
#include "app/StatusNotifierItem.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

constexpr int deadlineMs = 20000;

// The smallest StatusNotifierWatcher: it notes the items that register.
class FakeWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    explicit FakeWatcher(const QString& connectionName)
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)), name_(connectionName) {}
    ~FakeWatcher() override {
        stop();
        QDBusConnection::disconnectFromBus(name_);
    }
    bool start() {
        return bus_.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) &&
               bus_.registerService(QString::fromLatin1(StatusNotifierItem::watcherService));
    }
    void stop() {
        bus_.unregisterService(QString::fromLatin1(StatusNotifierItem::watcherService));
        bus_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    }
    bool hostRegistered() const { return true; }
    QStringList items() const { return registered; }
    int protocolVersion() const { return 0; }
    QDBusConnection& bus() { return bus_; }

    QStringList registered;

public slots:
    void RegisterStatusNotifierItem(const QString& service) { registered << service; }
    void RegisterStatusNotifierHost(const QString&) {}

private:
    QDBusConnection bus_;
    QString name_;
};

// One property of the item, read over the bus the way a host reads it.
QVariant itemProperty(QDBusConnection& bus, const QString& service, const char* name) {
    QDBusMessage get = QDBusMessage::createMethodCall(service, QString::fromLatin1(StatusNotifierItem::objectPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << QString::fromLatin1(name);
    QDBusPendingCall call = bus.asyncCall(get);
    // The item answers on this thread: wait with the event loop running.
    if (!waitUntil([&] { return call.isFinished(); }, deadlineMs) || call.isError())
        return {};
    return call.reply().arguments().value(0).value<QDBusVariant>().variant();
}

}  // namespace

class StatusItemHostTest : public QObject {
    Q_OBJECT
private slots:
    void hostForTable_data() {
        QTest::addColumn<bool>("watcher");
        QTest::addColumn<bool>("systemTray");
        QTest::addColumn<int>("host");
        QTest::newRow("neither") << false << false << int(StatusItem::Host::none);
        QTest::newRow("XEmbed tray") << false << true << int(StatusItem::Host::systemTray);
        QTest::newRow("watcher") << true << false << int(StatusItem::Host::statusNotifier);
        QTest::newRow("both: the watcher wins") << true << true << int(StatusItem::Host::statusNotifier);
    }
    void hostForTable() {
        QFETCH(bool, watcher);
        QFETCH(bool, systemTray);
        QFETCH(int, host);
        QCOMPARE(int(StatusItem::hostFor(watcher, systemTray)), host);
    }

    void followsAWatcherThatComesLateGoesAndComesBack() {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("needs a session bus");
        StatusItem item({});
        QSignalSpy changes(&item, &StatusItem::hostChanged);
        item.show();
        QCOMPARE(item.host(), StatusItem::Host::none);
        QVERIFY(!item.hasTray());

        // The desktop's panel starts after Velmo.
        FakeWatcher watcher(QStringLiteral("fake-watcher-1"));
        QVERIFY(watcher.start());
        const QString service = item.statusNotifierItem()->serviceName();
        QVERIFY(waitUntil([&] { return item.host() == StatusItem::Host::statusNotifier && watcher.registered.contains(service); },
                          deadlineMs));
        QVERIFY(item.hasTray());
        QCOMPARE(changes.size(), 1);
        // What the host shows: the title and the symbolic themed icon's name, with the
        // drawn pictures for a host whose theme has no such icon.
        QCOMPARE(itemProperty(watcher.bus(), service, "Title").toString(), QStringLiteral("Velmo"));
        QCOMPARE(itemProperty(watcher.bus(), service, "IconName").toString(), QStringLiteral("ai.velmo.Velmo-symbolic"));
        QCOMPARE(item.statusNotifierItem()->iconPixmap().size(), 4);
        QCOMPARE(itemProperty(watcher.bus(), service, "Id").toString(), QStringLiteral("velmo"));

        // The panel goes away: no tray.
        watcher.stop();
        QVERIFY(waitUntil([&] { return item.host() == StatusItem::Host::none; }, deadlineMs));
        QVERIFY(!item.hasTray());

        // A panel restart: the new watcher is told about the item again.
        FakeWatcher again(QStringLiteral("fake-watcher-2"));
        QVERIFY(again.start());
        QVERIFY(waitUntil([&] { return again.registered.contains(service); }, deadlineMs));
        QCOMPARE(item.host(), StatusItem::Host::statusNotifier);
    }
};

VELMO_TEST_CLASS(StatusItemHostTest)
#include "StatusItemHostTest.moc"
