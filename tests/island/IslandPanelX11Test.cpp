// ctest-labels: x11, xcb
// The real island panel on an X server with a window manager (the test session's Xvfb with
// openbox): the hints it asks for, showing without taking focus, presses in another
// program and another program becoming active, and its shapes: presses beside the pill
// reach the window below, which keeps its focus; without a compositing manager the window
// is clipped to what it draws (no black around the pill) and casts no glass shadows, and a
// compositor starting (xcompmgr) brings the whole window and its shadows back, and no
// compositor draws a window shadow under openbox's frame around it; without
// one a source chip's menu has no black corners or edge either, nor does black show below the
// pill as the chooser opens; Escape closes an open chip menu
// before the answer card; a pill that outgrows the width its row keeps while hovered
// takes the window along. The other program is an xmessage; every window is found by its
// X id, ours from QWindow::winId().
#include <QGuiApplication>
#include <QJsonArray>
#include <QPainter>
#include <QProcess>
#include <QQuickItem>
#include <QRasterWindow>
#include <QStandardPaths>
#include <QTest>
#include <QScreen>
#include <QUuid>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>
#include <vector>
#include <xcb/shape.h>

#include "island/IslandController.h"
#include "island/IslandModel.h"
#include "island/IslandPanel.h"
#include "island/IslandPlacement.h"
#include "platform/ActiveWindowWatcher.h"
#include "platform/GlobalClickWatcher.h"
#include "platform/Preferences.h"
#include "platform/SelectionWatcher.h"
#include "platform/UserDefaults.h"
#include "platform/X11Connection.h"
#include "platform/X11Window.h"
#include "support/MeetingFixture.h"
#include "support/ScreenPixel.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

constexpr int deadlineMs = 20000;

bool onX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb") &&
           !QStandardPaths::findExecutable("xdotool").isEmpty() && !QStandardPaths::findExecutable("xmessage").isEmpty();
}

// Runs xdotool and answers its output.
QString xdotool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The test's own view of the display.
struct Desktop {
    X11Connection x;

    std::vector<uint32_t> atoms(uint32_t window, const char* property) {
        xcb_connection_t* c = x.connection();
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, x.atom(property), XCB_ATOM_ATOM, 0, 64), nullptr);
        std::vector<uint32_t> out;
        if (reply && reply->format == 32) {
            const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            out.assign(v, v + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
        return out;
    }
    bool has(uint32_t window, const char* property, const char* atom) {
        const auto list = atoms(window, property);
        return std::find(list.begin(), list.end(), x.atom(atom)) != list.end();
    }
    uint32_t active() {
        return x.cardinal(x.root(), x.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW).value_or(0);
    }
    QRegion shape(uint32_t window, xcb_shape_kind_t kind) {
        xcb_connection_t* c = x.connection();
        xcb_shape_get_rectangles_reply_t* reply =
            xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, window, kind), nullptr);
        QRegion out;
        if (reply) {
            const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply);
            for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
                out += QRect(r[i].x, r[i].y, r[i].width, r[i].height);
        }
        free(reply);
        return out;
    }
    // True once the server has the window where Qt has it and would hand it a press at
    // `global`. On a busy machine the window manager's move and the new input shape reach
    // the server well after Qt has laid the items out, and a press sent before then lands
    // on whatever lies beneath.
    bool takesPressAt(const QWindow* window, QPoint global) {
        const std::optional<QPoint> origin = originOf(window);
        return origin && *origin == window->position() &&
               shape(uint32_t(window->winId()), XCB_SHAPE_SK_INPUT).contains(global - *origin);
    }
    // Where the server has the window's top left on the screen (none if it does not know it).
    std::optional<QPoint> originOf(const QWindow* window) {
        xcb_connection_t* c = x.connection();
        xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, uint32_t(window->winId()), x.root(), 0, 0), nullptr);
        if (!reply)
            return std::nullopt;
        const QPoint origin(reply->dst_x, reply->dst_y);
        free(reply);
        return origin;
    }
    // Where Qt and the server have the window, its frame, and whether its input shape
    // holds `global`: what a press there would meet.
    QString placeOf(const QWindow* window, QPoint global) {
        const auto id = uint32_t(window->winId());
        const std::optional<QPoint> origin = originOf(window);
        if (!origin)
            return QStringLiteral("the server does not know the window %1").arg(id);
        xcb_connection_t* c = x.connection();
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, id), nullptr);
        const uint32_t frame = tree ? tree->parent : 0;
        free(tree);
        return QStringLiteral("Qt has the window %1 at (%2, %3), the server at (%4, %5) in the frame %6; its input "
                              "shape %7 the point")
            .arg(id)
            .arg(window->position().x())
            .arg(window->position().y())
            .arg(origin->x())
            .arg(origin->y())
            .arg(frame)
            .arg(shape(id, XCB_SHAPE_SK_INPUT).contains(global - *origin) ? QStringLiteral("holds")
                                                                          : QStringLiteral("leaves out"));
    }
    // The colour the screen shows at a point (0xRRGGBB).
    uint32_t pixel(QPoint p) { return screenPixel(x, p); }
};

// A plain white window of this process that counts the presses it gets.
class Below : public QRasterWindow {
public:
    QList<QPointF> presses;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), Qt::white); }
    void mousePressEvent(QMouseEvent* e) override { presses.append(e->globalPosition()); }
};

// Another program: an xmessage with a title of its own, at a place away from the island.
struct OtherProgram {
    QProcess process;
    uint32_t window = 0;

    explicit OtherProgram(int y) {
        // On a loaded machine a message has been seen never to come up: a second one is
        // started in its place.
        for (int attempt = 0; attempt < 2 && !window; ++attempt) {
            if (process.state() != QProcess::NotRunning) {
                process.kill();
                process.waitForFinished();
            }
            const QString title = QStringLiteral("other-") + QUuid::createUuid().toString(QUuid::Id128);
            process.start(QStringLiteral("xmessage"), {QStringLiteral("-title"), title, QStringLiteral("-geometry"),
                                                       QStringLiteral("+200+%1").arg(y), QStringLiteral("another program")});
            process.waitForStarted();
            window = xdotool({"search", "--sync", "--onlyvisible", "--name", title}).section('\n', 0, 0).toUInt();
        }
    }
    ~OtherProgram() {
        process.kill();
        process.waitForFinished();
    }
    void activate() const { xdotool({"windowactivate", "--sync", QString::number(window)}); }
    // A press in the message, away from its button.
    void click() const { xdotool({"mousemove", "--window", QString::number(window), "4", "4", "click", "1"}); }
};

