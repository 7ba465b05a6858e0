/*
 * Checks, against real files in temporary folders, how the meeting store reads, writes, settles
 * and deletes records. A typical test plants files by hand or through the store, acts on the
 * folder, then compares what loads, what was logged and which bytes or names are left on disk. The
 * refusals matter as much as the successes: a file that is foreign, newer, linked or damaged has
 * to come through unchanged. Tests of files left by a cut-off write run the launch's settling
 * first and load afterwards, because settling decides which bytes stand under a record's name.
 * Data tables feed the tests that repeat one scenario over many cases, and each test builds its
 * own folder, so no state passes from one to the next.
 */
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "ArchiveTestUtil.h"
#include "archive/store/CopyWeighing.h"
#include "archive/store/LaunchSettling.h"
#include "archive/store/MeetingStore.h"
#include "platform/Json.h"
#include "platform/PlatformError.h"
#include "support/FileMode.h"
#include "support/HostileFile.h"
#include "support/PlantedFile.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {
// A file as Velmo makes its own: the user's alone (0600).
void ownFile(const QString& path, const QByteArray& bytes) {
    // The write comes first because a mode can be set only on a file that exists; the two flags
    // then replace the whole mode, dropping whatever the umask had given to group and others.
    writeFile(path, bytes);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

}  // namespace

// Qt Test finds the tests as private slots. A slot whose name ends in _data fills the table for
// the slot of the same name without the ending, which then runs once per row and reads its columns
// with QFETCH by name and exact type.
class MeetingStoreTest : public QObject {
    Q_OBJECT
private slots:
    // The store is given a path whose parents do not exist either. Loading and both kinds of
    // deletion have to treat that as nothing to do, without throwing; only the write that follows
    // has to make the three missing levels.
    void missingFolderIsAnEmptyArchive() {
        QTemporaryDir tmp;
        MeetingStore store(tmp.filePath("a/b/meetings"));
        QVERIFY(store.loadAll().isEmpty());
        store.deleteAll({});
        store.deleteOrphanAudio(180, QDateTime::currentDateTimeUtc());
        store.write(meeting("20260101-090000", utc(2026, 1, 1, 9)));
        QVERIFY(QFile::exists(tmp.filePath("a/b/meetings/20260101-090000.json")));
    }

