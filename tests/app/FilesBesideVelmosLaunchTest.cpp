// ctest-labels: dbus
// The built application launched over folders where the user (and another account) keep
// files beside Velmo's: the launch's clean-up of what cut writes left takes only Velmo's
// own temporary files, and a user's older copy of a meeting's record, newer by its file
// time, never takes the record's place.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/records/SavedMeeting.h"
#include "audio/recording/CafWriter.h"
#include "platform/Json.h"
#include "platform/PrivateBus.h"
#include "support/AppLaunch.h"
#include "support/MeetingFiles.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

class FilesBesideVelmosLaunchTest : public QObject {
    Q_OBJECT
    const QString binary = QStringLiteral(VELMO_BIN_DIR "/velmo");
    std::unique_ptr<test::PrivateBus> bus;
    std::unique_ptr<QTemporaryDir> home;

    QString log() const { return test::AppLaunch::log(home->path()); }
    // The launch's environment: the home, the private bus, no engine.
    void prepare(QProcess& app) const {
        auto env = test::AppLaunch::environment(home->path());
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus->address());
        env.insert("HOME", home->path());
        env.insert("VELMO_ENGINE_BIN", home->filePath("no-engine"));
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }

    static bool put(const QString& path, const QByteArray& bytes, mode_t mode = 0644) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return false;
        f.close();
        return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
    }
    static bool age(const QString& path, int seconds) {
        QFile f(path);
        return f.open(QIODevice::ReadWrite) &&
               f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(seconds), QFileDevice::FileModificationTime);
    }
    static QByteArray record(const QString& id, const QString& title, int revision) {
        SavedMeeting m;
        m.id = id;
        m.mode = QStringLiteral("inperson");
        m.start = QDateTime::fromString("2026-12-01T09:00:00Z", Qt::ISODate);
        m.end = m.start.addSecs(600);
        m.notes = SavedMeeting::Notes::off;
        m.title = title;
        QJsonObject o = m.toJson();
        o.insert("revision", revision);
        return json::encode(o);
    }

