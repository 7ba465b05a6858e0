// ctest-labels: large-screen
// The main window's root view on the offscreen platform: layout by width, the dropdown,
// the resize drag, the text-size keys and badge on the virtual clock, the modals and
// Escape, the empty state's buttons, and the sidebar's rows as the library and the clock
// change under them.
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QTimeZone>
#include <atomic>
#include <chrono>
#include <thread>

#include "MainWindowFixture.h"
#include "account/VelmoAccount.h"
#include "archive/store/MeetingStore.h"
#include "analytics/Analytics.h"
#include "design/TextScale.h"
#include "mainwindow/MeetingListModel.h"
#include "mainwindow/SidebarFooterModel.h"
#include "meetingpage/window/MainSelection.h"
#include "platform/Preferences.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using test::FakeHttpServer;
using test::MainWindowFixture;

namespace {

// Usage events as the analytics sink hears them.
struct Events {
    std::vector<AnalyticsEvent> heard;
    Events() {
        Analytics::sink = [this](const AnalyticsEvent& e) { heard.push_back(e); };
    }
    ~Events() { Analytics::sink = nullptr; }
    QList<qint64> textSizes() const {
        QList<qint64> out;
        for (const AnalyticsEvent& e : heard)
            if (auto p = e.as<AnalyticsEvent::TextSizeChanged>())
                out << p->percent;
        return out;
    }
};

// The texts the wide sidebar's row of a meeting shows, joined by "|".
QString rowTexts(MainWindowFixture& w, const QString& id) {
    for (QQuickItem* cell : test::QuickStage::treeBelow(w.item(QStringLiteral("wideSidebar"))))
        if (cell->property("kind").toString() == QLatin1String("row") && cell->property("meetingId").toString() == id) {
            QStringList out;
            for (QQuickItem* i : test::QuickStage::treeBelow(cell))
                if (i->isVisible() && i->inherits("QQuickText") && !i->property("text").toString().isEmpty())
                    out << i->property("text").toString();
            return out.join(QLatin1Char('|'));
        }
    return QString();
}

// Opens the settings ("settings") or the sign-in sheet ("signIn") over the page, the
// pointer left where it is; true once it shows.
bool openSheet(MainWindowFixture& w, const QString& modal) {
    if (modal == QLatin1String("settings"))
        w.selection()->setSettings(SettingsPane::general);
    else
        w.selection()->setSignIn(QStringLiteral("card"));
    const QString name = modal == QLatin1String("settings") ? QStringLiteral("settingsModal") : QStringLiteral("signInModal");
    return test::waitUntil([&] { return w.loaded(name); });
}

}  // namespace

class MainViewTest : public QObject {
    Q_OBJECT
private slots:
    void layoutFollowsTheWidthAndWideningClosesTheDropdown() {
        MainWindowFixture w;
        w.put(QStringLiteral("주간 제품 회의"), 2);
        QVERIFY(w.showActive(QSize(759, 600)));
        QVERIFY(w.shows("compactBar"));
        QVERIFY(!w.loaded("sidebar"));
        QCOMPARE(w.text("compactTitle"), QStringLiteral("주간 제품 회의"));
        // No title-bar buttons share the bar here: the list button starts at the 12 margin
        // that the settings button keeps on the other side.
        QCOMPARE(w.item("listButton")->mapToScene(QPointF()).x(), 12.0);
        w.click("listButton");
        QVERIFY(w.view()->listOpen());
        QVERIFY(w.loaded("dropdown"));
        QCOMPARE(w.item("chevron")->rotation(), 180.0);
        QQuickItem* list = w.item("dropdownList");
        QCOMPARE(QSizeF(list->width(), list->height()), QSizeF(360, 524));
        // A click on the dimmed area closes it.
        QTest::mouseClick(w.window(), Qt::LeftButton, Qt::NoModifier, QPoint(600, 580));
        QVERIFY(!w.view()->listOpen());
        w.click("listButton");
        QVERIFY(w.view()->listOpen());
        w.window()->resize(760, 600);
        QTRY_VERIFY(!w.view()->listOpen());
        QVERIFY(!w.loaded("dropdown"));
        QVERIFY(!w.shows("compactBar"));
        QVERIFY(w.loaded("sidebar"));
        QCOMPARE(w.content("sidebar")->width(), 300.0);
        QVERIFY(w.loaded("meetingLoader"));
        // Turning narrow again does not open the list.
        w.window()->resize(700, 600);
        QTRY_VERIFY(w.shows("compactBar"));
        QVERIFY(!w.view()->listOpen());
    }

