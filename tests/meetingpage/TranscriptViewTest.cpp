// The transcript section, its turns and rows, the word flow and the player capsule, loaded
// offscreen in the meeting page over saved meetings with a kept recording, with the real
// player on a fake sink.
#include <QFontMetricsF>
#include <QQuickItem>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <functional>
#include <QSignalSpy>
#include <QTest>

#include "design/TextScale.h"
#include "meetingpage/MeetingPageTypes.h"
#include "meetingpage/page/MeetingPageModel.h"
#include "meetingpage/playback/WordLayout.h"
#include "meetingpage/playback/WordTokens.h"
#include "meetingpage/transcript/LineFocus.h"
#include "platform/UserDefaults.h"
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

    explicit TranscriptPage(bool voices = true)
        : TranscriptPage([voices](PageFixture& f) { return transcriptMeeting(f, voices).id; }) {}
    // The meeting `meeting` writes and names.
    explicit TranscriptPage(const std::function<QString(PageFixture&)>& meeting) {
        id = meeting(f);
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
    // The shown flow that holds the word `id`, and the word's centre in the window.
    QQuickItem* flowOf(const QString& id) const {
        for (const char* name : {"turnFlow", "rowFlow"})
            for (QQuickItem* flow : stage->itemsNamed(QString::fromLatin1(name)))
                if (flow->isVisible() && !wordRect(flow, id).isEmpty())
                    return flow;
        return nullptr;
    }
    static QRectF wordRect(QQuickItem* flow, const QString& id) {
        QRectF rect;
        QMetaObject::invokeMethod(flow, "wordRect", Q_RETURN_ARG(QRectF, rect), Q_ARG(QString, id));
        return rect;
    }
    QPoint wordPoint(const QString& id) const {
        QQuickItem* flow = flowOf(id);
        return flow ? flow->mapToScene(wordRect(flow, id).center()).toPoint() : QPoint(-1, -1);
    }
    void clickWord(const QString& id) {
        QTest::mouseClick(stage->window(), Qt::LeftButton, Qt::NoModifier, wordPoint(id));
        settle();
    }
    // The shown tint of a flow named `tint` ("currentTint", "hoverTint"), null when none.
    QQuickItem* tint(QQuickItem* flow, const QString& name) const {
        for (QQuickItem* c : flow->childItems())
            if (c->objectName() == name && c->isVisible())
                return c;
        return nullptr;
    }
    // The tint `name` lies under the word `id`, reaching 2 beyond it left and right and 1
    // above and below.
    bool tints(const QString& name, const QString& id) const {
        QQuickItem* flow = flowOf(id);
        QQuickItem* t = flow ? tint(flow, name) : nullptr;
        return t && QRectF(t->position(), t->size()) == wordRect(flow, id).adjusted(-2, -1, 2, 1);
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
        QVERIFY(!p.item("headingNote"));  // a playable recording has no note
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

    // A long turn's words flow across its rows as one text's: the rows' lines, one after
    // the other, are the lines its words make wrapped whole at the rows' width, so no row
    // but the last ends on a short line.
    void aLongTurnsWordsFlowAcrossItsRows() {
        QList<TranscriptLine> lines;
        TranscriptPage p([&lines](PageFixture& f) {
            SavedMeeting m = f.base(5, 20);
            m.recording = SavedMeeting::Recording::kept;
            m.recordingSeconds = 5;
            for (int i = 1; i <= 160; ++i)
                m.transcript.append(timedLine(m, i, QStringLiteral("오늘은 %1번째 이야기를 이어서 해 볼게요").arg(i), i * 20,
                                              {}, QStringLiteral("화자 1")));
            lines = m.transcript;
            f.putWritten(m);
            Wav::write(f.path(m.id + QStringLiteral(".caf")), std::vector<float>(size_t(5 * 16000), 0.0f));
            return m.id;
        });
        p.stage->window()->resize(900, 8000);
        p.stage->root()->setHeight(8000);
        QVERIFY2(p.ready(), qPrintable(p.errors()));
        QVERIFY(waitUntil([&] { return p.model.complete(); }));
        p.settle();
        QList<QQuickItem*> flows;
        for (QQuickItem* flow : p.stage->itemsNamed("turnFlow"))
            if (flow->isVisible())
                flows.append(flow);
        std::sort(flows.begin(), flows.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
        });
        QVERIFY2(flows.size() >= 2, qPrintable(QString::number(flows.size())));
        QStringList shown;
        for (QQuickItem* flow : std::as_const(flows))
            for (const QVariant& row : flow->property("rows").toList())
                shown.append(row.toMap().value("text").toString());

        // The turn's words wrapped whole, as one flow would wrap them.
        QVariantList values;
        for (const TranscriptLine& l : std::as_const(lines))
            values.append(WordTokens::value(l));
        const QList<WordTokens::Token> words = WordLayout::words(values, nullptr, nullptr);
        const QFont font = flows.first()->property("font").value<QFont>();
        QList<QSizeF> sizes;
        for (const WordTokens::Token& w : words)
            sizes.append(WordLayout::measure(w.text, font));
        QStringList whole;
        for (const WordLayout::Row& row :
             WordLayout::arrange(sizes, flows.first()->width(), QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')))) {
            QStringList texts;
            for (int i : row.items)
                texts.append(words.at(i).text);
            whole.append(texts.join(QLatin1Char(' ')));
        }
        QCOMPARE(shown, whole);
    }

    // A long turn played, then cut into rows again at another text size (Ctrl+=, Ctrl+0)
    // and another width: the flows are handed other pieces of its lines, and whatever each
    // tells of the word being heard, at every step, is that word or none; once the rows are
    // in, the flow that now holds the word tints it.
    void aPlayedLongTurnReflows() {
        TranscriptPage p(std::function<QString(PageFixture&)>([](PageFixture& f) {
            SavedMeeting m = f.base(5, 20);
            m.recording = SavedMeeting::Recording::kept;
            m.recordingSeconds = 5;
            for (int i = 1; i <= 160; ++i)
                m.transcript.append(timedLine(m, i, QStringLiteral("오늘은 %1번째 이야기를 이어서 해 볼게요").arg(i), i * 30,
                                              {i * 30, i * 30 + 5, i * 30 + 10, i * 30 + 15, i * 30 + 20, i * 30 + 25},
                                              QStringLiteral("화자 1")));
            f.putWritten(m);
            Wav::write(f.path(m.id + QStringLiteral(".caf")), std::vector<float>(size_t(5 * 16000), 0.0f));
            return m.id;
        }));
        UserDefaults defaults(p.f.path(QStringLiteral("defaults.json")));
        TextScale* textScale = TextScale::create(nullptr, nullptr);
        textScale->follow(&defaults);
        const auto unfollow = qScopeGuard([textScale] { textScale->follow(nullptr); });
        p.stage->window()->resize(900, 8000);
        p.stage->root()->setHeight(8000);
        QVERIFY2(p.ready(), qPrintable(p.errors()));
        QVERIFY(waitUntil([&] { return p.model.complete(); }));
        p.settle();
        auto flows = [&] {
            QList<QQuickItem*> out;
            for (QQuickItem* flow : p.stage->itemsNamed("turnFlow"))
                if (flow->isVisible())
                    out.append(flow);
            std::sort(out.begin(), out.end(), [](QQuickItem* a, QQuickItem* b) {
                return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
            });
            return out;
        };
        QVERIFY2(flows().size() >= 2, qPrintable(QString::number(flows().size())));
        // A word amid the second row's.
        const QList<WordTokens::Token> second = WordLayout::words(flows().at(1)->property("lines").toList(), nullptr, nullptr);
        const QString word = second.at(second.size() / 2).id;
        p.clickWord(word);
        QVERIFY(waitUntil([&] { return p.tints("currentTint", word); }));

        // What each flow tells, at each change of its heard word.
        QStringList told;
        QSet<QQuickItem*> heard;
        // What listens to the flows goes before the page does.
        QObject listening;
        auto listen = [&] {
            for (QQuickItem* flow : p.stage->itemsNamed("turnFlow")) {
                if (heard.contains(flow))
                    continue;
                heard.insert(flow);
                QObject::connect(flow, &QObject::destroyed, &listening, [&heard, flow] { heard.remove(flow); });
                QObject::connect(qobject_cast<WordLayout*>(flow), &WordLayout::currentChanged, &listening,
                                 [&told, flow] { told.append(flow->property("current").toString()); });
            }
        };
        // The one flow holding the word tints it, and no other flow tints any.
        auto shown = [&] {
            int tinted = 0;
            for (QQuickItem* flow : flows())
                tinted += p.tint(flow, "currentTint") ? 1 : 0;
            return tinted == 1 && p.tints("currentTint", word);
        };
        const QList<std::pair<QString, std::function<void()>>> steps{
            {"larger", [&] { defaults.set(TextScale::key, TextScale::larger(1.0)); }},
            {"larger again", [&] { defaults.set(TextScale::key, TextScale::larger(TextScale::larger(1.0))); }},
            {"back to 100%", [&] { defaults.set(TextScale::key, 1.0); }},
            {"narrower", [&] { p.stage->root()->setWidth(640); }},
            {"wider", [&] { p.stage->root()->setWidth(1100); }},
        };
        for (const auto& [name, step] : steps) {
            listen();
            told.clear();
            const QList<QVariant> before = [&] {
                QList<QVariant> out;
                for (QQuickItem* flow : flows())
                    out.append(flow->property("lines"));
                return out;
            }();
            step();
            QVERIFY2(waitUntil([&] {
                         QList<QVariant> now;
                         for (QQuickItem* flow : flows())
                             now.append(flow->property("lines"));
                         return p.model.complete() && now != before;
                     }),
                     qPrintable(name));
            p.settle();
            listen();
            QVERIFY2(waitUntil(shown), qPrintable(name));
            told.removeAll(QString());
            told.removeAll(word);
            QVERIFY2(told.isEmpty(), qPrintable(name + ": " + told.join(", ")));
        }
    }

    void aClickOnAWordPlaysFromIt() {
        TranscriptPage p;
        QVERIFY2(p.ready(), qPrintable(p.errors()));
        // A turn's lines flow as one text, one plain text per row.
        QQuickItem* flow = p.flowOf("e0:2#1");
        QVERIFY(flow);
        QVERIFY(flow == p.flowOf("e0:1#0"));
        QStringList rows;
        for (QQuickItem* row : p.stage->itemsNamed("flowRow", flow))
            rows.append(row->property("text").toString());
        QCOMPARE(rows.join(' '), QString("안녕하세요 오늘은 검색 품질을 볼게요 지표는 주간으로 봐요"));
        QVERIFY(!p.tint(flow, "currentTint"));

        p.clickWord("e0:2#1");
        QCOMPARE(p.player.meetingID(), p.id);
        QVERIFY(waitUntil([&] { return p.player.loaded(); }));
        QCOMPARE(p.player.positionMs(), 3500);
        // The watch follows: the heard word is tinted, and only it.
        QVERIFY(waitUntil([&] { return p.tints("currentTint", "e0:2#1"); }));
        QCOMPARE(flow->property("current").toString(), QString("e0:2#1"));
        QVERIFY(alphaIs(p.tint(flow, "currentTint")->property("color").value<QColor>(), 0.16));
        QVERIFY(p.item("capsulePlayer"));
        // A press on one word and a release on another plays nothing.
        const qint64 at = p.player.positionMs();
        QTest::mousePress(p.stage->window(), Qt::LeftButton, Qt::NoModifier, p.wordPoint("e0:1#0"));
        QTest::mouseRelease(p.stage->window(), Qt::LeftButton, Qt::NoModifier, p.wordPoint("e0:1#2"));
        p.settle();
        QCOMPARE(p.player.positionMs(), at);
    }

    void hoverShowsTheWordsTime() {
        TranscriptPage p;
        QVERIFY2(p.ready(), qPrintable(p.errors()));
        QQuickItem* flow = p.flowOf("e0:3#0");
        QTest::mouseMove(p.stage->window(), p.wordPoint("e0:3#0"));
        p.settle();
        QCOMPARE(flow->property("hover").toString(), QString("e0:3#0"));
        QVERIFY(p.tints("hoverTint", "e0:3#0"));
        QVERIFY(alphaIs(p.tint(flow, "hoverTint")->property("color").value<QColor>(), 0.07));
        // The chip stands 3 above the word, over its neighbours.
        QQuickItem* chip = p.item("wordChip", flow);
        QVERIFY(chip);
        bool shows = false;
        for (QQuickItem* i : QuickStage::treeBelow(chip))
            shows = shows || (i->isVisible() && i->property("text").toString() == QString("▶ 3:07"));
        QVERIFY(shows);
        const QRectF word = TranscriptPage::wordRect(flow, "e0:3#0");
        const QPointF chipBottom = chip->mapToItem(flow, QPointF(0, chip->height()));
        QCOMPARE(chipBottom, QPointF(word.x() - 2, word.y() - 3));
        // The gap between two words is no word; leaving the flow clears the hover.
        const QRectF next = TranscriptPage::wordRect(flow, "e0:3#1");
        QTest::mouseMove(p.stage->window(), flow->mapToScene(QPointF((word.right() + next.left()) / 2, word.center().y())).toPoint());
        p.settle();
        QCOMPARE(flow->property("hover").toString(), QString());
        QVERIFY(!p.item("wordChip", flow));
        QTest::mouseMove(p.stage->window(), p.wordPoint("e0:3#1"));
        p.settle();
        QCOMPARE(flow->property("hover").toString(), QString("e0:3#1"));
        QTest::mouseMove(p.stage->window(), QPoint(2, 2));
        p.settle();
        QCOMPARE(flow->property("hover").toString(), QString());
    }

    void aDimmedFlowIgnoresClicks() {
        TranscriptPage p;
        QVERIFY2(p.ready(), qPrintable(p.errors()));
        p.model.setRunning(true);
        p.settle();
        QQuickItem* flow = p.item("turnFlow", p.item("turn e0:1"));
        QCOMPARE(flow->opacity(), 0.4);
        p.clickWord("e0:1#1");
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
