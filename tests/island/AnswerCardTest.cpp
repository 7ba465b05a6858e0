#include <QQuickTextDocument>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include "CardStage.h"
#include "design/Motion.h"
#include "meeting/CardActions.h"
#include "platform/Clipboard.h"
#include "platform/UrlOpener.h"
#include "support/MeetingFixture.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

const QString cardBody = R"(
    AnswerCard {
        id: card
        objectName: "card"
        block: meeting.current
        mode: meeting.mode
        large: meeting.presenting
        onCloseRequested: root.closed = root.closed + 1
    }
    property int closed: 0
)";

QJsonObject webCard(const QString& id, int chunk, const QString& kind = "code") {
    QJsonObject c = card(id, chunk);
    c.insert("kind", kind);
    c.insert("url", "https://github.com/acme/app/blob/main/src/" + id + ".cpp");
    return c;
}

bool answered(MeetingFixture& f) {
    return waitUntil([&] {
        const auto c = f.model->current();
        return c && c->answerDone;
    });
}

}  // namespace

class AnswerCardTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Motion::shared().setForcedReduceMotion(false); }

    void slackCopyPutsTheAnswerOnTheClipboard() {
        ScopedRecordingClipboard clipboard;
        MeetingFixture f;
        f.engine.ready(f.server.port());
        f.server.on("POST", "/ask", reply({{"cards", QJsonArray{webCard("a", 1)}}, {"shown", true}, {"low_confidence", false}}));
        f.server.on("POST", "/answer", reply({{"answer", "금요일에 배포해요 [1]"}, {"cited", QJsonArray{1}}}));
        f.model->fromSlack("#dev", "민지", "배포 언제 해요?");
        QVERIFY(answered(f));

        CardStage stage(cardBody, {{"meeting", QVariant::fromValue<QObject*>(f.model.get())}});
        QVERIFY2(stage.ok(), qPrintable(stage.errors()));
        auto* button = stage.find("slackButton");
        QVERIFY(button && button->isVisible());
        QCOMPARE(button->property("text").toString(), "슬랙 답으로 복사");
        QVERIFY(!stage.find("enlargeButton")->isVisible());
        stage.click(button);
        QCOMPARE(clipboard->texts.size(), 1);
        QCOMPARE(clipboard->last(), CardActions::slackText(*f.model->current()));
        QVERIFY(clipboard->last().startsWith("금요일에 배포해요 [1]\n1. <https://github.com/acme/app/blob/main/src/a.cpp|a.cpp>"));
        QCOMPARE(button->property("text").toString(), "복사했어요");
        // A second press copies again and keeps the label.
        stage.click(button);
        QCOMPARE(clipboard->texts.size(), 2);
        QCOMPARE(button->property("text").toString(), "복사했어요");

        // A new block is a new card: the label starts over.
        f.model->fromSlack("#dev", "민지", "어디서 해요?");
        QVERIFY(answered(f));
        QTRY_COMPARE(button->property("text").toString(), "슬랙 답으로 복사");
    }

    void chipsOpenAndTheirMenuActs() {
        ScopedRecordingClipboard clipboard;
        ScopedRecordingUrlOpener opener;
        MeetingFixture f;
        f.engine.ready(f.server.port());
        QJsonObject notion = webCard("n", 2, "notion");
        notion.insert("source", "notion");
        notion.insert("url", "https://www.notion.so/page");
        f.server.on("POST", "/ask",
                    reply({{"cards", QJsonArray{webCard("a", 1), notion}}, {"shown", true}, {"low_confidence", false}}));
        f.server.on("POST", "/answer", reply({{"answer", "답이에요 [1]"}, {"cited", QJsonArray{1}}}));
        f.model->lookUp("배포 언제?", MeetingBlock::Origin::typed(), false);
        QVERIFY(answered(f));

        CardStage stage(cardBody, {{"meeting", QVariant::fromValue<QObject*>(f.model.get())}});
        QVERIFY2(stage.ok(), qPrintable(stage.errors()));
        auto* chip1 = stage.find("chip1");
        auto* chip2 = stage.find("chip2");
        QVERIFY(chip1 && chip2);
        // The answer cites only the first: the second is dimmed until hovered.
        QTRY_COMPARE(chip2->opacity(), 0.5);
        QTRY_COMPARE(chip1->opacity(), 1.0);
        QVERIFY(!stage.find("preview")->isVisible());
        stage.hover(chip2);
        QTRY_COMPARE(chip2->opacity(), 1.0);
        QTRY_VERIFY(stage.find("preview")->isVisible());
        QCOMPARE(stage.find("previewLocation")->property("text").toString(), "src/n.cpp:1");

        stage.click(chip1);
        QCOMPARE(opener->opened, QList<QUrl>{QUrl("https://github.com/acme/app/blob/main/src/a.cpp")});

        // The context menu: open in the service, the editor, the path.
        stage.click(chip1, Qt::RightButton);
        auto* menu = chip1->property("menu").value<QObject*>();
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("opened").toBool());
        auto* openItem = stage.find("chipOpen");
        QVERIFY(openItem);
        QCOMPARE(openItem->property("text").toString(), "GitHub에서 열기");
        auto* copyPath = stage.find("chipCopyPath");
        QVERIFY(copyPath && copyPath->isVisible());
        QVERIFY(stage.find("chipEditor")->isVisible());
        // The entry is triggered as a click on it would (pointer positions inside an opening
        // menu are not settled on the offscreen platform).
        QMetaObject::invokeMethod(copyPath, "triggered");
        QCOMPARE(clipboard->last(), "src/a.cpp:1");
        menu->setProperty("visible", false);
        stage.click(chip1, Qt::RightButton);
        QTRY_VERIFY(menu->property("opened").toBool());
        QMetaObject::invokeMethod(stage.find("chipEditor"), "triggered");
        // No editor is registered here: the file is shown in the file manager, never run.
        QCOMPARE(opener->revealed, QStringList{"/tmp/a"});
    }

    // On a window no compositor blends, a source's menu casts no shadow, as the card's
    // glass casts none; elsewhere it keeps its shadow. Both say how round their corners are,
    // for the window's outline.
    void aFlatCardsChipMenuCastsNoShadow_data() {
        QTest::addColumn<bool>("flat");
        QTest::newRow("no compositor") << true;
        QTest::newRow("composited") << false;
    }
    void aFlatCardsChipMenuCastsNoShadow() {
        QFETCH(bool, flat);
        MeetingFixture f;
        f.engine.ready(f.server.port());
        f.server.on("POST", "/ask", reply({{"cards", QJsonArray{webCard("a", 1)}}, {"shown", true}, {"low_confidence", false}}));
        f.server.on("POST", "/answer", reply({{"answer", "답이에요 [1]"}, {"cited", QJsonArray{1}}}));
        f.model->lookUp("배포 언제?", MeetingBlock::Origin::typed(), false);
        QVERIFY(answered(f));

        const QString body = QString(cardBody).replace("large: meeting.presenting",
                                                       QStringLiteral("large: meeting.presenting\n        flat: %1")
                                                           .arg(flat ? "true" : "false"));
        CardStage stage(body, {{"meeting", QVariant::fromValue<QObject*>(f.model.get())}});
        QVERIFY2(stage.ok(), qPrintable(stage.errors()));
        auto* chip1 = stage.find("chip1");
        QVERIFY(chip1);
        stage.click(chip1, Qt::RightButton);
        auto* menu = chip1->property("menu").value<QObject*>();
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("opened").toBool());
        QCOMPARE(menu->property("flat").toBool(), flat);
        QCOMPARE(menu->property("cornerRadius").toDouble(), 10.0);
        auto* shadow = stage.find("menuShadow");
        QVERIFY(shadow);
        QCOMPARE(shadow->isVisible(), !flat);
    }

    // In a window with no room beside the chip nor below it for the whole menu, the menu
    // opens below the chip cut to what the window has, and scrolls: it covers neither the
    // chip nor the sentences above, and the popup's own fitting does not push it up.
    void aChipsMenuWithoutRoomCoversNeitherTheChipNorTheAnswer() {
        MeetingFixture f;
        f.engine.ready(f.server.port());
        f.server.on("POST", "/ask", reply({{"cards", QJsonArray{webCard("a", 1)}}, {"shown", true}, {"low_confidence", false}}));
        f.server.on("POST", "/answer", reply({{"answer", "답이에요 [1]"}, {"cited", QJsonArray{1}}}));
        f.model->lookUp("배포 언제?", MeetingBlock::Origin::typed(), false);
        QVERIFY(answered(f));

        CardStage stage(cardBody, {{"meeting", QVariant::fromValue<QObject*>(f.model.get())}});
        QVERIFY2(stage.ok(), qPrintable(stage.errors()));
        auto* chip1 = stage.find("chip1");
        QVERIFY(chip1);
        QTRY_COMPARE(chip1->opacity(), 1.0);
        const QRectF chip = chip1->mapRectToScene(QRectF(0, 0, chip1->width(), chip1->height()));
        // Too narrow for the menu (160 wide) on either side, 44 below the chip.
        stage.window()->resize(int(chip.right()) + 60, int(chip.bottom()) + 44);
        QTRY_COMPARE(stage.window()->height(), int(chip.bottom()) + 44);
        stage.click(chip1, Qt::RightButton);
        auto* menu = chip1->property("menu").value<QObject*>();
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("opened").toBool());
        auto* card = stage.find("menuCard");
        QVERIFY(card);
        const QRectF box = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        QVERIFY2(!box.intersects(chip), qPrintable(QStringLiteral("menu %1,%2 %3x%4 over the chip at %5,%6")
                                                      .arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())
                                                      .arg(chip.x()).arg(chip.y())));
        QVERIFY(box.top() >= chip.bottom());
        QVERIFY(box.bottom() <= stage.window()->height());
        QVERIFY(box.height() > 0);
    }

    void linksInTheAnswerAreInert() {
        ScopedRecordingUrlOpener opener;
        MeetingFixture f;
        f.engine.ready(f.server.port());
        f.server.on("POST", "/ask", reply({{"cards", QJsonArray{card("a", 1)}}, {"shown", true}, {"low_confidence", false}}));
        f.server.on("POST", "/answer",
                    reply({{"answer", "[설정 파일](file:///etc/passwd) 보세요 ![x](https://e.com/a.png) [1]"},
                           {"cited", QJsonArray{1}}}));
        f.model->lookUp("설정?", MeetingBlock::Origin::typed(), false);
        QVERIFY(answered(f));

        CardStage stage(cardBody, {{"meeting", QVariant::fromValue<QObject*>(f.model.get())}});
        QVERIFY2(stage.ok(), qPrintable(stage.errors()));
        auto* text = stage.find("answerText");
        QTRY_VERIFY(text);
        QCOMPARE(text->property("shown").toString(), QString("설정 파일 보세요 ![x] ") + QChar(0x2009) + "1");
        auto* doc = text->property("textDocument").value<QQuickTextDocument*>()->textDocument();
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                QVERIFY(!it.fragment().charFormat().isAnchor() && !it.fragment().charFormat().isImageFormat());
        stage.click(text);
        QVERIFY(opener->opened.isEmpty());
    }

    void statusAndCloseButton() {
        MeetingFixture f;
        f.engine.ready(f.server.port());
        f.server.on("POST", "/ask", reply({{"cards", QJsonArray{card("a", 1)}}, {"shown", false}, {"low_confidence", false}}));
        f.model->lookUp("무엇?", MeetingBlock::Origin::typed(), false);
        QVERIFY(answered(f));
        CardStage stage(cardBody, {{"meeting", QVariant::fromValue<QObject*>(f.model.get())}});
        QVERIFY2(stage.ok(), qPrintable(stage.errors()));
        QCOMPARE(stage.find("note")->property("text").toString(), "확실한 곳은 못 찾았어요. 가장 가까운 곳이에요.");
        QVERIFY(stage.find("nearLabel")->isVisible());
        auto* card = stage.find("card");
        QCOMPARE(card->width(), 520.0);
        // No footer: the bottom padding is the top padding.
        QCOMPARE(card->property("bottomPadding").toDouble(), 18.0);
        auto* close = stage.find("closeButton");
        stage.click(close);
        QCOMPARE(stage.root()->property("closed").toInt(), 1);
        f.model->setPresenting(true);
        QCOMPARE(card->width(), 760.0);
        QCOMPARE(card->property("bottomPadding").toDouble(), 26.0);
    }

    void reducedMotionOnlyFades() {
        Motion::shared().setForcedReduceMotion(true);
        MeetingFixture f;  // the engine never gets ready: the question stays searching
        f.model->lookUp("무엇?", MeetingBlock::Origin::typed(), false);
        CardStage stage(cardBody, {{"meeting", QVariant::fromValue<QObject*>(f.model.get())}});
        QVERIFY2(stage.ok(), qPrintable(stage.errors()));
        auto* thinking = stage.find("thinking");
        QVERIFY(thinking->isVisible());
        const QList<QQuickItem*> bars = CardStage::findAll(thinking, "thinkingBar");
        QCOMPARE(bars.size(), 2);
        QCOMPARE(bars[0]->width(), 368.0);
        QCOMPARE(bars[1]->width(), 220.0);
        const QColor before = bars[0]->property("color").value<QColor>();
        QTest::qWait(400);
        QCOMPARE(bars[0]->property("color").value<QColor>(), before);
        QVERIFY(qAbs(before.alphaF() - 0.045) < 0.002);
    }
};

VELMO_TEST_CLASS(AnswerCardTest)
#include "AnswerCardTest.moc"
