#pragma once
// The tray item and its menu. The items are fixed; what they show comes from
// StatusMenu::compute and is applied whole by apply(). Each item forwards to an action
// the shell sets.
//
// The item follows the desktop's tray as it comes and goes: a StatusNotifierWatcher on
// the session bus gets our own StatusNotifierItem (again after each restart of the
// watcher); without one, Qt's tray icon waits for an XEmbed system tray. `hasTray` says
// whether the item can be seen at all.
#include <QObject>
#include <functional>

#include "app/StatusMenu.h"

class QAction;
class QMenu;
class QDBusServiceWatcher;
class QSystemTrayIcon;

namespace velmo {

class SelectionWatcher;
class StatusNotifierItem;

class StatusItem : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const QString& mode)> startMeeting;  // "inperson" / "remote"
        std::function<void()> stopMeeting;
        std::function<void()> askDirectly;
        std::function<void()> openMain;
        std::function<void()> toggleIsland;
        std::function<void()> openSettings;
        std::function<void()> sync;
        std::function<void()> update;
        std::function<void()> quit;
        std::function<void()> aboutToShow;  // refresh before the menu opens
    };

    // Where the item shows.
    enum class Host { none, statusNotifier, systemTray };
    static Host hostFor(bool watcherOnBus, bool systemTray);

    explicit StatusItem(Actions actions, QObject* parent = nullptr);
    ~StatusItem() override;

    void apply(const StatusMenuState& state);
    // Shows the icon in the tray, and follows the tray from now on.
    void show();
    Host host() const { return host_; }
    bool hasTray() const { return host_ != Host::none; }
    StatusNotifierItem* statusNotifierItem() const { return sni_; }

    QMenu* menu() const { return menu_; }
    QSystemTrayIcon* trayIcon() const { return tray_; }
    // The menu's actions in order (separators included), for tests.
    QList<QAction*> items() const;

signals:
    void hostChanged();

private:
    // Puts the item where the tray is now.
    void follow();

    Actions actions_;
    QMenu* menu_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    // The items that carry a global chord, with their bare titles and the chord's letter.
    struct ChordItem {
        QAction* item;
        QString title;
        QChar key;
    };
    QList<ChordItem> chordItems_;
    void showChords();
    QList<QAction*> startItems_;
    QAction* stopItem_ = nullptr;
    QAction* islandItem_ = nullptr;
    QAction* blockerLine_ = nullptr;
    QAction* statusLine_ = nullptr;
    QAction* refreshItem_ = nullptr;
    QAction* updateItem_ = nullptr;
    StatusNotifierItem* sni_ = nullptr;
    QDBusServiceWatcher* watcher_ = nullptr;
    SelectionWatcher* systemTray_ = nullptr;
    bool watcherOnBus_ = false;
    bool shown_ = false;
    bool followed_ = false;
    Host host_ = Host::none;
};

}  // namespace velmo
