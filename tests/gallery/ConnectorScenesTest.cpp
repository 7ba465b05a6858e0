// Every Linear, Notion and Google Drive scene is listed and grabs: the gallery drives the
// real links and keeper there through the stand-in engine and the fake services.
#include <QTemporaryDir>
#include <QTest>

#include "SceneGrab.h"
#include "support/TestMain.h"

// A single slot grabs all the wanted scenes in one gallery run, which saves starting the program
// for each.
class ConnectorScenesTest : public QObject {
    Q_OBJECT
private slots:
    void everySceneGrabs() {
        // Three sources, two views and six states make 36 regular names such as
        // "connectors/linear-tile-off". A new state has to exist for each source and view.
        QStringList wanted;
        for (const char* source : {"linear", "notion", "gdrive"})
            for (const char* view : {"tile", "card"})
                for (const char* state : {"off", "waiting", "failed", "lost", "syncing", "connected"})
                    wanted << QStringLiteral("connectors/%1-%2-%3").arg(source, view, state);
        // Scenes outside that pattern, most of them for one source only, such as the Linear teams
        // and the Google Drive drives.
        for (const char* name : {"linear-card-fetched", "gdrive-card-fetched", "linear-card-disconnect",
                                 "notion-card-disconnect", "gdrive-card-disconnect", "linear-tile-no-issues",
                                 "notion-tile-first-sync", "gdrive-tile-growing", "linear-teams-loading",
                                 "linear-teams-list", "linear-teams-none-on", "linear-teams-empty", "gdrive-drives-list",
                                 "gdrive-drives-all-off", "gdrive-drives-empty", "gdrive-drives-failed",
                                 "linear-teams-failed"})
            wanted << QStringLiteral("connectors/") + QString::fromLatin1(name);
        // Names are checked against the list first, so a renamed or dropped scene is reported by
        // name before the long grab starts.
        const QStringList names = velmo::test::galleryScenes();
        QTemporaryDir dir;
        for (const QString& name : wanted)
            QVERIFY2(names.contains(name), qPrintable(name));
        // An empty text means success; otherwise it holds what went wrong and becomes the failure
        // message.
        const QString problems = velmo::test::grabScenes(wanted, dir.path());
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
};

VELMO_TEST_CLASS(ConnectorScenesTest)
#include "ConnectorScenesTest.moc"
