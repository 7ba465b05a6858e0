// ctest-labels: large-screen
#include <QDir>
#include <QFile>
#include <QFont>
#include <QInputMethodEvent>
#include <cmath>
#include <QPointer>
#include <functional>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "MainWindowFixture.h"
#include "archive/records/MeetingJournal.h"
#include "audio/cutting/Wav.h"
#include "design/TextScale.h"
#include "meetingpage/playback/RecordingPlayer.h"
#include "mainwindow/PagePosition.h"
#include "meetingpage/page/MeetingPageModel.h"
#include "meetingpage/page/PageRows.h"
#include "meetingpage/window/MainSelection.h"
#include "platform/Log.h"
#include "support/TestMain.h"

using namespace velmo;
using test::MainWindowFixture;

class MainWindowControllerTest : public QObject {
    Q_OBJECT
private slots:
    void choosingAMeetingAlwaysLeavesTheSideView() {
        MainSelection s;
        QSignalSpy ids(&s, &MainSelection::idChanged);
        QSignalSpy views(&s, &MainSelection::viewChanged);
        s.setId(QStringLiteral("a"));
        s.setView(SideView::todos);
        s.setId(QStringLiteral("a"));  // the same meeting again
        QCOMPARE(s.view(), std::nullopt);
        QCOMPARE(ids.count(), 1);
        QCOMPARE(views.count(), 2);
        s.setId(QStringLiteral("a"));  // nothing to clear: nobody hears
        QCOMPARE(views.count(), 2);
        QSignalSpy queries(&s, &MainSelection::queryChanged);
        s.setQuery(QStringLiteral("x"));
        s.setQuery(QStringLiteral("x"));
        QCOMPARE(queries.count(), 1);
    }

