// One saved meeting's state in the library: its revisions never repeat, a written record
// lets the refused one go only when it holds the newest state, and the keeps' outcomes and
// drops move it as one.
#include <QTest>

#include "archive/store/StoredMeeting.h"
#include "ArchiveTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

const QString kId = QStringLiteral("20260301-090000");

SavedMeeting at(qint64 revision, const QString& title = QStringLiteral("회의")) {
    SavedMeeting m = meeting(kId, utc(2026, 3, 1, 9));
    m.title = title;
    m.revision.value = revision;
    return m;
}

}  // namespace

class StoredMeetingTest : public QObject {
    Q_OBJECT
private slots:
    // A change takes a revision later than the one it was given and than every state of the
    // meeting held before: handed over, refused, or seen as it was.
    void aChangeIsLaterThanEveryStateHeld() {
        StoredMeeting known(kId);
        QCOMPARE(known.stamp(0), 1);
        QCOMPARE(known.stamp(7), 8);
        known.handOver(at(20), true);
        QCOMPARE(known.stamp(3), 21);
        known.refused(at(30), ENOSPC);
        QCOMPARE(known.stamp(0), 31);
        known.saw(40);
        QCOMPARE(known.stamp(0), 41);
        // An edit put back lists an older state again; its revision is not given out twice.
        known.keepUnsaved(at(5));
        QCOMPARE(known.stamp(5), 42);
    }

    void aWrittenRecordLetsTheRefusedOneGoOnlyWhenItHoldsTheNewest_data() {
        QTest::addColumn<std::optional<SavedMeeting>>("refused");
        QTest::addColumn<SavedMeeting>("written");
        QTest::addColumn<bool>("holdsNewest");
        QTest::newRow("nothing refused") << std::optional<SavedMeeting>() << at(3) << true;
        QTest::newRow("an earlier state refused") << std::optional<SavedMeeting>(at(2)) << at(3) << true;
        QTest::newRow("the same state") << std::optional<SavedMeeting>(at(3)) << at(3) << true;
        QTest::newRow("a later state refused") << std::optional<SavedMeeting>(at(4, "나중")) << at(3) << false;
        // A record of an earlier version, with no revision, that holds the same content.
        QTest::newRow("same content, no revision") << std::optional<SavedMeeting>(at(0)) << at(0) << true;
    }
    void aWrittenRecordLetsTheRefusedOneGoOnlyWhenItHoldsTheNewest() {
        QFETCH(std::optional<SavedMeeting>, refused);
        QFETCH(SavedMeeting, written);
        QFETCH(bool, holdsNewest);
        StoredMeeting known(kId);
        if (refused) {
            QVERIFY(!known.refused(*refused, ENOSPC));
            QCOMPARE(known.writeError(), ENOSPC);
        }
        QCOMPARE(known.holdsNewest(written), holdsNewest);
    }

    // A write handed over stays the newest state handed over until the writer has told every
    // write of the meeting; a refused record follows a later state handed over behind it.
    void writesHandedOverAreToldInTurn() {
        StoredMeeting known(kId);
        known.refused(at(1), EIO);
        known.handOver(at(2), true);
        known.refusedNow(at(2));
        QCOMPARE(known.unsaved()->revision.value, 2);
        known.handOver(at(3), false);
        QVERIFY(known.wholeQueued());
        known.toldWhole(1);
        QVERIFY(!known.wholeQueued());
        QCOMPARE(known.writing()->revision.value, 3);
        known.told(0);
        QVERIFY(!known.writing());
        // Told more often than handed over (a deletion's outcome): nothing goes below none.
        known.toldWhole(0);
        known.handOver(at(4), true);
        QVERIFY(known.wholeQueued());
    }

