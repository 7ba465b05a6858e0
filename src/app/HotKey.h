#pragma once
// One system-wide key chord. The chords keep the numbering, key codes and modifier masks
// the rest of the application and the log speak in (ANSI virtual key codes; 6400 is
// Control+Option+Command), and are grabbed on X11 as the matching keys with
// Ctrl+Alt+Super. A press runs the chord's action once on the main thread, after the
// event has been handled, even while the key repeats.
#include <QObject>
#include <functional>
#include <map>
#include <memory>

namespace velmo {

// Where chords are grabbed. Tests put a fake in its place.
class HotKeyBackend {
public:
    virtual ~HotKeyBackend() = default;
    // Grabs the chord for `number`; returns 0 on success, else the system's status code.
    virtual int grab(quint32 number, int keyCode, int modifiers) = 0;
    virtual void release(quint32 number) = 0;
    // The backend reports a press of the chord with this number.
    std::function<void(quint32)> onPressed;
};

class HotKey {
public:
    HotKey(int keyCode, int modifiers, std::function<void()> action);
    ~HotKey();
    HotKey(const HotKey&) = delete;
    HotKey& operator=(const HotKey&) = delete;

    quint32 number() const { return number_; }
    bool registered() const { return registered_; }

    // The chord service of the process: X11 when a display is reachable, else none
    // (every grab fails with status -1).
    static HotKeyBackend& backend();
    // Replaces the backend (tests); resets numbering and the action table.
    static void useBackend(std::unique_ptr<HotKeyBackend> backend);

    // A press of the chord `number`: its action is posted to the main loop.
    static void dispatch(quint32 number);

    // The letter of one of the product's chords (M, A, T), else none.
    static QChar letterOf(int keyCode);

    static constexpr int modifiersControlOptionCommand = 6400;
    static constexpr int keyCodeM = 46;
    static constexpr int keyCodeA = 0;
    static constexpr int keyCodeT = 17;

private:
    quint32 number_ = 0;
    bool registered_ = false;
};

// The chord grabs on the X server named by DISPLAY, on a connection of their own.
class X11HotKeyBackend final : public QObject, public HotKeyBackend {
    Q_OBJECT
public:
    X11HotKeyBackend();
    ~X11HotKeyBackend() override;
    bool connected() const;
    int grab(quint32 number, int keyCode, int modifiers) override;
    void release(quint32 number) override;

private:
    void readEvents();
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace velmo
