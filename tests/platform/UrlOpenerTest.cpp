// ctest-labels: dbus
#include <QDBusConnectionInterface>
#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "PrivateBus.h"
#include "platform/UrlOpener.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::waitUntil;

namespace {
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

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

    // Whether a scheme has a handler is the desktop's to say (xdg-mime, a script that may
    // take its time): it is asked by a program run beside the application, whose answer
    // comes back later, and a program that does not answer within the bound is a no. The
    // main thread runs on meanwhile.
    void handlersOfOtherSchemesAreAsked_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("has");
        QTest::addColumn<QString>("asked");
        QTest::newRow("web link: not asked") << "https://linear.app/acme" << true << "";
        QTest::newRow("registered") << "LINEAR://acme/issue/1" << true << "x-scheme-handler/linear";
        QTest::newRow("not registered") << "zoommtg://join" << false << "x-scheme-handler/zoommtg";
        QTest::newRow("fails") << "broken://x" << false << "x-scheme-handler/broken";
        QTest::newRow("never answers") << "hangs://x" << false << "x-scheme-handler/hangs";
        QTest::newRow("no scheme") << "no scheme" << false << "";
    }
    void handlersOfOtherSchemesAreAsked() {
        QFETCH(QString, link);
        QFETCH(bool, has);
        QFETCH(QString, asked);
        QTemporaryDir dir;
        const QString log = dir.filePath("asked");
        // A stand-in for `xdg-mime query default`: it notes what it was asked and answers
        // as a desktop with only Linear's application would.
        const QString query = dir.filePath("query");
        QFile script(query);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n"
                     "printf '%s' \"$2\" > '" + log.toUtf8() + "'\n"
                     "case \"$2\" in\n"
                     "  x-scheme-handler/linear) echo linear.desktop ;;\n"
                     "  x-scheme-handler/broken) echo broken.desktop; exit 3 ;;\n"
                     "  x-scheme-handler/hangs) exec sleep 60 ;;\n"
                     "esac\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        SystemUrlOpener opener(QDBusConnection(QString()), [](const QUrl&) { return true; }, {query, "default"});
        QObject context;
        std::optional<bool> answer;
        opener.askHandler(QUrl(link), &context, [&](bool h) { answer = h; });
        if (!asked.isEmpty()) {
            // The question is under way, not answered before the call returned: the main
            // thread did not wait for the program.
            QVERIFY(!answer);
            QVERIFY(waitUntil([&] { return answer.has_value(); }, 30'000));
        }
        QCOMPARE(answer, std::optional<bool>(has));
        QCOMPARE(QFile::exists(log) ? QString::fromUtf8(readAll(log)) : QString(), asked);
    }

    // A question whose asker is gone is never answered, and its program does not outlive it.
    void aQuestionDiesWithItsAsker() {
        SystemUrlOpener opener(QDBusConnection(QString()), [](const QUrl&) { return true; }, {"sleep", "60"});
        bool answered = false;
        qint64 pid = 0;
        {
            QObject context;
            opener.askHandler(QUrl("linear://acme/issue/1"), &context, [&](bool) { answered = true; });
            auto* query = context.findChild<QProcess*>();
            QVERIFY(query);
            QVERIFY(waitUntil([&] { return query->processId() > 0; }));
            pid = query->processId();
        }
        QCoreApplication::processEvents();
        QVERIFY(!answered);
        QVERIFY(!QFile::exists(QStringLiteral("/proc/%1").arg(pid)));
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

    // With no file manager on the bus, the system's own way to show the folder is xdg-open:
    // it is started and never waited for, and the folder counts as shown only once it has
    // ended well. One that ends with 3 (no application opens folders) showed nothing.
    void revealHearsHowXdgOpenEnded_data() {
        QTest::addColumn<QString>("ending");  // the stand-in xdg-open's last line
        QTest::addColumn<bool>("shown");
        QTest::newRow("ends well") << "exit 0" << true;
        QTest::newRow("no application for folders") << "exit 3" << false;
        QTest::newRow("the action failed") << "exit 4" << false;
        QTest::newRow("killed") << "kill -9 $$" << false;
    }
    void revealHearsHowXdgOpenEnded() {
        QFETCH(QString, ending);
        QFETCH(bool, shown);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("bin"));
        const QString asked = dir.filePath("asked");
        const QString gate = dir.filePath("go");
        // A stand-in for xdg-open on PATH: it notes the folder, waits until the test lets it
        // end (so that the outcome cannot have come before the call returned), then ends.
        QFile script(dir.filePath("bin/xdg-open"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n"
                     "printf '%s' \"$1\" > '" + asked.toUtf8() + "'\n"
                     "while [ ! -e '" + gate.toUtf8() + "' ]; do sleep 0.05; done\n" +
                     ending.toUtf8() + "\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", dir.filePath("bin").toUtf8() + ':' + path);
        const auto restore = qScopeGuard([path] { qputenv("PATH", path); });
        const QString file = dir.filePath("Velmo-logs-20260101-0900.zip");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        SystemUrlOpener opener{QDBusConnection(QString())};
        std::optional<bool> outcome;
        QVERIFY(opener.reveal(file, [&](bool s) { outcome = s; }));
        QVERIFY(waitUntil([&] { return QFile::exists(asked); }, 30'000));
        test::drainEvents();
        QVERIFY(!outcome);  // started, not yet ended: nothing is told
        QFile go(gate);
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.close();
        QVERIFY(waitUntil([&] { return outcome.has_value(); }, 30'000));
        QCOMPARE(*outcome, shown);
        QCOMPARE(QString::fromUtf8(readAll(asked)), dir.path());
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
