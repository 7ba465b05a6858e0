// The desktop's sound settings: the first program found on the PATH that starts, else a
// log line; nothing is launched from the test.
#include <QTest>

#include "platform/Log.h"
#include "platform/SystemSettings.h"
#include "support/TestMain.h"

using namespace velmo;

class SystemSettingsTest : public QObject {
    Q_OBJECT
private slots:
    // Rows cover the order of preference, a missing first choice, a first choice that is found but
    // will not start, and an empty PATH.
    void opensTheFirstThatStarts_data() {
        QTest::addColumn<QStringList>("onPath");
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<QString>("started");  // "" none
        QTest::newRow("GNOME first") << QStringList{"gnome-control-center", "pavucontrol"} << QStringList{}
                                     << "/usr/bin/gnome-control-center sound";
        QTest::newRow("volume control alone") << QStringList{"pavucontrol"} << QStringList{} << "/usr/bin/pavucontrol";
        QTest::newRow("GNOME fails to start") << QStringList{"gnome-control-center", "pavucontrol"}
                                              << QStringList{"gnome-control-center"} << "/usr/bin/pavucontrol";
        QTest::newRow("none") << QStringList{} << QStringList{} << "";
    }
    void opensTheFirstThatStarts() {
        QFETCH(QStringList, onPath);
        QFETCH(QStringList, failing);
        QFETCH(QString, started);
        QStringList log;
        const int observer = Log::addObserver([&](const QString& m) { log << m; });
        QString ran;
        // Both lambdas take the system's place: the first answers a lookup with a path under
        // /usr/bin or an empty string, the second plays the launcher and reports whether the start
        // worked.
        const bool opened = SystemSettings::openSound(
            [&](const QString& name) { return onPath.contains(name) ? "/usr/bin/" + name : QString(); },
            [&](const QString& path, const QStringList& arguments) {
                // The launcher gets a full path while the rows list bare names, so only the part
                // after the last slash is compared.
                if (failing.contains(path.section('/', -1)))
                    return false;
                // Set only on a successful start, so a refused program leaves no trace here and
                // the next candidate's command line is what gets compared.
                ran = (QStringList{path} + arguments).join(' ');
                return true;
            });
        // The observer holds a reference to the local log, and a failing QCOMPARE returns at once,
        // so it must be removed before the checks.
        Log::removeObserver(observer);
        QCOMPARE(opened, !started.isEmpty());
        QCOMPARE(ran, started);
        QCOMPARE(log.contains("sound settings: no settings program found"), started.isEmpty());
    }
};

VELMO_TEST_CLASS(SystemSettingsTest)
#include "SystemSettingsTest.moc"
