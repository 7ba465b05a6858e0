#include "mainwindow/MainWindowController.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonObject>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "design/OpenPopup.h"
#include "mainwindow/AppWindows.h"
#include "mainwindow/MainViewModel.h"
#include "mainwindow/MeetingListModel.h"
#include "mainwindow/MainWindowTypes.h"
#include "meetingpage/page/MeetingPageModel.h"
#include "meetingpage/page/PageRows.h"
#include "meetingpage/playback/RecordingPlayer.h"
#include "meetingpage/window/MainSelection.h"
#include "platform/FrameLog.h"
#include "platform/Log.h"
#include "platform/Memory.h"
#include "platform/OffThread.h"
#include "platform/ScreenWatch.h"
#include "platform/UserDefaults.h"
#include "platform/WindowFit.h"

namespace velmo {

MainWindowController::MainWindowController(MeetingLibrary* library, MeetingModel* meeting, MainActions actions,
                                           SettingsContext* settings, UserDefaults* defaults, Clock* clock,
                                           QObject* parent)
    : QObject(parent), defaults_(defaults ? defaults : &UserDefaults::standard()), clock_(clock) {
    selection_ = new MainSelection(this);
    player_ = new RecordingPlayer(clock, {}, this);
    view_ = new MainViewModel(library, meeting, selection_, std::move(actions), settings, player_, defaults_, clock, this);
    screens_ = new ScreenWatch(this);
    connect(screens_, &ScreenWatch::changed, this, &MainWindowController::followScreens);
}

MainWindowController::~MainWindowController() {
    if (pageWait_)
        clock_->cancel(*pageWait_);
    if (window_) {
        saveFrame();
        // The window tells its own hiding as it goes: no longer ours to hear by then.
        window_->removeEventFilter(this);
    }
    delete std::exchange(root_, nullptr);
    delete std::exchange(window_, nullptr).data();
}

void MainWindowController::show(const std::optional<QString>& meeting, const std::optional<QString>& question,
                                bool focus) {
    if (meeting) {
        selection_->setId(meeting);
        selection_->setQuestion(question);
        selection_->setSettings(std::nullopt);
        // Whatever showed the meeting, its row is unfolded and in view: a window made now
        // opens on it rather than where the last one was left, and its page at the top.
        if (!window_) {
            view_->list()->setScroll(0);
            left_.reset();
        }
        view_->list()->reveal();
    }
    const bool made = !window_;
    view_->setPageHeld(true);
    if (made) {
        // A short page's lines are read while the window's items are made.
        view_->readPageAhead();
        makeWindow();
    }
    if (!window_)
        return;
    // A window made now, or one closed whose page went, shows once its page is complete.
    if (made || pendingFocus_ || !window_->isVisible()) {
        pendingFocus_ = pendingFocus_.value_or(false) || focus;
        if (view_->pageReady())
            present();
        else
            waitForPage();
        return;
    }
    if (focus)
        AppWindows::bringToFront(window_);
    else
        AppWindows::showWithoutFocus(window_);
    const QString page = view_->pageId().isEmpty() ? view_->pageName() : view_->pageId();
    const QString settings = view_->settingsPane().isEmpty() ? QString() : QStringLiteral(", settings ") + view_->settingsPane();
    Log::info(QStringLiteral("main window shown: page %1%2").arg(page, settings));
}

void MainWindowController::waitForPage() {
    if (!pageReadyLink_)
        pageReadyLink_ = connect(view_, &MainViewModel::pageReadyChanged, this, [this] {
            if (view_->pageReady())
                present();
        });
    if (!pageWait_)
        pageWait_ = clock_->callAfter(pageWaitMs, [this] {
            pageWait_.reset();
            present();
        });
}

void MainWindowController::present() {
    if (pageWait_)
        clock_->cancel(*pageWait_);
    pageWait_.reset();
    disconnect(pageReadyLink_);
    pageReadyLink_ = {};
    const std::optional<bool> focus = std::exchange(pendingFocus_, std::nullopt);
    if (!focus || !window_)
        return;
    const bool ready = view_->pageReady();
    // The page where it was left, before the window's first frame; a long page's rows come
    // after it, and the page goes back there once the row it was left at is in.
    QString at;
    if (const std::optional<PagePosition> left = std::exchange(left_, std::nullopt);
        left && left->page == view_->pageId() && !(leftLive_ && !view_->pageLive())) {
        const MeetingPageModel* page = view_->builtPage();
        const bool complete = ready && page && page->meetingId() == left->page && page->complete();
        if (ready && left->apply(pageList()) && complete)
            at = QStringLiteral(" at ") + left->describe();
        else if (!complete)
            placeLater(*left);
    }
    if (*focus)
        AppWindows::bringToFront(window_);
    else
        AppWindows::showWithoutFocus(window_);
    // A new window starts with no field focused.
    if (root_)
        root_->forceActiveFocus();
    const QString page = view_->pageId().isEmpty() ? view_->pageName() : view_->pageId();
    const QString settings = view_->settingsPane().isEmpty() ? QString() : QStringLiteral(", settings ") + view_->settingsPane();
    Log::info(QStringLiteral("main window made: page %1%2%3%4")
                  .arg(page, at, settings, ready ? QString() : QStringLiteral(" (its lines still being read)")));
}

void MainWindowController::placeLater(const PagePosition& place) {
    dropPlace();
    placing_ = place;
    placingLinks_.append(connect(view_, &MainViewModel::shownChanged, this, &MainWindowController::tryPlace));
    placingLinks_.append(connect(view_, &MainViewModel::pageReadyChanged, this, &MainWindowController::tryPlace));
    tryPlace();
}

void MainWindowController::tryPlace() {
    if (!placing_)
        return;
    if (!window_ || view_->pageName() != QLatin1String("meeting") || view_->pageId() != placing_->page) {
        dropPlace();
        return;
    }
    MeetingPageModel* page = view_->builtPage();
    QQuickItem* list = pageList();
    if (!page || page->meetingId() != placing_->page || !list)
        return;
    // The rows and the list the place waits on: those of the page built now.
    if (placingPage_ != page || placingList_ != list) {
        for (const QMetaObject::Connection& c : std::as_const(placingLinks_))
            disconnect(c);
        placingLinks_.clear();
        placingLinks_.append(connect(view_, &MainViewModel::shownChanged, this, &MainWindowController::tryPlace));
        placingLinks_.append(connect(view_, &MainViewModel::pageReadyChanged, this, &MainWindowController::tryPlace));
        placingPage_ = page;
        placingList_ = list;
        PageRows* rows = page->rows();
        placingAt_ = rows->indexOf(placing_->row);
        // The row's index follows the changes as they are told; the place is tried after them.
        placingLinks_.append(connect(rows, &QAbstractItemModel::rowsInserted, this,
                                     [this, rows](const QModelIndex&, int first, int last) {
                                         if (!placing_)
                                             return;
                                         if (placingAt_ >= first)
                                             placingAt_ += last - first + 1;
                                         for (int i = first; placingAt_ < 0 && i <= last; ++i)
                                             if (rows->rows().at(i).key == placing_->row)
                                                 placingAt_ = i;
                                     }));
        placingLinks_.append(connect(rows, &QAbstractItemModel::rowsRemoved, this,
                                     [this](const QModelIndex&, int first, int last) {
                                         if (placingAt_ > last)
                                             placingAt_ -= last - first + 1;
                                         else if (placingAt_ >= first)
                                             placingAt_ = -1;
                                     }));
        placingLinks_.append(connect(rows, &QAbstractItemModel::modelReset, this, [this, rows] {
            placingAt_ = placing_ ? rows->indexOf(placing_->row) : -1;
        }));
        placingLinks_.append(connect(rows, &QAbstractItemModel::rowsInserted, this, &MainWindowController::tryPlace,
                                     Qt::QueuedConnection));
        placingLinks_.append(connect(rows, &QAbstractItemModel::modelReset, this, &MainWindowController::tryPlace,
                                     Qt::QueuedConnection));
        placingLinks_.append(connect(page, &MeetingPageModel::completeChanged, this, &MainWindowController::tryPlace,
                                     Qt::QueuedConnection));
        // The user's own move of the list (a drag, the wheel, a key) is where the page stays.
        placingLinks_.append(connect(list, SIGNAL(movingChanged()), this, SLOT(dropPlaceIfMoved())));
    }
    const bool complete = page->complete();
    // The row is in: the page goes there now, and again once every row is in place (a row
    // above it that says the transcript is coming goes then).
    const bool placed = placing_->apply(list, placingAt_);
    if (!complete)
        return;
    Log::info(placed ? QStringLiteral("main window: page %1 back at %2").arg(placing_->page, placing_->describe())
                     : QStringLiteral("main window: page %1 no longer has %2").arg(placing_->page, placing_->row));
    dropPlace();
}

void MainWindowController::dropPlaceIfMoved() {
    if (placingList_ && placingList_->property("moving").toBool() && placing_) {
        Log::info(QStringLiteral("main window: page %1 moved before its rows were in; left there").arg(placing_->page));
        dropPlace();
    }
}

void MainWindowController::dropPlace() {
    for (const QMetaObject::Connection& c : std::as_const(placingLinks_))
        disconnect(c);
    placingLinks_.clear();
    placing_.reset();
    placingPage_ = nullptr;
    placingList_ = nullptr;
    placingAt_ = -1;
}

void MainWindowController::openSettings(SettingsPane pane) {
    show(std::nullopt, std::nullopt, true);
    selection_->setSettings(pane);
    if (root_)
        root_->forceActiveFocus();
}

bool MainWindowController::showsLive() const {
    return view_->showsLive(window_ && window_->isVisible() && window_->isActive());
}

void MainWindowController::close() {
    if (pendingFocus_) {
        // A window still waiting for its page never shows.
        pendingFocus_.reset();
        present();
        releasePage();
        Log::info(QStringLiteral("main window closed before it showed"));
        emit closed();
        return;
    }
    if (window_ && window_->isVisible())
        window_->close();
}

void MainWindowController::resize(double width, double height) {
    if (!window_)
        return;
    // Kept as the size the window asks for: the window manager may frame the window before
    // it has answered this, and the window placed again then keeps it.
    wanted_ = QSize(int(width), int(height));
    window_->resize(wanted_);
    saveFrame();
}

void MainWindowController::makeWindow() {
    registerMainWindowTypes();
    // The window is placed first, so that the view is made at the window's size: made at
    // no size, it would take the compact layout first and make the sidebar over again
    // once it was given the window's.
    auto* window = new QQuickWindow();
    window_ = window;
    window->setTitle(QStringLiteral("Velmo"));
    window->setColor(Qt::white);
    wanted_ = contentSize;
    const QJsonObject kept = defaults_->value(frameKey).toObject();
    if (kept.value(QStringLiteral("width")).isDouble() && kept.value(QStringLiteral("height")).isDouble())
        wanted_ = QSize(kept.value(QStringLiteral("width")).toInt(), kept.value(QStringLiteral("height")).toInt());
    place(position_);
    if (!engine_)
        engine_ = std::make_unique<QQmlEngine>();
    QQmlComponent component(engine_.get());
    component.setData("import QtQuick\nimport Velmo.MainWindow\nMainView {}\n",
                      QUrl(QStringLiteral("qrc:/velmo/mainwindow/Window.qml")));
    if (!component.isError())
        root_ = qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{QStringLiteral("main"), QVariant::fromValue<QObject*>(view_)},
                                                   {QStringLiteral("selection"), QVariant::fromValue<QObject*>(selection_)},
                                                   {QStringLiteral("settingsContext"),
                                                    QVariant::fromValue<QObject*>(view_->settingsContext())},
                                                   {QStringLiteral("width"), window->width()},
                                                   {QStringLiteral("height"), window->height()}}));
    if (!root_) {
        Log::info(QStringLiteral("main window: the view did not load: %1").arg(component.errorString()));
        window_ = nullptr;
        delete window;
        engine_.reset();
        return;
    }
    root_->setParentItem(window->contentItem());
    root_->setSize(window->size());
    auto follow = [this] {
        // A size the window manager gave (the user's included) is the one asked for from now on.
        if (window_)
            wanted_ = window_->size();
        if (window_ && root_)
            root_->setSize(window_->size());
        if (saveTimer_)
            saveTimer_->start();
    };
    connect(window, &QWindow::widthChanged, this, follow);
    connect(window, &QWindow::heightChanged, this, follow);
    saveTimer_ = new QTimer(this);
    saveTimer_->setSingleShot(true);
    saveTimer_->setInterval(500);
    connect(saveTimer_, &QTimer::timeout, this, &MainWindowController::saveFrame);
    window->installEventFilter(this);
    FrameLog::watch(window, QStringLiteral("main window"));
    emit windowMade();
}

