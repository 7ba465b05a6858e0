// The transcript section, its turns and rows, the word flow and the player capsule, loaded
// offscreen in the meeting page over saved meetings with a kept recording, with the real
// player on a fake sink.
#include <QQuickItem>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "meetingpage/MeetingPageTypes.h"
#include "meetingpage/page/MeetingPageModel.h"
#include "meetingpage/transcript/LineFocus.h"
#include "PlaybackFixtures.h"
#include "TranscriptFixtures.h"
#include "support/QuickStage.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

// A saved meeting's page with the player, in an offscreen window tall enough for every row.
struct TranscriptPage {
    PageFixture f;
    RecordingPlayer player{&f.clock, [] { return std::make_unique<FakeSink>(); }};
    MeetingPageModel model;
    QString id;
    std::unique_ptr<QuickStage> stage;

    explicit TranscriptPage(bool voices = true) {
        id = transcriptMeeting(f, voices).id;
        model.setClock(&f.clock);
        model.setCalendar(PageFixture::calendar());
        model.setLibrary(f.library.get());
        model.setPlayer(&player);
        model.setMeetingId(id);
        registerMeetingPageTypes();
        stage = std::make_unique<QuickStage>(QStringLiteral("import QtQuick\nimport Velmo.MeetingPage\nMeetingPage {}\n"),
                                             QVariantMap{{"page", QVariant::fromValue(&model)}}, QSize(900, 2400));
    }
    QString errors() const { return stage->errors(); }
    bool ready() {
        return stage->ok() && waitUntil([&] { return model.soundStateName() == QString("available"); }) &&
               waitUntil([&] { return item("capsule") != nullptr; });
    }
    // The first visible item named `name` below `from`.
    QQuickItem* item(const QString& name, QQuickItem* from = nullptr) const {
        for (QQuickItem* i : stage->itemsNamed(name, from))
            if (i->isVisible())
                return i;
        return nullptr;
    }
    QString text(const QString& name, QQuickItem* from = nullptr) const {
        QQuickItem* i = item(name, from);
        return i ? i->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    void settle() {
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
    void click(QQuickItem* i) {
        stage->click(i);
        settle();
    }
    void hover(QQuickItem* i) {
        stage->hover(i);
        settle();
    }
    // The colour of a word's tint.
    static QColor tint(QQuickItem* word) {
        for (QQuickItem* c : word->childItems())
            if (c->objectName() == QLatin1String("wordTint"))
                return c->property("color").value<QColor>();
        return {};
    }
};

// Colours keep 16 bits of alpha.
bool alphaIs(const QColor& c, double alpha) { return qAbs(c.alphaF() - alpha) < 0.001; }

}  // namespace

class TranscriptViewTest : public QObject {
    Q_OBJECT
private slots:
    void turnsWithTheirMarks() {
        TranscriptPage p;
        QVERIFY2(p.ready(), qPrintable(p.errors()));
        QVERIFY(!p.item("recordingNote"));  // a playable recording has no note
        QQuickItem* first = p.item("turn e0:1");
        QVERIFY(first);
        QCOMPARE(p.text("turnName", first), QString("화자 1"));
        QCOMPARE(p.text("speakerMark", first), QString("1"));
        QCOMPARE(p.item("turnName", first)->property("grey").toBool(), true);
        QVERIFY2(QRegularExpression("^오[전후] \\d{1,2}:\\d\\d$").match(p.text("turnTime", first)).hasMatch(),
                 qPrintable(p.text("turnTime", first)));
        // Two lines of one voice are one turn; the question turn rests tinted and shows its
        // tag and the answer's start.
        QVERIFY(!p.item("turn e0:2"));
        QQuickItem* question = p.item("turn e0:3");
        QVERIFY(question);
        QVERIFY(alphaIs(p.item("turnTint", question)->property("color").value<QColor>(), 0.03));
        QVERIFY(alphaIs(p.item("turnTint", first)->property("color").value<QColor>(), 0.0));
        QCOMPARE(p.text("answerPreview", question), QString("색인은 30분마다 확인하고 바뀐 문서만 다시…"));
        // Without naming, hover does not tint a turn.
        p.hover(first);
        QVERIFY(alphaIs(p.item("turnTint", first)->property("color").value<QColor>(), 0.0));
        // The line without a voice is a turn without a dot and name; the unheard stretch
        // sits before it.
        QQuickItem* voiceless = p.item("turn e0:4");
        QVERIFY(voiceless);
        QVERIFY(!p.item("turnDot", voiceless));
        QVERIFY(!p.item("turnName", voiceless));
        QQuickItem* unheard = p.item("unheard 190000");
        QVERIFY(unheard);
        QVERIFY(unheard->mapToScene(QPointF()).y() < voiceless->mapToScene(QPointF()).y());
        QCOMPARE(p.text("unheardLabel", unheard), QString("받아쓰지 못한 부분 · 1초"));
    }

    void plainRowsWithoutVoices() {
        TranscriptPage p(false);
        QVERIFY2(p.ready(), qPrintable(p.errors()));
        QVERIFY(!p.item("turn e0:1"));
        QQuickItem* row = p.item("line e0:3");
        QVERIFY(row);
        QCOMPARE(p.item("rowTime", row)->width(), 58.0);
        QVERIFY(alphaIs(p.item("rowTint", row)->property("color").value<QColor>(), 0.03));
        QVERIFY(alphaIs(p.item("rowTint", p.item("line e0:1"))->property("color").value<QColor>(), 0.0));
        QVERIFY(p.item("rowFlow", row));
        QVERIFY(!p.item("speakerMark", row));
    }

