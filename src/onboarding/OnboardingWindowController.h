#pragma once
// The guide's window: made once, on first use, and kept for the life of the process. It
// hosts the guide's page, places itself out of the island's way when it first shows (and
// again when it shows after the screens changed while it was hidden),
// moves to the foot of the screen while the practice steps need the island to be seen
// and back afterwards (once the user has moved it, only when the island's card comes over
// where the user put it, and then at the user's x and back to the user's place), and
// stops the microphone level
// meter when it closes. Its frame, title bar included, always stays inside the screen's
// available area, the window smaller than its page when the screen is. Aside, it is also
// shorter when the island's card would cover its top, and follows the card as it comes,
// grows and shrinks; back home it takes its own size again.
#include <QDateTime>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QVariantAnimation>
#include <functional>
#include <memory>
#include <optional>

#include "onboarding/OnboardingStep.h"

class QQmlEngine;
class QQuickItem;
class QQuickWindow;
class QTimer;
class QWindow;

namespace velmo {

class Clock;
class OnboardingActions;
class OnboardingModel;
class SettingsContext;

struct OnboardingWindowHooks {
    std::function<void()> openMain;
    std::function<void()> showIsland;
    // The island panel's frame on screen; none while the island is not shown.
    std::function<std::optional<QRect>()> islandFrame;
    // The island panel's window, watched for its frame while the guide is aside; none
    // before the island is made.
    std::function<QWindow*()> islandWindow;
    // Moves then jump instead of gliding.
    std::function<bool()> reducesMotion;
};

class OnboardingWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr int width = 540;
    static constexpr int height = 620;
    // The least height of the page aside: the step bar, the practice's heading and its
    // first question row or the spoken line's card, the foot row and the sync line. On a
    // screen too short for that below the island's card, the window lies over the card's
    // lowest part rather than squeeze its page further.
    static constexpr int asideLeast = 400;
    // Moves this soon after one of the controller's own are the controller's.
    static constexpr qint64 ownMoveMs = 800;

    using Hooks = OnboardingWindowHooks;

    OnboardingWindowController(OnboardingModel* model, SettingsContext* settings, Hooks hooks, Clock* clock,
                               QObject* parent = nullptr);
    ~OnboardingWindowController() override;

    // Brings the guide on screen: restarts it or goes to `step` first when asked, makes
    // and places the window the first time (and again when the screens changed while it
    // was hidden: by the first rule on the screens there are now, or, once the user has
    // moved it, the least way onto them), then steps aside or back for the step shown.
    void show(bool restart, std::optional<OnboardingStep> step);
    // True: out of the island's way (the island is shown in any case); false: back home.
    void stepAside(bool aside);
    void close();

    QQuickWindow* window() const;
    bool userPlaced() const { return userPlaced_; }
    const std::optional<QPoint>& home() const { return home_; }
    OnboardingModel* model() const { return model_; }

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeWindow();
    // The page's size at `wantedHeight` at most, cut to what the screen holds with the
    // frame known now; the frame put at `frameOrigin` in the same step when given.
    void fitSize(int wantedHeight = height, std::optional<QPoint> frameOrigin = std::nullopt);
    // The window's height at home: the page's, or what the screen has room for.
    int ownHeight() const;
    // The frame aside for the island's frame now.
    QRect asideFrame() const;
    // Where the window leaves from and comes back to: the user's place once moved, else home.
    const std::optional<QPoint>& base() const { return userPlace_ ? userPlace_ : home_; }
    // The window at the user's place, at its own height, keeps clear of the island's frame.
    bool clearAtUserPlace() const;
    // A moved window put aside goes back to the user's place at its own height.
    void backToUserPlace();
    // Puts the window aside at once, shortened as the island's frame now needs.
    void placeAside();
    // Watches the island's window, once it exists, for changes of its frame.
    void watchIsland();
    // The island's frame changed: a window aside follows it.
    void followIsland();
    // The frame at `frameOrigin`, as asked last (see WindowFit::standsAt).
    bool standsAt(QPoint frameOrigin) const;
    // A frame origin moved the least way that keeps the whole frame on screen.
    QPoint onScreen(QPoint origin) const;
    // Places the window where it first goes; answers that place.
    QPoint placeFirst();
    // The window manager framed the window: its frame is larger than the window that was
    // placed, so the place is computed again for the real frame.
    void framed();
    // Places the window again for its frame and screen now: where it first goes (and aside
    // for the practice steps), or, once the user has moved it, the least way onto the screen.
    void placeAgain();
    // A screen came, went or changed: a shown window left partly where no screen is comes
    // back whole onto a screen; a hidden one is placed again when it is next shown.
    void followScreens();
    void moved();
    // The window manager answered a move: a late answer to an older request is followed
    // by the place asked last.
    void answered();
    // Moves the frame and remembers where it was put.
    void placeFrame(QPoint origin);
    // Keeps `origin` as the frame's place asked last, and among the recent ones.
    void remember(QPoint origin);
    void windowClosed();
    std::optional<QRect> visibleFrame() const;
    // The margins the window manager draws around the window: while the window is hidden
    // (the window manager takes its frame back then) those it had when last shown.
    QMargins margins() const;
    // The window's frame with those margins.
    QRect frameRect() const;
    void moveTo(QPoint origin);
    // The glide ended: a window back home takes its own height again.
    void glided();

    OnboardingModel* model_;
    QPointer<SettingsContext> settings_;
    Hooks hooks_;
    Clock* clock_;
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickWindow> window_;
    OnboardingActions* actions_ = nullptr;
    QPointer<QQuickItem> page_;
    QVariantAnimation* glide_ = nullptr;
    bool userPlaced_ = false;
    // The frame's place the user chose last, and whether the window stands aside from it
    // for the island's card.
    std::optional<QPoint> userPlace_;
    bool displaced_ = false;
    QDateTime ownMoveUntil_;
    // The window's size asked last, with the last of `recentPlaces_`.
    QSize askedSize_;
    // The frame's places the controller asked for lately, the last one last.
    QList<QPoint> recentPlaces_;
    std::optional<QPoint> home_;
    // The frame margins the first placement counted with.
    QMargins placedWith_;
    // The frame margins the window had when it was last shown framed.
    QMargins knownMargins_;
    // The last step asked for aside.
    bool aside_ = false;
    // The screens changed while the window was hidden: it is placed again when next shown.
    bool screensChanged_ = false;
    QPointer<QWindow> island_;
    QTimer* islandMoved_ = nullptr;
};

}  // namespace velmo