void MainWindowController::place(std::optional<QPoint> at) {
    centred_ = !at;
    QScreen* screen = at ? QGuiApplication::screenAt(*at) : nullptr;
    if (!screen)
        screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    placedWith_ = frame_;
    if (!screen) {
        window_->setMinimumSize(minimumSize);
        window_->resize(wanted_.expandedTo(minimumSize));
        return;
    }
    // The frame is placed rather than the window: until the window manager has framed
    // the window its margins are a guess, and the frame's top left, title bar and all, is
    // what has to stay on screen.
    const QRect area = screen->availableGeometry();
    const QSize size = WindowFit::size(wanted_, minimumSize, frame_, area);
    window_->setMinimumSize(minimumSize.boundedTo(WindowFit::room(frame_, area)));
    const QSize outer = size.grownBy(frame_);
    const QPoint origin = at ? WindowFit::inside(QRect(*at, outer), area) : WindowFit::centred(outer, area);
    if (window_->handle()) {
        // A window on the display holds its size and place until the window manager answers:
        // a move asked now would carry the size it held, and undo a resize not yet answered.
        // Size and place go in one request.
        window_->setGeometry(QRect(origin + QPoint(frame_.left(), frame_.top()), size));
        return;
    }
    window_->resize(size);
    window_->setFramePosition(origin);
}

