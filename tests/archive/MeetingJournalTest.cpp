// The journal of a running meeting: the entries that take its record from what the disk
// holds to what it is now, folded back into the record by the recovery after a crash; a
// torn, unreadable or far too long entry is left out, and the fold leaves no journal
// behind. A journal names its meeting, and only the meeting's own is folded; the fold
// runs off the main thread and ends with the library.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <functional>

#include "archive/records/MeetingJournal.h"
#include "archive/store/MeetingLibrary.h"
#include "archive/store/MeetingStore.h"
#include "platform/PlatformError.h"
#include "ArchiveTestUtil.h"
#include "support/HeldDisk.h"
#include "support/HostileFile.h"
#include "support/SmallDiskFolder.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

const QString kId = QStringLiteral("20260301-090000");

TranscriptLine heard(const QString& key, int second, const QString& text, const QString& voice = QStringLiteral("v1")) {
    TranscriptLine l = line(key, utc(2026, 3, 1, 9, 0, second), text, voice);
    l.audioAt = second * 1000;
    l.words = QList<SpokenWord>{SpokenWord{text.section(' ', 0, 0), second * 1000, second * 1000 + 400}};
    return l;
}

SavedQuestion asked(const QString& id, int second, const QString& text) {
    SavedQuestion q;
    q.id = id;
    q.question = text;
    q.asker = QStringLiteral("typed");
    q.at = utc(2026, 3, 1, 9, 0, second);
    return q;
}

// A running meeting as its file holds it: two lines, a question, a named voice.
SavedMeeting running() {
    SavedMeeting m = meeting(kId, utc(2026, 3, 1, 9));
    m.notes = SavedMeeting::Notes::waiting;
    m.recording = SavedMeeting::Recording::kept;
    m.recordingSeconds = 20;
    m.addLine(heard("e0:1", 5, "배포는 목요일에 해요"));
    m.addLine(heard("e0:2", 12, "고객 피드백을 정리할게요", "v2"));
    m.setQuestion(asked("m1", 14, "배포 일정은?"));
    m.rename(QStringLiteral("v1"), QStringLiteral("지현"), std::nullopt);
    return m;
}

// What another meeting, a day later, wrote to its journal: lines under the keys this
// meeting's lines have too, since keys start again in every meeting.
QByteArray anotherDaysEntries() {
    SavedMeeting other = meeting(QStringLiteral("20260302-140000"), utc(2026, 3, 2, 14));
    TranscriptLine first = line("e0:1", utc(2026, 3, 2, 14, 0, 3), "안녕하세요", "v1");
    other.addLine(first);
    SavedMeeting later = other;
    later.addLine(line("e0:2", utc(2026, 3, 2, 14, 0, 9), "지난 분기 매출은요", "v1"));
    later.addLine(line("e0:3", utc(2026, 3, 2, 14, 0, 15), "전년보다 올랐어요", "v2"));
    return *MeetingJournal::entries(other, later);
}

// A line entry as the journal holds it, whatever its length.
QByteArray lineEntry(const TranscriptLine& l, const QString& after) {
    return QJsonDocument(QJsonObject{{"line", l.toJson()}, {"after", after}}).toJson(QJsonDocument::Compact) + '\n';
}

