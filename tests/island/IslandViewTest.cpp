#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtQuickTest/quicktest.h>
#include <memory>
#include <QTest>

#include "CardStage.h"
#include "design/Motion.h"
#include "design/Theme.h"
#include "island/DrawnFrames.h"
#include "island/IslandPanel.h"
#include "island/IslandShape.h"
#include "island/IslandModel.h"
#include "support/MeetingFixture.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

const QString viewBody = R"(
    IslandView {
        id: view
        objectName: "view"
        island: root.island
        width: implicitWidth
        height: implicitHeight
    }
)";

struct ViewStage {
    MeetingFixture f;
    IslandModel model{f.model.get(), &f.clock};
    QList<std::optional<QString>> opened;
    QList<QString> started;
    ViewStage() {
        model.onOpenMain = [this](std::optional<QString> id) { opened.append(id); };
    }
    QVariantMap objects() { return {{"island", QVariant::fromValue<QObject*>(&model)}}; }
    void answer(const QString& question) {
        f.engine.ready(f.server.port());
        f.server.on("POST", "/ask", reply({{"cards", QJsonArray{card("a", 1)}}, {"shown", true}, {"low_confidence", false}}));
        f.server.on("POST", "/answer", reply({{"answer", "답 [1]"}, {"cited", QJsonArray{1}}}));
        f.model->lookUp(question, MeetingBlock::Origin::typed(), false);
        waitUntil([&] {
            const auto b = f.model->current();
            return b && b->question == question && b->answerDone;
        });
    }
};

}  // namespace

class IslandViewTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Motion::shared().setForcedReduceMotion(false); }

    void idleDrawsOnlyThePill() {
        ViewStage i;
        CardStage stage(viewBody, i.objects());
        QVERIFY2(stage.ok(), qPrintable(stage.errors()));
        auto* frames = stage.find("view")->property("frames").value<DrawnFrames*>();
        QVERIFY(frames);
        QTRY_VERIFY(!frames->pill().isEmpty());
        // The pill stands 112 in from the row's edges, the row 22 in and 4 down.
        QCOMPARE(frames->pill().topLeft(), QPointF(22 + 112, 4));
        QCOMPARE(frames->pill().height(), 38.0);
        QCOMPARE(frames->drawnUnion(), frames->pill());
        QVERIFY(!stage.find("openButton")->property("shown").toBool());
    }

    void openButtonOpensTheMainWindowAtTheCard() {
        ViewStage i;
        i.answer("배포 언제?");
        const QString id = i.f.model->current()->id;
        CardStage stage(viewBody, i.objects());
        QVERIFY2(stage.ok(), qPrintable(stage.errors()));
        QVERIFY(stage.find("answerCard")->isVisible());
        i.f.model->setPillHover(true);
        auto* open = stage.find("openButton");
        QTRY_VERIFY(open->property("shown").toBool());
        QTRY_COMPARE(stage.find("openButtonBox")->width(), 38.0);
        // A card is open, so no meeting runs and the close button shows too.
        QTRY_COMPARE(stage.find("closeButtonBox")->width(), 38.0);
        auto* frames = stage.find("view")->property("frames").value<DrawnFrames*>();
        QTRY_VERIFY(frames->frames().value("open").width() > 0);
        stage.click(open);
        QCOMPARE(i.opened, (QList<std::optional<QString>>{id}));
        QVERIFY((i.f.model->shown() == MeetingShown::nothing()));
        // Without a card: the main window at no question.
        stage.click(open);
        QCOMPARE(i.opened.last(), std::nullopt);
    }

    void closeButtonClosesAndAsksToHide() {
        ViewStage i;
        i.f.model->toggle(MeetingShown::chooser());
        CardStage stage(viewBody, i.objects());
        QVERIFY2(stage.ok(), qPrintable(stage.errors()));
        QSignalSpy hide(stage.find("view"), SIGNAL(hideRequested()));
        i.f.model->setPillHover(true);
        auto* close = stage.find("closeIslandButton");
        QTRY_COMPARE(stage.find("closeButtonBox")->width(), 38.0);
        stage.click(close);
        QCOMPARE(hide.size(), 1);
        QVERIFY((i.f.model->shown() == MeetingShown::nothing()));
        QVERIFY(i.opened.isEmpty());
    }

    void runningMeetingShowsOnlyTheOpenButtonAndKeepsTheWidth() {
        ViewStage i;
        i.f.startMeeting(MeetingMode::inPerson);
        CardStage stage(viewBody, i.objects());
        QVERIFY2(stage.ok(), qPrintable(stage.errors()));
        auto* view = stage.find("view");
        auto* pill = stage.find("pill");
        QTRY_VERIFY(view->implicitWidth() > 0);
        const double width = view->implicitWidth();
        const double pillWidth = pill->implicitWidth();
        i.f.model->setPillHover(true);
        QTRY_COMPARE(stage.find("openButtonBox")->width(), 38.0);
        QVERIFY(!stage.find("closeIslandButton")->property("shown").toBool());
        // The running bar grows its controls; the island keeps its width.
        QTRY_VERIFY(pill->implicitWidth() > pillWidth);
        QCOMPARE(view->implicitWidth(), width);
        i.f.model->setPillHover(false);
        QTRY_COMPARE(pill->implicitWidth(), pillWidth);
        QCOMPARE(view->implicitWidth(), width);
    }

    // The pointer rests on the idle pill as a meeting starts: the row keeps the idle width,
    // the pill growing to the right within it. Once the running bar with its warning and
    // its controls outgrows that room, the row grows on both sides by what it lacks: the
    // island's width follows its content, the pill stays where it was, and its end, the
    // stop button and the open button lie inside the island.
    void aPillOutgrowingTheKeptWidthGrowsTheRowOnBothSides() {
        ViewStage i;
        CardStage stage(viewBody, i.objects());
        QVERIFY2(stage.ok(), qPrintable(stage.errors()));
        auto* view = stage.find("view");
        auto* pill = stage.find("pill");
        QTRY_VERIFY(view->implicitWidth() > 0);
        // A question typed and put away: the pill's width has changed while not kept.
        i.f.model->beginAsking();
        QTRY_COMPARE(i.model.content(), QStringLiteral("ask"));
        i.f.model->close();
        QTRY_COMPARE(i.model.content(), QStringLiteral("start"));
        QTRY_COMPARE(view->property("restingWidth").toDouble(), pill->implicitWidth());
        i.f.model->setPillHover(true);
        QTRY_COMPARE(stage.find("closeButtonBox")->width(), 38.0);
        const double idleWidth = view->implicitWidth();
        const double pillX = pill->mapToItem(view, QPointF()).x();

        i.f.server.on("POST", sessionAudio, reply({{"text", ""}, {"fired", false}, {"error_kind", "credit"}}));
        i.f.startMeeting(MeetingMode::inPerson);
        QTRY_VERIFY(view->property("keepsWidth").toBool());
        i.f.say(2000);
        QVERIFY(waitUntil([&] { return i.f.model->trouble().has_value(); }));
        QTRY_COMPARE(stage.find("status")->property("text").toString(), QStringLiteral("이번 달 AI 사용량을 다 썼어요"));
        QVERIFY(view->property("keepsWidth").toBool());
        const auto inside = [&](const char* name) {
            QQuickItem* item = stage.find(name);
            const QRectF r = item->mapRectToItem(view, QRectF(0, 0, item->width(), item->height()));
            return item->isVisible() && item->width() > 0 && r.left() >= 0 && r.right() <= view->implicitWidth();
        };
        QTRY_VERIFY(inside("stopButton") && inside("openButtonBox") && stage.find("openButtonBox")->width() == 38.0);
        QVERIFY(inside("pill"));
        QVERIFY(view->implicitWidth() > idleWidth);
        // Grown on both sides alike: the pill has not moved within the centred island.
        QCOMPARE(pill->mapToItem(view, QPointF()).x() - (view->implicitWidth() - idleWidth) / 2, pillX);
        i.f.model->stop();
    }

    void typingHidesBothButtons() {
        ViewStage i;
        i.f.model->beginAsking();
        CardStage stage(viewBody, i.objects());
        QVERIFY2(stage.ok(), qPrintable(stage.errors()));
        i.f.model->setPillHover(true);
        QTest::qWait(100);
        QCOMPARE(stage.find("openButtonBox")->width(), 0.0);
        QCOMPARE(stage.find("closeButtonBox")->width(), 0.0);
    }

    void escapeEmptiesTheQueryAndCloses() {
        ViewStage i;
        i.f.model->toggle(MeetingShown::chooser());
        i.f.model->setQuery("반쯤 쓴 질문");
        CardStage stage(viewBody, i.objects());
        QVERIFY2(stage.ok(), qPrintable(stage.errors()));
        stage.window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(stage.window()));
        QTRY_VERIFY(stage.find("view")->hasActiveFocus());
        QTest::keyClick(stage.window(), Qt::Key_Escape);
        QCOMPARE(i.f.model->query(), QString());
        QVERIFY((i.f.model->shown() == MeetingShown::nothing()));
    }

    void thePartBelowReportsItsFrameAndLeaves() {
        ViewStage i;
        CardStage stage(viewBody, i.objects());
        QVERIFY2(stage.ok(), qPrintable(stage.errors()));
        auto* frames = stage.find("view")->property("frames").value<DrawnFrames*>();
        i.f.model->toggle(MeetingShown::chooser());
        QTRY_VERIFY(frames->frames().contains("chooser"));
        QTRY_VERIFY(frames->drawnUnion().height() > 100);
        QVERIFY(frames->drawnUnion().contains(frames->pill()));
        i.f.model->close();
        QTRY_VERIFY(!frames->frames().contains("chooser"));
        QCOMPARE(frames->drawnUnion(), frames->pill());
    }

    // A card that closes keeps its answer on show while it leaves: the island lets the
    // block go at once, and the card showed the searching lines in its place.
    void aClosingCardKeepsItsAnswer() {
        ViewStage i;
        CardStage stage(viewBody, i.objects());
        QVERIFY2(stage.ok(), qPrintable(stage.errors()));
        auto* below = stage.find("belowBox");
        auto* thinking = stage.find("thinking");
        auto* answer = stage.find("answerLoader");
        QVERIFY(below && thinking && answer);
        i.answer(QStringLiteral("배포는 언제 하기로 했나요?"));
        QTRY_VERIFY(below->isVisible() && below->opacity() == 1 && answer->isVisible());
        QStringList seen;
        const auto look = [&] {
            if (below->isVisible() && below->opacity() > 0 && (thinking->isVisible() || !answer->isVisible()))
                seen << QStringLiteral("opacity %1: thinking %2, answer %3")
                            .arg(below->opacity())
                            .arg(thinking->isVisible())
                            .arg(answer->isVisible());
        };
        connect(below, &QQuickItem::opacityChanged, this, look);
        connect(thinking, &QQuickItem::visibleChanged, this, look);
        i.f.model->close();
        look();
        QTRY_VERIFY(!below->isVisible() || below->opacity() == 0);
        QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QStringLiteral("; "))));
    }

    // The window is sized to the room the view asks for. While the answer card grows to
    // take in its answer, the view asks for the room of the grown card from the first step,
    // not for each step of the growth: each resize of the window made the software renderer
    // draw the island again with nothing changed.
    void theRoomAskedForHoldsTheGrownCardFromItsFirstStep() {
        ViewStage i;
        CardStage stage(viewBody, i.objects());
        QVERIFY2(stage.ok(), qPrintable(stage.errors()));
        auto* view = stage.find("view");
        auto* below = stage.find("belowBox");
        int steps = 0;
        QStringList short_;
        connect(below, &QQuickItem::heightChanged, this, [&] {
            const double target = below->property("targetHeight").toDouble();
            if (!below->isVisible() || below->height() >= target - 0.5)
                return;
            ++steps;
            const double room = below->y() + target + 4 + 22;
            if (view->implicitHeight() < room - 0.5)
                short_ << QStringLiteral("%1 < %2").arg(view->implicitHeight()).arg(room);
        });
        i.answer(QStringLiteral("배포는 언제 하기로 했나요?"));
        QTRY_VERIFY(below->isVisible() && below->height() == below->property("targetHeight").toDouble() &&
                    below->scale() == 1);
        // How many frames the growth gets depends on the machine's speed: a slow one (an
        // instrumented build on a busy machine) may draw it grown at once, with no step
        // between to look at.
        if (steps == 0)
            QSKIP("the card grew within one frame here: no step of its growth to look at");
        QVERIFY2(short_.isEmpty(), qPrintable(short_.join(QStringLiteral(", "))));
    }

    void reducedMotionOnlyFades() {
        Motion::shared().setForcedReduceMotion(true);
        ViewStage i;
        CardStage stage(viewBody, i.objects());
        QVERIFY2(stage.ok(), qPrintable(stage.errors()));
        auto* below = stage.find("belowBox");
        i.f.model->toggle(MeetingShown::chooser());
        bool faded = false;
        for (int n = 0; n < 20; ++n) {
            QTest::qWait(10);
            QCOMPARE(below->scale(), 1.0);
            faded = faded || (below->opacity() > 0 && below->opacity() < 1);
        }
        QVERIFY(faded);
        QTRY_COMPARE(below->opacity(), 1.0);
    }

    // Without a compositor the server shows every pixel of the window's shape as the
    // window drew it, never blended with the desktop: a half-covered pixel comes out
    // darkened, an uncovered one black. Along the rim of the shape around the idle pill
    // and the open chooser, no pixel is darker than the glass's edge.
    void glassRimIsWholeWithoutACompositor_data() {
        QTest::addColumn<bool>("chooser");
        QTest::newRow("the idle pill") << false;
        QTest::newRow("the chooser") << true;
    }
    void glassRimIsWholeWithoutACompositor() {
        QFETCH(bool, chooser);
        Motion::shared().setForcedReduceMotion(true);
        ViewStage i;
        IslandPanel panel;
        panel.setCompositing(false);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Velmo.Island\nIslandView {}\n", QUrl(QStringLiteral("qrc:/test/Rim.qml")));
        std::unique_ptr<QQuickItem> view(
            qobject_cast<QQuickItem*>(component.createWithInitialProperties(i.objects())));
        QVERIFY2(view, qPrintable(component.errorString()));
        view->setParentItem(panel.contentItem());
        panel.resize(700, 600);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        if (chooser)
            i.model.tap();
        auto* frames = view->property("frames").value<DrawnFrames*>();
        QVERIFY(frames);
        const QString part = chooser ? QStringLiteral("chooser") : QStringLiteral("pill");
        QTRY_VERIFY(!frames->frames().value(part).isEmpty());
        auto* below = view->findChild<QQuickItem*>(QStringLiteral("belowBox"));
        QTRY_VERIFY(!chooser || (below->opacity() == 1 && below->scale() == 1));
        QQuickTest::qWaitForPolish(&panel);
        QTest::qWait(50);
        frames->collect();
        const QImage shot = panel.grabWindow().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QRegion drawn = IslandShape::drawn(frames->frames());
        // The shape's outer two pixels.
        QRegion inner = drawn;
        for (const QPoint step : {QPoint(2, 0), QPoint(-2, 0), QPoint(0, 2), QPoint(0, -2)})
            inner &= drawn.translated(step);
        const QRegion rim = drawn - inner;
        QVERIFY(!rim.isEmpty());
        // The edge: 14 % ink over white paper.
        const QColor edge = QColor::fromRgbF(
            float(Theme::paper().redF() * 0.86 + Theme::ink().redF() * 0.14),
            float(Theme::paper().greenF() * 0.86 + Theme::ink().greenF() * 0.14),
            float(Theme::paper().blueF() * 0.86 + Theme::ink().blueF() * 0.14));
        QStringList dark;
        int seen = 0;
        for (const QRect& r : rim)
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    // As the server shows it: the colour channels alone, alpha left out.
                    const QRgb px = shot.pixel(x, y);
                    ++seen;
                    if (qRed(px) < edge.red() - 3 || qGreen(px) < edge.green() - 3 || qBlue(px) < edge.blue() - 3)
                        dark << QStringLiteral("%1,%2 #%3").arg(x).arg(y).arg(px & 0xFFFFFF, 6, 16, QLatin1Char('0'));
                }
        QVERIFY(seen > 40);
        QVERIFY2(dark.isEmpty(), qPrintable(QStringLiteral("%1 of %2 rim pixels darker than the edge: %3")
                                                 .arg(dark.size()).arg(seen).arg(dark.mid(0, 12).join(QStringLiteral(", ")))));
    }

    // Without a compositor the server shows a pixel the window covers only in part darker
    // than the part's own colours, near black at the start of a fade. While the chooser
    // opens and closes, no more of its pixels are dark than when it stands open (its words).
    void partsComeAndGoWholeWithoutACompositor() {
        ViewStage i;
        IslandPanel panel;
        panel.setCompositing(false);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Velmo.Island\nIslandView {}\n", QUrl(QStringLiteral("qrc:/test/Fade.qml")));
        std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem*>(component.createWithInitialProperties(i.objects())));
        QVERIFY2(view, qPrintable(component.errorString()));
        view->setParentItem(panel.contentItem());
        panel.resize(700, 600);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        auto* frames = view->property("frames").value<DrawnFrames*>();
        auto* below = view->findChild<QQuickItem*>(QStringLiteral("belowBox"));
        QVERIFY(frames && below);
        // The window's pixels inside the chooser's edge that are dark, as the server shows
        // them (the colour channels alone); -1 while the chooser is not drawn.
        const auto dark = [&]() {
            // The frames as the grab laid the items out.
            const QImage shot = panel.grabWindow().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            frames->collect();
            const QRect frame = frames->frames().value(QStringLiteral("chooser")).toAlignedRect().adjusted(3, 3, -3, -3);
            if (frame.width() <= 0 || frame.height() <= 0)
                return -1;
            int n = 0;
            for (int y = frame.top(); y <= frame.bottom(); ++y)
                for (int x = frame.left(); x <= frame.right(); ++x) {
                    const QRgb px = shot.pixel(x, y);
                    n += qRed(px) < 60 && qGreen(px) < 60 && qBlue(px) < 60;
                }
            return n;
        };
        QList<QPair<QString, int>> looks;
        i.model.tap();
        for (int n = 0; n < 200 && !(below->property("presence").toDouble() == 1 && below->scale() == 1); ++n) {
            looks.append({QStringLiteral("opening, opacity %1").arg(below->opacity()), dark()});
            QTest::qWait(5);
        }
        QTRY_VERIFY(below->property("presence").toDouble() == 1 && below->scale() == 1);
        const int open = dark();
        QVERIFY(open > 0);
        i.model.close();
        for (int n = 0; n < 200 && below->isVisible(); ++n) {
            looks.append({QStringLiteral("closing, opacity %1").arg(below->opacity()), dark()});
            QTest::qWait(5);
        }
        QStringList darker;
        int seen = 0;
        for (const auto& [when, n] : looks) {
            seen += n >= 0;
            if (n > open + open / 5 + 50)
                darker << QStringLiteral("%1: %2").arg(when).arg(n);
        }
        QVERIFY(seen > 2);
        QVERIFY2(darker.isEmpty(), qPrintable(QStringLiteral("open: %1 dark; ").arg(open) + darker.mid(0, 8).join(QStringLiteral("; "))));
    }
};

VELMO_TEST_CLASS(IslandViewTest)
#include "IslandViewTest.moc"
