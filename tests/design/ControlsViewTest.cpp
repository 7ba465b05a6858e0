#include <QQmlProperty>
#include <QTest>

#include "ViewHarness.h"
#include "design/BrandMarkItem.h"
#include "design/KeyText.h"
#include "design/Kit.h"
#include "design/Motion.h"
#include "design/Pulse.h"
#include "design/PulseTicker.h"
#include "design/Theme.h"
#include "platform/Clock.h"
#include "support/QuietWindow.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::ViewHarness;

namespace {

QQuickItem* backgroundOf(QQuickItem* control) { return control->property("background").value<QQuickItem*>(); }

// Reduced motion on for one test, off again after it.
struct ReducedMotion {
    ReducedMotion() { Motion::shared().setForcedReduceMotion(true); }
    ~ReducedMotion() { Motion::shared().setForcedReduceMotion(false); }
};

// The busy marks' shared step on a virtual clock for one test, on the process's after it.
struct VirtualPulse {
    VirtualClock clock;
    VirtualPulse() { PulseTicker::shared().setClock(&clock); }
    ~VirtualPulse() { PulseTicker::shared().setClock(nullptr); }
};

}  // namespace

class ControlsViewTest : public QObject {
    Q_OBJECT
private slots:
    void buttonSizes() {
        ViewHarness v(R"(
            property alias empty: empty
            property alias words: words
            property alias ghost: ghost
            property alias outline: outline
            property alias iconOnly: iconOnly
            property alias icon: icon
            property alias key: key
            property alias strong: strong
            property alias tag: tag
            property alias chip: chip
            Column {
                InkButton { id: empty; text: "" }
                InkButton { id: words; text: "회의 시작하기 지금" }
                GhostButton { id: ghost; text: "나중에" }
                OutlineButton { id: outline; label: "복사"; icon: "doc.on.doc" }
                OutlineButton { id: iconOnly; icon: "ellipsis" }
                IconButton { id: icon; symbol: "gearshape" }
                Keycap { id: key; text: KeyText.ask }
                StrongButton { id: strong; label: "연결" }
                AITag { id: tag }
                FileChip { id: chip; n: 1; kind: "code"; path: "a/b/c.swift" }
            })");
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        QCOMPARE(v.find("empty")->height(), 32.0);
        QCOMPARE(v.find("empty")->width(), 28.0);  // the side paddings alone
        QCOMPARE(v.find("words")->height(), 32.0);
        QVERIFY(v.find("words")->width() > 100);
        QCOMPARE(v.find("ghost")->height(), 28.0);
        QCOMPARE(v.find("strong")->height(), 28.0);
        QCOMPARE(v.find("tag")->height(), 19.0);
        QCOMPARE(v.find("chip")->height(), 26.0);
        QCOMPARE(v.find("key")->height(), 20.0);
        QCOMPARE(v.find("icon")->size(), QSizeF(28, 28));
        // The outline's side padding: 12 with a label, 9 without.
        auto* outline = v.find("outline");
        auto* iconOnly = v.find("iconOnly");
        QCOMPARE(outline->height(), 28.0);
        QCOMPARE(iconOnly->height(), 28.0);
        const double symbol = 11;
        QCOMPARE(iconOnly->width(), symbol + 2 * 9);
        auto* outlineRow = outline->childItems().first();
        QCOMPARE(outline->width(), outlineRow->width() + 2 * 12);
    }

    // A cap of a global chord the desktop refused leaves, wherever it stands; the other
    // chords' caps and the window's own keys stay.
    void keycapOfARefusedChordLeaves() {
        struct Reset {
            ~Reset() { velmo::KeyText::resetWorks(); }
        } reset;
        ViewHarness v(R"(
            property alias meeting: meeting
            property alias ask: ask
            property alias main: main
            property alias esc: esc
            Row {
                Keycap { id: meeting; text: KeyText.meeting }
                Keycap { id: ask; text: KeyText.ask }
                Keycap { id: main; text: KeyText.openMain }
                Keycap { id: esc; text: KeyText.escape }
            })");
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        for (const char* name : {"meeting", "ask", "main", "esc"})
            QVERIFY2(v.find(name)->isVisible(), name);
        velmo::KeyText::setWorks(u'A', false);
        QTRY_VERIFY(!v.find("ask")->isVisible());
        QVERIFY(v.find("meeting")->isVisible() && v.find("main")->isVisible() && v.find("esc")->isVisible());
        velmo::KeyText::setWorks(u'M', false);
        velmo::KeyText::setWorks(u'T', false);
        QTRY_VERIFY(!v.find("meeting")->isVisible() && !v.find("main")->isVisible());
        QVERIFY(v.find("esc")->isVisible());
        velmo::KeyText::resetWorks();
        QTRY_VERIFY(v.find("ask")->isVisible() && v.find("meeting")->isVisible());
    }