private slots:
    void initTestCase() { QVERIFY2(QFile::exists(binary), "build the velmo target first"); }
    void init() {
        bus = std::make_unique<test::PrivateBus>();
        if (!bus->start())
            QSKIP("no dbus-daemon to run a private bus");
        home = std::make_unique<QTemporaryDir>();
    }
    void cleanup() {
        bus.reset();
        home.reset();
    }

    void theLaunchTakesOnlyVelmosOwnLeftovers() {
        const QString config = home->filePath("config/velmo");
        const QString people = home->filePath("data/Velmo/people");
        const QString meetings = home->filePath("data/Velmo/meetings");
        const QString id = "20261201-090000";
        const QString other = "20261201-100000";
        // The user's copies and notes beside Velmo's files, each newer by its time.
        const QMap<QString, QByteArray> users{
            {config + "/defaults.json.backup", "{\"meetingRetention\": \"forever\"}"},
            {config + "/defaults.json.241217", "{\"meetingRetention\": \"days30\"}"},
            {people + "/people.json.backup", "{\"people\": []}"},
            {meetings + "/" + id + ".json.backup", record(id, "Before the rename", 5)},
        };
        for (auto it = users.cbegin(); it != users.cend(); ++it) {
            QVERIFY(put(it.key(), it.value()));
            QVERIFY(age(it.key(), -10));
        }
        // The meeting, renamed on its page since the user's copy.
        const QByteArray renamed = record(id, "Renamed on the page", 6);
        QVERIFY(put(meetings + "/" + id + ".json", renamed, 0600));
        QVERIFY(age(meetings + "/" + id + ".json", -3600));
        // Another account's files of the form an earlier version's temporary files took
        // (only root can give a file away: without it they are the user's own, which stay
        // as well).
        const QStringList others{meetings + "/" + id + ".json.Ab12Cd", meetings + "/" + other + ".json.Xy12Zq"};
        for (const QString& path : others) {
            QVERIFY(put(path, record(path.contains(other) ? other : id, "Another account's", 50), 0600));
            if (::geteuid() == 0)
                QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        }
        // Velmo's own leftovers: the settings' cut write goes; the meeting's cut save of an
        // earlier state goes without taking the record's place.
        const QString cutSettings = config + "/.defaults.json.velmo-save-Cu12Tw34Ri56";
        const QString cutRecord = meetings + "/." + id + ".json.velmo-save-Cu12Tw34Ri56";
        QVERIFY(put(cutSettings, "{\"meetingRe", 0600));
        QVERIFY(put(cutRecord, record(id, "Before the rename", 5), 0600));

        QProcess app;
        prepare(app);
        app.start(binary, {"--no-source"});
        QVERIFY(app.waitForStarted(5000));
        QVERIFY2(test::waitUntil([&] { return log().contains("launch finished"); }, 60000), qPrintable(log().right(1500)));
        QVERIFY2(test::waitUntil([&] { return log().contains(".defaults.json.velmo-save-Cu12Tw34Ri56"); }, 30000),
                 qPrintable(log().right(1500)));
        QVERIFY(test::AppLaunch::ends(app));

        QVERIFY(!QFile::exists(cutSettings));
        QVERIFY(!QFile::exists(cutRecord));
        for (auto it = users.cbegin(); it != users.cend(); ++it)
            QCOMPARE(test::fileBytes(it.key()), it.value());
        QCOMPARE(test::fileBytes(meetings + "/" + id + ".json"), renamed);
        for (const QString& path : others)
            QVERIFY2(QFile::exists(path), qPrintable(path));
    }

    // A file Velmo cannot read is set aside under a name that is free: the user's own file
    // of the name Velmo gives such a file, even of the mode Velmo gives its own, stays
    // byte for byte, and the log says where the unreadable one went.
    void anUnreadableFileIsSetAsideBesideTheUsersOwn_data() {
        QTest::addColumn<QString>("folder");      // under the home
        QTest::addColumn<QString>("file");        // the file Velmo cannot read
        QTest::addColumn<QString>("setAside");    // the name it would be set aside as
        QTest::newRow("the settings") << "config/velmo" << "defaults.json" << "defaults.json.unreadable";
        QTest::newRow("the people file") << "data/Velmo/people" << "people.json" << "people.json.bak";
    }
    void anUnreadableFileIsSetAsideBesideTheUsersOwn() {
        QFETCH(QString, folder);
        QFETCH(QString, file);
        QFETCH(QString, setAside);
        const QString at = home->filePath(folder);
        const QByteArray unreadable = "{\"torn\": ";
        const QByteArray users = "the user's own, kept by hand";
        QVERIFY(put(at + "/" + file, unreadable, 0600));
        QVERIFY(put(at + "/" + setAside, users, 0600));

        QProcess app;
        prepare(app);
        app.start(binary, {"--no-source"});
        QVERIFY(app.waitForStarted(5000));
        QVERIFY2(test::waitUntil([&] { return log().contains("launch finished"); }, 60000), qPrintable(log().right(1500)));
        QVERIFY(test::AppLaunch::ends(app));

        QCOMPARE(test::fileBytes(at + "/" + setAside), users);
        QCOMPARE(test::fileBytes(at + "/" + setAside + "-2"), unreadable);
        QVERIFY2(log().contains(setAside + "-2"), qPrintable(log().right(1500)));
    }

    // A folder the user keeps recordings in, named with --meetings-dir: the launch takes
    // only a recording of Velmo's own that no meeting claims, says so, and leaves the
    // folder's mode as it was.
    void aNamedFolderKeepsTheUsersRecordingsAndItsMode() {
        const QString folder = home->filePath("Music/interviews");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        const QString id = "20261201-090000";
        QVERIFY(put(folder + "/" + id + ".json", record(id, "Kept", 1), 0600));
        // The user's recordings, some under the recorder's very names and mode (one a
        // recording of Velmo's put back from a backup with "cp -p"): only what the recorder
        // wrote, its mark naming the very file, is Velmo's.
        const QStringList users{"interview-monday.caf", "podcast.caf", id + " copy.caf", "my-interview.caf.1",
                                "20261130-110000.caf", "20261130-110000.part-0001.caf"};
        const QString orphan = "20261130-100000.part-0001.caf";
        const QString putBack = "20261130-120000.caf";
        for (const QString& name : users) {
            QVERIFY(put(folder + "/" + name, "not much of a recording", 0600));
            QVERIFY(age(folder + "/" + name, -3600));
        }
        {
            CafWriter recorder;
            QVERIFY(recorder.open(folder + "/" + orphan, CafWriter::Format{}, QByteArray()));
            QVERIFY(recorder.writePacket("abc", 3));
            QVERIFY(recorder.close(1024, 0, 0));
        }
        QVERIFY(QFile::copy(folder + "/" + orphan, folder + "/" + putBack));
        QVERIFY(::chmod(QFile::encodeName(folder + "/" + putBack).constData(), 0600) == 0);
        const QByteArray putBackBytes = test::fileBytes(folder + "/" + putBack);
        QVERIFY(age(folder + "/" + orphan, -3600));
        QVERIFY(age(folder + "/" + putBack, -3600));
        QProcess app;
        prepare(app);
        app.start(binary, {"--no-source", "--meetings-dir", folder});
        QVERIFY(app.waitForStarted(5000));
        QVERIFY2(test::waitUntil([&] { return log().contains("recording of no meeting removed: " + orphan); }, 60000),
                 qPrintable(log().right(1500)));
        QVERIFY(test::AppLaunch::ends(app));
        for (const QString& name : users)
            QCOMPARE(test::fileBytes(folder + "/" + name), QByteArray("not much of a recording"));
        QCOMPARE(test::fileBytes(folder + "/" + putBack), putBackBytes);
        QVERIFY(!QFile::exists(folder + "/" + orphan));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0755);
    }
};

VELMO_TEST_CLASS(FilesBesideVelmosLaunchTest)
#include "FilesBesideVelmosLaunchTest.moc"
