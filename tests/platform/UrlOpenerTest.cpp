// ctest-labels: dbus
#include <QDBusConnectionInterface>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "PrivateBus.h"
#include "platform/UrlOpener.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

// A stand-in for the desktop's file manager on the private bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString& startupId) {
        Q_UNUSED(startupId);
        shown += uris;
    }
};

class UrlOpenerTest : public QObject {
    Q_OBJECT
    test::PrivateBus bus;
    bool haveBus = false;

private slots:
    void initTestCase() { haveBus = bus.start(); }

    void webLinks_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("web");
        QTest::newRow("https") << "https://github.com/acme/app/blob/main/a.ts#L3" << true;
        QTest::newRow("http") << "http://wiki.local/page" << true;
        QTest::newRow("capital scheme") << "HTTPS://example.com" << true;
        QTest::newRow("file") << "file:///home/u/.bashrc" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("custom app scheme") << "vscode://file/etc/passwd" << false;
        QTest::newRow("no host") << "https:///path" << false;
        QTest::newRow("relative") << "/usr/bin/xterm" << false;
        QTest::newRow("empty") << "" << false;
    }
    void webLinks() {
        QFETCH(QString, link);
        QFETCH(bool, web);
        ScopedRecordingUrlOpener opener;
        const QUrl url(link);
        QCOMPARE(UrlOpener::isWebLink(url), web);
        QCOMPARE(UrlOpener::openWebLink(url), web);
        // Anything that is not a web link never reaches the desktop.
        QCOMPARE(opener->opened.size(), web ? 1 : 0);
    }

    void installedOpenerReplacesTheSystem() {
        {
            ScopedRecordingUrlOpener opener;
            QVERIFY(&UrlOpener::current() == &opener.opener);
            UrlOpener::current().open(QUrl("linear://acme/issue/1"));
            UrlOpener::current().reveal("/tmp/x");
            QCOMPARE(opener->opened, QList<QUrl>{QUrl("linear://acme/issue/1")});
            QCOMPARE(opener->revealed, QStringList{"/tmp/x"});
        }
        QVERIFY(dynamic_cast<SystemUrlOpener*>(&UrlOpener::current()) != nullptr);
    }

    void handlersOfOtherSchemesAreAsked() {
        QStringList asked;
        SystemUrlOpener opener(QDBusConnection(QString()), [](const QUrl&) { return true; },
                               [&](const QString& scheme) {
                                   asked << scheme;
                                   return scheme == "linear";
                               });
        QVERIFY(opener.hasHandler(QUrl("https://linear.app/acme")));
        QVERIFY(opener.hasHandler(QUrl("LINEAR://acme/issue/1")));
        QVERIFY(!opener.hasHandler(QUrl("zoommtg://join")));
        QVERIFY(!opener.hasHandler(QUrl("no scheme")));
        QCOMPARE(asked, (QStringList{"linear", "zoommtg"}));
    }

    void revealAsksTheFileManager() {
        if (!haveBus)
            QSKIP("no dbus-daemon to run a private bus");
        QDBusConnection service = bus.connect("file-manager");
        FakeFileManager manager;
        QVERIFY(service.registerObject("/org/freedesktop/FileManager1", &manager, QDBusConnection::ExportScriptableSlots));
        QVERIFY(service.registerService("org.freedesktop.FileManager1"));

        QTemporaryDir dir;
        const QString file = dir.filePath("run me.sh");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QList<QUrl> desktop;
        SystemUrlOpener opener(bus.connect("revealer"), [&](const QUrl& u) {
            desktop << u;
            return true;
        });
        std::optional<bool> outcome;
        QVERIFY(opener.reveal(file, [&](bool shown) { outcome = shown; }));
        QVERIFY(test::waitUntil([&] { return manager.shown.size() == 1 && outcome.has_value(); }));
        QCOMPARE(QUrl(manager.shown.first()), QUrl::fromLocalFile(file));
        QCOMPARE(outcome, std::optional<bool>(true));
        test::drainEvents();
        QVERIFY(desktop.isEmpty());  // the file itself is never handed to an application
        service.unregisterService("org.freedesktop.FileManager1");
    }

    // Without a file manager on the bus the folder is opened instead, and the outcome is
    // whether that worked.
    void revealWithoutFileManagerOpensTheFolder_data() {
        QTest::addColumn<bool>("folderOpens");
        QTest::newRow("folder opens") << true;
        QTest::newRow("nothing opens") << false;
    }
    void revealWithoutFileManagerOpensTheFolder() {
        if (!haveBus)
            QSKIP("no dbus-daemon to run a private bus");
        QFETCH(bool, folderOpens);
        QTemporaryDir dir;
        const QString file = dir.filePath("script.py");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QList<QUrl> desktop;
        SystemUrlOpener opener(bus.connect(folderOpens ? "lonely-revealer" : "lonelier-revealer"), [&](const QUrl& u) {
            desktop << u;
            return folderOpens;
        });
        std::optional<bool> outcome;
        QVERIFY(opener.reveal(file, [&](bool shown) { outcome = shown; }));
        QVERIFY(test::waitUntil([&] { return desktop.size() == 1 && outcome.has_value(); }));
        QCOMPARE(desktop.first(), QUrl::fromLocalFile(dir.path()));
        QCOMPARE(*outcome, folderOpens);
    }

    void revealOfAMissingFileDoesNothing() {
        QList<QUrl> desktop;
        SystemUrlOpener opener(QDBusConnection(QString()), [&](const QUrl& u) {
            desktop << u;
            return true;
        });
        std::optional<bool> outcome;
        QVERIFY(!opener.reveal("/nonexistent/velmo/file", [&](bool shown) { outcome = shown; }));
        QVERIFY(desktop.isEmpty());
        QCOMPARE(outcome, std::optional<bool>(false));
    }
};

VELMO_TEST_CLASS(UrlOpenerTest)
#include "UrlOpenerTest.moc"