void MainWindowController::followScreens() {
    if (!window_ || !window_->isVisible())
        return;
    if (ScreenWatch::holds(window_->frameGeometry()))
        return;
    place(window_->framePosition());
    Log::info(QStringLiteral("main window placed again for the screens"));
}

void MainWindowController::framed() {
    if (!window_ || window_->frameMargins() == placedWith_)
        return;
    frame_ = window_->frameMargins();
    // The size asked last (one given meanwhile included), with the window's real frame.
    place(centred_ ? std::nullopt : std::optional<QPoint>(window_->framePosition()));
}

bool MainWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Expose && window_->isExposed())
        framed();
    if (watched == window_ && event->type() == QEvent::Close) {
        // Closing hides the window now and destroys it once the close has been handled;
        // the next show makes a new one.
        event->ignore();
        // A page still waiting to go back where it was left is left there again.
        left_ = placing_ ? placing_ : PagePosition::read(pageList(), view_->pageId());
        dropPlace();
        leftLive_ = view_->pageLive();
        willClose();
        position_ = window_->framePosition();
        window_->hide();
        releasePage();
        Log::info(left_ ? QStringLiteral("main window closed: page %1 at %2").arg(left_->page, left_->describe())
                        : QStringLiteral("main window closed"));
        emit closed();
        return true;
    }
    // The window's keys, wherever the focus is in the window: here, before the item with
    // the focus (a page's text, the search field) can take them. (A QShortcut would never
    // fire here: in a widget application it only matches widget windows.)
    if (watched == window_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && !(key->modifiers() & ~Qt::KeypadModifier))
            return escape();
        if (const auto k = MainViewLogic::windowKey(key->key(), key->modifiers()))
            return windowKey(*k);
    }
    return QObject::eventFilter(watched, event);
}