    void pressShrinksAndDarkensTheInkButton() {
        ViewHarness v(R"(
            property alias ink: ink
            InkButton { id: ink; x: 20; y: 20; text: "회의 시작" }
        )");
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        auto* ink = v.find("ink");
        QTest::mousePress(v.window(), Qt::LeftButton, {}, v.centreOf(ink));
        QTRY_COMPARE(ink->scale(), 0.97);
        QTRY_COMPARE(backgroundOf(ink)->opacity(), 0.8);
        QTest::mouseRelease(v.window(), Qt::LeftButton, {}, v.centreOf(ink));
        QTRY_COMPARE(ink->scale(), 1.0);
        QTRY_COMPARE(backgroundOf(ink)->opacity(), 1.0);
    }

    void reducedMotionKeepsThePressedSize() {
        ReducedMotion reduced;
        ViewHarness v(R"(
            property alias ink: ink
            property alias ghost: ghost
            property alias press: press
            Column {
                x: 20; y: 20; spacing: 10
                InkButton { id: ink; text: "회의 시작" }
                GhostButton { id: ghost; text: "나중에" }
                PressButton { id: press; contentItem: StrongButton { label: "연결" } }
            })");
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        for (const char* name : {"ink", "ghost", "press"}) {
            auto* control = v.find(name);
            QTest::mousePress(v.window(), Qt::LeftButton, {}, v.centreOf(control));
            QTRY_VERIFY(control->property("down").toBool());
            QTest::qWait(200);
            QCOMPARE(control->scale(), 1.0);
            if (QByteArray(name) == "ink")
                QTRY_COMPARE(backgroundOf(control)->opacity(), 0.8);  // it still darkens
            QTest::mouseRelease(v.window(), Qt::LeftButton, {}, v.centreOf(control));
        }
    }

    void ghostFillFollowsPointerAndPress() {
        ViewHarness v(R"(
            property alias ghost: ghost
            GhostButton { id: ghost; x: 40; y: 40; text: "나중에" }
        )");
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        auto* ghost = v.find("ghost");
        auto fill = [&] { return backgroundOf(ghost)->property("color").value<QColor>(); };
        QCOMPARE(fill(), Theme::fill());
        // The pointer over it: darker at once.
        QTest::mouseMove(v.window(), v.centreOf(ghost));
        QTRY_VERIFY(ghost->property("hoveredByPointer").toBool());
        QCOMPARE(fill(), Theme::fillHover());
        QTest::mouseMove(v.window(), QPoint(5, 5));
        QTRY_VERIFY(!ghost->property("hoveredByPointer").toBool());
        QCOMPARE(fill(), Theme::fill());
        // Held down without the pointer over it (a key press): darker too.
        ghost->forceActiveFocus();
        QTest::keyPress(v.window(), Qt::Key_Space);
        QTRY_VERIFY(ghost->property("down").toBool());
        QVERIFY(!ghost->property("hoveredByPointer").toBool());
        QTRY_COMPARE(fill(), Theme::fillHover());
        QTest::keyRelease(v.window(), Qt::Key_Space);
        QTRY_COMPARE(fill(), Theme::fill());
    }

    void avatarMarkStyleAndHeight() {
        ViewHarness v(R"(
            property alias big: big
            property alias small: small
            Row { Avatar { id: big; size: 40 } Avatar { id: small; size: 39 } })");
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        auto* big = v.find("big")->findChild<BrandMarkItem*>("avatarMark");
        auto* small = v.find("small")->findChild<BrandMarkItem*>("avatarMark");
        QCOMPARE(big->style(), BrandMarkItem::L1);
        QCOMPARE(big->markHeight(), 16.8);
        QCOMPARE(small->style(), BrandMarkItem::Template);
        QCOMPARE(small->markHeight(), 18.72);
        QCOMPARE(small->color(), Theme::ink());
        QCOMPARE(v.find("big")->size(), QSizeF(40, 40));
    }

