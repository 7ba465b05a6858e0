// The decisions under the transcript views: the word layout's rows and size, the word
// flow's tokens and times, the capsule's labels and seek arithmetic, the section's note, the
// turn tint, the grouped-pieces memo and the word watch's index.
#include <QFontMetricsF>
#include <QSignalSpy>
#include <QTest>

#include "archive/store/RecordingState.h"
#include "meetingpage/playback/CapsuleRules.h"
#include "meetingpage/playback/CurrentWordWatch.h"
#include "meetingpage/playback/RecordingPlayer.h"
#include "meetingpage/playback/WordLayout.h"
#include "meetingpage/playback/WordTokens.h"
#include "design/ScaledFont.h"
#include "meetingpage/transcript/PiecesMemo.h"
#include "meetingpage/transcript/PlaybackFocus.h"
#include "meetingpage/transcript/TranscriptText.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

using Sizes = QList<QSizeF>;
using Rows = QList<QList<int>>;

// Keeps just the item indexes of each row, so the row tests compare which words share a row and
// leave geometry to the size and place tests.
Rows rowItems(const QList<WordLayout::Row>& rows) {
    Rows out;
    for (const auto& r : rows)
        out.append(r.items);
    return out;
}

// The timed words all read "w" and last 100 ms. Their text does not matter to the token tests,
// because a token's text is cut from the line's text and only its time comes from these words.
TranscriptLine textLine(const QString& key, const QString& text, std::optional<qint64> audioAt = std::nullopt,
                    QList<qint64> starts = {}, std::optional<QString> voice = std::nullopt) {
    TranscriptLine l;
    l.key = key;
    l.at = QDateTime::fromSecsSinceEpoch(1'700'000'000 + (audioAt ? *audioAt / 1000 : 0), Qt::UTC);
    l.text = text;
    l.audioAt = audioAt;
    l.voice = voice;
    // Without starts the word list stays unset instead of becoming an empty list, which gives the
    // tests a line that has an audio offset and no timed words.
    if (!starts.isEmpty()) {
        QList<SpokenWord> words;
        for (qint64 s : starts)
            words.append(SpokenWord{QStringLiteral("w"), s, s + 100});
        l.words = words;
    }
    return l;
}

}  // namespace

// Lets an optional time travel inside a QVariant, which the list column of tokens_data relies on.
// The macro has to stand at global scope, ahead of the first use in the class.
Q_DECLARE_METATYPE(std::optional<qint64>)

class TranscriptViewRulesTest : public QObject {
    Q_OBJECT
private slots:
    void wordLayoutRows_data() {
        QTest::addColumn<Sizes>("sizes");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<Rows>("rows");
        const QSizeF w30(30, 18);
        // Two words of 30 with a gap of 4 need exactly 64, so a row is full at equality and not
        // before it. The third word would need 98 and wraps.
        QTest::newRow("exact fit stays on the row") << Sizes{w30, w30, w30} << qreal(64) << Rows{{0, 1}, {2}};
        QTest::newRow("one short of fitting wraps") << Sizes{w30, w30} << qreal(63.9) << Rows{{0}, {1}};
        // A word wider than the row is neither dropped nor split. It gets a row to itself, and the
        // next word starts afresh below it even though it is narrow.
        QTest::newRow("too wide a word sits alone") << Sizes{w30, QSizeF(200, 18), w30} << qreal(100)
                                                   << Rows{{0}, {1}, {2}};
        // Wrapping before an oversized word must not leave an empty row above it when it comes
        // first.
        QTest::newRow("too wide first word") << Sizes{QSizeF(200, 18), w30} << qreal(100) << Rows{{0}, {1}};
        // No words still give one row with nothing in it, not an empty list of rows, so code that
        // reads the first row has one to read.
        QTest::newRow("no children") << Sizes{} << qreal(100) << Rows{{}};
        // An infinite width is how a flow is measured without a limit; no sum of widths exceeds
        // it, so nothing wraps.
        QTest::newRow("infinite width") << Sizes{w30, w30, w30} << std::numeric_limits<qreal>::infinity()
                                        << Rows{{0, 1, 2}};
    }
    void wordLayoutRows() {
        QFETCH(Sizes, sizes);
        QFETCH(qreal, width);
        QFETCH(Rows, rows);
        QCOMPARE(rowItems(WordLayout::arrange(sizes, width, 4)), rows);
    }

