/*
 * Checks the rules that turn a StatusMenuSnapshot into the texts and flags of the menu, with no
 * menu built. Qt Test calls each _data function first and then runs the test of the same name once
 * per row. In the large table a row holds a snapshot, the name of one output field and the value
 * expected there, and items() computes the state and picks that field. The titles of the start
 * items and the chord column come from functions of their own and are tested apart.
 */
#include <QTest>

#include "app/StatusMenu.h"
#include "support/TestMain.h"

using namespace velmo;
using Snap = StatusMenuSnapshot;

// Lets a snapshot be a column of the test table, which stores its values by meta type. It has to
// stand outside any namespace and before the first addColumn or QFETCH of the type.
Q_DECLARE_METATYPE(StatusMenuSnapshot)

class StatusMenuTest : public QObject {
    Q_OBJECT
private slots:
    void items_data() {
        QTest::addColumn<StatusMenuSnapshot>("snap");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        // A fixed zone and a fixed present keep the expected clock text the same on every machine
        // and day.
        const QTimeZone seoul("Asia/Seoul");
        // An idle desktop with the engine ready and one source. Rows change a copy of it, and each
        // row stores its own copy, so later edits to s leave earlier rows alone. Assign base again
        // before a new group, or the last group's fields carry over.
        Snap base;
        base.engine = Snap::Engine::ready;
        base.anySource = true;
        base.now = QDateTime(QDate(2026, 3, 10), QTime(18, 0), seoul);
        base.zone = seoul;

        Snap s = base;
        s.meetingRunning = true;
        QTest::newRow("running hides starts") << s << "starts" << "hidden";
        QTest::newRow("running shows stop") << s << "stop" << "shown";
        QTest::newRow("idle shows starts") << base << "starts" << "shown";
        QTest::newRow("idle hides stop") << base << "stop" << "hidden";

        s = base;
        s.engine = Snap::Engine::starting;
        QTest::newRow("engine starting") << s << "status" << "검색 엔진 준비 중…";
        s = base;
        s.modelReady = false;
        QTest::newRow("model missing") << s << "status" << "검색 모델을 받고 있어요";
        s.modelReady = true;
        QTest::newRow("model present") << s << "status" << "";
        // The base never sets modelReady, and that must not read as a missing model.
        QTest::newRow("no index info") << base << "status" << "";
        s = base;
        s.engine = Snap::Engine::failed;
        s.engineMessage = "검색 엔진을 띄우지 못했어요. 로그: ~/.local/state/velmo/engine.log";
        QTest::newRow("failure verbatim") << s << "status" << s.engineMessage;
        // A data folder that cannot be written: the start items stay, turned off, and the
        // line right under them says why; the status line keeps the engine's own state.
        s.startBlocker = "데이터 폴더에 쓸 수 없어 새 회의를 시작할 수 없어요";
        // Here s still carries the failed engine from the row above, on purpose: both texts are
        // set at once, and each must come out in its own field.
        QTest::newRow("start off says why") << s << "blocker" << s.startBlocker;
        QTest::newRow("start off keeps the engine's line") << s << "status" << s.engineMessage;
        QTest::newRow("no blocker line") << base << "blocker" << "";
        QTest::newRow("start off keeps the starts") << s << "starts" << "shown";
        QTest::newRow("start off disables the starts") << s << "startsEnabled" << "no";
        QTest::newRow("starts enabled") << base << "startsEnabled" << "yes";

        s = base;
        s.syncRunning = true;
        // The percentage is cut, not rounded: 0.426 is 42.6 percent and shows as 42%, where
        // rounding would give 43%.
        s.syncFraction = 0.426;
        QTest::newRow("sync fraction") << s << "sync" << "동기화 중 · 42%";
        QTest::newRow("sync disabled while running") << s << "syncEnabled" << "no";
        s.syncFraction.reset();
        QTest::newRow("sync without fraction") << s << "sync" << "동기화 중";
        s = base;
        s.syncProblem = true;
        s.githubRefused = true;
        QTest::newRow("github refused") << s << "sync" << "지금 동기화 · GitHub 연결이 끊겼어요";
        // syncProblem stays true, so the title falls back from the GitHub reason to the general
        // one.
        s.githubRefused = false;
        QTest::newRow("other failure") << s << "sync" << "지금 동기화 · 지난번에 실패했어요";
        QTest::newRow("never built") << base << "sync" << "지금 동기화";
        s = base;
        // Same day as the base's present, 18:00 on 10 March, so the title says today, and 15:05
        // becomes 3:05 in the afternoon.
        s.builtAt = QDateTime(QDate(2026, 3, 10), QTime(15, 5), seoul);
        QTest::newRow("built today") << s << "sync" << "지금 동기화 · 오늘 오후 3:05 동기화함";
        s = base;
        s.anySource = false;
        QTest::newRow("no source disables sync") << s << "syncEnabled" << "no";
        QTest::newRow("ready with source enables sync") << base << "syncEnabled" << "yes";

        s = base;
        s.update = Snap::Update::ready;
        s.updateVersion = "1.4.0";
        // Installing a ready update restarts the program, so a running meeting turns the item off
        // while its title stays.
        s.meetingRunning = true;
        QTest::newRow("ready update title") << s << "update" << "다시 시작해서 업데이트 (1.4.0)";
        QTest::newRow("ready update disabled in meeting") << s << "updateEnabled" << "no";
        s.meetingRunning = false;
        QTest::newRow("ready update enabled after") << s << "updateEnabled" << "yes";
        // Only the update's stage changes; the version set above is used again in the other title.
        s.update = Snap::Update::available;
        QTest::newRow("available update") << s << "update" << "새 버전 받기 (1.4.0)";
        QTest::newRow("no update hidden") << base << "updateVisible" << "no";

        s = base;
        s.islandAlways = false;
        QTest::newRow("island unchecked") << s << "island" << "no";
        QTest::newRow("island checked") << base << "island" << "yes";
    }
    // Yes-or-no fields are compared as words, so one text column serves all rows. A new field name
    // needs its own branch here: an unmatched one leaves the actual text empty.
    void items() {
        QFETCH(StatusMenuSnapshot, snap);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        const StatusMenuState m = StatusMenu::compute(snap);
        auto yn = [](bool b) { return b ? QString("yes") : QString("no"); };
        QString actual;
        if (field == "starts")
            actual = m.startItemsVisible ? "shown" : "hidden";
        else if (field == "startsEnabled")
            actual = yn(m.startItemsEnabled);
        else if (field == "stop")
            actual = m.stopVisible ? "shown" : "hidden";
        else if (field == "status")
            actual = m.statusLine;
        else if (field == "blocker")
            actual = m.startBlocker;
        else if (field == "sync")
            actual = m.syncTitle;
        else if (field == "syncEnabled")
            actual = yn(m.syncEnabled);
        else if (field == "update")
            actual = m.updateTitle;
        else if (field == "updateEnabled")
            actual = yn(m.updateEnabled);
        else if (field == "updateVisible")
            actual = yn(m.updateVisible);
        else if (field == "island")
            actual = yn(m.islandChecked);
        QCOMPARE(actual, expected);
    }

