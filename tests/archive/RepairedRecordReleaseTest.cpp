// A long record the launch repairs (a running meeting's journal of many lines folded into
// its record after a crash) is made on a worker and let go there too: the main thread,
// which must keep answering, never frees its lines. Every free of a block the size of the
// record's lines is counted by the thread that makes it.
#include <QTest>

#include "ArchiveTestUtil.h"
#include "archive/records/MeetingJournal.h"
#include "archive/store/MeetingLibrary.h"
#include "archive/store/MeetingStore.h"
#include "archive/store/VoiceVault.h"
#include "support/TaskTestUtil.h"
#include "support/MainThreadFrees.h"
#include "support/TestMain.h"


using namespace velmo;
using namespace velmo::test;

VELMO_COUNT_MAIN_THREAD_FREES()

class RepairedRecordReleaseTest : public QObject {
    Q_OBJECT
private slots:
    void aLongRepairedRecordIsNotFreedOnTheMainThread() {
        if (!MainThreadFrees::counts())
            QSKIP("the sanitizers keep their own count of frees");
        QTemporaryDir tmp;
        const MeetingStore store(tmp.filePath("meetings"));
        VoiceVault vault(tmp.filePath("people"), [] { return true; });
        constexpr int kLines = 40'000;
        // A meeting a crash cut off: its record as its start wrote it, its lines in its
        // journal.
        const SavedMeeting started = meeting("20260101-090000", utc(2026, 1, 1, 9));
        SavedMeeting heard = started;
        for (int i = 0; i < kLines; ++i)
            heard.transcript.append(line(QString::number(i + 1), started.start.addSecs(i), QStringLiteral("줄 %1").arg(i)));
        heard.revision.value = 2;
        const std::optional<QByteArray> entries = MeetingJournal::entries(started, heard);
        QVERIFY(entries);
        store.write(started);
        store.appendJournal(started.id, *entries);
        heard = SavedMeeting();

        MeetingLibrary library(store, &vault);
        QVERIFY(waitUntil([&] { return library.isLoaded(); }));
        int bigFreesOnMain = 0;
        bool settled = false;
        {
            const MainThreadFrees frees(size_t(kLines) * sizeof(TranscriptLine) / 2);
            library.recoverUnfinished(180, utc(2026, 1, 2));
            settled = waitUntil([&] { return !library.isRecovering() && library.writesPending() == 0; }, 120'000);
            QCoreApplication::processEvents();
            bigFreesOnMain = frees.count();
        }
        QVERIFY(settled);
        QCOMPARE(library.find(started.id)->linesOnDisk, kLines);
        QCOMPARE(bigFreesOnMain, 0);
    }
};

VELMO_TEST_CLASS(RepairedRecordReleaseTest)
#include "RepairedRecordReleaseTest.moc"
