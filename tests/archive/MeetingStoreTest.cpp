#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "ArchiveTestUtil.h"
#include "archive/store/MeetingStore.h"
#include "platform/PlatformError.h"
#include "support/FileMode.h"
#include "support/HostileFile.h"
#include "support/PlantedFile.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

class MeetingStoreTest : public QObject {
    Q_OBJECT
private slots:
    void missingFolderIsAnEmptyArchive() {
        QTemporaryDir tmp;
        MeetingStore store(tmp.filePath("a/b/meetings"));
        QVERIFY(store.loadAll().isEmpty());
        store.deleteAll();
        store.deleteOrphanAudio(180, QDateTime::currentDateTimeUtc());
        store.write(meeting("20260101-090000", utc(2026, 1, 1, 9)));
        QVERIFY(QFile::exists(tmp.filePath("a/b/meetings/20260101-090000.json")));
    }

    void unreadableFilesAreSkippedLoggedAndLeftAlone() {
        QTemporaryDir tmp;
        MeetingStore store(tmp.path());
        store.write(meeting("20260101-090000", utc(2026, 1, 1, 9)));
        QFile::copy(store.jsonPath("20260101-090000"), tmp.filePath("c.JSON"));
        writeFile(tmp.filePath("b.json"), "");
        writeFile(tmp.filePath("notes.txt"), "hello");
        QJsonObject noTitleEdited = meeting("20260101-100000", utc(2026, 1, 1, 10)).toJson();
        noTitleEdited.remove("titleEdited");
        const QByteArray broken = QJsonDocument(noTitleEdited).toJson();
        writeFile(tmp.filePath("20260101-100000.json"), broken);

        LogWatch log;
        const QList<SavedMeeting> all = store.loadAll();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().id, QString("20260101-090000"));
        QCOMPARE(log.count("meeting file skipped: b.json"), 1);
        QCOMPARE(log.count("meeting file skipped: 20260101-100000.json"), 1);
        QCOMPARE(log.count("meeting file skipped: "), 2);
        // Each line says why.
        QVERIFY(log.lines.contains("meeting file skipped: 20260101-100000.json (missing member \"titleEdited\")"));
        for (const QString& l : log.lines)
            QVERIFY2(l.endsWith(')') && l.contains(" ("), qPrintable(l));
        // Set aside means untouched: the broken record is still there, byte for byte.
        QCOMPARE(readFile(tmp.filePath("20260101-100000.json")), broken);
    }

    void idsThatAreNoFileNamesAreRefused() {
        QTemporaryDir tmp;
        MeetingStore store(tmp.filePath("meetings"));
        QDir().mkpath(tmp.filePath("meetings"));
        QJsonObject evil = meeting("20260101-090000", utc(2026, 1, 1, 9)).toJson();
        evil.insert("id", "../escape");
        writeFile(tmp.filePath("meetings/x.json"), QJsonDocument(evil).toJson());
        writeFile(tmp.filePath("escape.json"), "keep me");
        LogWatch log;
        QVERIFY(store.loadAll().isEmpty());
        QCOMPARE(log.count("meeting file skipped: x.json (not a meeting identifier: ../escape)"), 1);
        SavedMeeting m = meeting("../escape", utc(2026, 1, 1, 9));
        QVERIFY_THROWS_EXCEPTION(PlatformError, store.write(m));
        QVERIFY_THROWS_EXCEPTION(PlatformError, store.deleteMeeting("../escape"));
        QCOMPARE(readFile(tmp.filePath("escape.json")), QByteArray("keep me"));
    }

    void loadsNewestFirst() {
        QTemporaryDir tmp;
        MeetingStore store(tmp.path());
        store.write(meeting("20260101-090000", utc(2026, 1, 1, 9)));
        store.write(meeting("20260101-110000", utc(2026, 1, 1, 11)));
        store.write(meeting("20260101-100000", utc(2026, 1, 1, 10)));
        const QList<SavedMeeting> all = store.loadAll();
        QCOMPARE(all.size(), 3);
        QCOMPARE(all.at(0).id, QString("20260101-110000"));
        QCOMPARE(all.at(1).id, QString("20260101-100000"));
        QCOMPARE(all.at(2).id, QString("20260101-090000"));
    }

    // Which files of the folder become meetings. A file is accepted only under the name of
    // the meeting it holds: a copy would be listed twice and written over the original.
    void acceptance_data() {
        const QString id = "20260101-090000";
        const QByteArray valid = meeting(id, utc(2026, 1, 1, 9)).encode();
        QJsonObject future = meeting(id, utc(2026, 1, 1, 9)).toJson();
        future.insert("version", 2);
        future.insert("sharedWith", QJsonArray{"someone"});
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<QByteArray>>("contents");
        QTest::addColumn<QStringList>("loaded");
        QTest::addColumn<QString>("logged");
        QTest::newRow("copy with the same id")
            << QStringList{id + ".json", id + " copy.json"} << QList<QByteArray>{valid, valid} << QStringList{id}
            << "meeting file skipped: " + id + " copy.json (it holds meeting " + id + ", which belongs in " + id + ".json)";
        QTest::newRow("another file's id") << QStringList{"x.json"} << QList<QByteArray>{valid} << QStringList{}
                                           << "meeting file skipped: x.json (it holds meeting " + id;
        QTest::newRow("byte-order mark") << QStringList{id + ".json"} << QList<QByteArray>{"\xEF\xBB\xBF" + valid}
                                         << QStringList{id} << QString();
        QTest::newRow("newer version") << QStringList{id + ".json"}
                                       << QList<QByteArray>{QJsonDocument(future).toJson()} << QStringList{id}
                                       << "meeting file read-only: " + id + ".json (version 2";
        QTest::newRow("empty file gives its reason") << QStringList{id + ".json"} << QList<QByteArray>{""}
                                                     << QStringList{} << "meeting file skipped: " + id + ".json (invalid JSON";
    }
    void acceptance() {
        QFETCH(QStringList, names);
        QFETCH(QList<QByteArray>, contents);
        QFETCH(QStringList, loaded);
        QFETCH(QString, logged);
        QTemporaryDir tmp;
        MeetingStore store(tmp.path());
        for (qsizetype i = 0; i < names.size(); ++i)
            writeFile(tmp.filePath(names.at(i)), contents.at(i));
        LogWatch log;
        QStringList ids;
        for (const SavedMeeting& m : store.loadAll())
            ids.append(m.id);
        QCOMPARE(ids, loaded);
        if (!logged.isEmpty())
            QVERIFY2(log.count(logged) == 1, qPrintable(log.lines.join('\n')));
        // Loading changes no file.
        for (qsizetype i = 0; i < names.size(); ++i)
            QCOMPARE(readFile(tmp.filePath(names.at(i))), contents.at(i));
    }

    void newerRecordsAreNeverRewritten() {
        QTemporaryDir tmp;
        MeetingStore store(tmp.path());
        QJsonObject future = meeting("20260101-090000", utc(2026, 1, 1, 9)).toJson();
        future.insert("version", 3);
        future.insert("reactions", QJsonObject{{"👍", 2}});
        const QByteArray bytes = QJsonDocument(future).toJson();
        writeFile(store.jsonPath("20260101-090000"), bytes);
        SavedMeeting loaded = store.loadAll().value(0);
        QCOMPARE(loaded.version, 3);
        loaded.pinned = true;
        QVERIFY_THROWS_EXCEPTION(PlatformError, store.write(loaded));
        QCOMPARE(readFile(store.jsonPath("20260101-090000")), bytes);
    }

    // What sits under a meeting file's name but is no file Velmo wrote is skipped with a
    // log line naming it: a blocking open would never return, a buffer of the size a
    // sparse file claims would end the launch, and a link would list whatever it points
    // at, a meeting record elsewhere included, as one of Velmo's.
    void specialFilesDoNotHangOrCrashTheLaunch_data() {
        QTest::addColumn<QString>("kind");
        for (const QString& kind : HostileFile::kinds())
            QTest::newRow(qPrintable(kind)) << kind;
        QTest::newRow("folder") << "folder";
        QTest::newRow("link to a meeting outside") << "outside";
    }
    void specialFilesDoNotHangOrCrashTheLaunch() {
        QFETCH(QString, kind);
        QTemporaryDir tmp;
        QTemporaryDir elsewhere;
        MeetingStore store(tmp.path());
        store.write(meeting("20260101-090000", utc(2026, 1, 1, 9)));
        const QString planted = tmp.filePath("20260101-100000.json");
        if (kind == "folder") {
            QVERIFY(QDir().mkpath(planted));
        } else if (kind == "outside") {
            MeetingStore(elsewhere.path()).write(meeting("20260101-100000", utc(2026, 1, 1, 10)));
            QVERIFY(QFile::link(elsewhere.filePath("20260101-100000.json"), planted));
        } else {
            QVERIFY(HostileFile::plant(kind, planted));
        }
        LogWatch log;
        const QList<SavedMeeting> all = store.loadAll();
        QCOMPARE(all.size(), 1);
        const QString reason =
            kind == "folder" || kind == "outside" ? QStringLiteral("not a regular file") : HostileFile::reason(kind);
        QCOMPARE(log.count("meeting file skipped: 20260101-100000.json (" + reason + ")"), 1);
        QVERIFY(QFileInfo::exists(planted) || QFileInfo(planted).isSymLink());  // left as it was
    }

    // A record is written as it is read, in its own place: a link there (to a file or a
    // folder outside) is replaced by the record and what it points at keeps every byte.
    void aRecordIsNeverWrittenThroughALink_data() {
        PlantedFile::rows();
    }
    void aRecordIsNeverWrittenThroughALink() {
        QFETCH(QString, kind);
        QTemporaryDir tmp;
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath("notes.txt");
        writeFile(outside, "the user's own notes\n");
        MeetingStore store(tmp.path());
        const SavedMeeting m = meeting("20260101-100000", utc(2026, 1, 1, 10));
        QVERIFY(PlantedFile::plant(kind, store.jsonPath(m.id), outside));
        store.write(m);
        QVERIFY(!QFileInfo(store.jsonPath(m.id)).isSymLink());
        QCOMPARE(store.loadAll().size(), 1);
        QCOMPARE(readFile(outside), QByteArray("the user's own notes\n"));
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"notes.txt"});
    }

    // Temporary saves left by a process killed inside a write.
    void unfinishedSaves_data() {
        QTest::addColumn<bool>("hasFile");
        QTest::addColumn<int>("temporaryAge");  // seconds before now; the file is 600 s old
        QTest::addColumn<bool>("temporaryValid");
        QTest::addColumn<QString>("result");    // "adopted", "removed" or "left"
        // Whether a writer (another instance saving) holds it, as each writer does until
        // it renames it.
        QTest::addColumn<bool>("held");
        QTest::newRow("newer than the file") << true << 300 << true << "adopted" << false;
        QTest::newRow("newer, no file") << false << 300 << true << "adopted" << false;
        QTest::newRow("older than the file") << true << 900 << true << "removed" << false;
        QTest::newRow("newer but broken") << true << 300 << false << "removed" << false;
        QTest::newRow("still being written") << true << 5 << true << "left" << true;
        QTest::newRow("still being written, for long") << true << 300 << true << "left" << true;
        // The quit that cut it off came right before this launch: settled all the same.
        QTest::newRow("cut off a moment ago") << true << 5 << true << "adopted" << false;
        QTest::newRow("cut off a moment ago, broken") << true << 5 << false << "removed" << false;
    }
    void unfinishedSaves() {
        QFETCH(bool, hasFile);
        QFETCH(int, temporaryAge);
        QFETCH(bool, temporaryValid);
        QFETCH(QString, result);
        QFETCH(bool, held);
        QTemporaryDir tmp;
        MeetingStore store(tmp.path());
        const QString id = "20260101-090000";
        const QDateTime now = QDateTime::currentDateTimeUtc();
        SavedMeeting checkpoint = meeting(id, utc(2026, 1, 1, 9));
        if (hasFile) {
            store.write(checkpoint);
            setModified(store.jsonPath(id), now.addSecs(-600));
        }
        const QByteArray fileBytes = readFile(store.jsonPath(id));
        checkpoint.transcript.append(line("e0:1", utc(2026, 1, 1, 9, 1), "a later line"));
        const QByteArray later = temporaryValid ? checkpoint.encode() : checkpoint.encode().left(40);
        const QString temporary = store.jsonPath(id) + ".Ab12Cd";
        writeFile(temporary, later);
        setModified(temporary, now.addSecs(-temporaryAge));
        const int writer = held ? ::open(QFile::encodeName(temporary).constData(), O_RDONLY | O_CLOEXEC) : -1;
        if (held)
            QCOMPARE(::flock(writer, LOCK_EX | LOCK_NB), 0);
        const auto letGo = qScopeGuard([writer] {
            if (writer >= 0)
                ::close(writer);
        });

        const QList<SavedMeeting> all = store.loadAll();
        if (result == "adopted") {
            QCOMPARE(all.size(), 1);
            QCOMPARE(all.first().transcript.size(), 1);
            QCOMPARE(readFile(store.jsonPath(id)), later);
        } else {
            QCOMPARE(all.size(), hasFile ? 1 : 0);
            QCOMPARE(readFile(store.jsonPath(id)), fileBytes);
        }
        QCOMPARE(QFile::exists(temporary), result == "left");
    }

    void deletingAMeetingTakesItsUnfinishedSaves() {
        QTemporaryDir tmp;
        MeetingStore store(tmp.path());
        const QString id = "20260101-090000";
        store.write(meeting(id, utc(2026, 1, 1, 9)));
        writeFile(store.jsonPath(id) + ".Xy12Zq", "{");
        writeFile(store.jsonPath("20260101-090000-2") + ".Xy12Zq", "{");
        store.deleteMeeting(id);
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList{"20260101-090000-2.json.Xy12Zq"});
    }

    void firstWriteMakesPrivateFolders() {
        QTemporaryDir tmp;
        const mode_t before = ::umask(022);
        MeetingStore(tmp.filePath("Velmo/meetings")).write(meeting("20260101-090000", utc(2026, 1, 1, 9)));
        ::umask(before);
        QCOMPARE(fileMode(tmp.filePath("Velmo")), 0700);
        QCOMPARE(fileMode(tmp.filePath("Velmo/meetings")), 0700);
        QCOMPARE(fileMode(tmp.filePath("Velmo/meetings/20260101-090000.json")), 0600);
    }

    void deletionGoesOnPastMissingFiles() {
        QTemporaryDir tmp;
        MeetingStore store(tmp.path());
        const QString id = "20260101-090000";
        store.write(meeting(id, utc(2026, 1, 1, 9)));
        writeFile(tmp.filePath(id + ".part-0001.caf"), "x");
        writeFile(tmp.filePath(id + ".joining.caf"), "x");
        writeFile(tmp.filePath("20260101-090000-2.caf"), "other meeting");
        store.deleteMeeting(id);
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList{"20260101-090000-2.caf"});
        store.deleteMeeting("20260202-020202");  // nothing carries it: no failure
    }

    void deleteAllKeepsOtherFiles() {
        QTemporaryDir tmp;
        MeetingStore store(tmp.path());
        for (const char* name : {"x.json", "x.caf", "x.part-0001.caf", "readme.txt"})
            writeFile(tmp.filePath(name), "x");
        store.deleteAll();
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList{"readme.txt"});
    }

    void orphanAudioGoesOnlyWhenQuiet() {
        QTemporaryDir tmp;
        MeetingStore store(tmp.path());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const char* name : {"a.json", "a.caf", "b.part-0002.caf", "c.caf"}) {
            writeFile(tmp.filePath(name), "x");
            setModified(tmp.filePath(name), now.addSecs(-600));
        }
        setModified(tmp.filePath("c.caf"), now.addSecs(-60));
        store.deleteOrphanAudio(180, now);
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), (QStringList{"a.caf", "a.json", "c.caf"}));
    }

    void expired_data() {
        QTest::addColumn<int>("retention");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("30 days") << int(Retention::days30) << QStringList{"20260129-110000", "20260101-000000", "20251101-000000"};
        QTest::newRow("90 days") << int(Retention::days90) << QStringList{"20251101-000000"};
        QTest::newRow("year") << int(Retention::year) << QStringList{};
        QTest::newRow("forever") << int(Retention::forever) << QStringList{};
    }

    void expired() {
        QFETCH(int, retention);
        QFETCH(QStringList, ids);
        const QDateTime now = utc(2026, 3, 1, 12);
        const QList<SavedMeeting> meetings{
            meeting("20260129-110000", utc(2026, 1, 29, 11), utc(2026, 1, 30, 11, 59, 59)),  // a second too old
            meeting("20260129-120000", utc(2026, 1, 29, 12), utc(2026, 1, 30, 12)),          // exactly 30 days
            meeting("20260101-000000", utc(2026, 1, 1)),                                     // judged by its start
            meeting("20251101-000000", utc(2025, 11, 1), utc(2025, 11, 1, 1)),
        };
        QCOMPARE(MeetingStore::expired(meetings, Retention(retention), now), ids);
    }

    void recentlyChanged() {
        QTemporaryDir tmp;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QVERIFY(!MeetingStore::recentlyChanged(tmp.filePath("none"), 180, now));
        writeFile(tmp.filePath("f"), "x");
        setModified(tmp.filePath("f"), now.addSecs(-60));
        QVERIFY(MeetingStore::recentlyChanged(tmp.filePath("f"), 180, now));
        QVERIFY(!MeetingStore::recentlyChanged(tmp.filePath("f"), 30, now));
        setModified(tmp.filePath("f"), now.addSecs(600));  // later than now
        QVERIFY(MeetingStore::recentlyChanged(tmp.filePath("f"), 30, now));
    }
};

VELMO_TEST_CLASS(MeetingStoreTest)
#include "MeetingStoreTest.moc"
