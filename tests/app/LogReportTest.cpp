/*
 * Checks how a problem report is made from a folder of logs: which lines are cut, which files get
 * in, how the archive is named and who may read it. The filter is tried on short strings and on a
 * real engine's log. The archive tests plant files in a temporary folder, call LogReport::make
 * with a fixed time and that folder, and mostly read the result back through libzip. The expected
 * names depend on the time zone pinned in initTestCase, which turns 07:37 UTC into the stamp 1637.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <ctime>
#include <map>
#include <sys/stat.h>
#include <zip.h>

#include "app/LogReport.h"
#include "engine/link/EngineLaunch.h"
#include "engine/link/EngineProcess.h"
#include "platform/Clock.h"
#include "support/FileMode.h"
#include "support/TaskTestUtil.h"
#include "platform/PlatformError.h"
#include "support/HostileFile.h"
#include "support/LogWatch.h"
#include "support/PlantedFile.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// Every entry of an archive with its bytes ("" for folders).
std::map<QString, QByteArray> readArchive(const QString& path) {
    std::map<QString, QByteArray> entries;
    int error = 0;
    // ZIP_CHECKCONS makes libzip refuse an archive whose headers disagree, and not only one it
    // cannot open. Either way the caller gets an empty map, which its checks on the entries then
    // reject.
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!zip)
        return entries;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_index(zip, i, 0, &st);
        // The buffer takes the size the archive states for the entry. A folder has size 0, which
        // gives the empty value the tests expect for it.
        QByteArray bytes(static_cast<qsizetype>(st.size), '\0');
        if (zip_file_t* f = zip_fopen_index(zip, i, 0)) {
            zip_fread(f, bytes.data(), st.size);
            zip_fclose(f);
        }
        entries[QString::fromUtf8(st.name)] = bytes;
    }
    zip_close(zip);
    return entries;
}

// WriteOnly truncates, so writing to the same path again replaces the content. The bytes are on
// disk when the function returns, as the destructor of f flushes and closes the file.
void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

class LogReportTest : public QObject {
    Q_OBJECT
    QByteArray savedTz;

    // A UTC time on one fixed day. In the pinned zone it is nine hours later, so anything from
    // 15:00 on falls on the next date.
    static QDateTime at(int h, int m, int s) { return QDateTime(QDate(2026, 3, 9), QTime(h, m, s), Qt::UTC); }

private slots:
    void initTestCase() {
        // The stamp is in the user's time zone: pin one without daylight saving.
        savedTz = qgetenv("TZ");
        // In a POSIX TZ string the sign is reversed: KST-9 is nine hours ahead of UTC. The C
        // library takes up the new value with tzset.
        qputenv("TZ", "KST-9");
        ::tzset();
    }
    void cleanupTestCase() {
        // qgetenv gives a null array for a variable that is not set and an empty one for a
        // variable set to nothing, so the environment is put back exactly as it was.
        if (savedTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", savedTz);
        ::tzset();
    }

    void filter_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("engine prefixes dropped")
            << "a\n[heard] 안녕하세요\n[ask] 배포는?\n[answer] 금요일\nb\n" << "a\nb\n";
        // An engine prefix counts only at the start of a line or right behind a time stamp, and
        // only in lower case. This row and the next hold lines that miss by one detail and must
        // stay.
        QTest::newRow("prefix after a space kept") << " [heard] x\n" << " [heard] x\n";
        QTest::newRow("prefix in other case kept") << "[Heard] x\n[ASK] y\n" << "[Heard] x\n[ASK] y\n";
        QTest::newRow("app markers anywhere dropped")
            << "2026-01-05T09:00:00Z debug: ask 배포 언제?\n2026-01-05T09:00:00Z debug: search x\n"
               "2026-01-05T09:00:00Z debug: slack #c|a|t\nkeep\n"
            << "keep\n";
        // The marker ends with a space. "debug: asking" has other letters there and "debug: ask"
        // has nothing, so both lines are kept.
        QTest::newRow("marker without its space kept") << "2026-01-05T09:00:00Z debug: asking\n"
                                                       << "2026-01-05T09:00:00Z debug: asking\n";
        QTest::newRow("bare debug word kept") << "2026-01-05T09:00:00Z debug: ask\n" << "2026-01-05T09:00:00Z debug: ask\n";
        QTest::newRow("carriage return") << "[heard] secret\r\nkept\r\n" << "kept\r\n";
        QTest::newRow("two lines with trailing feed") << "one\ntwo\n" << "one\ntwo\n";
        // A dropped line takes one line feed with it: here the feed between the two lines goes
        // too, leaving "one" without an end of line. Where the input ends in a feed, the output
        // does as well.
        QTest::newRow("no trailing feed") << "one\n[ask] q" << "one";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("prefixes behind a time stamp dropped")
            << "2026-01-05T09:00:00Z [heard] 안녕하세요\n2026-01-05T09:00:00.123Z [ask] q\n"
               "2026-01-05 09:00:00+09:00 [answer] a\nkeep\n"
            << "keep\n";
        // The first two lines quote what was said or asked and go. The third reports the same kind
        // of result without the quoted text, so it stays.
        QTest::newRow("the engine's own text lines dropped")
            << "2026-01-05T09:00:00.001Z heard s1/u2 (mic v1): fired true p 0.90 end 0.00 \"배포 언제?\"\n"
               "2026-01-05T09:00:00.002Z ask \"배포 언제?\": 2 cards, best 0.81\n"
               "2026-01-05T09:00:00.003Z ask: 2 cards, best 0.81\n"
            << "2026-01-05T09:00:00.003Z ask: 2 cards, best 0.81\n";
        // Two spaces follow the stamp, so the prefix is not right behind it and the line is kept.
        QTest::newRow("a stamp alone is no prefix") << "2026-01-05T09:00:00Z  [heard] x\n"
                                                    << "2026-01-05T09:00:00Z  [heard] x\n";
    }
    void filter() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(LogReport::filtered(input), expected);
    }

    // The real engine, logging what it hears and is asked: none of it survives the filter.
    void filterOnARealEngineLog() {
        if (!QFileInfo(VELMO_BIN_DIR "/velmo-engine").isExecutable())
            QSKIP("velmo-engine is not built");
        QTemporaryDir root;
        qputenv("VELMO_ENGINE_BIN", VELMO_BIN_DIR "/velmo-engine");
        qputenv("VELMO_ROOT", root.filePath("root").toUtf8());
        qputenv("VELMO_AI_PROXY_URL", "http://127.0.0.1:9");
        qputenv("VELMO_LOG_TEXT", "1");
        const QString question = QStringLiteral("우리 배포 비밀번호가 뭐였죠");
        {
            // The clock is declared before the engine that points to it, so it is destroyed after
            // it. The block ends the engine before its log is read.
            VirtualClock clock;
            EngineProcess engine(&clock);
            engine.start();
            // A failed start ends the wait as well, so the next check reports the engine's own
            // message at once, not after the full 30 seconds.
            QVERIFY(test::waitUntil([&] { return engine.isReady() || engine.state().isFailed(); }, 30000));
            QVERIFY2(engine.isReady(), qPrintable(engine.state().message));
            test::runTask(engine.client()->ask(question, {}, false));
            engine.stop();
        }
        qunsetenv("VELMO_LOG_TEXT");
        QFile log(EngineLaunch::logPath());
        // The last line may reach the file a little after stop() returns, so each try closes the
        // log and reads it afresh. The try that succeeds leaves the file open and read to its end,
        // hence the seek(0) below.
        QVERIFY(test::waitUntil([&] {
            log.close();
            return log.open(QIODevice::ReadOnly) && log.readAll().contains("engine stopped");
        }));
        log.seek(0);
        const QString text = QString::fromUtf8(log.readAll());
        // Without this check the test would also pass if the engine had logged no text at all.
        QVERIFY2(text.contains(question), "the engine did not log the question: nothing to filter");
        const QString filtered = LogReport::filtered(text);
        QVERIFY(!filtered.contains(question));
        // Ordinary lines must come through, or a filter that dropped everything would pass too.
        QVERIFY(filtered.contains("engine stopped"));
        QVERIFY(filtered.contains("engine listening on 127.0.0.1:"));
    }

    void nameStampsTheMinuteInTheUsersZone() {
        // 07:37:10 UTC is 16:37:10 in the pinned zone, and the seconds are left out. In the second
        // case 15:05 plus nine hours is 00:05, so the date moves on to the 10th.
        QCOMPARE(LogReport::reportName(at(7, 37, 10)), QString("Velmo-logs-20260309-1637"));
        QCOMPARE(LogReport::reportName(at(15, 5, 0)), QString("Velmo-logs-20260310-0005"));
    }

    void archiveHoldsTheFilteredLogsInOneFolder() {
        QTemporaryDir logs;
        write(logs.filePath("app.log"), "2026-03-09T07:00:00Z launch\n2026-03-09T07:00:01Z debug: ask 비밀 질문\n");
        write(logs.filePath("engine.log"), "[heard] 회의 내용\nready\n");
        // The byte 0xff is never valid UTF-8. It is expected back as the replacement character,
        // bytes ef bf bd, with the rest of the line intact.
        write(logs.filePath("engine.log.1"), "bad \xff utf8\n");
        write(logs.filePath("engine.log.5"), "first crash\n");  // the oldest generation kept
        write(logs.filePath("engine.log.6"), "not taken\n");
        write(logs.filePath("other.log"), "not taken\n");
        const QString archive = LogReport::make(at(7, 37, 10), logs.path());
        QCOMPARE(archive, logs.filePath("reports/Velmo-logs-20260309-1637.zip"));
        const auto entries = readArchive(archive);
        std::map<QString, QByteArray> expected{
            {"Velmo-logs-20260309-1637/", ""},
            {"Velmo-logs-20260309-1637/app.log", "2026-03-09T07:00:00Z launch\n"},
            {"Velmo-logs-20260309-1637/engine.log", "ready\n"},
            {"Velmo-logs-20260309-1637/engine.log.1", "bad \xef\xbf\xbd utf8\n"},
            {"Velmo-logs-20260309-1637/engine.log.5", "first crash\n"},
        };
        // The loop below only looks up the names it expects; comparing the sizes first is what
        // catches an extra entry such as engine.log.6 or other.log.
        QCOMPARE(entries.size(), expected.size());
        for (const auto& [name, bytes] : expected) {
            QVERIFY2(entries.count(name), qPrintable(name));
            QCOMPARE(entries.at(name), bytes);
        }
        // The logs themselves are untouched.
        QFile app(logs.filePath("app.log"));
        QVERIFY(app.open(QIODevice::ReadOnly));
        QVERIFY(app.readAll().contains("비밀 질문"));
    }

    // Whatever the umask, the report, its folder and the entries it unpacks into are the
    // user's alone.
    void theReportIsForTheUserAlone() {
        QTemporaryDir logs;
        write(logs.filePath("app.log"), "2026-03-09T07:00:00Z launch\n");
        // With a umask of 0 the system takes no permission bits away, so the modes checked below
        // can only come from the report's own code. The umask belongs to the whole process, so it
        // is put back on the throwing path too.
        const mode_t before = ::umask(0);
        QString archive;
        try {
            archive = LogReport::make(at(7, 37, 10), logs.path());
        } catch (...) {
            ::umask(before);
            throw;
        }
        ::umask(before);
        QCOMPARE(test::fileMode(logs.filePath("reports")), 0700);
        QCOMPARE(test::fileMode(archive), 0600);
        int error = 0;
        zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
        QVERIFY(zip);
        std::map<QString, zip_uint32_t> modes;
        for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
            zip_uint8_t system = 0;
            zip_uint32_t attributes = 0;
            QCOMPARE(zip_file_get_external_attributes(zip, zip_uint64_t(i), 0, &system, &attributes), 0);
            QCOMPARE(int(system), int(ZIP_OPSYS_UNIX));
            // For entries made on Unix the upper 16 bits of the attributes hold the file's mode,
            // type and permissions together. That is why the system is checked first and the
            // expected values include S_IFDIR and S_IFREG.
            modes[QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), 0))] = attributes >> 16;
        }
        zip_close(zip);
        const std::map<QString, zip_uint32_t> expected{{"Velmo-logs-20260309-1637/", S_IFDIR | 0700},
                                                      {"Velmo-logs-20260309-1637/app.log", S_IFREG | 0600}};
        QCOMPARE(modes, expected);
    }

    void onlyTheLogsThatExist_data() {
        QTest::addColumn<QStringList>("present");
        QTest::newRow("app.log alone") << QStringList{"app.log"};
        QTest::newRow("none") << QStringList{};
    }
    void onlyTheLogsThatExist() {
        QFETCH(QStringList, present);
        QTemporaryDir logs;
        for (const QString& name : present)
            write(logs.filePath(name), "line\n");
        const auto entries = readArchive(LogReport::make(at(7, 37, 0), logs.path()));
        // The folder has an entry of its own, hence the 1: a report without any log is still a
        // valid archive, with that single entry.
        QCOMPARE(int(entries.size()), 1 + present.size());
        QVERIFY(entries.count("Velmo-logs-20260309-1637/"));
        for (const QString& name : present)
            QVERIFY(entries.count("Velmo-logs-20260309-1637/" + name));
    }

    // A FIFO or device in a log's place is left out (a plain read would hang or never
    // end), and of a huge log only its end is taken.
    void specialLogFiles_data() {
        QTest::addColumn<QString>("kind");
        for (const QString& kind : test::HostileFile::kinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    void specialLogFiles() {
        QFETCH(QString, kind);
        QTemporaryDir logs;
        write(logs.filePath("app.log"), "line\n");
        QVERIFY(test::HostileFile::plant(kind, logs.filePath("engine.log")));
        // Made before the report, so that it is already watching when the line about a skipped log
        // is written.
        test::LogWatch log;
        const auto entries = readArchive(LogReport::make(at(7, 37, 0), logs.path()));
        QVERIFY(entries.count("Velmo-logs-20260309-1637/app.log"));
        if (kind == "huge sparse file") {
            // Its end holds no whole line: nothing of it is taken, and the report is made.
            QVERIFY(entries.count("Velmo-logs-20260309-1637/engine.log"));
            // The entry is there but empty, unlike the other kinds, where the archive has no
            // engine.log at all.
            QCOMPARE(entries.at("Velmo-logs-20260309-1637/engine.log"), QByteArray());
        } else {
            QCOMPARE(int(entries.size()), 2);
            QCOMPARE(log.count("problem report: engine.log skipped (not a regular file)"), 1);
        }
    }

    // The logs are Velmo's own: a link in a log's place (to a file outside Velmo's
    // folders, to a folder) puts nothing of what it points at into a report the user
    // sends, nor does a FIFO hang it. A regular file in the same place is taken.
    void aLinkInALogsPlaceIsLeftOut_data() {
        test::PlantedFile::rows();
    }
    void aLinkInALogsPlaceIsLeftOut() {
        QFETCH(QString, kind);
        QTemporaryDir logs;
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath("private.txt");
        // The line has no prefix or marker that the filter drops. If its words are missing from
        // the report, the file was not read; the regular row proves that they would otherwise get
        // through.
        write(outside, "2026-03-09T07:30:00Z info private words of another program\n");
        write(logs.filePath("app.log"), "line\n");
        QVERIFY(test::PlantedFile::plant(kind, logs.filePath("engine.log"), outside));
        test::LogWatch log;
        const auto entries = readArchive(LogReport::make(at(7, 37, 0), logs.path()));
        QVERIFY(entries.count("Velmo-logs-20260309-1637/app.log"));
        const bool regular = kind == test::PlantedFile::regular;
        QCOMPARE(bool(entries.count("Velmo-logs-20260309-1637/engine.log")), regular);
        // Every entry is searched, not just engine.log, so the words may not turn up under another
        // name either.
        for (const auto& [name, bytes] : entries)
            QVERIFY2(regular || !bytes.contains("private words"), qPrintable(name));
        if (regular)
            QVERIFY(entries.at("Velmo-logs-20260309-1637/engine.log").contains("private words"));
        else
            QCOMPARE(log.count("problem report: engine.log skipped (not a regular file)"), 1);
    }

    void sameMinuteReplacesTheEarlierReport() {
        QTemporaryDir logs;
        write(logs.filePath("app.log"), "first\n");
        const QString a = LogReport::make(at(7, 37, 10), logs.path());
        write(logs.filePath("app.log"), "second\n");
        // Forty seconds later but in the same minute, so the name is the same. One file in the
        // folder at the end also means that no temporary file was left beside it.
        const QString b = LogReport::make(at(7, 37, 50), logs.path());
        QCOMPARE(a, b);
        QCOMPARE(readArchive(b).at("Velmo-logs-20260309-1637/app.log"), QByteArray("second\n"));
        QCOMPARE(QDir(logs.filePath("reports")).entryList(QDir::Files).size(), 1);
    }

    void failuresThrowAndLeaveNothingBehind() {
        QTemporaryDir logs;
        write(logs.filePath("app.log"), "x\n");
        // A file where the reports folder belongs: the folder cannot be made.
        write(logs.filePath("reports"), "");
        QVERIFY_THROWS_EXCEPTION(PlatformError, LogReport::make(at(7, 37, 0), logs.path()));
        QFile::remove(logs.filePath("reports"));

        // A folder where the archive belongs: the archive cannot be written.
        QVERIFY(QDir().mkpath(logs.filePath("reports/Velmo-logs-20260309-1637.zip/inside")));
        try {
            LogReport::make(at(7, 37, 0), logs.path());
            QFAIL("no error");
        } catch (const PlatformError& e) {
            QCOMPARE(e.code, 512);
        }
        // Hidden files are listed too, so a leftover temporary file would be found under either
        // kind of name. The folder planted in the archive's place does not count, as QDir::Files
        // leaves folders out.
        QCOMPARE(QDir(logs.filePath("reports")).entryList(QDir::Files | QDir::Hidden).size(), 0);
    }
};

// The class with Q_OBJECT is declared in this .cpp file, so the code moc generates for it has to
// be included here, after the class.
VELMO_TEST_CLASS(LogReportTest)
#include "LogReportTest.moc"
