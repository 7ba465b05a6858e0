#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cmath>

#include "ArchiveTestUtil.h"
#include "archive/store/VoiceVault.h"
#include "platform/FileWriter.h"
#include "support/HeldDisk.h"
#include "support/HostileFile.h"
#include "support/PlantedFile.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

MeetingPrint print(const QString& key, QList<float> vector, float seconds) {
    return MeetingPrint{key, "mic", std::move(vector), seconds, std::nullopt};
}

SavedMeeting meetingAt(const QString& id, const QDateTime& start) { return meeting(id, start); }

// Lets the vault's writes reach the disk and their outcomes come back.
void settle() { QVERIFY(FileWriter::shared().flush(kPatienceMs)); }

void compareVectors(const QList<float>& got, const QList<float>& want) {
    QCOMPARE(got.size(), want.size());
    for (qsizetype i = 0; i < got.size(); ++i)
        QVERIFY2(std::fabs(got[i] - want[i]) < 1e-6f, qPrintable(QString("%1: %2 vs %3").arg(i).arg(got[i]).arg(want[i])));
}

}  // namespace

class VoiceVaultTest : public QObject {
    Q_OBJECT
private slots:
    void mergingAgainstHandComputedVectors_data() {
        QTest::addColumn<QList<QList<float>>>("vectors");
        QTest::addColumn<QList<float>>("weights");
        QTest::addColumn<QList<float>>("result");  // empty: no result
        QTest::newRow("3 and 1") << QList<QList<float>>{{1, 0}, {0, 1}} << QList<float>{3, 1}
                                 << QList<float>{0.9486833f, 0.3162278f};  // (3, 1) / sqrt(10)
        QTest::newRow("other dimension skipped") << QList<QList<float>>{{0, 2, 0}, {1, 1}, {0, 0, 3}} << QList<float>{1, 5, 1}
                                                 << QList<float>{0, 0.5547002f, 0.8320503f};  // (0, 2, 3) / sqrt(13)
        QTest::newRow("zero and NaN weights dropped") << QList<QList<float>>{{5, 5}, {0, 2}, {3, 4}}
                                                      << QList<float>{0, std::nanf(""), 2} << QList<float>{0.6f, 0.8f};
        QTest::newRow("empty vector first") << QList<QList<float>>{{}, {0, -2}} << QList<float>{1, 1} << QList<float>{0, -1};
        QTest::newRow("cancels out") << QList<QList<float>>{{1, 0}, {-1, 0}} << QList<float>{1, 1} << QList<float>{};
        QTest::newRow("nothing") << QList<QList<float>>{} << QList<float>{} << QList<float>{};
    }

    void mergingAgainstHandComputedVectors() {
        QFETCH(QList<QList<float>>, vectors);
        QFETCH(QList<float>, weights);
        QFETCH(QList<float>, result);
        QList<std::pair<QList<float>, float>> pairs;
        for (qsizetype i = 0; i < vectors.size(); ++i)
            pairs.append({vectors[i], weights[i]});
        const auto merged = VoiceVault::merge(pairs);
        if (result.isEmpty()) {
            QVERIFY(!merged);
            return;
        }
        QVERIFY(merged);
        compareVectors(*merged, result);
    }

