#include "app/StatusItem.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "design/BrandImages.h"
#include "design/BrandMark.h"

namespace velmo {

QString StatusItem::chordText(QChar key) { return QStringLiteral("Ctrl+Alt+Super+") + key.toUpper(); }

StatusItem::StatusItem(Actions actions, QObject* parent) : QObject(parent), actions_(std::move(actions)) {
    menu_ = new QMenu();
    auto add = [this](const QString& title, std::function<void()> action) {
        QAction* item = menu_->addAction(title);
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
    // The chords are the global hot keys; the text after the tab is the shortcut column.
    stopItem_ = add(QStringLiteral("회의 끝내기\t") + chordText(u'M'), actions_.stopMeeting);
    add(QStringLiteral("직접 묻기\t") + chordText(u'A'), actions_.askDirectly);
    menu_->addSeparator();
    add(QStringLiteral("메인 창 열기\t") + chordText(u'T'), actions_.openMain);
    islandItem_ = add(QStringLiteral("화면 위 Velmo 보이기"), actions_.toggleIsland);
    islandItem_->setCheckable(true);
    islandItem_->setChecked(true);
    add(QStringLiteral("설정…\tCtrl+,"), actions_.openSettings);
    menu_->addSeparator();
    statusLine_ = add(QString(), nullptr);
    statusLine_->setEnabled(false);
    statusLine_->setVisible(false);
    refreshItem_ = add(QStringLiteral("지금 동기화"), actions_.sync);
    updateItem_ = add(QString(), actions_.update);
    updateItem_->setVisible(false);
    menu_->addSeparator();
    add(QStringLiteral("Velmo 종료\tCtrl+Q"), actions_.quit);
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        if (actions_.aboutToShow)
            actions_.aboutToShow();
    });

    tray_ = new QSystemTrayIcon(this);
    const double ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QImage image = BrandImages::menuBarTemplate(14, ratio, Qt::white);
    tray_->setIcon(QIcon(QPixmap::fromImage(image)));
    tray_->setToolTip(QString::fromLatin1(BrandMark::accessibleName));
    tray_->setContextMenu(menu_);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A left click opens the menu too, as the one way into the application.
        if (reason == QSystemTrayIcon::Trigger)
            menu_->popup(QCursor::pos());
    });
}

StatusItem::~StatusItem() { delete menu_; }

void StatusItem::show() { tray_->show(); }

QList<QAction*> StatusItem::items() const { return menu_->actions(); }

void StatusItem::apply(const StatusMenuState& s) {
    for (QAction* item : startItems_)
        item->setVisible(s.startItemsVisible);
    stopItem_->setVisible(s.stopVisible);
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
