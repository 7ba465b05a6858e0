/*
 * Runs the built gallery program as a separate process and checks its command line from outside,
 * through exit codes, error output and the pictures it writes. Each test starts its own process
 * through one shared helper that waits for the end, and only then reads the results. Exit code 0
 * means success, 1 that a scene failed and 2 that the arguments were refused. Pictures go to
 * temporary folders that are removed when the test ends.
 */
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "support/TestMain.h"

namespace {

const QString gallery = QStringLiteral(VELMO_BIN_DIR "/velmo-gallery");

// Blocks until the program ends, for at most 60 s, so callers can read the exit code and output
// straight away. The caller owns the process, and the pointer returned is to that same object.
QProcess* run(QProcess& p, const QStringList& args) {
    p.start(gallery, args);
    p.waitForFinished(60'000);
    return &p;
}

}  // namespace

class GalleryTest : public QObject {
    Q_OBJECT
private slots:
    void listsTheBrandScenes() {
        QProcess p;
        run(p, {QStringLiteral("--list")});
        QCOMPARE(p.exitCode(), 0);
        const QStringList names = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        for (const char* name : {"design/brand-l1", "design/brand-l4", "design/brand-template", "design/tray-image"})
            QVERIFY2(names.contains(QString::fromLatin1(name)), name);
    }

    void grabsAMarkAtTheAskedSize() {
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("mark.png"));
        QProcess p;
        run(p, {QStringLiteral("--scene"), QStringLiteral("design/brand-l1"), QStringLiteral("--grab"), png,
                QStringLiteral("--size"), QStringLiteral("300x200")});
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        const QImage image(png);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), QSize(300, 200));
        // Not blank: the mark brings colours other than the white ground.
        QSet<QRgb> colours;
        // Every fourth pixel each way is enough for a mark this large: 75 by 50 samples at
        // 300x200.
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                colours.insert(image.pixel(x, y));
        QVERIFY2(colours.size() > 10, qPrintable(QString::number(colours.size())));
        QVERIFY(colours.contains(qRgb(255, 255, 255)));
    }

    // A scene whose QML warns fails its grab, naming the scene and the warning.
    void failsAGrabOnAQmlWarning() {
        QTemporaryDir dir;
        QProcess p;
        run(p, {QStringLiteral("--scene"), QStringLiteral("selftest/type-error"), QStringLiteral("--grab"),
                dir.filePath(QStringLiteral("x.png"))});
        // A warning gives 1, the code of a failed scene, as opposed to the 2 for arguments that
        // are refused.
        QCOMPARE(p.exitCode(), 1);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("selftest/type-error: QML warned")), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("TypeError")), qPrintable(err));
    }

    // Grabbing several scenes, the ones that fail are named and the others drawn; a scene
    // that never reaches its state fails once its time is up.
    void grabsManyAndNamesTheFailed() {
        QTemporaryDir dir;
        QProcess p;
        // The good scene stands between two failing ones, so it must be drawn even though a scene
        // listed before it fails. The 20 s spent on the one that is not ready fit within the 60 s
        // of run().
        run(p, {QStringLiteral("--grab-all"), dir.path(), QStringLiteral("selftest/never-ready"),
                QStringLiteral("design/brand-l1"), QStringLiteral("selftest/type-error")});
        QCOMPARE(p.exitCode(), 1);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("selftest/never-ready: not ready after 20 s")),
                 qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("2 of 3 scenes failed:\n  selftest/")), qPrintable(err));
        // The two leading spaces are the indent of the failure list, so only an entry there would
        // match.
        QVERIFY(!err.contains(QStringLiteral("  design/brand-l1")));
        // The slash of a scene name becomes an underscore in its file name.
        QVERIFY(!QImage(dir.filePath(QStringLiteral("design_brand-l1.png"))).isNull());
    }

    // Both an unknown scene and a size that is not of the form 300x200 end with 2.
    void refusesAnUnknownSceneOrSize() {
        QProcess unknown;
        run(unknown, {QStringLiteral("--scene"), QStringLiteral("no/such"), QStringLiteral("--grab"), QStringLiteral("x.png")});
        QCOMPARE(unknown.exitCode(), 2);
        QProcess badSize;
        run(badSize, {QStringLiteral("--scene"), QStringLiteral("design/brand-l1"), QStringLiteral("--grab"),
                      QStringLiteral("x.png"), QStringLiteral("--size"), QStringLiteral("wide")});
        QCOMPARE(badSize.exitCode(), 2);
    }
};

VELMO_TEST_CLASS(GalleryTest)
#include "GalleryTest.moc"