bool MainWindowController::windowKey(MainViewLogic::WindowKey key) {
    using K = MainViewLogic::WindowKey;
    const QObject* popup = OpenPopup::topmost(window_);
    if (!MainViewLogic::windowKeyActs(key, view_->covered() || OpenPopup::modal(popup)))
        return true;
    switch (key) {
    case K::quit:
        if (!quit)
            return false;
        quit();
        break;
    case K::larger: view_->scaleKey(QStringLiteral("larger")); break;
    case K::smaller: view_->scaleKey(QStringLiteral("smaller")); break;
    case K::resetScale: view_->scaleKey(QStringLiteral("reset")); break;
    case K::settings: view_->openAccountSettings(); break;
    case K::search: view_->list()->askSearch(); break;
    }
    return true;
}

bool MainWindowController::escape() {
    QObject* popup = OpenPopup::topmost(window_);
    // A layer over the whole window (an alert) holds the focus outside the view's items
    // and the popups' overlay.
    bool overView = false;
    if (QQuickItem* focus = window_->activeFocusItem()) {
        QQuickItem* layer = focus;
        while (layer->parentItem() && layer->parentItem() != window_->contentItem())
            layer = layer->parentItem();
        overView = layer->parentItem() == window_->contentItem() && layer != root_ && !layer->inherits("QQuickOverlay");
    }
    switch (MainViewLogic::escapeRoute(popup != nullptr, OpenPopup::closesOnEscape(popup), overView, view_->escapes())) {
    case MainViewLogic::EscapeRoute::closePopup:
        QMetaObject::invokeMethod(popup, "close");
        return true;
    case MainViewLogic::EscapeRoute::view:
        view_->escape();
        return true;
    case MainViewLogic::EscapeRoute::focused:
        break;
    }
    return false;
}

void MainWindowController::willClose() {
    // The focus leaves a field still being edited (a meeting's title) now, so the edit is
    // handed over before the page goes, whatever the window manager does with the window.
    if (root_)
        root_->forceActiveFocus();
    selection_->setSettings(std::nullopt);
    player_->stop();
    saveFrame();
    AppWindows::dropDockIcon(window_);
}

