/*
 * Runs the brand picture exports into temporary folders and judges what lands on disk: the file
 * names, the picture sizes and single pixels whose place follows from the geometry of the mark.
 * The export tests list the folder with filesIn or load pictures with read, then sample them in
 * pixels. A failing export is expected to throw a PlatformError. Each export test makes its own
 * folder, so none needs another to run first.
 */
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

#include "Pixels.h"
#include "design/BrandImages.h"
#include "design/Theme.h"
#include "design/eyes/EyeLights.h"
#include "platform/PlatformError.h"
#include "support/TestMain.h"

using namespace velmo;
using test::describeColour;

namespace {

// This is the order brandFiles() must keep, which is not the alphabetical one, so folder listings
// are compared with a sorted copy. A picture added to the export has to be added here too.
const QStringList brandNames{"AppIcon-1024.png", "slack-512.png",   "l1-dark-512.png", "AppIcon-16.png",
                             "AppIcon-24.png",   "AppIcon-32.png",  "AppIcon-48.png",  "AppIcon-64.png",
                             "AppIcon-128.png",  "AppIcon-256.png", "AppIcon-512.png", "favicon-16.png",
                             "favicon-32.png",   "favicon-48.png",  "sheet.png"};
// The export writes the pictures and the symbolic icon.
const QStringList exportedNames = brandNames + QStringList{"AppIcon-symbolic.svg"};

QStringList eyeNames() {
    QStringList names;
    for (const auto& picture : BrandImages::eyePictures)
        names << QStringLiteral("eyes-%1.png").arg(QLatin1String(picture.name));
    return names;
}

// Folders and hidden files are left out. That matters in theFirstFailureStopsAndEarlierFilesStay,
// where a folder carries a picture's name and must not count as a written file.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// A file that is missing or no picture gives a null image of size 0 × 0, which the size
// comparisons catch. ARGB32 holds colours without premultiplied alpha, so pixels compare directly
// with plain colours.
QImage read(const QString& path) { return QImage(path).convertToFormat(QImage::Format_ARGB32); }

}  // namespace

class BrandImagesTest : public QObject {
    Q_OBJECT
private slots:
    void brandFilesIntoAMissingNestedFolder() {
        QTemporaryDir root;
        const QString folder = root.filePath("a/b/brand");
        BrandImages::exportBrand(folder);

        QStringList order;
        for (const auto& file : BrandImages::brandFiles())
            order << file.name;
        QCOMPARE(order, brandNames);
        QCOMPARE(filesIn(folder), sorted(exportedNames));

        const QImage icon = read(folder + "/AppIcon-1024.png");
        QCOMPARE(icon.size(), QSize(1024, 1024));
        QCOMPARE(icon.pixelColor(5, 5).alpha(), 0);  // outside the tile
        QCOMPARE(icon.pixelColor(512, 150).alpha(), 255);
        // The icon theme's sizes: the same tile, drawn at each size.
        for (int n : BrandImages::appIconSizes) {
            const QImage small = read(folder + QStringLiteral("/AppIcon-%1.png").arg(n));
            QCOMPARE(small.size(), QSize(n, n));
            QCOMPARE(small.pixelColor(0, 0).alpha(), 0);
            // The opaque sample scales with the size: row 150 of 1024, rounded down, plus one row
            // to stay inside the tile's edge. For n = 16 that is 2400 / 1024 = 2, plus 1, so the
            // pixel (8, 3).
            QCOMPARE(small.pixelColor(n / 2, n * 150 / 1024 + 1).alpha(), 255);
        }

        for (const char* name : {"slack-512.png", "l1-dark-512.png"}) {
            const QImage image = read(folder + "/" + name);
            QCOMPARE(image.size(), QSize(512, 512));
            // Steps of seven keep the loops short and still reach all four edges, because 511 = 7
            // × 73.
            for (int y = 0; y < 512; y += 7)
                for (int x = 0; x < 512; x += 7)
                    QVERIFY2(image.pixelColor(x, y).alpha() == 255, name);
        }
        QCOMPARE(read(folder + "/slack-512.png").pixelColor(2, 2), QColor(245, 241, 234));
        QCOMPARE(read(folder + "/l1-dark-512.png").pixelColor(2, 2), QColor(21, 20, 15));
        // The l1 eyes are lit: the mark of height 237 is centred, its eyes 30 % of the
        // height either side of the middle on the shoulder line.
        const QColor eye = read(folder + "/slack-512.png").pixelColor(int(256 - 0.3 * 237), int(256 + 0.08 * 237));
        // The sample is pixel (184, 274), cut down from 184.9 and 274.96. It is not the exact
        // centre of the core, hence the tolerance.
        QVERIFY2(test::nearColour(eye, Theme::eyeCore(), 12), qPrintable(describeColour(eye)));

        for (int n : BrandImages::faviconSizes) {
            const QImage image = read(folder + QStringLiteral("/favicon-%1.png").arg(n));
            QCOMPARE(image.size(), QSize(n, n));
            for (QPoint corner : {QPoint(0, 0), QPoint(n - 1, 0), QPoint(0, n - 1), QPoint(n - 1, n - 1)})
                QCOMPARE(image.pixelColor(corner).alpha(), 0);
            // The sample lies on the head above the eyes: (8, 5) at 16 pixels, (24, 13) at 48.
            // Bounds instead of exact values leave room for edge smoothing.
            const QColor solid = image.pixelColor(n / 2, n / 4 + 1);
            QVERIFY2(solid.alpha() > 200 && solid.lightness() < 40, qPrintable(describeColour(solid)));
        }

        // The contact sheet at two pixels a point: 401.5 + 64 wide, 75 + 24 + 26 + 64 high.
        const QImage sheet = read(folder + "/sheet.png");
        QCOMPARE(sheet.size(), QSize(931, 378));
        QCOMPARE(sheet.pixelColor(3, 3), QColor(245, 241, 234));
    }