    void wordLayoutSize_data() {
        QTest::addColumn<Sizes>("sizes");
        QTest::addColumn<std::optional<qreal>>("proposal");
        QTest::addColumn<QSizeF>("size");
        // At width 64 the rows are {0, 1} and {2}. The first is as high as its tallest word, 22,
        // then comes the gap of 3.5 and the second row of 18, in total 43.5. The width reported is
        // the proposed one.
        QTest::newRow("rows and gaps, tallest item per row")
            << Sizes{QSizeF(30, 18), QSizeF(30, 22), QSizeF(30, 18)} << std::optional<qreal>(64) << QSizeF(64, 22 + 3.5 + 18);
        // The proposed 64 is kept although the word takes just 30, and the row gap is counted
        // between rows, not after the last one.
        QTest::newRow("one row has no gap") << Sizes{QSizeF(30, 18)} << std::optional<qreal>(64) << QSizeF(64, 18);
        // Without a proposal the flow is as wide as its widest row: 30 + 4 + 20 = 54.
        QTest::newRow("no proposal: widest row") << Sizes{QSizeF(30, 18), QSizeF(20, 18)} << std::optional<qreal>()
                                                  << QSizeF(54, 18);
        // An empty flow keeps the width it was offered but takes no height, even though arrange
        // gives it one empty row.
        QTest::newRow("no children, proposed") << Sizes{} << std::optional<qreal>(80) << QSizeF(80, 0);
        QTest::newRow("no children, no proposal") << Sizes{} << std::optional<qreal>() << QSizeF(0, 0);
    }
    void wordLayoutSize() {
        QFETCH(Sizes, sizes);
        QFETCH(std::optional<qreal>, proposal);
        QFETCH(QSizeF, size);
        QCOMPARE(WordLayout::fit(sizes, proposal, 4, 3.5), size);
    }

    void wordPlaces() {
        // Rows top-aligned 3.5 apart, words 4 apart at their measured sizes.
        const Sizes sizes{QSizeF(30, 18), QSizeF(30, 22), QSizeF(30, 18)};
        const QList<QRectF> rects = WordLayout::place(WordLayout::arrange(sizes, 64, 4), sizes, 4, 3.5);
        // The second word starts at 30 + 4 = 34. The second row starts at 22 + 3.5 = 25.5, below
        // the tallest word of the first row and not below the word directly above it.
        QCOMPARE(rects, (QList<QRectF>{QRectF(0, 0, 30, 18), QRectF(34, 0, 30, 22), QRectF(0, 25.5, 30, 18)}));
    }

    void wordHit_data() {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<int>("word");
        QTest::newRow("inside the first word") << QPointF(5, 5) << 0;
        QTest::newRow("its top-left corner") << QPointF(0, 0) << 0;
        // A rectangle includes its left and top edges but not its right and bottom ones, so x = 30
        // already belongs to the gap after a word that is 30 wide.
        QTest::newRow("its right edge is the gap") << QPointF(30, 5) << -1;
        QTest::newRow("the gap between words") << QPointF(32, 5) << -1;
        // At y = 20 the second word is hit because it is 22 high. The first word, 18 high in the
        // same row, is missed at that height, as the next row of the table shows: the word's own
        // rectangle counts, not the row's.
        QTest::newRow("the second word") << QPointF(34, 20) << 1;
        QTest::newRow("below a short word in a tall row") << QPointF(5, 20) << -1;
        QTest::newRow("the gap between rows") << QPointF(5, 24) << -1;
        QTest::newRow("the second row") << QPointF(29, 30) << 2;
        QTest::newRow("past the row's end") << QPointF(40, 30) << -1;
        QTest::newRow("above the flow") << QPointF(5, -1) << -1;
    }
    void wordHit() {
        QFETCH(QPointF, point);
        QFETCH(int, word);
        // The same rectangles that wordPlaces expects from the layout, written out so that hit
        // testing is checked apart from placing.
        const QList<QRectF> rects{QRectF(0, 0, 30, 18), QRectF(34, 0, 30, 22), QRectF(0, 25.5, 30, 18)};
        QCOMPARE(WordLayout::hit(rects, point), word);
    }

