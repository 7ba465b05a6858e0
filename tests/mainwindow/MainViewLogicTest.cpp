/*
 * Checks the main window's decisions as static functions called with plain values, without
 * building a window. Sizes, drags, text scale, keys and Escape are tested at their limits and in
 * their order of precedence. The meeting tests follow the path a page takes: the live meeting and
 * the library are joined into rows, the search filters them, a row is chosen, and the page and
 * title follow from it. The rest covers warnings, leftover setup tasks and whether the live
 * meeting is being looked at. Most tests read a table of rows from a function with the same name
 * ending in _data.
 */
#include <QTest>

#include "mainwindow/MainViewLogic.h"
#include "support/PageFixture.h"
#include "support/TestMain.h"

using namespace velmo;
using L = MainViewLogic;
using K = OnboardingLeftover::Kind;

namespace {

// Every meeting gets the same start and a length of 30 minutes, so the order of the rows can only
// come from the lists passed in, and a search has just the titles to tell them apart.
SavedMeeting titledMeeting(const QString& id, const QString& title) {
    SavedMeeting m;
    m.id = id;
    m.title = title;
    m.start = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    m.end = m.start.addSecs(1800);
    return m;
}

// Reduces rows to their ids in order, so one comparison covers which meetings are there, their
// order and a meeting listed twice.
QStringList ids(const QList<SavedMeeting>& rows) {
    QStringList out;
    for (const SavedMeeting& m : rows)
        out << m.id;
    return out;
}

}  // namespace

class MainViewLogicTest : public QObject {
    Q_OBJECT
private slots:
    // The width stays between 220 and 440, and the page keeps at least 460: a window of 800 allows
    // 800 − 460 = 340, one of 760 allows 300. The stored value may lie outside these limits, as it
    // is held to them when read.
    void sidebarWidth_data() {
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("window");
        QTest::addColumn<double>("width");
        QTest::newRow("wide window holds 440") << 1000.0 << 1200.0 << 440.0;
        QTest::newRow("800 leaves the page 460") << 1000.0 << 800.0 << 340.0;
        QTest::newRow("760 leaves the page 460") << 1000.0 << 760.0 << 300.0;
        QTest::newRow("narrow stored is raised") << 100.0 << 1200.0 << 220.0;
        QTest::newRow("narrow stored in a narrow window") << 100.0 << 760.0 << 220.0;
        QTest::newRow("default") << 300.0 << 1200.0 << 300.0;
        // Comparisons with NaN are false, so a plain clamp would pass it on as the width; it has
        // to be caught and replaced by the default.
        QTest::newRow("not a number acts as 300") << qQNaN() << 1200.0 << 300.0;
    }
    void sidebarWidth() {
        QFETCH(double, stored);
        QFETCH(double, window);
        QFETCH(double, width);
        QCOMPARE(L::sidebarWidth(stored, window), width);
    }

    // The limit itself is not compact: 760 is the first width with the full layout.
    void compactBelow760() {
        QVERIFY(L::compact(759));
        QVERIFY(!L::compact(760));
    }

    // One gesture: the start width is fixed at its first change.
    void dragWithinOneGesture() {
        // From a 300 sidebar, 160 left (t = 140): hidden at once, no width written.
        L::DragStep s = L::drag(std::nullopt, false, 300, -160, 1200);
        // Hiding gives no width to store, so the width stored before the drag is not overwritten
        // by a passing one.
        QCOMPARE(s, (L::DragStep{300, true, std::nullopt}));
        // Back within the same drag to t = 200: shown again at 220.
        s = L::drag(s.from, true, 220, -100, 1200);
        // The returned start goes into the next call, which makes t = 300 − 100 = 200. Measured
        // from the current 220 it would be 120, and the sidebar would stay hidden.
        QCOMPARE(s, (L::DragStep{300, false, 220.0}));
        // To t = 320: shown at 320.
        s = L::drag(s.from, false, 220, 20, 1200);
        // Again from the fixed start: 300 + 20 = 320, although the sidebar is 220 wide at this
        // moment.
        QCOMPARE(s, (L::DragStep{300, false, 320.0}));
        // Far right: held to 440, and to window − 460 in a small window.
        QCOMPARE(L::drag(300.0, false, 300, 600, 1200).storedWidth, std::optional(440.0));
        // 300 + 600 = 900 is held to 800 − 460 = 340, the same limit a stored width meets.
        QCOMPARE(L::drag(300.0, false, 300, 600, 800).storedWidth, std::optional(340.0));
        // A drag that starts hidden starts from 0.
        QCOMPARE(L::drag(std::nullopt, true, 300, 149, 1200), (L::DragStep{0, true, std::nullopt}));
        // The sidebar shows from t = 150 on. Between 150 and 220 it shows at the minimum of 220,
        // so the width jumps there rather than following the pointer. The 300 passed as the
        // current width plays no part, since a hidden sidebar starts from 0.
        QCOMPARE(L::drag(std::nullopt, true, 300, 150, 1200), (L::DragStep{0, false, 220.0}));
    }

