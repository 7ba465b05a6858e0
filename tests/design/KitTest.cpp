/*
 * Pins down the arithmetic and text rules behind the design kit's controls: press scale, meter
 * fill, chip labels, row layout, broken command lines, shimmer and pulse timing, name elision,
 * logo and avatar choices, and shortcut texts. Nearly all of it calls Kit and KeyText functions
 * with plain values and compares the results, so no window or item is needed. ShimmerPhase is the
 * one object with state: it takes a clock, a width and a period, and its offset is read again
 * after refresh().
 */
#include <QTest>
#include <cmath>
#include <limits>

#include "design/KeyText.h"
#include "design/Kit.h"
#include "design/ShimmerPhase.h"
#include "platform/Clock.h"
#include "support/TestMain.h"

using namespace velmo;

// Qt Test runs each private slot as a test and pairs it with the slot of the same name plus _data,
// whose rows it runs one by one. Renaming one of a pair without the other breaks the link.
class KitTest : public QObject {
    Q_OBJECT
private slots:
    void pressScale() {
        // Only pressed with the second flag off shrinks the control; with that flag on, the scale
        // stays at 1 whether pressed or not.
        QCOMPARE(Kit::pressScale(true, false), 0.97);
        QCOMPARE(Kit::pressScale(false, false), 1.0);
        QCOMPARE(Kit::pressScale(true, true), 1.0);
        QCOMPARE(Kit::pressScale(false, true), 1.0);
    }

