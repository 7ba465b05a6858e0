#include "onboarding/OnboardingWindowController.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

#include "meeting/AttendeeNotice.h"
#include "onboarding/OnboardingActions.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/OnboardingPlacement.h"
#include "onboarding/OnboardingTypes.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/ScreenWatch.h"
#include "platform/WindowFit.h"
#include "settings/SettingsContext.h"

namespace velmo {

namespace {
bool practice(OnboardingStep step) { return step == OnboardingStep::ask || step == OnboardingStep::meeting; }
constexpr int glideMs = 350;
}  // namespace

OnboardingWindowController::OnboardingWindowController(OnboardingModel* model, SettingsContext* settings, Hooks hooks,
                                                       Clock* clock, QObject* parent)
    : QObject(parent), model_(model), settings_(settings), hooks_(std::move(hooks)),
      clock_(clock ? clock : Clock::system()) {
    auto* screens = new ScreenWatch(this);
    connect(screens, &ScreenWatch::changed, this, &OnboardingWindowController::followScreens);
    // The island's frame changes in steps as its card grows: one placement for a burst.
    islandMoved_ = new QTimer(this);
    islandMoved_->setSingleShot(true);
    islandMoved_->setInterval(0);
    connect(islandMoved_, &QTimer::timeout, this, &OnboardingWindowController::followIsland);
}

OnboardingWindowController::~OnboardingWindowController() {
    // The page goes before the engine that made it.
    if (window_)
        for (QQuickItem* item : window_->contentItem()->childItems())
            delete item;
    window_.reset();
}

QQuickWindow* OnboardingWindowController::window() const { return window_.get(); }

void OnboardingWindowController::show(bool restart, std::optional<OnboardingStep> step) {
    if (restart)
        model_->restart();
    if (step)
        model_->go(*step);
    if (!window_) {
        // Set first: making the window may already move it.
        ownMoveUntil_ = clock_->now().addMSecs(ownMoveMs);
        makeWindow();
        home_ = placeFirst();
    } else if (!window_->isVisible() && (screensChanged_ || !ScreenWatch::holds(frameRect()))) {
        // Its place was found for screens that are no more: found again for these.
        placeAgain();
        Log::info(QStringLiteral("onboarding: the guide placed again for the screens"));
    }
    screensChanged_ = false;
    stepAside(practice(model_->current()));
    window_->show();
    window_->raise();
    window_->requestActivate();
}

void OnboardingWindowController::makeWindow() {
    registerOnboardingTypes();
    engine_ = std::make_unique<QQmlEngine>();
    auto* actions = new OnboardingActions(this);
    QPointer<OnboardingWindowController> self(this);
    actions->onOpenMain = [self] {
        if (self && self->hooks_.openMain)
            self->hooks_.openMain();
    };
    actions->onCopyNotice = [] { AttendeeNotice::copy(); };
    actions->onClose = [self] {
        if (self)
            self->close();
    };
    actions->onStepAside = [self](bool aside) {
        if (self)
            self->stepAside(aside);
    };
    actions_ = actions;

    window_ = std::make_unique<QQuickWindow>();
    window_->setTitle(QStringLiteral("Velmo 시작하기"));
    window_->setFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                      Qt::WindowMinimizeButtonHint);
    window_->setColor(Qt::white);

    QQmlComponent component(engine_.get());
    component.setData("import QtQuick\nimport Velmo.Onboarding\nOnboardingView {}\n",
                      QUrl(QStringLiteral("qrc:/velmo/onboarding/Window.qml")));
    QVariantMap properties{{QStringLiteral("model"), QVariant::fromValue<QObject*>(model_)},
                           {QStringLiteral("actions"), QVariant::fromValue<QObject*>(actions)}};
    if (settings_)
        properties.insert(QStringLiteral("settings"), QVariant::fromValue<QObject*>(settings_.data()));
    auto* view = qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties));
    if (!view) {
        Log::info(QStringLiteral("onboarding: the guide's page did not load: %1").arg(component.errorString()));
    } else {
        view->setParentItem(window_->contentItem());
        page_ = view;
    }
    fitSize();

    connect(window_.get(), &QWindow::xChanged, this, &OnboardingWindowController::moved);
    connect(window_.get(), &QWindow::yChanged, this, &OnboardingWindowController::moved);
    connect(window_.get(), &QWindow::xChanged, this, &OnboardingWindowController::answered);
    connect(window_.get(), &QWindow::yChanged, this, &OnboardingWindowController::answered);
    window_->installEventFilter(this);
}

