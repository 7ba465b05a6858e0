// The sidebar, its footer, the task cards and a collected page, loaded offscreen over a
// meetings folder written through the real library, with a recording analytics sink:
// what shows, and what a click writes.
#include <QFile>
#include <QQuickItem>
#include <QTest>

#include "account/VelmoAccount.h"
#include "analytics/Analytics.h"
#include "design/ViewHarness.h"
#include "mainwindow/CollectedPage.h"
#include "mainwindow/MainWindowTypes.h"
#include "mainwindow/MeetingListModel.h"
#include "mainwindow/SidebarFooterModel.h"
#include "onboarding/LeftoverList.h"
#include "platform/UrlOpener.h"
#include "support/PageFixture.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using test::PageFixture;
using K = OnboardingLeftover::Kind;

namespace {

// Harness window for a QML body, with lookups that count an item as shown only if it takes up
// room, because the list hides rows by collapsing them rather than by making them invisible.
class View : public test::ViewHarness {
public:
    // The comma expression registers the QML types while the base's arguments are evaluated,
    // before the base constructor runs. A call in this constructor's own body would come too late
    // for the imports below.
    View(const QString& body, QSize size)
        : ViewHarness((registerMainWindowTypes(), body), size,
                      QStringLiteral("import Velmo.MeetingPage\nimport Velmo.MainWindow\nimport Velmo.Onboarding\n")) {}

    // The texts of the visible Text items below `from`.
    QStringList texts(QQuickItem* from = nullptr) const {
        QStringList out;
        for (QQuickItem* item : treeBelow(from ? from : root()))
            if (item->isVisible() && item->inherits("QQuickText") && visibleUp(item))
                out << item->property("text").toString();
        return out;
    }
    // Walks from the item up through its parents. A visible text inside a delegate of height 0
    // still has isVisible() true, so each ancestor's height is tested too. Opacity and scrolling
    // out of view are not considered.
    static bool visibleUp(QQuickItem* item) {
        for (; item; item = item->parentItem())
            if (!item->isVisible() || item->height() <= 0)
                return false;
        return true;
    }
    QList<QQuickItem*> shown(const QString& name, QQuickItem* from = nullptr) const {
        QList<QQuickItem*> out;
        for (QQuickItem* item : itemsNamed(name, from))
            if (visibleUp(item))
                out << item;
        return out;
    }
    // The list's delegate cells of one kind.
    QList<QQuickItem*> cells(const QString& kind) const {
        // Keeps collapsed cells, so callers can check for a height of 0 or filter by it. An item
        // without a `meetingId` property yields an invalid QVariant, which keeps out other items
        // that merely have a `kind`.
        QList<QQuickItem*> out;
        for (QQuickItem* item : treeBelow(root()))
            if (item->property("kind").toString() == kind && item->property("meetingId").isValid())
                out << item;
        return out;
    }
    // A visible entry of an open menu, once the menu has opened and drawn a frame in its
    // place (a click lands on an entry only then).
    QQuickItem* menuItem(const QString& text) {
        // Starts at the content item instead of the body's root, since an open menu lives in the
        // window's overlay, outside the sidebar's own tree.
        for (QQuickItem* item : treeBelow(contentItem()))
            if (item->inherits("QQuickMenuItem") && item->property("text").toString() == text && item->isVisible()) {
                // `opened` turns true only after the enter transition, so a menu still opening
                // gives null. Callers are expected to poll until an item comes back.
                const auto* menu = item->property("menu").value<QObject*>();
                if (!menu || !menu->property("opened").toBool())
                    return nullptr;
                // The spy is connected before the update is requested, so the frame cannot slip by
                // unnoticed. If none is drawn within five seconds the result is null, and a
                // polling caller tries again.
                QSignalSpy drawn(window(), &QQuickWindow::frameSwapped);
                window()->update();
                return drawn.wait(5000) ? item : nullptr;
            }
        return nullptr;
    }
};

// A meetings folder with one meeting of today (a decision, two to-dos, one done) and one
// of last year.
struct Folder {
    // Declared first because `defaults` takes its path from it. It is also destroyed last, after
    // the members that build on it.
    PageFixture f;
    UserDefaults defaults{f.meetingsDir() + QStringLiteral("/../defaults.json")};
    MainSelection selection;
    QList<AnalyticsEvent> events;
    SavedMeeting today, old;

