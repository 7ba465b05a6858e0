/*
 * Builds the tray menu once, then keeps two things current: what its items show and which tray
 * carries it. apply() copies a computed state onto the fixed items. show() starts watching the
 * session bus and the X11 tray selection, and both watches lead to follow(), which hands the same
 * menu to StatusNotifierItem or to QSystemTrayIcon. follow() uses objects that show() creates, so
 * it must not run earlier.
 */
#include "app/StatusItem.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "app/StatusNotifierItem.h"
#include "design/AppIcon.h"
#include "design/KeyText.h"
#include "platform/Log.h"
#include "platform/SelectionWatcher.h"
#include "platform/X11Window.h"

namespace velmo {

StatusItem::StatusItem(Actions actions, QObject* parent) : QObject(parent), actions_(std::move(actions)) {
    // A QMenu takes only a widget as parent, and this object is none, so the destructor deletes
    // the menu.
    menu_ = new QMenu();
    auto add = [this](const QString& title, std::function<void()> action) {
        QAction* item = menu_->addAction(title);
        // An empty action leaves the item unconnected: it can be shown, but choosing it calls
        // nothing.
        if (action)
            connect(item, &QAction::triggered, this, [action] { action(); });
        return item;
    };
    for (const QString& mode : {QStringLiteral("inperson"), QStringLiteral("remote")}) {
        QAction* item = add(StatusMenu::startTitle(mode == QLatin1String("inperson")), nullptr);
        item->setData(mode);
        connect(item, &QAction::triggered, this, [this, item] {
            const QString m = item->data().toString();
            if ((m == QLatin1String("inperson") || m == QLatin1String("remote")) && actions_.startMeeting)
                actions_.startMeeting(m);
        });
        startItems_ << item;
    }
    // Why no meeting may start, beside the start items it turns off.
    blockerLine_ = add(QString(), nullptr);
    blockerLine_->setEnabled(false);
    blockerLine_->setVisible(false);
    // The chords are the global hot keys, set as the items' real shortcuts (showChords).
    const auto withChord = [&](QAction* item, QChar key) {
        // The bare title is kept apart because showChords() rewrites the item's text each time;
        // building on the current text would add another tab and chord at every refresh.
        chordItems_.append({item, item->text(), key});
        return item;
    };
    stopItem_ = withChord(add(QStringLiteral("회의 끝내기"), actions_.stopMeeting), u'M');
    withChord(add(QStringLiteral("직접 묻기"), actions_.askDirectly), u'A');
    menu_->addSeparator();
    withChord(add(QStringLiteral("메인 창 열기"), actions_.openMain), u'T');
    showChords();
    islandItem_ = add(QStringLiteral("화면 위 Velmo 보이기"), actions_.toggleIsland);
    islandItem_->setCheckable(true);
    islandItem_->setChecked(true);
    add(QStringLiteral("설정…\t") + KeyText::settings(), actions_.openSettings)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    menu_->addSeparator();
    statusLine_ = add(QString(), nullptr);
    statusLine_->setEnabled(false);
    statusLine_->setVisible(false);
    refreshItem_ = add(QStringLiteral("지금 동기화"), actions_.sync);
    updateItem_ = add(QString(), actions_.update);
    updateItem_->setVisible(false);
    menu_->addSeparator();
    add(QStringLiteral("Velmo 종료\tCtrl+Q"), actions_.quit)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Runs before the menu is drawn, so the owner can call apply() here and the user sees the
    // fresh state.
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        if (actions_.aboutToShow)
            actions_.aboutToShow();
    });

    tray_ = new QSystemTrayIcon(this);
    tray_->setIcon(AppIcon::icon());
    tray_->setToolTip(QStringLiteral("Velmo"));
    tray_->setContextMenu(menu_);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A left click opens the menu too, as the one way into the application.
        if (reason == QSystemTrayIcon::Trigger)
            menu_->popup(QCursor::pos());
    });
}

StatusItem::~StatusItem() {
    // The item goes before the menu it was given, and its destructor takes it off the bus. It is
    // also a child of this object; deleting it here removes it from the children, so it is not
    // deleted twice. Before show() it is null, which delete accepts.
    delete sni_;
    delete menu_;
}

StatusItem::Host StatusItem::hostFor(bool watcherOnBus, bool systemTray) {
    // The watcher wins when both trays exist: (true, true) gives statusNotifier, (false, true)
    // systemTray and (false, false) none.
    if (watcherOnBus)
        return Host::statusNotifier;
    return systemTray ? Host::systemTray : Host::none;
}

