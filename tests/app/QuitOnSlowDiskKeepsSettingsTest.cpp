// A quit on a disk that holds every sync longer than the quit waits: a setting changed a
// moment before it, or a remembered person renamed, is left as a whole copy
// (".defaults.json.velmo-save-…", ".people.json.velmo-save-…") beside the older file it
// was to replace. The next launch's settling weighs the copy against the file by revision
// and takes the newer: the change is there, on the disk and in what the launch shows.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "app/AppDelegate.h"
#include "archive/records/Person.h"
#include "archive/store/MeetingLibrary.h"
#include "archive/store/VoiceVault.h"
#include "platform/Clock.h"
#include "platform/FileWriter.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "support/HeldDisk.h"
#include "support/MeetingFiles.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"
#include "support/TreeCopy.h"

using namespace velmo;

namespace {

int cutCopiesIn(const QString& folder) {
    int n = 0;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        if (it.next().contains(".velmo-save-"))
            ++n;
    return n;
}

}  // namespace

class QuitOnSlowDiskKeepsSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        Paths::setMeetingsDirOverride({});
        Paths::setPeopleDirOverride({});
    }

    void aChangeCutOffByTheQuitIsThereAtTheNextLaunch_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("the settings") << "settings";
        QTest::newRow("the people file") << "people";
    }
    void aChangeCutOffByTheQuitIsThereAtTheNextLaunch() {
        QFETCH(QString, file);
        // Everything on the slow disk: the settings' folder (the process's own, as the
        // launch's store names it), the meetings and the people beside them.
        const QString root = QFileInfo(Paths::configDir()).path();
        QVERIFY(QDir(root).removeRecursively() && QDir().mkpath(root));
        const QString settingsFile = Paths::defaultsFile();
        const QString people = root + "/people";
        const QStringList arguments{"velmo", "--meetings-dir", root + "/meetings", "--people-dir", people};
        Person person;
        person.id = "6F1C2B9E-2D1A-4C55-9C1B-8A0E3D4F5A6B";
        person.name = "처음 이름";
        person.vector = {1.0f, 0.0f};
        person.seconds = 12;
        person.meetings = 1;
        person.last = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
        {
            test::HeldDisk disk(root);
            // Each store with a writer of its own, as the quit found them.
            FileWriter writer;
            UserDefaults settings(settingsFile, nullptr, &writer);
            settings.set("textScale", 1.0);
            settings.set("meetingRetention", "forever");
            QVERIFY(QDir().mkpath(people));
            {
                QFile f(people + "/people.json");
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(json::encode(QJsonObject{{"created", 1}, {"people", QJsonArray{person.toJson()}}}));
            }
            VoiceVault vault(people, [] { return true; }, nullptr, &writer);
            QCOMPARE(vault.people().size(), 1);
            QVERIFY(test::waitUntil([&] { return writer.pendingPaths().isEmpty(); }));

            // The disk holds every sync from now on; the change comes a moment before the quit.
            disk.hold();
            if (file == "settings")
                settings.set("textScale", 1.1);
            else
                vault.rename(person.id, "고친 이름");
            QVERIFY(test::waitUntil([&] { return disk.holding() > 0; }));
            QVERIFY(test::copyTree(root, root + ".left"));
            disk.release();
        }
        QVERIFY(QDir(root).removeRecursively());
        QVERIFY(QDir().rename(root + ".left", root));
        QCOMPARE(cutCopiesIn(root), 1);

        VirtualClock clock;
        AppDelegate delegate(arguments, &clock);
        MeetingLibrary* library = delegate.library();
        QVERIFY(test::waitUntil([&] { return library->isLoaded(); }));
        library->recoverUnfinished(180, clock.now());
        QVERIFY(test::waitUntil([&] { return !library->isRecovering() && library->writesPending() == 0; }));
        QCOMPARE(cutCopiesIn(root), 0);
        if (file == "settings") {
            const QJsonObject stored = json::parseObject(test::fileBytes(settingsFile));
            QCOMPARE(stored.value("textScale").toDouble(), 1.1);
            QCOMPARE(stored.value("meetingRetention").toString(), QString("forever"));
            QCOMPARE(UserDefaults(settingsFile).doubleValue("textScale"), std::optional<double>(1.1));
            QVERIFY(test::waitUntil([] { return UserDefaults::standard().doubleValue("textScale") == std::optional<double>(1.1); }));
        } else {
            const QJsonObject stored = json::parseObject(test::fileBytes(people + "/people.json"));
            QCOMPARE(stored.value("people").toArray().first().toObject().value("name").toString(), QString("고친 이름"));
            QCOMPARE(delegate.vault()->people().size(), 1);
            QCOMPARE(delegate.vault()->people().first().name, QString("고친 이름"));
        }
    }
};

VELMO_TEST_CLASS(QuitOnSlowDiskKeepsSettingsTest)
#include "QuitOnSlowDiskKeepsSettingsTest.moc"