    // A long title in the narrow bar ends in "…" inside its button, with the chevron and the
    // warning dot after it, all inside the button's face, in the narrow layout and at its narrowest.
    void compactBarCutsALongTitleBeforeItsMarks_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("759") << 759;
        QTest::newRow("560") << 560;
    }
    void compactBarCutsALongTitleBeforeItsMarks() {
        QFETCH(int, width);
        MainWindowFixture w;
        QList<OnboardingLeftover> tasks{OnboardingLeftover::of(OnboardingLeftover::Kind::mic)};
        MainGuide guide;
        guide.tasks = [&] { return tasks; };
        w.view()->setGuide(guide);
        const SavedMeeting m = w.put(QStringLiteral("분기 계획과 채용 일정, 그리고 다음 분기 예산을 함께 본 아주 긴 회의, "
                                                    "디자인 검토와 출시 일정까지 이어서 정리한 회의"),
                                     2);
        w.selection()->setId(m.id);
        QVERIFY(w.showActive(QSize(width, 600)));
        QTRY_VERIFY(w.shows("compactBar"));
        QQuickItem* title = w.item("compactTitle");
        QQuickItem* chevron = w.item("chevron");
        QQuickItem* dot = w.item("attentionDot");
        QTRY_VERIFY(dot->isVisible());
        auto rect = [](QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); };
        const auto fits = [&] {
            const QRectF face = rect(w.item("listButton"));
            return title->property("truncated").toBool() && face.right() <= rect(w.item("startButton")).left() &&
                   rect(title).left() >= face.left() && rect(title).right() <= rect(chevron).left() &&
                   rect(chevron).right() <= rect(dot).left() && rect(dot).right() <= face.right() - 10 + 0.5;
        };
        QTRY_VERIFY2(fits(), qPrintable(QString("title %1..%2 (cut %3), chevron %4..%5, dot %6..%7, button %8..%9")
                                            .arg(rect(title).left()).arg(rect(title).right())
                                            .arg(title->property("truncated").toBool())
                                            .arg(rect(chevron).left()).arg(rect(chevron).right())
                                            .arg(rect(dot).left()).arg(rect(dot).right())
                                            .arg(rect(w.item("listButton")).left()).arg(rect(w.item("listButton")).right())));
    }

    void dragHidesAndShowsTheSidebarWithinOneGesture() {
        MainWindowFixture w;
        w.put(QStringLiteral("회의"), 2);
        QVERIFY(w.showActive(QSize(1200, 780)));
        QQuickItem* handle = w.item("handleArea");
        QVERIFY(handle);
        const QPoint start = w.centre(handle);
        QVERIFY(qAbs(start.x() - 300) <= 1);  // the handle straddles the boundary
        QTest::mousePress(w.window(), Qt::LeftButton, Qt::NoModifier, start);
        for (int dx : {-40, -100, -160}) {
            QTest::mouseMove(w.window(), start + QPoint(dx, 0));
        }
        QCOMPARE(w.f.defaults->boolValue("sidebarHidden"), std::optional(true));
        QVERIFY(w.view()->dragging());
        QVERIFY(w.shows("resizeHandle"));  // kept while the drag runs
        QTest::mouseMove(w.window(), start + QPoint(-100, 0));
        QCOMPARE(w.f.defaults->boolValue("sidebarHidden"), std::optional(false));
        QCOMPARE(w.f.defaults->doubleValue("sidebarWidth"), std::optional(220.0));
        QTest::mouseMove(w.window(), start + QPoint(20, 0));
        QCOMPARE(w.f.defaults->doubleValue("sidebarWidth"), std::optional(320.0));
        QTest::mouseRelease(w.window(), Qt::LeftButton, Qt::NoModifier, start + QPoint(20, 0));
        QVERIFY(!w.view()->dragging());
        QTRY_COMPARE(w.content("sidebar")->width(), 320.0);
        // A double click puts 300 back.
        QTest::mouseDClick(w.window(), Qt::LeftButton, Qt::NoModifier, w.centre(w.item("handleArea")));
        QCOMPARE(w.f.defaults->doubleValue("sidebarWidth"), std::optional(300.0));

        // Hidden: the bar offers the list back.
        w.f.defaults->set("sidebarHidden", true);
        QTRY_VERIFY(w.shows("hiddenBar"));
        QCOMPARE(w.item("hiddenStart")->mapToScene(QPointF()).x(), 12.0);
        QVERIFY(!w.shows("resizeHandle"));
        QVERIFY(!w.loaded("sidebar"));
        w.click("showSidebar");
        QCOMPARE(w.f.defaults->boolValue("sidebarHidden"), std::optional(false));
    }

    void textSizeKeysShowTheBadgeForAMoment() {
        Events events;
        MainWindowFixture w;
        w.put(QStringLiteral("회의"), 2);
        QVERIFY(w.showActive());
        auto key = [&](int k) { QTest::keyClick(w.window(), Qt::Key(k), Qt::ControlModifier); };
        key(Qt::Key_Equal);
        QCOMPARE(w.f.defaults->doubleValue("textScale"), std::optional(1.1));
        QTRY_VERIFY(w.shows("textSizeBadge"));
        QCOMPARE(w.text("badgeText"), QStringLiteral("글자 크기 110%"));
        // Three quick changes keep it until 1.3 s after the last.
        w.f.clock.advance(500);
        key(Qt::Key_Minus);
        w.f.clock.advance(500);
        key(Qt::Key_Plus);
        w.f.clock.advance(1200);
        QVERIFY(w.view()->badge());
        w.f.clock.advance(100);
        QVERIFY(!w.view()->badge());
        QCOMPARE(events.textSizes(), (QList<qint64>{110, 100, 110}));
        key(Qt::Key_0);
        QCOMPARE(w.f.defaults->doubleValue("textScale"), std::optional(1.0));
        QVERIFY(w.view()->badge());
        w.f.clock.advance(1300);
        // At 1.0, Ctrl+0 changes nothing: no badge, no event.
        key(Qt::Key_0);
        QVERIFY(!w.view()->badge());
        // Any writer of the key counts: a stored 1.65 shows 160%; Ctrl++ there stores 1.6.
        w.f.defaults->set("textScale", 1.65);
        QCOMPARE(w.view()->badgeText(), QStringLiteral("글자 크기 160%"));
        key(Qt::Key_Plus);
        QCOMPARE(w.f.defaults->doubleValue("textScale"), std::optional(1.6));
        const qsizetype before = events.textSizes().size();
        w.f.clock.advance(1300);
        key(Qt::Key_Plus);  // 1.6 stays 1.6
        QVERIFY(!w.view()->badge());
        QCOMPARE(events.textSizes().size(), before);
        QCOMPARE(events.textSizes().mid(3), (QList<qint64>{100, 160, 160}));
    }

    void modalsStackAndEscapeClosesTheTopOne() {
        MainWindowFixture w;
        w.put(QStringLiteral("회의"), 2);
        QVERIFY(w.showActive(QSize(1200, 900)));
        MainSelection* s = w.selection();
        s->setSignIn(QStringLiteral("meeting"));
        QTRY_VERIFY(w.loaded("signInModal"));
        s->setSettings(SettingsPane::general);
        QTRY_VERIFY(w.loaded("settingsModal"));
        QVERIFY(!w.loaded("signInModal"));  // under the settings, nothing of it shows
        QQuickItem* panel = w.item("settingsPanel");
        QCOMPARE(QSizeF(panel->width(), panel->height()), QSizeF(900, 660));
        QTest::keyClick(w.window(), Qt::Key_Escape);
        QCOMPARE(s->settings(), std::nullopt);
        QTRY_VERIFY(w.loaded("signInModal"));
        QVERIFY(w.calls.isEmpty());
        // Escape finishes the sign-in with false; the ask is cleared first.
        QTest::keyClick(w.window(), Qt::Key_Escape);
        QCOMPARE(s->signIn(), std::nullopt);
        QCOMPARE(w.calls, QStringList{"afterSignIn 0"});
        // The scrim does the same.
        s->setSignIn(QStringLiteral("card"));
        QTRY_VERIFY(w.loaded("signInModal"));
        QTest::mouseClick(w.window(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 880));
        QCOMPARE(s->signIn(), std::nullopt);
        QCOMPARE(w.calls.size(), 2);
        // Ctrl+, opens the account pane; a click on the scrim closes it.
        QTest::keyClick(w.window(), Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(s->settings(), std::optional(SettingsPane::account));
        QTRY_VERIFY(w.loaded("settingsModal"));
        QTest::mouseClick(w.window(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QCOMPARE(s->settings(), std::nullopt);

        // Narrow, with the dropdown open: Escape with the settings open closes only them.
        w.window()->resize(700, 600);
        QTRY_VERIFY(w.view()->compact());
        w.view()->toggleList();
        s->setSettings(SettingsPane::ai);
        QTest::keyClick(w.window(), Qt::Key_Escape);
        QCOMPARE(s->settings(), std::nullopt);
        QVERIFY(w.view()->listOpen());
        QTest::keyClick(w.window(), Qt::Key_Escape);
        QVERIFY(!w.view()->listOpen());
        // The compact bar's gear opens the account pane.
        w.click("settingsButton");
        QCOMPARE(s->settings(), std::optional(SettingsPane::account));
    }

    // A wheel turned over a modal (its scrim, the settings panel where nothing of it
    // scrolls, the sign-in scrim, the dropdown's backdrop) leaves the page under it where
    // the user was reading.
    void theModalsHoldTheWheel_data() {
        QTest::addColumn<QString>("modal");
        QTest::addColumn<QString>("over");
        QTest::newRow("settings scrim") << QStringLiteral("settings") << QStringLiteral("scrim");
        QTest::newRow("settings panel") << QStringLiteral("settings") << QStringLiteral("panel");
        QTest::newRow("sign-in scrim") << QStringLiteral("signIn") << QStringLiteral("scrim");
        QTest::newRow("dropdown backdrop") << QStringLiteral("dropdown") << QStringLiteral("scrim");
    }
    void theModalsHoldTheWheel() {
        QFETCH(QString, modal);
        QFETCH(QString, over);
        MainWindowFixture w;
        SavedMeeting m = w.put(QStringLiteral("긴 회의"), 2);
        for (int i = 0; i < 60; ++i) {
            TranscriptLine l;
            l.key = QStringLiteral("e1:u%1").arg(i);
            l.at = m.start.addSecs(20 * i);
            l.text = QStringLiteral("다음 분기 배포 일정을 이야기해요 %1").arg(i);
            m.transcript.append(l);
        }
        w.f.library->put(m);
        const bool compact = modal == QLatin1String("dropdown");
        QVERIFY(w.showActive(compact ? QSize(700, 600) : QSize(1100, 600)));
        QQuickItem* page = nullptr;
        QTRY_VERIFY((page = w.item("pageList")) && page->property("contentHeight").toDouble() > page->height() + 200);
        const auto turn = [&w](QPoint at) {
            // As a wheel's turns arrive here: one scroll gesture.
            for (int i = 0; i < 3; ++i) {
                QWheelEvent e(at, w.window()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              i == 0 ? Qt::ScrollBegin : Qt::ScrollUpdate, false);
                QCoreApplication::sendEvent(w.window(), &e);
            }
        };
        // The wheel does scroll the page while nothing covers it.
        turn(w.centre(page));
        QTRY_VERIFY(page->property("contentY").toDouble() > 10);
        QMetaObject::invokeMethod(page, "positionViewAtBeginning");
        QTRY_COMPARE(page->property("contentY").toDouble(), page->property("originY").toDouble());
        const double top = page->property("contentY").toDouble();

        if (modal == QLatin1String("dropdown")) {
            w.click("listButton");
            QTRY_VERIFY(w.loaded("dropdown"));
        } else {
            QVERIFY(openSheet(w, modal));
        }
        QPoint at;
        if (over == QLatin1String("panel")) {
            // The pane's page, which scrolls to its end first.
            QQuickItem* panel = w.item("settingsPanel");
            at = panel->mapToScene(QPointF(panel->width() - 60, panel->height() / 2)).toPoint();
        } else {
            // Beside the modal, over the page.
            at = QPoint(w.window()->width() - 30, w.window()->height() - 30);
        }
        turn(at);
        QTest::qWait(100);
        QCOMPARE(page->property("contentY").toDouble(), top);
    }

    // A modal over the page (the settings, the sign-in sheet, the dropdown) takes the
    // resting pointer's hover from what lies under it: the page's title, hovered when the
    // modal opened, shows no tooltip over it.
    void theModalsHoldTheHover_data() {
        QTest::addColumn<QString>("modal");
        QTest::newRow("settings") << QStringLiteral("settings");
        QTest::newRow("sign-in") << QStringLiteral("signIn");
        QTest::newRow("dropdown") << QStringLiteral("dropdown");
    }
    void theModalsHoldTheHover() {
        QFETCH(QString, modal);
        MainWindowFixture w;
        w.put(QStringLiteral("회의"), 2);
        QVERIFY(w.showActive(modal == QLatin1String("dropdown") ? QSize(700, 600) : QSize(1100, 600)));
        QQuickItem* title = nullptr;
        QTRY_VERIFY((title = w.item("titleClick")) && title->isVisible());
        QObject* tip = test::QuickStage::toolTipBelow(title->parentItem(), QStringLiteral("눌러서 제목을 바꿔요"));
        QVERIFY(tip);
        const auto shown = [&] { return tip->property("visible").toBool(); };
        QTest::mouseMove(w.window(), QPoint(w.window()->width() - 5, w.window()->height() - 5));
        QTest::mouseMove(w.window(), title->mapToScene(QPointF(40, title->height() / 2)).toPoint());
        QTRY_VERIFY(shown());

        // Opened without moving the pointer.
        if (modal == QLatin1String("dropdown")) {
            w.view()->toggleList();
            QTRY_VERIFY(w.loaded("dropdown"));
        } else {
            QVERIFY(openSheet(w, modal));
        }
        QTRY_VERIFY(!shown());
    }

    void compactBarDimsStartWhileAMeetingRuns() {
        MainWindowFixture w;
        QVERIFY(w.showActive(QSize(700, 600)));
        w.click("startButton");
        QCOMPARE(w.calls, QStringList{"start"});
        w.f.startMeeting();
        QTRY_COMPARE(w.item("startButton")->opacity(), 0.25);
        w.click("startButton");
        QCOMPARE(w.calls, QStringList{"start"});
        // The page shows the live meeting, titled as the bar says.
        QVERIFY(w.loaded("meetingLoader"));
        QCOMPARE(w.view()->pageId(), w.f.model->live()->id);
    }

    // The rows follow the library and the clock at once, though the list's items stay the
    // same: a rename, the live meeting's minutes and questions, notes that come after the end.
    void rowsFollowTheLibraryAndTheClock() {
        MainWindowFixture w;
        const SavedMeeting older = w.put(QStringLiteral("주간 회의"), 2);
        using test::heardReply;
        w.f.server.on("POST", test::sessionAudio,
                      std::vector<FakeHttpServer::Reply>{heardReply("1", "배포는 언제죠", {{"fired", true}}),
                                                         heardReply("2", "누가 맡나요", {{"fired", true}})});
        for (const char* u : {"1", "2"})
            w.f.server.on("POST", std::string("/sessions/s1/utterances/") + u + "/cards",
                          test::reply({{"cards", QJsonArray{}}, {"shown", false}}));
        // The notes come only once the test lets them.
        std::atomic<bool> notesMayCome = false;
        const auto release = qScopeGuard([&] { notesMayCome = true; });
        w.f.server.on("POST", "/sessions/s1/ledger", [&](const FakeHttpServer::Request&) {
            while (!notesMayCome)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return test::reply({{"items", QJsonArray()}, {"title", "배포 일정 회의"}, {"summary", QJsonArray{"금요일에 배포해요"}}});
        });
        w.f.startMeeting();
        const QString live = w.f.model->live()->id;
        QVERIFY(w.showActive());
        auto shows = [&](const QString& id, const QString& text) {
            return test::waitUntil([&] { return rowTexts(w, id).contains(text); });
        };

        // The row of a meeting renamed in the library.
        SavedMeeting renamed = *w.f.library->find(older.id);
        renamed.title = QStringLiteral("분기 계획");
        w.f.library->put(renamed);
        QVERIFY2(shows(older.id, "분기 계획"), qPrintable(rowTexts(w, older.id)));
        QVERIFY(!rowTexts(w, older.id).contains(QStringLiteral("주간 회의")));

        // The live row (listed from its first line) counts the minutes on the window's 30 s
        // clock, and the questions.
        w.f.say();
        QVERIFY(w.f.settled());
        QVERIFY2(shows(live, "질문 1개를 잡았어요"), qPrintable(rowTexts(w, live)));
        QVERIFY(shows(live, "0분째"));
        w.f.clock.advance(2 * 60'000);
        QVERIFY2(shows(live, "2분째"), qPrintable(rowTexts(w, live)));
        w.f.say(3000);
        QVERIFY(w.f.settled());
        QVERIFY2(shows(live, "질문 2개를 잡았어요"), qPrintable(rowTexts(w, live)));

        // Ended, it writes its notes; their title and first line replace the placeholder.
        w.f.model->stop();
        QVERIFY2(shows(live, "요약을 쓰는 중이에요"), qPrintable(rowTexts(w, live)));
        const QString before = rowTexts(w, live);
        notesMayCome = true;
        QVERIFY2(shows(live, "금요일에 배포해요"), qPrintable(before + " / " + rowTexts(w, live)));
        QVERIFY(shows(live, "배포 일정 회의"));
    }

    void emptyStateOffersTheWaysToBegin() {
        MainWindowFixture w;
        QList<OnboardingLeftover> tasks{OnboardingLeftover::notify({"slack"}),
                                        OnboardingLeftover::of(OnboardingLeftover::Kind::mic),
                                        OnboardingLeftover::of(OnboardingLeftover::Kind::signIn)};
        QStringList dismissed;
        MainGuide guide;
        guide.tasks = [&] { return tasks; };
        guide.dismiss = [&](const OnboardingLeftover& l) {
            dismissed << l.identifier();
            tasks.removeAll(l);
        };
        w.view()->setGuide(guide);
        QVERIFY(w.showActive());
        QVERIFY(w.loaded("emptyLoader"));
        QCOMPARE(w.view()->currentTitle(), QStringLiteral("회의"));
        QStringList caps;
        for (QQuickItem* i : test::QuickStage::treeBelow(w.window()->contentItem()))
            if (i->objectName() == "keycap")
                caps << i->property("text").toString();
        QCOMPARE(caps, (QStringList{"Ctrl+Alt+Super+M", "Ctrl+Alt+Super+A", "Ctrl+Alt+Super+T"}));
        w.click("emptyStart");
        w.click("emptyAsk");
        QCOMPARE(w.text("copyNoticeLabel"), QStringLiteral("알릴 문구 복사"));
        w.click("copyNotice");
        QCOMPARE(w.text("copyNoticeLabel"), QStringLiteral("복사했어요"));
        w.click("copyNotice");
        QCOMPARE(w.text("copyNoticeLabel"), QStringLiteral("복사했어요"));
        QCOMPARE(w.calls, (QStringList{"start", "ask", "copyNotice", "copyNotice"}));

        // Two actionable tasks (no notify): fixing the microphone goes to the shell, the
        // sign-in opens the prompt; hiding both removes the card.
        QVERIFY(w.shows("taskCard"));
        QList<QQuickItem*> fixes, hides;
        for (QQuickItem* i : test::QuickStage::treeBelow(w.window()->contentItem())) {
            if (i->objectName() == "leftoverFix" && i->isVisible())
                fixes << i;
            if (i->objectName() == "leftoverHide")
                hides << i;
        }
        QCOMPARE(hides.size(), 2);
        QTest::mouseClick(w.window(), Qt::LeftButton, Qt::NoModifier, w.centre(fixes.first()));
        QCOMPARE(w.calls.last(), QStringLiteral("fix mic"));
        QTest::mouseClick(w.window(), Qt::LeftButton, Qt::NoModifier, w.centre(fixes.last()));
        QCOMPARE(w.selection()->signIn(), std::optional(QStringLiteral("card")));
        w.selection()->setSignIn(std::nullopt);
        QTest::mouseClick(w.window(), Qt::LeftButton, Qt::NoModifier, w.centre(hides.first()));
        QCOMPARE(dismissed, QStringList{"mic"});
        QTRY_VERIFY(!w.shows("taskCard") || w.view()->emptyTasks().size() == 1);
        w.view()->dismiss(QStringLiteral("signIn"));
        QTRY_VERIFY(!w.shows("taskCard"));

        // The first meeting replaces the empty state.
        w.put(QStringLiteral("첫 회의"), 1);
        QTRY_VERIFY(!w.loaded("emptyLoader"));
        QVERIFY(w.loaded("meetingLoader"));
    }

    // The empty page in the smallest window at each text size: every line and control
    // inside the window's width (lines wrapped, the hot keys in rows), the reminder below
    // the task card, never over it, and the page scrolling down to the reminder where it
    // is taller than the window.
    void emptyPageFitsTheSmallestWindow_data() {
        QTest::addColumn<double>("scale");
        QTest::newRow("100%") << 1.0;
        QTest::newRow("130%") << 1.3;
        QTest::newRow("160%") << 1.6;
    }
    void emptyPageFitsTheSmallestWindow() {
        QFETCH(double, scale);
        const QSize size(560, 480);
        MainWindowFixture w;
        QList<OnboardingLeftover> tasks{OnboardingLeftover::of(OnboardingLeftover::Kind::mic),
                                        OnboardingLeftover::of(OnboardingLeftover::Kind::signIn)};
        MainGuide guide;
        guide.tasks = [&] { return tasks; };
        w.view()->setGuide(guide);
        TextScale* textScale = TextScale::create(nullptr, nullptr);
        textScale->follow(w.f.defaults.get());
        const auto unfollow = qScopeGuard([textScale] { textScale->follow(nullptr); });
        w.f.defaults->set(TextScale::key, scale);
        QCOMPARE(textScale->scale(), scale);
        QVERIFY(w.showActive(size));
        QTRY_VERIFY(w.loaded("emptyLoader"));
        QTRY_VERIFY(w.shows("taskCard"));
        QQuickItem* scroll = w.item("emptyScroll");
        QVERIFY(scroll);
        // Laid out: the rows wrap at the frame's polish.
        QSignalSpy drawn(w.window(), &QQuickWindow::frameSwapped);
        w.window()->update();
        QTRY_VERIFY(drawn.count() > 0);
        QQuickItem* page = scroll->property("contentItem").value<QQuickItem*>();
        const auto inPage = [&](QQuickItem* i) { return i->mapRectToItem(page, QRectF(0, 0, i->width(), i->height())); };

        // Across: every text and control inside the window, no line wider than its text.
        const double right = scroll->mapToScene(QPointF(scroll->width(), 0)).x();
        for (QQuickItem* i : test::QuickStage::treeBelow(page)) {
            if (!i->isVisible() || i->width() <= 0)
                continue;
            const bool text = i->inherits("QQuickText");
            if (!text && i->objectName() != "keycap" && !i->objectName().startsWith("empty") &&
                i->objectName() != "copyNotice")
                continue;
            const QRectF r = i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
            QVERIFY2(r.left() >= -0.5 && r.right() <= right + 0.5,
                     qPrintable(QStringLiteral("%1 \"%2\" from %3 to %4").arg(i->objectName(), i->property("text").toString())
                                    .arg(r.left()).arg(r.right())));
            if (text)
                QVERIFY2(i->property("contentWidth").toDouble() <= i->width() + 0.5,
                         qPrintable(i->property("text").toString()));
        }
        QList<double> capRows;
        for (QQuickItem* i : test::QuickStage::treeBelow(page))
            if (i->objectName() == "keycap" && !capRows.contains(i->mapToScene(QPointF()).y()))
                capRows << i->mapToScene(QPointF()).y();
        if (scale > 1.0)
            QVERIFY2(capRows.size() > 1, "the hot keys stay in one row");

        // Down: the block, then the reminder, apart.
        const QRectF block = inPage(w.item("emptyBlock"));
        const QRectF card = inPage(w.item("taskCard"));
        const QRectF consent = inPage(w.item("consent"));
        QVERIFY2(consent.top() >= block.bottom() && consent.top() >= card.bottom(),
                 qPrintable(QStringLiteral("reminder at %1, task card to %2").arg(consent.top()).arg(card.bottom())));
        QVERIFY(consent.bottom() <= scroll->property("contentHeight").toDouble());
        const bool scrolls = scroll->property("contentHeight").toDouble() > scroll->height() + 1;
        QCOMPARE(scroll->property("interactive").toBool(), scrolls);
        QCOMPARE(w.item("emptyScrollBar")->isVisible(), scrolls);
        if (scale == 1.6)
            QVERIFY(scrolls);
        // Scrolled to its end, the reminder and its button show whole in the window.
        scroll->setProperty("contentY", std::max(0.0, scroll->property("contentHeight").toDouble() - scroll->height()));
        const QRectF shown = scroll->mapRectToScene(QRectF(0, 0, scroll->width(), scroll->height()));
        for (const char* name : {"consentText", "copyNotice"}) {
            QQuickItem* i = w.item(name);
            QVERIFY2(shown.contains(i->mapRectToScene(QRectF(0, 0, i->width(), i->height()))), name);
        }
    }

    // While no meeting may start (a data folder that cannot be written), the empty page's
    // start is dimmed as the bars' are, and its tip says why.
    void emptyPageStartIsOffWhileNoMeetingMayStart() {
        MainWindowFixture w;
        const QString why = QStringLiteral("회의를 저장할 폴더에 쓸 수 없어서 회의를 시작할 수 없어요");
        w.f.model->setStartBlocker(why);
        QVERIFY(w.showActive());
        QTRY_VERIFY(w.loaded("emptyLoader"));
        QQuickItem* start = w.item("emptyStart");
        QTRY_COMPARE(start->opacity(), 0.25);
        QObject* tip = test::QuickStage::toolTipBelow(start, why);
        QVERIFY(tip);
        QTest::mouseMove(w.window(), QPoint(5, w.window()->height() - 5));
        QTest::mouseMove(w.window(), w.centre(start));
        QTRY_VERIFY(tip->property("visible").toBool());
        w.f.model->setStartBlocker(QString());
        QTRY_COMPARE(start->opacity(), 1.0);
        QTRY_VERIFY(!tip->property("visible").toBool());
    }

    // The settings' account pane in the smallest window at the largest text size: the
    // header's name and line have room for their longest word ("컴퓨터에서는"), so they
    // break between words only, inside the pane.
    void accountHeaderBreaksBetweenWordsInTheSmallestWindow() {
        MainWindowFixture w;
        w.put(QStringLiteral("회의"), 2);
        TextScale* textScale = TextScale::create(nullptr, nullptr);
        textScale->follow(w.f.defaults.get());
        const auto unfollow = qScopeGuard([textScale] { textScale->follow(nullptr); });
        w.f.defaults->set(TextScale::key, 1.6);
        QCOMPARE(textScale->scale(), 1.6);
        QVERIFY(w.showActive(QSize(560, 480)));
        w.selection()->setSettings(SettingsPane::account);
        QTRY_VERIFY(w.loaded("settingsModal"));
        QTRY_VERIFY(w.shows("accountSubtitle"));
        QSignalSpy drawn(w.window(), &QQuickWindow::frameSwapped);
        w.window()->update();
        QTRY_VERIFY(drawn.count() > 0);
        QCOMPARE(w.text("accountSubtitle"), QStringLiteral("이 컴퓨터에서는 계정 없이 써요"));
        for (const char* name : {"accountName", "accountSubtitle"}) {
            QQuickItem* text = w.item(QString::fromLatin1(name));
            const QFontMetricsF metrics(text->property("font").value<QFont>());
            for (const QString& word : text->property("text").toString().split(QLatin1Char(' '), Qt::SkipEmptyParts))
                QVERIFY2(metrics.horizontalAdvance(word) <= text->width(),
                         qPrintable(QString("\"%1\" is %2 wide in %3").arg(word).arg(metrics.horizontalAdvance(word))
                                        .arg(text->width())));
            QVERIFY(text->property("contentWidth").toDouble() <= text->width() + 0.5);
            const QRectF r = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
            QVERIFY2(r.right() <= w.window()->width(), name);
        }
    }

    void pageFollowsTheSelectionAndTheSearch() {
        MainWindowFixture w;
        const SavedMeeting older = w.put(QStringLiteral("디자인 리뷰"), 30);
        const SavedMeeting newer = w.put(QStringLiteral("주간 제품 회의"), 2);
        QVERIFY(w.showActive());
        QCOMPARE(w.view()->pageId(), newer.id);
        // The page can name the meeting's speakers.
        auto* page = w.content("meetingLoader")->findChild<MeetingPageModel*>();
        QVERIFY(page && page->canEdit());
        QCOMPARE(page->meetingId(), newer.id);
        QQuickItem* first = w.item("meetingPage");
        w.selection()->setId(older.id);
        QCOMPARE(w.view()->pageId(), older.id);
        QTRY_VERIFY(w.item("meetingPage") != first);  // a new page for another meeting
        w.selection()->setView(SideView::todos);
        QVERIFY(w.loaded("collectedLoader"));
        QVERIFY(!w.loaded("meetingLoader"));
        w.selection()->setId(older.id);
        w.selection()->setQuery(QStringLiteral("없는 회의"));
        QCOMPARE(w.view()->page(), MainViewLogic::Page::clear);
        QVERIFY(!w.loaded("meetingLoader"));
        QVERIFY(!w.loaded("emptyLoader"));
    }

    void theDividerSitsOnTheSidebarsEdge() {
        MainWindowFixture w;
        w.put(QStringLiteral("회의"), 2);
        QVERIFY(w.showActive(QSize(1200, 780)));
        QQuickItem* line = w.item("handleLine");
        QVERIFY(line);
        QCOMPARE(line->mapToScene(QPointF(0, 0)).x(), w.content("sidebar")->width());
    }

    // The highlight of a list: over the selected row, or none.
    static QString highlighted(QQuickItem* listView) {
        auto* current = listView ? listView->property("currentItem").value<QQuickItem*>() : nullptr;
        auto* highlight = listView ? listView->property("highlightItem").value<QQuickItem*>() : nullptr;
        if (!current || !highlight || !highlight->isVisible() || highlight->y() != current->y())
            return QStringLiteral("none");
        const QString kind = current->property("kind").toString();
        return kind == QLatin1String("sideView") ? current->property("sideView").toString()
                                                  : current->property("meetingId").toString();
    }
    QQuickItem* listIn(MainWindowFixture& w, const QString& container) {
        QQuickItem* box = w.item(container);
        if (!box)
            return nullptr;
        for (QQuickItem* i : test::QuickStage::treeBelow(box))
            if (i->objectName() == QLatin1String("meetingListView"))
                return i;
        return nullptr;
    }

    void theSelectedCollectedViewIsHighlightedInBothLists() {
        MainWindowFixture w;
        const SavedMeeting m = w.put(QStringLiteral("주간 제품 회의"), 2);
        QVERIFY(w.showActive(QSize(1200, 780)));
        QTRY_COMPARE(highlighted(listIn(w, "wideSidebar")), m.id);
        w.selection()->setView(SideView::decisions);
        QTRY_COMPARE(highlighted(listIn(w, "wideSidebar")), QStringLiteral("decisions"));
        // The compact dropdown shows the same highlight.
        w.window()->resize(700, 600);
        QTRY_VERIFY(w.shows("compactBar"));
        w.click("listButton");
        QTRY_VERIFY(w.loaded("dropdown"));
        QTRY_COMPARE(highlighted(listIn(w, "compactSidebar")), QStringLiteral("decisions"));
        w.selection()->setView(SideView::todos);  // the dropdown closes on a new view
        w.click("listButton");
        QTRY_COMPARE(highlighted(listIn(w, "compactSidebar")), QStringLiteral("todos"));
    }

    void showingAMeetingRevealsItsRowWhateverTheRoad() {
        MainWindowFixture w;
        const SavedMeeting old = w.put(QStringLiteral("분기 계획"), 24 * 40);
        const SavedMeeting newest = w.put(QStringLiteral("주간 제품 회의"), 2);
        QVERIFY(w.showActive(QSize(1200, 780)));
        MeetingListModel* list = w.view()->list();
        QTRY_COMPARE(highlighted(listIn(w, "wideSidebar")), newest.id);
        const QString group = [&] {
            for (const auto& it : list->items())
                if (it.kind == MeetingListLogic::Item::Kind::foldHeader)
                    return it.title;
            return QString();
        }();
        QVERIFY(!group.isEmpty());
        QVERIFY(!list->opened().contains(group));

        // Shown on the old meeting (the hot key, a meeting's end): its group unfolds and its
        // row is the highlighted one.
        w.main->show(old.id, std::nullopt, true);
        QVERIFY(list->opened().contains(group));
        QTRY_COMPARE(highlighted(listIn(w, "wideSidebar")), old.id);
        // Folded again by hand, then shown again on the same meeting: unfolded again.
        list->toggleFold(group);
        QTRY_COMPARE(highlighted(listIn(w, "wideSidebar")), QStringLiteral("none"));
        w.main->show(old.id, std::nullopt, false);
        QVERIFY(list->opened().contains(group));
        QTRY_COMPARE(highlighted(listIn(w, "wideSidebar")), old.id);

        // A meeting selected before the library lists it: its group opens once it is listed.
        SavedMeeting later;
        later.start = w.f.clock.now().addDays(-41);
        later.id = w.f.library->newId(later.start, QTimeZone("Asia/Seoul"));
        later.title = QStringLiteral("지난달 회고");
        later.mode = QStringLiteral("remote");
        later.end = later.start.addSecs(1800);
        later.notes = SavedMeeting::Notes::done;
        w.main->show(later.id, std::nullopt, false);
        QTRY_COMPARE(highlighted(listIn(w, "wideSidebar")), QStringLiteral("none"));
        w.f.library->put(later);
        QTRY_COMPARE(highlighted(listIn(w, "wideSidebar")), later.id);
    }

    // Unfolding or folding a group at the bottom of a scrolled list, in the sidebar and in
    // the dropdown: the list stays where it was, the header under the pointer.
    void foldingAGroupKeepsTheListWhereItWas_data() {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QSize>("size");
        QTest::newRow("sidebar") << QStringLiteral("wideSidebar") << QSize(900, 480);
        QTest::newRow("dropdown") << QStringLiteral("compactSidebar") << QSize(700, 480);
    }
    void foldingAGroupKeepsTheListWhereItWas() {
        QFETCH(QString, container);
        QFETCH(QSize, size);
        MainWindowFixture w;
        for (int i = 0; i < 6; ++i)
            w.put(QStringLiteral("이번 주 회의 %1").arg(i), 1 + i);
        for (int i = 0; i < 6; ++i)
            w.put(QStringLiteral("지난 회의 %1").arg(i), 24 * (40 + 31 * i));
        QVERIFY(w.showActive(size));
        if (container == QLatin1String("compactSidebar")) {
            w.click("listButton");
            QTRY_VERIFY(w.loaded("dropdown"));
        }
        QQuickItem* list = nullptr;
        QTRY_VERIFY((list = listIn(w, container)));
        // Scrolled to its end, where the folded groups are.
        const auto end = [list] {
            return list->property("originY").toDouble() + list->property("contentHeight").toDouble() - list->height();
        };
        QTRY_VERIFY(end() > 100);
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QTRY_VERIFY(list->property("contentY").toDouble() > 100);
        QQuickItem* header = nullptr;
        double lowest = -1;
        for (QQuickItem* cell : list->property("contentItem").value<QQuickItem*>()->childItems()) {
            if (cell->property("kind").toString() != QLatin1String("foldHeader") || !cell->isVisible())
                continue;
            const QRectF r = cell->mapRectToItem(list, QRectF(0, 0, cell->width(), cell->height()));
            if (r.top() >= 0 && r.bottom() <= list->height() && r.top() > lowest) {
                lowest = r.top();
                header = cell;
            }
        }
        QVERIFY(header);
        const QString title = header->property("title").toString();
        const QPointF at = header->mapToScene(QPointF(header->width() / 2, header->height() / 2));
        QTest::mouseClick(w.window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
        QTRY_VERIFY(w.view()->list()->opened().contains(title));
        // The header it unfolded is where it was, under the pointer.
        const auto headerAt = [&]() -> double {
            for (QQuickItem* cell : list->property("contentItem").value<QQuickItem*>()->childItems())
                if (cell->property("kind").toString() == QLatin1String("foldHeader") &&
                    cell->property("title").toString() == title && cell->isVisible())
                    return cell->mapToScene(QPointF(0, cell->height() / 2)).y();
            return -1;
        };
        QTest::qWait(50);
        QTRY_COMPARE(headerAt(), at.y());
        // And folded again: still there.
        QTest::mouseClick(w.window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
        QTRY_VERIFY(!w.view()->list()->opened().contains(title));
        QTest::qWait(50);
        QTRY_COMPARE(headerAt(), at.y());
        // A search shows its matches from the top, and so does the search cleared.
        w.selection()->setQuery(QStringLiteral("회의"));
        QTRY_COMPARE(list->property("contentY").toDouble(), list->property("originY").toDouble());
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QTRY_VERIFY(list->property("contentY").toDouble() > 100);
        w.selection()->setQuery(QString());
        QTRY_COMPARE(list->property("contentY").toDouble(), list->property("originY").toDouble());
    }

    // Choosing another meeting while a title is being typed keeps the typed title for the
    // meeting it was typed on, and builds the other page without a warning.
    void aTitleBeingTypedGoesWithItsPage() {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("\\.qml|TypeError|QML ")));
        MainWindowFixture w;
        const SavedMeeting older = w.put(QStringLiteral("디자인 리뷰"), 30);
        const SavedMeeting newer = w.put(QStringLiteral("주간 제품 회의"), 2);
        QVERIFY(w.showActive());
        QTRY_VERIFY(w.shows(QStringLiteral("titleText")));
        w.click(QStringLiteral("titleText"));
        QQuickItem* field = w.item(QStringLiteral("titleField"));
        QVERIFY(field);
        QTRY_VERIFY(field->hasActiveFocus());
        QMetaObject::invokeMethod(field, "selectAll");
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("바뀐 제목"));
        QCoreApplication::sendEvent(w.window()->focusObject(), &typed);

        w.selection()->setId(older.id);
        QTRY_COMPARE(w.view()->pageId(), older.id);
        QTRY_COMPARE(w.text(QStringLiteral("titleText")), QStringLiteral("디자인 리뷰"));
        // On the disk once the meetings folder's writer has told it.
        QVERIFY(test::waitUntil([&] { return w.f.library->writesPending() == 0; }));
        QString why;
        const auto stored = MeetingStore::readMeeting(w.f.library->store().jsonPath(newer.id), &why);
        QVERIFY2(stored, qPrintable(why));
        QCOMPARE(stored->title, std::optional(QStringLiteral("바뀐 제목")));
    }

    void changingPagesLeavesNoQmlWarning() {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("\\.qml|TypeError|QML ")));
        MainWindowFixture w;
        const SavedMeeting a = w.put(QStringLiteral("디자인 리뷰"), 30);
        const SavedMeeting b = w.put(QStringLiteral("주간 제품 회의"), 2);
        QVERIFY(w.showActive());
        for (int round = 0; round < 2; ++round) {
            w.selection()->setId(a.id);
            QTRY_COMPARE(w.view()->pageId(), a.id);
            QTest::qWait(20);
            w.selection()->setView(SideView::todos);
            QTRY_VERIFY(w.loaded("collectedLoader"));
            QTest::qWait(20);
            w.selection()->setId(b.id);
            QTRY_VERIFY(w.loaded("meetingLoader"));
            QTest::qWait(20);
            w.selection()->setQuery(QStringLiteral("없는 회의"));
            QTRY_VERIFY(!w.loaded("meetingLoader"));
            w.selection()->setQuery(QString());
            QTRY_VERIFY(w.loaded("meetingLoader"));
            // Narrow and wide again: the sidebar and the dropdown come and go.
            w.window()->resize(700, 600);
            QTRY_VERIFY(w.shows("compactBar"));
            w.click("listButton");
            QTRY_VERIFY(w.loaded("dropdown"));
            w.window()->resize(1200, 780);
            QTRY_VERIFY(w.loaded("sidebar"));
        }
        w.main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // With every footer row showing (the tray note, the tasks, a new version, the sign-in
    // card), the list still shows three whole rows at each text size and window height;
    // what the footer cannot show it scrolls, its bar saying so.
    void theListKeepsThreeRowsWhateverTheFooter_data() {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("height");
        for (double scale : {0.85, 1.0, 1.3, 1.6})
            for (int height : {480, 620, 900})
                QTest::addRow("%d%% at %d", int(std::lround(scale * 100)), height) << scale << height;
    }
    void theListKeepsThreeRowsWhateverTheFooter() {
        QFETCH(double, scale);
        QFETCH(int, height);
        // A build with an account server (never asked here): the signed-out footer offers
        // the sign-in card.
        VelmoAccount account(false);
        account.server = AccountServer(QUrl(QStringLiteral("https://account.example")));
        VelmoAccount::useShared(&account);
        const auto restore = qScopeGuard([] { VelmoAccount::useShared(nullptr); });
        MainWindowFixture w;
        // A month back: one-line rows, the measure the list keeps three of.
        for (int i = 0; i < 8; ++i)
            w.put(QStringLiteral("주간 제품 회의 %1").arg(i), 24 * (40 + i));
        w.f.defaults->set(TextScale::key, scale);
        SidebarFooterModel* footer = w.view()->footer();
        footer->setHasTray(false);
        footer->setLeftovers({OnboardingLeftover::of(OnboardingLeftover::Kind::mic),
                              OnboardingLeftover::of(OnboardingLeftover::Kind::connectNotion)});
        footer->setUpdateState(QStringLiteral("available"));
        footer->setUpdateVersion(QStringLiteral("1.3"));
        QVERIFY(w.showActive(QSize(900, height)));
        QTRY_VERIFY(w.shows("footerNoTray"));
        QTRY_VERIFY(w.shows("footerSignIn"));

        QQuickItem* list = w.item("meetingListView");
        const auto wholeRows = [&] {
            int n = 0;
            for (QQuickItem* cell : list->property("contentItem").value<QQuickItem*>()->childItems()) {
                const QString kind = cell->property("kind").toString();
                if (kind.isEmpty() || kind == "header" || !cell->isVisible() || cell->height() <= 0)
                    continue;
                const QRectF r = cell->mapRectToItem(list, QRectF(0, 0, cell->width(), cell->height()));
                n += r.top() >= -0.5 && r.bottom() <= list->height() + 0.5 ? 1 : 0;
            }
            return n;
        };
        QTRY_VERIFY2(wholeRows() >= 3, qPrintable(QString::number(wholeRows())));
        QQuickItem* scroll = w.item("footerScroll");
        const bool cut = scroll->property("contentHeight").toDouble() > scroll->height() + 0.5;
        QCOMPARE(w.item("footerScrollBar")->isVisible(), cut);
        if (scale == 1.6 && height == 480)
            QVERIFY(cut);  // here the footer does give way
        if (scale == 1.0 && height == 900)
            QVERIFY(!cut);
    }

    void theNoTrayNoteClosesForGood() {
        MainWindowFixture w;
        w.put(QStringLiteral("회의"), 2);
        w.view()->footer()->setHasTray(false);
        QVERIFY(w.showActive());
        QTRY_VERIFY(w.shows("footerNoTray"));
        w.click("closeNoTray");
        QTRY_VERIFY(!w.shows("footerNoTray"));
        QCOMPARE(w.f.defaults->boolValue(SidebarFooterModel::noTrayKey), std::optional(true));
        // A footer made later on the same defaults, on a desktop without a tray, has no note.
        SidebarFooterModel later(w.selection());
        later.setDefaults(w.f.defaults.get());
        later.setHasTray(false);
        QVERIFY(!later.rowNames().contains("noTray"));
    }

    // Hiding the island on a desktop without a tray leaves the note as the way back: it
    // shows again though it was closed, says how to open the main window and show the
    // island again, and has no close button while the island stays hidden.
    void theNoTrayNoteStaysWhileTheIslandIsHidden() {
        MainWindowFixture w;
        w.put(QStringLiteral("회의"), 2);
        w.view()->footer()->setHasTray(false);
        w.f.defaults->set(SidebarFooterModel::noTrayKey, true);
        QVERIFY(w.showActive());
        QTRY_VERIFY(!w.shows("footerNoTray"));
        w.f.defaults->set(Preferences::islandAlways, false);
        QTRY_VERIFY(w.shows("footerNoTray"));
        QCOMPARE(w.item("footerNoTrayText")->property("text").toString(), SidebarFooter::noTrayNote(false));
        QVERIFY(w.item("footerNoTrayText")->property("text").toString().contains(QStringLiteral("설정 → 일반")));
        QVERIFY(!w.shows("closeNoTray"));
        w.f.defaults->set(Preferences::islandAlways, true);
        QTRY_VERIFY(!w.shows("footerNoTray"));
    }
};

VELMO_TEST_CLASS(MainViewTest)
#include "MainViewTest.moc"