void MainWindowController::releasePage() {
    view_->setPageHeld(false);
    // The page's items go with the next deletion pass; then the engine's garbage and the
    // heap's free pages are given back, so a closed window costs what it did before the page.
    QPointer<MainWindowController> self(this);
    QTimer::singleShot(0, this, [self] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!self || self->pendingFocus_ || (self->window_ && self->window_->isVisible()))
            return;
        self->dropWindow();
        // The trim walks the whole heap, however large a long page left it: not here.
        OffThread::run([] {
            Memory::giveBack();
            return true;
        });
    });
}

void MainWindowController::dropWindow() {
    if (!window_)
        return;
    saveFrame();
    delete saveTimer_;
    saveTimer_ = nullptr;
    window_->removeEventFilter(this);
    QQuickItem* root = std::exchange(root_, nullptr);
    QQuickWindow* window = window_.data();
    window_ = nullptr;
    delete root;
    delete window;
    // What the items left for later deletion goes first; then the script objects no item
    // holds any more.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    engine_->collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QQuickItem* MainWindowController::pageList() const {
    if (!root_ || view_->pageName() != QLatin1String("meeting"))
        return nullptr;
    // Through the item tree: the page is made by a repeater.
    QList<QQuickItem*> items{root_};
    while (!items.isEmpty()) {
        QQuickItem* item = items.takeFirst();
        if (item->objectName() == QLatin1String("pageList"))
            return item;
        items.append(item->childItems());
    }
    return nullptr;
}

void MainWindowController::saveFrame() {
    if (!window_)
        return;
    const QJsonObject frame{{QStringLiteral("width"), window_->width()}, {QStringLiteral("height"), window_->height()}};
    defaults_->set(frameKey, frame);
}

namespace {

// "QQuickRectangle" → "Rectangle", "MainView_QMLTYPE_3" → "MainView", "velmo::X" → "X".
QString typeName(const QObject* object) {
    QString name = QString::fromLatin1(object->metaObject()->className());
    name = name.section(QStringLiteral("::"), -1);
    name.remove(QRegularExpression(QStringLiteral("_QML(TYPE)?_\\d+$")));
    if (name.startsWith(QLatin1String("QQuick")) && name.size() > 6)
        name = name.mid(6);
    return name;
}

}  // namespace

namespace {

// A plain container (an Item or a Loader) draws nothing itself: a point that falls on no
// child of it and that it does not take clicks at lands on what lies below.
bool drawsNothing(const QQuickItem* item) {
    const char* name = item->metaObject()->className();
    const bool container = qstrcmp(name, "QQuickItem") == 0 || qstrcmp(name, "QQuickLoader") == 0 ||
                           QString::fromLatin1(name).contains(QLatin1String("_QML"));
    return container && item->acceptedMouseButtons() == Qt::NoButton && !item->clip();
}

// The topmost, deepest item under a window point, as a click would meet it.
QQuickItem* hitAt(QQuickItem* item, QPointF scene) {
    if (!item->isVisible() || item->opacity() <= 0)
        return nullptr;
    // Children may lie outside their parent (a list's content item has no width of its
    // own); only a clipping parent hides them.
    const bool inside = item->contains(item->mapFromScene(scene));
    if (item->clip() && !inside)
        return nullptr;
    QList<QQuickItem*> children = item->childItems();
    std::stable_sort(children.begin(), children.end(), [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (QQuickItem* hit = hitAt(*it, scene))
            return hit;
    return inside && !drawsNothing(item) ? item : nullptr;
}

}  // namespace

QString MainWindowController::describe(QPointF point) const {
    QQuickItem* hit = window_ && root_ ? hitAt(root_, point) : nullptr;
    if (!hit)
        return QStringLiteral("nothing");
    const QRectF box = hit->mapRectToScene(QRectF(0, 0, hit->width(), hit->height()));
    return QStringLiteral("%1 at y %2–%3").arg(typeName(hit)).arg(qint64(box.top())).arg(qint64(box.bottom()));
}

void MainWindowController::debugClick(double x, double y) {
    if (!window_)
        return;
    const QPointF point(x, y);
    Log::info(QStringLiteral("click %1,%2 lands on %3").arg(qint64(x)).arg(qint64(y)).arg(describe(point)));
    const QPointF global = window_->mapToGlobal(point);
    QMouseEvent press(QEvent::MouseButtonPress, point, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_, &release);
}

}  // namespace velmo
