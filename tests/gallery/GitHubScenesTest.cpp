// Every GitHub page scene is listed and grabs: the gallery drives the real models there
// through the fake GitHub and the stand-in engine.
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "support/TestMain.h"

class GitHubScenesTest : public QObject {
    Q_OBJECT
private slots:
    void everySceneGrabs() {
        const QString gallery = QStringLiteral(VELMO_BIN_DIR "/velmo-gallery");
        QProcess list;
        list.start(gallery, {QStringLiteral("--list")});
        QVERIFY(list.waitForFinished(60'000));
        const QStringList names = QString::fromUtf8(list.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        const QStringList wanted{"github/connect-starting",  "github/connect-waiting", "github/connect-copied",
                                 "github/connect-failed",    "github/connect-pushing", "github/connect-not-pushed",
                                 "github/repos-loading",     "github/repos-failed",    "github/repos-failed-login",
                                 "github/repos-empty",       "github/repos-list",      "github/repos-chosen",
                                 "github/repos-reason"};
        QTemporaryDir dir;
        for (const QString& name : wanted) {
            QVERIFY2(names.contains(name), qPrintable(name));
            const QString png = dir.filePath(QString(name).replace('/', '_') + QStringLiteral(".png"));
            QProcess grab;
            grab.start(gallery, {QStringLiteral("--scene"), name, QStringLiteral("--grab"), png});
            QVERIFY(grab.waitForFinished(60'000));
            QVERIFY2(grab.exitCode() == 0, qPrintable(name + ": " + grab.readAllStandardError()));
            const QImage image(png);
            QVERIFY2(!image.isNull(), qPrintable(name));
            QSet<QRgb> colours;
            for (int y = 0; y < image.height(); y += 3)
                for (int x = 0; x < image.width(); x += 3)
                    colours.insert(image.pixel(x, y));
            QVERIFY2(colours.size() > 5, qPrintable(name));
        }
    }
};

VELMO_TEST_CLASS(GitHubScenesTest)
#include "GitHubScenesTest.moc"