    void eyePicturesOnePerMood() {
        QTemporaryDir root;
        const QString folder = root.filePath("x/eyes");
        BrandImages::exportEyes(folder);
        QCOMPARE(filesIn(folder), sorted(eyeNames()));
        QCOMPARE(eyeNames().first(), QStringLiteral("eyes-asleep.png"));
        QCOMPARE(eyeNames().last(), QStringLiteral("eyes-failed.png"));

        for (const QString& name : eyeNames()) {
            const QImage image = read(folder + "/" + name);
            // 62 points high at four pixels a point; the grey margin all round.
            QCOMPARE(image.height(), 248);
            QVERIFY(image.width() > 4 * (24 + 10 + 36 + 10 + 16 + 20));
            QCOMPARE(image.pixelColor(2, 2), QColor(209, 209, 209));
        }

        // "failed" and "paused" share their channels; only the tint differs. The left eye
        // sits 12 + 10 + 0.45 × 24 points from the left, 12 + 7 + 0.58 × 24 from the top.
        const QImage failed = read(folder + "/eyes-failed.png");
        const QImage paused = read(folder + "/eyes-paused.png");
        // The sample is taken 2.5 points, ten pixels, right of the eye's centre: 4 × 35.3 gives
        // column 141 and 4 × 32.92 gives row 131. Only the order of the two colours is checked
        // there, not their exact values.
        const QPoint eye(int(4 * (22 + 0.45 * 24 + 2.5)), int(4 * (19 + 0.58 * 24)));
        const QColor f = failed.pixelColor(eye), p = paused.pixelColor(eye);
        QVERIFY2(f.green() < p.green() && f.blue() > p.blue(),
                 qPrintable(describeColour(f) + " " + describeColour(p)));
    }

    void settledPicturesAreThreeSecondsIn() {
        // The fixed indexes tie this test to the order of the table. Only index 4 is checked by
        // name; for 3 and 9 a moved entry shows up as a wrong value.
        const auto& heard = BrandImages::eyePictures[4];
        QCOMPARE(QLatin1String(heard.name), QLatin1String("heard"));
        const EyeChannels c = BrandImages::settledChannels(heard);
        QVERIFY(std::abs(c.left.size - 1.25) < 0.005);
        const EyeChannels remote = BrandImages::settledChannels(BrandImages::eyePictures[3]);
        QCOMPARE(remote.frost, 0.6);
        QCOMPARE(BrandImages::eyePictures[9].tint, EyeTint::error);
    }

