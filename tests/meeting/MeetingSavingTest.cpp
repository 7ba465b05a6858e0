#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>

#include "archive/presentation/Calendar.h"
#include "archive/records/MeetingJournal.h"
#include "archive/store/MeetingLibrary.h"
#include "archive/store/MeetingStore.h"
#include "audio/recording/MeetingRecorder.h"
#include "support/EngineConfigJson.h"
#include "support/LogWatch.h"
#include "support/MeetingFixture.h"
#include "support/SmallDisk.h"
#include "support/SmallDiskFolder.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

// Every write handed to the library's writer is told: what it wrote (or could not) shows
// only then.
bool writesTold(const MeetingLibrary& library) {
    return waitUntil([&] { return library.writesPending() == 0; }, 10000);
}

TranscriptLine line(const QString& key, const QDateTime& at, const QString& text) {
    TranscriptLine l;
    l.key = key;
    l.at = at;
    l.text = text;
    return l;
}

// Every copy, drop and mark handed to the keep's thread is done and told: what the keep
// holds, and what the library says of it, is known only then.
bool keepsTold(const MeetingLibrary& library) {
    return waitUntil([&] { return library.keepsPending() == 0; }, 10000);
}

QStringList texts(const QList<TranscriptLine>& lines) {
    QStringList out;
    for (const TranscriptLine& l : lines)
        out.append(l.text);
    return out;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A live meeting over a meetings folder that is a small disk of its own (mounting needs
// root: check `mounted()`), whose engine hears three lines.
struct DiskMeeting {
    MeetingFixture f;
    std::optional<SmallDisk> disk;

    DiskMeeting() {
        QDir().mkpath(f.dir.filePath("meetings"));
        disk.emplace(f.dir.filePath("meetings"), 512);
        f.server.on("POST", "/sessions/s1/audio",
                    std::vector<FakeHttpServer::Reply>{heardReply("1", "첫째 줄"), heardReply("2", "둘째 줄"),
                                                       heardReply("3", "셋째 줄")});
    }
    bool mounted() const { return disk->mounted(); }
    void fill() { disk->fillLeaving(0); }
    void makeRoom() { QFile::remove(f.dir.filePath("meetings/filler")); }

    // Recording on, through a real recorder on the small disk that the test feeds itself.
    MeetingRecorder* recorder = nullptr;
    void recordMeetings() {
        f.defaults->set("recordMeetings", true);
        f.model->makeRecorder = [this](const QString& path) {
            auto made = std::make_unique<MeetingRecorder>(path, 60);
            recorder = made.get();
            return made;
        };
    }
    // Feeds the recorder `blocks` tenths of a second of a sound its encoder cannot squeeze
    // to nothing.
    void play(int blocks) {
        std::vector<float> sound(1600);
        for (size_t i = 0; i < sound.size(); ++i)
            sound[i] = 0.2f * float(std::sin(double(i) * 0.35) + std::sin(double(i * i % 977)));
        for (int i = 0; i < blocks; ++i)
            recorder->append(sound);
    }
};

}  // namespace

class MeetingSavingTest : public QObject {
    Q_OBJECT
private slots:
    // A meeting whose disk fills up keeps its last good checkpoint on disk, and its
    // journal's room, taken ahead, holds the lines heard after: nothing is said lost.
    void fullDiskKeepsTheLastCheckpointAndSaysSo() {
        DiskMeeting d;
        if (!d.mounted())
            QSKIP("mounting a tmpfs needs root");
        MeetingFixture& f = d.f;
        f.startMeeting();
        f.say(0);
        QVERIFY(f.settled());
        f.clock.advance(60'000);
        drainEvents();
        QVERIFY(f.settled());
        const QString path = f.library->store().jsonPath(f.model->record()->id);
        const QByteArray good = readAll(path);
        QVERIFY(good.contains("첫째 줄"));
        QCOMPARE(f.model->troubleText(), QString());

        d.fill();
        f.say(1000);
        QVERIFY(f.settled());
        f.clock.advance(60'000);
        drainEvents();
        QVERIFY(f.settled());
        QCOMPARE(readAll(path), good);
        // The journal took the disk space of its next lines when it began: they still reach
        // the disk, and nothing claims otherwise.
        QVERIFY(readAll(f.library->store().journalPath(f.model->record()->id)).contains("둘째 줄"));
        QCOMPARE(f.model->troubleText(), QString());
        f.say(2000);
        QVERIFY(f.settled());
        QCOMPARE(f.model->troubleText(), QString());

        d.makeRoom();
        f.clock.advance(60'000);
        drainEvents();
        QVERIFY(f.settled());
        QVERIFY(readAll(f.library->store().journalPath(f.model->record()->id)).contains("셋째 줄"));
        QCOMPARE(f.model->troubleText(), QString());
        QCOMPARE(QDir(f.dir.filePath("meetings")).entryList(QDir::Files).filter(".json.").size(), 0);
    }

    // The recording's full disk is the meeting's to tell: the trouble line says the sound
    // is not being kept while it lasts, and goes once the recorder keeps it again.
    void fullDiskForTheRecordingIsTold() {
        DiskMeeting d;
        if (!d.mounted())
            QSKIP("mounting a tmpfs needs root");
        MeetingFixture& f = d.f;
        d.recordMeetings();
        MeetingRecorder* const& recorder = d.recorder;
        f.startMeeting();
        QVERIFY(recorder);
        d.play(10);
        QVERIFY(waitUntil([&] { return recorder->written() >= 1.0; }));

        d.fill();
        d.play(60);
        const QString lost = QStringLiteral("디스크 공간이 부족해 녹음이 저장되지 않고 있어요");
        QVERIFY2(waitUntil([&] { return f.model->troubleText() == lost; }), qPrintable(f.model->troubleText() + " / " + f.log.lines().join(" | ")));

        d.makeRoom();
        d.play(20);
        QVERIFY(waitUntil([&] { return f.model->troubleText().isEmpty(); }));
        QVERIFY(waitUntil([&] { return recorder->written() >= 9.0; }));
        f.model->stop();
    }

    // A meeting started on a full disk still gets its recording: the recorder waits for
    // room instead of being dropped, the trouble line says the sound is not kept while
    // it waits, and the sound heard once there is room is the meeting's recording.
    void fullDiskAtTheStartLosesNoRecordingTheDiskCanLaterHold() {
        DiskMeeting d;
        if (!d.mounted())
            QSKIP("mounting a tmpfs needs root");
        MeetingFixture& f = d.f;
        d.recordMeetings();
        MeetingRecorder* const& recorder = d.recorder;
        d.fill();
        f.startMeeting();
        QVERIFY(f.model->state().isListening());
        QVERIFY(recorder);
        QVERIFY(f.model->recording());
        const QString id = f.model->record()->id;
        QCOMPARE(f.model->record()->recording, std::optional(SavedMeeting::Recording::kept));

        // The record is retried at the checkpoint; what still stands in the way then is
        // the recording.
        d.makeRoom();
        f.clock.advance(60'000);
        drainEvents();
        QVERIFY(f.settled());
        QVERIFY(f.saved(id));
        QCOMPARE(f.model->troubleText(), QStringLiteral("디스크 공간이 부족해 녹음이 저장되지 않고 있어요"));

        d.play(30);
        QVERIFY(waitUntil([&] { return recorder->written() >= 3.0; }));
        QVERIFY(waitUntil([&] { return f.model->troubleText().isEmpty(); }));
        // The sound dropped before the first part opened is silence in the recording: the
        // meeting says why nothing plays there, and marks no stretch untranscribed (what
        // was heard then still went to the engine).
        const std::optional<QString> why("디스크 공간이 부족해 일부가 녹음되지 않았어요");
        QVERIFY(waitUntil([&] { return f.model->record()->unheardReason == why; }));
        QVERIFY(!f.model->record()->unheard);
        f.model->stop();
        QVERIFY(f.logged("meeting recording closed: 3 s", 10000));
        QCOMPARE(f.saved(id)->recordingSeconds, std::optional<double>(3.0));
        QCOMPARE(f.library->store().playableFiles(id), QStringList{f.library->store().recordingPath(id)});
        QVERIFY(!f.saved(id)->unheard);
        QCOMPARE(f.saved(id)->unheardReason, why);
    }

    // A meeting that ends on a full disk is kept whole in memory, notes included, says so
    // after it ended, and reaches the disk on the library's own retry once space returns.
    void meetingEndedOnAFullDiskIsWrittenWhenSpaceReturns() {
        DiskMeeting d;
        if (!d.mounted())
            QSKIP("mounting a tmpfs needs root");
        MeetingFixture& f = d.f;
        f.server.on("POST", "/sessions/s1/ledger",
                    reply({{"items", QJsonArray{QJsonObject{{"kind", "decision"}, {"text", "금요일 배포"},
                                                            {"utterance_ids", QJsonArray{"1"}}}}},
                           {"summary", QJsonArray{"배포 날짜를 정했어요"}}}));
        f.startMeeting();
        const QString id = f.model->record()->id;
        const QString path = f.library->store().jsonPath(id);
        f.say(0);
        QVERIFY(f.settled());
        f.clock.advance(60'000);
        drainEvents();
        QVERIFY(f.settled());
        QVERIFY(readAll(path).contains("첫째 줄"));

        d.fill();
        f.say(1000);
        f.say(2000);
        QVERIFY(f.settled());
        f.model->stop();
        QVERIFY(waitUntil([&] { return f.saved(id)->notes == SavedMeeting::Notes::done; }));
        drainEvents();
        QVERIFY(f.settled());
        // Nothing of it is on disk yet, and the user is told so after the meeting ended.
        QVERIFY(!readAll(path).contains("셋째 줄"));
        QVERIFY(f.library->isUnsaved(id));
        QVERIFY(f.model->state().isIdle());
        const QString notSaved = QStringLiteral("디스크 공간이 부족해 회의가 저장되지 않고 있어요");
        QCOMPARE(f.model->troubleText(), notSaved);
        QVERIFY(QFileInfo::exists(f.library->store().unsavedMarkPath(id)));
        // The page reads the whole meeting from memory, not the older file.
        QCOMPARE(f.library->whole(id)->transcript.size(), 3);

        // Still full: the timer tries and fails quietly.
        f.clock.advance(MeetingLibrary::retryMs);
        drainEvents();
        QVERIFY(f.settled());
        QVERIFY(f.library->isUnsaved(id));
        QCOMPARE(f.model->troubleText(), notSaved);

        d.makeRoom();
        f.clock.advance(MeetingLibrary::retryMs);
        drainEvents();
        QVERIFY(f.settled());
        QVERIFY(!f.library->isUnsaved(id));
        QCOMPARE(f.model->troubleText(), QString());
        QVERIFY(!QFileInfo::exists(f.library->store().unsavedMarkPath(id)));
        QString why;
        const std::optional<SavedMeeting> onDisk = MeetingStore::readMeeting(path, &why);
        QVERIFY2(onDisk, qPrintable(why));
        QCOMPARE(onDisk->transcript.size(), 3);
        QVERIFY(onDisk->end.has_value());
        QCOMPARE(onDisk->notes, SavedMeeting::Notes::done);
        QCOMPARE(onDisk->ledger.size(), 1);
        QVERIFY(f.loggedStart("meeting saved after all: " + id));
    }

    // Quitting while a finished meeting still cannot be written leaves it marked as ended:
    // the next launch closes it from what is on disk and writes its notes anew instead of
    // labelling it a crash. A record without the mark is still a crash.
    void meetingLeftUnsavedAtQuitIsNoCrashAtTheNextLaunch() {
        SmallDiskFolder small("meetings", 512);
        if (!small.disk.mounted())
            QSKIP("mounting a tmpfs needs root");
        const QString& folder = small.path;
        const QDateTime start(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
        SavedMeeting checkpointed;
        checkpointed.id = QStringLiteral("20260105-090000");
        checkpointed.mode = QStringLiteral("inperson");
        checkpointed.start = start;
        checkpointed.addLine(line("1", start.addSecs(5), "첫째 줄"));
        SavedMeeting crashed = checkpointed;
        crashed.id = QStringLiteral("20260105-080000");
        crashed.start = start.addSecs(-3600);
        const MeetingStore store(folder);
        store.write(checkpointed);
        store.write(crashed);
        {
            MeetingLibrary library(store, nullptr, store.loadAll());
            SavedMeeting ended = checkpointed;
            ended.end = start.addSecs(600);
            ended.addLine(line("2", start.addSecs(9), "둘째 줄"));
            small.disk.fillLeaving(0);
            library.put(ended);
            QVERIFY(writesTold(library));
            QVERIFY(library.isUnsaved(ended.id));
            // The quit's last try fails too; what it held is lost with the process, and
            // the disk keeps the mark.
            QVERIFY(!library.saveUnsaved());
            QVERIFY(writesTold(library));
            QVERIFY(QFileInfo::exists(store.unsavedMarkPath(ended.id)));
        }
        QFile::remove(folder + "/filler");

        MeetingLibrary next(store, nullptr, store.loadAll());
        next.recoverUnfinished(180, start.addSecs(3600));
        QVERIFY(waitUntil([&] { return !next.isRecovering(); }));
        // The closing changes are written on the writer.
        QVERIFY(waitUntil([&] { return next.writesPending() == 0; }));
        const SavedMeeting* waiting = next.find(checkpointed.id);
        QVERIFY(waiting);
        QCOMPARE(waiting->end, std::optional<QDateTime>(start.addSecs(5)));
        QCOMPARE(waiting->notes, SavedMeeting::Notes::waiting);
        QCOMPARE(waiting->notesProblem, std::optional<QString>());
        QVERIFY(!QFileInfo::exists(store.unsavedMarkPath(checkpointed.id)));
        QVERIFY(!next.isUnsaved(checkpointed.id));
        const SavedMeeting* failed = next.find(crashed.id);
        QVERIFY(failed);
        QCOMPARE(failed->notes, SavedMeeting::Notes::failed);
        QCOMPARE(failed->notesProblem, std::optional<QString>(QStringLiteral("앱이 꺼졌어요")));
    }

    // A meeting whose disk turns read-only while it runs, and which then ends, is copied
    // whole to the keep the moment it ends, not only at a quit that a crash or a kill may
    // never reach: the next launch writes the copy back, every line heard in it included.
    void meetingEndedOnADiskTurnedReadOnlyIsKeptAtOnce() {
        DiskMeeting d;
        if (!d.mounted())
            QSKIP("mounting a tmpfs needs root");
        MeetingFixture& f = d.f;
        QTemporaryDir state;
        const QString keep = state.filePath("kept");
        f.library->setKeep(keep);
        f.startMeeting();
        const QString id = f.model->record()->id;
        const QString path = f.library->store().jsonPath(id);
        f.say(0);
        QVERIFY(f.settled());
        f.clock.advance(60'000);
        drainEvents();
        QVERIFY(f.settled());
        QVERIFY(readAll(path).contains("첫째 줄"));

        // The remount waits for a write under way to end.
        QVERIFY(waitUntil([&] { return d.disk->setReadOnly(true); }, 10000));
        f.say(1000);
        f.say(2000);
        QVERIFY(f.settled());
        f.model->stop();
        QVERIFY(waitUntil([&] { return f.saved(id)->notes == SavedMeeting::Notes::done; }));
        drainEvents();
        QVERIFY(f.settled());
        QVERIFY(f.library->isUnsaved(id));
        QVERIFY(!readAll(path).contains("셋째 줄"));
        // Named as what it is: not a full disk, nor a failure without a cause.
        QCOMPARE(f.model->troubleText(), QStringLiteral("디스크가 읽기 전용으로 바뀌어 회의가 저장되지 않고 있어요"));
        // Kept already, before any quit.
        QVERIFY(keepsTold(*f.library));
        QString why;
        const std::optional<SavedMeeting> kept = MeetingStore::readMeeting(MeetingStore(keep).jsonPath(id), &why);
        QVERIFY2(kept, qPrintable(why));
        // The two lines were handed at the same instant: which of them the engine answers
        // first (and which text the fake engine hands each) is the machine's to decide. The
        // keep holds the meeting's lines as the meeting itself holds them, in its order.
        const std::optional<SavedMeeting> live = f.library->whole(id);
        QVERIFY(live);
        QCOMPARE(texts(kept->transcript), texts(live->transcript));
        QStringList heard = texts(kept->transcript);
        heard.sort();
        QStringList said{QStringLiteral("첫째 줄"), QStringLiteral("둘째 줄"), QStringLiteral("셋째 줄")};
        said.sort();
        QCOMPARE(heard, said);
        QVERIFY(kept->end.has_value());
        QVERIFY(f.loggedStart("meeting kept until it can be written: " + id));

        // The process ends without a quit; the disk is writable at the next launch.
        const MeetingStore store = f.library->store();
        f.model.reset();
        f.library.reset();
        QVERIFY(d.disk->setReadOnly(false));
        MeetingLibrary next(store, nullptr, store.loadAll());
        next.setKeep(keep);
        next.recoverUnfinished(180, f.clock.now().addSecs(3600));
        QVERIFY(waitUntil([&] { return !next.isRecovering(); }));
        QVERIFY(writesTold(next));
        const std::optional<SavedMeeting> back = next.whole(id);
        QVERIFY(back);
        // Written back line for line, in the order kept.
        QCOMPARE(texts(back->transcript), texts(kept->transcript));
        QVERIFY(back->transcript == kept->transcript);
        QCOMPARE(back->notes, SavedMeeting::Notes::done);
        const std::optional<SavedMeeting> onDisk = MeetingStore::readMeeting(path, &why);
        QVERIFY2(onDisk, qPrintable(why));
        QCOMPARE(onDisk->transcript.size(), 3);
        QVERIFY(keepsTold(next));
        QVERIFY(!QFileInfo::exists(MeetingStore(keep).jsonPath(id)));
        QVERIFY(!QFileInfo::exists(store.journalPath(id)));
    }

    // A meeting the disk refused while it ran ends: a change made while its end still waits
    // its turn on the writer (its notes, say) is made to the ended record, not to the older
    // one the disk refused, and what waits in memory and in the keep is that change over
    // the end.
    void aChangeWhileTheEndWaitsItsTurnIsMadeToTheEnd() {
        SmallDiskFolder small("meetings", 512);
        if (!small.disk.mounted())
            QSKIP("mounting a tmpfs needs root");
        QTemporaryDir state;
        const QString keep = state.filePath("kept");
        const QDateTime start(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
        SavedMeeting running;
        running.id = QStringLiteral("20260105-090000");
        running.mode = QStringLiteral("inperson");
        running.start = start;
        running.addLine(line("1", start.addSecs(5), "첫째 줄"));
        const MeetingStore store(small.path);
        store.write(running);
        MeetingLibrary library(store, nullptr, store.loadAll());
        library.setKeep(keep);
        QVERIFY(waitUntil([&] { return small.disk.setReadOnly(true); }, 10000));
        running.addLine(line("2", start.addSecs(10), "둘째 줄"));
        library.putLater(running);
        QVERIFY(waitUntil([&] { return library.writesPending() == 0; }));
        QVERIFY(library.isUnsaved(running.id));
        SavedMeeting ended = running;
        ended.end = start.addSecs(600);
        ended.notes = SavedMeeting::Notes::waiting;
        library.putLater(ended);
        // No event is handled in between: the end's outcome cannot have come back yet.
        QVERIFY(library.writesPending(running.id) > 0);
        library.update(running.id, [](SavedMeeting& m) { m.notes = SavedMeeting::Notes::done; });
        QVERIFY(waitUntil([&] { return library.writesPending() == 0; }));
        drainEvents();
        const SavedMeeting* listed = library.find(running.id);
        QVERIFY(listed);
        QCOMPARE(listed->end, ended.end);
        QCOMPARE(listed->notes, SavedMeeting::Notes::done);
        const std::optional<SavedMeeting> waiting = library.whole(running.id);
        QVERIFY(waiting);
        QCOMPARE(waiting->end, ended.end);
        QCOMPARE(waiting->notes, SavedMeeting::Notes::done);
        QCOMPARE(waiting->transcript.size(), 2);
        QVERIFY(keepsTold(library));
        QString why;
        const std::optional<SavedMeeting> kept = MeetingStore::readMeeting(MeetingStore(keep).jsonPath(running.id), &why);
        QVERIFY2(kept, qPrintable(why));
        QCOMPARE(kept->end, ended.end);
        QCOMPARE(kept->notes, SavedMeeting::Notes::done);
        QCOMPARE(kept->transcript.size(), 2);
    }

    // As above, with a line appended behind the end: a change made while both wait keeps it.
    void aChangeWhileAnAppendWaitsItsTurnKeepsTheLine() {
        SmallDiskFolder small("meetings", 512);
        if (!small.disk.mounted())
            QSKIP("mounting a tmpfs needs root");
        const QDateTime start(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
        SavedMeeting running;
        running.id = QStringLiteral("20260105-090000");
        running.mode = QStringLiteral("inperson");
        running.start = start;
        running.addLine(line("1", start.addSecs(5), "첫째 줄"));
        const MeetingStore store(small.path);
        store.write(running);
        MeetingLibrary library(store, nullptr, store.loadAll());
        QVERIFY(waitUntil([&] { return small.disk.setReadOnly(true); }, 10000));
        running.addLine(line("2", start.addSecs(10), "둘째 줄"));
        library.putLater(running);
        QVERIFY(waitUntil([&] { return library.writesPending() == 0; }));
        QVERIFY(library.isUnsaved(running.id));
        library.putLater(running);
        SavedMeeting more = running;
        more.addLine(line("3", start.addSecs(15), "셋째 줄"));
        const std::optional<QByteArray> entries = MeetingJournal::entries(running, more);
        QVERIFY(entries);
        QVERIFY(library.journalLater(running.id, *entries, more));
        library.update(running.id, [](SavedMeeting& m) { m.title = QStringLiteral("주간 회의"); });
        QVERIFY(waitUntil([&] { return library.writesPending() == 0; }));
        drainEvents();
        const std::optional<SavedMeeting> waiting = library.whole(running.id);
        QVERIFY(waiting);
        QCOMPARE(waiting->title, QStringLiteral("주간 회의"));
        QCOMPARE(texts(waiting->transcript),
                 (QStringList{QStringLiteral("첫째 줄"), QStringLiteral("둘째 줄"), QStringLiteral("셋째 줄")}));
    }

    // At the quit, what the meetings folder still refuses (a disk that turned read-only)
    // is kept in the state folder instead of being dropped: the ended meeting and one
    // still running (a crash, where no stop came). The next launch that can write the
    // folder writes them back and lists them, as the crash recovery lists what it repairs;
    // one that cannot leaves them kept. A copy older than its record is not taken.
    void meetingsTheDiskRefusesAtQuitComeBackAtTheNextLaunch() {
        SmallDiskFolder small("meetings", 512);
        if (!small.disk.mounted())
            QSKIP("mounting a tmpfs needs root");
        QTemporaryDir state;
        const QString keep = state.filePath("kept");
        const QDateTime start(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
        SavedMeeting ended;
        ended.id = QStringLiteral("20260105-090000");
        ended.mode = QStringLiteral("inperson");
        ended.start = start;
        ended.addLine(line("1", start.addSecs(5), "첫째 줄"));
        SavedMeeting running = ended;
        running.id = QStringLiteral("20260105-100000");
        running.start = start.addSecs(3600);
        SavedMeeting later = ended;
        later.id = QStringLiteral("20260105-080000");
        later.start = start.addSecs(-3600);
        const MeetingStore store(small.path);
        store.write(ended);
        store.write(running);
        {
            MeetingLibrary library(store, nullptr, store.loadAll());
            library.setKeep(keep);
            QVERIFY(waitUntil([&] { return small.disk.setReadOnly(true); }, 10000));
            SavedMeeting closed = ended;
            closed.end = start.addSecs(600);
            closed.addLine(line("2", start.addSecs(9), "둘째 줄"));
            library.put(closed);
            SavedMeeting heard = running;
            heard.addLine(line("2", running.start.addSecs(9), "둘째 줄"));
            heard.addLine(line("3", running.start.addSecs(12), "셋째 줄"));
            library.put(heard);
            QVERIFY(writesTold(library));
            QVERIFY(library.isUnsaved(closed.id));
            QVERIFY(library.isUnsaved(heard.id));
            // The quit: the last try fails, and the records are kept.
            QVERIFY(!library.saveUnsaved());
            QVERIFY(writesTold(library));
            QVERIFY(library.keepUnsaved());
        }
        QVERIFY(QFileInfo::exists(MeetingStore(keep).jsonPath(ended.id)));
        QVERIFY(QFileInfo::exists(MeetingStore(keep).jsonPath(running.id)));
        // A copy a later run failed to remove after its record was written after all.
        MeetingStore(keep).write(later);
        QTest::qWait(20);
        QVERIFY(small.disk.setReadOnly(false));
        SavedMeeting written = later;
        written.addLine(line("2", later.start.addSecs(9), "둘째 줄"));
        store.write(written);

        // Still read-only at the next launch: nothing comes back, nothing is lost.
        QVERIFY(small.disk.setReadOnly(true));
        {
            MeetingLibrary still(store, nullptr, store.loadAll());
            still.setKeep(keep);
            still.recoverUnfinished(180, start.addSecs(7200));
            QVERIFY(waitUntil([&] { return !still.isRecovering(); }));
            QVERIFY(writesTold(still));
            QVERIFY(QFileInfo::exists(MeetingStore(keep).jsonPath(ended.id)));
            QVERIFY(QFileInfo::exists(MeetingStore(keep).jsonPath(running.id)));
        }
        QVERIFY(small.disk.setReadOnly(false));

        MeetingLibrary next(store, nullptr, store.loadAll());
        next.setKeep(keep);
        next.recoverUnfinished(180, start.addSecs(7200));
        QVERIFY(waitUntil([&] { return !next.isRecovering(); }));
        QVERIFY(writesTold(next));
        const std::optional<SavedMeeting> closed = next.whole(ended.id);
        QVERIFY(closed);
        QCOMPARE(closed->transcript.size(), 2);
        QCOMPARE(closed->end, std::optional<QDateTime>(start.addSecs(600)));
        QCOMPARE(closed->notes, SavedMeeting::Notes::waiting);  // the engine writes them anew
        QCOMPARE(closed->notesProblem, std::optional<QString>());
        const std::optional<SavedMeeting> heard = next.whole(running.id);
        QVERIFY(heard);
        QCOMPARE(heard->transcript.size(), 3);
        QCOMPARE(heard->notes, SavedMeeting::Notes::failed);
        QCOMPARE(heard->notesProblem, std::optional<QString>(QStringLiteral("앱이 꺼졌어요")));
        const std::optional<SavedMeeting> newer = next.whole(later.id);
        QVERIFY(newer);
        QCOMPARE(newer->transcript.size(), 2);
        QVERIFY(keepsTold(next));
        QCOMPARE(QDir(keep).entryList(QDir::Files), QStringList());
        QString why;
        for (const QString& id : {ended.id, running.id}) {
            const std::optional<SavedMeeting> onDisk = MeetingStore::readMeeting(store.jsonPath(id), &why);
            QVERIFY2(onDisk, qPrintable(why));
            QCOMPARE(onDisk->transcript.size(), next.whole(id)->transcript.size());
        }
    }

    // A disk that fills once the meeting has begun: what its journal cannot take goes to a
    // keep, the runtime folder's when the one beside it is on the full disk too, and a
    // crash loses no line.
    void linesHeardAfterTheDiskFilledOutliveACrash() {
        DiskMeeting d;
        if (!d.mounted())
            QSKIP("mounting a tmpfs needs root");
        MeetingFixture& f = d.f;
        // The keep shares the full disk; the runtime folder is another one.
        const QString keep = f.dir.filePath("meetings/.state/kept");
        QTemporaryDir runtime;
        f.library->setKeep(keep, runtime.filePath("kept"));
        f.startMeeting();
        const QString id = f.model->record()->id;
        d.fill();
        for (int at : {0, 1000, 2000}) {
            f.say(at);
            QVERIFY(f.settled());
        }
        drainEvents();

        // The process ends without a quit; there is room again at the next launch.
        const MeetingStore store = f.library->store();
        f.model.reset();
        f.library.reset();
        d.makeRoom();
        MeetingLibrary next(store, nullptr, store.loadAll());
        next.setKeep(keep, runtime.filePath("kept"));
        next.recoverUnfinished(180, f.clock.now().addSecs(3600));
        QVERIFY(waitUntil([&] { return !next.isRecovering(); }));
        const std::optional<SavedMeeting> back = next.whole(id);
        QVERIFY(back);
        QCOMPARE(back->transcript.size(), 3);
        QCOMPARE(back->transcript.last().text, QStringLiteral("셋째 줄"));
    }

    // While the meetings folder refuses writes, each line reaches the keep as it is heard,
    // not at the next retry: a crash right after loses none of them.
    void linesHeardOnADiskTurnedReadOnlyOutliveACrash() {
        DiskMeeting d;
        if (!d.mounted())
            QSKIP("mounting a tmpfs needs root");
        MeetingFixture& f = d.f;
        QTemporaryDir state;
        const QString keep = state.filePath("kept");
        f.library->setKeep(keep);
        f.startMeeting();
        const QString id = f.model->record()->id;
        f.say(0);
        QVERIFY(f.settled());
        QVERIFY(waitUntil([&] { return d.disk->setReadOnly(true); }, 10000));
        f.say(1000);
        QVERIFY(f.settled());
        f.say(2000);
        QVERIFY(f.settled());
        drainEvents();
        QVERIFY(f.library->isUnsaved(id));
        // The clock stood still: no retry came, and no quit.
        const MeetingStore store = f.library->store();
        f.model.reset();
        f.library.reset();
        QVERIFY(d.disk->setReadOnly(false));

        MeetingLibrary next(store, nullptr, store.loadAll());
        next.setKeep(keep);
        next.recoverUnfinished(180, f.clock.now().addSecs(3600));
        QVERIFY(waitUntil([&] { return !next.isRecovering(); }));
        QVERIFY(writesTold(next));
        const std::optional<SavedMeeting> back = next.whole(id);
        QVERIFY(back);
        QCOMPARE(back->transcript.size(), 3);
        QCOMPARE(back->transcript.last().text, QStringLiteral("셋째 줄"));
        QString why;
        const std::optional<SavedMeeting> onDisk = MeetingStore::readMeeting(store.jsonPath(id), &why);
        QVERIFY2(onDisk, qPrintable(why));
        QCOMPARE(onDisk->transcript.size(), 3);
        QVERIFY(keepsTold(next));
        QVERIFY(!QFileInfo::exists(MeetingStore(keep).jsonPath(id)));
        QVERIFY(!QFileInfo::exists(MeetingStore(keep).journalPath(id)));
    }

    // A disk so full that neither the meetings folder nor the keep beside it (on the same
    // disk) takes a change: the meeting is kept in the runtime folder, which a quit leaves
    // alone, and says so. Found there at the next launch, it is written back whole; gone
    // with a restart, the meeting's page says from when on its talk was not kept.
    void aMeetingNoFolderOnItsDiskTakesIsKeptForNow_data() {
        QTest::addColumn<bool>("restarted");
        QTest::newRow("quit and launched again") << false;
        QTest::newRow("the computer restarted") << true;
    }
    void aMeetingNoFolderOnItsDiskTakesIsKeptForNow() {
        QFETCH(bool, restarted);
        SmallDiskFolder small("meetings", 512);
        if (!small.disk.mounted())
            QSKIP("mounting a tmpfs needs root");
        const QString keep = small.path + "/.state/kept";
        QTemporaryDir runtime;
        const QString forNow = runtime.filePath("velmo/kept");
        const QDateTime start(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
        SavedMeeting running;
        running.id = QStringLiteral("20260105-090000");
        running.mode = QStringLiteral("inperson");
        running.start = start;
        running.addLine(line("1", start.addSecs(5), "첫째 줄"));
        const MeetingStore store(small.path);
        store.write(running);
        {
            MeetingLibrary library(store, nullptr, store.loadAll());
            library.setKeep(keep, forNow);
            QSignalSpy told(&library, &MeetingLibrary::keptForNow);
            small.disk.fillLeaving(0);
            SavedMeeting heard = running;
            heard.addLine(line("2", start.addSecs(9), "둘째 줄"));
            library.put(heard);
            QVERIFY(writesTold(library));
            QVERIFY(library.isUnsaved(running.id));
            library.keepRunning(heard);
            heard.addLine(line("3", start.addSecs(12), "셋째 줄"));
            library.keepRunning(heard);
            QVERIFY(keepsTold(library));
            QVERIFY(library.isKeptForNow(running.id));
            QCOMPARE(told.count(), 1);
            QVERIFY(QFileInfo::exists(store.keptForNowMarkPath(running.id)));
            QVERIFY(!QFileInfo::exists(MeetingStore(keep).jsonPath(running.id)));
        }
        // The process was killed; room comes back before the next launch.
        QFile::remove(small.path + "/filler");
        if (restarted)
            QVERIFY(QDir(runtime.filePath("velmo")).removeRecursively());
        MeetingLibrary next(store, nullptr, store.loadAll());
        next.setKeep(keep, forNow);
        next.recoverUnfinished(180, start.addSecs(7200));
        QVERIFY(waitUntil([&] { return !next.isRecovering(); }));
        QVERIFY(writesTold(next));
        QVERIFY(keepsTold(next));
        const std::optional<SavedMeeting> back = next.whole(running.id);
        QVERIFY(back);
        QCOMPARE(back->transcript.size(), restarted ? 1 : 3);
        const QString lost = QStringLiteral("디스크 공간이 부족해 %1 이후의 대화가 저장되지 않았어요")
                                 .arg(Calendar::current().format(QStringLiteral("a h:mm"), start.addSecs(5)));
        // Written back whole, it still ends where the killed process stopped: its page says so.
        const QString cut = QStringLiteral("%1 이후의 대화가 저장되지 않았어요")
                                .arg(Calendar::current().format(QStringLiteral("a h:mm"), start.addSecs(12)));
        QCOMPARE(back->unheardReason, std::optional<QString>(restarted ? lost : cut));
        // A copy lost is named until the user has read so; its mark stays until then.
        QCOMPARE(next.lostAtRestart().size(), restarted ? 1 : 0);
        QCOMPARE(QFileInfo::exists(store.keptForNowMarkPath(running.id)), restarted);
        next.forgetLost();
        // Its marks go on the keeps' thread.
        QVERIFY(keepsTold(next));
        QVERIFY(!QFileInfo::exists(store.keptForNowMarkPath(running.id)));
        QVERIFY(!QFileInfo::exists(MeetingStore(forNow).jsonPath(running.id)));
        QVERIFY(!next.isUnsaved(running.id));
    }

    // Copies that only the runtime folder held, taken by a restart: the next launch names
    // each meeting by its start, also one of which no record was ever written, logs it, and
    // keeps naming it until the notice is read. Its page says from when on its talk was lost
    // only when the copy held lines its file and journal did not.
    void whatARestartTookIsNamedUntilRead_data() {
        QTest::addColumn<int>("linesOnDisk");  // lines the record held before the disk filled; -1: no record
        QTest::addColumn<bool>("ends");        // the meeting ended on the full disk
        QTest::addColumn<int>("listedAfter");  // lines listed at the next launch; -1: not listed
        QTest::addColumn<bool>("talkLost");
        QTest::addColumn<QString>("logged");
        QTest::newRow("started on the full disk") << -1 << true << -1 << false << "meeting lost at a restart: ";
        QTest::newRow("lines heard after the disk filled") << 1 << false << 1 << true
                                                           << "meeting part lost at a restart: ";
        QTest::newRow("every line on disk, its end kept for now") << 3 << true << 3 << false
                                                                  << "meeting copy lost at a restart, every line on disk: ";
    }
    void whatARestartTookIsNamedUntilRead() {
        QFETCH(int, linesOnDisk);
        QFETCH(bool, ends);
        QFETCH(int, listedAfter);
        QFETCH(bool, talkLost);
        QFETCH(QString, logged);
        SmallDiskFolder small("meetings", 512);
        if (!small.disk.mounted())
            QSKIP("mounting a tmpfs needs root");
        const QString keep = small.path + "/.state/kept";
        QTemporaryDir runtime;
        const QString forNow = runtime.filePath("velmo/kept");
        // The start its identifier names, in local time.
        const QDateTime start(QDate(2026, 1, 5), QTime(9, 0));
        SavedMeeting heard;
        heard.id = QStringLiteral("20260105-090000");
        heard.mode = QStringLiteral("inperson");
        heard.start = start;
        const MeetingStore store(small.path);
        for (int i = 0; i < std::max(linesOnDisk, 0); ++i)
            heard.addLine(line(QString::number(i + 1), start.addSecs(5 + 5 * i), QStringLiteral("줄 %1").arg(i + 1)));
        if (linesOnDisk >= 0)
            store.write(heard);
        {
            MeetingLibrary library(store, nullptr, store.loadAll());
            library.setKeep(keep, forNow);
            small.disk.fillLeaving(0);
            library.put(heard);
            QVERIFY(writesTold(library));
            QVERIFY(library.isUnsaved(heard.id));
            while (heard.transcript.size() < 3) {
                const qsizetype n = heard.transcript.size();
                heard.addLine(line(QString::number(n + 1), start.addSecs(5 + 5 * n), QStringLiteral("줄 %1").arg(n + 1)));
                library.keepRunning(heard);
            }
            if (ends) {
                heard.end = start.addSecs(60);
                library.putFolded(heard);
                QVERIFY(writesTold(library));
            } else {
                library.keepRunning(heard);
            }
            QVERIFY(keepsTold(library));
            QVERIFY(library.isKeptForNow(heard.id));
            QVERIFY(QFileInfo::exists(store.keptForNowMarkPath(heard.id)));
        }
        // Killed, then the computer restarted; there is room again.
        QFile::remove(small.path + "/filler");
        QVERIFY(QDir(runtime.filePath("velmo")).removeRecursively());

        const MeetingLibrary::Lost expected{heard.id, start, listedAfter >= 0};
        // A copy that held nothing its file and journal did not is no loss: no card names
        // it, and its mark goes at once.
        const bool named = talkLost || listedAfter < 0;
        const QList<MeetingLibrary::Lost> lostNamed =
            named ? QList<MeetingLibrary::Lost>{expected} : QList<MeetingLibrary::Lost>{};
        for (int launch = 0; launch < 2; ++launch) {
            LogWatch log;
            MeetingLibrary next(store, nullptr, store.loadAll());
            next.setKeep(keep, forNow);
            QSignalSpy told(&next, &MeetingLibrary::lostChanged);
            next.recoverUnfinished(180, start.addSecs(7200));
            QVERIFY(waitUntil([&] { return !next.isRecovering(); }));
            // Named at each launch until read.
            QCOMPARE(next.lostAtRestart(), lostNamed);
            QCOMPARE(told.count(), named ? 1 : 0);
            QCOMPARE(log.countStarting(logged + heard.id), named || launch == 0 ? 1 : 0);
            if (!named)
                QVERIFY(!QFileInfo::exists(store.keptForNowMarkPath(heard.id)));
            const std::optional<SavedMeeting> back = next.whole(heard.id);
            QCOMPARE(back.has_value(), listedAfter >= 0);
            if (back) {
                QCOMPARE(back->transcript.size(), listedAfter);
                const QString lost = QStringLiteral("디스크 공간이 부족해 %1 이후의 대화가 저장되지 않았어요")
                                         .arg(Calendar::current().format(QStringLiteral("a h:mm"), back->transcript.last().at));
                QCOMPARE(back->unheardReason, talkLost ? std::optional<QString>(lost) : std::nullopt);
            }
            if (launch == 1) {
                next.forgetLost();
                QVERIFY(next.lostAtRestart().isEmpty());
                QCOMPARE(told.count(), named ? 2 : 0);
            }
        }
        // Read: no later launch names it again.
        QVERIFY(!QFileInfo::exists(store.keptForNowMarkPath(heard.id)));
        QVERIFY(!QFileInfo::exists(store.linesForNowMarkPath(heard.id)));
        MeetingLibrary after(store, nullptr, store.loadAll());
        after.setKeep(keep, forNow);
        after.recoverUnfinished(180, start.addSecs(7200));
        QVERIFY(waitUntil([&] { return !after.isRecovering(); }));
        QVERIFY(after.lostAtRestart().isEmpty());
    }

    // A meeting the keep for now held that the lasting keep takes again is no longer said to
    // be lost by a restart, nor named at the next launch.
    void aMeetingTheLastingKeepTakesAgainIsNoLongerKeptForNow() {
        SmallDiskFolder small("meetings", 512);
        if (!small.disk.mounted())
            QSKIP("mounting a tmpfs needs root");
        const QString keep = small.path + "/.state/kept";
        QTemporaryDir runtime;
        const QString forNow = runtime.filePath("velmo/kept");
        const QDateTime start(QDate(2026, 1, 5), QTime(9, 0));
        SavedMeeting heard;
        heard.id = QStringLiteral("20260105-090000");
        heard.mode = QStringLiteral("inperson");
        heard.start = start;
        heard.addLine(line("1", start.addSecs(5), "첫째 줄"));
        const MeetingStore store(small.path);
        store.write(heard);
        // The meetings folder turns unwritable for the record alone: its file is a folder.
        {
            MeetingLibrary library(store, nullptr, store.loadAll());
            library.setKeep(keep, forNow);
            small.disk.fillLeaving(0);
            heard.addLine(line("2", start.addSecs(9), "둘째 줄"));
            library.put(heard);
            QVERIFY(writesTold(library));
            library.keepRunning(heard);
            QVERIFY(keepsTold(library));
            QVERIFY(library.isKeptForNow(heard.id));
            QSignalSpy unsaved(&library, &MeetingLibrary::unsavedChanged);
            // Room comes back for the keep, not for the record.
            QFile::remove(small.path + "/filler");
            QVERIFY(QFile::remove(store.jsonPath(heard.id)));
            QVERIFY(QDir().mkdir(store.jsonPath(heard.id)));
            heard.addLine(line("3", start.addSecs(12), "셋째 줄"));
            library.keepRunning(heard);
            QVERIFY(library.isUnsaved(heard.id));
            QVERIFY(keepsTold(library));
            QVERIFY(!library.isKeptForNow(heard.id));
            QVERIFY(unsaved.count() >= 1);
            QVERIFY(!QFileInfo::exists(store.keptForNowMarkPath(heard.id)));
            QVERIFY(!QFileInfo::exists(store.linesForNowMarkPath(heard.id)));
        }
        QVERIFY(QDir().rmdir(store.jsonPath(heard.id)));
        QVERIFY(QDir(runtime.filePath("velmo")).removeRecursively());
        MeetingLibrary next(store, nullptr, store.loadAll());
        next.setKeep(keep, forNow);
        next.recoverUnfinished(180, start.addSecs(7200));
        QVERIFY(waitUntil([&] { return !next.isRecovering(); }));
        QVERIFY(next.lostAtRestart().isEmpty());
        const std::optional<SavedMeeting> back = next.whole(heard.id);
        QVERIFY(back);
        QCOMPARE(back->transcript.size(), 3);
        // Every line kept: nothing said of a disk, only where the killed meeting stopped.
        QCOMPARE(back->unheardReason, std::optional<QString>(QStringLiteral("%1 이후의 대화가 저장되지 않았어요")
                                                                 .arg(Calendar::current().format(QStringLiteral("a h:mm"),
                                                                                                 back->transcript.last().at))));
    }

    // The live meeting says so when it is kept only for now.
    // The home holding the meetings folder and the lasting keep fills before the meeting,
    // or turns read-only during it: the copy goes to the runtime folder, and the meeting
    // names the cause as it is.
    void aLiveMeetingKeptOnlyForNowSaysSo_data() {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("said");
        QTest::newRow("the disk filled")
            << false << "디스크 공간이 부족해 회의를 임시로만 보관하고 있어요. 컴퓨터를 다시 켜면 사라져요";
        QTest::newRow("the disk turned read-only")
            << true << "디스크가 읽기 전용으로 바뀌어 회의를 임시로만 보관하고 있어요. 컴퓨터를 다시 켜면 사라져요";
    }
    void aLiveMeetingKeptOnlyForNowSaysSo() {
        QFETCH(bool, readOnly);
        QFETCH(QString, said);
        DiskMeeting d;
        if (!d.mounted())
            QSKIP("mounting a tmpfs needs root");
        MeetingFixture& f = d.f;
        QTemporaryDir runtime;
        f.library->setKeep(f.dir.filePath("meetings/.state/kept"), runtime.filePath("kept"));
        if (!readOnly)
            d.fill();
        f.startMeeting();
        const QString id = f.model->record()->id;
        f.say(0);
        QVERIFY(f.settled());
        if (readOnly) {
            QVERIFY(waitUntil([&] { return d.disk->setReadOnly(true); }, 10000));
            f.say(1000);
            QVERIFY(f.settled());
        }
        drainEvents();
        QVERIFY(keepsTold(*f.library));
        QVERIFY(f.library->isKeptForNow(id));
        QCOMPARE(f.library->writeError(id), readOnly ? EROFS : ENOSPC);
        QCOMPARE(f.model->troubleText(), said);
        QVERIFY(MeetingStore(runtime.filePath("kept")).loadAll().size() == 1);
        if (readOnly)
            QVERIFY(d.disk->setReadOnly(false));
    }

    // With no AI key the meeting names the key from its start; when the home then turns
    // read-only, losing the meeting's words outranks the key: the trouble the island and
    // the main window show is the meeting kept only for now.
    void aMeetingKeptOnlyForNowOutranksAMissingKey() {
        DiskMeeting d;
        if (!d.mounted())
            QSKIP("mounting a tmpfs needs root");
        MeetingFixture& f = d.f;
        QTemporaryDir runtime;
        f.library->setKeep(f.dir.filePath("meetings/.state/kept"), runtime.filePath("kept"));
        f.model->accountFacts = [] {
            meeting::AccountFacts facts;
            facts.offered = false;
            return facts;
        };
        f.server.on("GET", "/config", FakeHttpServer::Reply{200, engineConfig("missing")});
        f.server.on("POST", sessionAudio,
                    reply({{"text", ""}, {"fired", false}, {"error_kind", "key"}, {"key_state", "missing"}}));
        f.startMeeting();
        const QString id = f.model->record()->id;
        const QString key = QStringLiteral("AI 키를 저장해 주세요");
        QVERIFY(waitUntil([&] { return f.model->troubleText() == key; }));
        QVERIFY(waitUntil([&] { return d.disk->setReadOnly(true); }, 10000));
        // The speech nobody could take is kept in the record as a gap: a write that fails.
        f.say(1000);
        QVERIFY(f.settled());
        drainEvents();
        QVERIFY(keepsTold(*f.library));
        QVERIFY(f.library->isKeptForNow(id));
        QCOMPARE(f.model->troubleText(),
                 QStringLiteral("디스크가 읽기 전용으로 바뀌어 회의를 임시로만 보관하고 있어요. 컴퓨터를 다시 켜면 사라져요"));
        // Another failed utterance names the key again, but does not take the place.
        f.say(2000);
        QVERIFY(f.settled());
        drainEvents();
        QVERIFY(f.model->troubleText().contains(QStringLiteral("임시로만")));
        QVERIFY(d.disk->setReadOnly(false));
    }

    // A home that turned read-only during a meeting takes no mark either: the computer
    // restarted, the runtime copy is gone, and no card can name the meeting. Its file and
    // journal still tell when its last kept line was, and its page says from when on its
    // talk was not kept.
    void aMeetingARestartTookWithoutAMarkSaysWhenItsTalkWasLost() {
        DiskMeeting d;
        if (!d.mounted())
            QSKIP("mounting a tmpfs needs root");
        MeetingFixture& f = d.f;
        QTemporaryDir runtime;
        const QString keep = f.dir.filePath("meetings/.state/kept");
        f.library->setKeep(keep, runtime.filePath("kept"));
        f.startMeeting();
        const QString id = f.model->record()->id;
        f.say(0);
        QVERIFY(f.settled());
        const QDateTime lastKept = f.library->whole(id)->transcript.last().at;
        QVERIFY(waitUntil([&] { return d.disk->setReadOnly(true); }, 10000));
        f.say(1000);
        QVERIFY(f.settled());
        f.say(2000);
        QVERIFY(f.settled());
        drainEvents();
        QVERIFY(keepsTold(*f.library));
        QVERIFY(f.library->isKeptForNow(id));
        const MeetingStore store = f.library->store();
        QVERIFY(!QFileInfo::exists(store.keptForNowMarkPath(id)));
        // Killed; the computer restarted (the runtime folder emptied); the disk is writable.
        f.model.reset();
        f.library.reset();
        QVERIFY(QDir(runtime.filePath("kept")).removeRecursively());
        QVERIFY(d.disk->setReadOnly(false));

        MeetingLibrary next(store, nullptr, store.loadAll());
        next.setKeep(keep, runtime.filePath("kept"));
        next.recoverUnfinished(180, f.clock.now().addSecs(3600));
        QVERIFY(waitUntil([&] { return !next.isRecovering(); }));
        QVERIFY(next.lostAtRestart().isEmpty());
        const std::optional<SavedMeeting> back = next.whole(id);
        QVERIFY(back);
        QCOMPARE(back->transcript.size(), 1);
        QCOMPARE(back->unheardReason, std::optional<QString>(QStringLiteral("%1 이후의 대화가 저장되지 않았어요")
                                                                 .arg(Calendar::current().format(QStringLiteral("a h:mm"), lastKept))));
        QCOMPARE(back->notesProblem, std::optional<QString>(QStringLiteral("앱이 꺼졌어요")));
    }

    // A journal that went while the meeting ran (a sync tool's conflict rename) is not
    // begun afresh: the next line writes the record whole, so a crash after it loses none
    // of the lines the old journal held.
    void aJournalThatWentDuringTheMeetingCostsNoLine() {
        MeetingFixture f;
        f.server.on("POST", "/sessions/s1/audio",
                    std::vector<FakeHttpServer::Reply>{heardReply("1", "첫째 줄"), heardReply("2", "둘째 줄"),
                                                       heardReply("3", "셋째 줄")});
        f.startMeeting();
        const QString id = f.model->record()->id;
        const MeetingStore store = f.library->store();
        f.say(0);
        QVERIFY(f.settled());
        f.say(1000);
        QVERIFY(f.settled());
        QVERIFY(readAll(store.journalPath(id)).contains("둘째 줄"));
        QVERIFY(QFile::rename(store.journalPath(id), store.journalPath(id) + " (conflict)"));
        f.say(2000);
        QVERIFY(f.settled());
        drainEvents();

        f.model.reset();
        f.library.reset();
        MeetingLibrary next(store, nullptr, store.loadAll());
        next.recoverUnfinished(180, f.clock.now().addSecs(3600));
        QVERIFY(waitUntil([&] { return !next.isRecovering(); }));
        const std::optional<SavedMeeting> back = next.whole(id);
        QVERIFY(back);
        QCOMPARE(back->transcript.size(), 3);
        QCOMPARE(back->transcript.first().text, QStringLiteral("첫째 줄"));
    }
};

VELMO_TEST_CLASS(MeetingSavingTest)
#include "MeetingSavingTest.moc"