    void meterClamp_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("fraction");
        QTest::newRow("negative") << -0.2 << 0.0;
        QTest::newRow("zero") << 0.0 << 0.0;
        QTest::newRow("half") << 0.5 << 0.5;
        QTest::newRow("full") << 1.0 << 1.0;
        QTest::newRow("above one") << 1.7 << 1.0;
        // Comparisons with NaN are false, so a plain minimum and maximum could let it through to
        // the meter's width. It has to come out as an empty meter, while the infinities clamp to
        // the ends like other numbers.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.0;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 1.0;
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << 0.0;
    }
    void meterClamp() {
        QFETCH(double, value);
        QFETCH(double, fraction);
        QCOMPARE(Kit::meterFraction(value), fraction);
    }

    void chip_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("cardSymbol");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("symbol");
        // A code chip is labelled with what follows the last slash of the path, and its title is
        // ignored.
        QTest::newRow("code shows the file name") << "code" << "src/billing/checkout/Retry.swift" << "Retry" << ""
                                                  << "Retry.swift" << "chevron.left.forwardslash.chevron.right";
        QTest::newRow("code without folders") << "code" << "README.md" << "x" << "" << "README.md"
                                              << "chevron.left.forwardslash.chevron.right";
        // Nothing follows the last slash, so the label is empty; it does not fall back to the
        // title "x".
        QTest::newRow("code ending in a slash") << "code" << "src/" << "x" << "" << ""
                                                << "chevron.left.forwardslash.chevron.right";
        QTest::newRow("bold word loses its marks") << "confluence" << "a/b" << "**출시** 계획" << "" << "출시 계획"
                                                   << "doc.text";
        // Only the paired marks ** and ~~ and the backticks are dropped; the words and the spaces
        // between them stay. A lone asterisk, as in the slack row below, is ordinary text.
        QTest::newRow("strike and code marks go too") << "notion" << "n/1" << "~~초안~~ `v2` **끝**" << "doc.text"
                                                      << "초안 v2 끝" << "doc.text";
        QTest::newRow("the card's own symbol wins") << "github" << "github/pull/12" << "Fix `retry`"
                                                    << "arrow.triangle.pull" << "Fix retry" << "arrow.triangle.pull";
        QTest::newRow("a single asterisk stays") << "slack" << "s" << "*중요* 공지" << "number" << "*중요* 공지"
                                                 << "number";
        QTest::newRow("empty title") << "linear" << "l" << "" << "checklist" << "" << "checklist";
    }
    void chip() {
        QFETCH(QString, kind);
        QFETCH(QString, path);
        QFETCH(QString, title);
        QFETCH(QString, cardSymbol);
        QFETCH(QString, label);
        QFETCH(QString, symbol);
        QCOMPARE(Kit::chipLabel(kind, path, title), label);
        QCOMPARE(Kit::chipSymbol(kind, cardSymbol), symbol);
    }

    // A row's controls stand beside its text while the text keeps a few words a line
    // (150 points at the text size), and go below it where it would not.
    void trailingBelow_data() {
        QTest::addColumn<double>("rowWidth");
        QTest::addColumn<double>("trailingWidth");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<double>("textScale");
        QTest::addColumn<bool>("below");
        QTest::newRow("wide row") << 500.0 << 90.0 << 24.0 << 1.0 << false;
        // The text is left 264 − 90 − 24 = 150 points, exactly the minimum, and stays beside the
        // controls. One point less gives 149 and moves them below, so the limit itself counts as
        // enough.
        QTest::newRow("exactly a few words beside") << 264.0 << 90.0 << 24.0 << 1.0 << false;
        QTest::newRow("a point less") << 263.0 << 90.0 << 24.0 << 1.0 << true;
        // At 160 % the text needs 150 × 1.6 = 240 points. This row leaves 330 − 90 − 24 = 216, the
        // next one exactly 240. The controls' width and the spacing are taken as given, not scaled
        // again.
        QTest::newRow("the same row at 160 %") << 330.0 << 90.0 << 24.0 << 1.6 << true;
        QTest::newRow("160 %, wide enough") << 354.0 << 90.0 << 24.0 << 1.6 << false;
        // With a trailing width of 0 there is nothing to move, so the answer is false even though
        // 60 points are far below the 240 the text would need.
        QTest::newRow("no controls: the text keeps the row") << 60.0 << 0.0 << 24.0 << 1.6 << false;
        QTest::newRow("no width yet") << 0.0 << 90.0 << 24.0 << 1.0 << true;
        QTest::newRow("controls wider than the row") << 120.0 << 200.0 << 12.0 << 1.0 << true;
    }
    void trailingBelow() {
        QFETCH(double, rowWidth);
        QFETCH(double, trailingWidth);
        QFETCH(double, spacing);
        QFETCH(double, textScale);
        QFETCH(bool, below);
        QCOMPARE(Kit::trailingBelow(rowWidth, trailingWidth, spacing, textScale), below);
    }

    // A command broken between its words only, each broken line ending in " \", every
    // line within the columns; the lines joined again give back the command.
    void commandLines_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("lines");
        const QString key = QStringLiteral(
            "secret-tool store --label=\"Velmo OpenRouter API key\" service ai.velmo.openrouter account apiKey");
        // The command is 95 characters long, so 100 columns hold it whole and 94 force one break.
        // The two characters of " \" count towards a broken line's width.
        QTest::newRow("fits: as it is") << key << 100 << key;
        // Zero columns means the width is not known yet: the command comes back unbroken rather
        // than one word to a line.
        QTest::newRow("no width yet") << key << 0 << key;
        QTest::newRow("one word short") << key << 94
                                      << QStringLiteral("secret-tool store --label=\"Velmo OpenRouter API key\" service "
                                                        "ai.velmo.openrouter account \\\napiKey");
        // "--" would fit on the first line: it stays with its word.
        QTest::newRow("22 columns") << key << 22
                                    << QStringLiteral("secret-tool store \\\n--label=\"Velmo \\\nOpenRouter API key\" \\\n"
                                                      "service \\\nai.velmo.openrouter \\\naccount apiKey");
        QTest::newRow("40 columns") << key << 40
                                    << QStringLiteral("secret-tool store --label=\"Velmo \\\nOpenRouter API key\" service \\\n"
                                                      "ai.velmo.openrouter account apiKey");
        // The 16-character word can't fit in 8 columns. It gets a line of its own and runs over,
        // because a break inside it would be worse than the overflow.
        QTest::newRow("a word longer than a line") << QStringLiteral("run a-very-long-word b") << 8
                                                   << QStringLiteral("run \\\na-very-long-word \\\nb");
        // "echo  two" is 9 characters and " \" makes 11 of the 12 allowed. The double space has to
        // survive, so the command can't be split on runs of spaces and joined again with single
        // ones.
        QTest::newRow("two spaces kept") << QStringLiteral("echo  two words here") << 12
                                         << QStringLiteral("echo  two \\\nwords here");
    }
    void commandLines() {
        QFETCH(QString, command);
        QFETCH(int, columns);
        QFETCH(QString, lines);
        const QString got = Kit::commandLines(command, columns);
        QCOMPARE(got, lines);
        // Removing each backslash and newline is what a shell does with a continued line, also
        // inside double quotes, so a break within the quoted label is harmless. The space before
        // the backslash is the command's own and stays behind as the word separator.
        QCOMPARE(QString(got).replace(QStringLiteral("\\\n"), QString()), command);
        // A line of more than one word keeps within the columns.
        for (const QString& line : got.split(u'\n'))
            if (columns > 0 && line.count(u' ') > (line.endsWith(QStringLiteral(" \\")) ? 1 : 0))
                QVERIFY2(line.size() <= columns, qPrintable(line));
    }

    void shimmerOffset_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("offset");
        // Period 1.6 over text 200 wide: a band of 70 running from −70 to 200.
        QTest::newRow("start of a sweep") << 0.0 << -70.0;
        // The offset is −70 + 270 × the fraction of the period gone by, 270 being the text's 200
        // plus the band's 70. Here 0.4 / 1.6 = 0.25 gives −70 + 67.5 = −2.5.
        QTest::newRow("a quarter") << 0.4 << -2.5;
        QTest::newRow("half") << 0.8 << 65.0;
        QTest::newRow("three quarters") << 1.2 << 132.5;
        QTest::newRow("next sweep starts again") << 1.6 << -70.0;
        QTest::newRow("many sweeps later") << 1.6 * 1000 + 0.8 << 65.0;
        // The fraction has to wrap upwards: −0.4 / 1.6 = −0.25 counts as 0.75, giving 132.5. A
        // remainder that kept its sign would give −137.5, outside the sweep.
        QTest::newRow("before the reference date") << -0.4 << 132.5;
    }
    void shimmerOffset() {
        QFETCH(double, seconds);
        QFETCH(double, offset);
        QCOMPARE(Kit::shimmerBand(200), 70.0);
        QVERIFY2(std::abs(Kit::shimmerOffset(seconds, 1.6, 200) - offset) < 1e-6,
                 qPrintable(QString::number(Kit::shimmerOffset(seconds, 1.6, 200))));
    }

    void shimmerOffsetWithoutAPeriodStaysHidden() {
        // A period of 0 can't be divided by and a NaN time has no phase. Both park the band at
        // −70, where its right edge just touches the start of the text and nothing shows.
        QCOMPARE(Kit::shimmerOffset(5, 0, 200), -70.0);
        QCOMPARE(Kit::shimmerOffset(std::numeric_limits<double>::quiet_NaN(), 1.6, 200), -70.0);
    }

    void pulseLevel_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<double>("delay");
        QTest::addColumn<double>("level");
        // Steps of 0.1 s; 0.8 s up, 0.8 s down, eased in and out.
        QTest::newRow("at rest") << 0 << 0.0 << 0.0;
        // With p the fraction of the 0.8 s rise, the first half follows 2p² and the second 1 − 2(1
        // − p)². Step 1 has p = 0.125 and level 0.03125; step 6 has p = 0.75 and level 0.875.
        QTest::newRow("first step") << 1 << 0.0 << 2 * 0.125 * 0.125;
        QTest::newRow("a quarter up") << 2 << 0.0 << 0.125;
        QTest::newRow("half way up") << 4 << 0.0 << 0.5;
        QTest::newRow("three quarters up") << 6 << 0.0 << 0.875;
        QTest::newRow("top") << 8 << 0.0 << 1.0;
        QTest::newRow("half way down") << 12 << 0.0 << 0.5;
        QTest::newRow("bottom again") << 16 << 0.0 << 0.0;
        // A breath is 16 steps, so step 1604 is step 4 of a later breath and gives the same 0.5.
        QTest::newRow("the next breath") << 16 * 100 + 4 << 0.0 << 0.5;
        QTest::newRow("still waiting for its delay") << 1 << 0.16 << 0.0;
        // The delay is taken off the time before the phase is worked out: 0.2 − 0.16 = 0.04 s, and
        // 0.04 / 0.8 = 0.05. At step 1 the result is still negative, which holds the level at 0.
        QTest::newRow("the step after the delay") << 2 << 0.16 << 2 * 0.05 * 0.05;
        QTest::newRow("delay shifts the top") << 9 << 0.1 << 1.0;
        // A NaN delay counts as 0, so the level matches the "half way up" row.
        QTest::newRow("no delay given") << 4 << std::numeric_limits<double>::quiet_NaN() << 0.5;
    }
    void pulseLevel() {
        QFETCH(int, step);
        QFETCH(double, delay);
        QFETCH(double, level);
        QVERIFY2(std::abs(Kit::pulseLevel(step, delay) - level) < 1e-9, qPrintable(QString::number(Kit::pulseLevel(step, delay))));
    }

    void shimmerPhaseReadsTheClockSinceTwoThousandOne() {
        // Declared before the phase, which is given its address, so the clock is destroyed after
        // it. The start is 0.8 s past the reference instant, half of the 1.6 s period, hence the
        // offset 65.
        VirtualClock clock(QDateTime(QDate(2001, 1, 1), QTime(0, 0, 0, 800), Qt::UTC));
        QCOMPARE(ShimmerPhase::referenceSeconds(clock), 0.8);
        ShimmerPhase phase;
        phase.setClock(&clock);
        phase.setWidth(200);
        phase.setPeriod(1.6);
        QCOMPARE(phase.band(), 70.0);
        QCOMPARE(phase.offset(), 65.0);
        // 400 ms more makes 1.2 s, three quarters of the period. refresh() comes before the read
        // so that the offset follows the moved clock.
        clock.advance(400);
        phase.refresh();
        QCOMPARE(phase.offset(), 132.5);
    }

    void nameElision_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("mode");
        // An address is cut in the middle so that its start and its domain both stay readable; the
        // other names lose their end.
        QTest::newRow("e-mail") << "jiyoung.park@example.com" << int(Qt::ElideMiddle);
        QTest::newRow("workspace") << "Velmo 제품팀" << int(Qt::ElideRight);
        QTest::newRow("empty") << "" << int(Qt::ElideRight);
    }
    void nameElision() {
        QFETCH(QString, name);
        QFETCH(int, mode);
        QCOMPARE(Kit::nameElide(name), mode);
    }

    void logoTileChoice() {
        // The logo wins whenever it has a name, and the symbol is used only without one. With
        // neither, the result is empty and the tile has nothing to show.
        QCOMPARE(Kit::logoTileShows("ServiceGoogle", "doc.text"), QString("logo"));
        QCOMPARE(Kit::logoTileShows("ServiceGoogle", ""), QString("logo"));
        QCOMPARE(Kit::logoTileShows("", "doc.text"), QString("symbol"));
        QCOMPARE(Kit::logoTileShows("", ""), QString());
    }

    void avatarMark() {
        // 40 is the first size in full colour. The mark's share of the height changes at the same
        // place, 0.42 × 40 = 16.8 against 0.48 × 39 = 18.72, so the smaller avatar has the taller
        // mark.
        QVERIFY(Kit::avatarFullColour(40));
        QVERIFY(!Kit::avatarFullColour(39));
        QCOMPARE(Kit::avatarMarkHeight(40), 16.8);
        QCOMPARE(Kit::avatarMarkHeight(39), 18.72);
    }

    void keyTexts() {
        QCOMPARE(KeyText::meeting(), QString("Ctrl+Alt+Super+M"));
        QCOMPARE(KeyText::ask(), QString("Ctrl+Alt+Super+A"));
        QCOMPARE(KeyText::openMain(), QString("Ctrl+Alt+Super+T"));
        // The letter is given in lower case and shown in upper case, after the same modifiers as
        // the fixed shortcuts above.
        QCOMPARE(KeyText::chord(u'q'), QString("Ctrl+Alt+Super+Q"));
        QCOMPARE(KeyText::settings(), QString("Ctrl+,"));
        QCOMPARE(KeyText::escape(), QString("esc"));
    }
};

// The class with Q_OBJECT lives in a .cpp file, so the code moc generates for it has to be
// included after the class, at the end.
VELMO_TEST_CLASS(KitTest)
#include "KitTest.moc"