    void docHeadingShowsAZeroCountButNoMissingOne() {
        ViewHarness v(R"(
            property alias zero: zero
            property alias none: none
            Column { DocHeading { id: zero; title: "결정"; count: 0 } DocHeading { id: none; title: "결정" } })");
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        auto texts = [](QQuickItem* heading) {
            QStringList shown;
            for (QObject* o : heading->findChildren<QObject*>())
                if (o->inherits("QQuickText") && qobject_cast<QQuickItem*>(o)->isVisible())
                    shown << o->property("text").toString();
            return shown;
        };
        QCOMPARE(texts(v.find("zero")), (QStringList{"결정", "0"}));
        QCOMPARE(texts(v.find("none")), (QStringList{"결정"}));
        QCOMPARE(v.find("zero")->height() - v.find("zero")->childItems().first()->height(), 12.0);
    }

    void fileChipShowsTheLabelRule() {
        ViewHarness v(R"(
            property alias code: code
            property alias doc: doc
            Column {
                FileChip { id: code; n: 1; kind: "code"; path: "src/billing/Retry.swift"; title: "x" }
                FileChip { id: doc; n: 2; kind: "confluence"; title: "**출시** 계획" }
            })");
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        QCOMPARE(v.find("code")->findChild<QQuickItem*>("chipLabel")->property("text").toString(), QString("Retry.swift"));
        QCOMPARE(v.find("code")->property("symbol").toString(), QString("chevron.left.forwardslash.chevron.right"));
        QCOMPARE(v.find("doc")->findChild<QQuickItem*>("chipLabel")->property("text").toString(), QString("출시 계획"));
        // With room enough the label is whole.
        QVERIFY(!v.find("doc")->findChild<QQuickItem*>("chipLabel")->property("truncated").toBool());
        QCOMPARE(v.find("doc")->property("symbol").toString(), QString("doc.text"));
    }

