#include "island/IslandController.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <cmath>

#include "design/OpenPopup.h"
#include "island/DrawnFrames.h"
#include "island/IslandModel.h"
#include "island/IslandShape.h"
#include "island/IslandTypes.h"
#include "meeting/MeetingModel.h"
#include "platform/ActiveWindowWatcher.h"
#include "platform/Clock.h"
#include "platform/FrameLog.h"
#include "platform/GlobalClickWatcher.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/ScreenWatch.h"
#include "platform/SelectionWatcher.h"
#include "platform/UserDefaults.h"
#include "platform/WindowFit.h"
#include "platform/X11Window.h"

namespace velmo {

IslandController::IslandController(MeetingModel* model, Clock* clock, std::function<void(MeetingMode)> onStart,
                                   std::function<void(std::optional<QString>)> onOpenMain, std::function<void()> onHide,
                                   QObject* parent)
    : QObject(parent), model_(model), clock_(clock), onHide_(std::move(onHide)) {
    panel_ = new IslandPanel();
    island_ = new IslandModel(model, clock, this);
    island_->onStart = std::move(onStart);
    island_->onOpenMain = std::move(onOpenMain);

    registerIslandTypes();
    engine_ = std::make_unique<QQmlEngine>();
    QQmlComponent component(engine_.get());
    component.setData("import QtQuick\nimport Velmo.Island\nIslandView {}\n", QUrl(QStringLiteral("qrc:/velmo/island/Panel.qml")));
    view_ = qobject_cast<QQuickItem*>(component.createWithInitialProperties({{"island", QVariant::fromValue<QObject*>(island_)}}));
    if (!view_) {
        Log::info(QStringLiteral("island: the view did not load: %1").arg(component.errorString()));
    } else {
        view_->setParentItem(panel_->contentItem());
        QPointer<IslandController> self(this);
        auto resize = [self] {
            if (!self || !self->view_)
                return;
            self->view_->setSize(QSizeF(self->view_->implicitWidth(), self->view_->implicitHeight()));
            self->fit(self->view_->size());
        };
        connect(view_, &QQuickItem::implicitWidthChanged, this, resize);
        connect(view_, &QQuickItem::implicitHeightChanged, this, resize);
        // The close button: the shell stops keeping the island on screen.
        connect(view_, SIGNAL(hideRequested()), this, SLOT(closeRequested()));
        if (auto* frames = view_->property("frames").value<DrawnFrames*>()) {
            frames_ = frames;
            frames->report = [self](const QRectF& drawn, const QRectF& pill) {
                if (self)
                    self->drew(drawn, pill);
            };
            // The frames met the window before this hook was set: take what they hold.
            drew(frames->drawnUnion(), frames->pill());
        }
        resize();
    }

    QPointer<IslandController> self(this);
    panel_->dragsFrom = [self](QPointF p) {
        if (!self || !self->view_)
            return false;
        // Through the view's own place: while the window manager has not yet answered a
        // resize, the window's width is the old one and the view's offset the new one.
        return self->pill_.contains(self->view_->mapFromScene(p));
    };
    panel_->onDrag = [self](IslandPanel::DragStep step) {
        if (self)
            self->dragged(step);
    };
    panel_->onKey = [self](QKeyEvent* e) { return self && self->escape(e); };

    glideTimer_.setTimerType(Qt::PreciseTimer);
    glideTimer_.setInterval(glideFrameMs);
    connect(&glideTimer_, &QTimer::timeout, this, &IslandController::glideStep);

    // Presses in other programs, and in the application's other windows, close the
    // chooser or the history.
    clicks_ = new GlobalClickWatcher(this);
    connect(clicks_, &GlobalClickWatcher::pressedElsewhere, this, &IslandController::pressedOutside);
    qApp->installEventFilter(this);
    for (auto changed : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        connect(panel_, changed, this, &IslandController::answered);
    // Losing the keyboard, or another program becoming active, puts the typed question away.
    connect(panel_, &QWindow::activeChanged, this, [self] {
        if (self && !self->panel_->isActive())
            self->blurred();
    });
    activeWindow_ = new ActiveWindowWatcher(this);
    connect(activeWindow_, &ActiveWindowWatcher::anotherProgramActivated, this, &IslandController::blurred);
    if (X11Window::available()) {
        if (!clicks_->start())
            Log::info(QStringLiteral("island: presses in other programs are not watched (no XInput 2.1)"));
        if (!activeWindow_->start())
            Log::info(QStringLiteral("island: the active window is not watched"));
    }
    // The window's shapes follow every frame drawn, and the compositing manager coming and
    // going.
    connect(panel_, &QQuickWindow::afterAnimating, this, &IslandController::reshape);
    FrameLog::watch(panel_, QStringLiteral("island"));
    compositor_ = new SelectionWatcher(SelectionWatcher::compositor, true, this);
    connect(compositor_, &SelectionWatcher::ownedChanged, panel_, &IslandPanel::setCompositing);
    if (X11Window::available()) {
        if (!compositor_->start())
            Log::info(QStringLiteral("island: the compositing manager is not watched (no XFixes)"));
        panel_->setCompositing(compositor_->owned());
    }
    screens_ = new ScreenWatch(this);
    connect(screens_, &ScreenWatch::changed, this, &IslandController::followScreens);
    // The typed-question field takes the keyboard whenever it opens.
    connect(model_, &MeetingModel::askingChanged, this, [self] {
        if (self && self->model_->asking() && self->panel_->isVisible())
            self->panel_->requestActivate();
    });
}

IslandController::~IslandController() {
    qApp->removeEventFilter(this);
    delete view_;
    delete panel_;
}

void IslandController::show() {
    // Nothing of it is on the screen yet: it shows at the size asked for last, not at the
    // one a growth still on its way would change a frame later.
    if (!panel_->isVisible() && !target_.isEmpty())
        size_ = target_;
    place(size_);
    panel_->showWithoutActivating();
    panel_->raise();
}

void IslandController::hide() {
    stopGlide();
    panel_->hide();
}

void IslandController::resetPosition() {
    UserDefaults::standard().remove(Preferences::islandAnchor);
    if (panel_->isVisible())
        place(size_);
}

void IslandController::moveToTopCenter(QPointF p) {
    UserDefaults::standard().set(Preferences::islandAnchor, IslandPlacement::anchorText(p));
    place(size_);
}

// ---------------------------------------------------------------------------------------
// Sizing

void IslandController::fit(QSizeF content) {
    const QSize next(int(std::ceil(content.width())), int(std::ceil(content.height())));
    if (next == target_)
        return;
    target_ = next;
    // A narrower view stays centred in the window as it stands: the window narrows a
    // moment later, and would hold the view at its left edge until then, the pill and all.
    // A wider one is laid out for the window it grows to at once.
    centreView(QSize(std::max(size_.width(), next.width()), size_.height()));
    const int g = ++generation_;
    const QSize grown(std::max(next.width(), size_.width()), std::max(next.height(), size_.height()));
    QPointer<IslandController> self(this);
    // Grow at once, to cover both the old and the new content.
    clock_->callAfter(0, [self, g, grown] {
        if (!self || self->generation_ != g || self->size_ == grown)
            return;
        self->size_ = grown;
        self->place(grown);
    });
    // Shrink a little later, unless a newer request came first.
    if (next.width() < size_.width() || next.height() < size_.height()) {
        clock_->callAfter(shrinkDelayMs, [self, g, next] {
            if (!self || self->generation_ != g || self->size_ == next)
                return;
            self->size_ = next;
            self->place(next);
        });
    }
}

void IslandController::centreView(QSize window) {
    if (view_)
        view_->setX((window.width() - target_.width()) / 2.0);
}

void IslandController::drew(const QRectF& drawn, const QRectF& pill) {
    const bool changed = drawn != drawn_;
    drawn_ = drawn;
    pill_ = pill;
    if (!changed || !panel_->isVisible() || target_ != size_)
        return;
    QPointer<IslandController> self(this);
    clock_->callAfter(0, [self] {
        if (self && self->target_ == self->size_)
            self->place(self->size_);
    });
}

void IslandController::reshape() {
    // An open menu holds the island as the pointer on it does.
    island_->setPopupOpen(OpenPopup::topmost(panel_) != nullptr);
    if (!frames_ || !view_)
        return;
    // The view's frames, and the open popups, in the window's space.
    const QPointF offset = view_->position();
    QHash<QString, QRectF> frames;
    for (auto it = frames_->frames().cbegin(); it != frames_->frames().cend(); ++it)
        frames.insert(it.key(), it.value().translated(offset));
    QList<IslandShape::Popup> popups;
    for (QQuickItem* layer : panel_->contentItem()->childItems()) {
        if (!layer->inherits("QQuickOverlay"))
            continue;
        for (QQuickItem* popup : layer->childItems())
            if (popup->isVisible() && popup->opacity() > 0) {
                // A popup that rounds its corners says how much (the kit's menu does).
                const QObject* owner = popup->parent();
                const QVariant radius = owner ? owner->property("cornerRadius") : QVariant();
                popups.append({popup->mapRectToScene(QRectF(0, 0, popup->width(), popup->height())),
                               radius.isValid() ? radius.toDouble() : 0.0});
            }
    }
    // Most frames move nothing the outline is made of (the eyes, a text's caret).
    if (shapedFrom_ && shapedFrom_->first == frames && shapedFrom_->second == popups)
        return;
    shapedFrom_ = std::make_pair(frames, popups);
    panel_->setShapes(IslandShape::drawn(frames, popups), IslandShape::input(frames, popups));
}

// ---------------------------------------------------------------------------------------
// Placement

std::vector<IslandPlacement::Screen> IslandController::screens(int* primary) const {
    std::vector<IslandPlacement::Screen> out;
    *primary = -1;
    const QList<QScreen*> all = QGuiApplication::screens();
    for (int i = 0; i < all.size(); ++i) {
        out.push_back({QRectF(all[i]->geometry()), QRectF(all[i]->availableGeometry())});
        if (all[i] == QGuiApplication::primaryScreen())
            *primary = i;
    }
    return out;
}

QPointF IslandController::anchor() const {
    int primary = -1;
    const auto all = screens(&primary);
    return IslandPlacement::anchor(UserDefaults::standard().stringValue(Preferences::islandAnchor), all, primary);
}

void IslandController::place(QSize size) {
    int primary = -1;
    const auto all = screens(&primary);
    const bool dragging = drag_.has_value() && dragAnchor_.has_value();
    IslandPlacement::Request r;
    r.size = QSizeF(size);
    r.anchor = dragging ? *dragAnchor_ : anchor();
    r.probe = dragging ? QPointF(QCursor::pos()) : QPointF(r.anchor.x(), r.anchor.y() + 1);
    r.drawn = drawn_;
    r.contentWidth = target_.width();
    r.dragging = dragging;
    const QRect to = IslandPlacement::frame(r, all, primary);
    if (glideTarget_ ? to == *glideTarget_ : WindowFit::standsAt(to, WindowFit::lastAsked(recentAsks_), panel_->geometry()))
        return;
    const QRect current = panel_->geometry();
    stopGlide();
    centreView(size);
    if (dragging || !panel_->isVisible()) {
        ask(to);
        return;
    }
    // Resize in place about the current top centre, then slide.
    const QRect resized(int(std::lround(current.x() + current.width() / 2.0 - size.width() / 2.0)), current.y(), size.width(),
                        size.height());
    if (resized != current)
        ask(resized);
    startGlide(to);
}

void IslandController::followScreens() {
    if (panel_->isVisible() && !drag_)
        place(size_);
}

void IslandController::dragged(const IslandPanel::DragStep& step) {
    switch (step.kind) {
    case IslandPanel::DragStep::Kind::began:
        drag_ = Drag{step.point, anchor(), model_->pillHovered()};
        model_->setPillHover(false);
        break;
    case IslandPanel::DragStep::Kind::moved:
        if (drag_) {
            dragAnchor_ = drag_->anchor + (step.point - drag_->pointer);
            place(size_);
        }
        break;
    case IslandPanel::DragStep::Kind::ended:
        if (!drag_)
            break;
        if (dragAnchor_) {
            int primary = -1;
            const auto all = screens(&primary);
            const QPointF settled = IslandPlacement::settle(*dragAnchor_, QPointF(QCursor::pos()), drawn_, target_.width(), all, primary);
            const bool hovered = drag_->hovered;
            drag_.reset();
            dragAnchor_.reset();
            UserDefaults::standard().set(Preferences::islandAnchor, IslandPlacement::anchorText(settled));
            place(size_);
            if (hovered)
                model_->setPillHover(true);
        } else {
            drag_.reset();
        }
        break;
    }
}

// ---------------------------------------------------------------------------------------
// Glide

void IslandController::startGlide(QRect to) {
    if (reducesMotion() || panel_->position() == to.topLeft()) {
        ask(to);
        return;
    }
    glideFrom_ = panel_->position();
    glideTarget_ = to;
    glideClock_.start();
    glideTimer_.start();
}

void IslandController::glideStep() {
    if (!glideTarget_) {
        stopGlide();
        return;
    }
    const double elapsed = double(glideClock_.elapsed());
    if (elapsed >= IslandPlacement::glideMs) {
        const QRect to = *glideTarget_;
        stopGlide();
        ask(to);
        return;
    }
    const QPointF p = IslandPlacement::glideAt(glideFrom_, glideTarget_->topLeft(), elapsed, panel_->devicePixelRatio());
    ask(QRect(QPoint(int(std::lround(p.x())), int(std::lround(p.y()))), panel_->size()));
}

void IslandController::answered() {
    // While a glide or a drag runs, each step asks anew and the last one settles it.
    if (!panel_->isVisible() || glideTarget_ || drag_ || !WindowFit::lateAnswer(recentAsks_, panel_->geometry()))
        return;
    panel_->setGeometry(recentAsks_.last());
}

void IslandController::ask(const QRect& to) {
    WindowFit::rememberAsked(recentAsks_, to);
    panel_->place(to);
}

void IslandController::stopGlide() {
    glideTimer_.stop();
    glideTarget_.reset();
}

// ---------------------------------------------------------------------------------------
// Watchers

bool IslandController::escape(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape)
        return false;
    // The innermost thing first: an open menu closes, and only it.
    if (QObject* popup = OpenPopup::topmost(panel_)) {
        QMetaObject::invokeMethod(popup, "close");
        return true;
    }
    if (!model_->asking() && model_->shown().which == MeetingShown::Case::nothing)
        return false;
    model_->setQuery(QString());
    model_->close();
    return true;
}

void IslandController::pressedOutside() {
    if (const auto w = model_->shown().which; w == MeetingShown::Case::chooser || w == MeetingShown::Case::history)
        model_->close();
}

void IslandController::blurred() {
    if (model_->isRunning() || holdsAsk())
        return;
    const auto current = model_->current();
    if (model_->asking() || (current && current->origin.isTyped()))
        model_->close();
}

bool IslandController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        auto* e = static_cast<QMouseEvent*>(event);
        auto* window = qobject_cast<QWindow*>(watched);
        if (window && window != panel_ && (e->button() == Qt::LeftButton || e->button() == Qt::RightButton)) {
            QPointer<IslandController> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->pressedOutside();
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace velmo
