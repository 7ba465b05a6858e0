#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "platform/Json.h"
#include "platform/Preferences.h"
#include "platform/FileWriter.h"
#include "platform/UserDefaults.h"
#include "support/TestMain.h"

using namespace velmo;
namespace P = Preferences;

class PreferencesTest : public QObject {
    Q_OBJECT
private slots:
    void firstLaunchDefaults() {
        QTemporaryDir dir;
        UserDefaults d(dir.filePath("defaults.json"));
        for (const QString& on : {P::islandAlways, P::meetingNotes, P::rememberPeople, P::autoSync, P::openAfterMeeting,
                                  P::sidebarPinsOpen})
            QVERIFY2(P::flag(d, on), qPrintable(on));
        for (const QString& off : {P::recordMeetings, P::githubDisconnected, P::callAudioScreenCapture,
                                   P::noSourceHintShown, P::askMicOnLaunch, P::sidebarHidden, P::devDebugText})
            QVERIFY2(!P::flag(d, off), qPrintable(off));
        QCOMPARE(P::text(d, P::meetingRetention), QString("forever"));
        QCOMPARE(P::text(d, P::listenTo), QString("mix"));
        QCOMPARE(P::text(d, P::meetingMode), QString("remote"));
        QCOMPARE(P::text(d, P::devGithubLogin), QString("gh"));
        QCOMPARE(P::text(d, P::devSttModel), QString());
        QCOMPARE(P::number(d, P::textScale), 1.0);
        QCOMPARE(P::number(d, P::sidebarWidth), 300.0);
        QVERIFY(d.all().isEmpty());  // reading writes nothing
    }

    void unusableValuesReadAsDefaults_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");  // JSON
        QTest::addColumn<QString>("reads");   // JSON
        QTest::newRow("NO is on") << P::islandAlways << R"("NO")" << "true";
        QTest::newRow("notes as 0") << P::meetingNotes << "0" << "true";
        QTest::newRow("people false") << P::rememberPeople << "false" << "false";
        QTest::newRow("autoSync text") << P::autoSync << R"("false")" << "true";
        QTest::newRow("open after") << P::openAfterMeeting << R"("NO")" << "true";
        QTest::newRow("record as text") << P::recordMeetings << R"("YES")" << "false";
        QTest::newRow("record true") << P::recordMeetings << "true" << "true";
        QTest::newRow("retention unknown") << P::meetingRetention << R"("week")" << R"("forever")";
        QTest::newRow("retention capital") << P::meetingRetention << R"("Days30")" << R"("forever")";
        QTest::newRow("retention ok") << P::meetingRetention << R"("days90")" << R"("days90")";
        QTest::newRow("listen mic") << P::listenTo << R"("mic")" << R"("mix")";
        QTest::newRow("listen system") << P::listenTo << R"("system")" << R"("system")";
        QTest::newRow("mode hyphen") << P::meetingMode << R"("in-person")" << R"("remote")";
        QTest::newRow("mode capital") << P::meetingMode << R"("Inperson")" << R"("remote")";
        QTest::newRow("mode inperson") << P::meetingMode << R"("inperson")" << R"("inperson")";
        QTest::newRow("scale text") << P::textScale << R"("big")" << "1.0";
    }
    void unusableValuesReadAsDefaults() {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, reads);
        QTemporaryDir dir;
        UserDefaults d(dir.filePath("defaults.json"));
        d.set(key, json::parseValue(stored.toUtf8()));
        QCOMPARE(P::find(key)->read(d), json::parseValue(reads.toUtf8()));
    }

    // Another program changes the file: the store sees the key and its own next write
    // keeps it.
    void outsideEditsAreSeenAndKept() {
        QTemporaryDir dir;
        const QString path = dir.filePath("defaults.json");
        UserDefaults d(path);
        d.set(P::islandAlways, false);
        QVERIFY(FileWriter::shared().flush(test::kPatienceMs));
        QSignalSpy changed(&d, &UserDefaults::changed);
        json::writeFileAtomic(path, R"({"islandAlways": false, "callAudio.screenCapture": true})");
        QVERIFY(changed.wait(5000));
        QCOMPARE(changed.first().first().toString(), P::callAudioScreenCapture);
        QVERIFY(P::flag(d, P::callAudioScreenCapture));

        // An edit the watcher has not reported yet is read before the next write.
        QVERIFY(FileWriter::shared().flush(test::kPatienceMs));
        json::writeFileAtomic(path, R"({"islandAlways": false, "callAudio.screenCapture": true, "listenTo": "system"})");
        d.set(P::meetingMode, QStringLiteral("inperson"));
        QVERIFY(FileWriter::shared().flush(test::kPatienceMs));
        UserDefaults again(path);
        QCOMPARE(P::text(again, P::listenTo), QString("system"));
        QCOMPARE(P::text(again, P::meetingMode), QString("inperson"));
        QVERIFY(P::flag(again, P::callAudioScreenCapture));

        // A second store on the same file follows the first's writes.
        QSignalSpy seen(&again, &UserDefaults::changed);
        d.set(P::recordMeetings, true);
        QVERIFY(seen.wait(5000) || seen.count() > 0);
        QVERIFY(P::flag(again, P::recordMeetings));
    }

    void everyKeyOnce() {
        QStringList keys;
        for (const Preference& p : P::table()) {
            QVERIFY2(!keys.contains(p.key), qPrintable(p.key));
            keys.append(p.key);
        }
        QVERIFY(!P::find("nope"));
    }
};

VELMO_TEST_CLASS(PreferencesTest)
#include "PreferencesTest.moc"
