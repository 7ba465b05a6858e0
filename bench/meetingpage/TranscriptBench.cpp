// Builds the page of a two-hour meeting of about 15,000 words with a playable recording,
// scrolls it from top to bottom, then times position ticks during playback: each tick
// finds the heard word and moves the page's focus, which re-renders the two lines
// concerned. Reports wall and processor times; a tick should stay under 2 ms.
//   bench_meetingpage [--words N] [--ticks N] [--open-only]   (the last stops after the opening,
//   for a profiler)
// With `--lines N[,N...]` it times instead the opening of a page of N lines without word
// timings, listed as the application lists it (the lines left in the file), with the view
// shown beside the sidebar's list of meetings, as the main window shows them, and selected
// as the main window selects it: from the page asked for to every row in place, and the
// longest the main thread went without turning its event loop meanwhile (after a short page
// has loaded the view's rows). `--one-voice` makes those meetings one speaker's single turn.
// With `--window N[,N...]` it opens the main window as the application does (its controller
// over the meetings folder as a launch lists it, the window closed and made again) on a
// meeting of N lines, after one on a short meeting, each recorded (its recording beside it,
// so the page checks it and shows its lines as words to play, as the application's page of a
// meeting Velmo recorded does), and gives the wall time a user waits: from the show to the
// window made, shown and drawn, and how much of the making the main thread spent off the
// processor (and how much of that it was ready to run, waiting for a processor, rather than
// waiting on a lock); then until every row is in place and until the first frame drawn with
// them, with the longest the main thread went without turning its event loop until the page
// settled (no build of its rows for a second: the last steps' letting go and a build the
// recording's check asks for are counted), and how many builds of the page's rows ran (and
// how many at once). Then it closes the window with the long page read half way down and
// opens it again as the window's key does (on the meeting and the place it was left at),
// timed the same way. The first close of the long page's window is timed too (until the
// window and its page are gone, and a second more), and with the page opened again another
// meeting is selected, as from the sidebar (until the long page is gone and the other's is in
// place, and a second more). It fails (exits non-zero) when a step of the main thread took
// 100 ms of processor time or more while either opening of the long meeting's window, its
// close or its leave, when the page shown never had every row in place (its own meeting's,
// every line, the transcript's last row last) or no build of the long page's rows was seen,
// when two builds of its page ran at once, it never checked its recording, or the page opened
// again is not back at the row it was left at.
#include <QAudioFormat>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QTimeZone>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

#include "LongMeeting.h"
#include "meetingpage/playback/SilentSink.h"
#include "archive/store/MeetingLibrary.h"
#include "archive/store/MeetingStore.h"
#include "archive/store/VoiceVault.h"
#include "audio/cutting/Wav.h"
#include "meetingpage/MeetingPageTypes.h"
#include "meetingpage/page/MeetingPageModel.h"
#include "meetingpage/playback/CurrentWordWatch.h"
#include "meetingpage/playback/RecordingPlayer.h"
#include "mainwindow/MainWindowController.h"
#include "mainwindow/MainWindowTypes.h"
#include "mainwindow/MainViewModel.h"
#include "mainwindow/MeetingListModel.h"
#include "mainwindow/PagePosition.h"
#include "platform/Memory.h"
#include "platform/UserDefaults.h"

using namespace velmo;

namespace {

// This thread's processor time in milliseconds: a tick's cost on a busy machine.
double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}


