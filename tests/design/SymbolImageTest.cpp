/*
 * Renders symbols by name into images and judges them by their pixels: how much is covered and
 * which colours appear at full cover. coverage() serves the checks that something, nothing or a
 * thicker line was drawn, and solidColours() tells tinted symbols from logos that keep their own
 * colours. No window is needed, since SymbolImage::render() returns an image directly.
 */
#include <QTest>

#include "design/SymbolImage.h"
#include "design/Theme.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// How much of the image is covered, in whole pixels' worth of alpha.
double coverage(const QImage& image) {
    double sum = 0;
    // Partly covered edge pixels count by their share, so two pixels at alpha 128 add about 1.0.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            sum += qAlpha(argb.pixel(x, y)) / 255.0;
    return sum;
}

// The colours drawn at full cover.
QSet<QRgb> solidColours(const QImage& image) {
    // Antialiased edges are skipped because their colour may be blended or rounded. Alpha is
    // masked off so that entries compare with plain RGB values such as 0x4285F4.
    QSet<QRgb> colours;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) == 255)
                colours.insert(argb.pixel(x, y) & 0xffffff);
    return colours;
}

}  // namespace

class SymbolImageTest : public QObject {
    Q_OBJECT
private slots:
    void everyNamedSymbolDraws() {
        const QStringList wanted = {
            "chevron.down", "chevron.right", "checkmark", "checkmark.circle.fill", "ellipsis", "gearshape", "xmark",
            "doc.text", "doc.richtext", "doc.on.doc", "chevron.left.forwardslash.chevron.right",
            "arrow.triangle.pull", "smallcircle.filled.circle", "number", "checklist", "tablecells",
            "rectangle.on.rectangle", "sparkles", "apple.logo", "arrow.up", "arrow.up.right",
            "arrow.up.left.and.arrow.down.right", "arrow.down.right.and.arrow.up.left", "play.fill", "pause.fill",
            "stop.fill", "square.stack", "person.2.fill", "video.fill", "waveform", "keyboard", "ServiceGoogle",
            "ServiceGitHub", "magnifyingglass", "lock", "arrow.clockwise",
            "pencil", "square.and.arrow.up", "text.alignleft", "circle", "ServiceLinear", "ServiceNotion",
            "ServiceGoogleDrive", "checkmark.circle", "flag", "mic", "link", "triangle", "person.crop.circle",
            "speaker.wave.2", "bell", "chevron.up", "arrow.down.circle.fill", "plus", "arrow.up.right.square",
            "hammer", "exclamationmark.circle", "sidebar.left", "textformat.size", "clock", "bell.fill",
            "chevron.up.chevron.down", "questionmark.circle", "person.wave.2"};
        for (const QString& name : wanted) {
            QVERIFY2(SymbolImage::isKnown(name), qPrintable(name));
            const QImage image = SymbolImage::render(name, 24, QFont::Medium, Theme::ink());
            QCOMPARE(image.size(), QSize(24, 24));
            // The image has 576 pixels, so more than 10 rules out a blank or nearly blank drawing
            // without fixing the shape.
            QVERIFY2(coverage(image) > 10, qPrintable(name));
        }
        // Together with isKnown() above, the equal count shows that no symbol exists outside this
        // list, as long as the list has no duplicates. A new symbol must be added here too.
        QCOMPARE(SymbolImage::names().size(), wanted.size());
    }

    void unknownNamesDrawNothing() {
        // A path or a file name with its suffix is not a symbol name, and neither is an empty one.
        for (const QString& name : {QString("no.such.symbol"), QString(), QString("../design/symbols/xmark"),
                                    QString("xmark.svg")}) {
            QVERIFY(!SymbolImage::isKnown(name));
            // A null image also has coverage 0, because its loops never run, so either a null or a
            // fully transparent result passes.
            QCOMPARE(coverage(SymbolImage::render(name, 24, QFont::Normal, Theme::ink())), 0.0);
        }
    }

    void symbolsTakeTheTintLogosKeepTheirColours() {
        const QColor live = Theme::live();
        // The whole set is compared, so a single solid pixel in another colour would fail.
        QCOMPARE(solidColours(SymbolImage::render("checkmark.circle.fill", 48, QFont::Normal, live)),
                 QSet<QRgb>{live.rgb() & 0xffffff});
        const QSet<QRgb> google = solidColours(SymbolImage::render("ServiceGoogle", 48, QFont::Normal, live));
        QVERIFY(google.contains(0x4285F4));
        QVERIFY(google.contains(0xEA4335));
        // The logo was given the same tint, which must appear nowhere at full cover.
        QVERIFY(!google.contains(live.rgb() & 0xffffff));
    }

    void heavierWeightsDrawThickerLines() {
        const double light = coverage(SymbolImage::render("xmark", 48, QFont::Light, Qt::black));
        const double regular = coverage(SymbolImage::render("xmark", 48, QFont::Normal, Qt::black));
        const double bold = coverage(SymbolImage::render("xmark", 48, QFont::Bold, Qt::black));
        // Symbol, size and colour are the same in all three, so a difference in coverage comes
        // from the weight alone.
        QVERIFY(light < regular);
        QVERIFY(regular < bold);
        // Fixes the stroke of the normal weight, since the order above would still hold if every
        // weight shifted.
        QCOMPARE(SymbolImage::strokeFor(QFont::Normal), 1.7);
    }

    void theGlyphBoxIsThePixelSize() {
        SymbolImage item;
        item.setPixelSize(13);
        QCOMPARE(item.implicitWidth(), 13.0);
        QCOMPARE(item.implicitHeight(), 13.0);
        // The last argument scales the pixel count but not the nominal size: 13 at 2 gives 26 x
        // 26.
        QCOMPARE(SymbolImage::render("xmark", 13, QFont::Normal, Qt::black, 2).size(), QSize(26, 26));
    }
};

VELMO_TEST_CLASS(SymbolImageTest)
#include "SymbolImageTest.moc"
