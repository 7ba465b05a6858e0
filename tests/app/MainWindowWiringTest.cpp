// ctest-labels: xcb, x11
// The main window as the application builds it (the shell's own wiring, on the test
// session's X display with its window manager): the update state and the guide's open
// tasks the shell holds reach the sidebar's footer and the compact dropdown's; the
// page's Markdown save goes through the real save dialog (in Korean), a typed path and
// Return, into the file or into the failure notice; the window's keys work wherever the
// focus is, Escape closing the innermost layer first; and the sidebar's start button dims
// while a meeting runs.
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDir>
#include <QProcess>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <cmath>
#include <functional>

#include "app/AppDelegate.h"
#include "app/AppUpdate.h"
#include "archive/store/MeetingStore.h"
#include "archive/store/VoiceVault.h"
#include "mainwindow/MainViewModel.h"
#include "mainwindow/MainWindowController.h"
#include "mainwindow/MeetingListModel.h"
#include "mainwindow/SidebarFooter.h"
#include "meetingpage/window/MainSelection.h"
#include "platform/Clipboard.h"
#include "platform/UserDefaults.h"
#include "support/MeetingFixture.h"
#include "support/PageFixture.h"
#include "support/QuickStage.h"
#include "support/SaveDialog.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// The application over a folder holding one finished meeting, its main window shown on
// that meeting with focus.
struct RunningApp {
    QTemporaryDir home;
    test::PageFixture meetings{home.path()};
    SavedMeeting meeting;
    VirtualClock clock;
    std::unique_ptr<AppDelegate> app;

    // `adjust` changes the meeting before the application reads the folder.
    explicit RunningApp(const std::function<void(SavedMeeting&)>& adjust = {}) {
        meeting = meetings.notesDone();
        if (adjust) {
            adjust(meeting);
            meetings.putWritten(meeting);
        }
        app = std::make_unique<AppDelegate>(
            QStringList{QStringLiteral("velmo"), QStringLiteral("--meetings-dir"), meetings.meetingsDir()}, &clock);
    }
    ~RunningApp() {
        app.reset();
        // The pages go with the window's deferred deletions, before the clock.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    MainWindowController* main() { return app->mainWindow(); }
    QQuickWindow* window() { return main()->window(); }

    bool showActive(QSize size = QSize(1100, 760)) {
        main()->show(meeting.id, std::nullopt, true);
        if (!window())
            return false;
        main()->resize(size.width(), size.height());
        window()->requestActivate();
        // Active, and at the size asked for: the window manager's resize has come back.
        const bool active = QTest::qWaitForWindowActive(window(), velmo::test::kPatienceMs);
        const bool sized = active && test::waitUntil([&] { return window()->size() == size; });
        if (!sized)
            qWarning().noquote() << windowState(size);
        return sized;
    }
    // What the window shows now, for a failure's message.
    QString windowState(QSize asked) {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
        xprop.waitForFinished(5000);
        QWindow* focus = QGuiApplication::focusWindow();
        return QStringLiteral("main window: visible %1, exposed %2, active %3, size %4x%5 (asked %6x%7), id 0x%8; "
                              "the application's focus window: %9; the X server's %10")
            .arg(window()->isVisible()).arg(window()->isExposed()).arg(window()->isActive())
            .arg(window()->width()).arg(window()->height()).arg(asked.width()).arg(asked.height())
            .arg(QString::number(window()->winId(), 16))
            .arg(focus ? focus->title() + QStringLiteral(" ") + QString::fromLatin1(focus->metaObject()->className()) : QStringLiteral("none"))
            .arg(QString::fromUtf8(xprop.readAllStandardOutput()).trimmed());
    }

    // The first item named `name`, below `from` (the window's content when null).
    QQuickItem* item(const QString& name, QQuickItem* from = nullptr) {
        for (QQuickItem* i : test::QuickStage::treeBelow(from ? from : window()->contentItem()))
            if (i->objectName() == name)
                return i;
        return nullptr;
    }
    // The visible one named `name` below the item named `container`.
    QQuickItem* shown(const QString& container, const QString& name) {
        QQuickItem* box = item(container);
        if (!box)
            return nullptr;
        for (QQuickItem* i : test::QuickStage::treeBelow(box))
            if (i->objectName() == name && i->isVisible() && i->height() > 0)
                return i;
        return nullptr;
    }
    bool shows(const QString& name) {
        QQuickItem* i = item(name);
        return i && i->isVisible() && i->opacity() > 0 && i->width() > 0;
    }
    void click(const QString& name) {
        QQuickItem* i = item(name);
        QVERIFY2(i, qPrintable(name));
        const QPoint centre = i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint();
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre);
    }

