#pragma once
// The tray item and its menu. The items are fixed; what they show comes from
// StatusMenu::compute and is applied whole by apply(). Each item forwards to an action
// the shell sets.
#include <QObject>
#include <functional>

#include "app/StatusMenu.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace velmo {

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

    explicit StatusItem(Actions actions, QObject* parent = nullptr);
    ~StatusItem() override;

    void apply(const StatusMenuState& state);
    // Shows the icon in the tray (when the desktop has one).
    void show();

    QMenu* menu() const { return menu_; }
    QSystemTrayIcon* trayIcon() const { return tray_; }
    // The menu's actions in order (separators included), for tests.
    QList<QAction*> items() const;

private:
    Actions actions_;
    QMenu* menu_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    QList<QAction*> startItems_;
    QAction* stopItem_ = nullptr;
    QAction* islandItem_ = nullptr;
    QAction* statusLine_ = nullptr;
    QAction* refreshItem_ = nullptr;
    QAction* updateItem_ = nullptr;
};

}  // namespace velmo
