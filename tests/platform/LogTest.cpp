#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/BoundedFile.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "support/FileMode.h"
#include "support/Patience.h"
#include "support/TestMain.h"

using namespace velmo;

class LogTest : public QObject {
    Q_OBJECT

    static QByteArray contents() {
        Log::flush();
        QFile f(Log::filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Waits on any thread, without the event loop, until `done` or `ms` have gone by.
    static bool spinUntil(const std::function<bool()>& done, int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

private slots:
    void firstLineCreatesTheFolderAndTheFile() {
        if (QFile::exists(Log::filePath()))
            QSKIP("another test class of this process wrote the log first");
        QVERIFY(!QDir(Paths::stateDir()).exists());
        Log::info("first line");
        const QByteArray text = contents();
        QCOMPARE(text.count('\n'), 1);
        QVERIFY(text.endsWith(" first line\n"));
        // The log tells what the user did: it is the user's alone.
        QCOMPARE(test::fileMode(Paths::stateDir()), 0700);
        QCOMPARE(test::fileMode(Log::filePath()), 0600);
    }

    void lineForm() {
        Log::info("Line form check: 회의 ✓");
        const QList<QByteArray> lines = contents().split('\n');
        QVERIFY(lines.size() >= 2);
        const QString last = QString::fromUtf8(lines.at(lines.size() - 2));
        static const QRegularExpression form(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ Line form check: 회의 ✓$)");
        QVERIFY2(form.match(last).hasMatch(), qPrintable(last));
    }

    // Whoever writes a line, the password of an address or a proxy in it never reaches the
    // file (nor the observers); a user name, an e-mail address or a path's "@" stay.
    void passwordsAreLeftOut_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("logged");
        QTest::newRow("proxy") << "proxy http://me:s3cret@proxy.lan:3128 failed" << "proxy http://me:***@proxy.lan:3128 failed";
        QTest::newRow("an \"@\" in the password, two addresses")
            << "at https://me:p@ss@ai.example.org/v1 and socks5h://u:v@h" << "at https://me:***@ai.example.org/v1 and socks5h://u:***@h";
        QTest::newRow("no user name") << "https://:pw@h/x?y=a:b@c" << "https://:***@h/x?y=a:b@c";
        QTest::newRow("a user name only") << "https://me@ai.example.org/v1" << "https://me@ai.example.org/v1";
        QTest::newRow("an e-mail address") << "mail me@example.org at https://ai.example.org/v1"
                                           << "mail me@example.org at https://ai.example.org/v1";
        QTest::newRow("quoted") << "\"https://me:pw@h\" said" << "\"https://me:***@h\" said";
        QTest::newRow("already hidden") << "already https://me:***@h" << "already https://me:***@h";
    }
    void passwordsAreLeftOut() {
        QFETCH(QString, line);
        QFETCH(QString, logged);
        QStringList seen;
        const int id = Log::addObserver([&](const QString& m) { seen.append(m); });
        Log::info(line);
        Log::removeObserver(id);
        QCOMPARE(seen, QStringList{logged});
        QVERIFY(contents().endsWith(" " + logged.toUtf8() + "\n"));
    }

    void existingLogIsAppendedToNeverTruncated() {
        Log::info("before");
        const QByteArray before = contents();
        QVERIFY(!before.isEmpty());
        Log::info("after");
        const QByteArray after = contents();
        QVERIFY(after.startsWith(before));
        QVERIFY(after.endsWith(" after\n"));
    }

    // A removal returns only once the observer's call under way on another thread is over:
    // what the observer holds may go right after (a test's list of lines, on its stack).
    // The observer waits a while for the removal to return, which it must not before the
    // call ends; and observers see one message at a time, whichever thread logs.
    void aRemovedObserverIsCalledNoMore() {
        std::atomic<bool> entered{false};
        std::atomic<bool> removing{false};
        std::atomic<bool> removed{false};
        std::atomic<bool> finished{false};
        std::atomic<int> inside{0};
        std::atomic<bool> overlapped{false};
        const int id = Log::addObserver([&](const QString& m) {
            if (++inside > 1)
                overlapped = true;
            if (m == QLatin1String("held call") && !entered.exchange(true)) {
                spinUntil([&] { return removing.load(); }, test::kPatienceMs);
                // The removal under way must wait for this call: its return now would be
                // the fault. A bound, not a measure: the call ends after it either way.
                spinUntil([&] { return removed.load(); }, 2000);
                finished = true;
            }
            --inside;
        });
        std::thread logger([] { Log::info(QStringLiteral("held call")); });
        std::thread other([] {
            for (int i = 0; i < 50; ++i)
                Log::info(QStringLiteral("another thread's line"));
        });
        QVERIFY(spinUntil([&] { return entered.load(); }, test::kPatienceMs));
        bool finishedAtReturn = false;
        std::thread remover([&] {
            removing = true;
            Log::removeObserver(id);
            finishedAtReturn = finished.load();
            removed = true;
        });
        remover.join();
        logger.join();
        other.join();
        QVERIFY2(finishedAtReturn, "the removal returned while the observer was still being called");
        QVERIFY2(!overlapped, "two threads called the observer at once");
    }

    void linesOfManyThreadsStayWholeAndInOrder() {
        const int perThread = 200;
        std::thread a([&] {
            for (int i = 0; i < perThread; ++i)
                Log::info(QStringLiteral("thread-a %1").arg(i));
        });
        std::thread b([&] {
            for (int i = 0; i < perThread; ++i)
                Log::info(QStringLiteral("thread-b %1").arg(i));
        });
        a.join();
        b.join();
        int nextA = 0, nextB = 0;
        static const QRegularExpression form(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ thread-([ab]) (\d+)$)");
        for (const QByteArray& raw : contents().split('\n')) {
            const QString line = QString::fromUtf8(raw);
            if (!line.contains("thread-"))
                continue;
            auto m = form.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            int& next = m.captured(1) == "a" ? nextA : nextB;
            QCOMPARE(m.captured(2).toInt(), next);
            ++next;
        }
        QCOMPARE(nextA, perThread);
        QCOMPARE(nextB, perThread);
    }

    // Whatever stands in the log's place, a line neither waits for it nor is lost: the
    // thing is set aside under "app.log.unreadable", kept as it was, and a new log begins.
    void somethingElseInTheLogsPlaceIsSetAside_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("type");
        QTest::newRow("FIFO") << "FIFO" << int(S_IFIFO);
        QTest::newRow("device link") << "device link" << int(S_IFLNK);
        QTest::newRow("folder") << "folder" << int(S_IFDIR);
        QTest::newRow("link to an outside file") << "outside link" << int(S_IFLNK);
        QTest::newRow("link to a folder") << "folder link" << int(S_IFLNK);
    }
    void somethingElseInTheLogsPlaceIsSetAside() {
        QFETCH(QString, kind);
        QFETCH(int, type);
        const QString path = Log::filePath();
        const QString aside = path + ".unreadable";
        Log::info("before the " + kind);
        Log::flush();
        QFile::remove(path);
        QDir(aside).removeRecursively();
        QFile::remove(aside);
        const QByteArray name = QFile::encodeName(path);
        if (kind == "FIFO")
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        else if (kind == "device link")
            QVERIFY(QFile::link("/dev/zero", path));
        else if (kind == "folder")
            QVERIFY(QDir().mkdir(path));
        // A link to a file or folder outside Velmo's: never written through.
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath("notes.txt");
        const QByteArray mine = "the user's own file\n";
        {
            QFile f(outside);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(mine) == mine.size());
        }
        if (kind == "outside link")
            QVERIFY(QFile::link(outside, path));
        else if (kind == "folder link")
            QVERIFY(QFile::link(elsewhere.path(), path));

        Log::info("after the " + kind);
        Log::flush();
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(aside).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & S_IFMT), type);
        const QString text = QString::fromUtf8(BoundedFile::read(path, 1 << 20).value_or(QByteArray()));
        QVERIFY2(text.contains(" log file set aside: app.log.unreadable (not a regular file)\n"), qPrintable(text));
        QVERIFY2(text.endsWith(" after the " + kind + "\n"), qPrintable(text));
        QCOMPARE(test::fileMode(path), 0600);
        QCOMPARE(BoundedFile::read(outside, 1 << 20).value_or(QByteArray()), mine);
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"notes.txt"});
    }
};

VELMO_TEST_CLASS(LogTest)
#include "LogTest.moc"