    void flowWordsFromThePageValues() {
        const QVariantList lines{WordTokens::value(textLine("a", "one two", 100, {100, 300})),
                                 WordTokens::value(textLine("b", "")), WordTokens::value(textLine("c", "three"))};
        QStringList keys;
        QList<int> counts;
        // The words come back as one flat list, with keys and counts side by side to map it back
        // to lines. The empty line b keeps its entry with a count of 0, so the first word of c is
        // found at 2 + 0 = 2.
        const auto words = WordLayout::words(lines, &keys, &counts);
        QCOMPARE(keys, (QStringList{"a", "b", "c"}));
        QCOMPARE(counts, (QList<int>{2, 0, 1}));
        // Word numbers restart at 0 in each line. The word of c has no time at all because its
        // line has neither timed words nor an offset.
        QCOMPARE(words, (QList<WordTokens::Token>{{"a#0", "one", 100}, {"a#1", "two", 300}, {"c#0", "three", std::nullopt}}));
    }

    // A row drawn as one text puts each word where the layout places it: a word's width is
    // its advance, and a space's advance is the gap.
    void aRowOfWordsIsItsWordsSpaced() {
        const QFont font = ScaledFont::make({14.5, QFont::Normal, ScaledFont::Default, false}, 1.2);
        // Korean and Latin words with punctuation are mixed, since the sum must also hold where
        // the script changes from one word to the next.
        const QStringList words{"배포는", "API", "업데이트를", "확인하고,", "것", "Hello."};
        const qreal space = QFontMetricsF(font).horizontalAdvance(QLatin1Char(' '));
        // The loop adds a space after each word, but n words have n - 1 gaps between them.
        // Starting one space below zero takes the extra one off again.
        qreal sum = -space;
        for (const QString& w : words)
            sum += WordLayout::measure(w, font).width() + space;
        QCOMPARE(WordLayout::measure(words.join(' '), font).width(), sum);
        const QSizeF one = WordLayout::measure("네", font);
        QVERIFY(one.height() > 0);
        // A line break inside a word makes it two lines high.
        QCOMPARE(WordLayout::measure("네\n네", font), QSizeF(one.width(), 2 * one.height()));
    }

    // The flow follows the heard word through its own lines' foci only, and draws its rows.
    void flowFollowsItsLines() {
        PlaybackFocus focus;
        WordLayout flow;
        flow.setFont(ScaledFont::make({14.5, QFont::Normal, ScaledFont::Default, false}, 1.0));
        // Wide enough to keep all words on one row, so the first checks don't depend on the font
        // that is installed.
        flow.setWidth(10000);
        flow.setHeard(&focus);
        flow.setLines({WordTokens::value(textLine("a", "one two", 100, {100, 300})),
                       WordTokens::value(textLine("b", "three four five", 500))});
        QCOMPARE(flow.rows().size(), 1);
        QCOMPARE(flow.rows().first().toMap().value("text").toString(), QString("one two three four five"));
        QCOMPARE(flow.current(), QString());
        // The spy is attached after the lines are set, so it counts the moves of the heard word
        // and not the setup.
        QSignalSpy moved(&flow, &WordLayout::currentChanged);
        focus.set(CurrentWord{"b", 1});
        QCOMPARE(flow.current(), QString("b#1"));
        QCOMPARE(flow.currentRect(), flow.wordRect("b#1"));
        // Asks for the word at the centre of the current rectangle, which ties drawing and hit
        // testing to the same geometry.
        QCOMPARE(flow.wordAt(flow.currentRect().center().x(), flow.currentRect().center().y()), QString("b#1"));
        focus.set(CurrentWord{"b", 7});  // past the last word: the last
        QCOMPARE(flow.current(), QString("b#2"));
        focus.set(CurrentWord{"b", -1});  // current by its offset alone
        QCOMPARE(flow.current(), QString());
        focus.set(CurrentWord{"a", 0});
        QCOMPARE(flow.current(), QString("a#0"));
        // The four changes are to b#1, to b#2, to nothing for the word of -1, and to a#0. Each
        // differs from the one before, so each is told once.
        QCOMPARE(moved.count(), 4);
        focus.set(CurrentWord{"z", 0});  // another flow's line
        QCOMPARE(flow.current(), QString());
        QCOMPARE(moved.count(), 5);
        // The heard word moves from one foreign line to another. The flow had no current word and
        // still has none, so it must stay quiet; otherwise each flow on the page would react to
        // each word played.
        focus.set(CurrentWord{"y", 1});
        QCOMPARE(moved.count(), 5);
        // A narrower width wraps: every word keeps its rectangle inside the rows.
        flow.setWidth(80);
        QVERIFY(flow.rows().size() > 1);
        QStringList texts;
        for (const QVariant& row : flow.rows())
            texts.append(row.toMap().value("text").toString());
        // Joining the wrapped rows with spaces must give the whole text back, so wrapping neither
        // loses, repeats nor reorders a word.
        QCOMPARE(texts.join(' '), QString("one two three four five"));
        QCOMPARE(flow.wordMs("a#1"), QVariant(qint64(300)));
        // Line b has an offset but no timed words, so its words all answer with the line's offset
        // of 500. An id that no line of the flow holds gives an invalid value instead of 0, which
        // would be a real position.
        QCOMPARE(flow.wordMs("b#2"), QVariant(qint64(500)));
        QVERIFY(!flow.wordMs("c#0").isValid());
    }