// How long this thread has waited for a processor while ready to run, in milliseconds (the
// kernel's scheduler statistics): of the time off the processor, what was not a wait.
double threadRunQueueMs() {
    QFile f(QStringLiteral("/proc/thread-self/schedstat"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().simplified().split(' ');
    return fields.size() >= 2 ? fields.at(1).toDouble() / 1e6 : -1;
}

void report(const char* what, QList<double> samples) {
    std::sort(samples.begin(), samples.end());
    double sum = 0;
    for (double s : samples)
        sum += s;
    const auto at = [&](double q) { return samples.at(std::min<qsizetype>(samples.size() - 1, qsizetype(q * samples.size()))); };
    std::printf("%-28s n=%-5lld mean %.3f ms  median %.3f ms  p95 %.3f ms  max %.3f ms\n", what,
                static_cast<long long>(samples.size()), sum / double(samples.size()), at(0.5), at(0.95), samples.last());
}

void frame(QQuickWindow& window) {
    QCoreApplication::processEvents();
    window.grabWindow();  // polish, sync and render one frame
}

// Opens the page of a meeting of `lines` lines in the view and waits for all its rows,
// reporting the time and the longest turn of the event loop.
int openLong(QQmlEngine& engine, QQuickWindow& window, int lines, bool oneVoice) {
    QTemporaryDir dir;
    VoiceVault vault(dir.filePath(QStringLiteral("people")), [] { return true; });
    QString id;
    {
        MeetingLibrary writer(MeetingStore(dir.filePath(QStringLiteral("meetings"))), &vault, {});
        id = bench::manyLines(writer, lines, oneVoice).id;
    }
    MeetingLibrary library(MeetingStore(dir.filePath(QStringLiteral("meetings"))), &vault);
    while (!library.isLoaded())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    // The main window's sidebar beside the page: its list counts what the meetings hold
    // each time the library tells of a change, on the same thread as the page.
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    MainSelection selection;
    MeetingListModel meetings(&library, &selection, &defaults);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Velmo.MainWindow\nimport Velmo.MeetingPage\n"
                      "Item {\n"
                      "    id: root\n"
                      "    required property MeetingPageModel page\n"
                      "    required property MeetingListModel list\n"
                      "    required property MainSelection selection\n"
                      "    MeetingList { width: 300; height: root.height; list: root.list; selection: root.selection }\n"
                      "    MeetingPage { x: 300; width: root.width - 300; height: root.height; page: root.page }\n"
                      "}\n",
                      QUrl());
    MeetingPageModel page;
    page.setLibrary(&library);
    page.setSelection(&selection);
    std::unique_ptr<QObject> object(component.createWithInitialProperties({{"page", QVariant::fromValue(&page)},
                                                                           {"list", QVariant::fromValue(&meetings)},
                                                                           {"selection", QVariant::fromValue(&selection)}}));
    auto* root = qobject_cast<QQuickItem*>(object.get());
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    root->setParentItem(window.contentItem());
    root->setSize(window.size());
    window.show();
    frame(window);

    // The longest stretch between two turns of the event loop: a timer that fires on every
    // turn notes the gaps.
    QElapsedTimer wall;
    QElapsedTimer sinceTurn;
    qint64 longest = 0;
    double turnCpu = 0;
    double longestCpu = 0;
    qint64 turns = 0;
    QTimer beat;
    beat.setInterval(0);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTurn.nsecsElapsed());
        sinceTurn.restart();
        const double now = threadMs();
        longestCpu = std::max(longestCpu, now - turnCpu);
        turnCpu = now;
        ++turns;
    });
    wall.start();
    sinceTurn.start();
    turnCpu = threadMs();
    beat.start();
    selection.setId(id);
    page.setMeetingId(id);
    // Complete once its lines are read and their rows made, and again after the look at its
    // sound, which makes the transcript's rows again.
    bool soundSeen = false;
    QObject::connect(&page, &MeetingPageModel::soundChecked, [&] { soundSeen = true; });
    auto done = [&] { return soundSeen && page.complete() && page.meeting() && !page.meeting()->transcript.isEmpty(); };
    while (!done() && wall.elapsed() < 3'600'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    beat.stop();
    const double opened = double(wall.elapsed());
    frame(window);
    std::printf("%d lines%s (%lld rows): every row in place after %.0f ms, the next frame after %.0f ms; longest "
                "main-thread step %.1f ms (%.1f ms of processor time), over %lld turns of the event loop\n",
                lines, oneVoice ? " of one voice" : "", static_cast<long long>(page.rows()->rowCount()), opened, double(wall.elapsed()),
                double(longest) / 1e6, longestCpu, static_cast<long long>(turns));
    std::fflush(stdout);
    object.reset();
    return 0;
}

// The longest stretches of the main thread between two turns of its event loop, in wall and
// processor time, from `act` until `done` answers true and then a second more (what the act
// left to finish on the main thread is counted); whether `done` was seen.
struct Steps {
    double longestMs = 0;
    double longestCpuMs = 0;
    double tookMs = 0;
    bool seen = false;
};

