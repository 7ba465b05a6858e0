// A start asked for while the saved meetings are repaired after a crash (a journal being
// folded) waits for them, and says so where a start shows: the island's pill and chooser,
// the tray's start items and the main window's start button, all with the same words.
// Every road into a start waits the same way, and the start happens once the repair ends:
// one start, of the kind asked for last.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

#include "app/AppDelegate.h"
#include "app/DebugControl.h"
#include "app/HotKey.h"
#include "app/ShellRules.h"
#include "app/StatusItem.h"
#include "archive/records/MeetingJournal.h"
#include "archive/store/MeetingLibrary.h"
#include "archive/store/MeetingStore.h"
#include "island/IslandController.h"
#include "island/IslandModel.h"
#include "island/IslandPanel.h"
#include "mainwindow/MainViewModel.h"
#include "mainwindow/MainWindowController.h"
#include "mainwindow/MeetingListModel.h"
#include "meeting/MeetingModel.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

class Windows final : public ShellWindows {
public:
    void showMain(const std::optional<QString>&, const std::optional<QString>&, bool) override {}
    void askSignIn(SignInAsk) override {}
    void showOnboarding(bool, const QString&) override {}
    void turnOnMic() override {}
    void showSettings(const QString&) override {}
    void closeSettings() override {}
};

class Chords final : public HotKeyBackend {
public:
    std::map<int, quint32> numbers;  // key code -> chord number
    int grab(quint32 number, int keyCode, int) override {
        numbers[keyCode] = number;
        return 0;
    }
    void release(quint32) override {}
};

// A meeting a crash cut off, with a line in its journal that its record does not hold.
void leaveUnfinishedMeeting() {
    QDir(Paths::meetingsDir()).removeRecursively();
    QDir().mkpath(Paths::meetingsDir());
    SavedMeeting m;
    m.version = 1;
    m.start = QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());
    m.id = SavedMeeting::makeId(m.start, QTimeZone::utc());
    m.mode = QStringLiteral("remote");
    m.notes = SavedMeeting::Notes::waiting;
    const MeetingStore store(Paths::meetingsDir());
    store.write(m);
    TranscriptLine l;
    l.key = QStringLiteral("e0:1");
    l.at = m.start.addSecs(5);
    l.text = QStringLiteral("배포는 목요일에 해요");
    QFile journal(store.journalPath(m.id));
    QVERIFY(journal.open(QIODevice::WriteOnly));
    journal.write(MeetingJournal::header(m.id) +
                  QJsonDocument(QJsonObject{{"line", l.toJson()}, {"after", QJsonValue::Null}}).toJson(QJsonDocument::Compact) +
                  '\n');
}

QAction* menuItem(StatusItem* item, const QString& text) {
    for (QAction* a : item->items())
        if (a->text().section(QLatin1Char('\t'), 0, 0) == text)
            return a;
    return nullptr;
}

}  // namespace

class StartWaitsForRecoveryTest : public QObject {
    Q_OBJECT
    Chords* chords = nullptr;
    VirtualClock clock;
    std::unique_ptr<AppDelegate> delegate;
    QStringList states;