    // The first summary line's text, once the page shows it.
    QQuickItem* bullet() {
        QQuickItem* found = nullptr;
        test::waitUntil([&] {
            for (QQuickItem* i : test::QuickStage::treeBelow(window()->contentItem()))
                if (i->inherits("QQuickTextEdit") && i->isVisible() && i->property("text") == meeting.summary.first())
                    found = i;
            return found != nullptr;
        });
        return found;
    }
    // A click into a text puts the focus there.
    bool focusInto(QQuickItem* text) {
        const QPoint at = text->mapToScene(QPointF(20, text->height() / 2)).toPoint();
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, at);
        return test::waitUntil([&] { return window()->activeFocusItem() == text; });
    }
    // The focus is in the sidebar's search field.
    bool searching() {
        QQuickItem* focus = window()->activeFocusItem();
        QQuickItem* sidebar = item(QStringLiteral("wideSidebar"));
        return focus && sidebar && focus->inherits("QQuickTextField") && test::QuickStage::treeBelow(sidebar).contains(focus);
    }

    // Chooses "Markdown 파일로 저장…" in the page's menu and waits for the dialog.
    QFileDialog* openSaveDialog() {
        click(QStringLiteral("moreButton"));
        if (!test::waitUntil([&] { return shows(QStringLiteral("saveItem")); }))
            return nullptr;
        click(QStringLiteral("saveItem"));
        return test::waitForSaveDialog();
    }
};

QString textOf(QQuickItem* from) {
    QStringList out;
    for (QQuickItem* i : test::QuickStage::treeBelow(from))
        if (i->isVisible() && i->inherits("QQuickText"))
            out << i->property("text").toString();
    return out.join(QLatin1Char('|'));
}

// Presses keys on the X server, as a user does, into the active window.
void pressKeys(const QString& keys) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
    p.waitForFinished(30000);
}

