/*
 * Checks stored settings and the JSON helpers against real files in temporary directories. Typed
 * reads, write-through and broken files are tried on UserDefaults; strict parsing, encoding and
 * atomic replacement on the json functions. Two slots work as a pair: one starts this executable
 * again with a path in the environment, and the other, run in that child, is killed halfway
 * through a write. Settings reach the disk through a shared FileWriter, so the test that reads
 * them back flushes it first.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/FileWriter.h"
#include "platform/UserDefaults.h"
#include "support/TestMain.h"

using namespace velmo;

class StoreTest : public QObject {
    Q_OBJECT
private slots:
    void defaultsTellMissingFromWrongType() {
        QTemporaryDir dir;
        const QString path = dir.filePath("defaults.json");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"flag": true, "text": "yes", "count": 3, "half": 1.5, "wrong": "true"})");
        // Closing writes out what QFile still buffers; without it UserDefaults could find an empty
        // file.
        f.close();
        UserDefaults d(path);
        QCOMPARE(d.boolValue("flag"), std::optional<bool>(true));
        QCOMPARE(d.boolValue("wrong"), std::nullopt);  // a string is not a Boolean
        QCOMPARE(d.boolValue("missing"), std::nullopt);
        // The fallback is used for a value of the wrong type just as for a missing key.
        QVERIFY(d.boolOr("wrong", true));
        QVERIFY(!d.boolOr("missing", false));
        QCOMPARE(d.intValue("count"), std::optional<qint64>(3));
        // 1.5 is not a whole number, so it is refused instead of being cut to 1 or rounded to 2.
        QCOMPARE(d.intValue("half"), std::nullopt);
        QCOMPARE(d.doubleValue("half"), std::optional<double>(1.5));
        QCOMPARE(d.stringValue("text"), std::optional<QString>("yes"));
        QCOMPARE(d.stringValue("count"), std::nullopt);
        // contains looks at presence only. It tells this key from a missing one, where boolValue
        // gives nullopt for both.
        QVERIFY(d.contains("wrong"));
    }

    void defaultsWriteThroughAndAnnounceTheKey() {
        QTemporaryDir dir;
        // The sub directory does not exist yet, so the write has to create it for the second
        // object to find anything.
        const QString path = dir.filePath("sub/defaults.json");
        {
            UserDefaults d(path);
            QSignalSpy spy(&d, &UserDefaults::changed);
            d.set("a", true);
            d.set("a", true);  // unchanged: no signal, no write
            d.set("b", QJsonArray{1, 2});
            d.remove("missing");
            // Four calls, two signals: the first set of "a" and the set of "b". Repeating a value
            // or removing an absent key announces nothing.
            QCOMPARE(spy.count(), 2);
            QCOMPARE(spy.at(0).at(0).toString(), QString("a"));
        }
        // The write may still be pending although the object that asked for it is gone, so the
        // file is read only after the flush.
        QVERIFY(FileWriter::shared().flush(test::kPatienceMs));
        UserDefaults again(path);
        QCOMPARE(again.boolValue("a"), std::optional<bool>(true));
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(again.value("b").toArray(), (QJsonArray{1, 2}));
    }

    void unreadableDefaultsAreSetAsideNotOverwritten() {
        QTemporaryDir dir;
        const QString path = dir.filePath("defaults.json");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{broken");
        f.close();
        UserDefaults d(path);
        // Broken JSON does not throw from the constructor; the settings simply start out empty.
        QVERIFY(!d.contains("x"));
        d.set("x", 1);
        // Opened without a flush, so the old bytes must already be set aside by the time set
        // returns.
        QFile aside(path + ".unreadable");
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), QByteArray("{broken"));
    }

    void atomicWriteSurvivesACrashMidWrite() {
        // A child process starts replacing the file and is killed before it commits:
        // the old content must stay whole.
        QTemporaryDir dir;
        const QString path = dir.filePath("meeting.json");
        json::writeFileAtomic(path, "{\"old\" : true}");
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        // The child is this test executable in a mode that writes slowly and never commits.
        child.setArguments({"StoreTest", "crashWriterChild"});
        // Starts from the full system environment so that the child keeps what it needs to run.
        // The path variable makes crashWriterChild do its work instead of skipping.
        child.setProcessEnvironment([&] {
            auto env = QProcessEnvironment::systemEnvironment();
            env.insert("VELMO_CRASH_WRITE_PATH", path);
            env.insert("QTEST_DISABLE_STACK_DUMP", "1");
            return env;
        }());
        child.start();
        QVERIFY(child.waitForStarted());
        // Checks only that the child ended within a minute. Its exit status is not compared,
        // because the child is meant to die from a signal.
        QVERIFY(child.waitForFinished(60000));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("{\"old\" : true}"));
    }

    void crashWriterChild() {
        const QString path = qEnvironmentVariable("VELMO_CRASH_WRITE_PATH");
        // Being a slot, this also comes up in an ordinary run of the class, where the variable is
        // not set.
        if (path.isEmpty())
            QSKIP("runs only as the child of atomicWriteSurvivesACrashMidWrite");
        // QSaveFile writes to a temporary file and renames it over the target on commit, so a
        // process killed before that leaves the target as it was.
        QSaveFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"new\" : ");
        // Hands the half document to the system before the kill; otherwise it could still sit in
        // the process's buffer and the crash would not be in the middle of a write.
        file.flush();
        // The crash, before commit: killed, as nothing in the process (a sanitizer's report
        // of an abort among them) can take it for its own.
        std::raise(SIGKILL);
    }

    void writeFailureIsReported() {
        QTemporaryDir dir;
        // An ordinary file stands where the path needs a directory, so the write fails even for a
        // user whom permissions would not stop.
        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY_THROWS_EXCEPTION(PlatformError, json::writeFileAtomic(dir.filePath("file/inside.json"), "{}"));
    }

    void strictReading_data() {
        QTest::addColumn<QByteArray>("doc");
        QTest::addColumn<bool>("ok");
        QTest::newRow("complete") << QByteArray(R"({"id":"a","n":2,"at":"2026-01-05T09:00:00Z"})") << true;
        QTest::newRow("fractions accepted") << QByteArray(R"({"id":"a","n":2,"at":"2026-01-05T09:00:00.250Z"})") << true;
        // 18:00 at +09:00 is 09:00 UTC, the same moment as in the other accepted rows, so one
        // expected date serves them all.
        QTest::newRow("offset accepted") << QByteArray(R"({"id":"a","n":2,"at":"2026-01-05T18:00:00+09:00"})") << true;
        QTest::newRow("missing id") << QByteArray(R"({"n":2,"at":"2026-01-05T09:00:00Z"})") << false;
        QTest::newRow("null id") << QByteArray(R"({"id":null,"n":2,"at":"2026-01-05T09:00:00Z"})") << false;
        QTest::newRow("id wrong type") << QByteArray(R"({"id":1,"n":2,"at":"2026-01-05T09:00:00Z"})") << false;
        QTest::newRow("n with fraction") << QByteArray(R"({"id":"a","n":2.5,"at":"2026-01-05T09:00:00Z"})") << false;
        // Without a zone the text does not fix a moment in time, so it is refused rather than read
        // as local time.
        QTest::newRow("date without zone") << QByteArray(R"({"id":"a","n":2,"at":"2026-01-05T09:00:00"})") << false;
        QTest::newRow("not json") << QByteArray("{\"id\":") << false;
        // Written with escapes because a raw string would keep \xff as four characters. The byte
        // 0xFF does not occur in valid UTF-8.
        QTest::newRow("invalid utf-8") << QByteArray("{\"id\":\"\xff\",\"n\":2,\"at\":\"2026-01-05T09:00:00Z\"}") << false;
    }
    void strictReading() {
        QFETCH(QByteArray, doc);
        QFETCH(bool, ok);
        // Becomes true only after all three members were read. Only JsonError is caught, so any
        // other exception fails the test instead of passing as a refusal. Comparing whole seconds
        // lets the .250 row match.
        bool read = false;
        try {
            QJsonObject o = json::parseObject(doc);
            json::requireString(o, "id");
            json::requireInt(o, "n");
            QCOMPARE(json::requireDate(o, "at").toSecsSinceEpoch(), QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC).toSecsSinceEpoch());
            read = true;
        } catch (const json::JsonError&) {
        }
        QCOMPARE(read, ok);
    }

    void optionalMembers() {
        QJsonObject o = json::parseObject(R"({"a":null,"b":"x","c":3})");
        QCOMPARE(json::optString(o, "a"), std::nullopt);
        QCOMPARE(json::optString(o, "missing"), std::nullopt);
        QCOMPARE(json::optString(o, "b"), std::optional<QString>("x"));
        // Null and absent both count as not given, but a value of the wrong type is an error even
        // for an optional member.
        QVERIFY_THROWS_EXCEPTION(json::JsonError, json::optString(o, "c"));
    }

    void encodingIsSortedIndentedAndOmitsNothingPresent() {
        QJsonObject inner{{"z", 1}, {"a", QJsonArray{}}};
        // The members are given out of order to show the sorting. The expected text also fixes
        // that 2.0 is written as 2, that the slash is not escaped and that an empty array stays on
        // one line.
        QJsonObject o{{"b", 2.0}, {"a", "x/y"}, {"c", 0.1}, {"inner", inner}, {"t", true}};
        QCOMPARE(json::encode(o), QByteArray("{\n  \"a\" : \"x/y\",\n  \"b\" : 2,\n  \"c\" : 0.1,\n"
                                             "  \"inner\" : {\n    \"a\" : [],\n    \"z\" : 1\n  },\n  \"t\" : true\n}"));
        QCOMPARE(json::encodeCompact(o), QByteArray(R"({"a":"x/y","b":2,"c":0.1,"inner":{"a":[],"z":1},"t":true})"));
        std::optional<QString> none;
        QJsonObject w;
        json::putOptional(w, "gone", none);
        QVERIFY(w.isEmpty());
    }

    void dateFormatHasWholeSecondsInUtc() {
        // 18:30:05.789 at nine hours east is 09:30:05 UTC; the 789 milliseconds are dropped, not
        // rounded up to 06.
        QDateTime d(QDate(2026, 3, 1), QTime(18, 30, 5, 789), Qt::OffsetFromUTC, 9 * 3600);
        QCOMPARE(json::formatDate(d), QString("2026-03-01T09:30:05Z"));
    }

    void displayPathUsesTilde() {
        // The home directory at the front becomes a tilde, while a path outside it, as in the next
        // check, comes back unchanged.
        QCOMPARE(Paths::display(Paths::home() + "/.local/state/velmo/engine.log"), QString("~/.local/state/velmo/engine.log"));
        QCOMPARE(Paths::display("/var/log/x"), QString("/var/log/x"));
        // Only the endings are compared, since what comes before them depends on the machine and
        // user running the test.
        QVERIFY(Paths::dataRoot().endsWith("/Velmo"));
        QVERIFY(Paths::stateDir().endsWith("/velmo"));
    }
};

VELMO_TEST_CLASS(StoreTest)
#include "StoreTest.moc"