    void rememberNewAndExistingPeople() {
        QTemporaryDir tmp;
        VoiceVault vault(tmp.path(), [] { return true; });
        SavedMeeting first = meetingAt("20260101-100000", utc(2026, 1, 1, 10));
        first.voices = QList<VoiceEntry>{{"화자 2", {}, {}, QString("화자 1")}};
        vault.keep({print("화자 1", {1, 0}, 3), print("화자 2", {0, 1}, 1), print("화자 3", {1, 1}, 9)}, first.id);
        QSignalSpy changed(&vault, &VoiceVault::peopleChanged);
        const auto id = vault.remember("화자 1", " 민수 ", std::nullopt, first);
        QVERIFY(id);
        QCOMPARE(changed.count(), 1);
        const Person p = vault.people().first();
        QCOMPARE(p.name, QString("민수"));
        compareVectors(p.vector, {0.9486833f, 0.3162278f});  // 화자 2 was merged into 화자 1
        QCOMPARE(p.seconds, 4.0f);
        QCOMPARE(p.meetings, 1);
        QCOMPARE(p.last, first.start);
        QCOMPARE(p.color, 0);
        QVERIFY(QUuid::fromString(p.id).isNull() == false && p.id == p.id.toUpper());

        // The same speaker again: nothing new is absorbed.
        QCOMPARE(vault.remember("화자 1", "민수", *id, first), id);
        QCOMPARE(vault.people().first().seconds, 4.0f);
        QCOMPARE(vault.people().first().meetings, 1);
        settle();
        const QJsonObject file = QJsonDocument::fromJson(readFile(vault.meetingFilePath(first.id))).object();
        QCOMPARE(file.value("absorbed").toObject().value(*id).toArray().size(), 2);

        // A second meeting: weighted by the seconds already behind the print.
        SavedMeeting second = meetingAt("20260102-100000", utc(2026, 1, 2, 10));
        vault.keep({print("화자 1", {0, 1}, 4)}, second.id);
        QCOMPARE(vault.remember("화자 1", "", *id, second), id);
        const Person after = vault.people().first();
        // 4 s behind (3, 1)/sqrt(10), plus 4 s of (0, 1).
        const float x = 4 * 0.9486833f, y = 4 * 0.3162278f + 4, n = std::sqrt(x * x + y * y);
        compareVectors(after.vector, {x / n, y / n});
        QCOMPARE(after.seconds, 8.0f);
        QCOMPARE(after.meetings, 2);
        QCOMPARE(after.last, second.start);

        // Read back from disk, compact and sorted.
        settle();
        VoiceVault again(tmp.path(), [] { return true; });
        QCOMPARE(again.people().size(), 1);
        compareVectors(again.people().first().vector, after.vector);
        QVERIFY(!readFile(tmp.filePath("people.json")).contains('\n'));
    }

    void nothingIsRememberedWhenItShouldNotBe() {
        QTemporaryDir tmp;
        bool enabled = false;
        VoiceVault vault(tmp.path(), [&] { return enabled; });
        SavedMeeting m = meetingAt("20260101-100000", utc(2026, 1, 1, 10));
        vault.keep({print("화자 1", {1, 0}, 3)}, m.id);
        QVERIFY(!QFile::exists(vault.meetingFilePath(m.id)));
        enabled = true;
        vault.keep({print("화자 1", {1, 0}, 3)}, m.id);
        enabled = false;
        QVERIFY(!vault.remember("화자 1", "민수", std::nullopt, m));
        enabled = true;
        QVERIFY(!vault.remember("화자 1", "   ", std::nullopt, m));
        QVERIFY(!vault.remember("화자 9", "민수", std::nullopt, m));
        QVERIFY(!vault.remember("화자 1", "민수", QString("gone"), m));
        QVERIFY(!QFile::exists(tmp.filePath("people.json")));
    }

    void coloursCycleAndSurviveForgetting() {
        QTemporaryDir tmp;
        VoiceVault vault(tmp.path(), [] { return true; });
        SavedMeeting m = meetingAt("20260101-100000", utc(2026, 1, 1, 10));
        QList<MeetingPrint> prints;
        for (int i = 1; i <= 8; ++i)
            prints.append(print(QString("화자 %1").arg(i), {1, float(i)}, 1));
        vault.keep(prints, m.id);
        for (int i = 1; i <= 7; ++i)
            vault.remember(QString("화자 %1").arg(i), QString("p%1").arg(i), std::nullopt, m);
        QCOMPARE(vault.people().at(6).color, 0);
        vault.forgetPerson(vault.people().first().id);
        vault.remember("화자 8", "p8", std::nullopt, m);
        QCOMPARE(vault.people().last().color, 1);
        QCOMPARE(vault.created(), 8);
        vault.rename(vault.people().first().id, "  새 이름 ");
        QCOMPARE(vault.people().first().name, QString("새 이름"));
        vault.rename(vault.people().first().id, "   ");
        QCOMPARE(vault.people().first().name, QString("새 이름"));
    }