    // A flow handed other lines while a word of them is heard (a long turn's rows cut anew at
    // another text size or width): the word is looked for among the new words before the flow
    // tells it, so what it tells, at every step, is the word heard or none, never the word
    // that took the old place nor one past the new words' end.
    void theHeardWordIsFoundAgainInNewLines_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("current");
        // The flow drops the first two words, so a#5 moves from place 5 to place 3. Its id is
        // unchanged because ids count within the whole line.
        QTest::newRow("moved within the flow") << 2 << 8 << "a#5";
        // With words 1 to 6 shown, place 5 now holds a#6. A flow that kept the old place instead
        // of looking for the id would announce the wrong word.
        QTest::newRow("another word in its old place") << 1 << 7 << "a#5";
        // Words 0 to 3 remain, so the old place 5 lies beyond the end. The flow must report no
        // word instead of settling on its last one.
        QTest::newRow("gone to the row below, fewer words") << 0 << 4 << "";
        QTest::newRow("gone to the row above, fewer words") << 6 << 8 << "";
    }
    void theHeardWordIsFoundAgainInNewLines() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, current);
        // The line is cut into words once, and every piece is then taken from this full list by a
        // range whose end is not included. That is what keeps ids and times the same whichever
        // piece is shown.
        const QList<WordTokens::Token> all =
            WordTokens::tokens(textLine("a", "w0 w1 w2 w3 w4 w5 w6 w7", 0, {0, 100, 200, 300, 400, 500, 600, 700}));
        PlaybackFocus focus;
        WordLayout flow;
        flow.setFont(ScaledFont::make({14.5, QFont::Normal, ScaledFont::Default, false}, 1.0));
        flow.setWidth(10000);
        flow.setHeard(&focus);
        flow.setLines({WordTokens::piece("a", all, 0, 8)});
        focus.set(CurrentWord{"a", 5});
        QCOMPARE(flow.current(), QString("a#5"));
        QStringList told;
        // Reads the current word at the moment of each signal, not just at the end, so a wrong
        // value that is corrected a step later is still caught.
        connect(&flow, &WordLayout::currentChanged, this, [&] { told.append(flow.current()); });
        flow.setLines({WordTokens::piece("a", all, from, to)});
        QCOMPARE(flow.current(), current);
        QCOMPARE(flow.currentRect(), flow.wordRect(current));
        for (const QString& t : std::as_const(told))
            QVERIFY2(t.isEmpty() || t == "a#5", qPrintable(t));
        // The handler writes to a local list that is destroyed before the flow, being declared
        // after it. Cutting the connection keeps a late signal from reaching a list that is gone.
        disconnect(&flow, nullptr, this, nullptr);
    }

    // A flow may show a piece of a very long line, the rest in the rows below: its words keep
    // their ids and times in the whole line, and the heard word shows in the flow whose piece
    // holds it (past the line's last word: the last, in the last piece only).
    void aFlowShowsAPieceOfALine_data() {
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("front");
        QTest::addColumn<QString>("back");
        QTest::newRow("in the front piece") << 1 << "a#1" << "";
        QTest::newRow("in the back piece") << 4 << "" << "a#4";
        // Word 9 lies beyond the six words of the line. Only the piece that holds the line's end
        // may fall back to the last word, a#5; if the front piece did so too, two words would
        // light up at once.
        QTest::newRow("past the last word") << 9 << "" << "a#5";
        QTest::newRow("by its offset alone") << -1 << "" << "";
    }

    void aFlowShowsAPieceOfALine() {
        QFETCH(int, word);
        QFETCH(QString, front);
        QFETCH(QString, back);
        const TranscriptLine line = textLine("a", "zero one two three four five", 100, {100, 200, 300, 400, 500, 600});
        const QList<WordTokens::Token> all = WordTokens::tokens(line);
        PlaybackFocus focus;
        // Both flows listen to the same focus, as neighbouring rows of one long line do, so each
        // has to decide for itself whether the heard word is its own.
        WordLayout flows[2];
        const int cut = 3;
        for (int i = 0; i < 2; ++i) {
            flows[i].setFont(ScaledFont::make({14.5, QFont::Normal, ScaledFont::Default, false}, 1.0));
            flows[i].setWidth(10000);
            flows[i].setHeard(&focus);
            // The front flow takes words 0 to 2 and the back flow 3 to 5. The end of a range is
            // not included, so the cut at 3 belongs to the back piece.
            flows[i].setLines({WordTokens::piece("a", all, i == 0 ? 0 : cut, i == 0 ? cut : int(all.size()))});
        }
        QCOMPARE(flows[0].rows().first().toMap().value("text").toString(), QString("zero one two"));
        QCOMPARE(flows[1].rows().first().toMap().value("text").toString(), QString("three four five"));
        // The two pieces put together equal the full token list, ids and times included, so the
        // cut neither drops nor doubles a word and does not renumber the back piece.
        QCOMPARE(WordTokens::tokens(flows[0].lines().first().toMap()) + WordTokens::tokens(flows[1].lines().first().toMap()), all);
        QCOMPARE(flows[1].wordMs("a#4"), QVariant(qint64(500)));
        // The front piece does not hold a#4 and answers with an empty rectangle, not with one of
        // its own words.
        QVERIFY(flows[0].wordRect("a#4").isEmpty());
        focus.set(CurrentWord{"a", word});
        QCOMPARE(flows[0].current(), front);
        QCOMPARE(flows[1].current(), back);
    }

    void tokens_data() {
        QTest::addColumn<TranscriptLine>("line");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<std::optional<qint64>>>("times");
        using T = QList<std::optional<qint64>>;
        // Two starts for four tokens: the third and fourth reuse 200, the last known start. The
        // line's own offset of 5000 is not used once timed words exist.
        QTest::newRow("more tokens than words take the last start")
            << textLine("e2:41", "a b c d", 5000, {100, 200}) << QStringList{"a", "b", "c", "d"} << T{100, 200, 200, 200};
        QTest::newRow("more words than tokens are dropped")
            << textLine("k", "a b", 5000, {100, 200, 300}) << QStringList{"a", "b"} << T{100, 200};
        // Without timed words, each token falls back to the line's offset, so a click on any of
        // them plays from the start of the line.
        QTest::newRow("audio offset only") << textLine("k", "a b", 5000) << QStringList{"a", "b"} << T{5000, 5000};
        QTest::newRow("neither") << textLine("k", "a b") << QStringList{"a", "b"} << T{std::nullopt, std::nullopt};
        // Leading, doubled and trailing spaces make no empty tokens. The tab and the no-break
        // space are not cut at, so "b", "c" and "d" stay one token.
        QTest::newRow("only plain spaces cut") << textLine("k", " a  b\tc\u00A0d ") << QStringList{"a", "b\tc\u00A0d"}
                                               << T{std::nullopt, std::nullopt};
        // Tokens come from the text, so an empty text gives none even though a start is known.
        QTest::newRow("empty text") << textLine("k", "", 5000, {100}) << QStringList{} << T{};
    }
    void tokens() {
        QFETCH(TranscriptLine, line);
        QFETCH(QStringList, texts);
        QFETCH(QList<std::optional<qint64>>, times);
        const auto tokens = WordTokens::tokens(line);
        QStringList gotTexts;
        QList<std::optional<qint64>> gotTimes;
        for (int j = 0; j < tokens.size(); ++j) {
            // An id is the line's key, a hash sign and the token's place in the line, counted from
            // 0. The key may itself hold other signs, as "e2:41" does.
            QCOMPARE(tokens[j].id, line.key + "#" + QString::number(j));
            gotTexts.append(tokens[j].text);
            gotTimes.append(tokens[j].ms);
        }
        QCOMPARE(gotTexts, texts);
        QCOMPARE(gotTimes, times);
        // The page hands the line to a flow as a value that gives the same tokens.
        QCOMPARE(WordTokens::tokens(WordTokens::value(line)), tokens);
    }

    void currentToken_data() {
        QTest::addColumn<QVariant>("word");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("current");
        QTest::newRow("not current") << QVariant() << 5 << -1;
        QTest::newRow("in range") << QVariant(2) << 5 << 2;
        // A recording can have more timed words than the text has tokens, so an index past the end
        // is held at the last token: 7 of five tokens gives 4.
        QTest::newRow("7 on five tokens is the last") << QVariant(7) << 5 << 4;
        QTest::newRow("-1: current by offset, no word") << QVariant(-1) << 5 << -1;
        // With no tokens there is no last one to hold on to, so even word 0 gives -1.
        QTest::newRow("no tokens") << QVariant(0) << 0 << -1;
    }
    void currentToken() {
        QFETCH(QVariant, word);
        QFETCH(int, count);
        QFETCH(int, current);
        QCOMPARE(WordTokens::currentToken(word, count), current);
    }

    void rateLabel_data() {
        QTest::addColumn<float>("rate");
        QTest::addColumn<QString>("label");
        QTest::newRow("1") << 1.0f << QString("1×");
        QTest::newRow("1.5") << 1.5f << QString("1.5×");
        QTest::newRow("2") << 2.0f << QString("2×");
        // Whole rates drop the decimal, while others are rounded to one place, so 1.75 reads as
        // 1.8.
        QTest::newRow("a fraction keeps one decimal") << 1.75f << QString("1.8×");
    }
    void rateLabel() {
        QFETCH(float, rate);
        QFETCH(QString, label);
        QCOMPARE(CapsuleRules::rateLabel(rate), label);
    }

    void listenLength() {
        // Seconds are cut, not rounded: 59.9996 stays 0:59 and does not become 1:00. An unknown
        // length gives an empty label instead of 0:00.
        QCOMPARE(CapsuleRules::listenLength(59.9996), QString("0:59"));
        QCOMPARE(CapsuleRules::listenLength(760), QString("12:40"));
        QCOMPARE(CapsuleRules::listenLength(std::nullopt), QString());
    }

    void seek_data() {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("width");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<QVariant>("ms");
        QTest::newRow("left end") << 0.0 << 200.0 << qint64(760000) << QVariant(qint64(0));
        QTest::newRow("right end") << 200.0 << 200.0 << qint64(760000) << QVariant(qint64(760000));
        // 66.7 / 200 of 1000 ms is 333.5, which is cut to 333; rounding would give 334.
        QTest::newRow("middle, truncated") << 66.7 << 200.0 << qint64(1000) << QVariant(qint64(333));
        // A drag may leave the track on either side. The position is held within 0 and the
        // duration, so it never asks for a time outside the recording.
        QTest::newRow("dragged out left") << -40.0 << 200.0 << qint64(760000) << QVariant(qint64(0));
        QTest::newRow("dragged out right") << 900.0 << 200.0 << qint64(760000) << QVariant(qint64(760000));
        // Without a duration or a width there is no position to work out, so the answer is an
        // invalid value. Zero would mean a jump to the beginning.
        QTest::newRow("no duration") << 50.0 << 200.0 << qint64(0) << QVariant();
        QTest::newRow("no width") << 0.0 << 0.0 << qint64(1000) << QVariant();
    }
    void seek() {
        QFETCH(double, x);
        QFETCH(double, width);
        QFETCH(qint64, duration);
        QFETCH(QVariant, ms);
        const QVariant got = CapsuleRules::seekTo(x, width, duration);
        // Validity is compared first because an invalid QVariant also converts to 0 and would pass
        // for the left end.
        QCOMPARE(got.isValid(), ms.isValid());
        if (ms.isValid())
            QCOMPARE(got.toLongLong(), ms.toLongLong());
    }

    void fraction() {
        // A duration of 0 gives 0 instead of a division by zero, and a position past the end, 5000
        // of 1000, is held at 1.
        QCOMPARE(CapsuleRules::fraction(500, 0), 0.0);
        QCOMPARE(CapsuleRules::fraction(5000, 1000), 1.0);
        QCOMPARE(CapsuleRules::fraction(250, 1000), 0.25);
    }

    void face() {
        // The notice wins even though the two ids match. Without it, equal ids give the player and
        // different ones the listen button; an empty id matches no meeting and so gives listen as
        // well.
        QCOMPARE(CapsuleRules::face(true, "a", "a"), QString("notice"));
        QCOMPARE(CapsuleRules::face(false, "a", "a"), QString("player"));
        QCOMPARE(CapsuleRules::face(false, "b", "a"), QString("listen"));
        QCOMPARE(CapsuleRules::face(false, "", "a"), QString("listen"));
    }

    void recordingNote() {
        const RecordingState none{RecordingState::Kind::none, {}};
        const RecordingState deleted{RecordingState::Kind::deleted, {}};
        const RecordingState available{RecordingState::Kind::available, {"a.m4a"}};
        QCOMPARE(TranscriptText::recordingNote(false, none), QString("녹음하지 않은 회의예요"));
        QCOMPARE(TranscriptText::recordingNote(false, deleted), QString("녹음을 지웠어요"));
        QCOMPARE(TranscriptText::recordingNote(false, available), QString());
        // No state means that the recording has not been checked yet. The note then stays empty,
        // because claiming that nothing was recorded could turn out wrong a moment later.
        QCOMPARE(TranscriptText::recordingNote(false, std::nullopt), QString());
        QCOMPARE(TranscriptText::recordingNote(true, none), QString());
    }

    // Why something was not heard stands beside the heading of a saved meeting together with
    // the recording note: a meeting whose key stopped working half-way says why, recorded
    // or not.
    void headingNote_data() {
        QTest::addColumn<bool>("live");
        QTest::addColumn<int>("sound");  // -1 no state, else RecordingState::Kind
        QTest::addColumn<QString>("reason");  // "-" for none
        QTest::addColumn<QString>("note");
        const int none = int(RecordingState::Kind::none), deleted = int(RecordingState::Kind::deleted),
                  available = int(RecordingState::Kind::available);
        // The reason comes first and the recording note second, joined by a middle dot. With just
        // one of them present, as in the rows below, the dot is left out.
        QTest::newRow("key gone half-way, not recorded")
            << false << none << "AI 키를 저장해 주세요" << "AI 키를 저장해 주세요 · 녹음하지 않은 회의예요";
        QTest::newRow("sound lost, recording deleted") << false << deleted << "디스크 공간이 부족해 일부가 녹음되지 않았어요"
                                                       << "디스크 공간이 부족해 일부가 녹음되지 않았어요 · 녹음을 지웠어요";
        QTest::newRow("sound lost beside a recording")
            << false << available << "디스크 공간이 부족해 일부가 녹음되지 않았어요" << "디스크 공간이 부족해 일부가 녹음되지 않았어요";
        QTest::newRow("before the check") << false << -1 << "이번 달 AI 사용량을 다 썼어요" << "이번 달 AI 사용량을 다 썼어요";
        QTest::newRow("recording alone") << false << available << "-" << "";
        QTest::newRow("not recorded, nothing lost") << false << none << "-" << "녹음하지 않은 회의예요";
        // An empty reason counts as no reason, so the note does not begin with a stray dot.
        QTest::newRow("empty reason") << false << none << "" << "녹음하지 않은 회의예요";
        QTest::newRow("live page") << true << none << "AI 키를 저장해 주세요" << "";
    }
    void headingNote() {
        QFETCH(bool, live);
        QFETCH(int, sound);
        QFETCH(QString, reason);
        QFETCH(QString, note);
        std::optional<RecordingState> state;
        // The table holds the kind as a plain number, since -1 has to stand for a state that is
        // not there. Only values from 0 up are turned back into a kind.
        if (sound >= 0)
            state = RecordingState{RecordingState::Kind(sound), {}};
        // The dash marks a missing reason, which leaves the empty string free to be a case of its
        // own.
        const std::optional<QString> why = reason == "-" ? std::nullopt : std::optional<QString>(reason);
        QCOMPARE(TranscriptText::headingNote(live, state, why), note);
    }

    void tint() {
        // Two causes add 0.03 each: the first flag alone, and the second and third flags together.
        // So all three give 0.06, while the second without the third gives nothing.
        QCOMPARE(TranscriptText::tint(false, true, false), 0.0);
        QCOMPARE(TranscriptText::tint(false, true, true), 0.03);
        QCOMPARE(TranscriptText::tint(true, true, true), 0.06);
        QCOMPARE(TranscriptText::tint(true, false, true), 0.03);
        QCOMPARE(TranscriptText::tint(true, true, false), 0.03);
    }

    void unheardLabelIsALength_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("label");
        QTest::newRow("seconds") << qint64(3400) << "받아쓰지 못한 부분 · 3초";
        QTest::newRow("minute and seconds") << qint64(61250) << "받아쓰지 못한 부분 · 1분 1초";
        QTest::newRow("whole minutes") << qint64(120000) << "받아쓰지 못한 부분 · 2분";
        // 3723 seconds are 3600 + 2 * 60 + 3. Parts that are zero are left out, as in the whole
        // minutes above, except that an empty span still shows 0 seconds so that the label is not
        // blank.
        QTest::newRow("hours") << qint64(3723000) << "받아쓰지 못한 부분 · 1시간 2분 3초";
        QTest::newRow("empty span") << qint64(0) << "받아쓰지 못한 부분 · 0초";
    }
    void unheardLabelIsALength() {
        QFETCH(qint64, ms);
        QFETCH(QString, label);
        // The span starts at 5000 and not at 0, so a label made from the end position instead of
        // the length would show 5 seconds too many.
        QCOMPARE(TranscriptText::unheardLabel(AudioSpan{5000, 5000 + ms}), label);
    }

    void memoRecomputesOnlyOnChange() {
        SavedMeeting m;
        m.transcript = {textLine("a", "x", 0, {}, "화자 1"), textLine("b", "y", 1000, {}, "화자 2")};
        PiecesMemo memo;
        const QList<AudioSpan> spans{AudioSpan{500, 700}};
        // The span at 500 falls between the lines at 0 and 1000, which gives a turn, the span and
        // a turn. The repeated call below has equal input and must not count as a second
        // computation.
        QCOMPARE(memo.pieces(m, spans).size(), 3);
        memo.pieces(m, spans);
        QCOMPARE(memo.computations(), 1);

        m.voices = QList<VoiceEntry>{};  // absent and empty differ
        memo.pieces(m, spans);
        QCOMPARE(memo.computations(), 2);
        memo.pieces(m, spans);
        QCOMPARE(memo.computations(), 2);

        // The spans are part of what the memo compares, so taking them away forces new pieces
        // although the meeting is unchanged.
        memo.pieces(m, {});
        QCOMPARE(memo.computations(), 3);

        m.transcript.append(textLine("c", "z", 2000, {}, "화자 1"));
        // Voices 1, 2 and 1 make three turns: the last line does not join the first, because only
        // neighbouring lines are grouped.
        QCOMPARE(memo.pieces(m, {}).size(), 3);
        QCOMPARE(memo.computations(), 4);
    }

    // The watch's index gives what the player's own scan gives, ties included.
    void watchIndexAgreesWithThePlayer() {
        const QList<TranscriptLine> lines{
            textLine("a", "one two three", 1000, {1000, 1500, 1500}, "화자 1"),
            textLine("b", "later", 1500, {}, "화자 2"),       // offset only, tying a word's start
            textLine("c", "no time"),                         // never current
            textLine("d", "same", 1500, {1500}, "화자 3"),    // ties with both
            textLine("e", "back in time", 800, {800, 900}),   // out of order
            textLine("f", "end", 4000, {4000, 4200}, "화자 1"),
        };
        // Neither a player nor a focus is needed here, since the two lookups are answered from the
        // lines alone.
        CurrentWordWatch watch(nullptr, lines, nullptr);
        // The times sit on, just before and just after the starts. 0 and 799 come before anything
        // is heard, 1500 is shared by lines a, b and d, and 99999 is long past the last word.
        for (qint64 ms : {0, 799, 800, 950, 1000, 1499, 1500, 1501, 3999, 4000, 4100, 4200, 99999}) {
            // The player's plain scan over the lines sets the expected answer, ties and
            // out-of-order lines included. If the rule for ties changes, the scan and the index
            // have to change together.
            QCOMPARE(watch.wordAt(ms), RecordingPlayer::currentWord(lines, ms));
            QCOMPARE(watch.speakerAt(ms), RecordingPlayer::speaker(lines, ms));
        }
    }
};

VELMO_TEST_CLASS(TranscriptViewRulesTest)
#include "TranscriptViewRulesTest.moc"
