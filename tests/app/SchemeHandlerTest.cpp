#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/SchemeHandler.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

QString read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

class SchemeHandlerTest : public QObject {
    Q_OBJECT

private slots:
    void theEntryRunsTheProgramWithTheAddress() {
        const QString entry = SchemeHandler::entry("/opt/velmo/bin/velmo");
        QVERIFY(entry.startsWith("[Desktop Entry]\n"));
        QVERIFY(entry.contains("\nExec=/opt/velmo/bin/velmo %u\n"));
        QVERIFY(entry.contains("\nMimeType=x-scheme-handler/velmo;\n"));
        QVERIFY(entry.contains("\nType=Application\n"));
        // A path the format reserves characters in is quoted, its specials escaped.
        QCOMPARE(SchemeHandler::execArgument("/home/a b/velmo"), QString("\"/home/a b/velmo\""));
        QCOMPARE(SchemeHandler::execArgument("/x/$HOME\"q"), QString("\"/x/\\\\$HOME\\\\\"q\""));
    }

    void theDefaultJoinsTheListKeepingTheRest_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        const QString line = "x-scheme-handler/velmo=velmo.desktop";
        QTest::newRow("no list") << "" << "[Default Applications]\n" + line + "\n";
        QTest::newRow("other sections")
            << "[Added Associations]\ntext/plain=gedit.desktop;\n"
            << "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n" + line + "\n";
        QTest::newRow("section with others")
            << "[Default Applications]\ntext/html=firefox.desktop\n\n[Added Associations]\na=b\n"
            << "[Default Applications]\ntext/html=firefox.desktop\n" + line + "\n\n[Added Associations]\na=b\n";
        QTest::newRow("another handler replaced")
            << "[Default Applications]\nx-scheme-handler/velmo=old.desktop\ntext/html=f.desktop\n"
            << "[Default Applications]\n" + line + "\ntext/html=f.desktop\n";
        QTest::newRow("already ours") << "[Default Applications]\n" + line + "\n" << "[Default Applications]\n" + line + "\n";
    }
    void theDefaultJoinsTheListKeepingTheRest() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QCOMPARE(SchemeHandler::withDefault(before), after);
    }

    void installWritesOnlyWhatIsMissingOrStale() {
        QTemporaryDir dir;
        const QString apps = dir.filePath("share/applications");
        const QString list = dir.filePath("config/mimeapps.list");
        QVERIFY(SchemeHandler::install("/usr/bin/velmo", apps, list));
        QCOMPARE(read(apps + "/velmo.desktop"), SchemeHandler::entry("/usr/bin/velmo"));
        QVERIFY(read(list).contains("x-scheme-handler/velmo=velmo.desktop"));
        QVERIFY(!SchemeHandler::install("/usr/bin/velmo", apps, list));
        // The program moved: the entry follows it.
        QVERIFY(SchemeHandler::install("/opt/velmo", apps, list));
        QVERIFY(read(apps + "/velmo.desktop").contains("Exec=/opt/velmo %u"));
    }
};

VELMO_TEST_CLASS(SchemeHandlerTest)
#include "SchemeHandlerTest.moc"
