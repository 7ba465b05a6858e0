#pragma once
// Starting Velmo when the user logs in. The desktop starts whatever the XDG autostart
// entry $XDG_CONFIG_HOME/autostart/velmo.desktop names; its command sets
// VELMO_LOGIN_ITEM=1, which is how a launch knows it came from there. Everything goes
// through the one installed login item, so tests can put another in its place.
#include <QObject>
#include <QString>
#include <functional>

namespace velmo {

class LoginItem {
public:
    // The values of the desktop's login-item status. Here an entry is either there and
    // enabled or not: approval is never asked for and the application is always found.
    enum class Status { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

    virtual ~LoginItem() = default;

    // Whether the change was made; a failure is logged by the item.
    using Done = std::function<void(bool done)>;

    virtual Status status() = 0;
    // Each tells `done` once, on the main thread, unless `context` is gone by then: when
    // the entry is on the disk or removed, or could not be.
    virtual void registerApp(QObject* context, Done done) = 0;
    virtual void unregisterApp(QObject* context, Done done) = 0;
    // Shows the user where login items are kept, to fix things by hand.
    virtual void openSettings() = 0;

    // The login item of the process: the autostart entry unless a test installed another.
    static LoginItem& current();
    // Installs `item` (not owned) in place of the autostart entry; nullptr puts it back.
    static void install(LoginItem* item);
};

// The XDG autostart entry at Paths::autostartFile().
class AutostartLoginItem final : public LoginItem {
public:
    // `program` is what the entry starts: this executable when empty.
    explicit AutostartLoginItem(QString program = {});

    // Enabled when the entry exists without "Hidden=true" or
    // "X-GNOME-Autostart-enabled=false" in its [Desktop Entry] group, or while one is on its
    // way to the disk.
    Status status() override;
    // Writes the entry whole and atomically, making the folder when needed, on the process's
    // file writer: the main thread never waits for the disk's sync. The entry counts as
    // written once it is synced and in its place (DocumentFile: an entry that was there
    // keeps its mode, one kept as a link stays a link).
    void registerApp(QObject* context, Done done) override;
    // Removes the entry, and takes back one still on its way; one already missing counts
    // as removed. Told at once.
    void unregisterApp(QObject* context, Done done) override;
    // Opens the autostart folder in the file manager (through UrlOpener).
    void openSettings() override;

    // The entry's text for `program`.
    static QString entry(const QString& program);
    // `program` as one argument of a desktop entry's Exec key.
    static QString execArgument(const QString& program);
    // Whether an entry's text leaves it enabled.
    static bool enabledByText(const QString& text);

private:
    QString program() const;
    QString program_;
};

}  // namespace velmo