    void startTitles() {
        // The flag is true for a meeting in person and false for a remote one.
        QCOMPARE(StatusMenu::startTitle(true), QString("대면 회의 시작"));
        QCOMPARE(StatusMenu::startTitle(false), QString("원격 회의 시작"));
    }

    // An item's chord column names only a chord the desktop gave Velmo.
    void chordTitles_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QChar>("key");
        QTest::addColumn<bool>("works");
        QTest::addColumn<QString>("expected");
        QTest::newRow("stop, held") << "회의 끝내기" << QChar(u'M') << true << "회의 끝내기\tCtrl+Alt+Super+M";
        // A lower-case key must give the same chord text as a capital: a becomes Ctrl+Alt+Super+A.
        QTest::newRow("ask, held") << "직접 묻기" << QChar(u'a') << true << "직접 묻기\tCtrl+Alt+Super+A";
        // Without the chord the title comes back alone, with no tab left at its end.
        QTest::newRow("ask, refused") << "직접 묻기" << QChar(u'A') << false << "직접 묻기";
        QTest::newRow("main, refused") << "메인 창 열기" << QChar(u'T') << false << "메인 창 열기";
    }
    void chordTitles() {
        QFETCH(QString, title);
        QFETCH(QChar, key);
        QFETCH(bool, works);
        QFETCH(QString, expected);
        QCOMPARE(StatusMenu::chordTitle(title, key, works), expected);
    }
};

VELMO_TEST_CLASS(StatusMenuTest)
#include "StatusMenuTest.moc"
