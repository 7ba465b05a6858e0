// ctest-labels: x11
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <QAction>
#include <QKeySequence>

#include "app/HotKey.h"
#include "app/StatusItem.h"
#include "design/KeyText.h"
#include "platform/Log.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// Stands in for the X server: grab answers with a status per key code, where 0 means the chord is
// held, and keeps a record that the test compares afterwards. Presses are made by calling the
// inherited onPressed with a chord's number.
class FakeBackend : public HotKeyBackend {
public:
    std::map<int, int> refuse;  // key code -> status
    std::vector<std::pair<quint32, int>> grabbed;
    std::vector<quint32> released;
    int grab(quint32 number, int keyCode, int) override {
        // Looked up with find because key code 0 is a real key here (A): a key is refused only if
        // it has an entry, whatever its code or status.
        auto it = refuse.find(keyCode);
        if (it != refuse.end())
            return it->second;
        // Reached for granted chords only, so a refused number is not in the record.
        grabbed.emplace_back(number, keyCode);
        return 0;
    }
    void release(quint32 number) override { released.push_back(number); }
};

// Another client of the test session's X server, holding Ctrl+Alt+Super+A before Velmo
// asks for it (null when it cannot connect). Velmo's own connection goes to that server.
Display* anotherClientHoldingA(const QByteArray& display) {
    qputenv("DISPLAY", display);
    Display* other = XOpenDisplay(display.constData());
    if (!other)
        return nullptr;
    const KeyCode code = XKeysymToKeycode(other, XK_a);
    XGrabKey(other, code, ControlMask | Mod1Mask | Mod4Mask, DefaultRootWindow(other), True, GrabModeAsync,
             GrabModeAsync);
    // XGrabKey only queues the request. Without this round trip Velmo's connection could reach the
    // server first and get the chord itself.
    XSync(other, False);
    return other;
}

// Collects the log lines starting with "hotkey" while it lives. The observer holds this object's
// address, so the object must stay where it was built and take the observer away when it goes.
struct LogCapture {
    QStringList lines;
    int id;
    LogCapture() { id = Log::addObserver([this](const QString& l) { if (l.startsWith("hotkey")) lines << l; }); }
    ~LogCapture() { Log::removeObserver(id); }
};

}  // namespace

class HotKeyTest : public QObject {
    Q_OBJECT
private slots:
    void chordsAreNumberedInOrderAndLogged() {
        auto owned = std::make_unique<FakeBackend>();
        // Kept because ownership moves into HotKey below; it may be used only while this backend
        // is still the installed one.
        FakeBackend* fake = owned.get();
        fake->refuse[HotKey::keyCodeA] = 10;
        HotKey::useBackend(std::move(owned));
        LogCapture log;
        QStringList ran;
        {
            HotKey m(HotKey::keyCodeM, HotKey::modifiersControlOptionCommand, [&] { ran << "M"; });
            HotKey a(HotKey::keyCodeA, HotKey::modifiersControlOptionCommand, [&] { ran << "A"; });
            HotKey t(HotKey::keyCodeT, HotKey::modifiersControlOptionCommand, [&] { ran << "T"; });
            QCOMPARE(m.number(), 1u);
            // A refused chord uses up its number too: A takes 2, and T after it gets 3.
            QCOMPARE(a.number(), 2u);
            QCOMPARE(t.number(), 3u);
            QVERIFY(m.registered());
            QVERIFY(!a.registered());
            // Each line gives key code/modifiers, and for a refusal the status the backend
            // returned: the 10 set for key code 0 above.
            QCOMPARE(log.lines, (QStringList{"hotkey 46/6400 registered", "hotkey 0/6400 not registered (10)",
                                            "hotkey 17/6400 registered"}));

            // The action runs after the press has been handled, not inside it.
            fake->onPressed(3);
            QVERIFY(ran.isEmpty());
            test::drainEvents();
            QCOMPARE(ran, QStringList{"T"});
            fake->onPressed(99);  // no such chord: ignored
            test::drainEvents();
            QCOMPARE(ran, QStringList{"T"});
        }
        // Destroying releases what was grabbed; numbers are not reused.
        QCOMPARE(fake->released, (std::vector<quint32>{3, 1}));
        // The scope destroyed its chords in reverse order, T (3) then M (1); A (2) was never
        // grabbed and so is not released. The next chord gets 4 although all three are gone.
        HotKey next(HotKey::keyCodeT, HotKey::modifiersControlOptionCommand, [] {});
        QCOMPARE(next.number(), 4u);
        HotKey::useBackend(nullptr);
    }

