/*
 * Registers system-wide key chords and runs an action when one is pressed. Each HotKey takes a
 * number, stores its action under it in a shared registry and asks the backend to grab the chord;
 * the backend reports presses by number, and dispatch() finds the action. The backend is made on
 * first use: X11 when a display can be opened, otherwise one that refuses each grab. The registry
 * has no lock, so all of this belongs on one thread.
 */
#include "app/HotKey.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <vector>

#include "design/KeyText.h"
#include "platform/Log.h"

namespace velmo {

namespace {

// Shared by all HotKey objects. The number is the only link between a backend's grab and its
// action, so a backend never needs to know about HotKey objects.
struct Registry {
    std::map<quint32, std::function<void()>> actions;
    quint32 nextID = 1;
    std::unique_ptr<HotKeyBackend> backend;
};

Registry& registry() {
    static Registry r;
    return r;
}

class NoHotKeyBackend final : public HotKeyBackend {
public:
    // Any non-zero status means failure, so a HotKey made without a display ends up unregistered
    // but is otherwise usable.
    int grab(quint32, int, int) override { return -1; }
    void release(quint32) override {}
};

}  // namespace

HotKeyBackend& HotKey::backend() {
    Registry& r = registry();
    if (!r.backend) {
        auto x11 = std::make_unique<X11HotKeyBackend>();
        if (x11->connected())
            r.backend = std::move(x11);
        else
            r.backend = std::make_unique<NoHotKeyBackend>();
        // Every backend needs this link, or its presses would lead nowhere; useBackend() sets it
        // as well.
        r.backend->onPressed = &HotKey::dispatch;
    }
    return *r.backend;
}

void HotKey::useBackend(std::unique_ptr<HotKeyBackend> backend) {
    Registry& r = registry();
    r.backend = std::move(backend);
    // Null is allowed: the next call of backend() then makes the default one again.
    if (r.backend)
        r.backend->onPressed = &HotKey::dispatch;
    r.actions.clear();
    r.nextID = 1;
    KeyText::resetWorks();
}

HotKey::HotKey(int keyCode, int modifiers, std::function<void()> action) {
    Registry& r = registry();
    number_ = r.nextID++;
    // Stored before the grab, so that the action can be found as soon as the backend may report a
    // press.
    r.actions[number_] = std::move(action);
    const int status = backend().grab(number_, keyCode, modifiers);
    registered_ = status == 0;
    if (registered_)
        Log::info(QStringLiteral("hotkey %1/%2 registered").arg(keyCode).arg(modifiers));
    else
        Log::info(QStringLiteral("hotkey %1/%2 not registered (%3)").arg(keyCode).arg(modifiers).arg(status));
    // Key caps, menus and notes promise only the chords the desktop gave us.
    if (const QChar letter = letterOf(keyCode); !letter.isNull())
        KeyText::setWorks(letter, registered_);
}

// A null character for any other key code tells the constructor to leave KeyText alone.
QChar HotKey::letterOf(int keyCode) {
    switch (keyCode) {
    case keyCodeM: return u'M';
    case keyCodeA: return u'A';
    case keyCodeT: return u'T';
    default: return {};
    }
}

HotKey::~HotKey() {
    // The action stays in the table and the number is never handed out again.
    if (registered_ && registry().backend)
        registry().backend->release(number_);
}

// Unknown numbers are ignored. The delay also protects the X11 backend, which calls this while
// looping over its grabs: an action that creates or destroys a HotKey would otherwise change that
// list in mid-loop.
void HotKey::dispatch(quint32 number) {
    Registry& r = registry();
    auto it = r.actions.find(number);
    if (it == r.actions.end())
        return;
    // The action runs after the event has been handled, never inside it.
    QTimer::singleShot(0, QCoreApplication::instance(), it->second);
}

// --- X11 -------------------------------------------------------------------------------

namespace {

// ANSI virtual key codes of the chords we use, as X key symbols.
KeySym keySymFor(int keyCode) {
    // A key code missing here gives NoSymbol, and grab() then fails with -2. A new chord therefore
    // needs its key added here first.
    switch (keyCode) {
    case 0: return XK_a;
    case 1: return XK_s;
    case 2: return XK_d;
    case 17: return XK_t;
    case 46: return XK_m;
    default: return NoSymbol;
    }
}

unsigned int x11Modifiers(int mask) {
    // Translates bit by bit and ignores unknown bits: 2304 is 256 + 2048 and becomes Mod4Mask |
    // Mod1Mask, that is Super and Alt.
    unsigned int m = 0;
    if (mask & 256)
        m |= Mod4Mask;  // Command -> Super
    if (mask & 2048)
        m |= Mod1Mask;  // Option -> Alt
    if (mask & 4096)
        m |= ControlMask;
    if (mask & 512)
        m |= ShiftMask;
    return m;
}

// Xlib error handlers get no user pointer, so the code has to travel through a variable at file
// level. Xlib's default handler would end the process, which a refused chord must not do.
int lastXError = 0;
int recordXError(Display*, XErrorEvent* event) {
    lastXError = event->error_code;
    return 0;
}

}  // namespace

struct X11HotKeyBackend::Impl {
    Display* display = nullptr;
    QSocketNotifier* notifier = nullptr;
    struct Grab {
        quint32 number;
        KeyCode code;
        unsigned int modifiers;
        // True from the first press until the key's release, so that repeats of a held key are not
        // reported again.
        bool down = false;
    };
    std::vector<Grab> grabs;
    // NumLock and CapsLock must not stop a chord from working.
    std::vector<unsigned int> lockVariants() const { return {0, LockMask, Mod2Mask, LockMask | Mod2Mask}; }
};

X11HotKeyBackend::X11HotKeyBackend() : d(std::make_unique<Impl>()) {
    // On this return and the next, `display` stays null, which is how connected() and the other
    // methods recognise a backend that cannot work.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    d->display = XOpenDisplay(nullptr);
    if (!d->display)
        return;
    // Held keys then repeat as presses without releases, so one hold is one press.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(d->display, True, &supported);
    XSelectInput(d->display, DefaultRootWindow(d->display), KeyPressMask | KeyReleaseMask);
    d->notifier = new QSocketNotifier(ConnectionNumber(d->display), QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, &X11HotKeyBackend::readEvents);
}

X11HotKeyBackend::~X11HotKeyBackend() {
    if (d->display)
        XCloseDisplay(d->display);
}

bool X11HotKeyBackend::connected() const { return d->display != nullptr; }

int X11HotKeyBackend::grab(quint32 number, int keyCode, int modifiers) {
    // The negative results are this class's own: -1 for no display, -2 for a key with no code on
    // this keyboard. Positive ones are X error codes, so the logged number tells the cases apart.
    if (!d->display)
        return -1;
    KeySym sym = keySymFor(keyCode);
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d->display, sym);
    if (code == 0)
        return -2;
    const unsigned int mods = x11Modifiers(modifiers);
    Window root = DefaultRootWindow(d->display);
    // X reports errors late. This first sync delivers those of earlier requests to the previous
    // handler, so they are not mistaken for a failed grab.
    XSync(d->display, False);
    lastXError = 0;
    auto previous = XSetErrorHandler(recordXError);
    // X matches modifiers exactly, so the chord is grabbed four times, once for each combination
    // of the lock keys.
    for (unsigned int lock : d->lockVariants())
        XGrabKey(d->display, code, mods | lock, root, True, GrabModeAsync, GrabModeAsync);
    // Waits until the server has answered all four grabs. Without it the old handler would be back
    // before an error arrived, and the status would read 0.
    XSync(d->display, False);
    XSetErrorHandler(previous);
    const int status = lastXError;
    // Some of the four variants may have been granted before one was refused, so all are given
    // back; a chord is held completely or not at all. A chord taken by another program typically
    // gives BadAccess, which is 10.
    if (status != 0) {
        for (unsigned int lock : d->lockVariants())
            XUngrabKey(d->display, code, mods | lock, root);
        XSync(d->display, False);
        return status;
    }
    d->grabs.push_back({number, code, mods});
    return 0;
}

