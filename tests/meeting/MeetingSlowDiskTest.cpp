// A running meeting on a disk that takes its time over each sync (a USB stick, a network
// home, a busy disk): its writes wait on the meetings folder's writer, never on the main
// thread, which goes on running (its timers fire, a question is answered, a stop returns)
// while the disk holds a sync. A line counts as kept only once the disk has it; a sync that
// fails sends the meeting to the keep as before; and a quit waits for the writes, within
// a bound, saying which meeting the disk still held. The disk is the write layer's seam
// (DiskSync): each sync in the meetings folder waits until the test lets it go.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <cerrno>
#include <thread>

#include "archive/records/MeetingJournal.h"
#include "archive/store/MeetingLibrary.h"
#include "archive/store/MeetingStore.h"
#include "support/HeldDisk.h"
#include "support/MeetingFiles.h"
#include "support/MeetingFixture.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {
namespace slow_disk {

int linesKept(const MeetingFixture& f) { return f.model->onDisk() ? int(f.model->onDisk()->transcript.size()) : -1; }

// The lines of the meeting's record in `keep`; -1 (and why, in the test's output) when
// there is none to read.
int keptLines(const QString& keep, const QString& id) {
    QString why;
    const std::optional<SavedMeeting> kept = MeetingStore::readMeeting(MeetingStore(keep).jsonPath(id), &why);
    if (!kept)
        qWarning("no kept record: %s", qPrintable(why));
    return kept ? int(kept->transcript.size()) : -1;
}

// A meeting started whose engine hears `replies`, with its first line heard: its identifier.
QString hearFirstLine(MeetingFixture& f, std::vector<FakeHttpServer::Reply> replies = {heardReply("1", "줄 1")}) {
    f.server.on("POST", sessionAudio, std::move(replies));
    f.startMeeting();
    const QString id = f.model->record()->id;
    f.say(0);
    return id;
}

// A meeting not recorded, whose records go to `keep` when they cannot be written, with its
// first line heard (of two the engine has): its identifier.
QString startWithKeep(MeetingFixture& f, const QString& keep) {
    f.defaults->set("recordMeetings", false);
    f.library->setKeep(keep);
    return hearFirstLine(f, {heardReply("1", "줄 1"), heardReply("2", "줄 2")});
}

}  // namespace slow_disk
}  // namespace

class MeetingSlowDiskTest : public QObject {
    Q_OBJECT
private slots:
    // A line heard while the disk holds its sync: the main thread keeps running, a typed
    // question is answered, and the line counts as kept only once the sync is let go. The
    // stop returns at once too, its record on the disk in its turn.
    void theMainThreadRunsWhileTheDiskHoldsASync() {
        MeetingFixture f;
        f.defaults->set("recordMeetings", false);
        HeldDisk disk(f.dir.filePath("meetings"));
        f.server.on("POST", sessionAudio, {heardReply("1", "줄 1"), heardReply("2", "줄 2")});
        f.server.on("POST", "/ask", reply({{"cards", QJsonArray{card("a", 11)}}, {"shown", true}, {"low_confidence", false}}));
        f.server.on("POST", "/answer", reply({{"answer", "금요일에 배포해요 [1]"}, {"cited", QJsonArray{1}}}));
        f.startMeeting();
        const QString id = f.model->record()->id;
        f.say(0);
        QVERIFY(f.settled());
        QCOMPARE(slow_disk::linesKept(f), 1);

        disk.hold();
        f.clock.advance(5000);
        f.say(5000);
        QVERIFY(waitUntil([&] { return f.model->record()->transcript.size() == 2; }));
        QVERIFY2(ticksWhileHeld(disk, 20) >= 20, "the main thread stood still while the disk held a sync");
        QCOMPARE(slow_disk::linesKept(f), 1);
        // A question's answer shows without waiting for its entries to reach the disk.
        f.model->lookUp("배포 언제?", MeetingBlock::Origin::typed(), false);
        QVERIFY(waitUntil([&] { return f.model->blocks()[0].answerDone; }));
        QCOMPARE(f.model->blocks()[0].answer, std::optional<QString>("금요일에 배포해요 [1]"));
        QVERIFY(disk.holding() > 0);
        QCOMPARE(slow_disk::linesKept(f), 1);

        disk.release();
        QVERIFY(waitUntil([&] { return slow_disk::linesKept(f) == 2 && f.library->writesPending() == 0; }));
        QCOMPARE(f.model->onDisk()->questions.size(), 1);
        // What the disk holds: the record and its journal fold into both lines and the question.
        {
            QTemporaryDir copy;
            for (const QString& name : {id + ".json", id + ".journal"})
                QFile::copy(f.dir.filePath("meetings/" + name), copy.filePath(name));
            MeetingStore(copy.path()).foldJournals();
            const QList<SavedMeeting> loaded = MeetingStore(copy.path()).loadAll();
            QCOMPARE(loaded.size(), 1);
            QCOMPARE(loaded[0].transcript.size(), 2);
            QCOMPARE(loaded[0].transcript[1].text, QString("줄 2"));
            QCOMPARE(loaded[0].questions.size(), 1);
        }

        // The stop: back at once with the record listed as ended, on the disk once let go.
        disk.hold();
        const int heldBefore = disk.held();
        f.model->stop();
        QVERIFY(f.model->state().isIdle());
        QVERIFY(f.saved(id) && f.saved(id)->end);
        QVERIFY2(ticksWhileHeld(disk, 20) >= 20, "the main thread stood still while the disk held the stop's write");
        QVERIFY(disk.held() > heldBefore);
        disk.release();
        QVERIFY(waitUntil([&] { return f.library->writesPending() == 0; }));
        const SavedMeeting closed = SavedMeeting::decode(fileBytes(f.library->store().jsonPath(id)));
        QVERIFY(closed.end);
        QCOMPARE(closed.transcript.size(), 2);
        QVERIFY(!QFile::exists(f.library->store().journalPath(id)));
        QVERIFY(waitUntil([&] { return f.model->notesPending() == 0; }));
    }