    // The keeps' outcomes: kept only for now (said once), taken again by the lasting keep,
    // and a drop forgets it all and counts, so that an outcome from before it is left.
    void theKeepsMoveItAsOne() {
        StoredMeeting known(kId);
        known.handedToKeep();
        StoredMeeting::KeptState forNow;
        forNow.kept = forNow.forNow = forNow.heldForNow = forNow.linesForNow = true;
        QCOMPARE(known.kept(forNow), 1);
        QCOMPARE(known.kept(forNow), 0);
        QVERIFY(known.keptForNow() && known.heldForNow() && known.linesForNow());
        StoredMeeting::KeptState lasting;
        lasting.kept = true;
        QCOMPARE(known.kept(lasting), -1);
        QVERIFY(!known.keptForNow() && !known.heldForNow() && !known.linesForNow());
        known.kept(forNow);
        const quint64 before = known.keepDrops();
        known.dropped();
        QCOMPARE(known.keepDrops(), before + 1);
        QVERIFY(!known.inKeep() && !known.keptForNow() && !known.heldForNow() && !known.linesForNow());
    }

    // The quit gives up on its writes: from then on every write is refused, and the newest
    // state handed over waits as unsaved (for the keep) unless a deletion of it waits, or
    // nothing of it was handed over.
    void theQuitGivingUpKeepsTheNewestStateHandedOver_data() {
        QTest::addColumn<bool>("handed");
        QTest::addColumn<bool>("refusedBefore");
        QTest::addColumn<bool>("removing");
        QTest::addColumn<bool>("unsavedNow");
        QTest::addColumn<qint64>("unsaved");  // its revision; 0: none
        QTest::newRow("nothing handed over") << false << false << false << false << qint64(0);
        QTest::newRow("a write handed over") << true << false << false << true << qint64(2);
        QTest::newRow("unsaved before, a later write handed over") << true << true << false << false << qint64(2);
        QTest::newRow("a deletion waits behind it") << true << false << true << false << qint64(0);
    }
    void theQuitGivingUpKeepsTheNewestStateHandedOver() {
        QFETCH(bool, handed);
        QFETCH(bool, refusedBefore);
        QFETCH(bool, removing);
        QFETCH(bool, unsavedNow);
        QFETCH(qint64, unsaved);
        StoredMeeting known(kId);
        if (refusedBefore)
            known.refused(at(1), ENOSPC);
        if (handed)
            known.handOver(at(2), true);
        if (removing)
            known.removalHanded();
        QCOMPARE(known.abandon(), unsavedNow);
        QVERIFY(known.abandoned());
        QCOMPARE(known.isUnsaved(), unsaved != 0);
        if (unsaved)
            QCOMPARE(known.unsaved()->revision.value, unsaved);
    }

    // A journal is this library's from its first append until a record holding it is
    // handed over: only the first append may begin one, and only a record that goes with
    // an own journal takes it.
    void aJournalIsOwnFromItsFirstAppendToTheRecordThatHoldsIt() {
        StoredMeeting known(kId);
        QVERIFY(!known.journalGoes());
        QVERIFY(known.startsJournal());
        QVERIFY(!known.startsJournal());
        QVERIFY(known.journaled());
        QVERIFY(known.journalGoes());
        QVERIFY(!known.journaled());
        // Left by a write that failed: still its own, and not begun afresh.
        known.ownJournal();
        QVERIFY(!known.startsJournal());
    }

    // What the disk holds of its lines decides whether a copy holds talk the disk does not.
    void aCopyHoldsLinesTheDiskDoesNot() {
        StoredMeeting known(kId);
        SavedMeeting one = at(1);
        one.transcript.append(line(QStringLiteral("a"), utc(2026, 3, 1, 9, 1), QStringLiteral("하나")));
        // Never written nor read here: any line is one the disk may not hold.
        QVERIFY(known.holdsLinesNotOnDisk(one));
        QVERIFY(!known.holdsLinesNotOnDisk(at(1)));
        known.noteOnDisk(one);
        QVERIFY(!known.holdsLinesNotOnDisk(one));
        SavedMeeting edited = one;
        edited.transcript.last().text = QStringLiteral("고친 하나");
        QVERIFY(known.holdsLinesNotOnDisk(edited));
        // Noted first only: what a write told later replaces it, a first look does not.
        known.noteOnDiskFirst(edited);
        QVERIFY(known.holdsLinesNotOnDisk(edited));
        known.forgetDisk();
        known.noteOnDiskFirst(edited);
        QVERIFY(!known.holdsLinesNotOnDisk(edited));
    }
};

VELMO_TEST_CLASS(StoredMeetingTest)
#include "StoredMeetingTest.moc"
