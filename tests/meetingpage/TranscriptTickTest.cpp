// One position tick on the page of a two-hour meeting (15,000 words) stays cheap: the word
// watch finds the heard word and the page's focus moves, re-rendering the two lines
// concerned. The bound is loose (the tick's processor time, averaged): the benchmark
// bench_meetingpage reports the real figures.
#include <QQuickItem>
#include <QTest>
#include <ctime>

#include "../../bench/meetingpage/LongMeeting.h"
#include "meetingpage/MeetingPageTypes.h"
#include "meetingpage/page/MeetingPageModel.h"
#include "meetingpage/playback/CurrentWordWatch.h"
#include "meetingpage/transcript/LineFocus.h"
#include "PlaybackFixtures.h"
#include "support/PageFixture.h"
#include "support/QuickStage.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

}  // namespace

class TranscriptTickTest : public QObject {
    Q_OBJECT
private slots:
    void tickOnALongMeetingStaysCheap() {
        PageFixture f;
        const SavedMeeting m = bench::longMeeting(*f.library);
        Wav::write(f.path(m.id + QStringLiteral(".caf")), std::vector<float>(16000, 0.0f));
        RecordingPlayer player(&f.clock, [] { return std::make_unique<FakeSink>(); });
        MeetingPageModel page;
        page.setClock(&f.clock);
        page.setCalendar(PageFixture::calendar());
        page.setLibrary(f.library.get());
        page.setPlayer(&player);
        page.setMeetingId(m.id);
        registerMeetingPageTypes();
        QuickStage stage(QStringLiteral("import QtQuick\nimport Velmo.MeetingPage\nMeetingPage {}\n"),
                         QVariantMap{{"page", QVariant::fromValue(&page)}}, QSize(900, 900));
        QVERIFY2(stage.ok(), qPrintable(stage.errors()));
        QVERIFY(waitUntil([&] { return page.soundStateName() == QStringLiteral("available"); }));
        // A page this long has its rows put in place in steps: all of them before the scrolling.
        QVERIFY(waitUntil([&] { return page.complete(); }));
        QCOMPARE(page.meeting()->transcript.size(), m.transcript.size());

        // The middle of the meeting on screen, drawn word by word.
        QQuickItem* list = stage.itemsNamed(QStringLiteral("pageList")).value(0);
        QVERIFY(list);
        list->setProperty("contentY", list->property("contentHeight").toDouble() / 2);
        QTest::qWait(50);
        QVERIFY(!stage.itemsNamed(QStringLiteral("turnFlow")).isEmpty());

        CurrentWordWatch watch(&player, page.meeting()->transcript, page.heard());
        const TranscriptLine& middle = m.transcript.at(m.transcript.size() / 2);
        qint64 ms = *middle.audioAt;
        const int ticks = 300;
        double spent = 0;
        for (int i = 0; i < ticks; ++i, ms += 30) {
            const double before = threadMs();
            page.heard()->set(watch.wordAt(ms));
            watch.speakerAt(ms);
            QCoreApplication::processEvents();
            spent += threadMs() - before;
        }
        // The focus followed the position.
        const auto heard = watch.wordAt(ms - 30);
        QVERIFY(heard);
        QVERIFY(page.heard()->line(heard->line)->property("word").isValid());
        const double mean = spent / ticks;
        QVERIFY2(mean < 2.0, qPrintable(QStringLiteral("a tick took %1 ms of processor time").arg(mean)));
    }
};

VELMO_TEST_CLASS(TranscriptTickTest)
#include "TranscriptTickTest.moc"