    // A change to a meeting whose writes the disk still holds (one just stopped): the
    // change shows at once and takes its turn on the writer, while the main thread goes
    // on; once the disk lets go, the file holds it. A rename on the page, naming a
    // speaker, a to-do ticked or a pin (edits), the notes as they come (an update), and
    // deleting the meeting or every meeting.
    void aChangeBehindHeldWritesTakesItsTurn_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("edit") << "edit";
        QTest::newRow("update") << "update";
        QTest::newRow("remove") << "remove";
        QTest::newRow("remove all") << "removeAll";
    }
    void aChangeBehindHeldWritesTakesItsTurn() {
        QFETCH(QString, change);
        MeetingFixture f;
        f.defaults->set("recordMeetings", false);
        HeldDisk disk(f.dir.filePath("meetings"));
        const QString id = slow_disk::hearFirstLine(f);
        QVERIFY(f.settled());

        disk.hold();
        f.model->stop();
        QVERIFY(waitUntil([&] { return disk.holding() > 0; }));
        if (change == "edit") {
            QVERIFY(f.library->edit(id, [](SavedMeeting& m) { m = m.renamed("주간 회의"); }));
            QCOMPARE(f.saved(id)->title, std::optional<QString>("주간 회의"));
        } else if (change == "update") {
            f.library->update(id, [](SavedMeeting& m) { m.pinned = true; });
            QCOMPARE(f.saved(id)->pinned, std::optional<bool>(true));
        } else if (change == "remove") {
            QVERIFY(f.library->remove(id));
            QVERIFY(!f.saved(id));
        } else {
            QVERIFY(f.library->removeAll());
            QVERIFY(f.library->meetings().isEmpty());
        }
        // Back while the disk still holds the stop's write, and the main thread runs on.
        QVERIFY2(disk.holding() > 0, "the change waited for the disk on the main thread");
        QVERIFY2(ticksWhileHeld(disk, 20) >= 20, "the main thread stood still while the disk held a sync");

        disk.release();
        QVERIFY(waitUntil([&] { return f.model->notesPending() == 0; }));
        QVERIFY(waitUntil([&] { return f.library->writesPending() == 0; }));
        const QString path = f.library->store().jsonPath(id);
        if (change == "remove" || change == "removeAll") {
            QVERIFY(!QFile::exists(path));
            QVERIFY(!f.saved(id));
            return;
        }
        const SavedMeeting onDisk = SavedMeeting::decode(fileBytes(path));
        QVERIFY(onDisk.end);
        if (change == "edit")
            QCOMPARE(onDisk.title, std::optional<QString>("주간 회의"));
        else
            QCOMPARE(onDisk.pinned, std::optional<bool>(true));
        QVERIFY(!f.library->isUnsaved(id));
    }

    // A hand edit of a meeting whose writes are all done (a rename on its page long after it
    // ended) takes its turn on the writer too: it shows at once, the main thread runs on
    // while the disk holds its sync, and it counts as kept only once the disk has it.
    void aHandEditWithNothingWaitingHoldsNoThread() {
        MeetingFixture f;
        f.defaults->set("recordMeetings", false);
        HeldDisk disk(f.dir.filePath("meetings"));
        const QString id = slow_disk::hearFirstLine(f);
        QVERIFY(f.settled());
        f.model->stop();
        QVERIFY(waitUntil([&] { return f.model->notesPending() == 0; }));
        QVERIFY(waitUntil([&] { return f.library->writesPending() == 0; }));

        disk.hold();
        std::optional<bool> kept;
        QVERIFY(f.library->edit(id, [](SavedMeeting& m) { m = m.renamed("주간 회의"); }, [&](bool k) { kept = k; }));
        QCOMPARE(f.saved(id)->title, std::optional<QString>("주간 회의"));
        QVERIFY(waitUntil([&] { return disk.holding() > 0; }));
        QVERIFY2(ticksWhileHeld(disk, 20) >= 20, "the main thread stood still while the disk held the edit's sync");
        QVERIFY(!kept);

        disk.release();
        QVERIFY(waitUntil([&] { return kept.has_value(); }));
        QCOMPARE(kept, std::optional<bool>(true));
        QCOMPARE(SavedMeeting::decode(fileBytes(f.library->store().jsonPath(id))).title,
                 std::optional<QString>("주간 회의"));
    }

    // Journal entries handed over while the disk holds a sync go to it together once it
    // lets go: one write and one sync for all of them (a group commit), in order, each
    // told as kept only then.
    void entriesQueuedBehindASyncShareOne() {
        QTemporaryDir dir;
        const QString folder = dir.filePath("meetings");
        HeldDisk disk(folder);
        MeetingLibrary library(MeetingStore(folder), nullptr, QList<SavedMeeting>{});
        SavedMeeting live;
        live.start = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
        live.id = SavedMeeting::makeId(live.start, QTimeZone::utc());
        live.mode = QStringLiteral("remote");
        live.notes = SavedMeeting::Notes::waiting;
        library.putFolded(live);
        QVERIFY(waitUntil([&] { return library.writesPending() == 0; }));
        QVERIFY(library.journal(live.id, QByteArray(), live));

        disk.hold();
        QStringList told;
        SavedMeeting holding = live;
        auto hand = [&](int n) {
            const SavedMeeting from = holding;
            TranscriptLine l;
            l.key = QStringLiteral("e0:%1").arg(n);
            l.at = live.start.addSecs(n);
            l.text = QStringLiteral("줄 %1").arg(n);
            holding.addLine(l);
            const std::optional<QByteArray> entries = MeetingJournal::entries(from, holding);
            QVERIFY(entries);
            QVERIFY(library.journalLater(live.id, *entries, holding,
                                         [&told, n](bool kept) { told.append(QString::number(n) + (kept ? "+" : "!")); }));
        };
        hand(1);
        QVERIFY(waitUntil([&] { return disk.holding() > 0; }));
        const int before = disk.held();
        for (int n = 2; n <= 5; ++n)
            hand(n);
        QVERIFY(told.isEmpty());
        disk.release();
        QVERIFY(waitUntil([&] { return told.size() == 5; }));
        QCOMPARE(told, (QStringList{"1+", "2+", "3+", "4+", "5+"}));
        // The held sync, then one for the four entries behind it.
        QCOMPARE(disk.held() - before, 1);
        QTemporaryDir copy;
        for (const QString& name : {live.id + ".json", live.id + ".journal"})
            QVERIFY(QFile::copy(folder + "/" + name, copy.filePath(name)));
        MeetingStore(copy.path()).foldJournals();
        const QList<SavedMeeting> loaded = MeetingStore(copy.path()).loadAll();
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded[0].transcript.size(), 5);
        for (int n = 1; n <= 5; ++n)
            QCOMPARE(loaded[0].transcript[n - 1].text, QStringLiteral("줄 %1").arg(n));
    }

    // A sync that fails is a line not kept: the meeting goes the way of a record that
    // cannot be written, to the keep (synced on its own disk), and says it is not saved.
    void aSyncThatFailsTakesTheMeetingToTheKeep() {
        MeetingFixture f;
        QTemporaryDir state;
        const QString keep = state.filePath("kept");
        HeldDisk disk(f.dir.filePath("meetings"));
        const QString id = slow_disk::startWithKeep(f, keep);
        QVERIFY(f.settled());

        disk.fail(EIO);
        f.clock.advance(5000);
        f.say(5000);
        QVERIFY(f.settled());
        QVERIFY(waitUntil([&] { return f.library->isUnsaved(id); }));
        QVERIFY(!f.model->onDisk());
        QCOMPARE(f.model->troubleText(), QStringLiteral("회의가 저장되지 않고 있어요"));
        QVERIFY(waitUntil([&] { return f.library->keepsPending() == 0; }));
        QCOMPARE(slow_disk::keptLines(keep, id), 2);
        f.model->stop();
        QVERIFY(waitUntil([&] { return f.model->notesPending() == 0; }));
    }

    // A running meeting whose record the disk refused is tried again on the next tick:
    // that retry takes its turn on the writer too, so the main thread runs on while the
    // disk holds it (and makes no sync of its own), and once let go the record is on the
    // disk with every line, the meeting saved again and its copy gone from the keep.
    void aRetryOnTheTickHoldsNoThread() {
        MeetingFixture f;
        QTemporaryDir state;
        const QString keep = state.filePath("kept");
        HeldDisk disk(f.dir.filePath("meetings"));
        const QString id = slow_disk::startWithKeep(f, keep);
        QVERIFY(f.settled());
        // The second line just before the tick, refused: the timer's retry is not due yet.
        f.clock.advance(50'000);
        disk.fail(EIO);
        f.say(50'000);
        QVERIFY(f.settled());
        QVERIFY(waitUntil([&] { return f.library->isUnsaved(id); }));
        QVERIFY(waitUntil([&] { return f.library->keepsPending() == 0; }));
        QCOMPARE(slow_disk::keptLines(keep, id), 2);

        disk.fail(0);
        disk.hold();
        const int syncsOnMain = disk.onMainThread();
        f.clock.advance(10'000);
        QVERIFY2(ticksWhileHeld(disk, 20) >= 20, "the main thread stood still while the disk held the retry");
        disk.release();
        QVERIFY(waitUntil([&] { return !f.library->isUnsaved(id) && f.library->writesPending() == 0; }));
        QCOMPARE(disk.onMainThread() - syncsOnMain, 0);
        QCOMPARE(slow_disk::linesKept(f), 2);
        QVERIFY(waitUntil([&] { return f.library->keepsPending() == 0; }));
        QVERIFY(!QFileInfo::exists(MeetingStore(keep).jsonPath(id)));
        QVERIFY(f.loggedStart("meeting saved after all: " + id));
        f.model->stop();
        QVERIFY(waitUntil([&] { return f.model->notesPending() == 0 && f.library->writesPending() == 0; }));
        QCOMPARE(SavedMeeting::decode(fileBytes(f.library->store().jsonPath(id))).transcript.size(), 2);
    }

    // A quit waits for the writes still on their way: all of them when the disk takes them
    // (here let go from another thread while the quit waits), and within its bound when
    // the disk holds one; then the meeting it held is named in the log and taken as not
    // written, so that its newest state goes to the keep.
    void aQuitWaitsForTheWritesWithinABound_data() {
        QTest::addColumn<bool>("diskLetsGo");
        QTest::newRow("the disk takes them") << true;
        QTest::newRow("the disk holds one") << false;
    }
    void aQuitWaitsForTheWritesWithinABound() {
        QFETCH(bool, diskLetsGo);
        MeetingFixture f;
        QTemporaryDir state;
        const QString keep = state.filePath("kept");
        HeldDisk disk(f.dir.filePath("meetings"));
        const QString id = slow_disk::startWithKeep(f, keep);
        QVERIFY(f.settled());
        disk.hold();
        f.clock.advance(5000);
        f.say(5000);
        QVERIFY(waitUntil([&] { return disk.holding() > 0; }));

        std::thread letGo;
        if (diskLetsGo)
            letGo = std::thread([&disk] { disk.release(); });
        const bool finished = f.library->finishWrites(diskLetsGo ? 60'000 : 50);
        if (letGo.joinable())
            letGo.join();
        QCOMPARE(finished, diskLetsGo);
        if (diskLetsGo) {
            QCOMPARE(f.library->writesPending(), 0);
            QCOMPARE(slow_disk::linesKept(f), 2);
            QVERIFY(!f.library->isUnsaved(id));
        } else {
            QVERIFY(f.log.lines().contains(QStringLiteral("quit: meeting writes not finished: %1 (1 waiting for the disk)").arg(id)));
            QVERIFY(f.library->isUnsaved(id));
            // What the quit does next with what is unsaved: not written (the disk still
            // holds it), so kept.
            QVERIFY(!f.library->saveUnsaved());
            QVERIFY(f.library->keepUnsaved());
            QCOMPARE(slow_disk::keptLines(keep, id), 2);
            disk.release();
            QVERIFY(waitUntil([&] { return f.library->writesPending() == 0; }));
        }
        f.model->stop();
        QVERIFY(waitUntil([&] { return f.model->notesPending() == 0 && f.library->writesPending() == 0; }));
    }
};

VELMO_TEST_CLASS(MeetingSlowDiskTest)
#include "MeetingSlowDiskTest.moc"
