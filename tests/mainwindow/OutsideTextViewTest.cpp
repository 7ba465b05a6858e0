// ctest-labels: large-screen
// Titles, notes, owners, answers and names come from the AI notes or other people: an
// image tag in them is shown as the text it is, never fetched. The main window shows a
// meeting whose every outside text is `<img src="http://127.0.0.1:PORT/x">`, and the fake
// server behind that address hears nothing.
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "MainWindowFixture.h"
#include "meetingpage/window/MainSelection.h"
#include "support/FakeHttpServer.h"
#include "support/QuickStage.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using test::MainWindowFixture;

namespace {

// The text items of the window whose text holds `needle`.
QList<QQuickItem*> showing(QQuickWindow* window, const QString& needle) {
    QList<QQuickItem*> out;
    for (QQuickItem* i : test::QuickStage::treeBelow(window->contentItem()))
        if (i->isVisible() && i->property("text").toString().contains(needle))
            out << i;
    return out;
}

}  // namespace

class OutsideTextViewTest : public QObject {
    Q_OBJECT
private slots:
    void markupInOutsideTextIsShownAsText() {
        test::FakeHttpServer images;
        images.on("GET", "/x", test::FakeHttpServer::Reply{200, "GIF89a", "image/gif"});
        const QString tag = QStringLiteral("<img src=\"%1\">").arg(images.url(QStringLiteral("/x")).toString());

        MainWindowFixture w;
        SavedMeeting m = w.put(tag, 2);
        m.summary = {tag};
        m.ledger = {LedgerEntry{QStringLiteral("commitment"), tag, tag, std::nullopt, false},
                    LedgerEntry{QStringLiteral("decision"), tag, std::nullopt, std::nullopt, false}};
        TranscriptLine line;
        line.key = QStringLiteral("e0:1");
        line.at = m.start.addSecs(40);
        line.text = tag;
        line.name = tag;
        m.transcript = {line};
        SavedQuestion q;
        q.id = QStringLiteral("q-1");
        q.question = tag;
        q.at = m.start.addSecs(60);
        q.answer = tag;
        m.questions = {q};
        w.f.putWritten(m);

        QVERIFY(w.showActive());
        w.selection()->setId(m.id);
        // The list's row and the page (title, summary, ledger, line, question) show it.
        QVERIFY(test::waitUntil([&] { return showing(w.window(), QStringLiteral("<img")).size() >= 4; }));
        for (QQuickItem* item : showing(w.window(), QStringLiteral("<img"))) {
            // Text.PlainText and TextEdit.PlainText are Qt::PlainText.
            QVERIFY2(item->property("textFormat").toInt() == int(Qt::PlainText),
                     qPrintable(QStringLiteral("%1 (%2) reads its text as markup")
                                    .arg(item->objectName(), QString::fromLatin1(item->metaObject()->className()))));
        }
        // Three frames drawn with it later, nothing has been asked for either.
        QSignalSpy frames(w.window(), &QQuickWindow::frameSwapped);
        QVERIFY(test::waitUntil([&] {
            w.window()->update();
            return frames.count() >= 3;
        }));
        test::drainEvents(20);
        QCOMPARE(int(images.requests().size()), 0);
    }
};

VELMO_TEST_CLASS(OutsideTextViewTest)
#include "OutsideTextViewTest.moc"
