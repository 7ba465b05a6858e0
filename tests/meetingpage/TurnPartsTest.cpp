// A turn's text cut into rows of a bounded length: whole lines stay together where they
// fit, a longer line is cut at a space (or at the limit), and nothing is lost or repeated.
#include <QTest>

#include "meetingpage/transcript/TurnParts.h"
#include "support/TestMain.h"

using namespace velmo;

using Part = TurnParts::Part;
using Span = TurnParts::Span;
// Lets the tables below carry a list of parts as a column through QVariant. The macro belongs at
// global scope, before the first use of the type.
Q_DECLARE_METATYPE(QList<TurnParts::Part>)

namespace {

// The token lengths of each text, in UTF-16 units, as TurnParts::tokens takes them: "ab c" gives
// {2, 1}. Skipping empty pieces means an empty text gives an empty list, so line indexes still
// match.
QList<QList<int>> lengthsOf(const QStringList& texts) {
    QList<QList<int>> out;
    for (const QString& t : texts) {
        QList<int> l;
        for (const QString& w : t.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            l.append(int(w.size()));
        out.append(l);
    }
    return out;
}

}  // namespace

// An expected span reads {line, from, to} with `to` left out. The numbers are character offsets in
// the plain tests and token indexes within the line in the token tests.
class TurnPartsTest : public QObject {
    Q_OBJECT
private slots:
    void plain_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QList<Part>>("parts");
        // Two characters, the joining space and two more make exactly 5, so the limit itself still
        // fits.
        QTest::newRow("all in one") << QStringList{"ab", "cd"} << 5 << QList<Part>{{{0, 0, 2}, {1, 0, 2}}};
        QTest::newRow("a line that does not fit starts a part")
            << QStringList{"ab", "cde"} << 5 << QList<Part>{{{0, 0, 2}}, {{1, 0, 3}}};
        // A part is charged the space that ends it.
        QTest::newRow("a long line cut at its spaces")
            << QStringList{"ab cd ef gh"} << 6 << QList<Part>{{{0, 0, 5}}, {{0, 6, 11}}};
        // "ab cd" is 5 long, but the space after it would make 6, so the first part falls back to
        // "ab". The last piece, "ef gh", has no space after it and may fill all 5.
        QTest::newRow("the space after a piece counts")
            << QStringList{"ab cd ef gh"} << 5 << QList<Part>{{{0, 0, 2}}, {{0, 3, 5}}, {{0, 6, 11}}};
        // "abcd" fills the limit and its joining space would make 5. With no space to cut at, the
        // line gives up its last character to the next part, where "d", the space and "e" take 3.
        QTest::newRow("a line that fits but not its joining space")
            << QStringList{"abcd", "e"} << 4 << QList<Part>{{{0, 0, 3}}, {{0, 3, 4}, {1, 0, 1}}};
        // "def", the joining space and "g" make exactly 5.
        QTest::newRow("the rest of a cut line shares a part")
            << QStringList{"abc def", "g"} << 5 << QList<Part>{{{0, 0, 3}}, {{0, 4, 7}, {1, 0, 1}}};
        // Here "def" and its joining space already fill the 4, so "g" starts a part.
        QTest::newRow("or goes on in the next")
            << QStringList{"abc def", "g"} << 4 << QList<Part>{{{0, 0, 3}}, {{0, 4, 7}}, {{1, 0, 1}}};
        QTest::newRow("no space: cut at the limit")
            << QStringList{"abcdefgh"} << 3 << QList<Part>{{{0, 0, 3}}, {{0, 3, 6}}, {{0, 6, 8}}};
        // An empty line keeps a zero-length span, so it still has its place in the part.
        QTest::newRow("empty lines stay") << QStringList{"", "a"} << 3 << QList<Part>{{{0, 0, 0}, {1, 0, 1}}};
        // No lines still give one part, with no spans in it, rather than an empty list.
        QTest::newRow("nothing") << QStringList{} << 3 << QList<Part>{{}};
    }

