// Every GitHub page scene is listed and grabs: the gallery drives the real models there
// through the fake GitHub and the stand-in engine.
#include <QTemporaryDir>
#include <QTest>

#include "SceneGrab.h"
#include "support/TestMain.h"

class GitHubScenesTest : public QObject {
    Q_OBJECT
private slots:
    void everySceneGrabs() {
        const QStringList names = velmo::test::galleryScenes();
        const QStringList wanted{"github/connect-starting",  "github/connect-waiting", "github/connect-copied",
                                 "github/connect-failed",    "github/connect-pushing", "github/connect-not-pushed",
                                 "github/repos-loading",     "github/repos-failed",    "github/repos-failed-login",
                                 "github/repos-empty",       "github/repos-list",      "github/repos-chosen",
                                 "github/repos-reason"};
        QTemporaryDir dir;
        for (const QString& name : wanted)
            QVERIFY2(names.contains(name), qPrintable(name));
        const QString problems = velmo::test::grabScenes(wanted, dir.path());
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
};

VELMO_TEST_CLASS(GitHubScenesTest)
#include "GitHubScenesTest.moc"
