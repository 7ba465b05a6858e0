#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include "ArchiveTestUtil.h"
#include "archive/store/MeetingStore.h"
#include "platform/PlatformError.h"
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

    void loadsNewestFirstAndByTheIdInside() {
        QTemporaryDir tmp;
        MeetingStore store(tmp.path());
        store.write(meeting("20260101-090000", utc(2026, 1, 1, 9)));
        store.write(meeting("20260101-110000", utc(2026, 1, 1, 11)));
        store.write(meeting("20260101-100000", utc(2026, 1, 1, 10)));
        QFile::rename(store.jsonPath("20260101-100000"), tmp.filePath("x.json"));
        const QList<SavedMeeting> all = store.loadAll();
        QCOMPARE(all.size(), 3);
        QCOMPARE(all.at(0).id, QString("20260101-110000"));
        QCOMPARE(all.at(1).id, QString("20260101-100000"));
        QCOMPARE(all.at(2).id, QString("20260101-090000"));
        store.write(all.at(1));
        QVERIFY(QFile::exists(store.jsonPath("20260101-100000")));
        QVERIFY(QFile::exists(tmp.filePath("x.json")));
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