void X11HotKeyBackend::release(quint32 number) {
    if (!d->display)
        return;
    Window root = DefaultRootWindow(d->display);
    for (auto it = d->grabs.begin(); it != d->grabs.end(); ++it) {
        if (it->number != number)
            continue;
        for (unsigned int lock : d->lockVariants())
            XUngrabKey(d->display, it->code, it->modifiers | lock, root);
        // Sends the requests without waiting for a reply. The return right after erase() matters,
        // since `it` is no longer valid then.
        XFlush(d->display);
        d->grabs.erase(it);
        return;
    }
}

void X11HotKeyBackend::readEvents() {
    // The lock keys are left out on purpose: a press with Super and NumLock has Mod4Mask |
    // Mod2Mask in its state and is reduced to Mod4Mask, which equals the stored modifiers.
    const unsigned int relevant = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;
    // Reads until nothing is pending. Xlib may already have moved several events from the socket
    // into its own queue, and the notifier would not fire again for those.
    while (XPending(d->display)) {
        XEvent event;
        XNextEvent(d->display, &event);
        if (event.type != KeyPress && event.type != KeyRelease)
            continue;
        const XKeyEvent& key = event.xkey;
        for (auto& g : d->grabs) {
            if (g.code != key.keycode)
                continue;
            // Compares only the key, not the modifiers: a user may let go of Super before the
            // letter, and the grab must still be ready for the next press.
            if (event.type == KeyRelease) {
                g.down = false;
                continue;
            }
            if ((key.state & relevant) != g.modifiers || g.down)
                continue;
            g.down = true;
            if (onPressed)
                onPressed(g.number);
        }
    }
}

}  // namespace velmo
