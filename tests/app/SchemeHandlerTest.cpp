#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

#include "app/SchemeHandler.h"
#include "platform/FileWriter.h"
#include "support/HeldDisk.h"
#include "platform/SingleInstance.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

QString read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool write(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

// Installs and lets the writer put the files on the disk.
bool installNow(const QString& program, const QString& applications, const QString& services, const QString& mimeApps,
                const QStringList& dataDirs) {
    const bool wrote = SchemeHandler::install(program, applications, services, mimeApps, dataDirs);
    if (!FileWriter::shared().flush(test::kPatienceMs))
        qWarning("the file writer did not finish");
    return wrote;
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
        // A desktop that activates entries over the bus hands the address to the running
        // Velmo (or the one the bus starts) instead of putting it on a command line.
        QVERIFY(entry.contains("\nDBusActivatable=true\n"));
        QVERIFY(SchemeHandler::isBuildEntry(entry));
        // A path the format reserves characters in is quoted, its specials escaped.
        QCOMPARE(SchemeHandler::execArgument("/home/a b/velmo"), QString("\"/home/a b/velmo\""));
        QCOMPARE(SchemeHandler::execArgument("/x/$HOME\"q"), QString("\"/x/\\\\$HOME\\\\\"q\""));
    }

    // The entry's id is the bus name, and the service file starts the program for that
    // name: the two together are what makes the entry activatable.
    void theServiceStartsTheProgramForTheEntrysName() {
        QCOMPARE(SchemeHandler::entryName, SingleInstance::serviceName + ".desktop");
        QCOMPARE(SchemeHandler::serviceFileName, SingleInstance::serviceName + ".service");
        QCOMPARE(SchemeHandler::service("/home/me/velmo/build/bin/velmo"),
                 QString("[D-BUS Service]\nName=ai.velmo.Velmo\nExec=/home/me/velmo/build/bin/velmo\n"));
        QVERIFY(SchemeHandler::isBuildService(SchemeHandler::service("/x/velmo")));
    }

    void theServiceQuotesWhatTheBusWouldSplit_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/opt/velmo-1.0/bin/velmo" << "/opt/velmo-1.0/bin/velmo";
        QTest::newRow("blank") << "/home/a b/velmo" << "'/home/a b/velmo'";
        QTest::newRow("quote") << "/home/it's/velmo" << "'/home/it'\\''s/velmo'";
        QTest::newRow("dollar") << "/x/$HOME/velmo" << "'/x/$HOME/velmo'";
    }
    void theServiceQuotesWhatTheBusWouldSplit() {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(SchemeHandler::serviceExecArgument(program), exec);
    }

    void theDefaultJoinsTheListKeepingTheRest_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        const QString line = "x-scheme-handler/velmo=ai.velmo.Velmo.desktop";
        QTest::newRow("no list") << "" << "[Default Applications]\n" + line + "\n";
        QTest::newRow("other sections")
            << "[Added Associations]\ntext/plain=gedit.desktop;\n"
            << "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n" + line + "\n";
        QTest::newRow("section with others")
            << "[Default Applications]\ntext/html=firefox.desktop\n\n[Added Associations]\na=b\n"
            << "[Default Applications]\ntext/html=firefox.desktop\n" + line + "\n\n[Added Associations]\na=b\n";
        QTest::newRow("another handler replaced")
            << "[Default Applications]\nx-scheme-handler/velmo=velmo.desktop\ntext/html=f.desktop\n"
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
        const QString services = dir.filePath("share/dbus-1/services");
        const QString list = dir.filePath("config/mimeapps.list");
        const QStringList data{dir.filePath("prefix/share")};
        QVERIFY(installNow("/usr/bin/velmo", apps, services, list, data));
        QCOMPARE(read(apps + "/ai.velmo.Velmo.desktop"), SchemeHandler::entry("/usr/bin/velmo", "ai.velmo.Velmo"));
        QCOMPARE(read(services + "/ai.velmo.Velmo.service"), SchemeHandler::service("/usr/bin/velmo"));
        QVERIFY(read(list).contains("x-scheme-handler/velmo=ai.velmo.Velmo.desktop"));
        QVERIFY(!installNow("/usr/bin/velmo", apps, services, list, data));
        // The program moved: the entry and the service follow it.
        QVERIFY(installNow("/opt/velmo", apps, services, list, data));
        QVERIFY(read(apps + "/ai.velmo.Velmo.desktop").contains("Exec=/opt/velmo %u"));
        QVERIFY(read(services + "/ai.velmo.Velmo.service").contains("\nExec=/opt/velmo\n"));
    }

    // A first launch writes the service, the entry and the default on the writer's thread,
    // the service first; the bus is asked to read its folders once the service is there.
    void aHeldSyncHoldsNoLaunch() {
        QTemporaryDir dir;
        const QString apps = dir.filePath("share/applications");
        const QString services = dir.filePath("share/dbus-1/services");
        const QString list = dir.filePath("config/mimeapps.list");
        test::HeldDisk disk(dir.path());
        disk.hold();
        int servicesChanged = 0;
        QVERIFY(SchemeHandler::install("/usr/bin/velmo", apps, services, list, {dir.filePath("prefix/share")},
                                       FileWriter::shared(), [&] { ++servicesChanged; }));
        QCOMPARE(test::ticksWhileHeld(disk, 5), 5);
        QCOMPARE(servicesChanged, 0);
        disk.release();
        QVERIFY(FileWriter::shared().flush(test::kPatienceMs));
        QCOMPARE(servicesChanged, 1);
        QCOMPARE(disk.onMainThread(), 0);
        QCOMPARE(disk.files(), (QStringList{SchemeHandler::serviceFileName, SchemeHandler::entryName, "mimeapps.list"}));
        QCOMPARE(read(services + "/ai.velmo.Velmo.service"), SchemeHandler::service("/usr/bin/velmo"));
        QVERIFY(read(list).contains("x-scheme-handler/velmo=ai.velmo.Velmo.desktop"));
    }

    // The entry earlier build runs wrote under another id goes; one the user wrote under
    // that name stays.
    void anEarlierBuildsEntryIsReplaced() {
        QTemporaryDir dir;
        const QString apps = dir.filePath("share/applications");
        const QString services = dir.filePath("share/dbus-1/services");
        const QString list = dir.filePath("config/mimeapps.list");
        const QString old = apps + "/velmo.desktop";
        const QString earlier = "[Desktop Entry]\nType=Application\nName=Velmo\nComment=" + SchemeHandler::comment +
                                "\nIcon=ai.velmo.Velmo\nExec=/old/velmo %u\nMimeType=x-scheme-handler/velmo;\nTerminal=false\n";
        QVERIFY(write(old, earlier));
        QVERIFY(write(list, "[Default Applications]\nx-scheme-handler/velmo=velmo.desktop\n"));
        QVERIFY(installNow("/usr/bin/velmo", apps, services, list, {dir.filePath("prefix/share")}));
        QVERIFY(!QFileInfo::exists(old));
        QCOMPARE(read(list), QString("[Default Applications]\nx-scheme-handler/velmo=ai.velmo.Velmo.desktop\n"));

        const QString mine = "[Desktop Entry]\nType=Application\nName=My velmo player\nExec=mpv %u\n";
        QVERIFY(write(old, mine));
        installNow("/usr/bin/velmo", apps, services, list, {dir.filePath("prefix/share")});
        QCOMPARE(read(old), mine);
    }

    // A FIFO in the list's place neither hangs the launch nor is replaced.
    void aListThatIsNotAFileIsLeftAlone() {
        QTemporaryDir dir;
        const QString apps = dir.filePath("share/applications");
        const QString list = dir.filePath("mimeapps.list");
        QCOMPARE(::mkfifo(QFile::encodeName(list).constData(), 0600), 0);
        installNow("/usr/bin/velmo", apps, dir.filePath("services"), list, {dir.filePath("prefix/share")});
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
        const QString services = dir.filePath("share/dbus-1/services");
        QVERIFY(installNow("/usr/bin/velmo", apps, services, list, data));
        QVERIFY(QFileInfo(list).isSymLink());
        QVERIFY(read(kept).contains("x-scheme-handler/velmo=ai.velmo.Velmo.desktop"));
        QVERIFY(read(kept).contains("text/html=firefox.desktop"));
        QVERIFY(!installNow("/usr/bin/velmo", apps, services, list, data));
    }

    // A build tree: the entry shows the build's own icon file, and the service names the
    // build's program. An installed Velmo: its own entry and service under the prefix
    // serve; nothing is written into the user's folders, and what a build run wrote there
    // (which would take their place) is removed.
    void aBuildTreeWritesItsEntryAnInstalledVelmoDoesNot() {
        QTemporaryDir dir;
        const QString apps = dir.filePath("home/applications");
        const QString services = dir.filePath("home/dbus-1/services");
        const QString list = dir.filePath("home/mimeapps.list");
        const QString icon = dir.filePath("build/share/icons/hicolor/256x256/apps/ai.velmo.Velmo.png");
        QVERIFY(QDir().mkpath(QFileInfo(icon).absolutePath()));
        QFile(icon).open(QIODevice::WriteOnly);
        const QString build = dir.filePath("build/bin/velmo");
        QVERIFY(installNow(build, apps, services, list, SchemeHandler::dataDirsOf(build)));
        QVERIFY(read(apps + "/ai.velmo.Velmo.desktop").contains("\nIcon=" + icon + "\n"));
        QVERIFY(read(services + "/ai.velmo.Velmo.service").contains("\nExec=" + build + "\n"));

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
        QVERIFY(installNow(program, home.filePath("applications"), home.filePath("services"),
                                       home.filePath("mimeapps.list"), data));
        QVERIFY(!QFileInfo::exists(home.filePath("applications/ai.velmo.Velmo.desktop")));
        QVERIFY(!QFileInfo::exists(home.filePath("services/ai.velmo.Velmo.service")));
        QCOMPARE(read(home.filePath("mimeapps.list")),
                 QString("[Default Applications]\nx-scheme-handler/velmo=ai.velmo.Velmo.desktop\n"));
        QVERIFY(!installNow(program, home.filePath("applications"), home.filePath("services"),
                                        home.filePath("mimeapps.list"), data));

        // The build run's files in the same home go when the installed Velmo starts; a
        // service the user wrote stays.
        QVERIFY(installNow(program, apps, services, list, data));
        QVERIFY(!QFileInfo::exists(apps + "/ai.velmo.Velmo.desktop"));
        QVERIFY(!QFileInfo::exists(services + "/ai.velmo.Velmo.service"));
        const QString own = "[D-BUS Service]\nName=ai.velmo.Velmo\nSystemdService=velmo.service\nExec=/usr/bin/velmo\n";
        QVERIFY(write(services + "/ai.velmo.Velmo.service", own));
        installNow(program, apps, services, list, data);
        QCOMPARE(read(services + "/ai.velmo.Velmo.service"), own);
    }
};

VELMO_TEST_CLASS(SchemeHandlerTest)
#include "SchemeHandlerTest.moc"
