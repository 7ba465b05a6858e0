// The speaker's round mark: its colour from the palette, its mark centred, and a mark too
// wide for the disc shrunk to fit on one line.
#include <QQuickItem>
#include <QTest>

#include "design/Theme.h"
#include "design/ViewHarness.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

// Both tests load a QML snippet through ViewHarness and look items up by object name, reading
// tone, text and colour as properties of the loaded items.
class SpeakerDotTest : public QObject {
    Q_OBJECT
private slots:
    void markAndColour() {
        ViewHarness h(QStringLiteral("    SpeakerDot { objectName: \"dot\"; mark: \"김\"; colorIndex: 2; size: 18 }"));
        QVERIFY2(h.ok(), qPrintable(h.errors()));
        auto* dot = h.find("dot");
        QCOMPARE(dot->width(), 18.0);
        QCOMPARE(dot->property("tone").value<QColor>(), Theme::speaker(2));
        auto* mark = h.find("speakerMark");
        QCOMPARE(mark->property("text").toString(), QStringLiteral("김"));
        QCOMPARE(mark->property("color").value<QColor>(), Theme::speaker(2));
    }

    void aWideMarkShrinksToFit() {
        // The plain Text is the yardstick: the same "12" in bold at 0.46 × 16 = 7.36, without the
        // disc's fitting.
        ViewHarness h(QStringLiteral("    SpeakerDot { objectName: \"dot\"; mark: \"12\"; size: 16 }\n"
                                     "    Text { objectName: \"plain\"; text: \"12\"\n"
                                     "        font: ScaledFont.font(0.46 * 16, Font.Bold, ScaledFont.Default, false, 1) }"));
        QVERIFY2(h.ok(), qPrintable(h.errors()));
        auto* mark = h.find("speakerMark");
        // One line is required as well as the width, since a mark broken over two lines would be
        // narrow enough too.
        QCOMPARE(mark->property("lineCount").toInt(), 1);
        // Measured against the plain text, so no pixel width of a particular font is written down.
        QVERIFY(mark->property("contentWidth").toReal() <= h.find("plain")->property("contentWidth").toReal());
    }
};

VELMO_TEST_CLASS(SpeakerDotTest)
#include "SpeakerDotTest.moc"