void StatusItem::show() {
    // A second call would create another bus item and another set of watchers.
    if (shown_)
        return;
    shown_ = true;
    sni_ = new StatusNotifierItem(menu_, this);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        const QString name = QString::fromLatin1(StatusNotifierItem::watcherService);
        watcher_ = new QDBusServiceWatcher(name, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString&, const QString& owner) {
                    // The new owner's name is empty when the watcher left the bus.
                    watcherOnBus_ = !owner.isEmpty();
                    // A new watcher knows nothing of the item: tell it again.
                    if (watcherOnBus_ && host_ == Host::statusNotifier)
                        sni_->registerWithWatcher();
                    // When one watcher replaces another directly, host and registration look
                    // unchanged and follow() returns early; that is why the item is announced
                    // above and not left to this call.
                    follow();
                });
        // The service watcher reports only later changes, so a watcher that is already running has
        // to be asked for once.
        watcherOnBus_ = bus.interface() && bus.interface()->isServiceRegistered(name).value();
    }
    systemTray_ = new SelectionWatcher(SelectionWatcher::systemTray, false, this);
    connect(systemTray_, &SelectionWatcher::ownedChanged, this, &StatusItem::follow);
    if (X11Window::available())
        systemTray_->start();
    follow();
}

void StatusItem::follow() {
    const Host host = hostFor(watcherOnBus_, systemTray_->owned());
    // The first call always passes, even when the host is none and host_ already says so, because
    // Qt's icon still has to be shown. An item that failed to register also passes, so the next
    // tray change tries again.
    if (followed_ && host == host_ && (host != Host::statusNotifier || sni_->registered()))
        return;
    // The first placement is not a change: going from the initial none to statusNotifier at show()
    // sends no signal, while a later move to systemTray does.
    const bool changed = followed_ && host != host_;
    followed_ = true;
    host_ = host;
    if (host_ == Host::statusNotifier) {
        // One item only: Qt's own icon may speak to the same watcher.
        tray_->hide();
        sni_->registerWithWatcher();
    } else {
        // Covers none as well as systemTray. On the first call nothing is registered yet, and
        // unregister() returns at once.
        sni_->unregister();
        // Qt's icon finds an XEmbed tray that comes later by itself.
        tray_->show();
    }
    Log::info(host_ == Host::statusNotifier ? QStringLiteral("status item: shown through the StatusNotifierWatcher")
              : host_ == Host::systemTray   ? QStringLiteral("status item: shown in the system tray")
                                            : QStringLiteral("status item: no tray on this desktop"));
    // Sent last, so a listener that asks host() or hasTray() gets the new answer with the icons
    // already moved.
    if (changed)
        emit hostChanged();
}

QList<QAction*> StatusItem::items() const { return menu_->actions(); }

void StatusItem::showChords() {
    // The text after the tab is the shortcut column, written with the desktop's key names
    // ("Super"). A chord the desktop refused us is not offered: the item still works.
    for (const ChordItem& c : std::as_const(chordItems_)) {
        // Asked again on each apply(), so a chord that starts or stops working changes the item at
        // the next refresh.
        const bool works = KeyText::works(c.key);
        c.item->setText(StatusMenu::chordTitle(c.title, c.key, works));
        // Qt's letter keys have the codes of the capital letters: u'M' is 0x4D, which is
        // Qt::Key_M. The keys in chordItems_ must therefore be capitals.
        c.item->setShortcut(works ? QKeySequence(Qt::CTRL | Qt::ALT | Qt::META | Qt::Key(c.key.unicode()))
                                  : QKeySequence());
    }
}

// Every field is written on every call, so nothing from an earlier state lingers and the order of
// calls does not matter.
void StatusItem::apply(const StatusMenuState& s) {
    showChords();
    for (QAction* item : startItems_) {
        item->setVisible(s.startItemsVisible);
        item->setEnabled(s.startItemsEnabled);
    }
    blockerLine_->setText(s.startBlocker);
    blockerLine_->setVisible(s.startBlockerVisible());
    stopItem_->setVisible(s.stopVisible);
    // A click flips the check mark by itself; this sets it back to the real state. setChecked()
    // does not emit triggered, so the toggle action is not called from here.
    islandItem_->setChecked(s.islandChecked);
    statusLine_->setText(s.statusLine);
    statusLine_->setVisible(s.statusLineVisible());
    refreshItem_->setText(s.syncTitle);
    refreshItem_->setEnabled(s.syncEnabled);
    updateItem_->setText(s.updateTitle);
    updateItem_->setVisible(s.updateVisible);
    updateItem_->setEnabled(s.updateEnabled);
}

}  // namespace velmo