    Folder() {
        // The sink is one static slot and captures `this`, so a test should have only one Folder
        // alive at a time, and it must stay where it was constructed.
        Analytics::sink = [this](const AnalyticsEvent& e) { events.append(e); };
        today = f.base(1);
        today.title = QStringLiteral("오늘 회의");
        // The order matters: index 1 is the open to-do and index 2 the finished one. The tick test
        // reads `ledger[1]` after its click, and expects the tab counts to start at 1 and 1.
        today.ledger = {PageFixture::entry("decision", "가격은 그대로 둬요"), PageFixture::entry("commitment", "초안 공유"),
                        PageFixture::entry("commitment", "회의록 정리", std::nullopt, std::nullopt, true)};
        f.putWritten(today);
        // 400 days is longer than even a leap year, so this meeting falls in an earlier calendar
        // year whatever day the test runs.
        old = f.base(24 * 400);
        old.title = QStringLiteral("작년 회의");
        f.putWritten(old);
    }
    // Without this the static sink would go on appending to a destroyed list when a later test
    // reports an event.
    ~Folder() { Analytics::sink = nullptr; }

    // Reads the raw bytes rather than a parsed meeting, so a test can tell an absent key from one
    // written with a default value. A file that cannot be opened gives an empty array.
    QByteArray file(const QString& id) const {
        QFile file(MeetingStore(f.meetingsDir()).jsonPath(id));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// The models start as null and are set from C++ once the root exists, so the sidebar has to load
// without them. `compact` is a root property so that a test can switch it while the view is live.
const QString sidebarBody = QStringLiteral(R"(
    property MeetingListModel list: null
    property MainSelection selection: null
    property SidebarFooterModel footer: null
    property bool compact: false
    Sidebar {
        objectName: "sidebar"
        anchors.fill: parent
        list: root.list
        selection: root.selection
        footer: root.footer
        compact: root.compact
    }
)");

}  // namespace

class MainWindowViewTest : public QObject {
    Q_OBJECT

    struct SidebarStage {
        // Member order is a lifetime rule: the models point into `folder` and `account`, and
        // `view` comes last so that its QML is torn down before the models it is bound to.
        Folder folder;
        VelmoAccount account{false};
        MeetingListModel list{folder.f.library.get(), &folder.selection, &folder.defaults, &folder.f.clock};
        SidebarFooterModel footer{&folder.selection, &account};
        View view{sidebarBody, QSize(280, 720)};

        // A build with an account server (never asked here), unless told otherwise.
        explicit SidebarStage(bool accountServer = true) {
            // Set before the footer is handed to the view, so the first bindings already see
            // whether there is a server.
            if (accountServer)
                account.server = AccountServer(QUrl(QStringLiteral("https://account.example")));
            // A failed check here could only leave the constructor, not stop the test. The errors
            // are logged instead, and each test begins by verifying `view.ok()`.
            if (!view.root()) {
                qWarning().noquote() << view.errors();
                return;
            }
            view.root()->setProperty("list", QVariant::fromValue(&list));
            view.root()->setProperty("selection", QVariant::fromValue(&folder.selection));
            view.root()->setProperty("footer", QVariant::fromValue(&footer));
            test::drainEvents();
        }
    };

private slots:
    void cards() {
        // The root gathers the indexes from both signals into arrays, which the test reads back as
        // variant lists.
        View view(QStringLiteral(R"(
            property var cards: []
            property bool hideable: true
            property var fixed: []
            property var hidden: []
            LeftoverList {
                width: 320
                items: root.cards
                hideable: root.hideable
                onFix: index => root.fixed = root.fixed.concat([index])
                onDismiss: index => root.hidden = root.hidden.concat([index])
            }
        )"),
                  QSize(360, 300));
        QVERIFY2(view.ok(), qPrintable(view.errors()));
        view.root()->setProperty(
            "cards", LeftoverList::cards({OnboardingLeftover::notify({"slack", "drive", "jira"}),
                                          OnboardingLeftover::of(K::connectMic), OnboardingLeftover::of(K::mic)}));
        test::drainEvents();
        const QList<QQuickItem*> cards = view.itemsNamed("leftoverCard");
        QCOMPARE(cards.size(), 3);
        // Slack and Drive are shown by their display names, while "jira" passes through as it was
        // given.
        QCOMPARE(view.texts(cards[0]), (QStringList{"슬랙, Google Drive, jira", "준비되면 알려 드릴게요"}));
        // Only the microphone task has a fix; every card can be hidden.
        QTRY_COMPARE(view.shown("leftoverFix").size(), 1);
        QTRY_COMPARE(view.shown("leftoverHide").size(), 3);

        // The one visible fix button belongs to the third card, so the signal must carry 2, its
        // index in `items`, and not 0, its place among the fix buttons.
        view.click(view.shown("leftoverFix")[0]);
        view.click(view.shown("leftoverHide")[0]);
        QCOMPARE(view.root()->property("fixed").toList(), QVariantList{2});
        QCOMPARE(view.root()->property("hidden").toList(), QVariantList{0});

        view.root()->setProperty("hideable", false);
        test::drainEvents();
        QTRY_COMPARE(view.shown("leftoverHide").size(), 0);
    }

