#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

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
        const QString entry = SchemeHandler::entry("/opt/velmo/bin/velmo", "ai.velmo.Velmo");
        QVERIFY(entry.startsWith("[Desktop Entry]\n"));
        QVERIFY(entry.contains("\nIcon=ai.velmo.Velmo\n"));
        QVERIFY(entry.contains("\nComment=" + SchemeHandler::comment + "\n"));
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
        const QStringList data{dir.filePath("prefix/share")};
        QVERIFY(SchemeHandler::install("/usr/bin/velmo", apps, list, data));
        QCOMPARE(read(apps + "/velmo.desktop"), SchemeHandler::entry("/usr/bin/velmo", "ai.velmo.Velmo"));
        QVERIFY(read(list).contains("x-scheme-handler/velmo=velmo.desktop"));
        QVERIFY(!SchemeHandler::install("/usr/bin/velmo", apps, list, data));
        // The program moved: the entry follows it.
        QVERIFY(SchemeHandler::install("/opt/velmo", apps, list, data));
        QVERIFY(read(apps + "/velmo.desktop").contains("Exec=/opt/velmo %u"));
    }

    // A FIFO in the list's place neither hangs the launch nor is replaced.
    void aListThatIsNotAFileIsLeftAlone() {
        QTemporaryDir dir;
        const QString apps = dir.filePath("share/applications");
        const QString list = dir.filePath("mimeapps.list");
        QCOMPARE(::mkfifo(QFile::encodeName(list).constData(), 0600), 0);
        SchemeHandler::install("/usr/bin/velmo", apps, list, {dir.filePath("prefix/share")});
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(list).constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
    }

    // A list kept as a link (a dotfile manager's) stays a link; the file it points to gets
    // the default and keeps the rest.
    void aLinkedListIsUpdatedWhereItPoints() {
        QTemporaryDir dir;
        const QString apps = dir.filePath("share/applications");
        const QString list = dir.filePath("config/mimeapps.list");
        const QString kept = dir.filePath("dotfiles/mimeapps.list");
        QDir().mkpath(dir.filePath("config"));
        QDir().mkpath(dir.filePath("dotfiles"));
        QFile f(kept);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Default Applications]\ntext/html=firefox.desktop\n");
        f.close();
        QVERIFY(QFile::link("../dotfiles/mimeapps.list", list));
        const QStringList data{dir.filePath("prefix/share")};
        QVERIFY(SchemeHandler::install("/usr/bin/velmo", apps, list, data));
        QVERIFY(QFileInfo(list).isSymLink());
        QVERIFY(read(kept).contains("x-scheme-handler/velmo=velmo.desktop"));
        QVERIFY(read(kept).contains("text/html=firefox.desktop"));
        QVERIFY(!SchemeHandler::install("/usr/bin/velmo", apps, list, data));
    }

    // A build tree: the entry shows the build's own icon file. An installed Velmo: its own
    // entry under the prefix serves, nothing is written into the user's applications.
    void aBuildTreeWritesItsEntryAnInstalledVelmoDoesNot() {
        QTemporaryDir dir;
        const QString apps = dir.filePath("home/applications");
        const QString list = dir.filePath("home/mimeapps.list");
        const QString icon = dir.filePath("build/share/icons/hicolor/256x256/apps/ai.velmo.Velmo.png");
        QVERIFY(QDir().mkpath(QFileInfo(icon).absolutePath()));
        QFile(icon).open(QIODevice::WriteOnly);
        const QString build = dir.filePath("build/bin/velmo");
        QVERIFY(SchemeHandler::install(build, apps, list, SchemeHandler::dataDirsOf(build)));
        QVERIFY(read(apps + "/velmo.desktop").contains("\nIcon=" + icon + "\n"));

        QTemporaryDir home;
        const QString installed = dir.filePath("usr/share/applications/ai.velmo.Velmo.desktop");
        QVERIFY(QDir().mkpath(QFileInfo(installed).absolutePath()));
        QFile(installed).open(QIODevice::WriteOnly);
        const QString program = dir.filePath("usr/lib/velmo/velmo-app");
        const QStringList data = SchemeHandler::dataDirsOf(program);
        QVERIFY(data.contains(dir.filePath("usr/share")));
        QCOMPARE(SchemeHandler::installedEntry(data), std::optional<QString>(installed));
        QCOMPARE(SchemeHandler::installedEntry(SchemeHandler::dataDirsOf(dir.filePath("usr/bin/velmo-app"))),
                 std::optional<QString>(installed));
        QVERIFY(SchemeHandler::install(program, home.filePath("applications"), home.filePath("mimeapps.list"), data));
        QVERIFY(!QFileInfo::exists(home.filePath("applications/velmo.desktop")));
        QCOMPARE(read(home.filePath("mimeapps.list")),
                 QString("[Default Applications]\nx-scheme-handler/velmo=ai.velmo.Velmo.desktop\n"));
        QVERIFY(!SchemeHandler::install(program, home.filePath("applications"), home.filePath("mimeapps.list"), data));
    }
};

VELMO_TEST_CLASS(SchemeHandlerTest)
#include "SchemeHandlerTest.moc"