// The pointer onto the middle of an item, and a click there.
void pointerOnto(QQuickItem* item) {
    QTest::mouseMove(item->window(), item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}
void pointerClick(QQuickItem* item) {
    pointerOnto(item);
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier,
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// The kit tooltip declared inside an item.
QObject* toolTipOf(QQuickItem* item) {
    for (QObject* o : item->children())
        if (o->inherits("QQuickToolTip"))
            return o;
    return nullptr;
}

double storedScale() { return UserDefaults::standard().doubleValue(QStringLiteral("textScale")).value_or(1.0); }

}  // namespace

class MainWindowWiringTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the test session's X display");
        qputenv("VELMO_ENGINE_BIN", "/nonexistent/velmo-engine");
    }
    void cleanup() {
        qunsetenv("VELMO_STUB_PORT");
        UserDefaults::standard().remove(QStringLiteral("meetingMode"));
        AppUpdate::shared().show(std::nullopt);
        UserDefaults::standard().remove(QStringLiteral("textScale"));
    }

    void theUpdateRowShowsInTheSidebarAndTheDropdown() {
        RunningApp r;
        QVERIFY(r.showActive());
        // What the debug command "update 1.2" does.
        AppUpdate::shared().show(QStringLiteral("1.2"));

        QVERIFY(test::waitUntil([&] { return r.shown("wideSidebar", "footerUpdate"); }));
        QQuickItem* row = r.shown("wideSidebar", "footerUpdate");
        QVERIFY2(textOf(row).contains(QStringLiteral("새 버전 1.2")), qPrintable(textOf(row)));
        QVERIFY(textOf(row).contains(QStringLiteral("다시 시작")));
        QVERIFY(r.shown("wideSidebar", "footerLeftovers"));
        QQuickItem* button = r.shown("wideSidebar", "updateButton");
        QVERIFY(button);
        // The kit's tooltip, declared inside the button.
        QObject* tip = nullptr;
        for (QObject* o : button->children())
            if (o->inherits("QQuickToolTip"))
                tip = o;
        QVERIFY(tip);
        QCOMPARE(tip->property("text").toString(), SidebarFooter::updateHelp(true, QStringLiteral("1.2")));

        // Below 760 wide the dropdown carries the same row, and no account rows.
        r.main()->resize(700, 600);
        QVERIFY(test::waitUntil([&] { return r.main()->view()->compact(); }));
        r.click(QStringLiteral("listButton"));
        QVERIFY(test::waitUntil([&] { return r.shown("compactSidebar", "footerUpdate"); }));
        QVERIFY(textOf(r.shown("compactSidebar", "footerUpdate")).contains(QStringLiteral("새 버전 1.2")));
        // The guide's open tasks (a fresh app has no source connected) are there too, as
        // the compact bar's dot says.
        QVERIFY(r.shown("compactBar", "attentionDot"));
        QVERIFY(r.shown("compactSidebar", "footerLeftovers"));
        QVERIFY(!r.shown("compactSidebar", "footerAccount"));
        QVERIFY(!r.shown("compactSidebar", "footerSignIn"));

        // The update gone, the row goes.
        AppUpdate::shared().show(std::nullopt);
        QVERIFY(test::waitUntil([&] { return !r.shown("compactSidebar", "footerUpdate"); }));
    }

    // A size asked for the moment the window shows (as the debug command's "size" may ask
    // right after "main") is the window's and the kept one once the window manager has
    // framed the window: placing the framed window again no longer puts back the size it had.
    void aSizeAskedAsTheWindowShowsIsKept() {
        RunningApp r;
        const QSize asked(900, 640);
        QObject::connect(r.main(), &MainWindowController::windowMade, r.main(), [&] {
            // Once the window has been asked onto the display, before the window manager
            // has answered.
            QObject::connect(
                r.window(), &QWindow::visibleChanged, r.window(),
                [&](bool shown) {
                    if (shown)
                        r.main()->resize(asked.width(), asked.height());
                },
                Qt::QueuedConnection);
        });
        r.main()->show(r.meeting.id, std::nullopt, true);
        QVERIFY(r.window());
        QVERIFY(QTest::qWaitForWindowExposed(r.window(), velmo::test::kPatienceMs));
        auto kept = [] {
            const QJsonObject frame = UserDefaults::standard().value(MainWindowController::frameKey).toObject();
            return QSize(frame.value(QStringLiteral("width")).toInt(), frame.value(QStringLiteral("height")).toInt());
        };
        // Framed, at the size asked, and that size kept (kept a while after the last change).
        QVERIFY2(test::waitUntil([&] {
                     return r.window()->frameMargins().top() > 0 && r.window()->size() == asked && kept() == asked;
                 }),
                 qPrintable(r.windowState(asked)));
    }

    void markdownSavedThroughTheDialog() {
        ScopedRecordingClipboard clip;
        RunningApp r;
        QVERIFY(r.showActive());
        QVERIFY(test::waitUntil([&] { return r.shows(QStringLiteral("moreButton")); }));

        QTemporaryDir out;
        const QString target = out.filePath(QStringLiteral("weekly.md"));
        QPointer<QFileDialog> dialog = r.openSaveDialog();
        QVERIFY(dialog);
        QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(),
                 r.meeting.fileName(test::PageFixture::calendar()));
        QVERIFY(test::typeIntoSaveDialog(dialog, target));
        QVERIFY2(test::waitUntil([&] { return QFile::exists(target); }), qPrintable(test::saveDialogState(dialog)));
        QVERIFY(test::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));

        // The file holds exactly what the toolbar's copy puts out.
        r.click(QStringLiteral("copyButton"));
        QVERIFY(test::waitUntil([&] { return !clip->texts.isEmpty(); }));
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), clip->last().toUtf8());
    }

    // Qt's own dialogs speak the interface's language, whatever the session's.
    void theSaveDialogIsInKorean() {
        RunningApp r;
        QVERIFY(r.showActive());
        QVERIFY(test::waitUntil([&] { return r.shows(QStringLiteral("moreButton")); }));
        QFileDialog* dialog = r.openSaveDialog();
        QVERIFY(dialog);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        QVERIFY(buttons->button(QDialogButtonBox::Save) && buttons->button(QDialogButtonBox::Cancel));
        // Without the mnemonic, which Korean writes after the word: "저장(&S)".
        auto shown = [&](QDialogButtonBox::StandardButton b) {
            return buttons->button(b)->text().remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
        };
        QCOMPARE(shown(QDialogButtonBox::Save), QStringLiteral("저장"));
        QCOMPARE(shown(QDialogButtonBox::Cancel), QStringLiteral("취소"));
        dialog->reject();
        QVERIFY(test::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    }

    // The text-size keys, the settings key and the search key work with the focus in a
    // summary line's text and in the search field, typed on the X server.
    void windowKeysWorkWhereverTheFocusIs() {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("needs xdotool");
        UserDefaults::standard().remove(QStringLiteral("textScale"));
        RunningApp r;
        QVERIFY(r.showActive());
        // A click into the first summary line puts the focus in its text.
        QQuickItem* bullet = nullptr;
        QVERIFY(test::waitUntil([&] {
            for (QQuickItem* i : test::QuickStage::treeBelow(r.window()->contentItem()))
                if (i->inherits("QQuickTextEdit") && i->isVisible() && i->property("text") == r.meeting.summary.first())
                    bullet = i;
            return bullet != nullptr;
        }));
        auto clickBullet = [&] {
            const QPoint at = bullet->mapToScene(QPointF(20, bullet->height() / 2)).toPoint();
            QTest::mouseClick(r.window(), Qt::LeftButton, Qt::NoModifier, at);
            return test::waitUntil([&] { return r.window()->activeFocusItem() == bullet; });
        };
        QVERIFY(clickBullet());

        auto scaleAfter = [&](const QString& keys, double expected) {
            pressKeys(keys);
            return test::waitUntil([&] { return storedScale() == expected; });
        };
        QVERIFY2(scaleAfter(QStringLiteral("ctrl+equal"), 1.1), qPrintable(QString::number(storedScale())));
        QVERIFY(scaleAfter(QStringLiteral("ctrl+equal"), 1.2));
        QVERIFY(scaleAfter(QStringLiteral("ctrl+minus"), 1.1));
        QVERIFY(scaleAfter(QStringLiteral("ctrl+0"), 1.0));
        QCOMPARE(r.window()->activeFocusItem(), bullet);

        pressKeys(QStringLiteral("ctrl+comma"));
        QVERIFY(test::waitUntil([&] { return r.main()->selection()->settings() == SettingsPane::account; }));
        r.main()->selection()->setSettings(std::nullopt);
        QVERIFY(test::waitUntil([&] { return !r.shows(QStringLiteral("settingsPanel")); }));

        // Ctrl+K moves the focus into the sidebar's search field, where the keys still work.
        QVERIFY(clickBullet());
        pressKeys(QStringLiteral("ctrl+k"));
        QQuickItem* sidebar = r.item(QStringLiteral("wideSidebar"));
        QVERIFY(sidebar);
        QVERIFY(test::waitUntil([&] {
            QQuickItem* focus = r.window()->activeFocusItem();
            return focus && focus->inherits("QQuickTextField") &&
                   test::QuickStage::treeBelow(sidebar).contains(focus);
        }));
        QVERIFY(scaleAfter(QStringLiteral("ctrl+equal"), 1.1));
        QVERIFY(scaleAfter(QStringLiteral("ctrl+0"), 1.0));
        pressKeys(QStringLiteral("ctrl+comma"));
        QVERIFY(test::waitUntil([&] { return r.main()->selection()->settings() == SettingsPane::account; }));
        // The keys typed nothing into the field.
        QCOMPARE(r.main()->selection()->query(), QString());
    }

    // Escape closes the settings with the focus in a page's text, where that text would
    // take a key shortcut; while they cover the window Ctrl+K leaves the search field
    // behind them alone.
    void escapeClosesTheSettingsWhereverTheFocusIs() {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("needs xdotool");
        RunningApp r;
        QVERIFY(r.showActive());
        QQuickItem* bullet = r.bullet();
        QVERIFY(bullet);
        QVERIFY(r.focusInto(bullet));
        pressKeys(QStringLiteral("ctrl+comma"));
        QVERIFY(test::waitUntil([&] { return r.shows(QStringLiteral("settingsPanel")); }));
        pressKeys(QStringLiteral("Escape"));
        QVERIFY(test::waitUntil([&] { return !r.main()->selection()->settings(); }));
        QVERIFY(test::waitUntil([&] { return !r.shows(QStringLiteral("settingsPanel")); }));
        QCOMPARE(r.window()->activeFocusItem(), bullet);

        pressKeys(QStringLiteral("ctrl+comma"));
        QVERIFY(test::waitUntil([&] { return r.shows(QStringLiteral("settingsPanel")); }));
        pressKeys(QStringLiteral("ctrl+k"));
        pressKeys(QStringLiteral("Escape"));
        QVERIFY(test::waitUntil([&] { return !r.main()->selection()->settings(); }));
        QVERIFY(test::waitUntil([&] { return !r.shows(QStringLiteral("settingsPanel")); }));
        // The search key, pressed under the settings, moved nothing.
        QVERIFY(!r.searching());
        QCOMPARE(r.window()->activeFocusItem(), bullet);
        QCOMPARE(r.main()->selection()->query(), QString());
        // Uncovered, it does.
        pressKeys(QStringLiteral("ctrl+k"));
        QVERIFY(test::waitUntil([&] { return r.searching(); }));
        // With the focus in the field, Escape still closes the settings.
        pressKeys(QStringLiteral("ctrl+comma"));
        QVERIFY(test::waitUntil([&] { return r.shows(QStringLiteral("settingsPanel")); }));
        pressKeys(QStringLiteral("Escape"));
        QVERIFY(test::waitUntil([&] { return !r.main()->selection()->settings(); }));
    }

    // In the naming popover Escape closes a person's menu first, then the popover.
    void escapeClosesThePersonMenuFirst() {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("needs xdotool");
        // Without notes the transcript and its speakers stand at the top of the page.
        RunningApp r([](SavedMeeting& m) {
            m.summary.clear();
            m.ledger.clear();
            for (TranscriptLine& l : m.transcript)
                l.voice = QStringLiteral("화자 1");
        });
        // A person remembered from an earlier meeting.
        SavedMeeting past;
        past.id = QStringLiteral("20260210-100000");
        past.start = QDateTime(QDate(2026, 2, 10), QTime(1, 0), QTimeZone::utc());
        r.app->vault()->keep({MeetingPrint{QStringLiteral("P0"), QStringLiteral("mic"), {1.0f, 1.0f}, 5, std::nullopt}},
                             past.id);
        r.app->vault()->remember(QStringLiteral("P0"), QStringLiteral("지민"), std::nullopt, past);
        const QString person = r.app->vault()->people().first().id;
        QVERIFY(r.showActive());

        QVERIFY(test::waitUntil([&] { return r.shows(QStringLiteral("chip:화자 1")); }));
        QQuickItem* chip = r.item(QStringLiteral("chip:화자 1"));
        pointerClick(chip);
        QVERIFY(test::waitUntil([&] { return r.shows(QStringLiteral("namerField")); }));
        QVERIFY(test::waitUntil([&] { return r.shows(QStringLiteral("person:") + person); }));
        QQuickItem* row = r.item(QStringLiteral("person:") + person);
        pointerOnto(row);
        QQuickItem* more = nullptr;
        QVERIFY(test::waitUntil([&] {
            more = r.item(QStringLiteral("ellipsis"), row);
            return more && more->isVisible() && more->width() > 0;
        }));
        // Laid out in its row (the row's trailing part is placed once it has a size).
        QVERIFY(test::waitUntil([&] {
            const double middle = more->mapToScene(QPointF(0, more->height() / 2)).y();
            return std::abs(middle - row->mapToScene(QPointF(0, row->height() / 2)).y()) < 1;
        }));
        pointerClick(more);
        QVERIFY(test::waitUntil([&] { return r.shows(QStringLiteral("personMenu")); }));

        pressKeys(QStringLiteral("Escape"));
        QVERIFY(test::waitUntil([&] { return !r.shows(QStringLiteral("personMenu")); }));
        QVERIFY(r.shows(QStringLiteral("namerField")));
        pressKeys(QStringLiteral("Escape"));
        QVERIFY(test::waitUntil([&] { return !r.shows(QStringLiteral("namerField")); }));
        QVERIFY(r.shows(QStringLiteral("chip:화자 1")));
    }

    // A name typed on the X server right after the click on a speaker's chip, as a user
    // types without waiting, is taken whole by the popover's field: Return saves all of it.
    void aNameTypedRightAfterTheChipsClickIsKeptWhole() {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("needs xdotool");
        RunningApp r([](SavedMeeting& m) {
            m.summary.clear();
            m.ledger.clear();
            for (TranscriptLine& l : m.transcript)
                l.voice = QStringLiteral("화자 1");
        });
        QVERIFY(r.showActive());
        QVERIFY(test::waitUntil([&] { return r.shows(QStringLiteral("chip:화자 1")); }));
        QQuickItem* chip = r.item(QStringLiteral("chip:화자 1"));
        const QPoint at = chip->mapToGlobal(QPointF(chip->width() / 2, chip->height() / 2)).toPoint();

        // One run of the server's events: the pointer onto the chip, its click, then the
        // name's keys at a typist's pace and Return, none waiting for what shows.
        const QString name = QStringLiteral("Kim Minji");
        QProcess user;
        user.start(QStringLiteral("xdotool"),
                   {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                    QStringLiteral("1"), QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("80"), name});
        QVERIFY(user.waitForStarted(30000));
        QVERIFY(test::waitUntil([&] { return user.state() == QProcess::NotRunning; }));
        QCOMPARE(user.exitCode(), 0);
        user.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY(user.waitForStarted(30000));
        QVERIFY(test::waitUntil([&] { return user.state() == QProcess::NotRunning; }));

        const auto stored = [&] {
            QString why;
            const auto m = MeetingStore::readMeeting(r.meetings.path(r.meeting.id + QStringLiteral(".json")), &why);
            return m ? m->displayName(QStringLiteral("화자 1")) : why;
        };
        QVERIFY2(test::waitUntil([&] { return stored() == name; }),
                 qPrintable(QStringLiteral("saved \"%1\"; the field holds \"%2\"")
                                .arg(stored(), r.item(QStringLiteral("namerField"))
                                                   ? r.item(QStringLiteral("namerField"))->property("text").toString()
                                                   : QStringLiteral("(closed)"))));
    }

    // The chips are made again whenever what they show changes, as each line heard while
    // a meeting runs changes the speakers' shares: a name being typed into a chip's popover
    // meanwhile is kept whole, in the field the user typed into, and Return saves all of it.
    void aNameBeingTypedIsKeptWhileTheChipsChange() {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("needs xdotool");
        RunningApp r([](SavedMeeting& m) {
            m.summary.clear();
            m.ledger.clear();
            m.transcript[0].voice = QStringLiteral("화자 1");
            m.transcript[1].voice = QStringLiteral("화자 2");
        });
        QVERIFY(r.showActive());
        QVERIFY(test::waitUntil([&] { return r.shows(QStringLiteral("chip:화자 1")); }));
        QQuickItem* chip = r.item(QStringLiteral("chip:화자 1"));
        const QString share = r.item(QStringLiteral("chipShare"), chip)->property("text").toString();
        const QPoint at = chip->mapToGlobal(QPointF(chip->width() / 2, chip->height() / 2)).toPoint();
        const auto user = [](const QStringList& args) {
            QProcess p;
            p.start(QStringLiteral("xdotool"), args);
            return p.waitForFinished(30000) && p.exitCode() == 0;
        };
        const auto field = [&] { return r.item(QStringLiteral("namerField")); };

        // The click and the name's first word at once, as a user types.
        QVERIFY(user({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                      QStringLiteral("1"), QStringLiteral("type"), QStringLiteral("Kim ")}));
        QVERIFY(test::waitUntil([&] { return field() && field()->property("text").toString() == QStringLiteral("Kim "); }));

        // 화자 2 speaks again: the shares change and the chips are made again.
        r.app->library()->update(r.meeting.id, [](SavedMeeting& m) {
            TranscriptLine more = test::PageFixture::line(m, 3, QStringLiteral("배포 일정은 금요일로 다시 잡을게요."));
            more.voice = QStringLiteral("화자 2");
            m.transcript.append(more);
        });
        QVERIFY(test::waitUntil([&] {
            QQuickItem* now = r.item(QStringLiteral("chip:화자 1"));
            QQuickItem* shown = now ? r.item(QStringLiteral("chipShare"), now) : nullptr;
            return shown && shown->property("text").toString() != share;
        }));

        QVERIFY(user({QStringLiteral("type"), QStringLiteral("Minji")}));
        QVERIFY(user({QStringLiteral("key"), QStringLiteral("Return")}));
        const auto stored = [&] {
            QString why;
            const auto m = MeetingStore::readMeeting(r.meetings.path(r.meeting.id + QStringLiteral(".json")), &why);
            return m ? m->displayName(QStringLiteral("화자 1")) : why;
        };
        QVERIFY2(test::waitUntil([&] { return stored() == QStringLiteral("Kim Minji"); }),
                 qPrintable(QStringLiteral("saved \"%1\"; the field holds \"%2\"")
                                .arg(stored(), field() ? field()->property("text").toString() : QStringLiteral("(closed)"))));
    }

    // The sidebar's "회의 시작" starts a meeting; while it runs the button is disabled and
    // drawn at 0.25, the pointer on it brings no tooltip and a click on it does nothing.
    void startButtonDimsWhileAMeetingRuns() {
        // The engine is the stand-in program announcing a loopback fake engine; the meeting
        // listens to the test session's microphone.
        test::FakeHttpServer engine;
        engine.on("POST", "/sessions", test::reply({{"session_id", "s1"}}));
        engine.on("POST", "/sessions/s1/ledger", test::reply({{"items", QJsonArray()}}));
        qputenv("VELMO_ENGINE_BIN", VELMO_BIN_DIR "/velmo-test-engine");
        qputenv("VELMO_STUB_PORT", QByteArray::number(engine.port()));
        UserDefaults::standard().set(QStringLiteral("meetingMode"), QStringLiteral("inperson"));
        RunningApp r;
        r.app->engine()->start();
        QVERIFY(r.showActive());
        QQuickItem* start = nullptr;
        QVERIFY(test::waitUntil([&] { return (start = r.shown(QStringLiteral("wideSidebar"), QStringLiteral("startButton"))); }));
        QVERIFY(start->isEnabled());
        QCOMPARE(start->opacity(), 1.0);

        // The button starts the meeting.
        MeetingModel* meeting = r.app->meeting();
        pointerClick(start);
        QVERIFY2(test::waitUntil([&] { return meeting->state().isListening(); }), qPrintable(meeting->state().text));
        const QString live = meeting->live() ? meeting->live()->id : QString();
        QVERIFY(!live.isEmpty());
        QVERIFY(test::waitUntil([&] { return !start->isEnabled(); }));
        QCOMPARE(start->opacity(), 0.25);

        // Now the pointer on it brings no tooltip, and a click does nothing.
        QObject* tip = toolTipOf(start);
        QVERIFY(tip);
        pointerOnto(start);
        QVERIFY(!test::waitUntil([&] { return tip->property("visible").toBool(); }, 1500));
        pointerClick(start);
        QVERIFY(meeting->state().isListening());
        QCOMPARE(meeting->live()->id, live);

        meeting->stop();
        QVERIFY(test::waitUntil([&] { return !meeting->isRunning(); }));
        QVERIFY(test::waitUntil([&] { return start->isEnabled(); }));
        QCOMPARE(start->opacity(), 1.0);
    }

    // A title typed and not yet entered is the meeting's title once its page goes, whether
    // the window is closed or the application quits; and the page goes without a warning.
    void aTitleBeingTypedIsKeptWhenThePageGoes() {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("\\.qml|TypeError|QML ")));
        RunningApp r;
        const auto typeTitle = [&](const QString& text) {
            QVERIFY(r.showActive());
            QVERIFY(test::waitUntil([&] { return r.shows(QStringLiteral("titleText")); }));
            r.click(QStringLiteral("titleText"));
            QQuickItem* field = r.item(QStringLiteral("titleField"));
            QVERIFY(field);
            // A window shown again can lose the focus for a moment while the window manager
            // settles, which ends an edit as any switch of windows does: the title is then
            // clicked again, as a user would.
            QVERIFY(test::waitUntil([&] {
                if (field->isVisible() && field->hasActiveFocus())
                    return true;
                if (!field->isVisible() && r.window()->isActive())
                    r.click(QStringLiteral("titleText"));
                return false;
            }));
            QMetaObject::invokeMethod(field, "selectAll");
            // Typed as an input method hands Korean text over: committed whole.
            QInputMethodEvent typed;
            typed.setCommitString(text);
            QCoreApplication::sendEvent(r.window()->focusObject(), &typed);
            QCOMPARE(field->property("text").toString(), text);
        };
        const auto stored = [&] {
            QString why;
            const auto m = MeetingStore::readMeeting(r.meetings.path(r.meeting.id + QStringLiteral(".json")), &why);
            return m && m->title ? *m->title : why;
        };

        typeTitle(QStringLiteral("창을 닫기 전 제목"));
        r.main()->close();
        // The rename takes its turn on the meetings folder's writer; a busy disk may take seconds.
        QTRY_COMPARE_WITH_TIMEOUT(stored(), QStringLiteral("창을 닫기 전 제목"), 60000);

        typeTitle(QStringLiteral("끄기 전 제목"));
        r.app->applicationWillTerminate();
        QCOMPARE(stored(), QStringLiteral("끄기 전 제목"));
    }

    // The sidebar's search finds a meeting by what was said in it, though the list keeps its
    // lines in the file, and the sidebar lists it.
    void theSearchFindsWhatWasSaid() {
        RunningApp r;
        QVERIFY(r.showActive());
        MainViewModel* view = r.main()->view();
        QVERIFY(test::waitUntil([&] { return view->pageId() == r.meeting.id; }));
        QVERIFY(r.app->library()->meetings().at(0).linesOnDisk > 0);
        // The rows of the sidebar that show a meeting.
        const auto listed = [&] {
            QStringList ids;
            for (const MeetingListLogic::Item& i : view->list()->items())
                if (i.kind == MeetingListLogic::Item::Kind::row && !i.collapsed)
                    ids.append(i.id);
            return ids;
        };
        r.main()->selection()->setQuery(QStringLiteral("나가요"));  // said only, not in the notes
        QVERIFY(test::waitUntil([&] { return view->pageId() == r.meeting.id && listed() == QStringList{r.meeting.id}; }));
        QCOMPARE(view->ids(), QStringList{r.meeting.id});
        r.main()->selection()->setQuery(QStringLiteral("아무도 안 한 말"));
        QVERIFY(test::waitUntil([&] { return view->pageName() == QLatin1String("clear"); }));
        QVERIFY(listed().isEmpty());
    }

    void aFolderThatTakesNoFileSaysSo() {
        RunningApp r;
        QVERIFY(r.showActive());
        QVERIFY(test::waitUntil([&] { return r.shows(QStringLiteral("moreButton")); }));

        QTemporaryDir out;
        const QString folder = out.filePath(QStringLiteral("read-only"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        // The superuser writes into any folder whatever its mode; /proc takes no new file
        // from anyone.
        QFile probe(folder + QStringLiteral("/probe"));
        const bool modeHolds = !probe.open(QIODevice::WriteOnly);
        probe.remove();
        const QString target = modeHolds ? folder + QStringLiteral("/x.md") : QStringLiteral("/proc/velmo-x.md");

        QFileDialog* dialog = r.openSaveDialog();
        QVERIFY(dialog);
        QVERIFY(test::typeIntoSaveDialog(dialog, target));
        QObject* alert = nullptr;
        QVERIFY(test::waitUntil([&] {
            QQuickItem* view = r.item(QStringLiteral("meetingPage"));
            alert = view ? view->findChild<QObject*>(QStringLiteral("alertDialog")) : nullptr;
            return alert && alert->property("visible").toBool();
        }));
        QCOMPARE(alert->property("title").toString(), QStringLiteral("파일로 저장하지 못했어요"));
        QVERIFY(!QFile::exists(target));
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

VELMO_TEST_CLASS(MainWindowWiringTest)
#include "MainWindowWiringTest.moc"