    // Launched, the list read, and a repair under way that only the event loop ends.
    void launchAndRepair() {
        leaveUnfinishedMeeting();
        auto owned = std::make_unique<Chords>();
        chords = owned.get();
        HotKey::useBackend(std::move(owned));
        UserDefaults::standard().set(QStringLiteral("meetingMode"), QStringLiteral("remote"));
        delegate = std::make_unique<AppDelegate>(QStringList{"velmo", "--debug-control"}, &clock);
        delegate->setWindows(std::make_unique<Windows>());
        // The repair below is the test's own, started when the test wants it.
        delegate->setMayKeepHouse(false);
        delegate->applicationDidFinishLaunching();
        QTRY_VERIFY_WITH_TIMEOUT(delegate->library()->isLoaded() && delegate->debugControl(), 30'000);
        test::drainEvents();
        states.clear();
        MeetingModel* m = delegate->meeting();
        connect(m, &MeetingModel::stateChanged, this, [this, m] { states << m->state().kindName(); });
        delegate->library()->recoverUnfinished(180, clock.now());
        QVERIFY(delegate->library()->isRecovering());
    }

private slots:
    void init() { qputenv("VELMO_ENGINE_BIN", "/nonexistent/velmo-engine"); }
    void cleanup() {
        delegate.reset();
        test::drainEvents();
        HotKey::useBackend(nullptr);
    }

    void aStartThatWaitsSaysSoAndFollows_data() {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("mode");
        QTest::newRow("hot key") << "hot key" << "remote";
        QTest::newRow("tray menu") << "tray" << "inperson";
        QTest::newRow("island") << "island" << "inperson";
        QTest::newRow("main window") << "main window" << "remote";
        QTest::newRow("debug command") << "debug start" << "inperson";
        QTest::newRow("debug replay") << "debug replay" << "inperson";
    }
    void aStartThatWaitsSaysSoAndFollows() {
        QFETCH(QString, road);
        QFETCH(QString, mode);
        launchAndRepair();
        if (QTest::currentTestFailed())
            return;
        MeetingModel* m = delegate->meeting();
        StatusItem* tray = delegate->statusItem();
        QVERIFY(tray);

        // Asked for while the repair runs; nothing in this test lets the repair's end in yet.
        if (road == "hot key") {
            chords->onPressed(chords->numbers.at(HotKey::keyCodeM));
            QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        } else if (road == "tray") {
            QAction* start = menuItem(tray, QStringLiteral("대면 회의 시작"));
            QVERIFY(start && start->isEnabled());
            start->trigger();
        } else if (road == "island") {
            delegate->island()->islandModel()->start(QStringLiteral("inperson"));
        } else if (road == "main window") {
            delegate->mainActions().start();
        } else if (road == "debug start") {
            delegate->debugControl()->run(QStringLiteral("start inperson"));
        } else if (road == "debug replay") {
            delegate->debugControl()->run(QStringLiteral("replay inperson /nonexistent/meeting.wav"));
        }
        QVERIFY(delegate->library()->isRecovering());
        QVERIFY(delegate->startWaits());
        QVERIFY(states.isEmpty());

        // It says so: the island shows it in its pill (and chooser), the tray under its start
        // items, the main window beside its start button; they are off meanwhile.
        const QString wait = ShellRules::startWait;
        QCOMPARE(m->startWait(), wait);
        QCOMPARE(m->startBlocker(), wait);
        IslandModel* island = delegate->island()->islandModel();
        QCOMPARE(island->content(), QStringLiteral("start"));
        QCOMPARE(island->startText(), wait);
        QVERIFY(island->startWaits());
        QCOMPARE(island->startBlocker(), wait);
        QVERIFY(delegate->island()->panel() && delegate->island()->panel()->isVisible());
        MainViewModel* main = delegate->mainWindow()->view();
        QCOMPARE(main->startBlocker(), wait);
        QCOMPARE(main->list()->startBlocker(), wait);
        // A wait, not a fault: the sidebar says it in plain ink.
        QVERIFY(main->list()->startWaits());
        QAction* line = menuItem(tray, wait);
        QVERIFY(line && line->isVisible());
        QVERIFY(!menuItem(tray, QStringLiteral("대면 회의 시작"))->isEnabled());
        QVERIFY(!menuItem(tray, QStringLiteral("원격 회의 시작"))->isEnabled());

        // The repair ends: the start follows, once, of the kind asked for, and the words go.
        QTRY_VERIFY_WITH_TIMEOUT(!delegate->library()->isRecovering(), 30'000);
        QTRY_VERIFY_WITH_TIMEOUT(!states.isEmpty(), 30'000);
        QCOMPARE(states.first(), QStringLiteral("starting"));
        QCOMPARE(states.count(QStringLiteral("starting")), 1);
        QCOMPARE(m->mode().has_value() ? rawValue(*m->mode()) : QString(), mode);
        QVERIFY(!delegate->startWaits());
        QCOMPARE(m->startWait(), QString());
        QCOMPARE(m->startBlocker(), QString());
        QCOMPARE(island->startText(), QStringLiteral("회의 시작"));
        QCOMPARE(main->list()->startBlocker(), QString());
        QVERIFY(!main->list()->startWaits());
        QVERIFY(!menuItem(tray, wait) || !menuItem(tray, wait)->isVisible());
    }

    // Starts asked for again while one waits are that one start, of the kind asked for
    // last; the wait is logged once.
    void startsAskedForWhileOneWaitsAreOne() {
        launchAndRepair();
        if (QTest::currentTestFailed())
            return;
        QStringList logged;
        const int watch = Log::addObserver([&](const QString& l) {
            if (l.startsWith(QStringLiteral("meeting start wait")))
                logged << l;
        });
        delegate->debugControl()->run(QStringLiteral("start remote"));
        chords->onPressed(chords->numbers.at(HotKey::keyCodeM));
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        delegate->debugControl()->run(QStringLiteral("start inperson"));
        QVERIFY(delegate->library()->isRecovering());
        QVERIFY(states.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!states.isEmpty(), 30'000);
        test::drainEvents();
        Log::removeObserver(watch);
        QCOMPARE(states.count(QStringLiteral("starting")), 1);
        QCOMPARE(delegate->meeting()->mode(), std::optional(MeetingMode::inPerson));
        QCOMPARE(logged, (QStringList{"meeting start waits for the saved meetings",
                                      "meeting start waited for the saved meetings: starting"}));
    }
};

VELMO_TEST_CLASS(StartWaitsForRecoveryTest)
#include "StartWaitsForRecoveryTest.moc"
