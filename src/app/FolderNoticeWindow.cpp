/*
 * Shows a fixed-size notice from a QML view in a window of its own. show() builds engine, view and
 * window on the first call and reuses the window afterwards. The view's dismissed signal and the
 * window's close event both end in dismiss(), which hides the window and emits closed(). The
 * object owns all three parts and takes them down in its destructor.
 */
#include "app/FolderNoticeWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include "app/ReadOnlyLaunch.h"
#include "mainwindow/MainWindowTypes.h"
#include "platform/Log.h"

namespace velmo {

FolderNoticeWindow::FolderNoticeWindow(const QString& heading, const QString& message, QObject* parent)
    : QObject(parent), heading_(heading), message_(message) {}

FolderNoticeWindow::~FolderNoticeWindow() {
    // The view goes first, while its window and engine still exist; engine_ is a member, so it is
    // destroyed after this body. The filter is removed before the window is deleted so that no
    // late event reaches an object being destroyed.
    delete root_;
    if (window_) {
        window_->removeEventFilter(this);
        delete window_.data();
    }
}

bool FolderNoticeWindow::show() {
    if (window_) {
        window_->show();
        window_->raise();
        window_->requestActivate();
        return true;
    }
    registerMainWindowTypes();
    // Kept as a member because the view made from it must not outlive its engine.
    engine_ = std::make_unique<QQmlEngine>();
    QQmlComponent component(engine_.get());
    component.setData("import QtQuick\nimport Velmo.MainWindow\nFolderNotice {}\n",
                      QUrl(QStringLiteral("qrc:/velmo/app/FolderNoticeWindow.qml")));
    if (!component.isError())
        root_ = qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("heading"), heading_},
             {QStringLiteral("message"), message_},
             {QStringLiteral("buttonText"), ReadOnlyLaunch::buttonText}}));
    // Null after a load error, and also when the created object is not a QQuickItem. No window has
    // been made yet, so the caller gets false and nothing appears.
    if (!root_) {
        Log::info(QStringLiteral("folder notice: the view did not load: %1").arg(component.errorString()));
        return false;
    }
    // `dismissed` is looked up by name at run time because the view is reached as a plain
    // QQuickItem, which has no such C++ signal to point to.
    connect(root_, SIGNAL(dismissed()), this, SLOT(dismiss()));
    auto* window = new QQuickWindow();
    window_ = window;
    window->setTitle(heading_);
    window->setColor(Qt::white);
    const QSize size(int(root_->implicitWidth()), int(root_->implicitHeight()));
    window->resize(size);
    // Equal minimum and maximum sizes keep the user from resizing the window away from the view's
    // own size.
    window->setMinimumSize(size);
    window->setMaximumSize(size);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centres on the area free of panels. With an area of 1920 x 1080 at the origin, whose
        // center() is (959, 539), a 400 x 200 window lands at (759, 439).
        window->setPosition(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    root_->setParentItem(window->contentItem());
    root_->setSize(window->size());
    root_->forceActiveFocus();
    window->installEventFilter(this);
    window->show();
    window->requestActivate();
    Log::info(QStringLiteral("folder notice shown"));
    return true;
}

bool FolderNoticeWindow::eventFilter(QObject* watched, QEvent* event) {
    // The event is not swallowed: after dismiss() it goes on to the base class, so the window
    // still closes in the normal way.
    if (watched == window_ && event->type() == QEvent::Close) {
        Log::info(QStringLiteral("folder notice: closed by the window manager"));
        dismiss();
    }
    return QObject::eventFilter(watched, event);
}

void FolderNoticeWindow::dismiss() {
    // Keeps a close event that follows the button from logging and emitting closed() a second
    // time.
    if (closed_)
        return;
    closed_ = true;
    if (window_)
        window_->hide();
    Log::info(QStringLiteral("folder notice closed"));
    emit closed();
}

}  // namespace velmo