    void plain() {
        QFETCH(QStringList, texts);
        QFETCH(int, limit);
        QFETCH(QList<Part>, parts);
        QCOMPARE(TurnParts::plain(texts, limit), parts);
    }

    // Never the two halves of one character apart.
    void aCutKeepsACharacterWhole() {
        // The pair takes units 2 and 3 of the text, so a cut counted out at the limit of 3 would
        // fall between its halves.
        const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units
        const QStringList texts{QStringLiteral("ab") + face + QStringLiteral("cd")};
        const QList<Part> parts = TurnParts::plain(texts, 3);
        QStringList pieces;
        for (const Part& p : parts)
            pieces.append(TurnParts::text(texts, p));
        // The text has no spaces, so the pieces must join back to it with nothing between them.
        QCOMPARE(pieces.join(QString()), texts.first());
        for (const QString& p : std::as_const(pieces))
            QVERIFY(!p.isEmpty() && !p.back().isHighSurrogate() && !p.front().isLowSurrogate());
    }

    void tokens_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QList<Part>>("parts");
        // Tokens are counted with the single spaces between them: 2+1+1 for the first line, a
        // joining space, then 2 make 7.
        QTest::newRow("whole lines") << QStringList{"ab c", "de"} << 7 << QList<Part>{{{0, 0, 2}, {1, 0, 1}}};
        // Unlike the plain cut at this limit, "ab cd" stays together: the space that ends a part
        // is not charged between tokens.
        QTest::newRow("cut between tokens")
            << QStringList{"ab cd ef gh"} << 5 << QList<Part>{{{0, 0, 2}}, {{0, 2, 4}}};
        // The six-letter token is over the limit of 3 but stays whole, since a span here can only
        // name whole tokens.
        QTest::newRow("a token longer than a part has one of its own")
            << QStringList{"a bcdefg h"} << 3 << QList<Part>{{{0, 0, 1}}, {{0, 1, 2}}, {{0, 2, 3}}};
    }

    void tokens() {
        QFETCH(QStringList, texts);
        QFETCH(int, limit);
        QFETCH(QList<Part>, parts);
        QCOMPARE(TurnParts::tokens(lengthsOf(texts), limit), parts);
    }

    // Rows cut where the lines of the turn's text end (places in the lines joined by single
    // spaces): a line's joining space, and a space a cut follows, end the part before.
    void plainAt_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("cuts");
        QTest::addColumn<QList<Part>>("parts");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("no cut") << QStringList{"ab", "cd"} << QList<int>{}
                                << QList<Part>{{{0, 0, 2}, {1, 0, 2}}} << QStringList{"ab cd"};
        // The spans leave out the space before a cut, yet TurnParts::text gives it back at the end
        // of the row.
        QTest::newRow("after a space inside a line")
            << QStringList{"ab cd ef"} << QList<int>{3, 6} << QList<Part>{{{0, 0, 2}}, {{0, 3, 5}}, {{0, 6, 8}}}
            << QStringList{"ab ", "cd ", "ef"};
        QTest::newRow("at a line's start: its joining space ends the part before")
            << QStringList{"ab", "cd", "ef"} << QList<int>{3} << QList<Part>{{{0, 0, 2}}, {{1, 0, 2}, {2, 0, 2}}}
            << QStringList{"ab ", "cd ef"};
        // A cut at 2, before the joining space, gives the same parts as one at 3, after it, would:
        // no row begins with the space.
        QTest::newRow("before a line's joining space")
            << QStringList{"ab", "cd"} << QList<int>{2} << QList<Part>{{{0, 0, 2}}, {{1, 0, 2}}}
            << QStringList{"ab ", "cd"};
        QTest::newRow("inside a word: no space")
            << QStringList{"abcdef", "g"} << QList<int>{4} << QList<Part>{{{0, 0, 4}}, {{0, 4, 6}, {1, 0, 1}}}
            << QStringList{"abcd", "ef g"};
        QTest::newRow("before a space inside a line: the space ends the part before")
            << QStringList{"ab cd"} << QList<int>{2} << QList<Part>{{{0, 0, 2}}, {{0, 3, 5}}}
            << QStringList{"ab ", "cd"};
        // Joined, the text is "ab cd ef gh ij". Place 9 is the "g", at offset 3 of the second
        // line, which itself starts at 6; place 12 is the start of "ij".
        QTest::newRow("across lines")
            << QStringList{"ab cd", "ef gh", "ij"} << QList<int>{9, 12}
            << QList<Part>{{{0, 0, 5}, {1, 0, 2}}, {{1, 3, 5}}, {{2, 0, 2}}} << QStringList{"ab cd ef ", "gh ", "ij"};
    }

    void plainAt() {
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, cuts);
        QFETCH(QList<Part>, parts);
        QFETCH(QStringList, rows);
        const QList<Part> made = TurnParts::plainAt(texts, cuts);
        QCOMPARE(made, parts);
        QStringList shown;
        for (const Part& p : made)
            shown.append(TurnParts::text(texts, p));
        QCOMPARE(shown, rows);
        // Joined with nothing between them, the rows give the whole text, so every space is in
        // exactly one row.
        QCOMPARE(shown.join(QString()), texts.join(QLatin1Char(' ')));
    }

    // Counts are tokens per line and cuts are token places counted through all lines, with no
    // place for the spaces.
    void tokensAt_data() {
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QList<int>>("cuts");
        QTest::addColumn<QList<Part>>("parts");
        QTest::newRow("no cut") << QList<int>{2, 1} << QList<int>{} << QList<Part>{{{0, 0, 2}, {1, 0, 1}}};
        QTest::newRow("inside a line") << QList<int>{4} << QList<int>{1, 3}
                                       << QList<Part>{{{0, 0, 1}}, {{0, 1, 3}}, {{0, 3, 4}}};
        QTest::newRow("at a line's start") << QList<int>{2, 2} << QList<int>{2}
                                           << QList<Part>{{{0, 0, 2}}, {{1, 0, 2}}};
        // The second line holds places 2 to 4, so a cut at 3 falls after its first token and one
        // at 5 on the start of the third line.
        QTest::newRow("across lines") << QList<int>{2, 3, 1} << QList<int>{3, 5}
                                      << QList<Part>{{{0, 0, 2}, {1, 0, 1}}, {{1, 1, 3}}, {{2, 0, 1}}};
    }

    void tokensAt() {
        QFETCH(QList<int>, counts);
        QFETCH(QList<int>, cuts);
        QFETCH(QList<Part>, parts);
        QCOMPARE(TurnParts::tokensAt(counts, cuts), parts);
    }

    // A long turn: every part within the limit, every character once, in order.
    void aLongTurnLosesNothing() {
        QStringList texts;
        for (int i = 0; i < 5000; ++i)
            texts.append(QStringLiteral("%1번째 문장을 이어서 말하고 있어요").arg(i));
        // One line without a space, which can only be cut at the limit.
        texts[2000] = QString(7000, QLatin1Char('x'));
        const QList<Part> parts = TurnParts::plain(texts, TurnParts::limit);
        QStringList joined;
        for (const Part& p : parts) {
            const QString t = TurnParts::text(texts, p);
            // The text measured here includes the space that ends a part, which is why the plain
            // cut has to charge for it.
            QVERIFY(t.size() <= TurnParts::limit);
            joined.append(t);
        }
        // Spaces are removed from both sides because a part may already end in one and the join
        // adds another; only the other characters and their order are compared.
        QCOMPARE(joined.join(QLatin1Char(' ')).remove(QLatin1Char(' ')), texts.join(QLatin1Char(' ')).remove(QLatin1Char(' ')));
        // The lines come to more than 5000 * 20 characters, as most are 22 long, so parts within
        // the limit must outnumber this quotient. It would catch text that was dropped.
        QVERIFY(parts.size() > 5000 * 20 / TurnParts::limit);
    }
};

VELMO_TEST_CLASS(TurnPartsTest)
#include "TurnPartsTest.moc"
