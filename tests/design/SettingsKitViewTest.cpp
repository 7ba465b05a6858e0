/*
 * Loads short QML pages into a ViewHarness window and checks how the settings controls measure,
 * colour, wrap, animate and answer mouse clicks. A page exposes its items through property
 * aliases; a test looks them up with find(), reaches their inner parts by object name, and reads
 * plain properties from them. Lookup results are used without a null check, so v.ok() is tested
 * first and a page that fails to load stops there with its QML errors. Clicks go through the real
 * window and counters on the page's root record what the handlers did. Motion and TextScale are
 * changed outside the page, so those tests also undo their change.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "ViewHarness.h"
#include "design/Motion.h"
#include "design/TextScale.h"
#include "design/Theme.h"
#include "platform/UserDefaults.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::ViewHarness;

namespace {

// The size of a text item's font.
double sizeOf(QQuickItem* text) { return text->property("font").value<QFont>().pointSizeF(); }

// The search covers the whole QObject tree below the item, not the item itself. Two views built
// from the same page list their texts in the same order, which largeTextGrowsTextsOnly() needs to
// pair them by index.
QList<QQuickItem*> textsIn(QQuickItem* item) {
    QList<QQuickItem*> found;
    for (QQuickItem* o : item->findChildren<QQuickItem*>())
        if (o->inherits("QQuickText"))
            found << o;
    return found;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data fills
// the rows for the slot of the same name, so the two must be renamed together.
class SettingsKitViewTest : public QObject {
    Q_OBJECT
private slots:
    void kitSizes() {
        ViewHarness v(R"(
            property alias toggle: toggle
            property alias meter: meter
            property alias menuText: menuText
            property alias tile: tile
            property alias tileMenu: tileMenu
            Column {
                width: 300
                InkToggle { id: toggle }
                Meter { id: meter; width: 300; value: 0.5 }
                MenuText { id: menuText; label: "90일" }
                LogoTile { id: tile; symbol: "doc.text"; size: 34 }
                TileMenu { id: tileMenu }
            })");
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        // The page gives the toggle no size and a Column only positions its children, so 30 x 18
        // is the control's own size.
        QCOMPARE(v.find("toggle")->size(), QSizeF(30, 18));
        QCOMPARE(v.find("meter")->height(), 6.0);
        // The fill is the value's share of the meter's width: 0.5 of 300 is 150.
        QCOMPARE(v.find("meter")->findChild<QQuickItem*>("meterFill")->width(), 150.0);
        QCOMPARE(v.find("menuText")->height(), 26.0);
        QCOMPARE(v.find("tile")->size(), QSizeF(34, 34));
        QCOMPARE(v.find("tileMenu")->size(), QSizeF(24, 20));
    }

    void meterShowsTheClampedValue_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("fill");
        // With a meter 200 wide, fill is the value held to 0..1 times 200: 0.5 gives 100, while
        // 1.7 stops at 200 and -0.2 at 0.
        QTest::newRow("-0.2") << -0.2 << 0.0;
        QTest::newRow("0") << 0.0 << 0.0;
        QTest::newRow("0.5") << 0.5 << 100.0;
        QTest::newRow("1") << 1.0 << 200.0;
        QTest::newRow("1.7") << 1.7 << 200.0;
        // NaN compares false with every number, so a clamp built on comparisons alone can let it
        // through; this row pins it to an empty bar.
        QTest::newRow("NaN") << qQNaN() << 0.0;
    }
    void meterShowsTheClampedValue() {
        QFETCH(double, value);
        QFETCH(double, fill);
        ViewHarness v(R"(
            property alias meter: meter
            Meter { id: meter; width: 200 })");
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        // The value changes after loading, so the fill has to follow a live property. Its width is
        // read at once without waiting, which means an animated fill would fail here.
        v.find("meter")->setProperty("value", value);
        QCOMPARE(v.find("meter")->findChild<QQuickItem*>("meterFill")->width(), fill);
    }

    void toggleFlipsOnClickUnlessDisabled() {
        ViewHarness v(R"(
            property alias on: on
            property alias off: off
            Column { spacing: 10; InkToggle { id: on } InkToggle { id: off; checked: true; enabled: false } })");
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        auto* on = v.find("on");
        auto* off = v.find("off");
        auto* knob = on->findChild<QQuickItem*>("toggleKnob");
        // The knob rests 2 from the left when off and at 14 when on, a travel of 12 inside the 30
        // wide track.
        QCOMPARE(knob->x(), 2.0);
        QTest::mouseClick(v.window(), Qt::LeftButton, {}, v.centreOf(on));
        QVERIFY(on->property("checked").toBool());
        // checked flips with the click itself, but the knob slides, so its position is polled
        // until it arrives. The track colour below is compared without polling and must have
        // settled by then.
        QTRY_COMPARE(knob->x(), 14.0);
        QCOMPARE(on->findChild<QQuickItem*>("toggleTrack")->property("color").value<QColor>(), Theme::ink());
        QTest::mouseClick(v.window(), Qt::LeftButton, {}, v.centreOf(on));
        QVERIFY(!on->property("checked").toBool());
        QTRY_COMPARE(knob->x(), 2.0);
        // Disabled: drawn at 0.4, a click changes nothing.
        QCOMPARE(off->opacity(), 0.4);
        QCOMPARE(on->opacity(), 1.0);
        // This toggle started checked, so a click that got through would show up as false.
        QTest::mouseClick(v.window(), Qt::LeftButton, {}, v.centreOf(off));
        QVERIFY(off->property("checked").toBool());
    }

    void toggleMovesWithTheReducedAnimationUnderReducedMotion() {
        // Set before the page loads, so the toggle's first motion value is already the reduced
        // one.
        Motion::shared().setForcedReduceMotion(true);
        ViewHarness v(R"(
            property alias toggle: toggle
            InkToggle { id: toggle })");
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        QCOMPARE(v.find("toggle")->property("motion").value<ThemeAnimation>().duration(), Theme::reduced().duration());
        // The same toggle must switch to the snappy animation without a reload, so its motion has
        // to be bound to the setting. This also takes the shared override back for the tests that
        // follow.
        Motion::shared().setForcedReduceMotion(false);
        QCOMPARE(v.find("toggle")->property("motion").value<ThemeAnimation>().duration(), Theme::snappy().duration());
    }

    void footerLinksWrapAndDisabledLinksIgnoreClicks() {
        ViewHarness v(R"(
            property alias links: links
            property alias first: first
            property alias second: second
            property alias third: third
            property int clicks: 0
            FooterLinks {
                id: links
                width: 200
                FooterLink { id: first; label: "검색 데이터 다시 만들기"; onClicked: root.clicks++ }
                FooterLink { id: second; label: "검색 데이터 지우기"; tint: Theme.warn }
                FooterLink { id: third; label: "라이선스"; enabled: false; onClicked: root.clicks++ }
            })");
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        auto* first = v.find("first");
        auto* second = v.find("second");
        auto* third = v.find("third");
        // Wait for the layout to wrap the second link before reading positions; the plain
        // comparisons below rely on it being done.
        QTRY_VERIFY(second->y() > first->y());
        QCOMPARE(first->position(), QPointF(0, 4));
        QCOMPARE(second->x(), 0.0);
        // The first row starts 4 down, and the gap of 16 separates rows here just as it separates
        // neighbours in a row on the next line.
        QCOMPARE(second->y(), 4 + first->height() + 16);
        QCOMPARE(third->x(), second->width() + 16);
        QCOMPARE(third->opacity(), 0.4);
        auto* underline = second->findChild<QQuickItem*>("underline");
        QCOMPARE(underline->height(), 1.0);
        QCOMPARE(underline->opacity(), 0.35);
        // The underline takes the link's own tint, here the warning colour.
        QCOMPARE(underline->property("color").value<QColor>(), Theme::warn());
        // Both links count on the same property. The click on the enabled link afterwards brings
        // it to 1, which shows that the counter works and that the 0 came from the link being
        // disabled.
        QTest::mouseClick(v.window(), Qt::LeftButton, {}, v.centreOf(third));
        QCOMPARE(v.root()->property("clicks").toInt(), 0);
        QTest::mouseClick(v.window(), Qt::LeftButton, {}, v.centreOf(first));
        QCOMPARE(v.root()->property("clicks").toInt(), 1);
    }

    void largeTextGrowsTextsOnly() {
        const QString page = R"(
            property alias section: section
            property alias toggle: toggle
            property alias meter: meter
            property alias tile: tile
            Column {
                width: 500
                PageHeader { width: parent.width; title: "일반"; desc: "설명" }
                SettingsSection {
                    id: section
                    width: parent.width
                    title: "회의"
                    SettingsRow { title: "노트 열기"; desc: "설명"; InkToggle { id: toggle } }
                    SettingsRow { title: "보관"; MenuText { label: "90일" } }
                }
                Meter { id: meter; width: 100 }
                LogoTile { id: tile; symbol: "doc.text" }
            })";
        // Declared before the defaults so that the folder is removed only after they are
        // destroyed.
        QTemporaryDir dir;
        UserDefaults defaults(QDir(dir.path()).filePath("defaults.json"));
        TextScale* scale = TextScale::create(nullptr, nullptr);
        scale->follow(&defaults);
        QCOMPARE(scale->scale(), 1.0);
        QList<double> normal;
        {
            // The first view lives only in this block; its sizes are kept as numbers because its
            // items are gone before the scale changes.
            ViewHarness v(page);
            QVERIFY2(v.ok(), qPrintable(v.errors()));
            for (QQuickItem* t : textsIn(v.root()))
                normal << sizeOf(t);
        }
        // Writing the default must reach the scale at once, since it is compared on the next line
        // with no event loop in between.
        defaults.set(TextScale::key, 1.6);
        QCOMPARE(scale->scale(), 1.6);
        ViewHarness v(page);
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        const QList<QQuickItem*> texts = textsIn(v.root());
        // Guards the index pairing below: with a different number of texts, normal[i] could belong
        // to another text or lie past the end.
        QCOMPARE(texts.size(), normal.size());
        // Each text must be 1.6 times its earlier size, so 10 points become 16. The small
        // tolerance absorbs floating point error.
        for (int i = 0; i < texts.size(); ++i)
            QVERIFY2(std::abs(sizeOf(texts[i]) - normal[i] * 1.6) < 1e-6,
                     qPrintable(QString("%1: %2 vs %3").arg(texts[i]->property("text").toString())
                                    .arg(sizeOf(texts[i])).arg(normal[i])));
        // Controls and symbols keep their sizes at 1.6; the tile's symbol stays at 0.42 of the
        // tile's default 34, which is 14.28.
        QCOMPARE(v.find("toggle")->size(), QSizeF(30, 18));
        QCOMPARE(v.find("meter")->height(), 6.0);
        QCOMPARE(v.find("tile")->findChild<QQuickItem*>("tileSymbol")->width(), 34 * 0.42);
        // The defaults are local to this test, so the scale has to let go of them before they are
        // destroyed.
        scale->follow(nullptr);
    }

    void tileStatusLines() {
        ViewHarness v(R"(
            property alias mail: mail
            property alias team: team
            property alias bare: bare
            property int picks: 0
            Column {
                width: 220
                TileStatusLines { id: mail; width: 220; name: "jiyoung.park.product-design@example-company.co.kr"; detail: "오늘 동기화" }
                TileStatusLines {
                    id: team; width: 220
                    name: "Velmo 제품팀 워크스페이스가 아주 길어서 다 들어가지 않아요"
                    detail: "노션 페이지 받는 중 · 페이지 1,234개 그리고 더 긴 설명"
                    growing: true
                    pickLabel: "페이지 고르기"
                    onPick: root.picks++
                }
                TileStatusLines { id: bare; width: 220; name: "a@b.c"; growing: true; pickLabel: "고르기" }
            })");
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        auto* mailName = v.find("mail")->findChild<QQuickItem*>("tileName");
        auto* teamName = v.find("team")->findChild<QQuickItem*>("tileName");
        QCOMPARE(mailName->property("elide").toInt(), int(Qt::ElideMiddle));
        // Checking truncated proves that the name really overflows 220; the elide mode alone would
        // be set on a short name too.
        QVERIFY(mailName->property("truncated").toBool());
        QCOMPARE(teamName->property("elide").toInt(), int(Qt::ElideRight));
        QVERIFY(teamName->property("truncated").toBool());
        // The link keeps its whole label at the end; the status text gives way.
        auto* team = v.find("team");
        auto* pick = team->findChild<QQuickItem*>("tilePick");
        auto* detail = team->findChild<QQuickItem*>("tileDetail");
        QVERIFY(pick->isVisible());
        // A width equal to the implicit width means the label was not squeezed.
        QCOMPARE(pick->width(), pick->implicitWidth());
        QVERIFY(detail->property("truncated").toBool());
        // Both edges are mapped into the tile because positions in different parents can't be
        // compared directly. The link must start at least 6 after the status text ends.
        QVERIFY(pick->mapToItem(team, QPointF(0, 0)).x() >= detail->mapToItem(team, QPointF(detail->width(), 0)).x() + 6);
        QVERIFY(team->findChild<QQuickItem*>("tileSpinner")->isVisible());
        QTest::mouseClick(v.window(), Qt::LeftButton, {}, v.centreOf(pick));
        QCOMPARE(v.root()->property("picks").toInt(), 1);
        // No detail: no status line, so neither spinner nor link.
        auto* bare = v.find("bare");
        // This tile also asks for a spinner and a link, so only the absent detail can hide them.
        // isVisible() is the effective state and is false under a hidden parent too.
        QVERIFY(!bare->findChild<QQuickItem*>("tileStatus")->isVisible());
        QVERIFY(!bare->findChild<QQuickItem*>("tilePick")->isVisible());
        QVERIFY(!bare->findChild<QQuickItem*>("tileSpinner")->isVisible());
    }

    void tileMenuOpensItsItems() {
        ViewHarness v(R"(
            property alias tileMenu: tileMenu
            property int synced: 0
            TileMenu { id: tileMenu; x: 20; y: 20; MenuItem { text: "지금 동기화"; onTriggered: root.synced++ } })");
        QVERIFY2(v.ok(), qPrintable(v.errors()));
        auto* button = v.find("tileMenu");
        auto* menu = button->property("menu").value<QObject*>();
        QVERIFY(!menu->property("visible").toBool());
        QTest::mouseClick(v.window(), Qt::LeftButton, {}, v.centreOf(button));
        // opened turns true only once the menu has finished opening, so it is polled.
        QTRY_VERIFY(menu->property("opened").toBool());
        // The MenuItem is written inside TileMenu; a count of 1 shows that it went into the menu
        // rather than becoming a plain child of the button.
        QCOMPARE(menu->property("count").toInt(), 1);
    }
};

VELMO_TEST_CLASS(SettingsKitViewTest)
#include "SettingsKitViewTest.moc"