// Where `local` (the item's centre when not given) is on the screen, once it stays put and
// the server would hand a press there to the item's window. When it never does, `why`
// (if given) says what was seen last.
std::optional<QPointF> pressPoint(QQuickItem* item, Desktop& desktop, std::optional<QPointF> local = {},
                                  QString* why = nullptr) {
    std::optional<QPointF> last;
    std::optional<QPointF> found;
    bool steady = false;
    waitUntil(
        [&] {
            const QPointF centre = item->mapToGlobal(local.value_or(QPointF(item->width() / 2, item->height() / 2)));
            steady = last == centre;
            last = centre;
            if (steady && desktop.takesPressAt(item->window(), centre.toPoint()))
                found = centre;
            return found.has_value();
        },
        deadlineMs);
    if (!found && why && last)
        *why = QStringLiteral("after %1 ms the point (%2, %3) %4; %5")
                   .arg(deadlineMs)
                   .arg(last->x())
                   .arg(last->y())
                   .arg(steady ? QStringLiteral("stayed put") : QStringLiteral("still moved"))
                   .arg(desktop.placeOf(item->window(), last->toPoint()));
    return found;
}

QStringList at(QPointF global) { return {QString::number(qRound(global.x())), QString::number(qRound(global.y()))}; }

// One xdotool run: the pointer moves there, then the button goes down and up.
void clickAt(QPointF global) { xdotool(QStringList{"mousemove"} + at(global) + QStringList{"click", "1"}); }

// Presses the left button at `from`, moves by `by` in steps of at most 10 px, releases.
// Answers what xdotool saw under the pointer as it pressed ("X=.. Y=.. WINDOW=..").
QString dragBy(QPointF from, QPointF by) {
    const QString pressed = xdotool(QStringList{"mousemove"} + at(from) +
                                    QStringList{"getmouselocation", "--shell", "mousedown", "1"})
                                .replace(QLatin1Char('\n'), QLatin1Char(' '));
    const int steps = std::max(1, int(std::ceil(std::max(std::abs(by.x()), std::abs(by.y())) / 10)));
    for (int k = 1; k <= steps; ++k) {
        xdotool(QStringList{"mousemove"} + at(from + by * (double(k) / steps)));
        QTest::qWait(30);
    }
    xdotool({"mouseup", "1"});
    return pressed;
}

// Grabs a rectangle of the screen, as the user sees it, again and again on a thread and a
// connection of its own until stopped, and keeps the box of pure-black pixels of each grab
// that shows one.
class BlackWatch {
public:
    struct Seen {
        QRect box;  // on the screen
    };

    explicit BlackWatch(QRect area) : area_(area), thread_([this] { run(); }) {}
    ~BlackWatch() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    // How many grabs were taken, and the ones that showed black (read once stopped).
    int grabs() const { return grabs_; }
    const std::vector<Seen>& black() const { return black_; }

private:
    void run() {
        int screen = 0;
        xcb_connection_t* c = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int k = 0; k < screen; ++k)
            xcb_screen_next(&it);
        const xcb_window_t root = it.data->root;
        while (!stop_) {
            xcb_get_image_reply_t* reply = xcb_get_image_reply(
                c,
                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(area_.x()), int16_t(area_.y()),
                              uint16_t(area_.width()), uint16_t(area_.height()), ~0u),
                nullptr);
            if (!reply)
                break;
            ++grabs_;
            // A 24-bit screen keeps a pixel in 32 bits, rows unpadded beyond that.
            if (xcb_get_image_data_length(reply) >= area_.width() * area_.height() * 4) {
                const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(reply));
                QRect box;
                for (int y = 0; y < area_.height(); ++y)
                    for (int x = 0; x < area_.width(); ++x)
                        if ((pixels[y * area_.width() + x] & 0xFFFFFF) == 0)
                            box |= QRect(area_.x() + x, area_.y() + y, 1, 1);
                if (!box.isEmpty())
                    black_.push_back({box});
            }
            free(reply);
        }
        xcb_disconnect(c);
    }

    const QRect area_;
    std::atomic<bool> stop_{false};
    std::atomic<int> grabs_{0};
    std::vector<Seen> black_;
    std::thread thread_;
};

// Holds back, while it lives, what would have a window draw a frame (its update requests
// and exposures), and counts the frames shown all the same. A frame is asked for once it
// ends.
class FrameHold : public QObject {
public:
    explicit FrameHold(QQuickWindow* window) : window_(window) {
        window->installEventFilter(this);
        connect(window, &QQuickWindow::frameSwapped, this, [this] { ++shown; }, Qt::DirectConnection);
    }
    ~FrameHold() override {
        window_->removeEventFilter(this);
        window_->requestUpdate();
    }
    std::atomic<int> shown{0};

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        return e->type() == QEvent::UpdateRequest || e->type() == QEvent::Expose || e->type() == QEvent::Paint;
    }

private:
    QQuickWindow* window_;
};

struct PanelStage {
    MeetingFixture f;
    IslandController c{f.model.get(), &f.clock, [](MeetingMode) {}, [](std::optional<QString>) {}, [] {}};
    PanelStage() {
        UserDefaults::standard().remove(Preferences::islandAnchor);
        c.reducesMotion = [] { return true; };
        f.clock.advance(1000);
    }
    ~PanelStage() {
        c.hide();
        UserDefaults::standard().remove(Preferences::islandAnchor);
    }
    uint32_t window() const { return uint32_t(c.panel()->winId()); }
    void showAndSettle() {
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(c.panel(), velmo::test::kPatienceMs));
        settle();
    }
    // Lets the sizing steps run and the window manager answer.
    void settle() {
        f.clock.advance(1000);
        QTest::qWait(200);
    }
    QQuickItem* item(const char* name) const { return c.view()->findChild<QQuickItem*>(QLatin1String(name)); }
    // The window at the size the view asks for and the part below at the size its content
    // asks for: the window takes a card's full room as the card starts to grow, so its size
    // alone does not say the card has stopped growing.
    bool settled() const {
        if (c.size() != c.target())
            return false;
        const QQuickItem* below = item("belowBox");
        return !below || !below->isVisible() ||
               (below->width() == below->property("targetWidth").toReal() &&
                below->height() == below->property("targetHeight").toReal() && below->scale() == 1.0 &&
                below->opacity() == 1.0);
    }
    // Shown, sized and placed, with the shapes of the idle pill on the window.
    void showShaped() {
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(c.panel(), velmo::test::kPatienceMs));
        QVERIFY(waitUntil(
            [&] {
                f.clock.advance(1000);
                const QRegion drawn = c.panel()->drawnShape();
                return !drawn.isEmpty() && drawn.boundingRect().width() < c.panel()->width() && settled();
            },
            deadlineMs));
    }
    // A typed question answered from one source card; the panel holds the keyboard while
    // the question is asked. False if the panel did not become active or no answer came.
    bool answerATypedQuestion() {
        f.engine.ready(f.server.port());
        f.server.on("POST", "/ask", reply({{"cards", QJsonArray{card("a", 1)}}, {"shown", true}, {"low_confidence", false}}));
        f.server.on("POST", "/answer", reply({{"answer", "금요일에 배포해요 [1]"}, {"cited", QJsonArray{1}}}));
        f.model->beginAsking();
        if (!waitUntil([&] { return c.panel()->isActive(); }, deadlineMs))
            return false;
        f.model->setQuery(QStringLiteral("배포 언제?"));
        f.model->ask();
        return waitUntil([&] { return f.model->current() && f.model->current()->answerDone; }, deadlineMs);
    }
    // The answer's first source chip once it shows fully (null before): looked for after a
    // settle, as the card comes in steps.
    QQuickItem* shownChip() {
        settle();
        QQuickItem* chip = nullptr;
        QList<QQuickItem*> items{c.panel()->contentItem()};
        while (!items.isEmpty() && !chip) {
            QQuickItem* at = items.takeFirst();
            if (at->objectName() == QLatin1String("chip1"))
                chip = at;
            items += at->childItems();
        }
        return chip && chip->isVisible() && chip->opacity() == 1.0 ? chip : nullptr;
    }
    // A point 100 px right of the pill, at its middle height, on the screen.
    QPoint besidePill() const {
        QQuickItem* p = item("pill");
        return p->mapToGlobal(QPointF(p->width() + 100, p->height() / 2)).toPoint();
    }
};

}  // namespace