    void searchCollapsesRows() {
        SidebarStage s;
        QVERIFY2(s.view.ok(), qPrintable(s.view.errors()));
        QVERIFY(!s.view.texts().contains("찾는 회의가 없어요."));
        // Both stored titles contain "회의", so the empty result also shows that sharing one word of
        // the query is not enough to match.
        s.folder.selection.setQuery(QStringLiteral("없는 회의"));
        test::drainEvents();
        QVERIFY(s.view.texts().contains("찾는 회의가 없어요."));
        const QList<QQuickItem*> rows = s.view.cells("row");
        // The rows stay in the list while searching. Without this check, the loop below would pass
        // on an empty list without testing anything.
        QVERIFY(!rows.isEmpty());
        for (QQuickItem* row : rows)
            QCOMPARE(row->height(), 0.0);
        QVERIFY(s.view.cells("sideView").isEmpty());  // no side views while searching
    }

    void sideViewReportsOnlyAChange() {
        SidebarStage s;
        QVERIFY2(s.view.ok(), qPrintable(s.view.errors()));
        // The list is rebuilt after a click: look the cell up each time.
        auto decisions = [&]() -> QQuickItem* {
            for (QQuickItem* cell : s.view.cells("sideView"))
                if (cell->property("sideView").toString() == "decisions")
                    return cell;
            return nullptr;
        };
        QVERIFY(decisions());
        s.view.click(decisions());
        test::drainEvents();
        QVERIFY(decisions());
        // The second click lands on the view that is already selected. Comparing the whole event
        // list afterwards makes a repeated report fail the test.
        s.view.click(decisions());
        QCOMPARE(s.folder.events, (QList<AnalyticsEvent>{AnalyticsEvent::collectedOpened(ASideView::decisions, 1)}));
        QCOMPARE(s.folder.selection.view(), std::optional(SideView::decisions));
    }