    void unreadablePeopleFileIsSetAside() {
        QTemporaryDir tmp;
        writeFile(tmp.filePath("people.json"),
                  R"({"created":1,"people":[{"id":"A","name":"n","vector":[1],"seconds":1,"meetings":1,"last":"2026-01-01T00:00:00Z"}]})");
        writeFile(tmp.filePath("people.json.bak"), "older backup");
        LogWatch log;
        VoiceVault vault(tmp.path(), [] { return true; });
        QVERIFY(vault.people().isEmpty());
        // Under a free name: the user's own backup stays as it was, and the log says where.
        QCOMPARE(log.lines(), (QStringList{"people file skipped: people.json", "people file unreadable: kept as people.json.bak-2"}));
        QVERIFY(!QFile::exists(tmp.filePath("people.json")));
        QCOMPARE(readFile(tmp.filePath("people.json.bak")), QByteArray("older backup"));
        QVERIFY(readFile(tmp.filePath("people.json.bak-2")).contains("\"id\":\"A\""));
    }

    void undecodableMeetingFileIsReplaced() {
        QTemporaryDir tmp;
        VoiceVault vault(tmp.path(), [] { return true; });
        SavedMeeting m = meetingAt("20260101-100000", utc(2026, 1, 1, 10));
        QDir().mkpath(tmp.filePath("meetings"));
        writeFile(vault.meetingFilePath(m.id), "{broken");
        LogWatch log;
        QVERIFY(!vault.remember("화자 1", "민수", std::nullopt, m));
        QCOMPARE(log.countStarting("people file skipped: 20260101-100000.json"), 1);
        vault.keep({print("화자 1", {1, 0}, 3)}, m.id);
        QVERIFY(vault.hasPrints(m.id));
    }