Steps timeSteps(const std::function<void()>& act, const std::function<bool()>& done) {
    Steps steps;
    QElapsedTimer wall;
    QElapsedTimer sinceTurn;
    double turnCpu = threadMs();
    qint64 longest = 0;
    QTimer beat;
    beat.setInterval(0);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTurn.nsecsElapsed());
        sinceTurn.restart();
        const double now = threadMs();
        steps.longestCpuMs = std::max(steps.longestCpuMs, now - turnCpu);
        turnCpu = now;
    });
    wall.start();
    sinceTurn.start();
    beat.start();
    // The objects let go of later (a page's item) go as the application's event loop lets
    // them go, which the loop here alone would not.
    const auto turn = [] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    act();
    while (!(steps.seen = done()) && wall.elapsed() < 600'000)
        turn();
    steps.tookMs = double(wall.nsecsElapsed()) / 1e6;
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 1000)
        turn();
    beat.stop();
    steps.longestMs = double(longest) / 1e6;
    return steps;
}

// Prints how `what` went (its end `reached` after so long, its longest main-thread step) and
// answers whether it broke the promise: it never ended, or a step took 100 ms of processor
// time or more.
bool broke(const char* what, const char* reached, const Steps& steps) {
    std::printf("%s: %s after %.0f ms; the longest main-thread step %.0f ms (%.0f ms of processor time)\n", what,
                reached, steps.tookMs, steps.longestMs, steps.longestCpuMs);
    if (!steps.seen) {
        std::printf("FAILED: %s: never %s\n", what, reached);
        return true;
    }
    if (steps.longestCpuMs >= 100) {
        std::printf("FAILED: %s: a main-thread step took %.0f ms of processor time\n", what, steps.longestCpuMs);
        return true;
    }
    return false;
}