    // One good record lies among files that must not load. The damaged ones get a log line each,
    // while files that do not end in .json pass without a word.
    void unreadableFilesAreSkippedLoggedAndLeftAlone() {
        QTemporaryDir tmp;
        MeetingStore store(tmp.path());
        store.write(meeting("20260101-090000", utc(2026, 1, 1, 9)));
        // The copy holds a readable record, so only its name can keep it out. Its upper-case
        // extension is not taken for a record's, and the total of two log lines below shows it is
        // not reported either.
        QFile::copy(store.jsonPath("20260101-090000"), tmp.filePath("c.JSON"));
        writeFile(tmp.filePath("b.json"), "");
        writeFile(tmp.filePath("notes.txt"), "hello");
        // Still valid JSON with a valid id, but one member short: a record is refused whole, not
        // filled in with a default for what it lacks.
        QJsonObject noTitleEdited = meeting("20260101-100000", utc(2026, 1, 1, 10)).toJson();
        noTitleEdited.remove("titleEdited");
        const QByteArray broken = QJsonDocument(noTitleEdited).toJson();
        writeFile(tmp.filePath("20260101-100000.json"), broken);

        LogWatch log;
        const QList<SavedMeeting> all = store.loadAll();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().id, QString("20260101-090000"));
        QCOMPARE(log.countStarting("meeting file skipped: b.json"), 1);
        QCOMPARE(log.countStarting("meeting file skipped: 20260101-100000.json"), 1);
        // Counts by the bare prefix, so a line about c.JSON or notes.txt would raise it above 2
        // and fail the test.
        QCOMPARE(log.countStarting("meeting file skipped: "), 2);
        // Each line says why.
        QVERIFY(log.lines().contains("meeting file skipped: 20260101-100000.json (missing member \"titleEdited\")"));
        for (const QString& l : log.lines())
            QVERIFY2(l.endsWith(')') && l.contains(" ("), qPrintable(l));
        // Set aside means untouched: the broken record is still there, byte for byte.
        QCOMPARE(readFile(tmp.filePath("20260101-100000.json")), broken);
    }

    // An id becomes part of a path, so one with a separator in it could reach outside the folder.
    // The id is checked on all three ways in: read from a file, handed to write, and handed to
    // deleteMeeting.
    void idsThatAreNoFileNamesAreRefused() {
        QTemporaryDir tmp;
        MeetingStore store(tmp.filePath("meetings"));
        QDir().mkpath(tmp.filePath("meetings"));
        QJsonObject evil = meeting("20260101-090000", utc(2026, 1, 1, 9)).toJson();
        evil.insert("id", "../escape");
        writeFile(tmp.filePath("meetings/x.json"), QJsonDocument(evil).toJson());
        // This is exactly where "../escape" plus ".json" leads from the meetings folder, so a
        // write or a deletion that followed the id would change or remove these bytes.
        writeFile(tmp.filePath("escape.json"), "keep me");
        LogWatch log;
        QVERIFY(store.loadAll().isEmpty());
        QCOMPARE(log.countStarting("meeting file skipped: x.json (not a meeting identifier: ../escape)"), 1);
        SavedMeeting m = meeting("../escape", utc(2026, 1, 1, 9));
        QVERIFY_THROWS_EXCEPTION(PlatformError, store.write(m));
        QVERIFY_THROWS_EXCEPTION(PlatformError, store.deleteMeeting("../escape"));
        QCOMPARE(readFile(tmp.filePath("escape.json")), QByteArray("keep me"));
    }

    // Written in the order 9, 11, 10 o'clock, so neither the order of writing nor its reverse
    // gives the expected 11, 10, 9.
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
        // In each row, names and contents run in parallel: contents[i] is written under names[i].
        // The logged column is the beginning of a line expected exactly once; left empty, the log
        // is not looked at.
        const QString id = "20260101-090000";
        const QByteArray valid = meeting(id, utc(2026, 1, 1, 9)).encode();
        // A record from a later format: a higher version and a member this one does not know. It
        // still has to be listed, with a log line saying that it is read-only.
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
        // The three bytes are the UTF-8 byte-order mark, which some editors put at the start of a
        // file. The record behind it has to load, and the mark has to be there still afterwards.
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
        // Made after the files are planted, so that the lines counted are those of the load.
        LogWatch log;
        QStringList ids;
        for (const SavedMeeting& m : store.loadAll())
            ids.append(m.id);
        QCOMPARE(ids, loaded);
        if (!logged.isEmpty())
            QVERIFY2(log.countStarting(logged) == 1, qPrintable(log.lines().join('\n')));
        // Loading changes no file.
        for (qsizetype i = 0; i < names.size(); ++i)
            QCOMPARE(readFile(tmp.filePath(names.at(i))), contents.at(i));
    }

    // Saving a newer record would drop the members this version does not know, so the store lists
    // it but throws on write. The unknown member here is an object, and the bytes on disk are
    // compared whole.
    void newerRecordsAreNeverRewritten() {
        QTemporaryDir tmp;
        MeetingStore store(tmp.path());
        QJsonObject future = meeting("20260101-090000", utc(2026, 1, 1, 9)).toJson();
        future.insert("version", 3);
        future.insert("reactions", QJsonObject{{"👍", 2}});
        const QByteArray bytes = QJsonDocument(future).toJson();
        writeFile(store.jsonPath("20260101-090000"), bytes);
        // value(0) gives a default meeting when the list is empty, so a failed load shows up as a
        // wrong version in the next check, not as an access past the end.
        SavedMeeting loaded = store.loadAll().value(0);
        QCOMPARE(loaded.version, 3);
        // An ordinary change a user might make, so the refusal below cannot be put down to there
        // being nothing new to save.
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
    // A good record is stored beside the planted entry each time. Exactly one meeting has to load,
    // which shows both that the planted one was refused and that it did not stop the rest of the
    // folder from being read.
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
            // The target is a proper record whose id matches the name of the link, so nothing but
            // its being a link can have it refused.
            MeetingStore(elsewhere.path()).write(meeting("20260101-100000", utc(2026, 1, 1, 10)));
            QVERIFY(QFile::link(elsewhere.filePath("20260101-100000.json"), planted));
        } else {
            QVERIFY(HostileFile::plant(kind, planted));
        }
        LogWatch log;
        const QList<SavedMeeting> all = store.loadAll();
        QCOMPARE(all.size(), 1);
        // Folders and links share one reason in the log; for the other kinds the helper that
        // plants the file also tells the reason to expect.
        const QString reason =
            kind == "folder" || kind == "outside" ? QStringLiteral("not a regular file") : HostileFile::reason(kind);
        QCOMPARE(log.countStarting("meeting file skipped: 20260101-100000.json (" + reason + ")"), 1);
        // QFileInfo::exists follows a link and answers false when its target is missing, so a link
        // left in place has to be asked for separately.
        QVERIFY(QFileInfo::exists(planted) || QFileInfo(planted).isSymLink());  // left as it was
    }

    // A record is written as it is read, in its own place: a link there (to a file or a
    // folder outside) is replaced by the record and what it points at keeps every byte.
    void aRecordIsNeverWrittenThroughALink_data() {
        PlantedFile::rows();
    }
    // Whatever the kind plants under the record's name, the write has to end with a plain file
    // there that loads as a meeting. Opening the name and writing into it would instead change the
    // file at the other end of the link.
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
        // Listing the outside folder catches what reading notes.txt would miss: a new file made
        // beside it when the planted link leads to the folder.
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"notes.txt"});
    }

    // Temporary saves left by a process killed inside a write: one takes the record's place
    // only when it is a record of that meeting holding a later revision, whatever the
    // files' times say.
    void unfinishedSaves_data() {
        // One row is one folder at launch: the record, if there is one, and a temporary save
        // beside it. Adopted means the save's bytes now stand under the record's name, removed
        // that the save is gone and the record unchanged, left that both are as they were.
        QTest::addColumn<bool>("hasFile");
        QTest::addColumn<int>("fileRevision");       // -1: the record carries none (an earlier version's)
        QTest::addColumn<int>("temporaryRevision");  // -1: none
        QTest::addColumn<QString>("temporaryOf");    // the meeting the temporary save holds
        QTest::addColumn<int>("temporaryAge");       // seconds before now; the file is 600 s old
        QTest::addColumn<bool>("temporaryValid");
        QTest::addColumn<QString>("result");         // "adopted", "removed" or "left"
        // Whether a writer (another instance saving) holds it, as each writer does until
        // it renames it.
        QTest::addColumn<bool>("held");
        const QString same = "20260101-090000";
        const QString other = "20260101-100000";
        QTest::newRow("a later revision") << true << 4 << 5 << same << 300 << true << "adopted" << false;
        // The save is 900 s old and the record 600 s, so by time the record would win; revision 5
        // over 4 decides for the save.
        QTest::newRow("a later revision, older by its time") << true << 4 << 5 << same << 900 << true << "adopted" << false;
        // A record that carries no revision counts as 0, so revision 1 is already later.
        QTest::newRow("over an earlier version's record") << true << -1 << 1 << same << 300 << true << "adopted" << false;
        QTest::newRow("no file") << false << 0 << 5 << same << 300 << true << "adopted" << false;
        QTest::newRow("the same revision, newer by its time") << true << 5 << 5 << same << 300 << true << "removed" << false;
        QTest::newRow("an earlier revision, newer by its time") << true << 5 << 4 << same << 300 << true << "removed" << false;
        // Both count as 0, and equal is not later: the record stays, though the save is the newer
        // by its time.
        QTest::newRow("neither carries one") << true << -1 << -1 << same << 300 << true << "removed" << false;
        QTest::newRow("another meeting's") << true << 4 << 9 << other << 300 << true << "removed" << false;
        // With no record in the way the save still may not take the name, since the file would
        // then hold a meeting other than the one it is named after.
        QTest::newRow("another meeting's, no file") << false << 0 << 9 << other << 300 << true << "removed" << false;
        QTest::newRow("a later revision but broken") << true << 4 << 5 << same << 300 << false << "removed" << false;
        // The lock decides here, not the age: this row and the next differ only in being 5 s and
        // 300 s old, and in both the save stays because a writer holds it.
        QTest::newRow("still being written") << true << 4 << 5 << same << 5 << true << "left" << true;
        QTest::newRow("still being written, for long") << true << 4 << 5 << same << 300 << true << "left" << true;
        // The quit that cut it off came right before this launch: settled all the same.
        QTest::newRow("cut off a moment ago") << true << 4 << 5 << same << 5 << true << "adopted" << false;
        QTest::newRow("cut off a moment ago, broken") << true << 4 << 5 << same << 5 << false << "removed" << false;
    }
    // Builds the folder a row describes, runs the launch's settling once, and then judges by three
    // things: what loads, the bytes under the record's name, and whether the temporary save still
    // exists.
    void unfinishedSaves() {
        QFETCH(bool, hasFile);
        QFETCH(int, fileRevision);
        QFETCH(int, temporaryRevision);
        QFETCH(QString, temporaryOf);
        QFETCH(int, temporaryAge);
        QFETCH(bool, temporaryValid);
        QFETCH(QString, result);
        QFETCH(bool, held);
        QTemporaryDir tmp;
        MeetingStore store(tmp.path());
        const QString id = "20260101-090000";
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // A negative revision leaves the member out of what is inserted, which gives a record such
        // as earlier versions wrote; 0 and above are written as they are.
        auto encoded = [](const SavedMeeting& m, int revision) {
            QJsonObject o = m.toJson();
            if (revision >= 0)
                o.insert("revision", revision);
            return json::encode(o);
        };
        SavedMeeting checkpoint = meeting(id, utc(2026, 1, 1, 9));
        if (hasFile) {
            writeFile(store.jsonPath(id), encoded(checkpoint, fileRevision));
            setModified(store.jsonPath(id), now.addSecs(-600));
        }
        // Taken before settling, as the measure for the rows in which the record must come through
        // unchanged.
        const QByteArray fileBytes = readFile(store.jsonPath(id));
        // The same meeting is reused for the save, under the id the row gives and with one line of
        // transcript more. That line tells the two states apart: an adopted save loads with one
        // line.
        checkpoint.id = temporaryOf;
        checkpoint.transcript.append(line("e0:1", utc(2026, 1, 1, 9, 1), "a later line"));
        const QByteArray whole = encoded(checkpoint, temporaryRevision);
        // A broken save is the first 40 bytes of a whole one, as a write stopped midway would
        // leave it: the JSON never closes, so no meeting can be read from it.
        const QByteArray later = temporaryValid ? whole : whole.left(40);
        // The form a temporary save takes: a leading dot, the record's file name, then
        // ".velmo-save-" and twelve letters and digits.
        const QString temporary = tmp.filePath("." + id + ".json.velmo-save-Ab12Cd34Ef56");
        writeFile(temporary, later);
        QVERIFY(QFile::setPermissions(temporary, QFile::ReadOwner | QFile::WriteOwner));
        setModified(temporary, now.addSecs(-temporaryAge));
        // Plays the other instance. A flock lock belongs to the open file description, so one
        // taken here conflicts with an attempt through a second open even within this same
        // process. Reading access is enough to take it.
        const int writer = held ? ::open(QFile::encodeName(temporary).constData(), O_RDONLY | O_CLOEXEC) : -1;
        if (held)
            QCOMPARE(::flock(writer, LOCK_EX | LOCK_NB), 0);
        // Closing the descriptor releases the lock. The guard does so on every way out, including
        // the early return a failing QCOMPARE makes.
        const auto letGo = qScopeGuard([writer] {
            if (writer >= 0)
                ::close(writer);
        });

        // Settling has to come before loadAll, which would otherwise read the record as it stood
        // before the choice was made.
        LaunchSettling(store, {}, {}, 2).settle({});
        const QList<SavedMeeting> all = store.loadAll();
        if (result == "adopted") {
            QCOMPARE(all.size(), 1);
            QCOMPARE(all.first().transcript.size(), 1);
            // Compared byte for byte: the save becomes the record as it was written, without being
            // decoded and encoded again.
            QCOMPARE(readFile(store.jsonPath(id)), later);
        } else {
            QCOMPARE(all.size(), hasFile ? 1 : 0);
            QCOMPARE(readFile(store.jsonPath(id)), fileBytes);
        }
        // An adopted save is gone from its temporary name as well, so "left" is the only result in
        // which that name still exists.
        QCOMPARE(QFile::exists(temporary), result == "left");
    }

    // The choice between a record and a temporary save of it, by what each holds: a file
    // that holds another meeting's record holds no whole state of this one.
    void settlingByRevision_data() {
        // The same choice as above, made without files: what each copy holds goes in and the fate
        // of the temporary save comes out.
        QTest::addColumn<bool>("recordExists");
        QTest::addColumn<QString>("recordId");       // empty: the record cannot be read
        QTest::addColumn<int>("recordRevision");
        QTest::addColumn<QString>("temporaryId");    // empty: no record of a meeting
        QTest::addColumn<int>("temporaryRevision");
        QTest::addColumn<int>("leftover");
        using L = CopyWeighing::Fate;
        const QString a = "20260101-090000";
        const QString b = "20260101-100000";
        QTest::newRow("later") << true << a << 3 << a << 4 << int(L::takesItsPlace);
        QTest::newRow("same") << true << a << 3 << a << 3 << int(L::removed);
        QTest::newRow("earlier") << true << a << 3 << a << 2 << int(L::removed);
        QTest::newRow("over none carried") << true << a << 0 << a << 1 << int(L::takesItsPlace);
        // A save at revision 0 is enough when there is no record at all: the comparison is needed
        // only where there is something to compare with.
        QTest::newRow("no record") << false << "" << 0 << a << 0 << int(L::takesItsPlace);
        QTest::newRow("another meeting's") << true << a << 0 << b << 7 << int(L::removed);
        QTest::newRow("another meeting's, no record") << false << "" << 0 << b << 7 << int(L::removed);
        QTest::newRow("no record in it") << true << a << 0 << "" << 0 << int(L::removed);
        // A record that exists but holds no readable state is not the same as no record. The save
        // is neither put over it nor thrown away, even at revision 7, because it may be the only
        // whole state left.
        QTest::newRow("the record unreadable") << true << "" << 0 << a << 7 << int(L::left);
        QTest::newRow("the record another meeting's") << true << b << 0 << a << 7 << int(L::left);
    }
    void settlingByRevision() {
        QFETCH(bool, recordExists);
        QFETCH(QString, recordId);
        QFETCH(int, recordRevision);
        QFETCH(QString, temporaryId);
        QFETCH(int, temporaryRevision);
        QFETCH(int, leftover);
        const QString id = "20260101-090000";
        // Reduces a copy to its revision, or to nothing when it does not hold this meeting. An
        // empty id and another meeting's id both become nothing, so the last two rows hand the
        // decision the same input.
        auto held = [&id](const QString& of, int revision) {
            return of == id ? std::optional<qint64>(revision) : std::nullopt;
        };
        QList<CopyWeighing::Copy> copies;
        if (recordExists)
            copies.append({CopyWeighing::Place::record, held(recordId, recordRevision)});
        // Appended last, so that fates.last() is the fate of the temporary save whether or not a
        // record goes before it.
        copies.append({CopyWeighing::Place::recordCut, held(temporaryId, temporaryRevision)});
        QCOMPARE(int(CopyWeighing::decide(copies).fates.last()), leftover);
    }

    // A record's revision as the store reads it: absent is 0 (records earlier versions
    // left); one of another type is no record.
    void revisionsAreReadFromTheRecord() {
        QJsonObject o = meeting("20260101-090000", utc(2026, 1, 1, 9)).toJson();
        QCOMPARE(MeetingStore::heldIn(json::encode(o), true).value_or(MeetingStore::Held{}).revision, 0);
        o.insert("revision", 12);
        const std::optional<MeetingStore::Held> held = MeetingStore::heldIn(json::encode(o), true);
        // Checked before the members are read, since using an empty optional through -> is
        // undefined.
        QVERIFY(held);
        QCOMPARE(held->id, QString("20260101-090000"));
        QCOMPARE(held->revision, 12);
        QCOMPARE(MeetingStore::heldIn(json::encode(o), false).value_or(MeetingStore::Held{}).revision, 12);
        // The same digits as text: no conversion is made, and the result is empty. The fraction
        // and the JSON cut off after a key end the same way.
        o.insert("revision", "12");
        QVERIFY(!MeetingStore::heldIn(json::encode(o), false));
        o.insert("revision", 1.5);
        QVERIFY(!MeetingStore::heldIn(json::encode(o), false));
        QVERIFY(!MeetingStore::heldIn("{\"id\": ", false));
    }

    // The launch's settling leaves every file that is not a temporary save Velmo made: a
    // user's older copy of a record (made with cp, so newer by its time) never replaces
    // it; copies by other names, another account's files of the very form, links and
    // folders stay; Velmo's own cut saves go, or take the record's place when they hold
    // its later state.
    void settlingLeavesEveryFileNotVelmosOwn() {
        QTemporaryDir tmp;
        MeetingStore store(tmp.path());
        const QString a = "20260101-090000";
        const QString b = "20260101-100000";
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Takes the meeting by value, so the title is changed on a copy and ma and mb can be used
        // again for further states.
        auto encoded = [](SavedMeeting m, int revision, const QString& title) {
            m.title = title;
            QJsonObject o = m.toJson();
            o.insert("revision", revision);
            return json::encode(o);
        };
        const SavedMeeting ma = meeting(a, utc(2026, 1, 1, 9));
        const SavedMeeting mb = meeting(b, utc(2026, 1, 1, 10));
        // The record renamed on the page; the user's copy of it from before, made later.
        const QByteArray renamed = encoded(ma, 6, "Renamed on the page");
        writeFile(store.jsonPath(a), renamed);
        setModified(store.jsonPath(a), now.addSecs(-600));
        // Names that people, editors and backup tools give to copies. Each holds revision 5 and is
        // 60 s old against the record's 600 s, so a choice by time would undo the rename.
        const QStringList users{a + ".json.backup", a + ".json.241217", a + ".json.Ab12Cd", a + ".json~"};
        for (const QString& name : users) {
            writeFile(tmp.filePath(name), encoded(ma, 5, "Before the rename"));
            setModified(tmp.filePath(name), now.addSecs(-60));
        }
        // Another account's files of the very form Velmo's take, with later revisions.
        // (Only root can give a file to another account: without it, there are none.)
        QStringList others;
        if (::geteuid() == 0)
            others = QStringList{"." + a + ".json.velmo-save-Ot12He34Rs56", "." + b + ".json.velmo-save-Ot12He34Rs56"};
        for (const QString& name : others) {
            // Revision 50 is later than either record's, so if ownership were not looked at, these
            // would take both places.
            writeFile(tmp.filePath(name), encoded(name.contains(a) ? ma : mb, 50, "Another account's"));
            QVERIFY(QFile::setPermissions(tmp.filePath(name), QFile::ReadOwner | QFile::WriteOwner));
            // Comes after the mode is set, so the files have the name form and the 0600 of Velmo's
            // own saves and differ in the account that owns them.
            QCOMPARE(::chown(QFile::encodeName(tmp.filePath(name)).constData(), 65534, 65534), 0);
        }
        // A link and a folder of the form.
        writeFile(tmp.filePath("elsewhere.txt"), encoded(ma, 60, "Through a link"));
        QVERIFY(QFile::link(tmp.filePath("elsewhere.txt"), tmp.filePath("." + a + ".json.velmo-save-Li12Nk34Li56")));
        // A folder under the name of a save can be neither read as a record nor renamed over one;
        // settling has to pass it by.
        QVERIFY(QDir(tmp.path()).mkdir("." + a + ".json.velmo-save-Fo12Ld34Er56"));
        // Velmo's own: b's later state, cut before its rename; a's earlier one.
        writeFile(store.jsonPath(b), encoded(mb, 2, "b before"));
        // Holds revision 3 against the 2 written just above, so it takes the place of b's record
        // and its own name disappears with the rename.
        const QString bLater = "." + b + ".json.velmo-save-Ve12Lm34Os56";
        writeFile(tmp.filePath(bLater), encoded(mb, 3, "b after"));
        // Revision 5 against the record's 6: out of date, so it is removed and the title from the
        // page stays.
        const QString aEarlier = "." + a + ".json.velmo-save-Ve12Lm34Os78";
        writeFile(tmp.filePath(aEarlier), encoded(ma, 5, "Before the rename"));
        for (const QString& name : {bLater, aEarlier})
            QVERIFY(QFile::setPermissions(tmp.filePath(name), QFile::ReadOwner | QFile::WriteOwner));

        LaunchSettling(store, {}, {}, 2).settle({});
        const QList<SavedMeeting> all = store.loadAll();
        QCOMPARE(all.size(), 2);
        QCOMPARE(readFile(store.jsonPath(a)), renamed);
        QVERIFY(readFile(store.jsonPath(b)).contains("b after"));
        for (const QString& name : users + others)
            QVERIFY2(QFile::exists(tmp.filePath(name)), qPrintable(name));
        QVERIFY(QFileInfo(tmp.filePath("." + a + ".json.velmo-save-Li12Nk34Li56")).isSymLink());
        QVERIFY(QFileInfo(tmp.filePath("." + a + ".json.velmo-save-Fo12Ld34Er56")).isDir());
        QVERIFY(!QFile::exists(tmp.filePath(bLater)));
        QVERIFY(!QFile::exists(tmp.filePath(aEarlier)));
        // Deleting the meeting takes its own cut saves, never another account's.
        writeFile(tmp.filePath(aEarlier), "{");
        // The content is a lone brace, no record of any meeting, so the deletion below has to go
        // by the file itself and not by what it holds.
        QVERIFY(QFile::setPermissions(tmp.filePath(aEarlier), QFile::ReadOwner | QFile::WriteOwner));
        store.deleteMeeting(a);
        QVERIFY(!QFile::exists(tmp.filePath(aEarlier)));
        for (const QString& name : others)
            QVERIFY2(QFile::exists(tmp.filePath(name)), qPrintable(name));
        for (const QString& name : users)
            QVERIFY2(QFile::exists(tmp.filePath(name)), qPrintable(name));
    }

    void deletingAMeetingTakesItsUnfinishedSaves() {
        QTemporaryDir tmp;
        MeetingStore store(tmp.path());
        const QString id = "20260101-090000";
        store.write(meeting(id, utc(2026, 1, 1, 9)));
        // The two names differ only in the "-2" of the second, which belongs to another meeting.
        // Matching by the beginning "20260101-090000" alone would take both.
        const QString own = "." + id + ".json.velmo-save-Xy12Zq34Ab56";
        const QString others = ".20260101-090000-2.json.velmo-save-Xy12Zq34Ab56";
        for (const QString& name : {own, others}) {
            writeFile(tmp.filePath(name), "{");
            QVERIFY(QFile::setPermissions(tmp.filePath(name), QFile::ReadOwner | QFile::WriteOwner));
        }
        writeFile(tmp.filePath(id + ".json.Xy12Zq"), "{");  // a user's, or an earlier version's
        store.deleteMeeting(id);
        // Hidden is needed in the filter, since names with a leading dot are otherwise not listed.
        // The record itself is missing from the expected names, so this checks its deletion too.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{others, id + ".json.Xy12Zq"}));
    }

    void firstWriteMakesPrivateFolders() {
        QTemporaryDir tmp;
        // A umask of 022 would leave plainly made folders at 0755 and files at 0644, so the
        // private modes below can come only from the store. The mask belongs to the whole process
        // and is put back right after the write.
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
        // There is a part and a join but no finished recording, journal or other companion. Not
        // finding one of the names must not keep the deletion from the next.
        writeFile(tmp.filePath(id + ".part-0001.caf"), "x");
        writeFile(tmp.filePath(id + ".joining.caf"), "x");
        // Another meeting's recording whose name begins with the deleted id; it is the one file
        // that may remain.
        writeFile(tmp.filePath("20260101-090000-2.caf"), "other meeting");
        store.deleteMeeting(id);
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList{"20260101-090000-2.caf"});
        store.deleteMeeting("20260202-020202");  // nothing carries it: no failure
    }

    // A folder the user named holds the user's own files beside Velmo's: "모두 지우기" takes
    // the meetings it counts, with their own files, and nothing else.
    void deleteAllTakesOnlyTheMeetingsAndTheirFiles() {
        QTemporaryDir tmp;
        MeetingStore store(tmp.path());
        // The third meeting is not in the list handed to deleteAll, yet its files are among those
        // that have to go: a record found in the folder under its own id is taken with its
        // companions as well.
        const QString a = "20260101-090000", b = "20260102-090000", uncounted = "20260103-090000";
        for (const QString& id : {a, b, uncounted})
            store.write(meeting(id, utc(2026, 1, 1, 9)));
        const QStringList velmos{a + ".json", a + ".caf", a + ".part-0001.caf", a + ".journal", a + ".unsaved",
                                 b + ".json", b + ".part-0002.caf.unreadable", b + ".part-0002.caf.unreadable.packets",
                                 uncounted + ".json", uncounted + ".joining.caf"};
        // Near misses as well as plainly foreign names: a space after the id, a part number
        // followed by other words, a further ending after .json. An id at the start of a name does
        // not make the file Velmo's.
        const QStringList users{"budget-2027.json", "회의 메모.json", "ideas.journal", "interview.caf", "readme.txt",
                                a + " copy.caf", a + ".part-1 edited.caf", b + ".json.backup", "20260104-090000.json"};
        // Skips names that exist, so the three records written by the store stay real and are not
        // replaced by "{}".
        for (const QString& name : velmos + users)
            if (!QFileInfo::exists(tmp.filePath(name)))
                ownFile(tmp.filePath(name), "{}");
        // A copy of a's record under another meeting's name is the user's: it names a.
        QVERIFY(QFile::remove(tmp.filePath("20260104-090000.json")));
        QVERIFY(QFile::copy(tmp.filePath(a + ".json"), tmp.filePath("20260104-090000.json")));
        store.deleteAll({a, b});
        QStringList left = QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QStringList expected = users;
        // The list above is in the order it was typed, while the folder listing is sorted by name.
        expected.sort();
        QCOMPARE(left, expected);
    }

    void orphanRecordingsGoOnlyWhenVelmosAndQuiet_data() {
        // Ages are measured against the 180 s the test passes: 600 s is quiet and 60 s is not.
        // Nearly every row uses an id of its own, so a file is spared or removed for the reason
        // the row is named after.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");  // how the file is made
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("removed");
        QTest::newRow("a meeting's recording") << "20260101-090000.caf" << "own" << 600 << false;
        QTest::newRow("a part of no meeting") << "20260101-100000.part-0002.caf" << "own" << 600 << true;
        QTest::newRow("a join of no meeting") << "20260101-100001.joining.caf" << "own" << 600 << true;
        QTest::newRow("a sidecar of no meeting") << "20260101-100002.part-0001.caf.packets" << "own" << 600 << true;
        QTest::newRow("recent") << "20260101-110000.caf" << "own" << 60 << false;
        QTest::newRow("a user's recording") << "my-interview.caf" << "own" << 600 << false;
        QTest::newRow("a user's podcast") << "podcast.caf" << "own" << 600 << false;
        QTest::newRow("a user's copy") << "20260101-100000 copy.caf" << "own" << 600 << false;
        QTest::newRow("a user's part-like name") << "20260101-100000.part-1.caf" << "own" << 600 << false;
        // Name, mode and age are all as for a removable recording; it differs only in how it was
        // made, so those three together are not enough to delete a file.
        QTest::newRow("a user's file of the recorder's name and mode") << "20260101-100003.caf" << "user's" << 600 << false;
        QTest::newRow("a user's part of the recorder's name and mode") << "20260101-100004.part-0001.caf" << "user's" << 600 << false;
        QTest::newRow("a recording put back with cp -p") << "20260101-100005.caf" << "put back" << 600 << false;
        QTest::newRow("readable by others") << "20260101-120000.caf" << "0644" << 600 << false;
        QTest::newRow("a hard link") << "20260101-130000.caf" << "hardlink" << 600 << false;
        QTest::newRow("a link") << "20260101-140000.caf" << "symlink" << 600 << false;
        QTest::newRow("its meeting's journal") << "20260101-150000.caf" << "own" << 600 << false;
        QTest::newRow("its meeting's unfinished save") << "20260101-160000.caf" << "own" << 600 << false;
    }

    // A recording is removed only when everything agrees: a name of the recorder's form, a file of
    // Velmo's own making, private and with a single name, long enough unchanged, and no record,
    // journal or unfinished save of its meeting.
    void orphanRecordingsGoOnlyWhenVelmosAndQuiet() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(int, ageSeconds);
        QFETCH(bool, removed);
        QTemporaryDir tmp;
        QTemporaryDir elsewhere;
        MeetingStore store(tmp.path());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        store.write(meeting("20260101-090000", utc(2026, 1, 1, 9)));
        // Both companions are present in every row but protect only the recordings with their ids,
        // 150000 and 160000. Either one is a sign that the meeting may yet get its record.
        ownFile(tmp.filePath("20260101-150000.journal"), "x");
        ownFile(tmp.filePath(".20260101-160000.json.velmo-save-Xy12Zq34Ab56"), "{");
        const QString path = tmp.filePath(name);
        if (kind == "symlink") {
            ownFile(elsewhere.filePath("target.caf"), "x");
            // The target is made as old as the row says, so it is not a recent time that spares
            // the link.
            setModified(elsewhere.filePath("target.caf"), now.addSecs(-ageSeconds));
            QVERIFY(QFile::link(elsewhere.filePath("target.caf"), path));
        } else if (kind == "user's") {
            ownFile(path, "x");
            setModified(path, now.addSecs(-ageSeconds));
        } else if (kind == "put back") {
            // A recording of Velmo's, copied away and back as "cp -p" does: its bytes, its
            // name, its mode and its time, on another file.
            QVERIFY(velmoRecording(elsewhere.filePath("backup.caf")));
            QVERIFY(QFile::copy(elsewhere.filePath("backup.caf"), path));
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
            setModified(path, now.addSecs(-ageSeconds));
        } else {
            QVERIFY(velmoRecording(path));
            if (kind == "0644")
                QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
            // A hard link cannot cross file systems, so if the other temporary folder lies on a
            // different one, a second name in the same folder serves instead. Either way the file
            // has two names when the store looks at it.
            if (kind == "hardlink")
                QVERIFY(::link(QFile::encodeName(path).constData(),
                               QFile::encodeName(elsewhere.filePath("kept.caf")).constData()) == 0 ||
                        ::link(QFile::encodeName(path).constData(), QFile::encodeName(path + ".mine").constData()) == 0);
            // Set last, because making the file gives it the present time, which would count as
            // recent in every row.
            setModified(path, now.addSecs(-ageSeconds));
        }
        LogWatch log;
        store.deleteOrphanAudio(180, now);
        // Gone means neither a file nor a link remains under the name; exists() alone would also
        // call a link with a missing target gone.
        QCOMPARE(!QFileInfo(path).exists() && !QFileInfo(path).isSymLink(), removed);
        QCOMPARE(log.countStarting("recording of no meeting removed: " + name), removed ? 1 : 0);
        if (kind == "symlink")
            QVERIFY(QFileInfo::exists(elsewhere.filePath("target.caf")));
        // The one meeting with a record keeps it in every row, whatever happens to the recording
        // beside it.
        QVERIFY(QFileInfo::exists(tmp.filePath("20260101-090000.json")));
    }

    void expired_data() {
        // With now at 1 March 2026, 12:00, thirty days back is 30 January, 12:00, and ninety days
        // back is 1 December 2025, 12:00. So the meeting of 1 January is past the first limit but
        // not the second, and the one of 1 November is past both.
        QTest::addColumn<int>("retention");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("30 days") << int(Retention::days30) << QStringList{"20260129-110000", "20260101-000000", "20251101-000000"};
        QTest::newRow("90 days") << int(Retention::days90) << QStringList{"20251101-000000"};
        QTest::newRow("year") << int(Retention::year) << QStringList{};
        QTest::newRow("forever") << int(Retention::forever) << QStringList{};
    }

    // A meeting is judged by its end, or by its start when it has none. One that ended exactly at
    // the limit is kept, one a second earlier is not. The ids come back in the order the meetings
    // were given.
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

    // A missing file does not count as changed. For one that exists the window decides: changed 60
    // s ago, it is recent within 180 s but not within 30 s.
    void recentlyChanged() {
        QTemporaryDir tmp;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QVERIFY(!MeetingStore::recentlyChanged(tmp.filePath("none"), 180, now));
        writeFile(tmp.filePath("f"), "x");
        setModified(tmp.filePath("f"), now.addSecs(-60));
        QVERIFY(MeetingStore::recentlyChanged(tmp.filePath("f"), 180, now));
        QVERIFY(!MeetingStore::recentlyChanged(tmp.filePath("f"), 30, now));
        // A time ahead of now, as after the clock was set back, gives a negative age and counts as
        // recent even in the short window, so such a file is treated as still in use.
        setModified(tmp.filePath("f"), now.addSecs(600));  // later than now
        QVERIFY(MeetingStore::recentlyChanged(tmp.filePath("f"), 30, now));
    }
};

// The class with Q_OBJECT is defined in a source file and not in a header, so the code moc
// generates for it has to be included below, after the class is complete.
VELMO_TEST_CLASS(MeetingStoreTest)
#include "MeetingStoreTest.moc"
