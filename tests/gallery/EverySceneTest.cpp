// Every scene of the gallery reaches its state and draws it: what it waits for (a list from
// a fake server, a report the keeper reads, a hover's fade, a page scrolling to its
// section) comes, however loaded the machine, and no QML warns on the way. The scenes are
// grabbed by folder, each folder in one gallery run.
#include <QTemporaryDir>
#include <QTest>

#include "SceneGrab.h"
#include "support/TestMain.h"

class EverySceneTest : public QObject {
    Q_OBJECT
private slots:
    void everySceneIsReady_data() {
        QTest::addColumn<QStringList>("names");
        QMap<QString, QStringList> byFolder;
        for (const QString& name : velmo::test::galleryScenes())
            byFolder[name.section('/', 0, 0)] << name;
        QVERIFY(byFolder.size() > 5);
        for (auto it = byFolder.cbegin(); it != byFolder.cend(); ++it)
            QTest::newRow(qPrintable(it.key())) << it.value();
    }
    void everySceneIsReady() {
        QFETCH(QStringList, names);
        QTemporaryDir dir;
        const QString problems = velmo::test::grabScenes(names, dir.path());
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
};

VELMO_TEST_CLASS(EverySceneTest)
#include "EverySceneTest.moc"