    // The keys walk a list of steps from 0.85 to 1.6. A stored value between steps counts as its
    // nearest step first: 1.02 counts as 1.0, so larger gives 1.1 and smaller gives 0.9, not 1.0.
    void textScaleKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("after");
        QTest::newRow("larger at the top stays") << int(L::ScaleKey::larger) << 1.6 << 1.6;
        // A value beyond an end comes back to that end, even though the key asks to go further.
        QTest::newRow("larger from beyond the top") << int(L::ScaleKey::larger) << 1.65 << 1.6;
        QTest::newRow("larger from 1.02") << int(L::ScaleKey::larger) << 1.02 << 1.1;
        QTest::newRow("smaller from 1.02") << int(L::ScaleKey::smaller) << 1.02 << 0.9;
        QTest::newRow("smaller at the bottom stays") << int(L::ScaleKey::smaller) << 0.85 << 0.85;
        QTest::newRow("smaller from below the bottom") << int(L::ScaleKey::smaller) << 0.5 << 0.85;
        QTest::newRow("reset") << int(L::ScaleKey::reset) << 1.45 << 1.0;
    }
    void textScaleKeys() {
        QFETCH(int, key);
        QFETCH(double, stored);
        QFETCH(double, after);
        QCOMPARE(L::afterKey(L::ScaleKey(key), stored), after);
    }

    // The codes for no command and for a command share one int column. K in this table is the
    // window key, hiding the file-wide K for leftover kinds.
    void windowKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("command");  // -1 for none
        const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, pad = Qt::KeypadModifier;
        using K = L::WindowKey;
        QTest::newRow("Ctrl+Q") << int(Qt::Key_Q) << ctrl << int(K::quit);
        QTest::newRow("Ctrl+K") << int(Qt::Key_K) << ctrl << int(K::search);
        QTest::newRow("Ctrl+=") << int(Qt::Key_Equal) << ctrl << int(K::larger);
        // Many layouts type + with Shift, so Shift is accepted here, as the keypad's own modifier
        // is in the next row.
        QTest::newRow("Ctrl++ with shift") << int(Qt::Key_Plus) << (ctrl | shift) << int(K::larger);
        QTest::newRow("Ctrl++ on the keypad") << int(Qt::Key_Plus) << (ctrl | pad) << int(K::larger);
        QTest::newRow("Ctrl+-") << int(Qt::Key_Minus) << ctrl << int(K::smaller);
        QTest::newRow("Ctrl+0") << int(Qt::Key_0) << ctrl << int(K::resetScale);
        // Layouts such as the French one need Shift for the digits, so the reset has to work with
        // it.
        QTest::newRow("Ctrl+0 with shift (digits above letters)") << int(Qt::Key_0) << (ctrl | shift) << int(K::resetScale);
        QTest::newRow("Ctrl+,") << int(Qt::Key_Comma) << ctrl << int(K::settings);
        // For the letters Shift makes another shortcut, so it is refused there, unlike for + and
        // 0.
        QTest::newRow("Ctrl+Shift+K is not the search") << int(Qt::Key_K) << (ctrl | shift) << -1;
        QTest::newRow("Ctrl+Shift+Q is not quit") << int(Qt::Key_Q) << (ctrl | shift) << -1;
        // Alt or Meta beside Ctrl turns the key down, even for a key that accepts Shift.
        QTest::newRow("Ctrl+Alt+=") << int(Qt::Key_Equal) << (ctrl | int(Qt::AltModifier)) << -1;
        QTest::newRow("Super+Ctrl+K") << int(Qt::Key_K) << (ctrl | int(Qt::MetaModifier)) << -1;
        QTest::newRow("plain =") << int(Qt::Key_Equal) << 0 << -1;
        QTest::newRow("plain K") << int(Qt::Key_K) << 0 << -1;
        // Editing shortcuts give no command, which leaves them to the item that has the focus.
        QTest::newRow("Ctrl+A stays the field's") << int(Qt::Key_A) << ctrl << -1;
        QTest::newRow("Ctrl+C stays the text's") << int(Qt::Key_C) << ctrl << -1;
    }
    void windowKeys() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, command);
        const auto k = L::windowKey(key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(k ? int(*k) : -1, command);
    }

    void percentOfNearestStep() {
        // 1.05 lies midway between the steps 1.0 and 1.1. The other values show that one past
        // either end is reported as that end, 85 or 160.
        QCOMPARE(L::percent(1.05), 100);  // a tie goes to the lower step
        QCOMPARE(L::percent(5.0), 160);
        QCOMPARE(L::percent(1.45), 145);
        QCOMPARE(L::percent(0.1), 85);
    }

    void modalAndDropdownSizes() {
        QCOMPARE(L::settingsPanel({1200, 900}), QSizeF(900, 660));
        // The expected sizes fit a margin of 80 by 110, held to at most 900 by 660: here 900 − 80
        // = 820 and 600 − 110 = 490, while the larger window above reaches both limits.
        QCOMPARE(L::settingsPanel({900, 600}), QSizeF(820, 490));
        QCOMPARE(L::dropdownList({600, 500}), QSizeF(360, 424));
        QCOMPARE(L::dropdownList({700, 1000}), QSizeF(360, 600));
        // The width leaves a margin of 24, so 300 gives 276. The height leaves 76, as 500 gives
        // 424 above, but never falls below 240: 250 − 76 = 174 is raised.
        QCOMPARE(L::dropdownList({300, 250}), QSizeF(276, 240));
    }

    // Escape closes one thing at a time, from the top down: settings, then sign-in, then the
    // dropdown. The settings win whatever else is open.
    void escapeOrder_data() {
        QTest::addColumn<bool>("settings");
        QTest::addColumn<bool>("signIn");
        QTest::addColumn<bool>("listOpen");
        QTest::addColumn<int>("target");
        QTest::newRow("settings over everything") << true << true << true << int(L::Escape::settings);
        QTest::newRow("settings and the dropdown") << true << false << true << int(L::Escape::settings);
        QTest::newRow("sign-in before the dropdown") << false << true << true << int(L::Escape::signIn);
        QTest::newRow("dropdown alone") << false << false << true << int(L::Escape::dropdown);
        QTest::newRow("nothing open") << false << false << false << int(L::Escape::nothing);
    }
    void escapeOrder() {
        QFETCH(bool, settings);
        QFETCH(bool, signIn);
        QFETCH(bool, listOpen);
        QFETCH(int, target);
        QCOMPARE(int(L::escape(settings, signIn, listOpen)), target);
        // The sign-in is hidden while the settings are open, which agrees with the order above:
        // Escape does not go to a sign-in that cannot be seen.
        QCOMPARE(L::signInShows(settings, signIn), signIn && !settings);
    }

    // Decides who gets the key before escape() picks what the view closes. An open popup is asked
    // first, then an item with the focus above the view, and only then the view itself.
    void escapeRoute_data() {
        QTest::addColumn<bool>("popup");
        QTest::addColumn<bool>("popupCloses");
        QTest::addColumn<bool>("focusOverView");
        QTest::addColumn<bool>("viewEscapes");
        QTest::addColumn<int>("route");
        using R = L::EscapeRoute;
        QTest::newRow("a menu over the settings closes first") << true << true << false << true << int(R::closePopup);
        QTest::newRow("a popover held open by an inner menu closes that menu")
            << true << true << false << false << int(R::closePopup);
        // The view could close something too, but must not do so beneath an open popup, so the key
        // goes to the focused field.
        QTest::newRow("a popover that stays keeps the key for its field")
            << true << false << false << true << int(R::focused);
        // Only focusOverView differs from the next row, and it alone keeps the settings from
        // closing under the alert.
        QTest::newRow("an alert over the settings answers itself") << false << false << true << true << int(R::focused);
        QTest::newRow("the settings close with the focus in the page's text")
            << false << false << false << true << int(R::view);
        QTest::newRow("nothing to close: the focused item has it") << false << false << false << false << int(R::focused);
    }
    void escapeRoute() {
        QFETCH(bool, popup);
        QFETCH(bool, popupCloses);
        QFETCH(bool, focusOverView);
        QFETCH(bool, viewEscapes);
        QFETCH(int, route);
        QCOMPARE(int(L::escapeRoute(popup, popupCloses, focusOverView, viewEscapes)), route);
    }

    void searchKeyWaitsWhileTheWindowIsCovered() {
        using K = L::WindowKey;
        // Search is the one command that depends on the window being uncovered; the loop below
        // shows that the others act even when it is covered.
        QVERIFY(L::windowKeyActs(K::search, false));
        QVERIFY(!L::windowKeyActs(K::search, true));
        for (K k : {K::quit, K::larger, K::smaller, K::resetScale, K::settings})
            QVERIFY(L::windowKeyActs(k, true));
    }

    void rowsPutTheLiveMeetingFirstOnce() {
        // The library holds an older record with the live meeting's id. The live one must replace
        // it at the top, not stand beside it, and the other meetings keep their order.
        const QList<SavedMeeting> library{titledMeeting("a", "알파"), titledMeeting("live", "라이브 옛 기록"), titledMeeting("b", "베타")};
        const SavedMeeting live = titledMeeting("live", "지금 회의");
        QCOMPARE(ids(L::allRows(live, library)), (QStringList{"live", "a", "b"}));
        QCOMPARE(L::allRows(live, library).first().title, QStringLiteral("지금 회의"));
        QCOMPARE(ids(L::allRows(std::nullopt, library)), (QStringList{"a", "live", "b"}));
        QCOMPARE(ids(L::rows(L::allRows(live, library), QStringLiteral("베타"))), QStringList{"b"});
        // A query of blanks counts as no search.
        QCOMPARE(ids(L::rows(library, QStringLiteral("  "))), (QStringList{"a", "live", "b"}));
    }

    // The rows leave out the first, the last or a middle meeting in turn, because the list may be
    // shared only if none is missing. A real query can share as well, when it matches every title.
    void rowsShareTheListWhileEveryMeetingMatches_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("shared");
        QTest::newRow("no search") << "" << QStringList{"a", "b", "c"} << true;
        QTest::newRow("blanks") << "  " << QStringList{"a", "b", "c"} << true;
        QTest::newRow("a text every title holds") << "회" << QStringList{"a", "b", "c"} << true;
        QTest::newRow("the first left out") << "베타" << QStringList{"b", "c"} << false;
        // The third title has 회 followed by a space, so it matches 회 but not 회의.
        QTest::newRow("the last left out") << "회의" << QStringList{"a", "b"} << false;
        QTest::newRow("a middle one left out") << "알파" << QStringList{"a", "c"} << false;
        QTest::newRow("none") << "감마" << QStringList{} << false;
    }

    void rowsShareTheListWhileEveryMeetingMatches() {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        QFETCH(bool, shared);
        const QList<SavedMeeting> library{titledMeeting("a", "알파 회의"), titledMeeting("b", "베타 회의"),
                                          titledMeeting("c", "알파 베타 회 모임")};
        const QList<SavedMeeting> rows = L::rows(library, query);
        // QList shares its data between copies until one is changed, so equal data pointers mean
        // that the rows are the library's own block.
        QCOMPARE(ids(rows), expected);
        // Thousands of meetings are not copied on each change while no search filters them.
        QCOMPARE(rows.constData() == library.constData(), shared);
    }

    void pageChoice_data() {
        QTest::addColumn<bool>("sideView");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("hasLibrary");
        QTest::addColumn<bool>("hasLive");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("title");
        // The side view decides the page and the title. The shown column is not compared for this
        // row.
        QTest::newRow("side view wins over a selection") << true << "b" << "" << true << false << int(L::Page::collected) << "b" << "할 일";
        QTest::newRow("selected meeting") << false << "b" << "" << true << false << int(L::Page::meeting) << "b" << "베타";
        QTest::newRow("no selection: first row") << false << "" << "" << true << false << int(L::Page::meeting) << "a" << "알파";
        QTest::newRow("no selection, live: the live meeting") << false << "" << "" << true << true << int(L::Page::meeting) << "live" << "지금 회의";
        // A selected meeting that the search leaves out gives way to the first match, so the page
        // agrees with the list beside it.
        QTest::newRow("selection outside the search: first match") << false << "a" << "베타" << true << false << int(L::Page::meeting) << "b" << "베타";
        QTest::newRow("search matching nothing: clear page") << false << "a" << "없는" << true << false << int(L::Page::clear) << "" << "회의";
        QTest::newRow("nothing at all: empty state") << false << "" << "" << false << false << int(L::Page::empty) << "" << "회의";
        // A live meeting counts as something to show, so a search that misses it gives the clear
        // page and not the empty state.
        QTest::newRow("only a live meeting, search misses: clear") << false << "" << "없는" << false << true << int(L::Page::clear) << "" << "회의";
    }
    void pageChoice() {
        QFETCH(bool, sideView);
        QFETCH(QString, selected);
        QFETCH(QString, query);
        QFETCH(bool, hasLibrary);
        QFETCH(bool, hasLive);
        QFETCH(int, page);
        QFETCH(QString, shown);
        QFETCH(QString, title);
        const QList<SavedMeeting> library = hasLibrary ? QList<SavedMeeting>{titledMeeting("a", "알파"), titledMeeting("b", "베타")}
                                                       : QList<SavedMeeting>{};
        const std::optional<SavedMeeting> live = hasLive ? std::optional(titledMeeting("live", "지금 회의")) : std::nullopt;
        const QList<SavedMeeting> rows = L::rows(L::allRows(live, library), query);
        // An empty string in the table stands for no selection. The result is an index into the
        // filtered rows, negative when there is no row at all.
        const qsizetype chosen = L::chosen(rows, selected.isEmpty() ? std::nullopt : std::optional(selected));
        // Takes the unfiltered library, not the rows: a search without matches would otherwise
        // look like having no meetings.
        QCOMPARE(int(L::page(sideView, chosen >= 0, library.isEmpty(), live.has_value())), page);
        if (!sideView)
            QCOMPARE(chosen >= 0 ? rows[chosen].id : QString(), shown);
        const std::optional<SideView> view = sideView ? std::optional(SideView::todos) : std::nullopt;
        // With neither a side view nor a row, the title falls back to the plain 회의.
        QCOMPARE(L::currentTitle(view, chosen >= 0 ? &rows[chosen] : nullptr, test::PageFixture::calendar()), title);
    }

    void sideViewTitles() {
        QCOMPARE(L::currentTitle(SideView::decisions, nullptr, test::PageFixture::calendar()), QStringLiteral("결정 사항"));
        QCOMPARE(L::currentTitle(SideView::questions, nullptr, test::PageFixture::calendar()), QStringLiteral("문서로 남길 질문"));
    }

    void warningAndStopped() {
        const std::optional<QString> t = QStringLiteral("t"), c = QStringLiteral("c"), m = QStringLiteral("m");
        // The first text present wins, in the order of the arguments, and a false flag silences
        // all three.
        QCOMPARE(L::warning(true, t, c, m), t);
        QCOMPARE(L::warning(true, std::nullopt, c, m), c);
        QCOMPARE(L::warning(true, std::nullopt, std::nullopt, m), m);
        QCOMPARE(L::warning(false, t, c, m), std::nullopt);
        QCOMPARE(L::stopped(QStringLiteral("멈춤"), false), std::optional(QStringLiteral("멈춤")));
        QCOMPARE(L::stopped(QStringLiteral("멈춤"), true), std::nullopt);
    }

    void tasksAndFixes() {
        const QList<OnboardingLeftover> all{OnboardingLeftover::notify({"slack"}), OnboardingLeftover::of(K::mic),
                                            OnboardingLeftover::of(K::signIn), OnboardingLeftover::of(K::connectNotion)};
        // The notify leftover is dropped from the tasks. The sidebar also drops the sign-in, and
        // with false it lists nothing.
        QCOMPARE(L::emptyTasks(all), (QList<OnboardingLeftover>{all[1], all[2], all[3]}));
        QCOMPARE(L::sidebarTasks(all, true), (QList<OnboardingLeftover>{all[1], all[3]}));
        QVERIFY(L::sidebarTasks(all, false).isEmpty());
        QVERIFY(L::attention(false, all));
        QVERIFY(L::attention(true, {}));
        // A notify leftover alone does not ask for attention, in keeping with its absence from the
        // task lists.
        QVERIFY(!L::attention(false, {OnboardingLeftover::notify({"slack"})}));
        for (K k : {K::connectSource, K::connectNotion, K::connectLinear, K::connectDrive})
            QCOMPARE(L::fix(OnboardingLeftover::of(k)), L::Fix::connections);
        QCOMPARE(L::fix(OnboardingLeftover::of(K::signIn)), L::Fix::signIn);
        // The microphone, call audio and notify leftovers go to the shell, connectMic among them
        // despite its name; the connections page takes only the source, Notion, Linear and Drive.
        for (K k : {K::mic, K::connectMic, K::callAudio, K::notify})
            QCOMPARE(L::fix(OnboardingLeftover::of(k)), L::Fix::shell);
    }

    // The island keeps quiet only while the live meeting is really on screen.
    void showsLiveTruthTable_data() {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("settings");
        QTest::addColumn<bool>("signIn");
        QTest::addColumn<bool>("sideView");
        QTest::addColumn<QString>("live");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("quiet");
        // The one quiet row; those down to the hidden meeting each change a single condition and
        // lose the quiet. "L" here is a meeting's id, not the alias for the class under test.
        QTest::newRow("reading the live meeting") << true << false << false << false << "L" << "L" << true;
        QTest::newRow("window not active") << false << false << false << false << "L" << "L" << false;
        QTest::newRow("settings open") << true << true << false << false << "L" << "L" << false;
        QTest::newRow("sign-in open") << true << false << true << false << "L" << "L" << false;
        QTest::newRow("a side view covers the page") << true << false << false << true << "L" << "L" << false;
        QTest::newRow("another meeting shown") << true << false << false << false << "L" << "x" << false;
        QTest::newRow("search hides the live meeting") << true << false << false << false << "L" << "" << false;
        QTest::newRow("nothing live") << true << false << false << false << "" << "x" << false;
    }
    void showsLiveTruthTable() {
        QFETCH(bool, active);
        QFETCH(bool, settings);
        QFETCH(bool, signIn);
        QFETCH(bool, sideView);
        QFETCH(QString, live);
        QFETCH(QString, shown);
        QFETCH(bool, quiet);
        // Empty strings become nullopt, so no live meeting and no shown meeting are passed as
        // absent, not as an id that happens to be empty.
        L::Looking l{active, settings, signIn, sideView, live.isEmpty() ? std::nullopt : std::optional(live),
                     shown.isEmpty() ? std::nullopt : std::optional(shown)};
        QCOMPARE(L::showsLive(l), quiet);
    }
};

VELMO_TEST_CLASS(MainViewLogicTest)
#include "MainViewLogicTest.moc"