    void showSelectsAndMakesTheWindowOnce() {
        MainWindowFixture w;
        QSignalSpy made(w.main.get(), &MainWindowController::windowMade);
        MainSelection* s = w.selection();
        QVERIFY(!w.window());
        w.main->close();  // nothing to close yet
        w.main->resize(900, 700);
        w.main->debugClick(5, 5);

        s->setSettings(SettingsPane::general);
        s->setQuestion(QStringLiteral("q0"));
        // No meeting: the selection stays, settings and question included.
        w.main->show(std::nullopt, QStringLiteral("q1"), true);
        QCOMPARE(s->question(), std::optional(QStringLiteral("q0")));
        QCOMPARE(s->settings(), std::optional(SettingsPane::general));
        // A meeting: selected with its question, the settings close.
        s->setView(SideView::decisions);
        w.main->show(QStringLiteral("m1"), QStringLiteral("q1"), true);
        QCOMPARE(s->id(), std::optional(QStringLiteral("m1")));
        QCOMPARE(s->view(), std::nullopt);
        QCOMPARE(s->question(), std::optional(QStringLiteral("q1")));
        QCOMPARE(s->settings(), std::nullopt);
        // A meeting without a question clears it.
        w.main->show(QStringLiteral("m2"), std::nullopt, false);
        QCOMPARE(s->question(), std::nullopt);
        QCOMPARE(made.count(), 1);

        QQuickWindow* window = w.window();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->title(), QStringLiteral("Velmo"));
        QCOMPARE(window->minimumSize(), QSize(560, 480));
        QCOMPARE(window->size(), QSize(1200, 780));
    }

    void closingHidesAndKeepsTheSelectionButTheSettings() {
        MainWindowFixture w;
        w.main->show(QStringLiteral("m1"), std::nullopt, true);
        QPointer<QQuickWindow> window = w.window();
        MainSelection* s = w.selection();
        s->setQuery(QStringLiteral("주간"));
        s->setSignIn(QStringLiteral("card"));
        w.main->openSettings(SettingsPane::privacy);
        QCOMPARE(s->settings(), std::optional(SettingsPane::privacy));
        QSignalSpy closed(w.main.get(), &MainWindowController::closed);
        w.main->close();
        QCOMPARE(closed.count(), 1);
        QVERIFY(window && !window->isVisible());
        QCOMPARE(s->settings(), std::nullopt);
        QCOMPARE(s->id(), std::optional(QStringLiteral("m1")));
        QCOMPARE(s->query(), QStringLiteral("주간"));
        QCOMPARE(s->signIn(), std::optional(QStringLiteral("card")));
        // The closed window goes whole; the next show makes another.
        QTRY_VERIFY(!window);
        QVERIFY(!w.window());
        w.main->show(std::nullopt, std::nullopt, true);
        QVERIFY(w.window() && w.window()->isVisible());
        QCOMPARE(s->id(), std::optional(QStringLiteral("m1")));
    }

    // A window made again after a close shows what the user left in the last one: the
    // selected meeting, the meeting list scrolled where it was, the text size, and the
    // meeting's page scrolled where it was, already when the window shows.
    void aReopenedWindowShowsWhatWasLeft() {
        MainWindowFixture w;
        QList<SavedMeeting> meetings;
        for (int i = 0; i < 60; ++i)
            meetings << w.put(QStringLiteral("회의 %1").arg(i), 2 + 24 * i);
        // The chosen meeting is long enough for its page to scroll far.
        SavedMeeting chosen = meetings.at(30);
        for (int i = 0; i < 150; ++i) {
            TranscriptLine l;
            l.key = QStringLiteral("e0:%1").arg(i + 1);
            l.at = chosen.start.addSecs(10 * i);
            l.audioAt = 10000 * i;
            l.voice = QStringLiteral("화자 %1").arg(i % 3 + 1);
            l.text = QStringLiteral("%1번째 줄: 배포 일정과 고객 피드백을 정리했어요").arg(i + 1);
            chosen.transcript.append(l);
        }
        w.f.putWritten(chosen);
        // Where the page's list stands: the key of the row at its top and how far into it.
        const auto pageList = [&] { return w.item(QStringLiteral("pageList")); };
        const auto pageAt = [&]() -> QString {
            QQuickItem* list = pageList();
            if (!list)
                return QStringLiteral("no page");
            const double top = list->property("contentY").toDouble();
            int index = -1;
            QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, 10), Q_ARG(qreal, std::max(top, 0.0)));
            QQuickItem* row = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
            if (!row)
                return QStringLiteral("no row at %1").arg(top);
            const auto* rows = list->property("model").value<PageRows*>();
            return QStringLiteral("%1 +%2").arg(rows->rows().at(index).key).arg(std::round(top - row->y()));
        };
        // The page as the window first shows, before any frame of it.
        QString pageAtShow;
        connect(w.main.get(), &MainWindowController::windowMade, this, [&] {
            connect(w.window(), &QWindow::visibleChanged, this, [&](bool visible) {
                if (visible && pageAtShow.isEmpty())
                    pageAtShow = pageAt();
            });
        });
        w.main->show(chosen.id, std::nullopt, true);
        QVERIFY(QTest::qWaitForWindowExposed(w.window()));
        QTest::keyClick(w.window(), Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(w.f.defaults->doubleValue("textScale"), std::optional(1.1));

        const auto list = [&] { return w.item(QStringLiteral("meetingListView")); };
        // The title of the chosen meeting's row, and how large it is drawn.
        const auto titleSize = [&]() -> double {
            for (QQuickItem* i : test::QuickStage::treeBelow(list()))
                if (i->property("text").toString() == chosen.title && i->isVisible())
                    return i->property("font").value<QFont>().pixelSize() + i->property("font").value<QFont>().pointSizeF();
            return -1;
        };
        QTRY_VERIFY(list() && list()->property("contentHeight").toDouble() > 2 * list()->height());
        // Scrolled so that the chosen row shows, but not where the list would put it alone.
        QQuickItem* row = nullptr;
        QTRY_VERIFY((row = list()->property("currentItem").value<QQuickItem*>()));
        const double scrolled = std::round(row->y() - list()->height() / 2);
        list()->setProperty("contentY", scrolled);
        QTRY_VERIFY(titleSize() > 0);
        const double size = titleSize();
        // The page scrolled far down, into the middle of a row of the transcript.
        QTRY_VERIFY(pageList() && pageList()->property("contentHeight").toDouble() > 4 * pageList()->height());
        pageList()->setProperty("contentY", std::round(pageList()->property("contentHeight").toDouble() / 2) + 17);
        QTRY_VERIFY(!pageAt().startsWith(QLatin1String("no ")));
        const QString left = pageAt();
        QVERIFY2(!left.startsWith(QLatin1String("header")), qPrintable(left));

        QPointer<QQuickWindow> first = w.window();
        pageAtShow.clear();
        w.main->close();
        QTRY_VERIFY(!first);
        w.main->show(std::nullopt, std::nullopt, true);
        QVERIFY(QTest::qWaitForWindowExposed(w.window()));
        QCOMPARE(w.selection()->id(), std::optional(chosen.id));
        QCOMPARE(pageAtShow, left);
        QCOMPARE(pageAt(), left);
        QTRY_VERIFY(list());
        QTRY_COMPARE(list()->property("contentY").toDouble(), scrolled);
        QTRY_COMPARE(titleSize(), size);
        QCOMPARE(w.f.defaults->doubleValue("textScale"), std::optional(1.1));

        // A meeting shown on purpose (the island's, a finished meeting's) opens at its top.
        w.main->close();
        QTRY_VERIFY(!w.window());
        w.main->show(chosen.id, std::nullopt, true);
        QVERIFY(QTest::qWaitForWindowExposed(w.window()));
        QTRY_VERIFY2(pageAt().startsWith(QLatin1String("header")), qPrintable(pageAt()));
    }

    // A meeting whose lines stay in its file until its page reads them: the window made for
    // it shows only once they are read, so its first frame has the whole page.
    void aMadeWindowShowsOnceItsPageIsRead() {
        MainWindowFixture w;
        SavedMeeting m = w.put(QStringLiteral("긴 회의"), 3);
        for (int i = 0; i < 40; ++i) {
            TranscriptLine l;
            l.key = QStringLiteral("e0:%1").arg(i + 1);
            l.at = m.start.addSecs(10 * i);
            l.audioAt = 10000 * i;
            l.voice = QStringLiteral("화자 1");
            l.text = QStringLiteral("%1번째 줄").arg(i + 1);
            m.transcript.append(l);
        }
        w.f.putWritten(m);
        // The same folder listed as a launch lists it: the lines are left in the file.
        MeetingLibrary listed(MeetingStore(w.f.dir.filePath("meetings")), nullptr);
        QTRY_VERIFY(listed.find(m.id));
        QVERIFY(listed.find(m.id)->partlyOnDisk());
        MainWindowController main(&listed, w.f.model.get(), {}, nullptr, w.f.defaults.get(), &w.f.clock);
        // The page's transcript rows as the window first shows.
        int rowsAtShow = -1;
        connect(&main, &MainWindowController::windowMade, this, [&] {
            connect(main.window(), &QWindow::visibleChanged, this, [&](bool visible) {
                if (!visible || rowsAtShow >= 0)
                    return;
                for (QQuickItem* i : test::QuickStage::treeBelow(main.window()->contentItem()))
                    if (i->objectName() == QLatin1String("pageList")) {
                        rowsAtShow = 0;
                        for (const PageRows::Row& row : i->property("model").value<PageRows*>()->rows())
                            rowsAtShow += row.kind == QLatin1String("turn") || row.kind == QLatin1String("line");
                    }
            });
        });
        main.show(m.id, std::nullopt, true);
        QVERIFY(main.window() && !main.window()->isVisible());
        QTRY_VERIFY(main.window()->isVisible());
        // The transcript's rows are there from the first.
        QVERIFY2(rowsAtShow > 0, qPrintable(QString::number(rowsAtShow)));
        main.close();
        QTRY_VERIFY(!main.window());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A long transcript's window is made without waiting on its lines: no read of them runs
    // while the window's items are made (a reading thread beside it holds the main thread at
    // the allocator's shared locks), and the window shows as it is made, no turn of the event
    // loop later, with the page's header and the line saying the transcript is coming. The
    // page reads its lines once the window is made, and its rows come after.
    void aLongPagesWindowIsMadeBeforeItsLinesAreRead() {
        MainWindowFixture w;
        SavedMeeting m = w.put(QStringLiteral("아주 긴 회의"), 3);
        for (int i = 0; i < 1200; ++i) {
            TranscriptLine l;
            l.key = QStringLiteral("e0:%1").arg(i + 1);
            l.at = m.start.addSecs(i);
            l.voice = QStringLiteral("화자 %1").arg(i / 7 % 3 + 1);
            l.text = QStringLiteral("%1번째 줄").arg(i + 1);
            m.transcript.append(l);
        }
        w.f.putWritten(m);
        MeetingLibrary listed(MeetingStore(w.f.dir.filePath("meetings")), nullptr);
        QTRY_VERIFY(listed.find(m.id));
        QVERIFY(MeetingPageModel::comesLater(*listed.find(m.id)));
        MainWindowController main(&listed, w.f.model.get(), {}, nullptr, w.f.defaults.get(), &w.f.clock);
        std::optional<bool> readWhileMade;
        connect(&main, &MainWindowController::windowMade, this, [&] { readWhileMade = listed.isReading(m.id); });
        main.show(m.id, std::nullopt, true);
        QCOMPARE(readWhileMade, std::optional<bool>(false));
        QVERIFY(main.window() && main.window()->isVisible());
        PageRows* rows = nullptr;
        for (QQuickItem* i : test::QuickStage::treeBelow(main.window()->contentItem()))
            if (i->objectName() == QLatin1String("pageList"))
                rows = i->property("model").value<PageRows*>();
        QVERIFY(rows);
        auto kinds = [&] {
            QStringList out;
            for (const PageRows::Row& r : rows->rows())
                out.append(r.kind);
            return out;
        };
        QCOMPARE(kinds().first(), QStringLiteral("header"));
        QCOMPARE(kinds().mid(kinds().size() - 2), QStringList({"transcriptHeading", "transcriptLoading"}));
        QVERIFY(!listed.isReading(m.id));

        QTRY_VERIFY_WITH_TIMEOUT(kinds().contains("turn") && !kinds().contains("transcriptLoading"), 30000);
        main.close();
        QTRY_VERIFY(!main.window());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A long page's rows come after its window shows: the window closed with the page
    // scrolled far into its transcript, then opened again, goes back where it was left once
    // the row it was left at is in, and a move of the user's own before then stays.
    void aReopenedLongPageGoesBackWhereItWasLeft() {
        MainWindowFixture w;
        w.put(QStringLiteral("짧은 회의"), 5);
        SavedMeeting m = w.put(QStringLiteral("아주 긴 회의"), 3);
        for (int i = 0; i < 1500; ++i) {
            TranscriptLine l;
            l.key = QStringLiteral("e0:%1").arg(i + 1);
            l.at = m.start.addSecs(i);
            l.voice = QStringLiteral("화자 %1").arg(i / 5 % 3 + 1);
            l.text = QStringLiteral("%1번째 줄: 배포 일정을 정리했어요").arg(i + 1);
            m.transcript.append(l);
        }
        w.f.putWritten(m);
        // Listed as a launch lists it: the lines are left in the file, and the page reads them.
        MeetingLibrary listed(MeetingStore(w.f.dir.filePath("meetings")), nullptr);
        QTRY_VERIFY(listed.find(m.id));
        QVERIFY(MeetingPageModel::comesLater(*listed.find(m.id)));
        MainWindowController main(&listed, w.f.model.get(), {}, nullptr, w.f.defaults.get(), &w.f.clock);
        const auto pageList = [&]() -> QQuickItem* {
            if (!main.window())
                return nullptr;
            for (QQuickItem* i : test::QuickStage::treeBelow(main.window()->contentItem()))
                if (i->objectName() == QLatin1String("pageList"))
                    return i;
            return nullptr;
        };
        const auto page = [&] { return main.view()->builtPage(); };
        const auto complete = [&] { return page() && page()->meetingId() == m.id && page()->complete(); };
        const auto pageAt = [&]() -> QString {
            const std::optional<PagePosition> at = PagePosition::read(pageList(), m.id);
            return at ? at->row + QStringLiteral(" +%1").arg(std::round(at->into)) : QStringLiteral("top");
        };
        main.show(m.id, std::nullopt, true);
        QVERIFY(QTest::qWaitForWindowExposed(main.window()));
        QTRY_VERIFY_WITH_TIMEOUT(complete(), 30000);
        // Scrolled far down, into the middle of a row of the transcript.
        QQuickItem* list = pageList();
        QTRY_VERIFY(list->property("contentHeight").toDouble() > 20 * list->height());
        list->setProperty("contentY", std::round(list->property("contentHeight").toDouble() * 0.7) + 9);
        QTRY_VERIFY(pageAt().startsWith(QLatin1String("turn:")));
        const QString left = pageAt();

        for (int round = 0; round < 2; ++round) {
            main.close();
            QTRY_VERIFY(!main.window());
            main.show(std::nullopt, std::nullopt, true);
            QVERIFY(QTest::qWaitForWindowExposed(main.window()));
            QTRY_VERIFY_WITH_TIMEOUT(complete(), 30000);
            QTRY_COMPARE(pageAt(), left);
            // Still there once the events after the last row have run.
            QTest::qWait(50);
            QCOMPARE(pageAt(), left);
        }

        // Closed again before the rows are in: the place waiting for them is kept.
        main.close();
        QTRY_VERIFY(!main.window());
        main.show(std::nullopt, std::nullopt, true);
        QVERIFY(main.window());
        QVERIFY(!complete());
        main.close();
        QTRY_VERIFY(!main.window());
        main.show(std::nullopt, std::nullopt, true);
        QVERIFY(QTest::qWaitForWindowExposed(main.window()));
        QTRY_VERIFY_WITH_TIMEOUT(complete(), 30000);
        QTRY_COMPARE(pageAt(), left);

        main.close();
        QTRY_VERIFY(!main.window());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A meeting a crash cut off, its long journal being folded by the launch's repair, its
    // page opened at once: the lines its record held before the repair are not its
    // transcript, so the page's first frame says the transcript is coming instead of
    // showing them, and the repaired lines follow once the repair is done.
    void aRepairedPagesFirstFrameSaysItsLinesAreComing() {
        MainWindowFixture w;
        SavedMeeting crashed = w.put(QStringLiteral("끊긴 회의"), 2);
        crashed.end.reset();
        crashed.notes = SavedMeeting::Notes::waiting;
        TranscriptLine first;
        first.key = QStringLiteral("e0:1");
        first.at = crashed.start;
        first.text = QStringLiteral("예전에 남은 한 줄");
        crashed.transcript = {first};
        w.f.putWritten(crashed);
        SavedMeeting heard = crashed;
        for (int i = 2; i <= 30000; ++i) {
            TranscriptLine l;
            l.key = QStringLiteral("e0:%1").arg(i);
            l.at = crashed.start.addSecs(i);
            l.text = QStringLiteral("%1번째 줄이에요").arg(i);
            heard.transcript.append(l);
        }
        QFile journal(QDir(w.f.dir.filePath("meetings")).filePath(crashed.id + QStringLiteral(".journal")));
        QVERIFY(journal.open(QIODevice::WriteOnly));
        journal.write(MeetingJournal::header(crashed.id) + *MeetingJournal::entries(crashed, heard));
        journal.close();

        MeetingLibrary listed(MeetingStore(w.f.dir.filePath("meetings")), w.f.vault.get());
        QTRY_VERIFY(listed.isLoaded());
        QSignalSpy recovered(&listed, &MeetingLibrary::recovered);
        listed.recoverUnfinished(180, w.f.clock.now());
        QVERIFY(listed.isRepairing(crashed.id));
        MainWindowController main(&listed, w.f.model.get(), {}, nullptr, w.f.defaults.get(), &w.f.clock);
        const auto kinds = [&] {
            QStringList out;
            for (QQuickItem* i : test::QuickStage::treeBelow(main.window()->contentItem()))
                if (i->objectName() == QLatin1String("pageList"))
                    for (const PageRows::Row& r : i->property("model").value<PageRows*>()->rows())
                        out.append(r.kind);
            return out;
        };
        QStringList atShow;
        bool repairingAtShow = false;
        connect(&main, &MainWindowController::windowMade, this, [&] {
            connect(main.window(), &QWindow::visibleChanged, this, [&](bool visible) {
                if (visible && atShow.isEmpty()) {
                    atShow = kinds();
                    repairingAtShow = listed.isRepairing(crashed.id);
                }
            });
        });
        main.show(crashed.id, std::nullopt, true);
        QTRY_VERIFY(!atShow.isEmpty());
        QVERIFY(repairingAtShow);
        QVERIFY2(atShow.endsWith(QStringLiteral("transcriptLoading")), qPrintable(atShow.join(' ')));
        QVERIFY2(!atShow.contains("line") && !atShow.contains("turn"), qPrintable(atShow.join(' ')));
        QCOMPARE(main.view()->builtPage()->headerWarning(), QStringLiteral("지난 회의를 정리하고 있어요"));
        // Still so while the repair runs.
        QVERIFY(kinds().endsWith(QStringLiteral("transcriptLoading")));

        QVERIFY(recovered.count() > 0 || recovered.wait(60'000));
        QTRY_VERIFY_WITH_TIMEOUT(main.view()->builtPage()->complete(), 60'000);
        QCOMPARE(main.view()->builtPage()->meeting()->transcript.size(), 30000);
        QVERIFY(!kinds().contains("transcriptLoading"));
        main.close();
        QTRY_VERIFY(!main.window());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A meeting deleted from its own open page takes its page with it, and nothing the
    // views still draw was bound to what went: after another meeting's page was edited,
    // the meeting is deleted through its page's confirmation while its recording plays
    // (its words followed as they are heard), while its long transcript is still being
    // read in, or while it plays and its words are read again (another meeting edited
    // while the confirmation is open changes the library under the page); the text size
    // then goes up step by step and the window's width changes between, as the next
    // meeting's page comes.
    void deletingTheOpenPageLeavesNothingBound_data() {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("readAgain");
        QTest::newRow("while it plays") << true << false;
        QTest::newRow("while its lines are read") << false << false;
        QTest::newRow("while it plays and its words are read again") << true << true;
    }
    void deletingTheOpenPageLeavesNothingBound() {
        QFETCH(bool, playing);
        QFETCH(bool, readAgain);
        MainWindowFixture w;
        // The views draw at the text size of the fixture's store, as the app's at its own.
        TextScale* textScale = TextScale::create(nullptr, nullptr);
        textScale->follow(w.f.defaults.get());
        const auto unfollow = qScopeGuard([textScale] { textScale->follow(nullptr); });
        const SavedMeeting other = w.put(QStringLiteral("다른 회의"), 30);
        SavedMeeting m = w.put(QStringLiteral("지울 회의"), 3);
        m.recording = SavedMeeting::Recording::kept;
        m.recordingSeconds = 60;
        for (int i = 0; i < 1200; ++i) {
            TranscriptLine l;
            l.key = QStringLiteral("e0:%1").arg(i + 1);
            l.at = m.start.addMSecs(i * 50);
            l.voice = QStringLiteral("화자 %1").arg(i / 7 % 3 + 1);
            l.text = QStringLiteral("%1번째 줄의 말").arg(i + 1);
            l.words = QList<SpokenWord>{{QStringLiteral("%1번째").arg(i + 1), i * 50, i * 50 + 20},
                                        {QStringLiteral("줄의 말"), i * 50 + 25, i * 50 + 45}};
            m.transcript.append(l);
        }
        w.f.putWritten(m);
        // Silence stands for the joined recording: it plays like one.
        Wav::write(w.f.dir.filePath(QStringLiteral("meetings/") + m.id + QStringLiteral(".caf")),
                   std::vector<float>(16000 * 60, 0.0f));
        // Listed as a launch lists them: a long transcript stays in its file until its page
        // reads it.
        MeetingLibrary listed(MeetingStore(w.f.dir.filePath("meetings")), nullptr);
        QTRY_VERIFY(listed.find(m.id) && listed.find(other.id));
        QVERIFY(MeetingPageModel::comesLater(*listed.find(m.id)));
        auto main = std::make_unique<MainWindowController>(&listed, w.f.model.get(), MainActions{}, nullptr,
                                                           w.f.defaults.get(), &w.f.clock);
        const auto pageOf = [&](const QString& id) -> MeetingPageModel* {
            MeetingPageModel* p = main->view()->builtPage();
            return p && p->meetingId() == id && p->exists() ? p : nullptr;
        };
        const auto press = [&](const QString& name, QObject* within) {
            QObject* o = within->findChild<QObject*>(name);
            QVERIFY2(o, qPrintable(name + " is not there"));
            const bool entry = QByteArray(o->metaObject()->className()).contains("MenuItem");
            QVERIFY(QMetaObject::invokeMethod(o, entry ? "triggered" : "clicked"));
        };

        const auto shown = [&](const QString& name) -> QQuickItem* {
            for (QQuickItem* i : test::QuickStage::treeBelow(main->root()))
                if (i->objectName() == name && i->isVisible())
                    return i;
            return nullptr;
        };
        // Each page's model goes while the views bound to it are whole: the list's rows
        // (the speakers' chips among them) go later, and a row still holding a model that went
        // first re-evaluates its bindings inside items half gone.
        auto wentUnderItsViews = std::make_shared<QStringList>();
        const auto watchGoing = [&](MeetingPageModel* model) {
            QPointer<QQuickItem> view;
            for (QQuickItem* i : test::QuickStage::treeBelow(main->root()))
                if (i->objectName() == QLatin1String("meetingPage") && i->property("page").value<QObject*>() == model)
                    view = i;
            QVERIFY(view);
            connect(model, &QObject::destroyed, this, [wentUnderItsViews, view, id = model->meetingId()] {
                if (!view)
                    wentUnderItsViews->append(id);
            });
        };

        // Another meeting's page, edited as a user does: its title typed, and the page left
        // while the field still holds what was typed, which goes with the page.
        main->show(other.id, std::nullopt, true);
        QVERIFY(QTest::qWaitForWindowExposed(main->window()));
        QTRY_VERIFY(pageOf(other.id));
        watchGoing(pageOf(other.id));
        main->window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(main->window()));
        QQuickItem* titleText = nullptr;
        QTRY_VERIFY((titleText = shown(QStringLiteral("titleText"))));
        QTest::mouseClick(main->window(), Qt::LeftButton, Qt::NoModifier,
                          titleText->mapToScene(QPointF(titleText->width() / 2, titleText->height() / 2)).toPoint());
        QQuickItem* field = nullptr;
        QTRY_VERIFY((field = shown(QStringLiteral("titleField"))) && field->hasActiveFocus());
        QMetaObject::invokeMethod(field, "selectAll");
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("고친 제목"));
        QCoreApplication::sendEvent(main->window()->focusObject(), &typed);

        main->show(m.id, std::nullopt, true);
        QTRY_VERIFY(pageOf(m.id));
        QTRY_COMPARE(listed.find(other.id)->title, QStringLiteral("고친 제목"));
        QPointer<MeetingPageModel> page = pageOf(m.id);
        watchGoing(page);
        if (playing) {
            QTRY_COMPARE(page->soundStateName(), QStringLiteral("available"));
            QTRY_VERIFY(page->complete());
            page->listen();
            QTRY_VERIFY(main->player()->playing() && main->player()->meetingID() == m.id);
            QVERIFY(page->watchesWords());
            w.f.clock.advance(500);
        } else {
            QVERIFY2(!page->complete(), "the transcript was read in before the deletion: the case is not met");
        }

        // Deleted through the page's own menu and confirmation.
        QQuickItem* more = nullptr;
        for (QQuickItem* i : test::QuickStage::treeBelow(main->root()))
            if (i->objectName() == QLatin1String("moreButton") && i->isVisible())
                more = i;
        QVERIFY(more);
        QTest::mouseClick(main->window(), Qt::LeftButton, Qt::NoModifier,
                          more->mapToScene(QPointF(more->width() / 2, more->height() / 2)).toPoint());
        QObject* pageView = nullptr;
        for (QQuickItem* i : test::QuickStage::treeBelow(main->root()))
            if (i->objectName() == QLatin1String("meetingPage"))
                pageView = i;
        QVERIFY(pageView);
        press(QStringLiteral("deleteItem"), pageView);
        QObject* dialog = nullptr;
        QTRY_VERIFY((dialog = pageView->findChild<QObject*>(QStringLiteral("deleteDialog"))) &&
                    dialog->property("visible").toBool());
        if (readAgain) {
            // Another meeting changed while the page is open: its lines are read again.
            listed.edit(other.id, [](SavedMeeting& o) { o = o.renamed(QStringLiteral("또 고친 제목")); });
            QVERIFY2(!page->complete(), "the lines were not being read again at the deletion: the case is not met");
            QVERIFY(main->player()->playing());
        }
        press(QStringLiteral("dialogConfirm"), dialog);
        QVERIFY(!listed.find(m.id));
        QCOMPARE(main->selection()->id(), std::optional(other.id));
        QVERIFY(main->player()->meetingID().isEmpty());

        // The text size up step by step, the width changing between, as the next page comes.
        QSignalSpy frames(main->window(), &QQuickWindow::frameSwapped);
        for (int step = 0; step < 6; ++step) {
            QTest::keyClick(main->window(), Qt::Key_Equal, Qt::ControlModifier);
            main->resize(step % 2 ? 1200 : 760, 780);
            w.f.clock.advance(600);
            const qsizetype drawn = frames.size();
            main->window()->update();
            QTRY_VERIFY(frames.size() > drawn);
        }
        QCOMPARE(textScale->scale(), 1.6);
        QTRY_VERIFY(!page);
        QTRY_VERIFY(pageOf(other.id));
        QTRY_VERIFY(pageOf(other.id)->complete());
        QCOMPARE(pageOf(other.id)->title(), readAgain ? QStringLiteral("또 고친 제목") : QStringLiteral("고친 제목"));
        watchGoing(pageOf(other.id));
        main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(wentUnderItsViews->isEmpty(),
                 qPrintable("page models gone after their views: " + wentUnderItsViews->join(", ")));
    }

    // The same leaving, with the script engine collecting at every allocation: what a view
    // still reads of a model that went first is then freed under it at once, where it
    // otherwise lasts until a collection happens to come (a crash now and then, seconds
    // later). Another meeting's page comes, or the window closes.
    void aPageLeftUnderAnEagerCollectorLeavesNothingBound_data() {
        QTest::addColumn<bool>("closing");
        QTest::newRow("another page comes") << false;
        QTest::newRow("the window closes") << true;
    }
    void aPageLeftUnderAnEagerCollectorLeavesNothingBound() {
        QFETCH(bool, closing);
        // Read as the window's script engine is made.
        qputenv("QV4_MM_AGGRESSIVE_GC", "1");
        const auto usual = qScopeGuard([] { qunsetenv("QV4_MM_AGGRESSIVE_GC"); });
        MainWindowFixture w;
        const SavedMeeting other = w.put(QStringLiteral("다른 회의"), 30);
        SavedMeeting m = w.put(QStringLiteral("떠날 회의"), 3);
        for (int i = 0; i < 6; ++i) {
            TranscriptLine l;
            l.key = QStringLiteral("e0:%1").arg(i + 1);
            l.at = m.start.addSecs(i * 10);
            l.voice = QStringLiteral("화자 %1").arg(i % 2 + 1);
            l.text = QStringLiteral("%1번째 줄의 말").arg(i + 1);
            m.transcript.append(l);
        }
        w.f.putWritten(m);
        w.main->show(m.id, std::nullopt, true);
        QVERIFY(QTest::qWaitForWindowExposed(w.window()));
        QPointer<MeetingPageModel> page;
        QTRY_VERIFY((page = w.view()->builtPage()) && page->meetingId() == m.id && page->complete());
        QTRY_COMPARE(page->attendees().size(), 2);
        if (closing) {
            w.main->close();
            QTRY_VERIFY(!w.window());
        } else {
            w.main->show(other.id, std::nullopt, true);
        }
        QTRY_VERIFY(!page);
        if (!closing)
            QTRY_VERIFY(w.view()->builtPage() && w.view()->builtPage()->meetingId() == other.id);
        // The rows let go later are gone too, and nothing they held went under them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // A closed window holds no page: its view goes, and comes back with the next show.
    void closingReleasesThePageView() {
        MainWindowFixture w;
        const SavedMeeting m = w.put(QStringLiteral("지난 회의"), 30);
        w.main->show(m.id, std::nullopt, true);
        // The page is made by a repeater: look through the item tree.
        const std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* item) -> QQuickItem* {
            if (!item)  // no window, no view
                return nullptr;
            if (item->objectName() == QLatin1String("meetingPage"))
                return item;
            for (QQuickItem* child : item->childItems())
                if (QQuickItem* found = find(child))
                    return found;
            return nullptr;
        };
        const auto page = [&] { return find(w.main->root()); };
        QTRY_VERIFY(page());
        QPointer<QQuickItem> first = page();
        w.main->close();
        QTRY_VERIFY(!first);
        QVERIFY(!page());
        QCOMPARE(w.selection()->id(), std::optional(m.id));
        w.main->show(std::nullopt, std::nullopt, true);
        QTRY_VERIFY(page());
    }

    // Closing gives back the window and every item of it; the engine that made them stays,
    // and the next window is made in it.
    void closingDropsTheItemsAndKeepsTheEngine() {
        MainWindowFixture w;
        const SavedMeeting m = w.put(QStringLiteral("지난 회의"), 30);
        QPointer<QQmlEngine> kept;
        for (int i = 0; i < 2; ++i) {
            w.main->show(m.id, std::nullopt, true);
            QTRY_VERIFY(w.window() && w.window()->isVisible());
            QPointer<QQuickWindow> window = w.window();
            QPointer<QQuickItem> root = w.main->root();
            QVERIFY(root && root->window() == window);
            QPointer<QQmlEngine> engine = w.main->engine();
            QVERIFY(engine);
            QCOMPARE(qmlEngine(root), engine.data());
            if (kept)
                QCOMPARE(engine.data(), kept.data());
            kept = engine;
            QList<QPointer<QQuickItem>> items;
            for (QQuickItem* item : velmo::test::QuickStage::treeBelow(root))
                items << item;
            QVERIFY(items.size() > 10);
            w.main->close();
            QTRY_VERIFY(!window);
            QVERIFY(!root);
            QVERIFY(!w.main->root());
            for (const QPointer<QQuickItem>& item : items)
                QVERIFY(!item);
            QVERIFY(engine);
        }
    }

    // The view is made at its window's size, at the first opening and at a later one: a
    // wide window's view never passes through the compact layout on its way, which made
    // its sidebar twice at every opening.
    void aWideWindowsViewIsMadeAtItsSize() {
        MainWindowFixture w;
        const SavedMeeting m = w.put(QStringLiteral("지난 회의"), 30);
        QList<QSizeF> sizes;
        QList<bool> compact;
        QObject::connect(w.view(), &MainViewModel::sizeChanged, w.view(), [&] {
            sizes << w.view()->size();
            compact << w.view()->compact();
        });
        for (int i = 0; i < 2; ++i) {
            sizes.clear();
            compact.clear();
            // The view is made within the call, before the window manager has a say.
            w.main->show(m.id, std::nullopt, true);
            QVERIFY(w.window());
            for (const QSizeF& size : sizes)
                QCOMPARE(size, QSizeF(w.window()->size()));
            QVERIFY(!compact.contains(true));
            QTRY_VERIFY(w.window()->isVisible());
            bool sidebar = false;
            for (QQuickItem* item : velmo::test::QuickStage::treeBelow(w.main->root()))
                sidebar = sidebar || item->objectName() == QLatin1String("wideSidebar");
            QVERIFY(sidebar);
            w.main->close();
            QTRY_VERIFY(!w.main->root());
        }
    }

    void sizeIsKeptUnderVelmoMain() {
        MainWindowFixture w;
        w.main->show(std::nullopt, std::nullopt, true);
        w.main->resize(900, 640);
        const QJsonObject kept = w.f.defaults->value(QStringLiteral("VelmoMain")).toObject();
        QCOMPARE(kept.value("width").toInt(), 900);
        QCOMPARE(kept.value("height").toInt(), 640);
        // A new window starts at the kept size, never below the minimum.
        MainWindowController again(w.f.library.get(), w.f.model.get(), {}, nullptr, w.f.defaults.get(), &w.f.clock);
        again.show(std::nullopt, std::nullopt, false);
        QCOMPARE(again.window()->size(), QSize(900, 640));
        w.f.defaults->set(QStringLiteral("VelmoMain"), QJsonObject{{"width", 100}, {"height", 100}});
        MainWindowController small(w.f.library.get(), w.f.model.get(), {}, nullptr, w.f.defaults.get(), &w.f.clock);
        small.show(std::nullopt, std::nullopt, false);
        QCOMPARE(small.window()->size(), QSize(560, 480));
    }

    // A kept size larger than today's screen gives way to it: the window, frame included,
    // lies inside the screen's available area, its top left corner in it.
    void aKeptSizeLargerThanTheScreenFitsIt() {
        MainWindowFixture w;
        w.f.defaults->set(QStringLiteral("VelmoMain"), QJsonObject{{"width", 2400}, {"height", 1500}});
        w.main->show(std::nullopt, std::nullopt, false);
        QQuickWindow* window = w.main->window();
        QVERIFY(window);
        const QRect area = window->screen()->availableGeometry();
        QTRY_VERIFY2(area.contains(window->frameGeometry()),
                 qPrintable(QStringLiteral("%1×%2 at %3,%4, margins %5 %6 %7 %8, area %9×%10 at %11,%12")
                                .arg(window->width()).arg(window->height())
                                .arg(window->framePosition().x()).arg(window->framePosition().y())
                                .arg(window->frameMargins().left()).arg(window->frameMargins().top())
                                .arg(window->frameMargins().right()).arg(window->frameMargins().bottom())
                                .arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y())));
        QCOMPARE(window->size(), area.size().shrunkBy(window->frameMargins()));
        // The first size, centred, fits as well.
        w.f.defaults->remove(QStringLiteral("VelmoMain"));
        MainWindowController first(w.f.library.get(), w.f.model.get(), {}, nullptr, w.f.defaults.get(), &w.f.clock);
        first.show(std::nullopt, std::nullopt, false);
        QTRY_VERIFY(area.contains(first.window()->frameGeometry()));
        QCOMPARE(first.window()->size(), QSize(1200, 780));
    }

    // The island's quiet test holds only while the live meeting is on screen.
    void showsLiveOnlyWhileTheLiveMeetingIsOnScreen() {
        MainWindowFixture w;
        const SavedMeeting other = w.put(QStringLiteral("지난 회의"), 30);
        QVERIFY(!w.main->showsLive());  // no window
        w.f.startMeeting();
        QVERIFY(w.f.model->live().has_value());
        QVERIFY(w.showActive());
        MainSelection* s = w.selection();
        QVERIFY(w.main->showsLive());
        s->setSettings(SettingsPane::account);
        QVERIFY(!w.main->showsLive());
        s->setSettings(std::nullopt);
        s->setSignIn(QStringLiteral("card"));
        QVERIFY(!w.main->showsLive());
        s->setSignIn(std::nullopt);
        s->setView(SideView::todos);
        QVERIFY(!w.main->showsLive());
        s->setId(other.id);
        QVERIFY(!w.main->showsLive());
        s->setId(w.f.model->live()->id);
        QVERIFY(w.main->showsLive());
        // A search that leaves the live meeting out shows another page.
        s->setId(std::nullopt);
        s->setQuery(QStringLiteral("지난"));
        QVERIFY(!w.main->showsLive());
        s->setQuery(QString());
        QVERIFY(w.main->showsLive());
        w.main->close();
        QVERIFY(!w.main->showsLive());
    }

    void debugClickLogsWhatItLandsOn() {
        MainWindowFixture w;
        QStringList lines;
        const int id = Log::addObserver([&](const QString& l) {
            if (l.startsWith("click "))
                lines << l;
        });
        QVERIFY(w.showActive());
        w.main->debugClick(600.7, 300.2);
        w.main->debugClick(-50, -50);
        Log::removeObserver(id);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(QRegularExpression("^click 600,300 lands on \\w+ at y -?\\d+–\\d+$").match(lines[0]).hasMatch(),
                 qPrintable(lines[0]));
        QCOMPARE(lines[1], QStringLiteral("click -50,-50 lands on nothing"));
    }
    // A long live meeting read far down: once it has ended, its finished page starts at its
    // top, where the title and the summary are, both in the window that showed it live and
    // in a window opened again after one was closed on the live page. (A page left anywhere
    // else still comes back where it was: aReopenedWindowShowsWhatWasLeft.)
    void aFinishedMeetingOpensAtItsTop() {
        MainWindowFixture w;
        std::vector<FakeHttpServer::Reply> heard;
        for (int i = 1; i <= 120; ++i)
            heard.push_back(test::heardReply(QString::number(i),
                                             QStringLiteral("%1번째 줄: 배포 일정과 고객 피드백을 다시 맞춰 봤어요").arg(i)));
        w.f.server.on("POST", test::sessionAudio, heard);
        const auto pageList = [&]() -> QQuickItem* { return w.window() ? w.item(QStringLiteral("pageList")) : nullptr; };
        const auto long_ = [&] {
            QQuickItem* list = pageList();
            return list && list->property("contentHeight").toDouble() > 2 * list->height();
        };
        const auto atTop = [&] {
            QQuickItem* list = pageList();
            return list && list->property("contentHeight").toDouble() > 0 && list->property("atYBeginning").toBool();
        };
        const auto where = [&] {
            QQuickItem* list = pageList();
            return list ? QStringLiteral("at %1 of %2 from %3").arg(list->property("contentY").toDouble()).arg(list->property("contentHeight").toDouble()).arg(list->property("originY").toDouble())
                        : QStringLiteral("no page");
        };

        // Ended with its live page in the window.
        w.f.startMeeting(MeetingMode::remote);
        for (int i = 0; i < 60; ++i)
            w.f.say(i * 4000, 3000);
        QVERIFY(w.f.settled(20000));
        const QString first = w.f.model->live()->id;
        w.main->show(first, std::nullopt, true);
        QVERIFY(QTest::qWaitForWindowExposed(w.window()));
        QTRY_VERIFY(w.view()->pageLive() && long_());
        QMetaObject::invokeMethod(pageList(), "positionViewAtEnd");
        QTRY_VERIFY(!atTop());
        w.f.model->stop();
        QTRY_VERIFY(!w.f.model->isRunning() && w.f.saved(first));
        QTRY_VERIFY(!w.view()->pageLive() && long_());
        QTRY_VERIFY2(atTop(), qPrintable(where()));

        // Ended while the window was closed on its live page, then the window opened again.
        w.f.startMeeting(MeetingMode::remote);
        for (int i = 0; i < 60; ++i)
            w.f.say(i * 4000, 3000);
        QVERIFY(w.f.settled(20000));
        const QString second = w.f.model->live()->id;
        QVERIFY(second != first);
        w.main->show(second, std::nullopt, true);
        QTRY_VERIFY(w.view()->pageLive() && long_());
        QMetaObject::invokeMethod(pageList(), "positionViewAtEnd");
        QTRY_VERIFY(!atTop());
        w.main->close();
        QTRY_VERIFY(!w.window());
        w.f.model->stop();
        QTRY_VERIFY(!w.f.model->isRunning() && w.f.saved(second));
        w.main->show(std::nullopt, std::nullopt, true);
        QVERIFY(QTest::qWaitForWindowExposed(w.window()));
        QCOMPARE(w.selection()->id(), std::optional(second));
        QTRY_VERIFY(long_());
        QVERIFY2(atTop(), qPrintable(where()));
    }

};

VELMO_TEST_CLASS(MainWindowControllerTest)
#include "MainWindowControllerTest.moc"
