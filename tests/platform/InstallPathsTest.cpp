// Where an installed Velmo's files are, seen from the application's own folder: the
// application is an internal program in <prefix>/libexec/velmo, while a build tree keeps
// every program in one folder.
#include <QTest>

#include "platform/Paths.h"
#include "support/TestMain.h"

using namespace velmo;

class InstallPathsTest : public QObject {
    Q_OBJECT
private slots:
    void layouts_data() {
        QTest::addColumn<QString>("programDir");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("launcher");
        QTest::newRow("installed") << "/usr/libexec/velmo" << "/usr" << "/usr/bin/velmo";
        QTest::newRow("installed, trailing slash") << "/opt/v/libexec/velmo/" << "/opt/v" << "/opt/v/bin/velmo";
        QTest::newRow("build tree") << "/src/build/bin" << "/src/build" << "/src/build/bin/velmo";
        QTest::newRow("an older layout in bin") << "/usr/bin" << "/usr" << "/usr/bin/velmo";
    }
    void layouts() {
        QFETCH(QString, programDir);
        QFETCH(QString, prefix);
        QFETCH(QString, launcher);
        QCOMPARE(Paths::installPrefix(programDir), prefix);
        QCOMPARE(Paths::launcherProgram(programDir), launcher);
    }
};

VELMO_TEST_CLASS(InstallPathsTest)
#include "InstallPathsTest.moc"