// The main window opened on a meeting of `lines` lines as the application opens it: after a
// window on a short meeting, closed (its items given back, the engine kept), as a user
// opens the window again on the long meeting.
int openWindow(int lines, bool oneVoice) {
    QTemporaryDir dir;
    VoiceVault vault(dir.filePath(QStringLiteral("people")), [] { return true; });
    QString shortId;
    QString longId;
    {
        MeetingLibrary writer(MeetingStore(dir.filePath(QStringLiteral("meetings"))), &vault, {});
        shortId = bench::manyLines(writer, 100, oneVoice, true).id;
        longId = bench::manyLines(writer, lines, oneVoice, true).id;
    }
    // The recordings the pages check, and then play from.
    for (const QString& id : {shortId, longId})
        Wav::write(QDir(dir.filePath(QStringLiteral("meetings"))).filePath(id + QStringLiteral(".caf")),
                   std::vector<float>(16000, 0.0f));
    int status = 0;
    MeetingLibrary library(MeetingStore(dir.filePath(QStringLiteral("meetings"))), &vault);
    while (!library.isLoaded())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    MainWindowController main(&library, nullptr, {}, nullptr, &defaults, Clock::system());

    // The page's list in the window, and the page model it shows.
    const auto pageList = [&] { return main.pageList(); };
    const auto pageOf = [](QQuickItem* list) -> MeetingPageModel* {
        auto* page = list ? list->parentItem() : nullptr;
        while (page && !page->property("page").isValid())
            page = page->parentItem();
        return page ? page->property("page").value<MeetingPageModel*>() : nullptr;
    };
    // The short meeting's window, the long one's, and the long one's again, opened as the
    // window's key opens it (on the meeting it was left on, where it was left: the page had
    // been read half way down).
    std::optional<PagePosition> left;
    for (const int opening : {0, 1, 2}) {
        const QString id = opening == 0 ? shortId : longId;
        const bool isLong = opening > 0;
        const bool again = opening == 2;
        QElapsedTimer wall;
        double made = -1;
        double madeCpu = -1;
        double drawn = -1;
        double shown = -1;
        double turnCpu = 0;
        double longestCpu = 0;
        qint64 longest = 0;
        QElapsedTimer sinceTurn;
        QTimer beat;
        beat.setInterval(0);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            longest = std::max(longest, sinceTurn.nsecsElapsed());
            sinceTurn.restart();
            const double now = threadMs();
            longestCpu = std::max(longestCpu, now - turnCpu);
            turnCpu = now;
        });
        const double cpu = threadMs();
        const double queued = threadRunQueueMs();
        double madeQueued = -1;
        QMetaObject::Connection madeLink = QObject::connect(&main, &MainWindowController::windowMade, [&] {
            made = double(wall.nsecsElapsed()) / 1e6;
            madeCpu = threadMs() - cpu;
            madeQueued = threadRunQueueMs() - queued;
            QObject::connect(main.window(), &QQuickWindow::frameSwapped, main.window(), [&] {
                if (drawn < 0)
                    drawn = double(wall.nsecsElapsed()) / 1e6;
            });
        });
        wall.start();
        sinceTurn.start();
        turnCpu = cpu;
        beat.start();
        if (again)
            main.show(std::nullopt, std::nullopt, true);
        else
            main.show(id, std::nullopt, true);
        QObject::disconnect(madeLink);
        while (main.window() && (!main.window()->isVisible() || drawn < 0) && wall.elapsed() < 600'000) {
            if (main.window()->isVisible() && shown < 0)
                shown = double(wall.nsecsElapsed()) / 1e6;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        if (shown < 0)
            shown = double(wall.nsecsElapsed()) / 1e6;
        const double firstFrame = double(wall.nsecsElapsed()) / 1e6;
        while (!main.view()->pageReady() && wall.elapsed() < 3'600'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Every row in place: the page shown is this meeting's, complete with every one of its
        // lines, and its list ends with the transcript's last row, not with the heading or the
        // line saying the transcript is coming.
        auto complete = [&] {
            QQuickItem* list = pageList();
            auto* rows = list ? list->property("model").value<PageRows*>() : nullptr;
            auto* model = pageOf(list);
            if (!rows || !model || model->meetingId() != id || !model->complete() || rows->rows().isEmpty())
                return false;
            const QString last = rows->rows().constLast().kind;
            return model->meeting() && model->meeting()->transcript.size() == (isLong ? lines : 100) &&
                   last != QLatin1String("transcriptLoading") && last != QLatin1String("transcriptHeading");
        };
        while (!complete() && wall.elapsed() < 3'600'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const bool rowsSeen = complete();
        const double inPlace = double(wall.nsecsElapsed()) / 1e6;
        // The lines drawn: the first frame of the window after every row is in place.
        double linesDrawn = -1;
        if (main.window()) {
            QMetaObject::Connection drawnLink = QObject::connect(main.window(), &QQuickWindow::frameSwapped, [&] {
                if (linesDrawn < 0)
                    linesDrawn = double(wall.nsecsElapsed()) / 1e6;
            });
            main.window()->requestUpdate();
            while (linesDrawn < 0 && main.window() && wall.elapsed() < 3'600'000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QObject::disconnect(drawnLink);
        }
        // The page settles: what follows the rows in place (their last steps' letting go, a
        // build the recording's check asked for, the place put back) is the app's work too.
        QElapsedTimer settling;
        settling.start();
        while (main.window() && settling.elapsed() < 1000) {
            if (const MeetingPageModel* page = main.view()->builtPage(); page && page->building())
                settling.restart();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        beat.stop();
        // Where the page is: back where it was left, when it was left somewhere.
        const std::optional<PagePosition> at = PagePosition::read(pageList(), id);
        const MeetingPageModel* model = main.view()->builtPage();
        const int builds = model ? model->buildsStarted() : -1;
        const int atOnce = model ? model->mostBuildsAtOnce() : -1;
        const bool checked = model && model->soundState().has_value();
        std::printf("%s recorded meeting of %d lines%s: window made after %.0f ms (%.0f ms of it off the processor, "
                    "%.0f ms of those ready to run and waiting for one), "
                    "shown after %.0f ms, its first frame after %.0f ms; every row in place after %.0f ms, its lines "
                    "drawn after %.0f ms; the longest main-thread step %.0f ms (%.0f ms of processor time); %d builds "
                    "of its rows, at most %d at once; the recording %s\n",
                    again ? "again, the" : isLong ? "the" : "first, a", isLong ? lines : 100, oneVoice ? " of one voice" : "", made,
                    made - madeCpu, madeQueued, shown, std::max(drawn, firstFrame), inPlace, linesDrawn,
                    double(longest) / 1e6, longestCpu, builds, atOnce, checked ? "checked" : "NOT checked");
        // The promises hold for the opening of the long meeting (the short one's window is
        // the first, which also makes the QML engine and loads the view's types).
        // A long page's rows are made on a worker and put in place in steps: a page that
        // did not show them so, or not all of them, was not what is measured.
        if (!rowsSeen) {
            std::printf("FAILED: the page's rows were never all in place\n");
            status = 1;
        }
        if (isLong && builds < 1) {
            std::printf("FAILED: no build of the long page's rows was seen\n");
            status = 1;
        }
        if (isLong && longestCpu >= 100) {
            std::printf("FAILED: a main-thread step took %.0f ms of processor time\n", longestCpu);
            status = 1;
        }
        if (isLong && atOnce > 1) {
            std::printf("FAILED: %d builds of the page ran at once\n", atOnce);
            status = 1;
        }
        if (isLong && !checked) {
            std::printf("FAILED: the page never checked its recording\n");
            status = 1;
        }
        if (again) {
            std::printf("  back at %s (left at %s)\n", at ? qPrintable(at->describe()) : "the top",
                        left ? qPrintable(left->describe()) : "the top");
            if (!at || !left || at->row != left->row) {
                std::printf("FAILED: the page is not back at the row it was left at\n");
                status = 1;
            }
        }
        std::fflush(stdout);
        if (isLong && !again) {
            // Read half way down before the window closes.
            QQuickItem* list = pageList();
            list->setProperty("contentY", list->property("contentHeight").toDouble() / 2);
            QMetaObject::invokeMethod(list, "forceLayout");
            frame(*main.window());
            left = PagePosition::read(list, id);
        }
        QPointer<MeetingPageModel> leaving = main.view()->builtPage();
        if (again) {
            // Another meeting selected while the long page shows: the long page goes, the
            // short one comes.
            const Steps leave = timeSteps([&] { main.show(shortId, std::nullopt, true); },
                                          [&] {
                                              const MeetingPageModel* p = main.view()->builtPage();
                                              return !leaving && p && p->meetingId() == shortId && p->complete();
                                          });
            if (broke("the long page left for another meeting", "the short page in place", leave))
                status = 1;
            main.close();
            while (main.window())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        } else {
            // The window closed with the page shown; timed for the long page.
            const Steps close = timeSteps([&] { main.close(); }, [&] { return !main.window() && !leaving; });
            if (isLong && broke("the window closed on the long page", "gone", close))
                status = 1;
        }
        std::fflush(stdout);
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread: the allocator as the application sets it up.
    Memory::configure();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int words = 15000;
    int ticks = 1000;
    const QStringList args = app.arguments();
    const bool openOnly = args.contains(QStringLiteral("--open-only"));
    const bool oneVoice = args.contains(QStringLiteral("--one-voice"));
    QList<int> longPages;
    QList<int> windows;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--window"))
            for (const QString& n : args.at(i + 1).split(QLatin1Char(',')))
                windows.append(n.toInt());
        if (args.at(i) == QLatin1String("--words"))
            words = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--ticks"))
            ticks = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--lines"))
            for (const QString& n : args.at(i + 1).split(QLatin1Char(',')))
                longPages.append(n.toInt());
    }
    if (!windows.isEmpty()) {
        registerMeetingPageTypes();
        registerMainWindowTypes();
        int status = 0;
        for (int lines : std::as_const(windows))
            status |= openWindow(lines, oneVoice);
        return status;
    }
    if (!longPages.isEmpty()) {
        registerMeetingPageTypes();
        registerMainWindowTypes();
        QQmlEngine engine;
        QQuickWindow window;
        window.resize(1200, 900);
        // A short page first: the view's first rows load and compile its delegates, which
        // every later page finds made.
        if (const int failed = openLong(engine, window, 100, oneVoice))
            return failed;
        for (int lines : std::as_const(longPages))
            if (const int failed = openLong(engine, window, lines, oneVoice))
                return failed;
        return 0;
    }

    QTemporaryDir dir;
    VoiceVault vault(dir.filePath(QStringLiteral("people")), [] { return true; });
    MeetingLibrary library(MeetingStore(dir.filePath(QStringLiteral("meetings"))), &vault, {});
    const SavedMeeting m = bench::longMeeting(library, words);
    // A second of silence stands for the joined recording: the page only checks it is there.
    Wav::write(library.store().recordingPath(m.id), std::vector<float>(16000, 0.0f));
    std::printf("meeting: %lld lines, %d words\n", static_cast<long long>(m.transcript.size()), words);

    registerMeetingPageTypes();
    RecordingPlayer player(Clock::system(), [] { return std::make_unique<SilentSink>(); });
    QQmlEngine engine;
    QQuickWindow window;
    window.resize(900, 900);

    // Opening the page, in its three parts: the model reads the meeting and makes its rows,
    // the view is made, and the first frame is drawn. The first opening also loads the
    // page's views; the second is what every later opening costs.
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Velmo.MeetingPage\nMeetingPage {}\n", QUrl());
    std::unique_ptr<MeetingPageModel> page;
    std::unique_ptr<QObject> object;
    for (const char* which : {"first", "again"}) {
        object.reset();
        page.reset();
        frame(window);
        QElapsedTimer wall;
        wall.start();
        const double cpu = threadMs();
        page = std::make_unique<MeetingPageModel>();
        page->setLibrary(&library);
        page->setPlayer(&player);
        page->setMeetingId(m.id);
        while (page->soundStateName() != QLatin1String("available") && wall.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double modelWall = double(wall.elapsed());
        const double modelCpu = threadMs() - cpu;
        object.reset(component.createWithInitialProperties({{"page", QVariant::fromValue(page.get())}}));
        auto* root = qobject_cast<QQuickItem*>(object.get());
        if (!root) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return 1;
        }
        root->setParentItem(window.contentItem());
        root->setSize(window.size());
        const double viewWall = double(wall.elapsed());
        const double viewCpu = threadMs() - cpu;
        window.show();
        frame(window);
        std::printf("page opened (%s): %.1f ms wall, %.1f ms processor (%d pieces computed)\n", which,
                    double(wall.elapsed()), threadMs() - cpu, page->pieceComputations());
        std::printf("  the model %.1f ms wall, %.1f ms processor; the view %.1f, %.1f; the first frame %.1f, %.1f\n",
                    modelWall, modelCpu, viewWall - modelWall, viewCpu - modelCpu, double(wall.elapsed()) - viewWall,
                    threadMs() - cpu - viewCpu);
    }
    std::fflush(stdout);
    if (openOnly)
        return 0;
    auto* root = qobject_cast<QQuickItem*>(object.get());

    // Scrolling: one frame per 120 points, top to bottom.
    auto* list = root->findChild<QQuickItem*>(QStringLiteral("pageList"));
    QList<double> scroll;
    const double height = list->property("contentHeight").toDouble();
    for (double y = 0; y < height && scroll.size() < 2000; y += 120) {
        const double before = threadMs();
        list->setProperty("contentY", y);
        frame(window);
        scroll.append(threadMs() - before);
    }
    report("scroll frame (processor)", scroll);

    // Ticks: the word watch over the page's focus, in the middle of the meeting, with the
    // lines being heard on screen.
    CurrentWordWatch watch(&player, page->meeting()->transcript, page->heard());
    const int middle = int(m.transcript.size() / 2);
    // Turns are of even length: the middle line is about half way down.
    list->setProperty("contentY", list->property("contentHeight").toDouble() / 2);
    frame(window);
    qint64 ms = *m.transcript.at(middle).audioAt;
    QList<double> tickCpu;
    QList<double> tickWall;
    for (int i = 0; i < ticks; ++i) {
        QElapsedTimer one;
        one.start();
        const double before = threadMs();
        page->heard()->set(watch.wordAt(ms));
        watch.speakerAt(ms);
        QCoreApplication::processEvents();
        tickCpu.append(threadMs() - before);
        tickWall.append(double(one.nsecsElapsed()) / 1e6);
        ms += 30;
    }
    report("tick (processor)", tickCpu);
    report("tick (wall)", tickWall);
    return 0;
}