    void aSecondExportReplacesTheFiles() {
        QTemporaryDir root;
        QFile stale(root.filePath("favicon-16.png"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        // These bytes are no image, so a file left untouched would load as a null image and fail
        // the 16 × 16 check.
        stale.write("not a picture");
        stale.close();
        BrandImages::exportBrand(root.path());
        QCOMPARE(read(root.filePath("favicon-16.png")).size(), QSize(16, 16));
        BrandImages::exportBrand(root.path());
        QCOMPARE(filesIn(root.path()), sorted(exportedNames));
    }

    // A plain file stands where the parent folder should be, so the folder inside it cannot be
    // created, whatever rights the user has.
    void aFolderThatCannotBeMade() {
        QTemporaryDir root;
        QFile file(root.filePath("plain"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Both exports go through one loop, which needs them to have the same signature: the type
        // of run is deduced from the braced list.
        for (auto run : {&BrandImages::exportBrand, &BrandImages::exportEyes}) {
            try {
                run(root.filePath("plain/inside"));
                QFAIL("the export went through");
            } catch (const PlatformError& e) {
                QVERIFY2(e.description.contains(root.filePath("plain/inside")), qPrintable(e.description));
                QVERIFY(e.code != 0);
            }
        }
        QCOMPARE(filesIn(root.path()), QStringList{"plain"});
    }

    void theFirstFailureStopsAndEarlierFilesStay() {
        QTemporaryDir root;
        // A folder where the fifth picture should go: it cannot be written.
        QVERIFY(QDir(root.path()).mkdir("eyes-heard.png"));
        try {
            BrandImages::exportEyes(root.path());
            QFAIL("the export went through");
        } catch (const PlatformError& e) {
            QVERIFY2(e.description.contains("eyes-heard.png"), qPrintable(e.description));
        }
        // The pictures are written in table order, so the four before "heard" are complete when
        // the fifth fails. They are not removed again, and nothing after the fifth is written.
        QCOMPARE(filesIn(root.path()),
                 sorted({"eyes-asleep.png", "eyes-starting.png", "eyes-listening.png", "eyes-listening-remote.png"}));
    }

    void symbolicIconIsTheFaviconsMarkInOneColour() {
        QTemporaryDir root;
        BrandImages::exportBrand(root.path());
        QFile file(root.filePath("AppIcon-symbolic.svg"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray svg = file.readAll();
        QCOMPARE(svg, BrandImages::symbolicIcon());
        // One colour, which a panel replaces with its own.
        QCOMPARE(svg.count("fill=\""), 1);
        QVERIFY(svg.contains("fill=\"#2e3436\""));

        QSvgRenderer renderer(svg);
        QVERIFY(renderer.isValid());
        QCOMPARE(renderer.defaultSize(), QSize(16, 16));
        // Drawn at 48 pixels it covers what the 48-pixel favicon covers (the same mark,
        // as wide as the square, eyes cut out), give or take the edges' smoothing.
        QImage drawn(48, 48, QImage::Format_ARGB32);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        // Without a target rectangle the renderer fills the painter's whole area, which scales the
        // 16-pixel icon up to 48.
        renderer.render(&painter);
        painter.end();
        const QImage favicon = read(root.filePath("favicon-48.png"));
        QCOMPARE(favicon.size(), drawn.size());
        // Counts pixels whose alpha differs by more than 64 of 255, about a quarter. A pixel
        // covered in one picture and clear in the other is always counted.
        int differing = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                if (std::abs(drawn.pixelColor(x, y).alpha() - favicon.pixelColor(x, y).alpha()) > 64)
                    ++differing;
        QCOMPARE(differing, 0);
        // The mark is 48 wide and 32 high, so 8 rows are free above it. The eye lies at 30 % of
        // the width and 58 % of the mark's height: 14.4 and 26.56, so pixel (14, 26).
        QCOMPARE(drawn.pixelColor(int(48 * 0.3), int(8 + 32 * 0.58)).alpha(), 0);  // an eye hole
        QCOMPARE(drawn.pixelColor(24, 30), QColor(0x2e, 0x34, 0x36));
        QCOMPARE(drawn.pixelColor(24, 2).alpha(), 0);  // above the head
    }

    void menuBarTemplate() {
        const QImage image = BrandImages::menuBarTemplate(14);
        QCOMPARE(image.size(), QSize(21, 14));
        QCOMPARE(image.deviceIndependentSize(), QSizeF(21, 14));
        const QImage sharp = BrandImages::menuBarTemplate(14, 2).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(sharp.deviceIndependentSize(), QSizeF(21, 14));
        QCOMPARE(test::pixelAt(sharp, 21 * 0.3, 14 * 0.58).alpha(), 0);  // an eye hole
        QCOMPARE(test::pixelAt(sharp, 10.5, 12), QColor(0, 0, 0));
    }
};

VELMO_TEST_CLASS(BrandImagesTest)
#include "BrandImagesTest.moc"