class IslandPanelX11Test : public QObject {
    Q_OBJECT
private slots:
    void init() {
        if (!onX11())
            QSKIP("needs Qt on the test session's X display, xdotool and xmessage");
    }

    void showsOnEveryDesktopAboveWithoutTakingFocus() {
        OtherProgram other(500);
        QVERIFY(other.window);
        other.activate();
        Desktop d;
        QVERIFY(d.x.connected());
        // The window manager may still be finishing the previous test's windows.
        QVERIFY(waitUntil([&] { return d.active() == other.window; }, deadlineMs));
        // Every client message sent to the window manager reaches whoever listens on the root.
        std::vector<std::pair<uint32_t, std::vector<uint32_t>>> asked;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(d.x.connection(), d.x.root(), XCB_CW_EVENT_MASK, &mask);
        xcb_flush(d.x.connection());
        d.x.onEvent = [&](const xcb_generic_event_t* e) {
            if ((e->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
                return;
            const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
            asked.push_back({m->window, {m->type, m->data.data32[0], m->data.data32[1], m->data.data32[2]}});
        };

        PanelStage i;
        i.showAndSettle();
        const uint32_t w = i.window();
        QVERIFY(w);
        QVERIFY(i.c.panel()->isVisible());
        QCOMPARE(d.x.cardinal(w, d.x.atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL), std::optional<uint32_t>(0xFFFFFFFF));
        for (const char* state : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
            QVERIFY2(d.has(w, "_NET_WM_STATE", state), state);
        // This window manager keeps sticky windows on desktop 0xFFFFFFFF and never lists
        // STICKY in the state; the panel asked for it all the same.
        d.x.readEvents();
        const uint32_t wmState = d.x.atom("_NET_WM_STATE");
        const uint32_t sticky = d.x.atom("_NET_WM_STATE_STICKY");
        const bool askedSticky = std::any_of(asked.begin(), asked.end(), [&](const auto& a) {
            return a.first == w && a.second[0] == wmState && a.second[1] == 1 && (a.second[2] == sticky || a.second[3] == sticky);
        });
        QVERIFY(askedSticky);
        // Showing left the other program active.
        QCOMPARE(d.active(), other.window);
        QVERIFY(!i.c.panel()->isActive());
        // Ours is the only window of this process on the display with that id.
        QCOMPARE(d.x.processOf(w), std::optional<uint32_t>(uint32_t(QCoreApplication::applicationPid())));
    }

    // Compositing managers that draw shadows (picom) look for the wish for none on the
    // top-level window: openbox's frame, a new one at every showing.
    void theFrameAsksForNoShadowAtEveryShowing() {
        Desktop d;
        QVERIFY(d.x.connected());
        PanelStage i;
        const uint32_t shadow = d.x.atom("_COMPTON_SHADOW");
        for (int showing = 0; showing < 2; ++showing) {
            i.showAndSettle();
            // The frame openbox put the window in (the window itself under no manager).
            std::optional<uint32_t> frame;
            QVERIFY(waitUntil(
                [&] {
                    frame = X11Window::topLevel(i.c.panel());
                    return frame && *frame != i.window();
                },
                deadlineMs));
            QCOMPARE(d.x.cardinal(i.window(), shadow, XCB_ATOM_CARDINAL), std::optional<uint32_t>(0));
            QVERIFY2(waitUntil([&] { return d.x.cardinal(*frame, shadow, XCB_ATOM_CARDINAL) == std::optional<uint32_t>(0); },
                               deadlineMs),
                     qPrintable(QStringLiteral("showing %1: the frame has no _COMPTON_SHADOW 0").arg(showing + 1)));
            i.c.hide();
            QVERIFY(waitUntil([&] { return !i.c.panel()->isExposed(); }, deadlineMs));
        }
    }

    void pressInAnotherProgramClosesTheChooser() {
        OtherProgram other(500);
        QVERIFY(other.window);
        PanelStage i;
        QVERIFY(i.c.clickWatcher()->watching());
        i.showAndSettle();
        i.f.model->toggle(MeetingShown::chooser());
        i.settle();
        QQuickItem* chooser = i.item("chooser");
        QVERIFY(chooser && chooser->isVisible());
        // The card has grown in and the window has grown to hold it.
        QVERIFY(waitUntil(
            [&] {
                i.f.clock.advance(1000);
                return chooser->height() > 40 && chooser->parentItem()->scale() == 1.0 && i.settled() &&
                       i.c.panel()->height() > chooser->parentItem()->mapToScene(QPointF(0, chooser->height())).y();
            },
            30000));
        QVERIFY(!i.c.panel()->geometry().intersects(QRect(200, 500, 100, 50)));

        // A press inside the island, on the chooser's top margin, leaves it open. (Its
        // round corners are no part of the window when no compositor draws them.)
        Desktop d;
        const auto margin = pressPoint(chooser, d, QPointF(chooser->width() / 2, 6));
        QVERIFY(margin);
        clickAt(*margin);
        QTest::qWait(300);
        QCOMPARE(i.f.model->shown(), MeetingShown::chooser());

        // A press in the other program closes it.
        other.click();
        QVERIFY(waitUntil([&] { return i.f.model->shown() == MeetingShown::nothing(); }, 30000));

        // So it does for the history.
        i.f.model->toggle(MeetingShown::history());
        i.settle();
        other.click();
        QVERIFY(waitUntil([&] { return i.f.model->shown() == MeetingShown::nothing(); }, 30000));
    }

    void anotherProgramBecomingActiveBlurs() {
        OtherProgram first(500);
        OtherProgram second(700);
        QVERIFY(first.window && second.window);
        first.activate();
        PanelStage i;
        QVERIFY(i.c.activeWindowWatcher()->watching());
        // The question is opened while hidden, so the panel never holds the keyboard: only
        // the desktop's active window can tell that the user turned elsewhere.
        i.f.model->beginAsking();
        i.showAndSettle();
        QVERIFY(!i.c.panel()->isActive());
        QVERIFY(i.f.model->asking());

        // A window of this process becoming active does not count.
        QWindow own;
        own.setGeometry(600, 600, 120, 80);
        own.show();
        QVERIFY(QTest::qWaitForWindowExposed(&own, velmo::test::kPatienceMs));
        xdotool({"windowactivate", "--sync", QString::number(own.winId())});
        QTest::qWait(300);
        QVERIFY(i.f.model->asking());

        second.activate();
        QVERIFY(waitUntil([&] { return !i.f.model->asking(); }, 30000));
    }

    void askingTakesTheKeyboardAndEscapeClosesIt() {
        OtherProgram other(500);
        QVERIFY(other.window);
        other.activate();
        PanelStage i;
        i.showAndSettle();
        QVERIFY(!i.c.panel()->isActive());
        // Opened from elsewhere (the hot key): the panel takes the keyboard for the field.
        i.f.model->beginAsking();
        QVERIFY(waitUntil([&] { return i.c.panel()->isActive(); }, 30000));
        xdotool({"type", "--delay", "20", "abc"});
        QVERIFY(waitUntil([&] { return i.f.model->query() == QStringLiteral("abc"); }, 30000));
        xdotool({"key", "Escape"});
        QVERIFY(waitUntil([&] { return !i.f.model->asking(); }, 30000));
        QCOMPARE(i.f.model->query(), QString());
    }

    // Escape closes the innermost thing only: a source chip's menu, then the answer card.
    void escapeClosesTheChipMenuBeforeTheCard() {
        OtherProgram other(500);
        QVERIFY(other.window);
        other.activate();
        PanelStage i;
        i.showAndSettle();
        // A typed question: the panel holds the keyboard while its card shows.
        QVERIFY(i.answerATypedQuestion());

        // On a busy machine the card can still be laying out its sources when the first
        // chip shows, and that chip is then replaced and the window shrinks under the
        // press. So the chip is looked for again on the settled card and pressed until its
        // menu opens.
        Desktop d;
        QQuickItem* chip = nullptr;
        QObject* menu = nullptr;
        QString missed;
        QVERIFY2(waitUntil(
                     [&] {
                         chip = i.shownChip();
                         if (!chip || !i.settled())
                             return false;
                         const auto centre = pressPoint(chip, d);
                         if (!centre || i.shownChip() != chip)
                             return false;
                         xdotool(QStringList{"mousemove"} + at(*centre) + QStringList{"click", "3"});
                         menu = chip->property("menu").value<QObject*>();
                         if (menu && waitUntil([&] { return menu->property("opened").toBool(); }, 3000))
                             return true;
                         missed = QStringLiteral("pressed at %1,%2 over %3; the island %4,%5 %6×%7")
                                      .arg(centre->x()).arg(centre->y())
                                      .arg(xdotool({"getmouselocation", "--shell"}).replace(QLatin1Char('\n'), QLatin1Char(' ')))
                                      .arg(i.c.panel()->x()).arg(i.c.panel()->y())
                                      .arg(i.c.panel()->width()).arg(i.c.panel()->height());
                         return false;
                     },
                     2 * deadlineMs),
                 qPrintable(missed));
        xdotool({"key", "Escape"});
        QVERIFY(waitUntil([&] { return !menu->property("visible").toBool(); }, deadlineMs));
        // The card is still there; the next Escape closes it.
        QTest::qWait(300);
        QVERIFY(i.f.model->current());
        QCOMPARE(i.f.model->shown().which, MeetingShown::Case::answer);
        xdotool({"key", "Escape"});
        QVERIFY(waitUntil([&] { return i.f.model->shown().which == MeetingShown::Case::nothing; }, deadlineMs));
    }

    // The pointer rests on the pill as a meeting starts, and the running bar (a warning,
    // the clock and the hover controls) grows past the width the row keeps: the window
    // follows its content, the pill's end and its stop button inside it, without the
    // pointer leaving; the pill stays where it was under the pointer.
    void aPillOutgrowingTheKeptWidthTakesTheWindowAlong() {
        PanelStage i;
        i.showShaped();
        IslandPanel* panel = i.c.panel();
        QQuickItem* pill = i.item("pill");
        // A question typed and put away first: the pill's width has changed while not kept.
        i.f.model->beginAsking();
        QVERIFY(waitUntil([&] { return i.c.islandModel()->content() == QLatin1String("ask"); }, deadlineMs));
        i.f.model->close();
        QVERIFY(waitUntil([&] { return i.c.islandModel()->content() == QLatin1String("start") && i.settled(); },
                          deadlineMs));
        Desktop d;
        const auto onPill = pressPoint(pill, d, QPointF(24, pill->height() / 2));
        QVERIFY(onPill);
        xdotool(QStringList{"mousemove"} + at(*onPill));
        QVERIFY(waitUntil(
            [&] {
                i.f.clock.advance(100);
                return i.f.model->pillHovered();
            },
            deadlineMs));
        // The meeting runs: its bar with the hover controls fills the row, which keeps its
        // width from here on.
        i.f.startMeeting();
        QVERIFY(waitUntil(
            [&] {
                i.settle();
                return i.c.view()->property("keepsWidth").toBool() && i.settled();
            },
            deadlineMs));
        const double restingWidth = panel->width();
        const double pillLeft = pill->mapToGlobal(QPointF()).x();

        // Every utterance comes back refused for credit: the warning shows at once.
        i.f.server.on("POST", sessionAudio, reply({{"text", ""}, {"fired", false}, {"error_kind", "credit"}}));
        i.f.say(2000);
        QVERIFY(waitUntil([&] { return i.f.model->trouble().has_value(); }, deadlineMs));
        QVERIFY(i.f.model->pillHovered());

        // The window grows to hold the pill and its controls, on the server too.
        QQuickItem* stop = nullptr;
        QString trace;  // what each look saw, for a failure's message
        const auto inWindow = [&](QQuickItem* item) {
            const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            return QRectF(0, 0, panel->width(), panel->height()).contains(r);
        };
        const auto serverWidth = [&] {
            xcb_connection_t* c = d.x.connection();
            xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, i.window()), nullptr);
            const int w = g ? g->width : -1;
            free(g);
            return w;
        };
        QVERIFY2(waitUntil(
                     [&] {
                         // The clock goes at about the pace of the real one: the window
                         // changing under the pointer may cross it out and in again, which
                         // the hover's delay absorbs in real time.
                         i.f.clock.advance(10);
                         QTest::qWait(20);
                         trace += QStringLiteral("[keeps %1 hovered %2 x %3 w %4 rest %5 g %6] ")
                                      .arg(i.c.view()->property("keepsWidth").toBool())
                                      .arg(i.f.model->pillHovered())
                                      .arg(pill->mapToGlobal(QPointF()).x())
                                      .arg(panel->width())
                                      .arg(i.c.view()->property("restingWidth").toDouble())
                                      .arg(i.c.view()->property("rowGrowth").toDouble());
                         stop = i.item("stopButton");
                         return stop && stop->isVisible() && stop->width() > 0 &&
                                i.item("status")->property("text").toString() == QStringLiteral("이번 달 AI 사용량을 다 썼어요") &&
                                inWindow(pill) && inWindow(stop) && serverWidth() == panel->width() &&
                                i.settled();
                     },
                     deadlineMs),
                 qPrintable(QStringLiteral("window %1 wide, pill to %2")
                                .arg(panel->width())
                                .arg(pill->mapRectToScene(QRectF(0, 0, pill->width(), pill->height())).right())));
        QVERIFY(panel->width() > restingWidth);
        QVERIFY(i.f.model->pillHovered());
        // The pill did not move from under the pointer.
        QVERIFY2(std::abs(pill->mapToGlobal(QPointF()).x() - pillLeft) <= 1,
                 qPrintable(QStringLiteral("%1 → %2").arg(pillLeft).arg(pill->mapToGlobal(QPointF()).x()) + trace));
        i.f.model->stop();
    }

    // The pointer rests on the running bar's history chip and clicks it: the window grows
    // to the left for the history under the pointer, which stays where it is. What is
    // hovered is what lies under the pointer now (the chip), not what lies at its old place
    // in the window (the stop button), whose tooltip would show the wrong words.
    void theHoverFollowsTheWindowUnderAStillPointer() {
        PanelStage i;
        i.showShaped();
        IslandPanel* panel = i.c.panel();
        // A meeting with one question, its card put away: the bar shows the history chip.
        i.f.startMeeting();
        i.f.server.on("POST", "/ask", reply({{"cards", QJsonArray{card("a", 1)}}, {"shown", true}, {"low_confidence", false}}));
        i.f.server.on("POST", "/answer", reply({{"answer", "금요일에 배포해요 [1]"}, {"cited", QJsonArray{1}}}));
        i.f.model->lookUp(QStringLiteral("배포 언제?"), MeetingBlock::Origin::typed(), false);
        QVERIFY(waitUntil([&] { return i.f.model->current() && i.f.model->current()->answerDone; }, deadlineMs));
        i.f.model->close();
        QQuickItem* chip = nullptr;
        QVERIFY(waitUntil(
            [&] {
                i.settle();
                chip = i.item("runningHistoryChip");
                return chip && chip->isVisible() && i.settled();
            },
            deadlineMs));

        // The pointer on the chip, the bar's controls shown beside it and everything still.
        Desktop d;
        std::optional<QPointF> onChip;
        QQuickItem* stop = nullptr;
        QVERIFY(waitUntil(
            [&] {
                onChip = pressPoint(chip, d);
                if (!onChip)
                    return false;
                xdotool(QStringList{"mousemove"} + at(*onChip));
                i.f.clock.advance(500);
                i.settle();
                stop = i.item("stopButton");
                return i.f.model->pillHovered() && stop && stop->width() > 0 && chip->property("hovered").toBool() &&
                       i.settled() && pressPoint(chip, d) == onChip;
            },
            deadlineMs));
        const int narrow = panel->width();

        // A click where the pointer is: the history opens and the window grows.
        xdotool({"click", "1"});
        QVERIFY(waitUntil([&] { return i.f.model->shown() == MeetingShown::history(); }, deadlineMs));
        QVERIFY(waitUntil(
            [&] {
                i.settle();
                return panel->width() > narrow && i.settled() &&
                       d.takesPressAt(panel, onChip->toPoint());
            },
            deadlineMs));
        // The chip is still under the pointer, and it is what is hovered.
        QVERIFY(chip->mapRectToScene(QRectF(0, 0, chip->width(), chip->height()))
                    .translated(panel->position())
                    .contains(*onChip));
        QVERIFY(waitUntil([&] { return chip->property("hovered").toBool(); }, deadlineMs));
        QTest::qWait(100);
        QVERIFY(!stop->property("hovered").toBool());
        QVERIFY(chip->property("hovered").toBool());
        i.f.model->close();
        i.f.model->stop();
    }

    void shortPressClicksThePillAndDragMovesAndSaves() {
        PanelStage i;
        i.showAndSettle();
        QQuickItem* pill = i.item("pill");
        QVERIFY(pill);
        Desktop d;
        QString why;
        std::optional<QPointF> from = pressPoint(pill, d, {}, &why);
        QVERIFY2(from, qPrintable(QStringLiteral("the pill's centre never took presses before the click: ") + why));

        // 2 px is below the threshold: a click on the pill, which opens the chooser.
        const QString clicked = dragBy(*from, QPointF(2, 0));
        QVERIFY2(waitUntil([&] { return i.f.model->shown() == MeetingShown::chooser(); }, 30000),
                 qPrintable(QStringLiteral("a 2 px drag did not open the chooser; at the press xdotool saw ") + clicked +
                            QStringLiteral("; ") + d.placeOf(i.c.panel(), from->toPoint())));
        QVERIFY(!UserDefaults::standard().stringValue(Preferences::islandAnchor));
        i.f.model->close();
        i.settle();

        // 40 px moves the island by as much, saves the place, and clicks nothing. Measured
        // from where the window manager put the window once the chooser closed: the window
        // narrows about its top centre, and on a busy machine the narrowing comes late.
        const auto placed = [&] {
            return i.c.panel()->size() == i.c.size() && d.originOf(i.c.panel()) == i.c.panel()->position();
        };
        QVERIFY2(waitUntil(placed, deadlineMs),
                 qPrintable(QStringLiteral("the window did not narrow once the chooser closed: %1×%2 for %3×%4; %5")
                                .arg(i.c.panel()->width())
                                .arg(i.c.panel()->height())
                                .arg(i.c.size().width())
                                .arg(i.c.size().height())
                                .arg(d.placeOf(i.c.panel(), from->toPoint()))));
        const QPoint before = i.c.panel()->position();
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QPointF defaultAnchor = IslandPlacement::anchor(
            std::nullopt, {{QRectF(screen->geometry()), QRectF(screen->availableGeometry())}}, 0);
        from = pressPoint(pill, d, {}, &why);
        QVERIFY2(from, qPrintable(QStringLiteral("the pill's centre never took presses before the drag: ") + why));
        const QString dragged = dragBy(*from, QPointF(40, 0));
        QVERIFY2(waitUntil([&] { return UserDefaults::standard().stringValue(Preferences::islandAnchor).has_value(); }, 30000),
                 qPrintable(QStringLiteral("no place saved 30 s after a 40 px drag from (%1, %2): at the press xdotool saw "
                                           "%3; the window went from (%4, %5) to (%6, %7); %8; shown: %9")
                                .arg(from->x())
                                .arg(from->y())
                                .arg(dragged)
                                .arg(before.x())
                                .arg(before.y())
                                .arg(i.c.panel()->position().x())
                                .arg(i.c.panel()->position().y())
                                .arg(d.placeOf(i.c.panel(), from->toPoint()))
                                .arg(i.f.model->shown() == MeetingShown::nothing() ? QStringLiteral("nothing")
                                     : i.f.model->shown() == MeetingShown::chooser()
                                         ? QStringLiteral("the chooser (the press counted as a click)")
                                         : QStringLiteral("something other than the chooser"))));
        const auto saved = IslandPlacement::parseAnchor(*UserDefaults::standard().stringValue(Preferences::islandAnchor));
        QVERIFY(saved);
        QCOMPARE(*saved, defaultAnchor + QPointF(40, 0));
        QTRY_COMPARE(i.c.panel()->position(), before + QPoint(40, 0));
        QTest::qWait(200);
        QCOMPARE(i.f.model->shown(), MeetingShown::nothing());
    }

    void glideLandsInAFewFrames() {
        PanelStage i;
        i.c.reducesMotion = [] { return false; };
        i.showAndSettle();
        const QPoint from = i.c.panel()->position();
        const QPoint to = from + QPoint(-300, 200);
        QElapsedTimer t;
        t.start();
        i.c.moveToTopCenter(QPointF(from.x() + i.c.size().width() / 2.0 - 300, from.y() + 200));
        QVERIFY(i.c.gliding());
        bool between = false;
        QVERIFY(waitUntil([&] {
            const QPoint p = i.c.panel()->position();
            between = between || (p != from && p != to);
            return !i.c.gliding();
        }, 30000));
        const qint64 took = t.elapsed();
        QCOMPARE(i.c.panel()->position(), to);
        QVERIFY(between);
        QVERIFY2(took >= 290, qPrintable(QString::number(took)));  // a glide, not a jump
        // The window manager put the window where it was asked to.
        QTRY_COMPARE(i.c.panel()->geometry().topLeft(), to);
    }

    void withoutACompositorOnlyThePillIsThere() {
        PanelStage i;
        QVERIFY(i.c.compositorWatcher()->watching());
        if (i.c.compositorWatcher()->owned())
            QSKIP("a compositing manager runs on this display");
        i.showShaped();
        IslandPanel* panel = i.c.panel();
        QVERIFY(!panel->shadows());
        const QPoint beside = i.besidePill();
        QVERIFY2(panel->geometry().contains(beside), "the point lies inside the island's window");

        // A white window of its own beneath the island, active.
        Below below;
        below.setFlags(Qt::Window);
        below.setGeometry(panel->geometry().adjusted(-60, 0, 60, 160));
        below.show();
        QVERIFY(QTest::qWaitForWindowExposed(&below, velmo::test::kPatienceMs));
        xdotool({"windowactivate", "--sync", QString::number(below.winId())});
        Desktop d;
        QVERIFY(waitUntil([&] { return d.active() == uint32_t(below.winId()); }, deadlineMs));
        QVERIFY2(below.geometry().contains(beside), "the window below lies under the point");

        // The server holds the shapes: presses only on the pill, drawing only the pill.
        const QPoint local = beside - panel->position();
        QVERIFY(waitUntil([&] { return !d.shape(i.window(), XCB_SHAPE_SK_INPUT).contains(local); }, deadlineMs));
        const QRegion bounding = d.shape(i.window(), XCB_SHAPE_SK_BOUNDING);
        QVERIFY(!bounding.contains(local));
        QVERIFY(bounding.contains(i.item("pill")->mapToScene(QPointF(i.item("pill")->width() / 2, 10)).toPoint()));

        // Around the pill the screen shows the window below, not black; the shadow's band
        // just beside the pill too.
        const QPoint nearPill = beside - QPoint(96, 0);
        QVERIFY(waitUntil([&] { return d.pixel(beside) == 0xFFFFFF && d.pixel(nearPill) == 0xFFFFFF; }, deadlineMs));
        // The pill keeps a one-pixel edge against the white window: its leftmost column at
        // mid-height is darker than the white beside it.
        QQuickItem* pill = i.item("pill");
        QQuickItem* edge = pill->parentItem()->findChild<QQuickItem*>(QStringLiteral("glassEdge"));
        QVERIFY(edge && edge->isVisible());
        const QPointF left = pill->mapToGlobal(QPointF(0, pill->height() / 2));
        const QPoint rim(int(std::floor(left.x())), int(std::floor(left.y())));
        const auto grey = [](uint32_t rgb) { return int((rgb >> 16) & 0xFF) + int((rgb >> 8) & 0xFF) + int(rgb & 0xFF); };
        QVERIFY(waitUntil([&] { return grey(d.pixel(rim)) < 3 * 0xF0; }, deadlineMs));

        // A press there reaches the window below, which stays the active one.
        xdotool({"mousemove", QString::number(beside.x()), QString::number(beside.y()), "click", "1"});
        QVERIFY(waitUntil([&] { return !below.presses.isEmpty(); }, deadlineMs));
        QCOMPARE(below.presses.first().toPoint(), beside);
        QCOMPARE(d.active(), uint32_t(below.winId()));
        QVERIFY(!panel->isActive());
        QCOMPARE(i.f.model->shown(), MeetingShown::nothing());
    }

    // Without a compositor, what the window grows by shows the glass's white from the
    // moment the server grows it and the drawing reaches there, before any frame draws
    // there: never black. The window draws no frame until that is checked.
    void withoutACompositorWhatTheWindowGrowsByIsGlassBeforeAFrame() {
        PanelStage i;
        if (i.c.compositorWatcher()->owned())
            QSKIP("a compositing manager runs on this display");
        i.showShaped();
        IslandPanel* panel = i.c.panel();
        Desktop d;
        const QRect before = panel->geometry();
        // A strip 80 px below the window as it stands, inside its shape once grown.
        const QPoint strip(before.width() / 2, before.height() + 40);
        FrameHold hold(panel);
        panel->setShapes(panel->drawnShape() + QRect(strip - QPoint(8, 8), QSize(16, 16)), panel->inputShape());
        panel->place(before.adjusted(0, 0, 0, 80));
        xcb_connection_t* c = d.x.connection();
        // The window manager's frame must have grown too, and taken the window's new shape
        // (a shaped window's frame is shaped after it, when the window manager gets to it):
        // until then it clips the grown window and the screen there is whatever lies behind
        // the frame, not our window.
        const auto frameHolds = [&] {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, i.window()), nullptr);
            if (!tree)
                return false;
            const xcb_window_t parent = tree->parent;
            const bool reparented = parent != tree->root;
            free(tree);
            if (!reparented)
                return true;
            xcb_translate_coordinates_reply_t* in =
                xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, i.window(), parent, 0, 0), nullptr);
            xcb_get_geometry_reply_t* pg = xcb_get_geometry_reply(c, xcb_get_geometry(c, parent), nullptr);
            const bool holds = in && pg && in->dst_y + strip.y() < int(pg->height) &&
                               in->dst_x + strip.x() < int(pg->width) &&
                               d.shape(parent, XCB_SHAPE_SK_BOUNDING).contains(QPoint(in->dst_x, in->dst_y) + strip);
            free(in);
            free(pg);
            return holds;
        };
        QVERIFY(waitUntil(
            [&] {
                xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, i.window()), nullptr);
                const bool tall = g && g->height >= before.height() + 80;
                free(g);
                return tall && d.shape(i.window(), XCB_SHAPE_SK_BOUNDING).contains(strip) && frameHolds();
            },
            deadlineMs));
        xcb_translate_coordinates_reply_t* at =
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, i.window(), d.x.root(), 0, 0), nullptr);
        QVERIFY(at);
        const QPoint origin(at->dst_x, at->dst_y);
        free(at);
        QCOMPARE(QString::number(d.pixel(origin + strip), 16), QStringLiteral("ffffff"));
        QCOMPARE(hold.shown.load(), 0);
    }

    // Without a compositor the chooser opens under the pill, again and again, over a white
    // window, and the screen, grabbed over and over while it opens, never shows black below
    // the pill. Its first frame reaches the window's shape before the window is asked to grow
    // to hold it (as when the app's loop runs freely); with a renderer drawing on a thread of
    // its own (GL), a frame drawn while the window manager resizes the window left a box of
    // pixels no frame drew under the pill's right end.
    void withoutACompositorTheChooserOpensWithoutBlackBelowThePill() {
        PanelStage i;
        if (i.c.compositorWatcher()->owned())
            QSKIP("a compositing manager runs on this display");
        i.c.reducesMotion = [] { return false; };
        i.showShaped();
        IslandPanel* panel = i.c.panel();
        QQuickItem* pill = i.item("pill");
        QVERIFY(pill);
        const QRect rest = panel->geometry();
        const QRectF pillBox = pill->mapRectToScene(QRectF(0, 0, pill->width(), pill->height())).translated(panel->position());
        // Below the pill, as wide as the chooser may reach and as tall.
        const QRect area(int(pillBox.center().x()) - 300, int(std::ceil(pillBox.bottom())) + 1, 600, 420);
        Below below;
        below.setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        below.setGeometry(area.adjusted(-40, -rest.height(), 40, 40));
        below.show();
        QVERIFY(QTest::qWaitForWindowExposed(&below, velmo::test::kPatienceMs));
        panel->raise();
        Desktop d;
        QVERIFY(waitUntil([&] { return d.pixel(area.bottomLeft()) == 0xFFFFFF && d.pixel(area.topRight()) == 0xFFFFFF; },
                          deadlineMs));

        constexpr int openings = 12;
        int grabs = 0;
        int blackOpenings = 0;
        QStringList seen;
        for (int n = 0; n < openings; ++n) {
            QQuickItem* chooser = nullptr;
            BlackWatch watch(area);
            i.f.model->toggle(MeetingShown::chooser());
            // The clock stands still: the window is asked to grow only once the chooser's
            // first frame has reached the shape.
            QVERIFY(waitUntil([&] { return panel->drawnShape().boundingRect().bottom() > rest.height(); }, deadlineMs));
            // Grown in, the window grown to hold it on the server too.
            QVERIFY(waitUntil(
                [&] {
                    i.f.clock.advance(10);
                    chooser = i.item("chooser");
                    return chooser && chooser->isVisible() && chooser->parentItem()->scale() == 1.0 &&
                           chooser->parentItem()->opacity() == 1.0 && i.settled() &&
                           d.takesPressAt(panel, chooser->mapToGlobal(QPointF(chooser->width() / 2, 6)).toPoint());
                },
                deadlineMs));
            watch.stop();
            grabs += watch.grabs();
            if (!watch.black().empty())
                ++blackOpenings;
            for (const BlackWatch::Seen& s : watch.black())
                seen << QStringLiteral("opening %1: %2,%3 %4×%5")
                            .arg(n + 1)
                            .arg(s.box.x())
                            .arg(s.box.y())
                            .arg(s.box.width())
                            .arg(s.box.height());
            i.f.model->close();
            QVERIFY(waitUntil(
                [&] {
                    i.f.clock.advance(10);
                    return i.f.model->shown() == MeetingShown::nothing() && i.settled() && panel->geometry() == rest;
                },
                deadlineMs));
        }
        QVERIFY(grabs >= openings);
        QVERIFY2(blackOpenings == 0, qPrintable(QStringLiteral("black at %1 of %2 openings (%3 grabs): ")
                                                   .arg(blackOpenings)
                                                   .arg(openings)
                                                   .arg(grabs) +
                                               seen.join(QStringLiteral("; "))));
    }

    // Without a compositor a source's menu is drawn as the island's glass is: no shadow,
    // and nothing in its rounded corners, where the window would show black. A white
    // window behind shows there, and just below the menu.
    void withoutACompositorTheChipMenuHasNoBlackCorners() {
        PanelStage i;
        QVERIFY(i.c.compositorWatcher()->watching());
        if (i.c.compositorWatcher()->owned())
            QSKIP("a compositing manager runs on this display");
        i.showShaped();
        IslandPanel* panel = i.c.panel();
        // A white window of this process beneath the island and where its card and menu
        // will be, taking no focus; the typed question stays open whatever has the focus.
        i.c.holdsAsk = [] { return true; };
        Below below;
        below.setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        below.setGeometry(panel->geometry().adjusted(-200, 0, 200, 420));
        below.show();
        QVERIFY(QTest::qWaitForWindowExposed(&below, velmo::test::kPatienceMs));
        panel->raise();
        QVERIFY(i.answerATypedQuestion());
        QQuickItem* chip = nullptr;
        // What the island draws before the menu opens (the pill, the card), once the card has
        // stopped growing and its last step has reached the window's shape.
        QRegion underneath;
        QVERIFY(waitUntil(
            [&] {
                const QRegion before = panel->drawnShape();
                const bool still = (chip = i.shownChip()) && i.settled() && panel->drawnShape() == before &&
                                   before == underneath;
                underneath = before;
                return still;
            },
            deadlineMs));
        Desktop d;
        const auto centre = pressPoint(chip, d);
        QVERIFY(centre);
        xdotool(QStringList{"mousemove"} + at(*centre) + QStringList{"click", "3"});
        auto* menu = chip->property("menu").value<QObject*>();
        QVERIFY(menu);
        QVERIFY(waitUntil([&] { return menu->property("opened").toBool(); }, deadlineMs));
        // The menu's box on the screen, once laid out and still.
        QRect box;
        QVERIFY(waitUntil(
            [&] {
                QQuickItem* popup = nullptr;
                for (QQuickItem* layer : panel->contentItem()->childItems())
                    if (layer->inherits("QQuickOverlay"))
                        for (QQuickItem* item : layer->childItems())
                            if (item->isVisible() && item->parent() == menu)
                                popup = item;
                if (!popup)
                    return false;
                const QRect now = popup->mapRectToScene(QRectF(0, 0, popup->width(), popup->height()))
                                      .toAlignedRect()
                                      .translated(panel->position());
                const bool still = now == box && now.height() > 40;
                box = now;
                QTest::qWait(50);
                return still;
            },
            deadlineMs));
        QVERIFY2(below.geometry().contains(box.adjusted(0, 0, 0, 3)), "the white window lies under the menu");
        // Its corners and the rows just below it, where they do not lie over the card.
        QList<QPoint> clear;
        for (const QPoint p : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight(),
                               QPoint(box.center().x(), box.bottom() + 1), QPoint(box.center().x(), box.bottom() + 2)})
            if (!underneath.contains(p - panel->position()))
                clear << p;
        QVERIFY2(clear.size() >= 3, "the menu reaches past the card");
        QString seen;
        const bool white = waitUntil(
            [&] {
                seen.clear();
                bool all = true;
                for (const QPoint& p : clear) {
                    const uint32_t rgb = d.pixel(p);
                    seen += QStringLiteral("%1,%2: %3  ").arg(p.x()).arg(p.y()).arg(rgb, 6, 16, QLatin1Char('0'));
                    all = all && rgb == 0xFFFFFF;
                }
                return all;
            },
            deadlineMs);
        QVERIFY2(white, qPrintable(seen));
        // Its edge, where it does not lie over the card, is the light grey of a hairline over
        // white, not black: the outermost pixels of the bottom and of the sides, and the ones
        // next to them.
        QList<QPoint> edge;
        for (const auto& [p, in] : {std::pair{QPoint(box.center().x(), box.bottom()), QPoint(0, -1)},
                                    std::pair{QPoint(box.left(), box.bottom() - 14), QPoint(1, 0)},
                                    std::pair{QPoint(box.right(), box.bottom() - 14), QPoint(-1, 0)}})
            for (const QPoint q : {p, p + in})
                if (!underneath.contains(q - panel->position()))
                    edge << q;
        QVERIFY2(edge.size() >= 2, "the menu's edge reaches past the card");
        const auto light = [](uint32_t rgb) { return ((rgb >> 16) & 0xFF) >= 0xC0 && ((rgb >> 8) & 0xFF) >= 0xC0 && (rgb & 0xFF) >= 0xC0; };
        const bool noBlackEdge = waitUntil(
            [&] {
                seen.clear();
                bool all = true;
                for (const QPoint& p : edge) {
                    const uint32_t rgb = d.pixel(p);
                    seen += QStringLiteral("%1,%2: %3  ").arg(p.x()).arg(p.y()).arg(rgb, 6, 16, QLatin1Char('0'));
                    all = all && light(rgb);
                }
                return all;
            },
            deadlineMs);
        QVERIFY2(noBlackEdge, qPrintable(seen));
        // The menu itself is drawn.
        QVERIFY(d.shape(i.window(), XCB_SHAPE_SK_BOUNDING).contains(box.center() - panel->position()));
        xdotool({"key", "Escape"});
        QVERIFY(waitUntil([&] { return !menu->property("visible").toBool(); }, deadlineMs));
    }

    void aCompositorBringsTheShadowsBack() {
        const QString xcompmgr = QStandardPaths::findExecutable(QStringLiteral("xcompmgr"));
        if (xcompmgr.isEmpty())
            QSKIP("needs xcompmgr");
        PanelStage i;
        if (i.c.compositorWatcher()->owned())
            QSKIP("a compositing manager runs on this display already");
        i.showShaped();
        IslandPanel* panel = i.c.panel();
        Desktop d;
        const QPoint local = i.besidePill() - panel->position();
        QVERIFY(waitUntil([&] { return !d.shape(i.window(), XCB_SHAPE_SK_BOUNDING).contains(local); }, deadlineMs));

        QProcess compositor;
        compositor.start(xcompmgr, {});
        QVERIFY(compositor.waitForStarted());
        QVERIFY(waitUntil([&] { return i.c.compositorWatcher()->owned(); }, deadlineMs));
        QVERIFY(panel->shadows());
        // The shadows again, no edge.
        QVERIFY(!i.item("pill")->parentItem()->findChild<QQuickItem*>(QStringLiteral("glassEdge"))->isVisible());
        // The whole window is drawn again (the shadows fall outside the parts), while
        // presses still land only on the pill.
        const QRect whole(QPoint(), panel->size());
        QVERIFY(waitUntil([&] { return d.shape(i.window(), XCB_SHAPE_SK_BOUNDING).contains(whole); }, deadlineMs));
        QVERIFY(!d.shape(i.window(), XCB_SHAPE_SK_INPUT).contains(local));

        compositor.terminate();
        QVERIFY(compositor.waitForFinished(deadlineMs));
        QVERIFY(waitUntil([&] { return !i.c.compositorWatcher()->owned(); }, deadlineMs));
        QVERIFY(!panel->shadows());
        QVERIFY(waitUntil([&] { return !d.shape(i.window(), XCB_SHAPE_SK_BOUNDING).contains(local); }, deadlineMs));
    }

    // Under a compositing manager (`xcompmgr -c`) the window grown by the window manager,
    // before any frame of the grown size: what the server shows of the strip it grew by is
    // transparent, where it was left unfilled and the compositor showed a black bar below
    // the island's parts until the next frame.
    void aWindowGrownUnderACompositorShowsNothingBeforeItsFrame() {
        const QString xcompmgr = QStandardPaths::findExecutable(QStringLiteral("xcompmgr"));
        if (xcompmgr.isEmpty())
            QSKIP("needs xcompmgr");
        PanelStage i;
        if (i.c.compositorWatcher()->owned())
            QSKIP("a compositing manager runs on this display already");
        QProcess compositor;
        compositor.start(xcompmgr, {QStringLiteral("-c")});
        QVERIFY(compositor.waitForStarted());
        QVERIFY(waitUntil([&] { return i.c.compositorWatcher()->owned(); }, deadlineMs));
        i.showShaped();
        IslandPanel* panel = i.c.panel();
        QVERIFY(panel->shadows());
        Desktop d;
        xcb_connection_t* x = d.x.connection();
        const auto serverSize = [&] {
            xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(x, xcb_get_geometry(x, i.window()), nullptr);
            const QSize size = g ? QSize(g->width, g->height) : QSize();
            const int depth = g ? g->depth : 0;
            free(g);
            return std::make_pair(size, depth);
        };
        // The whole window drawn, as a frame under a compositor leaves it.
        const QRect whole(QPoint(), panel->size());
        QVERIFY(waitUntil([&] { return d.shape(i.window(), XCB_SHAPE_SK_BOUNDING).contains(whole); }, deadlineMs));
        QVERIFY(waitUntil([&] { return serverSize().first == panel->size(); }, deadlineMs));
        if (serverSize().second != 32)
            QSKIP("no visual with an alpha channel on this display");

        const QSize before = panel->size();
        constexpr int grownBy = 60;
        int strip = 0;
        int shown = 0;
        {
            FrameHold hold(panel);
            panel->place(QRect(panel->position(), before + QSize(0, grownBy)));
            // The window manager's answer: the server has the window at its grown size.
            QVERIFY(waitUntil([&] { return serverSize().first.height() == before.height() + grownBy; }, deadlineMs));
            xcb_get_image_reply_t* image = xcb_get_image_reply(
                x,
                xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, i.window(), 0, int16_t(before.height()),
                              uint16_t(before.width()), uint16_t(grownBy), ~0u),
                nullptr);
            QVERIFY(image);
            QVERIFY(xcb_get_image_data_length(image) >= before.width() * grownBy * 4);
            const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
            for (int k = 0; k < before.width() * grownBy; ++k)
                if (pixels[k] >> 24 != 0)
                    ++strip;
            free(image);
            shown = hold.shown;
        }
        QCOMPARE(shown, 0);  // no frame of the window drew the strip meanwhile
        QCOMPARE(strip, 0);
        compositor.terminate();
        QVERIFY(compositor.waitForFinished(deadlineMs));
    }
};

VELMO_TEST_CLASS(IslandPanelX11Test)
#include "IslandPanelX11Test.moc"