// A line of about two megabytes: no meeting says that much at once.
TranscriptLine farTooLong() { return heard("e0:9", 40, "네 " + QString(700'000, QChar(0xAC00))); }

struct Change {
    const char* name;
    std::function<void(SavedMeeting&)> make;
};

const QList<Change>& changes() {
    static const QList<Change> all{
        {"a line heard", [](SavedMeeting& m) { m.addLine(heard("e0:3", 20, "다음 주까지 보낼게요")); }},
        {"a line heard before the last one",
         [](SavedMeeting& m) { m.addLine(heard("e0:3", 8, "네", "v2")); }},
        {"a line merged into the one before",
         [](SavedMeeting& m) { m.addLine(heard("e0:3", 12, "고객 피드백을 정리할게요 오늘", "v2"), QStringLiteral("e0:2")); }},
        {"a line named", [](SavedMeeting& m) { m.renameLine(QStringLiteral("e0:2"), QStringLiteral("민수")); }},
        {"a typed question", [](SavedMeeting& m) { m.setQuestion(asked("m2", 30, "견적서는?")); }},
        {"a question answered",
         [](SavedMeeting& m) {
             SavedQuestion q = m.questions.first();
             q.answer = QStringLiteral("목요일 오후예요");
             m.setQuestion(q);
         }},
        {"a voice named", [](SavedMeeting& m) { m.rename(QStringLiteral("v2"), QStringLiteral("민수"), QStringLiteral("p1")); }},
        {"a stretch not transcribed",
         [](SavedMeeting& m) {
             m.unheard = QList<AudioSpan>{AudioSpan{21000, 23500}};
             m.unheardReason = QStringLiteral("AI 키를 저장해 주세요");
         }},
        {"a line and a stretch at once",
         [](SavedMeeting& m) {
             m.addLine(heard("e0:3", 25, "그렇게 해요"));
             m.unheard = QList<AudioSpan>{AudioSpan{21000, 23500}};
             m.unheardReason = QStringLiteral("디스크 공간이 부족해 일부가 녹음되지 않았어요");
         }},
    };
    return all;
}

}  // namespace

class MeetingJournalTest : public QObject {
    Q_OBJECT
private slots:
    // Each change a running meeting goes through comes back whole from its entries, and
    // again the same when they are folded a second time.
    void entriesFoldBackToTheRecord() {
        for (const Change& c : changes()) {
            const SavedMeeting from = running();
            SavedMeeting to = from;
            c.make(to);
            const std::optional<QByteArray> entries = MeetingJournal::entries(from, to);
            QVERIFY2(entries && !entries->isEmpty(), c.name);
            QVERIFY2(entries->endsWith('\n'), c.name);
            SavedMeeting folded = from;
            int skipped = -1;
            QVERIFY2(MeetingJournal::fold(folded, *entries, &skipped) >= 1, c.name);
            QCOMPARE(skipped, 0);
            QVERIFY2(folded == to, c.name);
            MeetingJournal::fold(folded, *entries);
            QVERIFY2(folded == to, c.name);
            // The entries hold the change, not the record: a line costs about its own bytes.
            QVERIFY2(entries->size() < from.encode().size(), c.name);
        }
    }

    // A change of a later revision carries it: a copy whose journal holds the change is
    // known, folded, by the later state it holds. A revision alone is no change.
    void entriesCarryTheRevisionTheyBringTheMeetingTo() {
        for (const Change& c : changes()) {
            SavedMeeting from = running();
            from.revision.value = 3;
            SavedMeeting to = from;
            c.make(to);
            to.revision.value = 7;
            const std::optional<QByteArray> entries = MeetingJournal::entries(from, to);
            QVERIFY2(entries && entries->contains("{\"revision\":7}"), c.name);
            SavedMeeting folded = from;
            MeetingJournal::fold(folded, *entries);
            QCOMPARE(folded.revision.value, 7);
            QVERIFY2(folded == to, c.name);
        }
        SavedMeeting later = running();
        later.revision.value = 9;
        QCOMPARE(MeetingJournal::entries(running(), later), std::optional<QByteArray>(QByteArray()));
    }

    // What the entries cannot say is left to a whole write; the recording's length, which
    // the end and the recovery measure, needs no entry.
    void onlyAWholeWriteHoldsOtherChanges() {
        struct Case {
            const char* name;
            std::function<void(SavedMeeting&)> make;
            std::optional<QByteArray> want;
        };
        const QList<Case> cases{
            {"the title", [](SavedMeeting& m) { m.title = QStringLiteral("주간 회의"); }, std::nullopt},
            {"a question gone", [](SavedMeeting& m) { m.questions.clear(); }, std::nullopt},
            {"stretches replaced",
             [](SavedMeeting& m) { m.unheard = QList<AudioSpan>{}; }, std::nullopt},
            {"lines left in the file", [](SavedMeeting& m) { m = m.withLinesOnDisk(); }, std::nullopt},
            {"a line too long for an entry", [](SavedMeeting& m) { m.addLine(farTooLong()); }, std::nullopt},
            {"the recording's length", [](SavedMeeting& m) { m.recordingSeconds = 80; }, QByteArray()},
            {"nothing", [](SavedMeeting&) {}, QByteArray()},
        };
        for (const Case& c : cases) {
            SavedMeeting from = running();
            from.unheard = QList<AudioSpan>{AudioSpan{1000, 2000}};
            SavedMeeting to = from;
            c.make(to);
            QVERIFY2(MeetingJournal::entries(from, to) == c.want, c.name);
        }
    }

    // A write cut off leaves part of the last entry; a damaged entry may sit among whole
    // ones. Either is left out and the rest applied.
    void tornOrUnreadableEntriesAreLeftOut() {
        const SavedMeeting from = running();
        SavedMeeting one = from;
        one.addLine(heard("e0:3", 20, "다음 주까지 보낼게요"));
        SavedMeeting two = one;
        two.addLine(heard("e0:4", 26, "좋아요", "v2"));
        const QByteArray first = *MeetingJournal::entries(from, one);
        const QByteArray second = *MeetingJournal::entries(one, two);
        struct Case {
            const char* name;
            QByteArray journal;
            const SavedMeeting* want;
            int skipped;
        };
        const QList<Case> cases{
            {"whole", first + second, &two, 0},
            {"last cut after a byte", first + second.left(1), &one, 1},
            {"last cut in the middle", first + second.left(second.size() / 2), &one, 1},
            {"last without its newline", first + second.chopped(1), &one, 1},
            {"a damaged entry between", first + "{\"line\": {\"key\"\n" + second, &two, 1},
            {"an entry of an unknown kind", first + "{\"later\": 1}\n" + second, &two, 1},
            {"zeros a power cut left", first + QByteArray(64, '\0') + '\n' + second, &two, 1},
            {"an entry far too long between", first + lineEntry(farTooLong(), "e0:3") + second, &two, 1},
            {"the meeting it names, first", MeetingJournal::header(kId) + first + second, &two, 0},
        };
        for (const Case& c : cases) {
            SavedMeeting folded = from;
            int skipped = -1;
            MeetingJournal::fold(folded, c.journal, &skipped);
            QVERIFY2(folded == *c.want, c.name);
            QVERIFY2(skipped == c.skipped, c.name);
        }
    }

    // Line keys start again in every meeting, so a journal names its meeting first, and only
    // the meeting's own is folded. One an earlier build wrote names none: it is folded when
    // everything it holds plainly continues the record (dated within the meeting's day,
    // each line after a line the record or the journal holds, rewritten lines keeping their
    // time), and another meeting's fails that at once.
    void onlyTheMeetingsOwnJournalIsFolded() {
        SavedMeeting heardMore = running();
        heardMore.addLine(heard("e0:3", 20, "다음 주까지 보낼게요"));
        const QByteArray entries = *MeetingJournal::entries(running(), heardMore);
        SavedMeeting named = running();
        named.renameLine(QStringLiteral("e0:2"), QStringLiteral("민수"));
        SavedMeeting earlyQuestion = running();
        SavedQuestion q = asked("m2", 30, "어제 건은요?");
        q.at = utc(2026, 2, 28, 17);
        earlyQuestion.setQuestion(q);
        struct Case {
            const char* name;
            QByteArray journal;
            std::optional<QString> owner;
            bool folds;
        };
        const QList<Case> cases{
            {"names this meeting", MeetingJournal::header(kId) + entries, kId, true},
            {"names another meeting", MeetingJournal::header("20260302-140000") + entries, "20260302-140000", false},
            {"names this meeting, another day's lines", MeetingJournal::header(kId) + anotherDaysEntries(), kId, true},
            {"names none: continues the record", entries, std::nullopt, true},
            {"names none: a line renamed", *MeetingJournal::entries(running(), named), std::nullopt, true},
            {"names none: nothing yet", {}, std::nullopt, true},
            {"names none: a damaged first entry", "{\"meeting\": \"2026\n" + entries, std::nullopt, true},
            {"names none: another day's lines", anotherDaysEntries(), std::nullopt, false},
            {"names none: a line rewritten at another time",
             lineEntry(heard("e0:2", 40, "다른 말"), "e0:1"), std::nullopt, false},
            {"names none: after a line nobody holds", lineEntry(heard("e0:7", 30, "네"), "e0:6"), std::nullopt, false},
            {"names none: a question asked the day before", *MeetingJournal::entries(running(), earlyQuestion),
             std::nullopt, false},
            {"names a meeting only later", entries + MeetingJournal::header(kId), std::nullopt, false},
        };
        for (const Case& c : cases) {
            QVERIFY2(MeetingJournal::owner(c.journal) == c.owner, c.name);
            QVERIFY2(MeetingJournal::isOf(running(), c.journal) == c.folds, c.name);
        }
    }

    // The recovery at launch folds the journal of a meeting that never ended into its
    // record, which stays the one file older versions read; the journal of a meeting
    // closed in good order is stale and goes, and so does one whose meeting was deleted; a
    // journal whose record cannot be read stays, and so does the journal of a meeting
    // running here.
    void foldingTheJournals() {
        SavedMeeting heardMore = running();
        heardMore.addLine(heard("e0:3", 20, "다음 주까지 보낼게요"));
        const QByteArray entries = *MeetingJournal::entries(running(), heardMore);
        struct Case {
            const char* name;
            std::optional<QDateTime> end;
            QByteArray record;  // empty: the running meeting's own
            QByteArray journal;
            QSet<QString> runningHere;
            qsizetype lines;    // in the record afterwards; -1: not readable, -2: none
            bool journalStays;
            bool setAside = false;  // kept as "<id>.journal.set-aside"
        };
        const QList<Case> cases{
            {"crashed", std::nullopt, {}, entries, {}, 3, false},
            {"crashed, last entry torn", std::nullopt, {}, entries + entries.left(9), {}, 3, false},
            {"closed", utc(2026, 3, 1, 10), {}, entries, {}, 2, false},
            {"running here", std::nullopt, {}, entries, {kId}, 2, true},
            {"record unreadable", std::nullopt, "{\"id\": ", entries, {}, -1, true},
            {"record deleted", std::nullopt, "-", entries, {}, -2, false},
            {"crashed, the journal naming it", std::nullopt, {}, MeetingJournal::header(kId) + entries, {}, 3, false},
            {"another meeting's journal", std::nullopt, {},
             MeetingJournal::header("20260302-140000") + anotherDaysEntries(), {}, 2, false, true},
            {"an earlier build's journal of another meeting", std::nullopt, {}, anotherDaysEntries(), {}, 2, false, true},
            {"an entry far too long", std::nullopt, {},
             MeetingJournal::header(kId) + entries + lineEntry(farTooLong(), "e0:3"), {}, 3, false, true},
        };
        for (const Case& c : cases) {
            QTemporaryDir dir;
            SavedMeeting m = running();
            m.end = c.end;
            if (c.record != "-")
                writeFile(dir.filePath(kId + ".json"), c.record.isEmpty() ? m.encode() : c.record);
            writeFile(dir.filePath(kId + ".journal"), c.journal);
            LogWatch log;
            const MeetingStore store(dir.path());
            const QStringList changed = store.foldJournals(c.runningHere);
            QVERIFY2(QFile::exists(dir.filePath(kId + ".journal")) == c.journalStays, c.name);
            QVERIFY2(QFile::exists(dir.filePath(kId + ".journal.set-aside")) == c.setAside, c.name);
            if (c.setAside)
                QVERIFY2(readFile(dir.filePath(kId + ".journal.set-aside")) == c.journal, c.name);
            QVERIFY2(changed == (c.lines == 3 ? QStringList{kId} : QStringList{}), c.name);
            if (c.lines == -1) {
                QVERIFY2(log.countStarting("meeting journal not folded: " + kId + ".journal") == 1, c.name);
                continue;
            }
            if (c.lines == -2) {
                QVERIFY2(QDir(dir.path()).entryList(QDir::Files).isEmpty(), c.name);
                continue;
            }
            const SavedMeeting onDisk = SavedMeeting::decode(readFile(dir.filePath(kId + ".json")));
            QVERIFY2(onDisk.transcript.size() == c.lines, c.name);
            // Only this meeting's lines, as heard: none of another day's, no entry far too long.
            QVERIFY2(onDisk.transcript.mid(0, 2) == running().transcript, c.name);
            QVERIFY2(QFileInfo(dir.filePath(kId + ".json")).size() < 64 * 1024, c.name);
            const QList<SavedMeeting> loaded = store.loadAll();
            QVERIFY2(loaded.size() == 1 && loaded.first().transcript.size() == c.lines, c.name);
            if (!c.journalStays) {
                QStringList left{kId + ".json"};
                if (c.setAside)
                    left.prepend(kId + ".journal.set-aside");
                QVERIFY2(QDir(dir.path()).entryList(QDir::Files) == left, c.name);
            }
        }
    }

    // After a crash, the launch's recovery closes the meeting with what its journal held.
    void recoveryClosesTheMeetingWithItsJournal() {
        QTemporaryDir dir;
        SavedMeeting heardMore = running();
        heardMore.addLine(heard("e0:3", 20, "다음 주까지 보낼게요"));
        writeFile(dir.filePath(kId + ".json"), running().encode());
        writeFile(dir.filePath(kId + ".journal"), *MeetingJournal::entries(running(), heardMore));
        MeetingLibrary library(MeetingStore(dir.path()), nullptr);
        QVERIFY(QTest::qWaitFor([&] { return library.isLoaded(); }));
        QCOMPARE(library.find(kId)->linesOnDisk, 2);
        QSignalSpy recovered(&library, &MeetingLibrary::recovered);
        library.recoverUnfinished(180, utc(2026, 3, 2));
        QVERIFY(recovered.wait(60'000));
        const std::optional<SavedMeeting> closed = library.whole(kId);
        QVERIFY(closed);
        QCOMPARE(closed->transcript.size(), 3);
        QCOMPARE(closed->end, std::optional(utc(2026, 3, 1, 9, 0, 20)));
        QCOMPARE(closed->notes, SavedMeeting::Notes::failed);
        QCOMPARE(library.find(kId)->linesOnDisk, 3);
        QVERIFY(!QFile::exists(dir.filePath(kId + ".journal")));
    }

    // Journals are folded on a worker: the recovery returns at once with the fold under
    // way, and what waits for the repaired meetings waits for it. A library gone before
    // the fold came back (the application quit) leaves journal and record as they were,
    // and the next launch folds them.
    void aFoldUnderWayHoldsNothingAndAQuitLeavesItForTheNextLaunch() {
        QTemporaryDir dir;
        SavedMeeting heardMore = running();
        heardMore.addLine(heard("e0:3", 20, "다음 주까지 보낼게요"));
        const QByteArray journal = MeetingJournal::header(kId) + *MeetingJournal::entries(running(), heardMore);
        writeFile(dir.filePath(kId + ".json"), running().encode());
        writeFile(dir.filePath(kId + ".journal"), journal);
        const QByteArray record = readFile(dir.filePath(kId + ".json"));
        {
            auto library = std::make_unique<MeetingLibrary>(MeetingStore(dir.path()), nullptr);
            QVERIFY(QTest::qWaitFor([&] { return library->isLoaded(); }));
            library->recoverUnfinished(180, utc(2026, 3, 2));
            QVERIFY(library->isRecovering());
            bool ranEarly = false;
            library->whenRecovered(nullptr, [&] { ranEarly = true; });
            QVERIFY(!ranEarly);
            QVERIFY(!library->find(kId)->end);
        }
        QCOMPARE(readFile(dir.filePath(kId + ".journal")), journal);
        QCOMPARE(readFile(dir.filePath(kId + ".json")), record);

        MeetingLibrary next(MeetingStore(dir.path()), nullptr);
        QVERIFY(QTest::qWaitFor([&] { return next.isLoaded(); }));
        bool ran = false;
        bool closedWhenRan = false;
        next.recoverUnfinished(180, utc(2026, 3, 2));
        next.whenRecovered(nullptr, [&] {
            ran = true;
            closedWhenRan = next.find(kId)->end.has_value();
        });
        QVERIFY(QTest::qWaitFor([&] { return ran; }, 60'000));
        QVERIFY(closedWhenRan);
        QCOMPARE(next.whole(kId)->transcript.size(), 3);
        QVERIFY(!QFile::exists(dir.filePath(kId + ".journal")));
    }

    // A meeting changed while its journal is folded (the user renames it from the list):
    // the record keeps the change and the journal's lines both.
    void aChangeDuringTheFoldKeepsBoth() {
        QTemporaryDir dir;
        SavedMeeting heardMore = running();
        heardMore.addLine(heard("e0:3", 20, "다음 주까지 보낼게요"));
        writeFile(dir.filePath(kId + ".json"), running().encode());
        writeFile(dir.filePath(kId + ".journal"), MeetingJournal::header(kId) + *MeetingJournal::entries(running(), heardMore));
        MeetingLibrary library(MeetingStore(dir.path()), nullptr);
        QVERIFY(QTest::qWaitFor([&] { return library.isLoaded(); }));
        QSignalSpy recovered(&library, &MeetingLibrary::recovered);
        library.recoverUnfinished(180, utc(2026, 3, 2));
        QVERIFY(library.isRecovering());
        library.update(kId, [](SavedMeeting& m) { m.title = QStringLiteral("주간 회의"); });
        QVERIFY(recovered.wait(60'000));
        const SavedMeeting onDisk = SavedMeeting::decode(readFile(dir.filePath(kId + ".json")));
        QCOMPARE(onDisk.title, std::optional<QString>(QStringLiteral("주간 회의")));
        QCOMPARE(onDisk.transcript.size(), 3);
        QCOMPARE(library.whole(kId)->title, std::optional<QString>(QStringLiteral("주간 회의")));
        QCOMPARE(library.whole(kId)->transcript.size(), 3);
    }

    // The folded record is written on the meetings folder's writer: while the disk holds
    // its sync the main thread runs on, the list shows the meeting as folded, a rename made
    // then builds on the folded record, and the recovery ends (closing the meeting) only
    // once the record is on the disk.
    void aFoldsWriteHoldsNoThread() {
        QTemporaryDir dir;
        SavedMeeting heardMore = running();
        heardMore.addLine(heard("e0:3", 20, "다음 주까지 보낼게요"));
        writeFile(dir.filePath(kId + ".json"), running().encode());
        writeFile(dir.filePath(kId + ".journal"), MeetingJournal::header(kId) + *MeetingJournal::entries(running(), heardMore));
        HeldDisk disk(dir.path());
        MeetingLibrary library(MeetingStore(dir.path()), nullptr);
        QVERIFY(QTest::qWaitFor([&] { return library.isLoaded(); }));
        QSignalSpy recovered(&library, &MeetingLibrary::recovered);
        disk.hold();
        library.recoverUnfinished(180, utc(2026, 3, 2));
        QVERIFY2(ticksWhileHeld(disk, 20) >= 20, "the main thread stood still while the disk held the folded record");
        QCOMPARE(disk.onMainThread(), 0);
        QVERIFY(library.isRecovering());
        QCOMPARE(recovered.count(), 0);
        QCOMPARE(library.find(kId)->linesOnDisk, 3);
        QVERIFY(library.edit(kId, [](SavedMeeting& m) { m = m.renamed(QStringLiteral("주간 회의")); }));
        QCOMPARE(library.whole(kId)->transcript.size(), 3);

        disk.release();
        QVERIFY(recovered.wait(60'000));
        QVERIFY(QTest::qWaitFor([&] { return library.writesPending() == 0; }, 60'000));
        QCOMPARE(disk.onMainThread(), 0);
        const SavedMeeting onDisk = SavedMeeting::decode(readFile(dir.filePath(kId + ".json")));
        QCOMPARE(onDisk.transcript.size(), 3);
        QCOMPARE(onDisk.title, std::optional<QString>(QStringLiteral("주간 회의")));
        QCOMPARE(onDisk.end, std::optional(utc(2026, 3, 1, 9, 0, 20)));
        QCOMPARE(onDisk.notes, SavedMeeting::Notes::failed);
        QVERIFY(!QFile::exists(dir.filePath(kId + ".journal")));
    }

    // Changes made while the journal is read (the user renames and pins the meeting) take
    // their turn on the writer, never the main thread, and the journal is folded again over
    // what they leave, as often as they come: the record keeps them and the journal's
    // lines both.
    void changesDuringTheFoldTakeTheirTurnAndAreFoldedAgain() {
        QTemporaryDir dir;
        SavedMeeting heardMore = running();
        heardMore.addLine(heard("e0:3", 20, "다음 주까지 보낼게요"));
        writeFile(dir.filePath(kId + ".json"), running().encode());
        writeFile(dir.filePath(kId + ".journal"), MeetingJournal::header(kId) + *MeetingJournal::entries(running(), heardMore));
        HeldDisk disk(dir.path());
        MeetingLibrary library(MeetingStore(dir.path()), nullptr);
        QVERIFY(QTest::qWaitFor([&] { return library.isLoaded(); }));
        QSignalSpy recovered(&library, &MeetingLibrary::recovered);
        library.recoverUnfinished(180, utc(2026, 3, 2));
        QVERIFY(library.isRepairing(kId));
        disk.hold();
        QVERIFY(library.edit(kId, [](SavedMeeting& m) { m = m.renamed(QStringLiteral("주간 회의")); }));
        QVERIFY(QTest::qWaitFor([&] { return disk.holding() > 0; }));
        // The read fold comes back behind the held rename: it is made again after it.
        QVERIFY(QTest::qWaitFor([&] { return library.writesPending(kId) == 2; }, 60'000));
        QVERIFY(library.isRepairing(kId));
        QVERIFY(library.edit(kId, [](SavedMeeting& m) { m.pinned = true; }));
        QVERIFY2(ticksWhileHeld(disk, 20) >= 20, "the main thread stood still while the disk held a change");

        disk.release();
        QVERIFY(recovered.wait(60'000));
        QVERIFY(QTest::qWaitFor([&] { return library.writesPending() == 0; }, 60'000));
        QCOMPARE(disk.onMainThread(), 0);
        const SavedMeeting onDisk = SavedMeeting::decode(readFile(dir.filePath(kId + ".json")));
        QCOMPARE(onDisk.transcript.size(), 3);
        QCOMPARE(onDisk.title, std::optional<QString>(QStringLiteral("주간 회의")));
        QCOMPARE(onDisk.pinned, std::optional<bool>(true));
        QCOMPARE(onDisk.end, std::optional(utc(2026, 3, 1, 9, 0, 20)));
        QVERIFY(!QFile::exists(dir.filePath(kId + ".journal")));
        QCOMPARE(library.whole(kId)->transcript.size(), 3);
        QCOMPARE(library.find(kId)->title, std::optional<QString>(QStringLiteral("주간 회의")));
    }

    // A disk that refuses the folded record: the record waits in memory with the journal's
    // lines, the journal stays, and once the disk takes it again the closed record holds
    // every line and the journal goes. Before, the record was closed without the journal's
    // lines, and the next launch dropped the journal of a closed meeting.
    void aFoldTheDiskRefusesLosesNoLine() {
        QTemporaryDir dir;
        SavedMeeting heardMore = running();
        heardMore.addLine(heard("e0:3", 20, "다음 주까지 보낼게요"));
        writeFile(dir.filePath(kId + ".json"), running().encode());
        writeFile(dir.filePath(kId + ".journal"), MeetingJournal::header(kId) + *MeetingJournal::entries(running(), heardMore));
        {
            HeldDisk disk(dir.path());
            disk.fail(ENOSPC);
            MeetingLibrary library(MeetingStore(dir.path()), nullptr);
            QVERIFY(QTest::qWaitFor([&] { return library.isLoaded(); }));
            QSignalSpy recovered(&library, &MeetingLibrary::recovered);
            library.recoverUnfinished(180, utc(2026, 3, 2));
            QVERIFY(recovered.wait(60'000));
            QVERIFY(QTest::qWaitFor([&] { return library.writesPending() == 0; }, 60'000));
            QVERIFY(library.isUnsaved(kId));
            QCOMPARE(library.whole(kId)->transcript.size(), 3);
            QVERIFY(library.whole(kId)->end);
            QVERIFY(QFile::exists(dir.filePath(kId + ".journal")));

            disk.fail(0);
            library.saveUnsaved();
            QVERIFY(QTest::qWaitFor([&] { return library.writesPending() == 0 && !library.isUnsaved(kId); }, 60'000));
        }
        // The next launch finds the meeting closed with all three lines.
        MeetingLibrary next(MeetingStore(dir.path()), nullptr);
        QVERIFY(QTest::qWaitFor([&] { return next.isLoaded(); }));
        QSignalSpy recovered(&next, &MeetingLibrary::recovered);
        next.recoverUnfinished(180, utc(2026, 3, 2));
        if (next.isRecovering())
            QVERIFY(recovered.wait(60'000));
        const std::optional<SavedMeeting> closed = next.whole(kId);
        QVERIFY(closed);
        QCOMPARE(closed->transcript.size(), 3);
        QCOMPARE(closed->end, std::optional(utc(2026, 3, 1, 9, 0, 20)));
        QVERIFY(!QFile::exists(dir.filePath(kId + ".journal")));
    }

    // An entry the disk has no room for is taken back whole: the journal stays as it was,
    // and the entry goes in whole once there is room.
    void fullDiskTakesNoPartOfAnEntry() {
        SmallDiskFolder small("disk", 64);
        if (!small.disk.mounted())
            QSKIP("mounting a tmpfs needs root");
        const QString& folder = small.path;
        const MeetingStore store(folder);
        writeFile(store.jsonPath(kId), running().encode());
        // The first entry ends just short of a page, so the next one starts in its room.
        SavedMeeting one = running();
        one.addLine(heard("e0:3", 20, "네 " + QString(1270, QChar(0xAC00))));
        SavedMeeting two = one;
        two.addLine(heard("e0:4", 26, "좋아요 그럼 목요일에 봬요", "v2"));
        const QByteArray first = *MeetingJournal::entries(running(), one);
        const QByteArray second = *MeetingJournal::entries(one, two);
        // The journal begins by naming its meeting.
        const QByteArray begun = MeetingJournal::header(kId) + first;
        QVERIFY2(begun.size() > 3900 && begun.size() < 4096 && begun.size() + second.size() > 4096,
                 qPrintable(QString::number(begun.size())));
        store.appendJournal(kId, first);
        QCOMPARE(readFile(store.journalPath(kId)), begun);
        small.disk.fillLeaving(0);
        try {
            store.appendJournal(kId, second);
            QFAIL("the append went through on a full disk");
        } catch (const PlatformError& e) {
            QCOMPARE(e.code, ENOSPC);
        }
        QCOMPARE(readFile(store.journalPath(kId)), begun);

        QFile::remove(folder + "/filler");
        store.appendJournal(kId, second);
        QCOMPARE(store.foldJournals(), QStringList{kId});
        QCOMPARE(SavedMeeting::decode(readFile(store.jsonPath(kId))).transcript, two.transcript);
    }

    // The journal takes the disk space of its next entries ahead of them: a disk that
    // fills after the journal began still takes the lines heard after, and the journal
    // reads as it always did (its length is that of its entries, the room beyond it unseen).
    void aJournalKeepsTakingEntriesOnceTheDiskIsFull() {
        SmallDiskFolder small("disk", 4096);
        if (!small.disk.mounted())
            QSKIP("mounting a tmpfs needs root");
        const MeetingStore store(small.path);
        writeFile(store.jsonPath(kId), running().encode());
        store.appendJournal(kId, QByteArray());
        const QByteArray begun = MeetingJournal::header(kId);
        QCOMPARE(readFile(store.journalPath(kId)), begun);
        small.disk.fillLeaving(0);

        SavedMeeting before = running();
        QByteArray all = begun;
        for (int i = 0; i < 200; ++i) {
            SavedMeeting after = before;
            TranscriptLine l = heard(QString("e0:%1").arg(i + 3), 20, "네 " + QString(400, QChar(0xAC00 + i)));
            l.at = l.at.addSecs(i);
            after.addLine(l);
            const QByteArray entries = *MeetingJournal::entries(before, after);
            try {
                store.appendJournal(kId, entries, false);
            } catch (const PlatformError& e) {
                QFAIL(qPrintable(QString("line %1 not journaled: %2").arg(i).arg(e.description)));
            }
            all += entries;
            before = after;
        }
        QCOMPARE(QFileInfo(store.journalPath(kId)).size(), all.size());
        QCOMPARE(readFile(store.journalPath(kId)), all);
        // The record cannot be written on the full disk: the journal stays for the next try.
        QCOMPARE(store.foldJournals(), QStringList());
        QFile::remove(small.path + "/filler");
        QCOMPARE(store.foldJournals(), QStringList{kId});
        QCOMPARE(SavedMeeting::decode(readFile(store.jsonPath(kId))).transcript, before.transcript);
    }

    // A journal that went while its meeting ran (a sync tool's conflict rename, a user
    // tidying up), or was emptied, is not begun again by an append that expects it: a fresh
    // journal would hold none of the entries the record lacks.
    void aJournalThatWentIsNotBegunAgain_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("removed") << "removed";
        QTest::newRow("renamed") << "renamed";
        QTest::newRow("emptied") << "emptied";
    }
    void aJournalThatWentIsNotBegunAgain() {
        QFETCH(QString, how);
        QTemporaryDir dir;
        const MeetingStore store(dir.path());
        writeFile(store.jsonPath(kId), running().encode());
        SavedMeeting one = running();
        one.addLine(heard("e0:3", 20, "네 좋아요"));
        SavedMeeting two = one;
        two.addLine(heard("e0:4", 26, "목요일에 봬요"));
        store.appendJournal(kId, *MeetingJournal::entries(running(), one));
        const QString path = store.journalPath(kId);
        if (how == "removed")
            QVERIFY(QFile::remove(path));
        else if (how == "renamed")
            QVERIFY(QFile::rename(path, path + " (conflict)"));
        else
            QVERIFY(QFile::resize(path, 0));
        try {
            store.appendJournal(kId, *MeetingJournal::entries(one, two), false);
            QFAIL("a journal was begun again");
        } catch (const PlatformError& e) {
            QCOMPARE(e.code, ENOENT);
        }
        QCOMPARE(QFileInfo::exists(path), how == "emptied");
        QCOMPARE(QFileInfo(path).size(), 0);
    }

    // Something else under the journal's name (a FIFO would hold the append for ever, a
    // link to /dev/zero would swallow the lines, a huge file would never be folded): the
    // append fails at once and the library writes the record whole, so the line is kept.
    void aJournalThatIsNoFileIsNeverAppendedTo_data() {
        QTest::addColumn<QString>("kind");
        for (const QString& kind : HostileFile::kinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    void aJournalThatIsNoFileIsNeverAppendedTo() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const MeetingStore store(dir.path());
        writeFile(store.jsonPath(kId), running().encode());
        QVERIFY(HostileFile::plant(kind, store.journalPath(kId)));
        SavedMeeting one = running();
        one.addLine(heard("e0:3", 20, "네 좋아요"));
        try {
            store.appendJournal(kId, *MeetingJournal::entries(running(), one));
            QFAIL("appended to something that is no journal");
        } catch (const PlatformError&) {
        }
        QVERIFY(QFileInfo(store.journalPath(kId)).isSymLink() || !QFileInfo(store.journalPath(kId)).isFile() ||
                QFileInfo(store.journalPath(kId)).size() == 40LL * 1024 * 1024 * 1024);
    }
};

VELMO_TEST_CLASS(MeetingJournalTest)
#include "MeetingJournalTest.moc"