QMargins OnboardingWindowController::margins() const {
    const QMargins now = window_->frameMargins();
    return now.isNull() ? knownMargins_ : now;
}

QRect OnboardingWindowController::frameRect() const { return window_->geometry().marginsAdded(margins()); }

std::optional<QRect> OnboardingWindowController::visibleFrame() const {
    QScreen* screen = window_ ? window_->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return screen->availableGeometry();
}

void OnboardingWindowController::fitSize(int wantedHeight, std::optional<QPoint> frameOrigin) {
    // The page's own size, or what the screen has room for, frame included.
    QSize size(width, std::min(wantedHeight, int(height)));
    if (const std::optional<QRect> visible = visibleFrame())
        size = size.boundedTo(WindowFit::room(margins(), *visible));
    // The bounds widen first: a bound the window's size lies outside of resizes the window
    // by itself, at the place Qt has for it then.
    window_->setMaximumSize(window_->maximumSize().expandedTo(size));
    window_->setMinimumSize(window_->minimumSize().boundedTo(size));
    askedSize_ = size;
    if (frameOrigin && window_->isVisible()) {
        // Qt holds the frame's place asked last as the window's own until the window
        // manager answers; a plain resize then would put the window there, its frame
        // higher by the title bar. Place and size go in one request instead.
        const QMargins m = margins();
        remember(*frameOrigin);
        window_->setGeometry(QRect(*frameOrigin + QPoint(m.left(), m.top()), size));
    } else {
        window_->resize(size);
        if (frameOrigin)
            placeFrame(*frameOrigin);
    }
    window_->setMinimumSize(size);
    window_->setMaximumSize(size);
    if (page_)
        page_->setSize(size);
}

QPoint OnboardingWindowController::onScreen(QPoint origin) const {
    const std::optional<QRect> visible = visibleFrame();
    return visible ? WindowFit::inside(QRect(origin, frameRect().size()), *visible) : origin;
}

QPoint OnboardingWindowController::placeFirst() {
    const std::optional<QRect> visible = visibleFrame();
    const QRect frame = frameRect();
    const QRect centred(visible ? OnboardingPlacement::centred(frame.size(), *visible) : frame.topLeft(), frame.size());
    const std::optional<QRect> island = hooks_.islandFrame ? hooks_.islandFrame() : std::nullopt;
    placedWith_ = margins();
    const QPoint place = onScreen(OnboardingPlacement::first(centred, island, visible));
    placeFrame(place);
    return place;
}

void OnboardingWindowController::framed() {
    if (userPlaced_ || !window_ || window_->frameMargins() == placedWith_)
        return;
    placeAgain();
}

void OnboardingWindowController::placeAgain() {
    if (glide_)
        glide_->stop();
    ownMoveUntil_ = clock_->now().addMSecs(ownMoveMs);
    fitSize();
    if (userPlaced_) {
        placeFrame(onScreen(frameRect().topLeft()));
        return;
    }
    // A mapped window reports its new place only once the server has moved it.
    home_ = placeFirst();
    if (practice(model_->current()))
        placeAside();
}

void OnboardingWindowController::followScreens() {
    if (!window_)
        return;
    if (!window_->isVisible()) {
        screensChanged_ = true;
        return;
    }
    if (ScreenWatch::holds(frameRect()))
        return;
    placeAgain();
    Log::info(QStringLiteral("onboarding: the guide placed again for the screens"));
}