    // What sits under the vault's file names but is no file it wrote is skipped with a log
    // line naming it, without hanging the launch or filling memory: people.json is set
    // aside as any unreadable one is, a meeting's voice file is treated as empty, and the
    // next writes make regular files the next launch reads.
    void specialFilesAreSkipped_data() {
        QTest::addColumn<QString>("kind");
        for (const QString& kind : HostileFile::kinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    void specialFilesAreSkipped() {
        QFETCH(QString, kind);
        QTemporaryDir tmp;
        const SavedMeeting m = meetingAt("20260101-100000", utc(2026, 1, 1, 10));
        QVERIFY(QDir().mkpath(tmp.filePath("meetings")));
        QVERIFY(HostileFile::plant(kind, tmp.filePath("people.json")));
        QVERIFY(HostileFile::plant(kind, tmp.filePath("meetings/" + m.id + ".json")));
        LogWatch log;
        VoiceVault vault(tmp.path(), [] { return true; });
        QVERIFY(vault.people().isEmpty());
        QCOMPARE(log.countStarting("people file skipped: people.json (" + HostileFile::reason(kind) + ")"), 1);
        QCOMPARE(log.countStarting("people file unreadable: kept as people.json.bak"), 1);
        QVERIFY(!vault.hasPrints(m.id));
        QCOMPARE(log.countStarting("people file skipped: " + m.id + ".json (" + HostileFile::reason(kind) + ")"), 1);

        vault.keep({print("화자 1", {1, 0}, 3)}, m.id);
        QVERIFY(vault.remember("화자 1", "민수", std::nullopt, m));
        settle();
        const VoiceVault again(tmp.path(), [] { return true; });
        QCOMPARE(again.people().size(), 1);
        QVERIFY(again.hasPrints(m.id));
    }

    // The vault's files are its own: a link in the place of people.json or a meeting's
    // voice file is neither read nor written through. people.json's is set aside as itself
    // (people.json.bak is the link), a meeting file's is replaced by the next write, and
    // the file it points to, the user's, keeps every byte.
    void linksInTheVaultAreNeitherReadNorWrittenThrough_data() {
        PlantedFile::rows();
    }
    void linksInTheVaultAreNeitherReadNorWrittenThrough() {
        QFETCH(QString, kind);
        QTemporaryDir tmp;
        QTemporaryDir elsewhere;
        const SavedMeeting m = meetingAt("20260101-100000", utc(2026, 1, 1, 10));
        {
            VoiceVault outside(elsewhere.path(), [] { return true; });
            outside.keep({print("화자 1", {0, 1}, 5)}, m.id);
            QVERIFY(outside.remember("화자 1", "바깥 사람", std::nullopt, m));
        }
        settle();
        const QString outsidePeople = elsewhere.filePath("people.json");
        const QString outsideMeeting = elsewhere.filePath("meetings/" + m.id + ".json");
        const QByteArray peopleBytes = readFile(outsidePeople);
        const QByteArray meetingBytes = readFile(outsideMeeting);
        QVERIFY(peopleBytes.contains("바깥 사람"));

        QVERIFY(QDir().mkpath(tmp.filePath("meetings")));
        const QString people = tmp.filePath("people.json");
        const QString meetingFile = tmp.filePath("meetings/" + m.id + ".json");
        QVERIFY(PlantedFile::plant(kind, people, outsidePeople));
        QVERIFY(PlantedFile::plant(kind, meetingFile, outsideMeeting));
        LogWatch log;
        VoiceVault vault(tmp.path(), [] { return true; });
        if (kind == PlantedFile::regular) {
            QCOMPARE(vault.people().size(), 1);
            QCOMPARE(vault.people().first().name, QString("바깥 사람"));
            QVERIFY(vault.hasPrints(m.id));
            QVERIFY(log.lines().isEmpty());
            return;
        }
        // Nothing of the outside files is taken in.
        QVERIFY(vault.people().isEmpty());
        QVERIFY(!vault.hasPrints(m.id));
        QCOMPARE(log.countStarting("people file skipped: people.json (not a regular file)"), 1);
        QCOMPARE(log.countStarting("people file unreadable: kept as people.json.bak"), 1);
        QCOMPARE(log.countStarting("people file skipped: " + m.id + ".json (not a regular file)"), 1);
        QCOMPARE(QFileInfo(tmp.filePath("people.json.bak")).isSymLink(), PlantedFile::isLink(kind));

        // The writes make the vault's own files, in the links' places.
        vault.keep({print("화자 1", {1, 0}, 3)}, m.id);
        QVERIFY(vault.remember("화자 1", "민수", std::nullopt, m));
        settle();
        QCOMPARE(log.countStarting("people file was a link, replaced: " + m.id + ".json"), PlantedFile::isLink(kind) ? 1 : 0);
        for (const QString& own : {people, meetingFile}) {
            QVERIFY2(!QFileInfo(own).isSymLink(), qPrintable(own));
            QVERIFY2(QFileInfo(own).isFile(), qPrintable(own));
        }
        QCOMPARE(readFile(outsidePeople), peopleBytes);
        QCOMPARE(readFile(outsideMeeting), meetingBytes);
        QVERIFY(!readFile(people).contains("바깥 사람"));
        const VoiceVault again(tmp.path(), [] { return true; });
        QCOMPARE(again.people().size(), 1);
        QCOMPARE(again.people().first().name, QString("민수"));
        QVERIFY(again.hasPrints(m.id));
    }

    // A meeting's prints that cannot be written are not dropped: they are read in their
    // file's place, written again on `saveUnsaved` until the disk takes them, and go with
    // the meeting when it is forgotten.
    void unwrittenMeetingFileIsKeptAndWrittenLater() {
        QTemporaryDir tmp;
        VoiceVault vault(tmp.path(), [] { return true; });
        const SavedMeeting m = meetingAt("20260101-100000", utc(2026, 1, 1, 10));
        const QString path = vault.meetingFilePath(m.id);
        QVERIFY(QDir().mkpath(path));  // a folder where the file goes: every write fails
        QSignalSpy failed(&vault, &VoiceVault::writeFailed);
        QSignalSpy changed(&vault, &VoiceVault::unsavedChanged);
        LogWatch log;
        vault.keep({print("화자 1", {1, 0}, 3), print("화자 2", {0, 1}, 2)}, m.id);
        QVERIFY(vault.hasPrints(m.id));  // read from memory while the write is on its way
        settle();
        QVERIFY(vault.isUnsaved(m.id));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().at(0).toString(), m.id);
        QCOMPARE(failed.first().at(1).toInt(), EISDIR);
        QCOMPARE(changed.size(), 1);
        QVERIFY(vault.hasPrints(m.id));
        // Naming a speaker works on what is kept and keeps its result too.
        const std::optional<QString> pid = vault.remember("화자 1", "민수", std::nullopt, m);
        QVERIFY(pid);
        QCOMPARE(vault.meetingFile(m.id)->absorbed.value(*pid), QSet<QString>{"화자 1"});
        settle();
        QCOMPARE(vault.meetingFile(m.id)->absorbed.value(*pid), QSet<QString>{"화자 1"});
        QCOMPARE(log.lines().filter("people write failed: ").size(), 2);

        QVERIFY(!vault.saveUnsaved());  // still blocked: tried quietly
        settle();
        QCOMPARE(log.lines().filter("people write failed: ").size(), 2);
        QVERIFY(vault.isUnsaved(m.id));

        QVERIFY(QDir().rmdir(path));
        QVERIFY(!vault.saveUnsaved());  // unsaved until the write is on the disk
        settle();
        QVERIFY(!vault.isUnsaved(m.id));
        QVERIFY(!vault.hasUnsaved());
        QCOMPARE(changed.size(), 2);
        QCOMPARE(log.countStarting("people file saved after all: 20260101-100000.json"), 1);
        VoiceVault reopened(tmp.path(), [] { return true; });
        const auto onDisk = reopened.meetingFile(m.id);
        QVERIFY(onDisk);
        QCOMPARE(onDisk->prints.size(), 2);
        QCOMPARE(onDisk->absorbed.value(*pid), QSet<QString>{"화자 1"});

        // A forgotten meeting leaves nothing waiting to be written.
        QVERIFY(QFile::remove(path) && QDir().mkpath(path));
        vault.keep({print("화자 1", {1, 0}, 3)}, m.id);
        settle();
        QVERIFY(vault.hasUnsaved());
        vault.forgetMeeting(m.id);
        QVERIFY(!vault.hasUnsaved());
    }

    void forgettingAndStoredData() {
        QTemporaryDir tmp;
        VoiceVault vault(tmp.filePath("people"), [] { return true; });
        QVERIFY(!vault.hasStoredData());
        vault.keep({print("화자 1", {1, 0}, 3)}, "20260101-100000");
        QVERIFY(vault.hasStoredData());
        vault.forgetMeeting("../../escape");  // not an identifier: nothing happens
        vault.forgetMeeting("20260101-100000");
        settle();
        QVERIFY(!vault.hasStoredData());
        vault.keep({print("화자 1", {1, 0}, 3)}, "20260101-100000");
        vault.remember("화자 1", "민수", std::nullopt, meetingAt("20260101-100000", utc(2026, 1, 1)));
        QVERIFY(vault.removeAll());
        QVERIFY(vault.people().isEmpty());
        QCOMPARE(vault.created(), 0);
        settle();
        QCOMPARE(QDir(tmp.filePath("people")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(vault.removeAll());
    }

    // The people folder may be one the user named, or the folder beside a named meetings
    // folder: forgetting everyone takes the vault's own files and nothing else there.
    void removingAllLeavesTheUsersFiles() {
        QTemporaryDir tmp;
        const QString root = tmp.filePath("people");
        VoiceVault vault(root, [] { return true; });
        vault.keep({print("화자 1", {1, 0}, 3)}, "20260101-100000");
        vault.remember("화자 1", "민수", std::nullopt, meetingAt("20260101-100000", utc(2026, 1, 1)));
        settle();
        QVERIFY(QFile::exists(root + "/people.json"));
        QVERIFY(QFile::exists(root + "/meetings/20260101-100000.json"));
        // Among them files under the very names the vault gives its own, of the mode it
        // gives them too: what they hold is no vault's.
        const QStringList users{"notes.txt", "people.json.backup", "photos/a.jpg", "meetings/readme.txt",
                                "meetings/20260101-100000 copy.json", "meetings/20260102-100000.json",
                                "meetings/20260103-100000.json"};
        for (const QString& name : users) {
            QVERIFY(QDir().mkpath(QFileInfo(root + "/" + name).absolutePath()));
            writeFile(root + "/" + name, "mine");
        }
        QVERIFY(QFile::setPermissions(root + "/meetings/20260102-100000.json", QFile::ReadOwner | QFile::WriteOwner));
        LogWatch log;
        QVERIFY(vault.removeAll());
        settle();
        for (const QString& name : users)
            QCOMPARE(readFile(root + "/" + name), QByteArray("mine"));
        QVERIFY(!QFile::exists(root + "/people.json"));
        QVERIFY(!QFile::exists(root + "/meetings/20260101-100000.json"));
        // Each removal said, and each file of the vault's name left.
        QCOMPARE(log.countStarting("people file removed: "), 2);
        QCOMPARE(log.countStarting("people file left: "), 2);
        vault.keep({print("화자 1", {1, 0}, 3)}, "20260101-100001");
        settle();
        vault.forgetMeetings();
        vault.forgetMeeting("20260102-100000");
        settle();
        QVERIFY(!QFile::exists(root + "/meetings/20260101-100001.json"));
        QCOMPARE(readFile(root + "/meetings/readme.txt"), QByteArray("mine"));
        QCOMPARE(readFile(root + "/meetings/20260102-100000.json"), QByteArray("mine"));
        QCOMPARE(readFile(root + "/meetings/20260103-100000.json"), QByteArray("mine"));
    }

    // The end of a meeting keeps its prints and names its speakers: the writes wait for the
    // disk on the writer's thread, in the order they were made, while the main thread goes
    // on reading what it just changed; a deletion meanwhile is not undone by them.
    void aHeldSyncHoldsNoVaultWrite() {
        QTemporaryDir tmp;
        HeldDisk disk(tmp.path());
        VoiceVault vault(tmp.path(), [] { return true; });
        const SavedMeeting m = meetingAt("20260101-100000", utc(2026, 1, 1, 10));
        disk.hold();
        vault.keep({print("화자 1", {1, 0}, 3), print("화자 2", {0, 1}, 2)}, m.id);
        QVERIFY(waitUntil([&] { return disk.holding() > 0; }));
        const std::optional<QString> pid = vault.remember("화자 1", "민수", std::nullopt, m);
        QVERIFY(pid);
        QCOMPARE(vault.meetingFile(m.id)->absorbed.value(*pid), QSet<QString>{"화자 1"});
        QVERIFY(vault.hasStoredData());
        QCOMPARE(ticksWhileHeld(disk, 5), 5);
        vault.rename(*pid, "민수 씨");
        disk.release();
        settle();
        QCOMPARE(disk.onMainThread(), 0);
        // The first write was held; the meeting's file asked for again meanwhile is written
        // once more, and the people file once, with its newest names.
        QCOMPARE(disk.files(), (QStringList{m.id + ".json", m.id + ".json", "people.json"}));
        QVERIFY(!vault.isUnsaved(m.id));
        const VoiceVault reopened(tmp.path(), [] { return true; });
        QCOMPARE(reopened.people().size(), 1);
        QCOMPARE(reopened.people().first().name, QString("민수 씨"));
        QCOMPARE(reopened.meetingFile(m.id)->absorbed.value(*pid), QSet<QString>{"화자 1"});

        // Forgotten while its write is held: the file does not come back.
        disk.hold();
        vault.keep({print("화자 1", {1, 1}, 5)}, m.id);
        QVERIFY(waitUntil([&] { return disk.holding() > 0; }));
        vault.forgetMeeting(m.id);
        QVERIFY(!vault.hasPrints(m.id));
        disk.release();
        settle();
        QVERIFY(!QFile::exists(vault.meetingFilePath(m.id)));
        QVERIFY(!vault.hasPrints(m.id));
    }

    // A write the disk refuses is told when its outcome comes: the file is kept unsaved.
    void aRefusedWriteKeepsTheFileUnsaved() {
        QTemporaryDir tmp;
        HeldDisk disk(tmp.path());
        VoiceVault vault(tmp.path(), [] { return true; });
        QSignalSpy failed(&vault, &VoiceVault::writeFailed);
        disk.fail(ENOSPC);
        vault.keep({print("화자 1", {1, 0}, 3)}, "20260101-100000");
        settle();
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().at(1).toInt(), ENOSPC);
        QVERIFY(vault.isUnsaved("20260101-100000"));
        QVERIFY(!QFile::exists(vault.meetingFilePath("20260101-100000")));
        QCOMPARE(disk.onMainThread(), 0);
    }
};

VELMO_TEST_CLASS(VoiceVaultTest)
#include "VoiceVaultTest.moc"