    void pinAndUnpinFromTheMenu() {
        SidebarStage s;
        QVERIFY2(s.view.ok(), qPrintable(s.view.errors()));
        // Looks the row up by meeting id and skips collapsed cells, which have no area to click.
        // It is called again before each click, so no pointer is kept across a change to the list.
        auto rowOf = [&](const QString& id) -> QQuickItem* {
            for (QQuickItem* cell : s.view.cells("row"))
                if (cell->property("meetingId").toString() == id && cell->height() > 0)
                    return cell;
            return nullptr;
        };
        QVERIFY(rowOf(s.folder.today.id));
        s.view.click(rowOf(s.folder.today.id), Qt::RightButton);
        QQuickItem* pin = nullptr;
        // Polls because the menu opens over several frames. The lambda stores the item as it tests
        // it, so `pin` is set once the wait succeeds.
        QVERIFY(QTest::qWaitFor([&] { return (pin = s.view.menuItem("목록 위에 고정")) != nullptr; }));
        s.view.click(pin);
        // The library's copy is checked first and the file after it, each with retries, since
        // neither is assumed to be up to date when the click returns.
        QTRY_COMPARE(s.folder.f.library->find(s.folder.today.id)->pinned, std::optional(true));
        QTRY_VERIFY(s.folder.file(s.folder.today.id).contains("\"pinned\""));

        s.view.click(rowOf(s.folder.today.id), Qt::RightButton);
        QQuickItem* unpin = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (unpin = s.view.menuItem("고정 풀기")) != nullptr; }));
        s.view.click(unpin);
        // Unpinning goes back to no value instead of `false`, which is why the key disappears from
        // the file.
        QTRY_COMPARE(s.folder.f.library->find(s.folder.today.id)->pinned, std::nullopt);
        QTRY_VERIFY(!s.folder.file(s.folder.today.id).contains("\"pinned\""));  // never written as false
        QCOMPARE(s.folder.events,
                 (QList<AnalyticsEvent>{AnalyticsEvent::meetingPinned(true), AnalyticsEvent::meetingPinned(false)}));
    }

    void stoppedCardButtons() {
        SidebarStage s;
        QVERIFY2(s.view.ok(), qPrintable(s.view.errors()));
        int starts = 0, dismissals = 0;
        // These closures only count. Nothing clears the stopped reason after the close click, so
        // the card is still there for the restart click, and each button is shown to call its own
        // action alone.
        s.list.actions.start = [&] { ++starts; };
        s.list.actions.dismissFailure = [&] { ++dismissals; };
        s.list.setStopped(QStringLiteral("마이크를 열 수 없어요."));
        test::drainEvents();
        QTRY_COMPARE(s.view.shown("stoppedReason").size(), 1);
        QCOMPARE(s.view.shown("stoppedReason")[0]->property("text").toString(), QStringLiteral("마이크를 열 수 없어요."));
        s.view.click(s.view.shown("stoppedClose")[0]);
        QCOMPARE(dismissals, 1);
        QCOMPARE(starts, 0);
        s.view.click(s.view.shown("stoppedRestart")[0]);
        QCOMPARE(starts, 1);
        QCOMPARE(dismissals, 1);
    }

    void popoverClosesBeforeTheFix() {
        SidebarStage s;
        QVERIFY2(s.view.ok(), qPrintable(s.view.errors()));
        s.footer.setLeftovers({OnboardingLeftover::of(K::mic), OnboardingLeftover::of(K::callAudio)});
        // Looked up as a QObject because a popup is not a QQuickItem; its state is read through
        // properties.
        QObject* popover = s.view.find<QObject>("leftoversPopover");
        QVERIFY(popover);
        // Empty until the fix runs, so the final comparison tells a fix that was never called from
        // one called with the popover open or closed.
        std::optional<bool> openAtFix;
        // A failed QCOMPARE returns from this lambda only. `openAtFix` then stays empty, and the
        // check after the click fails as well.
        s.footer.fix = [&](const OnboardingLeftover& l) {
            QCOMPARE(l, OnboardingLeftover::of(K::callAudio));
            openAtFix = popover->property("visible").toBool();
        };
        test::drainEvents();
        QTRY_COMPARE(s.view.shown("footerLeftovers").size(), 1);
        s.view.click(s.view.shown("footerLeftovers")[0]);
        QTRY_VERIFY(popover->property("opened").toBool());
        // The cards are laid out at the popover's next polish.
        QTRY_COMPARE(s.view.shown("leftoverFix", s.view.contentItem()).size(), 2);
        // Searched from the content item, since the popover's cards are not below the sidebar's
        // root. The cards follow the order given to `setLeftovers`, so index 1 is the call audio
        // one.
        const QList<QQuickItem*> fixes = s.view.shown("leftoverFix", s.view.contentItem());
        s.view.click(fixes[1]);
        // Compared without retrying: the popover must close and the fix must run within the click
        // itself.
        QCOMPARE(openAtFix, std::optional(false));
        QVERIFY(!s.footer.showLeftovers());
    }

    // Without an account server the footer shows no sign-in card and no account row.
    void noAccountServerNoSignInCard() {
        SidebarStage s(false);
        QVERIFY2(s.view.ok(), qPrintable(s.view.errors()));
        test::drainEvents();
        QCOMPARE(s.view.shown("footerSignIn").size(), 0);
        QCOMPARE(s.view.shown("footerAccount").size(), 0);
    }

    void signedOutFooter() {
        SidebarStage s;
        QVERIFY2(s.view.ok(), qPrintable(s.view.errors()));
        QTRY_COMPARE(s.view.shown("footerSignIn").size(), 1);
        QTRY_COMPARE(s.view.shown("footerAccount").size(), 0);
        // The click only records a sign-in request in the selection, with "card" as its value; no
        // server is contacted.
        s.view.click(s.view.shown("signInCardButton")[0]);
        QCOMPARE(s.folder.selection.signIn(), std::optional<QString>("card"));
        // Compact mode removes the start button as well as the sign-in card, though the account is
        // still signed out.
        s.view.root()->setProperty("compact", true);
        test::drainEvents();
        QTRY_COMPARE(s.view.shown("footerSignIn").size(), 0);
        QTRY_COMPARE(s.view.shown("startButton").size(), 0);
    }

    void updateNotesLink() {
        // Created before the stage and so destroyed after it, which means that a link clicked in
        // this test is recorded instead of opening a browser.
        ScopedRecordingUrlOpener opener;
        SidebarStage s;
        QVERIFY2(s.view.ok(), qPrintable(s.view.errors()));
        s.footer.setUpdateState(QStringLiteral("ready"));
        s.footer.setUpdateVersion(QStringLiteral("1.3"));
        test::drainEvents();
        QTRY_COMPARE(s.view.shown("updateLine").size(), 1);
        QCOMPARE(s.view.shown("updateLine")[0]->property("text").toString(), QStringLiteral("다시 시작하면 바뀌어요"));
        // With no notes address the footer shows plain text; once one is set, the link takes the
        // place of that line.
        s.footer.setNotesURL(QUrl(QStringLiteral("https://velmo.ai/notes/1.3")));
        test::drainEvents();
        QTRY_COMPARE(s.view.shown("updateLine").size(), 0);
        QTRY_COMPARE(s.view.shown("updateNotes").size(), 1);
        s.view.click(s.view.shown("updateNotes")[0]);
        QCOMPARE(opener->opened, QList<QUrl>{QUrl(QStringLiteral("https://velmo.ai/notes/1.3"))});
    }

    void tickMovesATodoToTheOtherTab() {
        Folder folder;
        // The page borrows the library, selection and clock from `folder`, and the view declared
        // after it is destroyed first, so neither outlives what it uses.
        CollectedPage page(SideView::todos, folder.f.library.get(), &folder.selection, &folder.f.clock);
        View view(QStringLiteral(R"(
            property CollectedPage page: null
            CollectedPageView {
                anchors.fill: parent
                page: root.page
            }
        )"),
                  QSize(760, 600));
        QVERIFY2(view.ok(), qPrintable(view.errors()));
        view.root()->setProperty("page", QVariant::fromValue(&page));
        test::drainEvents();
        // Gives the tab labels in tree order, open to-dos before finished ones. Ticking the only
        // open one takes them from 1 and 1 to 0 and 2.
        auto counts = [&] {
            QStringList out;
            for (QQuickItem* t : view.shown("tabCount"))
                out << t->property("text").toString();
            return out;
        };
        QTRY_COMPARE(counts(), (QStringList{"1", "1"}));
        QTRY_COMPARE(view.shown("todoTick").size(), 1);
        view.click(view.shown("todoTick")[0]);
        QTRY_COMPARE(counts(), (QStringList{"0", "2"}));
        QTRY_COMPARE(view.shown("collectedEmpty").size(), 1);
        QCOMPARE(view.shown("collectedEmpty")[0]->property("text").toString(), QStringLiteral("남은 할 일이 없어요."));
        QVERIFY(folder.f.library->find(folder.today.id)->ledger[1].done);
        // Reads the file back apart from the library's memory. A failed read becomes an empty
        // meeting, and `value(1)` then gives a default entry where indexing would run out of
        // range, so the check can simply retry.
        const MeetingStore store(folder.f.meetingsDir());
        // The tick takes its turn on the meetings folder's writer; a busy disk may take seconds.
        QTRY_VERIFY_WITH_TIMEOUT(MeetingStore::readMeeting(store.jsonPath(folder.today.id), nullptr).value_or(SavedMeeting{}).ledger.value(1).done, 60000);

        // The finished tab now lists both to-dos, the one ticked here and the one stored as done.
        view.click(view.shown("tabDone")[0]);
        QTRY_COMPARE(view.shown("todoTick").size(), 2);
    }
};

// The test class is declared in a source file, so the moc output has to be included below for its
// slots and meta-object to be defined.
VELMO_TEST_CLASS(MainWindowViewTest)
#include "MainWindowViewTest.moc"