void OnboardingWindowController::stepAside(bool aside) {
    aside_ = aside;
    if (aside && hooks_.showIsland)
        hooks_.showIsland();
    if (aside)
        watchIsland();
    // Before its first placement (the page says so as it is made) the window has no
    // place to leave or come back to.
    if (!window_ || !home_)
        return;
    if (userPlaced_) {
        // Where the user put it, unless the island's card comes over it there; then aside
        // as a window never moved, below the card at the user's x.
        if (aside) {
            if (!displaced_ && !clearAtUserPlace()) {
                displaced_ = true;
                placeAside();
            }
            return;
        }
        if (displaced_) {
            backToUserPlace();
            return;
        }
        // At its own height again once back.
        if (window_->height() < ownHeight()) {
            ownMoveUntil_ = clock_->now().addMSecs(ownMoveMs);
            fitSize();
            placeFrame(onScreen(frameRect().topLeft()));
        }
        return;
    }
    const std::optional<QRect> visible = visibleFrame();
    if (!visible)
        return;
    if (aside) {
        // Shorter first, then down to the foot of the screen.
        const QRect frame = asideFrame();
        const QMargins m = margins();
        ownMoveUntil_ = clock_->now().addMSecs(ownMoveMs);
        fitSize(frame.height() - m.top() - m.bottom(), WindowFit::lastAsked(recentPlaces_));
        const QPoint target = WindowFit::inside(frame, *visible);
        if (!standsAt(target))
            moveTo(target);
        return;
    }
    // Back home, then its own height again.
    const QPoint target =
        onScreen(OnboardingPlacement::target(false, frameRect().size(), home_, *visible));
    if (standsAt(target) && window_->height() >= ownHeight() && askedSize_.height() >= ownHeight())
        return;
    ownMoveUntil_ = clock_->now().addMSecs(ownMoveMs);
    moveTo(target);
}

int OnboardingWindowController::ownHeight() const {
    const std::optional<QRect> visible = visibleFrame();
    return visible ? std::min(int(height), WindowFit::room(margins(), *visible).height()) : height;
}

QRect OnboardingWindowController::asideFrame() const {
    const std::optional<QRect> visible = visibleFrame();
    const QMargins m = margins();
    const QSize extra(m.left() + m.right(), m.top() + m.bottom());
    const QSize own = QSize(width, height).boundedTo(visible ? WindowFit::room(m, *visible) : QSize(width, height));
    const std::optional<QRect> island = hooks_.islandFrame ? hooks_.islandFrame() : std::nullopt;
    if (!visible)
        return QRect(frameRect().topLeft(), own + extra);
    return OnboardingPlacement::aside(own + extra, base(), *visible, island, asideLeast + extra.height());
}

bool OnboardingWindowController::clearAtUserPlace() const {
    if (!userPlace_)
        return true;
    const std::optional<QRect> island = hooks_.islandFrame ? hooks_.islandFrame() : std::nullopt;
    const QMargins m = margins();
    return OnboardingPlacement::clearOf(
        QRect(*userPlace_, QSize(width + m.left() + m.right(), ownHeight() + m.top() + m.bottom())), island);
}

void OnboardingWindowController::backToUserPlace() {
    displaced_ = false;
    if (!window_ || !userPlace_)
        return;
    if (glide_)
        glide_->stop();
    ownMoveUntil_ = clock_->now().addMSecs(ownMoveMs);
    const QMargins m = margins();
    const QRect frame(*userPlace_, QSize(width + m.left() + m.right(), ownHeight() + m.top() + m.bottom()));
    const std::optional<QRect> visible = visibleFrame();
    fitSize(height, visible ? WindowFit::inside(frame, *visible) : frame.topLeft());
}

void OnboardingWindowController::placeAside() {
    const std::optional<QRect> visible = visibleFrame();
    if (!window_ || !visible)
        return;
    if (glide_)
        glide_->stop();
    const QRect frame = asideFrame();
    const QMargins m = margins();
    ownMoveUntil_ = clock_->now().addMSecs(ownMoveMs);
    fitSize(frame.height() - m.top() - m.bottom(), WindowFit::inside(frame, *visible));
}

void OnboardingWindowController::watchIsland() {
    QWindow* island = hooks_.islandWindow ? hooks_.islandWindow() : nullptr;
    if (!island || island == island_)
        return;
    if (island_)
        disconnect(island_, nullptr, this, nullptr);
    island_ = island;
    const auto later = [this] { islandMoved_->start(); };
    connect(island, &QWindow::xChanged, this, later);
    connect(island, &QWindow::yChanged, this, later);
    connect(island, &QWindow::widthChanged, this, later);
    connect(island, &QWindow::heightChanged, this, later);
    connect(island, &QWindow::visibleChanged, this, later);
}