    void placeholdersPulseAndShimmerUnlessMotionIsReduced() {
        const QString placeholders = R"(
            property alias bar: bar
            property alias shimmer: shimmer
            Column {
                Skeleton { id: bar; barWidth: 300 }
                ShimmerText { id: shimmer; width: 200; text: "정리하고 있어요" }
            })";
        {
            ViewHarness v(placeholders);
            QVERIFY2(v.ok(), qPrintable(v.errors()));
            QTRY_VERIFY(v.find("bar")->property("level").toDouble() > 0.05);
            QVERIFY(v.find("shimmer")->findChild<QQuickItem*>("shimmerBand")->isVisible());
        }
        ReducedMotion reduced;
        ViewHarness v(placeholders);
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        QTest::qWait(300);
        QCOMPARE(v.find("bar")->property("level").toDouble(), 0.0);
        QColor still = Theme::ink();
        still.setAlphaF(0.045f);
        QCOMPARE(v.find("bar")->property("color").value<QColor>(), still);
        QVERIFY(!v.find("shimmer")->findChild<QQuickItem*>("shimmerBand")->isVisible());
    }

    void blurInHidesWhileActive() {
        ViewHarness v(R"(
            property alias blur: blur
            BlurIn { id: blur; active: true; radius: 8; Rectangle { width: 80; height: 30; color: "black" } })");
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        auto* blur = v.find("blur");
        QCOMPARE(blur->opacity(), 0.0);
        QCOMPARE(blur->property("blur").toDouble(), 8.0);
        blur->setProperty("active", false);
        QTRY_COMPARE(blur->opacity(), 1.0);
        QTRY_COMPARE(blur->property("blur").toDouble(), 0.0);
    }

    // Every entry of a menu shows its whole text: the menu takes the width of its widest
    // shown item, also one added while it is open, and a destructive entry is in the
    // warning colour.
    void kitMenuFitsItsItems() {
        ViewHarness v(R"(
            property alias menu: menu
            property alias extra: extra
            KitMenu {
                id: menu
                KitMenuItem { objectName: "pin"; text: "목록 위에 고정" }
                KitMenuItem { objectName: "save"; text: "Markdown 파일로 저장…" }
                KitMenuItem { objectName: "hidden"; visible: false; text: "보이지 않는 아주 아주 긴 항목 하나가 여기에 있어요" }
                KitMenuItem { objectName: "delete"; text: "이 회의 지우기…"; destructive: true }
                KitMenuItem { objectName: "off"; text: "고를 수 없어요"; enabled: false; destructive: true }
            }
            Instantiator {
                id: extra
                active: false
                model: ["검색 데이터 지우고 처음부터 다시 모으기…"]
                delegate: KitMenuItem { objectName: "added"; required property string modelData; text: modelData }
                onObjectAdded: (index, object) => menu.addItem(object)
            })", QSize(600, 400));
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        auto* menu = v.find<QObject>("menu");
        QMetaObject::invokeMethod(menu, "open");
        QTRY_VERIFY(menu->property("opened").toBool());
        const auto itemAt = [&](int index) {
            QQuickItem* item = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
            return item;
        };
        const auto whole = [&](const QString& name) {
            QQuickItem* item = name == "added" ? itemAt(5) : v.find<QQuickItem>(name);
            if (!item)
                return false;
            auto* label = item->property("contentItem").value<QQuickItem*>();
            return label->width() + 0.5 >= label->implicitWidth() && !label->property("truncated").toBool();
        };
        for (const char* name : {"pin", "save", "delete", "off"})
            QVERIFY2(whole(name), name);
        // A hidden entry takes no width.
        QVERIFY(menu->property("width").toDouble() < 300);
        v.find<QObject>("extra")->setProperty("active", true);
        QTRY_VERIFY(whole("added"));
        for (const char* name : {"pin", "save", "delete", "added"})
            QVERIFY2(whole(name), name);

        const auto colour = [&](const QString& name) {
            return v.find<QQuickItem>(name)->property("contentItem").value<QQuickItem*>()->property("color").value<QColor>();
        };
        QCOMPARE(colour("pin").rgba(), Theme::ink().rgba());
        QCOMPARE(colour("delete").rgba(), Theme::warn().rgba());
        QCOMPARE(colour("off").rgba(), Theme::ink3().rgba());
    }

    void skeletonShrinksToTheRoomItIsGiven() {
        ViewHarness v(R"(
            property alias bar: bar
            Item { width: 200; height: 20; Skeleton { id: bar; barWidth: 560 } })");
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        QCOMPARE(v.find("bar")->width(), 200.0);
        QCOMPARE(v.find("bar")->height(), 11.0);
    }

    // The placeholder bars breathe in steps on a timer, ten a second and all together, so
    // a page waiting for its notes draws a frame per step: an endless animation asked for
    // a frame after every frame (sixty a second offscreen, hundreds drawn by the processor).
    // Each level is the pulse's own at its step. Hidden, the bars rest and draw nothing.
    void thePlaceholderPulseStepsOnATimerAndRestsWhileHidden() {
        ViewHarness v(R"(
            property alias bars: bars
            property alias first: first
            property alias last: last
            property alias shimmer: shimmer
            Column {
                id: bars
                Skeleton { id: first; barWidth: 300; pulseDelay: 0 }
                Skeleton { barWidth: 300; pulseDelay: 0.08 }
                Skeleton { id: last; barWidth: 300; pulseDelay: 0.16 }
                ShimmerText { id: shimmer; width: 200; text: "정리하고 있어요" }
            })");
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        auto* first = v.find("first");
        auto* last = v.find("last");
        auto* timer = first->findChild<QObject*>("pulseStep");
        QVERIFY(timer);
        QCOMPARE(timer->property("interval").toInt(), 100);
        QVERIFY(timer->property("running").toBool());
        // The text awaited beside them steps its band with them.
        auto* shimmerStep = v.find("shimmer")->findChild<QObject*>("shimmerStep");
        QVERIFY(shimmerStep);
        QCOMPARE(shimmerStep->property("interval").toInt(), 100);
        QVERIFY(shimmerStep->property("running").toBool());
        int frames = 0;
        QObject::connect(v.window(), &QQuickWindow::frameSwapped, v.window(), [&] { ++frames; });
        const int step0 = first->property("step").toInt();
        QTest::qWait(500);
        const int steps = first->property("step").toInt() - step0;
        // Every bar stands at its own level for the step the bars share.
        const int step = first->property("step").toInt();
        QCOMPARE(last->property("step").toInt(), step);
        QCOMPARE(first->property("level").toDouble(), Kit::pulseLevel(step, 0));
        QCOMPARE(last->property("level").toDouble(), Kit::pulseLevel(step, 0.16));
        // At most a frame per step (and the first frame): never one per display refresh.
        QVERIFY2(steps >= 1 && frames <= steps + 2, qPrintable(QStringLiteral("%1 frames, %2 steps").arg(frames).arg(steps)));

        v.find("bars")->setVisible(false);
        QVERIFY(!timer->property("running").toBool());
        QVERIFY(!shimmerStep->property("running").toBool());
        QCOMPARE(first->property("level").toDouble(), 0.0);
        QVERIFY(test::waitForQuietWindow(v.window()));
        frames = 0;
        QTest::qWait(300);
        QCOMPARE(frames, 0);
        QCOMPARE(first->property("step").toInt(), 0);
    }

    // Marks that came on screen at different moments step in the same instant: a page
    // waiting for its notes shows bars, a shimmering line and a busy mark made apart, and
    // each stepping on a timer of its own had the window draw a frame for every one of them.
    // When the last of them is hidden, the shared step stops: nothing is left to wake for.
    void marksShownApartStepInTheSameInstant() {
        VirtualPulse pulse;
        ViewHarness v(R"(
            property alias bar: bar
            property alias spinner: spinner
            property alias shimmer: shimmer
            Column {
                Skeleton { id: bar; barWidth: 300; visible: false }
                Spinner { id: spinner; width: 20; height: 20; visible: false }
                ShimmerText { id: shimmer; width: 200; text: "정리하고 있어요"; visible: false }
            })");
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        QCOMPARE(PulseTicker::shared().holders(), 0);
        QVERIFY(!PulseTicker::shared().running());
        QCOMPARE(pulse.clock.pendingTimers(), 0);

        // The instants (the clock's milliseconds) at which each mark stepped.
        QMap<QString, QList<qint64>> instants;
        const QList<std::pair<QString, QString>> marks{{"bar", "pulseStep"}, {"spinner", "spinnerStep"}, {"shimmer", "shimmerStep"}};
        for (const auto& [name, stepName] : marks) {
            auto* step = v.find(name)->findChild<Pulse*>(stepName);
            QVERIFY2(step, qPrintable(stepName));
            QObject::connect(step, &Pulse::triggered, step, [&, name] { instants[name] << pulse.clock.elapsedMs(); });
        }
        // Shown 37 ms apart; the steps follow on the grid the first one started.
        for (const auto& mark : marks) {
            v.find(mark.first)->setVisible(true);
            pulse.clock.advance(37);
        }
        QCOMPARE(PulseTicker::shared().holders(), 3);
        pulse.clock.advance(1000 - 3 * 37);
        QCOMPARE(instants["bar"], (QList<qint64>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
        QCOMPARE(instants["spinner"], (QList<qint64>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
        QCOMPARE(instants["shimmer"], (QList<qint64>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
        QCOMPARE(v.find("bar")->property("step").toInt(), 10);
        QCOMPARE(v.find("spinner")->property("step").toInt(), 10);
        // One timer for all of them.
        QCOMPARE(pulse.clock.pendingTimers(), 1);

        // Hidden one by one: the step goes on while one is still seen, then stops.
        v.find("bar")->setVisible(false);
        QCOMPARE(v.find("bar")->property("step").toInt(), 0);
        v.find("spinner")->setVisible(false);
        QVERIFY(PulseTicker::shared().running());
        pulse.clock.advance(100);
        QCOMPARE(instants["shimmer"].size(), 11);
        QCOMPARE(instants["bar"].size(), 10);
        v.find("shimmer")->setVisible(false);
        QCOMPARE(PulseTicker::shared().holders(), 0);
        QVERIFY(!PulseTicker::shared().running());
        QCOMPARE(pulse.clock.pendingTimers(), 0);

        // Shown again later, a mark starts its pulse afresh on a grid of its own.
        pulse.clock.advance(1234);
        v.find("bar")->setVisible(true);
        QCOMPARE(v.find("bar")->property("step").toInt(), 0);
        pulse.clock.advance(100);
        QCOMPARE(v.find("bar")->property("step").toInt(), 1);
        QCOMPARE(instants["bar"].last(), 1000 + 100 + 1234 + 100);
        // A hidden window holds nothing either.
        v.window()->hide();
        QTRY_VERIFY(!PulseTicker::shared().running());
        QCOMPARE(pulse.clock.pendingTimers(), 0);
    }

    // The busy mark asks for a frame only when a ring changes, ten times a second: the
    // toolkit's busy indicator asked for one after every frame, and a window drawn by the
    // processor then drew hundreds a second that showed nothing new. Hidden, it draws none.
    void theBusyMarkDrawsOnlyWhenARingChanges() {
        ViewHarness v(R"(
            Spinner { objectName: "spinner"; width: 24; height: 24 }
        )");
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        int frames = 0;
        QObject::connect(v.window(), &QQuickWindow::frameSwapped, v.window(), [&] { ++frames; });
        QTest::qWait(500);
        // Five steps at most in half a second, each a frame or two; never one per frame.
        QVERIFY2(frames >= 1 && frames <= 20, qPrintable(QString::number(frames)));
        v.find("spinner")->setVisible(false);
        QVERIFY(test::waitForQuietWindow(v.window()));
        frames = 0;
        QTest::qWait(300);
        QCOMPARE(frames, 0);
    }
};

VELMO_TEST_CLASS(ControlsViewTest)
#include "ControlsViewTest.moc"
