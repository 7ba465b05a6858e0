// ctest-labels: large-screen
// A long meeting's page left on any road (the window closed, another meeting selected, the
// meeting deleted from its own page) lets go of its lines and rows where freeing them holds
// no step: the main thread, which must keep answering, never frees the block of the page's
// lines nor the block of its rows, nor trims the heap they leave. Every free of a block that
// large, and every trim, is counted by the thread that makes it.
#include <QPointer>
#include <QTest>

#include "MainWindowFixture.h"
#include "meetingpage/page/MeetingPageModel.h"
#include "meetingpage/page/PageRows.h"
#include "support/MainThreadFrees.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

VELMO_COUNT_MAIN_THREAD_FREES()

namespace {

enum class Road { closed, otherSelected, deleted };

}  // namespace

Q_DECLARE_METATYPE(Road)

class LongPageLeftTest : public QObject {
    Q_OBJECT
private slots:
    void aLongPageLeftIsNotFreedOnTheMainThread_data() {
        QTest::addColumn<Road>("road");
        QTest::newRow("the window closes") << Road::closed;
        QTest::newRow("another meeting is selected") << Road::otherSelected;
        QTest::newRow("the meeting is deleted from its page") << Road::deleted;
    }
    void aLongPageLeftIsNotFreedOnTheMainThread() {
        QFETCH(Road, road);
        if (!MainThreadFrees::counts())
            QSKIP("the sanitizers keep their own count of frees");
        MainWindowFixture w;
        const SavedMeeting other = w.put(QStringLiteral("다른 회의"), 30);
        SavedMeeting m = w.put(QStringLiteral("긴 회의"), 3);
        // A line of its own per row: no voice, so the rows are as many as the lines.
        constexpr int kLines = 60'000;
        m.transcript.reserve(kLines);
        for (int i = 0; i < kLines; ++i) {
            TranscriptLine l;
            l.key = QStringLiteral("e0:%1").arg(i + 1);
            l.at = m.start.addSecs(i);
            l.text = QStringLiteral("%1번째 줄").arg(i + 1);
            m.transcript.append(l);
        }
        w.f.putWritten(m);
        const QString id = m.id;
        m = SavedMeeting();
        // Listed as a launch lists them: the page's read of the lines is their only hold.
        MeetingLibrary listed(MeetingStore(w.f.dir.filePath("meetings")), nullptr);
        QVERIFY(waitUntil([&] { return listed.isLoaded() && listed.find(other.id) && listed.find(id); }));
        auto main = std::make_unique<MainWindowController>(&listed, w.f.model.get(), MainActions{}, nullptr,
                                                           w.f.defaults.get(), &w.f.clock);
        main->show(id, std::nullopt, true);
        // A small window: its drawing's blocks stay well below those watched.
        main->resize(640, 480);
        QPointer<MeetingPageModel> page;
        QVERIFY(waitUntil(
            [&] {
                page = main->view()->builtPage();
                return page && page->meetingId() == id && page->complete() && page->meeting() &&
                       page->meeting()->transcript.size() == kLines;
            },
            120'000));
        QVERIFY(page->rows()->rowCount() >= kLines);
        // The smaller of the two blocks, the rows', is watched for, with room for a smaller
        // record; far above any block of the window's drawing.
        const size_t rowsBlock = size_t(page->rows()->rowCount()) * sizeof(PageRows::Row);
        QVERIFY(rowsBlock >= 3'000'000);

        int bigFreesOnMain = -1;
        int trimsOnMain = -1;
        {
            const MainThreadFrees frees(rowsBlock / 2);
            switch (road) {
            case Road::closed:
                main->close();
                QVERIFY(waitUntil([&] { return !main->window(); }));
                break;
            case Road::otherSelected:
                main->show(other.id, std::nullopt, true);
                QVERIFY(waitUntil([&] {
                    MeetingPageModel* p = main->view()->builtPage();
                    return p && p->meetingId() == other.id && p->complete();
                }));
                break;
            case Road::deleted:
                page->deleteMeeting();
                QVERIFY(!listed.find(id));
                break;
            }
            // The page's item goes with a deferred deletion, which a test's wait delivers.
            QTRY_VERIFY_WITH_TIMEOUT(!page, 30'000);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            bigFreesOnMain = frees.count();
            trimsOnMain = frees.trims();
        }
        QCOMPARE(bigFreesOnMain, 0);
        QCOMPARE(trimsOnMain, 0);
        main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

VELMO_TEST_CLASS(LongPageLeftTest)
#include "LongPageLeftTest.moc"