    void aClickOnAWordPlaysFromIt() {
        TranscriptPage p;
        QVERIFY2(p.ready(), qPrintable(p.errors()));
        QQuickItem* word = p.item("word:e0:2#1");
        QVERIFY(word);
        p.click(word);
        QCOMPARE(p.player.meetingID(), p.id);
        QVERIFY(waitUntil([&] { return p.player.loaded(); }));
        QCOMPARE(p.player.positionMs(), 3500);
        // The watch follows: the heard word is tinted, the turn's other words are not.
        QVERIFY(waitUntil([&] { return TranscriptPage::tint(p.item("word:e0:2#1")).alphaF() > 0.1f; }));
        QVERIFY(alphaIs(TranscriptPage::tint(p.item("word:e0:2#0")), 0.0));
        QVERIFY(p.item("capsulePlayer"));
    }

    void hoverShowsTheWordsTime() {
        TranscriptPage p;
        QVERIFY2(p.ready(), qPrintable(p.errors()));
        QQuickItem* word = p.item("word:e0:3#0");
        p.hover(word);
        QVERIFY(alphaIs(TranscriptPage::tint(word), 0.07));
        QCOMPARE(word->z(), 1.0);
        QVERIFY(p.item("word:e0:3#1")->z() == 0.0);
        bool chip = false;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
            if (i->isVisible() && i->property("text").toString() == QString("▶ 3:07"))
                chip = true;
            for (QQuickItem* c : i->childItems())
                walk(c);
        };
        walk(word);
        QVERIFY(chip);
    }

    void aDimmedFlowIgnoresClicks() {
        TranscriptPage p;
        QVERIFY2(p.ready(), qPrintable(p.errors()));
        p.model.setRunning(true);
        p.settle();
        QQuickItem* flow = p.item("turnFlow", p.item("turn e0:1"));
        QCOMPARE(flow->opacity(), 0.4);
        p.click(p.item("word:e0:1#1"));
        QCOMPARE(p.player.meetingID(), QString());
        QVERIFY(p.item("capsuleNotice"));
        QVERIFY(!p.item("listenButton"));
    }

    void capsuleFacesAndCalls() {
        TranscriptPage p;
        QVERIFY2(p.ready(), qPrintable(p.errors()));
        QCOMPARE(p.text("listenLength"), QString("0:05"));
        p.click(p.item("listenButton"));
        QCOMPARE(p.player.meetingID(), p.id);
        QVERIFY(waitUntil([&] { return p.player.loaded(); }));
        QVERIFY(p.item("capsulePlayer"));
        QCOMPARE(p.text("playTimes"), QString("0:00 / 0:05"));
        QCOMPARE(p.text("heardSpeaker"), QString("화자 1"));
        QCOMPARE(p.text("rateLabel"), QString("1×"));
        p.click(p.item("rateButton"));
        QCOMPARE(p.text("rateLabel"), QString("1.5×"));
        // The bar seeks in its own coordinates: its right end is the end.
        QQuickItem* bar = p.item("progressBar");
        QTest::mouseClick(p.stage->window(), Qt::LeftButton, Qt::NoModifier,
                          bar->mapToScene(QPointF(bar->width() / 2, 9)).toPoint());
        QVERIFY(qAbs(p.player.positionMs() - 2500) <= 5000 / bar->width() + 1);
        const bool wasPlaying = p.player.playing();
        p.click(p.item("toggleButton"));
        QCOMPARE(p.player.playing(), !wasPlaying);
        // The player lets go: the listen button again, and no heard word.
        p.player.stop();
        p.settle();
        QVERIFY(p.item("listenButton"));
        QVERIFY(!p.model.heard()->current());
    }

    void theWatchTouchesTwoLinesPerMove() {
        TranscriptPage p;
        QVERIFY2(p.ready(), qPrintable(p.errors()));
        PlaybackFocus* focus = p.model.heard();
        int notified = 0;
        QList<LineFocus*> foci;
        for (const char* key : {"e0:1", "e0:2", "e0:3", "e0:4"}) {
            foci.append(focus->line(key));
            QObject::connect(foci.last(), &LineFocus::wordChanged, [&] { ++notified; });
        }
        p.player.play(p.id, {p.f.path(p.id + ".caf")}, 600);
        QVERIFY(waitUntil([&] { return p.player.loaded(); }));
        QCOMPARE(focus->current(), (std::optional<CurrentWord>{CurrentWord{"e0:1", 1}}));
        notified = 0;
        p.player.seek(3600);
        QCOMPARE(focus->current(), (std::optional<CurrentWord>{CurrentWord{"e0:2", 1}}));
        QCOMPARE(notified, 2);
        notified = 0;
        p.player.seek(4100);
        QCOMPARE(notified, 1);  // within one line only that line changes
        QCOMPARE(foci[1]->word(), std::optional<int>(2));
        // The player letting go of the meeting (as leaving the page makes it) clears the focus.
        p.player.stop();
        QCOMPARE(foci[1]->word(), std::nullopt);
        QVERIFY(!focus->current());
    }
};

VELMO_TEST_CLASS(TranscriptViewTest)
#include "TranscriptViewTest.moc"
