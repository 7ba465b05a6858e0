// The launch's settling of what a quit or a crash left in the keeps: every copy of each
// meeting weighed together (the listed record's revision, each keep's copy with its journal,
// the cut copies of their writes), the newest whole one taken into its keep's place before
// any cut copy goes, and only cut copies of Velmo's own form ever removed.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "ArchiveTestUtil.h"
#include "archive/store/KeepFolder.h"
#include "archive/store/LaunchSettling.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

SavedMeeting at(SavedMeeting m, qint64 revision) {
    m.revision.value = revision;
    return m;
}

const KeepFolder::Copy* copyOf(const QList<KeepFolder::Copy>& copies, const QString& id) {
    for (const KeepFolder::Copy& c : copies)
        if (c.meeting.id == id)
            return &c;
    return nullptr;
}

}  // namespace

class LaunchSettlingTest : public QObject {
    Q_OBJECT
private slots:
    void theNewestCopyIsTakenBeforeAnyCutCopyGoes() {
        QTemporaryDir tmp;
        const QString lasting = tmp.filePath("state/kept");
        const QString forNow = tmp.filePath("run/velmo/kept");
        // A meeting whose lasting copy holds revision 5 and its journal revision 8, beside
        // a cut copy of a whole write at revision 9 (its newest state); the keep for now
        // holds a cut copy at revision 7.
        SavedMeeting a = meeting("20260101-090000", utc(2026, 1, 1, 9), utc(2026, 1, 1, 10));
        a.transcript.append(line("e0:1", utc(2026, 1, 1, 9, 1), "첫 줄"));
        SavedMeeting a8 = at(a, 8);
        a8.transcript.append(line("e0:2", utc(2026, 1, 1, 9, 2), "둘째 줄"));
        {
            KeepFolder keep(lasting);
            QVERIFY(keep.keep(at(a, 5)));
            QVERIFY(keep.keep(a8));
        }
        QVERIFY(QFile::exists(lasting + "/" + a.id + ".journal"));
        const QString aCut = cutCopy(lasting, a.id, at(a8.renamed("고친 제목"), 9).encode());
        QVERIFY(MeetingStore::heldIn(readFile(aCut), true)->revision == 9);
        QVERIFY(KeepFolder(forNow, 3).keep(at(meeting("20260104-090000", utc(2026, 1, 4, 9)), 1)));
        const QString aOlder = cutCopy(forNow, a.id, at(a, 7).encode());
        // A meeting of which only a torn cut copy is left; a user's copy and a file of the
        // writer's form that is not the user's alone, beside them.
        const QString bTorn = cutCopy(forNow, "20260102-090000", at(meeting("20260102-090000", utc(2026, 1, 2, 9)), 3).encode().left(40));
        const QString backup = lasting + "/" + a.id + ".json.backup";
        writeFile(backup, at(a, 20).encode());
        const QString notOwn = cutCopy(lasting, a.id, at(a, 30).encode(), "No12tO34wn56",
                                       QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        // A meeting whose lasting copy cannot be read, beside a cut copy newer than its
        // record: nothing may take that copy's place, and the launch names it.
        const SavedMeeting c = meeting("20260103-090000", utc(2026, 1, 3, 9), utc(2026, 1, 3, 10));
        writeFile(lasting + "/" + c.id + ".json", "{ torn");
        const QString cCut = cutCopy(lasting, c.id, at(c, 4).encode());

        // The meetings folder's records.
        const MeetingStore records(tmp.filePath("meetings"));
        QVERIFY(QDir().mkpath(records.directory()));
        records.write(at(a, 1));
        records.write(at(c, 2));
        const LaunchSettling::Settled settled = LaunchSettling(records, lasting, forNow, 3).settle({});

        const KeepFolder::Copy* kept = copyOf(settled.copies[0], a.id);
        QVERIFY(kept);
        QCOMPARE(kept->meeting.revision.value, 9);
        QCOMPARE(kept->meeting.title, std::optional<QString>("고친 제목"));
        QCOMPARE(kept->meeting.transcript.size(), 2);
        // Its journal went before the cut copy took the copy's place; the older cut copy and
        // the torn one went after.
        QVERIFY(!QFile::exists(lasting + "/" + a.id + ".journal"));
        QVERIFY(!QFile::exists(aCut));
        QVERIFY(!QFile::exists(aOlder));
        QVERIFY(!QFile::exists(bTorn));
        QVERIFY(copyOf(settled.copies[1], "20260104-090000"));
        // Never Velmo's to remove.
        QVERIFY(QFile::exists(backup));
        QVERIFY(QFile::exists(notOwn));
        QVERIFY(QFile::exists(cCut));
        QCOMPARE(readFile(lasting + "/" + c.id + ".json"), QByteArray("{ torn"));
        QCOMPARE(KeepFolder(lasting).notKept(), (QList<KeepFolder::NotKept>{{c.id, 4}}));
    }

    // A deletion the last run's disk had not taken: the meeting's cut copies go with it,
    // and nothing of it is handed back to be brought back.
    void aDeletionToFinishTakesItsCutCopies() {
        QTemporaryDir tmp;
        const QString lasting = tmp.filePath("state/kept");
        const SavedMeeting a = meeting("20260101-090000", utc(2026, 1, 1, 9), utc(2026, 1, 1, 10));
        KeepFolder keep(lasting);
        QVERIFY(keep.keep(at(a, 5)));
        QVERIFY(keep.markRemoved(a.id));
        const QString cut = cutCopy(lasting, a.id, at(a, 6).encode());
        const MeetingStore records(tmp.filePath("meetings"));
        QVERIFY(QDir().mkpath(records.directory()));
        records.write(at(a, 5));
        const LaunchSettling::Settled settled = LaunchSettling(records, lasting, {}, 3).settle({});
        QCOMPARE(settled.removals, QStringList{a.id});
        QVERIFY(settled.copies[0].isEmpty());
        QVERIFY(!QFile::exists(cut));
    }
};

VELMO_TEST_CLASS(LaunchSettlingTest)
#include "LaunchSettlingTest.moc"
