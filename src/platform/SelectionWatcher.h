#pragma once
// Whether some client owns an X selection of the screen DISPLAY names — a manager's
// selection such as _NET_WM_CM_S<screen> (a compositing manager runs) or
// _NET_SYSTEM_TRAY_S<screen> (a system tray is there). Followed as it changes, through
// XFixes selection events on an X connection of our own, so a manager started or
// stopped later is noticed.
#include <QByteArray>
#include <QObject>
#include <cstdint>

namespace velmo {

class X11Connection;

class SelectionWatcher : public QObject {
    Q_OBJECT
public:
    // `prefix` is the selection's name before the screen number. Until watching, the
    // selection counts as `assumed`.
    SelectionWatcher(QByteArray prefix, bool assumed, QObject* parent = nullptr);

    // The selection whose owner tells whether a compositing manager runs.
    static constexpr const char* compositor = "_NET_WM_CM_S";
    // The selection a system tray (XEmbed) owns.
    static constexpr const char* systemTray = "_NET_SYSTEM_TRAY_S";

    // Starts watching the X display DISPLAY names; false, and the assumed answer stays,
    // without one or without XFixes.
    bool start();
    bool watching() const { return x_ != nullptr; }
    bool owned() const { return owned_; }

signals:
    void ownedChanged(bool owned);

private:
    void readOwner();

    QByteArray prefix_;
    X11Connection* x_ = nullptr;
    uint32_t selection_ = 0;
    uint8_t firstEvent_ = 0;
    bool owned_;
};

}  // namespace velmo
