// Every scene of the gallery reaches its state and draws it: what it waits for (a list from
// a fake server, a report the keeper reads, a hover's fade, a page scrolling to its
// section) comes, however loaded the machine, and no QML warns on the way. The scenes are
// grabbed by folder, each folder in one gallery run. The folders are shared among a few
// test classes so that each runs within its time on a loaded two-core machine and the
// classes run side by side; the last class takes every folder the others do not name, so
// a new folder is never left out.
#include <QTemporaryDir>
#include <QTest>

#include "SceneGrab.h"
#include "support/TestMain.h"

namespace {

const QStringList namedFolders[] = {
    {QStringLiteral("account"), QStringLiteral("connectors"), QStringLiteral("design"), QStringLiteral("eyes")},
    {QStringLiteral("github"), QStringLiteral("island"), QStringLiteral("mainwindow")},
    {QStringLiteral("meetingpage"), QStringLiteral("onboarding")},
};

// One row per folder of the gallery: the named folders, or (with none named) every
// folder no class names.
void addFolderRows(const QStringList& folders) {
    QTest::addColumn<QStringList>("names");
    QMap<QString, QStringList> byFolder;
    for (const QString& name : velmo::test::galleryScenes())
        byFolder[name.section('/', 0, 0)] << name;
    QVERIFY(byFolder.size() > 5);
    QStringList named;
    for (const QStringList& f : namedFolders)
        named += f;
    for (const QString& f : named)
        QVERIFY2(byFolder.contains(f), qPrintable(QStringLiteral("no scenes in the folder ") + f));
    for (auto it = byFolder.cbegin(); it != byFolder.cend(); ++it)
        if (folders.isEmpty() ? !named.contains(it.key()) : folders.contains(it.key()))
            QTest::newRow(qPrintable(it.key())) << it.value();
}

void grabFolder() {
    QFETCH(QStringList, names);
    QTemporaryDir dir;
    const QString problems = velmo::test::grabScenes(names, dir.path());
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

}  // namespace

class EverySceneTest : public QObject {
    Q_OBJECT
private slots:
    void everySceneIsReady_data() { addFolderRows(namedFolders[0]); }
    void everySceneIsReady() { grabFolder(); }
};

class EverySceneWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void everySceneIsReady_data() { addFolderRows(namedFolders[1]); }
    void everySceneIsReady() { grabFolder(); }
};

class EveryScenePagesTest : public QObject {
    Q_OBJECT
private slots:
    void everySceneIsReady_data() { addFolderRows(namedFolders[2]); }
    void everySceneIsReady() { grabFolder(); }
};

class EverySceneRestTest : public QObject {
    Q_OBJECT
private slots:
    void everySceneIsReady_data() { addFolderRows({}); }
    void everySceneIsReady() { grabFolder(); }
};

VELMO_TEST_CLASS(EverySceneTest)
VELMO_TEST_CLASS(EverySceneWindowsTest)
VELMO_TEST_CLASS(EveryScenePagesTest)
VELMO_TEST_CLASS(EverySceneRestTest)
#include "EverySceneTest.moc"
