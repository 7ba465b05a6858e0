// The journal of a running meeting: the entries that take its record from what the disk
// holds to what it is now, folded back into the record by the recovery after a crash; a
// torn or unreadable entry is left out, and the fold leaves no journal behind.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "archive/records/MeetingJournal.h"
#include "archive/store/MeetingLibrary.h"
#include "archive/store/MeetingStore.h"
#include "platform/PlatformError.h"
#include "ArchiveTestUtil.h"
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
             m.unheardReason = QStringLiteral("디스크 공간이 부족해 녹음되지 않았어요");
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
        };
        for (const Case& c : cases) {
            SavedMeeting folded = from;
            int skipped = -1;
            MeetingJournal::fold(folded, c.journal, &skipped);
            QVERIFY2(folded == *c.want, c.name);
            QVERIFY2(skipped == c.skipped, c.name);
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
        };
        const QList<Case> cases{
            {"crashed", std::nullopt, {}, entries, {}, 3, false},
            {"crashed, last entry torn", std::nullopt, {}, entries + entries.left(9), {}, 3, false},
            {"closed", utc(2026, 3, 1, 10), {}, entries, {}, 2, false},
            {"running here", std::nullopt, {}, entries, {kId}, 2, true},
            {"record unreadable", std::nullopt, "{\"id\": ", entries, {}, -1, true},
            {"record deleted", std::nullopt, "-", entries, {}, -2, false},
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
            QVERIFY2(changed == (c.lines == 3 ? QStringList{kId} : QStringList{}), c.name);
            if (c.lines == -1) {
                QVERIFY2(log.count("meeting journal not folded: " + kId + ".journal") == 1, c.name);
                continue;
            }
            if (c.lines == -2) {
                QVERIFY2(QDir(dir.path()).entryList(QDir::Files).isEmpty(), c.name);
                continue;
            }
            const SavedMeeting onDisk = SavedMeeting::decode(readFile(dir.filePath(kId + ".json")));
            QVERIFY2(onDisk.transcript.size() == c.lines, c.name);
            const QList<SavedMeeting> loaded = store.loadAll();
            QVERIFY2(loaded.size() == 1 && loaded.first().transcript.size() == c.lines, c.name);
            if (!c.journalStays)
                QVERIFY2(QDir(dir.path()).entryList(QDir::Files) == QStringList{kId + ".json"}, c.name);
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
        library.recoverUnfinished(180, utc(2026, 3, 2));
        const std::optional<SavedMeeting> closed = library.whole(kId);
        QVERIFY(closed);
        QCOMPARE(closed->transcript.size(), 3);
        QCOMPARE(closed->end, std::optional(utc(2026, 3, 1, 9, 0, 20)));
        QCOMPARE(closed->notes, SavedMeeting::Notes::failed);
        QCOMPARE(library.find(kId)->linesOnDisk, 3);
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
        QVERIFY2(first.size() > 3900 && first.size() < 4096 && first.size() + second.size() > 4096,
                 qPrintable(QString::number(first.size())));
        store.appendJournal(kId, first);
        small.disk.fillLeaving(0);
        try {
            store.appendJournal(kId, second);
            QFAIL("the append went through on a full disk");
        } catch (const PlatformError& e) {
            QCOMPARE(e.code, ENOSPC);
        }
        QCOMPARE(readFile(store.journalPath(kId)), first);

        QFile::remove(folder + "/filler");
        store.appendJournal(kId, second);
        QCOMPARE(store.foldJournals(), QStringList{kId});
        QCOMPARE(SavedMeeting::decode(readFile(store.jsonPath(kId))).transcript, two.transcript);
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