void OnboardingWindowController::followIsland() {
    if (!aside_ || !window_ || !home_ || !window_->isVisible())
        return;
    // A moved window stays where the user put it until the card comes over it there.
    if (userPlaced_ && !displaced_) {
        if (clearAtUserPlace())
            return;
        displaced_ = true;
    }
    const std::optional<QRect> visible = visibleFrame();
    if (!visible)
        return;
    const QRect frame = asideFrame();
    const QMargins m = margins();
    const int wantedHeight = frame.height() - m.top() - m.bottom();
    if (standsAt(WindowFit::inside(frame, *visible)) &&
        WindowFit::standsAt(wantedHeight, std::optional<int>(askedSize_.height()), window_->height()))
        return;
    placeAside();
}

bool OnboardingWindowController::standsAt(QPoint frameOrigin) const {
    return WindowFit::standsAt(frameOrigin, WindowFit::lastAsked(recentPlaces_), frameRect().topLeft());
}

void OnboardingWindowController::moveTo(QPoint origin) {
    if (glide_)
        glide_->stop();
    const bool jump = !window_->isVisible() || (hooks_.reducesMotion && hooks_.reducesMotion());
    if (jump) {
        placeFrame(origin);
        glided();
        return;
    }
    if (!glide_) {
        glide_ = new QVariantAnimation(this);
        glide_->setDuration(glideMs);
        glide_->setEasingCurve(QEasingCurve::OutCubic);
        connect(glide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            if (window_)
                placeFrame(value.toPoint());
        });
        connect(glide_, &QVariantAnimation::finished, this, &OnboardingWindowController::glided);
    }
    glide_->setStartValue(frameRect().topLeft());
    glide_->setEndValue(origin);
    glide_->start();
}

void OnboardingWindowController::glided() {
    // Grown only once home: grown at the foot of the screen, the frame would reach past it.
    if (!aside_ && window_ && window_->height() < ownHeight()) {
        ownMoveUntil_ = clock_->now().addMSecs(ownMoveMs);
        fitSize(height, WindowFit::lastAsked(recentPlaces_));
    }
}

void OnboardingWindowController::remember(QPoint origin) {
    WindowFit::rememberAsked(recentPlaces_, origin);
}

void OnboardingWindowController::answered() {
    // A glide asks for a place each step and ends at its own; a place the user or the
    // window manager chose is not fought.
    if (!window_ || !window_->isVisible() || (userPlaced_ && !displaced_) || recentPlaces_.isEmpty() ||
        (glide_ && glide_->state() == QAbstractAnimation::Running))
        return;
    if (!WindowFit::lateAnswer(recentPlaces_, frameRect().topLeft()))
        return;
    ownMoveUntil_ = clock_->now().addMSecs(ownMoveMs);
    fitSize(askedSize_.height(), WindowFit::lastAsked(recentPlaces_));
}

void OnboardingWindowController::placeFrame(QPoint origin) {
    remember(origin);
    window_->setFramePosition(origin);
}

void OnboardingWindowController::moved() {
    // Any move after the controller's own is the user's; from then on the window stays. A
    // busy window manager may report the controller's own moves later than expected: a move
    // that lands where the controller lately put the frame is still its own (following the
    // island's card, it may have put it in several places since).
    if (clock_->now() <= ownMoveUntil_ || (window_ && recentPlaces_.contains(frameRect().topLeft())))
        return;
    // Put somewhere new by the user: aside no more, until the card comes over it there.
    userPlace_ = frameRect().topLeft();
    displaced_ = false;
    if (userPlaced_)
        return;
    userPlaced_ = true;
    Log::info(QStringLiteral("onboarding: the guide moved by the user"));
}

void OnboardingWindowController::close() {
    if (window_ && window_->isVisible())
        window_->close();
}

bool OnboardingWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_.get() && event->type() == QEvent::Close)
        windowClosed();
    if (watched == window_.get() && event->type() == QEvent::Expose && window_->isExposed()) {
        if (!window_->frameMargins().isNull())
            knownMargins_ = window_->frameMargins();
        framed();
    }
    return QObject::eventFilter(watched, event);
}

void OnboardingWindowController::windowClosed() {
    if (model_) {
        model_->stopMeter();
        model_->guideClosed();
    }
    emit closed();
}

}  // namespace velmo