    void realChordRunsOncePerPressEvenWhileHeld() {
        const QByteArray display = qgetenv("VELMO_TEST_DISPLAY");
        if (display.isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty())
            QSKIP("needs the test session's X server and xdotool");
        qputenv("DISPLAY", display);
        auto backend = std::make_unique<X11HotKeyBackend>();
        // Asked before the move, which leaves this pointer empty.
        QVERIFY(backend->connected());
        HotKey::useBackend(std::move(backend));
        int ran = 0;
        {
            HotKey t(HotKey::keyCodeT, HotKey::modifiersControlOptionCommand, [&] { ++ran; });
            QVERIFY(t.registered());
            QProcess::execute("xdotool", {"keydown", "ctrl+alt+super+t"});
            // The key stays down through this wait, so repeated presses would reach the backend
            // and raise the count if they were taken as new ones.
            QTest::qWait(800);  // long enough for the server to repeat the key
            QProcess::execute("xdotool", {"keyup", "ctrl+alt+super+t"});
            // Waits for at least one run, not exactly one, so that a surplus run shows up in the
            // comparison below with its count instead of as a timeout.
            QVERIFY(test::waitUntil([&] { return ran >= 1; }, 30000));
            // Leaves time for a late second run, from a repeat or from the key going up, before
            // the count is checked.
            QTest::qWait(200);
            QCOMPARE(ran, 1);
            // A full press after the release must run the action again: ignoring repeats must not
            // leave the chord deaf.
            QProcess::execute("xdotool", {"key", "ctrl+alt+super+t"});
            QVERIFY(test::waitUntil([&] { return ran == 2; }, 30000));
        }
        HotKey::useBackend(nullptr);
    }

    void chordHeldByAnotherClientIsRefused() {
        const QByteArray display = qgetenv("VELMO_TEST_DISPLAY");
        if (display.isEmpty())
            QSKIP("needs the test session's X server");
        Display* other = anotherClientHoldingA(display);
        QVERIFY(other);
        HotKey::useBackend(std::make_unique<X11HotKeyBackend>());
        LogCapture log;
        {
            HotKey a(HotKey::keyCodeA, HotKey::modifiersControlOptionCommand, [] {});
            QVERIFY(!a.registered());
            // One refusal concerns that chord alone: the same backend still gets T afterwards.
            HotKey t(HotKey::keyCodeT, HotKey::modifiersControlOptionCommand, [] {});
            QVERIFY(t.registered());
        }
        // Here the 10 comes from the X server: it is BadAccess, the error for a key combination
        // another client has already grabbed.
        QCOMPARE(log.lines, (QStringList{"hotkey 0/6400 not registered (10)", "hotkey 17/6400 registered"}));
        HotKey::useBackend(nullptr);
        XCloseDisplay(other);
    }

    // A chord another program holds is not promised: the key table says so, and the tray
    // menu offers the item without the chord (its label and its shortcut), while the chords
    // Velmo got stay in their items. A new chord service starts with every chord counted in.
    void refusedChordIsNotPromised() {
        const QByteArray display = qgetenv("VELMO_TEST_DISPLAY");
        if (display.isEmpty())
            QSKIP("needs the test session's X server");
        Display* other = anotherClientHoldingA(display);
        QVERIFY(other);
        HotKey::useBackend(std::make_unique<X11HotKeyBackend>());
        StatusItem tray({});
        // Fetched once and read again after apply, so the checks below also need the menu to
        // change these same actions in place.
        const auto items = tray.items();
        // The other client already holds A, but no HotKey has asked for it yet, so the label still
        // carries the chord. The tab separates the item's words from its chord.
        QCOMPARE(items.at(4)->text(), QStringLiteral("직접 묻기\tCtrl+Alt+Super+A"));
        {
            HotKey m(HotKey::keyCodeM, HotKey::modifiersControlOptionCommand, [] {});
            HotKey a(HotKey::keyCodeA, HotKey::modifiersControlOptionCommand, [] {});
            HotKey t(HotKey::keyCodeT, HotKey::modifiersControlOptionCommand, [] {});
            QVERIFY(m.registered() && !a.registered() && t.registered());
            QVERIFY(KeyText::works(u'M'));
            QVERIFY(!KeyText::works(u'A'));
            QVERIFY(KeyText::works(u'T'));
            // The menu is brought up to date whenever it is refreshed (each time it opens).
            tray.apply(StatusMenuState{});
            QCOMPARE(items.at(3)->text(), QStringLiteral("회의 끝내기\tCtrl+Alt+Super+M"));
            QCOMPARE(items.at(4)->text(), QStringLiteral("직접 묻기"));
            // The shortcut is checked apart from the label, since an action can show a chord
            // through either.
            QVERIFY(items.at(4)->shortcut().isEmpty());
            QCOMPARE(items.at(6)->text(), QStringLiteral("메인 창 열기\tCtrl+Alt+Super+T"));
            QCOMPARE(items.at(6)->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::META | Qt::Key_T));
        }
        HotKey::useBackend(nullptr);
        // The other client still holds A at this point: the refusal was forgotten with the backend
        // that met it, not because the chord came free.
        QVERIFY(KeyText::works(u'A'));
        // Closing the connection gives up its grab, so A is free again for later tests on this
        // server.
        XCloseDisplay(other);
    }
};

VELMO_TEST_CLASS(HotKeyTest)
#include "HotKeyTest.moc"
