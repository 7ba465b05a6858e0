#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include "ArchiveTestUtil.h"
#include "archive/presentation/Calendar.h"
#include "archive/store/KeepFolder.h"
#include "archive/store/MeetingLibrary.h"
#include "archive/store/VoiceVault.h"
#include "audio/recording/MeetingRecorder.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/DiskSync.h"
#include "platform/FileWriter.h"
#include "platform/UserDefaults.h"
#include "support/HeldDisk.h"
#include "support/HeldReads.h"
#include "support/MainThreadReads.h"
#include "support/MeetingFiles.h"
#include "support/SmallDisk.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

// A 16 kHz, 16-bit mono WAV image of silence.
QByteArray wav(double seconds) {
    const quint32 bytes = static_cast<quint32>(seconds * 16000) * 2;
    QByteArray h(44, '\0');
    auto put32 = [&](int at, quint32 v) { qToLittleEndian<quint32>(v, h.data() + at); };
    auto put16 = [&](int at, quint16 v) { qToLittleEndian<quint16>(v, h.data() + at); };
    memcpy(h.data(), "RIFF", 4);
    put32(4, 36 + bytes);
    memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, 16000);
    put32(28, 32000);
    put16(32, 2);
    put16(34, 16);
    memcpy(h.data() + 36, "data", 4);
    put32(40, bytes);
    return h + QByteArray(bytes, '\0');
}

// Every write handed to the library's writer is done (or failed) and told: what a change
// writes is in the file only then.
bool written(const MeetingLibrary& lib) { return waitUntil([&] { return lib.writesPending() == 0; }, 10000); }

// Every copy, drop and mark handed to the keep's thread is done and told: what the keep
// holds, and what the library says of it, is known only then.
bool keepsTold(const MeetingLibrary& lib) { return waitUntil([&] { return lib.keepsPending() == 0; }, 10000); }

// The recovery settles what the last run left on the keeps' thread before anything else:
// what it does is done once it is no longer under way.
bool recovered(const MeetingLibrary& lib) { return waitUntil([&] { return !lib.isRecovering(); }, 10000); }

// The list is read on a worker; most tests start from the loaded list.
void waitLoaded(const MeetingLibrary& lib) { waitUntil([&] { return lib.isLoaded(); }, 10000); }

// A finished meeting with timed words on two of its three lines.
SavedMeeting worded(const QString& id, const QDateTime& start) {
    SavedMeeting m = meeting(id, start, start.addSecs(600));
    for (int i = 1; i <= 3; ++i) {
        TranscriptLine l = line(QString("e0:%1").arg(i), start.addSecs(i * 60), QString("말 %1").arg(i), "화자 1");
        l.audioAt = i * 60000;
        if (i != 2)
            l.words = QList<SpokenWord>{{"말", i * 60000, i * 60000 + 300}, {QString::number(i), i * 60000 + 400, i * 60000 + 700}};
        m.transcript.append(l);
    }
    m.recording = SavedMeeting::Recording::kept;
    m.recordingSeconds = 600;
    return m;
}

struct Fixture {
    QTemporaryDir tmp;
    MeetingStore store{tmp.filePath("meetings")};
    VoiceVault vault{tmp.filePath("people"), [] { return true; }};

    QString path(const QString& name) const { return tmp.filePath("meetings/" + name); }
    // Writes meetings straight to disk and makes the library from them.
    std::unique_ptr<MeetingLibrary> library(const QList<SavedMeeting>& meetings) {
        for (const SavedMeeting& m : meetings)
            store.write(m);
        auto lib = std::make_unique<MeetingLibrary>(store, &vault);
        waitLoaded(*lib);
        return lib;
    }
    void voiceFile(const QString& id) {
        vault.keep({MeetingPrint{"화자 1", "mic", {1, 0}, 2, std::nullopt}}, id);
        // On the disk, as a file an earlier meeting left.
        QVERIFY(FileWriter::shared().flush(test::kPatienceMs));
    }
};

QStringList ids(const MeetingLibrary& lib) {
    QStringList out;
    for (const SavedMeeting& m : lib.meetings())
        out.append(m.id);
    return out;
}

}  // namespace

class MeetingLibraryTest : public QObject {
    Q_OBJECT
private slots:
    void putKeepsNewestFirst_data() {
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<int>("position");
        QTest::newRow("between") << 9 << 30 << 1;
        QTest::newRow("newest") << 11 << 0 << 0;
        QTest::newRow("oldest") << 8 << 0 << 2;
        QTest::newRow("same start goes after") << 9 << 0 << 2;
    }

    void putKeepsNewestFirst() {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(int, position);
        Fixture f;
        auto lib = f.library({meeting("20260101-100000", utc(2026, 1, 1, 10)), meeting("20260101-090000", utc(2026, 1, 1, 9))});
        QSignalSpy about(lib.get(), &MeetingLibrary::meetingsAboutToChange);
        QSignalSpy changed(lib.get(), &MeetingLibrary::meetingsChanged);
        const SavedMeeting fresh = meeting("20260101-999999", utc(2026, 1, 1, hour, minute));
        lib->put(fresh);
        QCOMPARE(ids(*lib).indexOf("20260101-999999"), position);
        QCOMPARE(about.count(), 1);
        QCOMPARE(changed.count(), 1);
        QVERIFY(written(*lib));
        QVERIFY(QFile::exists(f.path("20260101-999999.json")));
    }

    void everyChangeIsWrittenThrough() {
        Fixture f;
        auto lib = f.library({meeting("20260101-100000", utc(2026, 1, 1, 10)), meeting("20260101-090000", utc(2026, 1, 1, 9))});
        SavedMeeting replaced = lib->meetings().at(1);
        replaced.title = "새 제목";
        lib->put(replaced);
        QCOMPARE(ids(*lib), (QStringList{"20260101-100000", "20260101-090000"}));
        QVERIFY(written(*lib));
        QCOMPARE(*f.store.loadAll().at(1).title, QString("새 제목"));

        lib->update("20260101-100000", [](SavedMeeting& m) { m.pinned = true; });
        QVERIFY(written(*lib));
        QCOMPARE(f.store.loadAll().at(0).pinned, std::optional<bool>(true));
        QSignalSpy changed(lib.get(), &MeetingLibrary::meetingsChanged);
        lib->update("20990101-000000", [](SavedMeeting& m) { m.pinned = true; });
        QCOMPARE(changed.count(), 0);
        // A fresh library reads back exactly what is in memory.
        MeetingLibrary again(f.store, &f.vault);
        waitLoaded(again);
        QVERIFY(again.meetings() == lib->meetings());
    }

    void failedWritesKeepTheChangeInMemory() {
        QTemporaryDir tmp;
        writeFile(tmp.filePath("blocked"), "a file where the folder should be");
        MeetingStore store(tmp.filePath("blocked/meetings"));
        VoiceVault vault(tmp.filePath("people"), [] { return true; });
        MeetingLibrary lib(store, &vault, {});
        LogWatch log;
        lib.put(meeting("20260101-100000", utc(2026, 1, 1, 10)));
        lib.update("20260101-100000", [](SavedMeeting& m) { m.title = "x"; });
        QVERIFY(written(lib));
        QCOMPARE(log.countStarting("meeting write failed: "), 2);
        QCOMPARE(*lib.meetings().at(0).title, QString("x"));
    }

    void removeForgetsVoicesAndFiles() {
        Fixture f;
        auto lib = f.library({meeting("20260101-100000", utc(2026, 1, 1, 10))});
        f.voiceFile("20260101-100000");
        writeFile(f.path("20260101-100000.caf"), "x");
        LogWatch log;
        lib->remove("20260101-100000");
        lib->remove("20260101-100000");
        QVERIFY(lib->meetings().isEmpty());
        QVERIFY(QDir(f.store.directory()).entryList(QDir::Files).isEmpty());
        QVERIFY(!f.vault.hasPrints("20260101-100000"));
        // Nothing but the removal of its prints, said once.
        QCOMPARE(log.countStarting("people file removed: "), 1);
        QCOMPARE(log.lines().size(), 1);
    }

    // On a folder where nothing can be deleted, both deletions say so and the meeting
    // stays listed as it was, since it would come back at the next launch.
    void deletionsReportFilesThatStay() {
        Fixture f;
        QDir().mkpath(f.store.directory());
        SmallDisk disk(f.store.directory(), 1024);
        if (!disk.mounted())
            QSKIP("mounting a folder needs root");
        SavedMeeting m = meeting("20260101-100000", utc(2026, 1, 1, 10), utc(2026, 1, 1, 11));
        m.recording = SavedMeeting::Recording::kept;
        auto lib = f.library({m});
        writeFile(f.path("20260101-100000.caf"), wav(1.5));
        f.voiceFile("20260101-100000");
        QVERIFY(disk.setReadOnly(true));
        LogWatch log;

        QVERIFY(!lib->deleteAudio("20260101-100000"));
        QCOMPARE(log.countStarting("meeting audio delete failed: "), 1);
        QVERIFY(QFile::exists(f.path("20260101-100000.caf")));

        QVERIFY(!lib->remove("20260101-100000"));
        QCOMPARE(log.countStarting("meeting delete failed: "), 1);
        QCOMPARE(ids(*lib), QStringList{"20260101-100000"});
        QVERIFY(lib->meetings().first() == m);
        QVERIFY(f.vault.hasPrints("20260101-100000"));

        QVERIFY(disk.setReadOnly(false));
        QVERIFY(lib->deleteAudio("20260101-100000"));
        QVERIFY(lib->remove("20260101-100000"));
        QVERIFY(lib->meetings().isEmpty());
    }

    void removeAllEmptiesEverything() {
        Fixture f;
        auto lib = f.library({meeting("20260101-100000", utc(2026, 1, 1, 10))});
        f.voiceFile("20260101-100000");
        QVERIFY(lib->removeAll());
        QVERIFY(lib->meetings().isEmpty());
        QVERIFY(!f.vault.hasStoredData());
        QVERIFY(f.store.loadAll().isEmpty());
    }

    // Set-aside parts and sidecars go with "delete all"; a running recording refuses it.
    void removeAllTakesSetAsideAudioAndWaitsForARecording() {
        Fixture f;
        const QString live = "20260102-100000";
        SavedMeeting running = meeting(live, utc(2026, 1, 2, 10));
        running.recording = SavedMeeting::Recording::kept;
        auto lib = f.library({meeting("20260101-100000", utc(2026, 1, 1, 10), utc(2026, 1, 1, 11)), running});
        writeFile(f.path("20260101-100000.part-0002.caf.unreadable"), "sound");
        // A recording of Velmo's own holds its mark and is the user's alone; one readable by
        // others is the user's.
        QVERIFY(velmoRecording(f.path("20251231-100000.part-0001.caf.unreadable")));
        writeFile(f.path("20251230-100000.caf"), "the user's");
        QVERIFY(QFile::setPermissions(f.path("20251230-100000.caf"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        writeFile(f.path("notes.txt"), "not ours");
        auto recorder = std::make_unique<MeetingRecorder>(f.store.recordingPath(live), 60);
        recorder->append(std::vector<float>(1600, 0.1f));

        QVERIFY(!lib->removeAll());
        QCOMPARE(lib->meetings().size(), 2);
        QVERIFY(QFile::exists(f.path("20260101-100000.part-0002.caf.unreadable")));

        recorder->finish();
        recorder.reset();
        QVERIFY(lib->removeAll());
        QVERIFY(lib->meetings().isEmpty());
        QCOMPARE(QDir(f.store.directory()).entryList(QDir::Files), (QStringList{"20251230-100000.caf", "notes.txt"}));
    }

    void orphanSetAsideAudioGoesWhenQuiet() {
        Fixture f;
        auto lib = f.library({meeting("20260101-100000", utc(2026, 1, 1, 10), utc(2026, 1, 1, 11))});
        const QStringList files{"20260101-100000.part-0002.caf.unreadable", "20251231-100000.part-0001.caf.unreadable",
                                "20251231-100000.part-0002.caf.packets", "20251230-100000.part-0001.caf.unreadable"};
        for (const QString& name : files)
            QVERIFY(velmoRecording(f.path(name)));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < 3; ++i)
            setModified(f.path(files[i]), now.addSecs(-600));
        lib->recoverUnfinished(180, now);
        QVERIFY(recovered(*lib));
        QVERIFY(QFile::exists(f.path(files[0])));   // its meeting is there
        QVERIFY(!QFile::exists(f.path(files[1])));  // orphans, quiet
        QVERIFY(!QFile::exists(f.path(files[2])));
        QVERIFY(QFile::exists(f.path(files[3])));   // orphan, but just written
    }

    void recordingDeletion() {
        Fixture f;
        SavedMeeting m = meeting("20260101-100000", utc(2026, 1, 1, 10), utc(2026, 1, 1, 11));
        m.recording = SavedMeeting::Recording::kept;
        m.unheard = QList<AudioSpan>{{0, 10}};
        TranscriptLine l = line("e0:1", utc(2026, 1, 1, 10, 1), "hello");
        l.audioAt = 500;
        l.words = QList<SpokenWord>{{"hello", 500, 900}};
        m.transcript = {l};
        auto lib = f.library({m});
        writeFile(f.path("20260101-100000.caf"), wav(1.5));
        QCOMPARE(lib->recordingState(lib->meetings().first()),
                 RecordingState::available({f.path("20260101-100000.caf")}));

        QSignalSpy revisions(lib.get(), &MeetingLibrary::audioRevisionsChanged);
        lib->deleteAudio("20260101-100000");
        QCOMPARE(lib->audioRevision("20260101-100000"), 1);
        QCOMPARE(revisions.count(), 1);
        QCOMPARE(lib->recordingState(lib->meetings().first()), RecordingState::deleted());
        lib->deleteRecording("20260101-100000");
        QVERIFY(written(*lib));
        const SavedMeeting stored = f.store.loadAll().first();
        QCOMPARE(stored.recording, std::optional(SavedMeeting::Recording::deleted));
        QVERIFY(!stored.unheard);
        QVERIFY(!stored.transcript.first().words);
        QCOMPARE(stored.transcript.first().audioAt, std::optional<qint64>(500));
        QCOMPARE(lib->recordingState(meeting("20260101-120000", utc(2026, 1, 1, 12))), RecordingState::none());
    }

    void newIdsNeverReuseAnExistingOne() {
        Fixture f;
        const QDateTime start = kst(2026, 1, 1, 21, 3, 7);
        auto lib = f.library({meeting("20260101-210307", start)});
        const QTimeZone zone("Asia/Seoul");
        QCOMPARE(lib->newId(start, zone), QString("20260101-210307-2"));
        writeFile(f.path("20260101-210307-2.part-0001.caf"), "x");
        f.voiceFile("20260101-210307-3");
        QCOMPARE(lib->newId(start, zone), QString("20260101-210307-4"));
        QCOMPARE(lib->newId(start.addSecs(1), zone), QString("20260101-210308"));
    }

    void crashRecovery_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("audio");   // "", "playable", "empty part"
        QTest::addColumn<int>("changedAgo");  // seconds since the record's file changed
        QTest::addColumn<bool>("removed");
        QTest::addColumn<int>("endMinute");   // minute of the end, or -1
        QTest::addColumn<QString>("recording");
        QTest::addColumn<double>("seconds");
        QTest::newRow("three lines, no recording") << 3 << false << "" << 600 << false << 3 << "" << -1.0;
        QTest::newRow("empty, no recording") << 0 << false << "" << 600 << false << 0 << "" << -1.0;
        QTest::newRow("playable recording") << 2 << true << "playable" << 600 << false << 2 << "kept" << 120.5;
        QTest::newRow("kept, nothing, quiet") << 0 << true << "" << 600 << true << -1 << "" << -1.0;
        QTest::newRow("kept, nothing, fresh") << 0 << true << "" << 60 << false << 0 << "kept" << 0.0;
        QTest::newRow("unplayable part, quiet") << 2 << true << "empty part" << 600 << false << 2 << "deleted" << 0.0;
        QTest::newRow("unplayable part, fresh") << 2 << true << "empty part" << 60 << false << 2 << "kept" << 0.0;
        // Bytes that cannot be read are still the meeting's sound: set aside, never deleted.
        QTest::newRow("unreadable part, empty, quiet") << 0 << true << "unreadable part" << 600 << false << 0 << "kept" << 0.0;
        QTest::newRow("unreadable part, lines, quiet") << 2 << true << "unreadable part" << 600 << false << 2 << "kept" << 0.0;
    }

    void crashRecovery() {
        QFETCH(int, lines);
        QFETCH(bool, kept);
        QFETCH(QString, audio);
        QFETCH(int, changedAgo);
        QFETCH(bool, removed);
        QFETCH(int, endMinute);
        QFETCH(QString, recording);
        QFETCH(double, seconds);
        Fixture f;
        const QString id = "20260101-100000";
        SavedMeeting m = meeting(id, utc(2026, 1, 1, 10));
        m.notes = SavedMeeting::Notes::waiting;
        for (int i = 1; i <= lines; ++i) {
            TranscriptLine l = line(QString("e0:%1").arg(i), utc(2026, 1, 1, 10, i), "말");
            l.words = QList<SpokenWord>{{"말", 1, 2}};
            m.transcript.append(l);
        }
        if (kept) {
            m.recording = SavedMeeting::Recording::kept;
            m.recordingSeconds = 0;
            m.unheard = QList<AudioSpan>{{0, 5}};
        }
        auto lib = f.library({m});
        f.voiceFile(id);
        if (audio == "playable")
            writeFile(f.path(id + ".caf"), wav(120.5));
        if (audio == "empty part")
            writeFile(f.path(id + ".part-0001.caf"), "");
        if (audio == "unreadable part")
            writeFile(f.path(id + ".part-0001.caf"), QByteArray(4000, 'x'));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const QString& name : QDir(f.store.directory()).entryList(QDir::Files))
            setModified(f.path(name), now.addSecs(-changedAgo));

        lib->recoverUnfinished(180, now);
        QVERIFY(recovered(*lib));
        QVERIFY(written(*lib));
        if (removed) {
            QVERIFY(lib->meetings().isEmpty());
            QVERIFY(QDir(f.store.directory()).entryList(QDir::Files).isEmpty());
            QVERIFY(!f.vault.hasPrints(id));
            return;
        }
        const SavedMeeting after = f.store.loadAll().value(0);
        QVERIFY(after == lib->whole(id).value_or(SavedMeeting{}));
        QCOMPARE(after.end, std::optional(utc(2026, 1, 1, 10, endMinute)));
        QCOMPARE(after.notes, SavedMeeting::Notes::failed);
        QCOMPARE(after.notesProblem, std::optional<QString>("앱이 꺼졌어요"));
        QCOMPARE(after.recording ? SavedMeeting::rawValue(*after.recording) : QString(), recording);
        QCOMPARE(after.recordingSeconds.value_or(-1.0), seconds);
        if (audio == "unreadable part") {
            QCOMPARE(readFile(f.path(id + ".part-0001.caf.unreadable")), QByteArray(4000, 'x'));
            QVERIFY(after.unheard);
        }
        if (recording == "deleted") {
            QVERIFY(!after.unheard);
            QVERIFY(!after.transcript.first().words);
            QVERIFY(!QFile::exists(f.path(id + ".part-0001.caf")));
        }
        // A second pass changes nothing.
        const QList<SavedMeeting> before = lib->meetings();
        lib->recoverUnfinished(180, now);
        QVERIFY(recovered(*lib));
        QVERIFY(lib->meetings() == before);
    }

    // A speaker named while the meeting ran is remembered at its end; a crash takes that end
    // away, and the recovery does it instead from the prints kept while the meeting ran.
    void speakersNamedInACrashedMeetingAreRemembered_data() {
        QTest::addColumn<QString>("name");     // of voice "A", empty for none
        QTest::addColumn<bool>("prints");      // the vault holds the meeting's prints
        QTest::addColumn<bool>("forgotten");   // "A" is linked to a person no longer remembered
        QTest::addColumn<bool>("remembered");
        QTest::newRow("named, prints kept") << "민지" << true << false << true;
        QTest::newRow("named, no prints") << "민지" << false << false << false;
        QTest::newRow("not named") << "" << true << false << false;
        QTest::newRow("named after a forgotten person") << "민지" << true << true << false;
    }
    void speakersNamedInACrashedMeetingAreRemembered() {
        QFETCH(QString, name);
        QFETCH(bool, prints);
        QFETCH(bool, forgotten);
        QFETCH(bool, remembered);
        Fixture f;
        const QString id = "20260101-100000";
        SavedMeeting m = meeting(id, utc(2026, 1, 1, 10));
        m.notes = SavedMeeting::Notes::waiting;
        m.transcript.append(line("e0:1", utc(2026, 1, 1, 10, 1), "말", "A"));
        m.transcript.append(line("e0:2", utc(2026, 1, 1, 10, 2), "말", "B"));
        VoiceEntry a;
        a.key = "A";
        if (!name.isEmpty())
            a.name = name;
        if (forgotten)
            a.person = "0F0F0F0F-0000-0000-0000-000000000000";
        m.voices = QList<VoiceEntry>{a};
        auto lib = f.library({m});
        if (prints)
            f.vault.keep({MeetingPrint{"A", "mic", {0.6f, 0.8f}, 4, std::nullopt},
                          MeetingPrint{"B", "mic", {1, 0}, 3, std::nullopt}},
                         id);

        lib->recoverUnfinished(180, QDateTime::currentDateTimeUtc());
        QVERIFY(recovered(*lib));
        QVERIFY(written(*lib));
        const SavedMeeting after = *lib->whole(id);
        QCOMPARE(after.notes, SavedMeeting::Notes::failed);
        const VoiceEntry& entry = after.voices->at(0);
        if (!remembered) {
            QVERIFY(f.vault.people().isEmpty());
            QVERIFY(!entry.person);
            return;
        }
        QCOMPARE(f.vault.people().size(), 1);
        const Person& p = f.vault.people().at(0);
        QCOMPARE(p.name, name);
        QCOMPARE(p.meetings, qint64(1));
        QCOMPARE(entry.person, std::optional<QString>(p.id));
        QCOMPARE(entry.name, std::optional<QString>(name));
        QVERIFY(f.store.loadAll().value(0) == after);  // written through
        // A second pass remembers nothing twice.
        lib->recoverUnfinished(180, QDateTime::currentDateTimeUtc());
        QVERIFY(recovered(*lib));
        QCOMPARE(f.vault.people().size(), 1);
        QCOMPARE(f.vault.people().at(0).meetings, qint64(1));
    }

    void recoveryLeavesFinishedMeetingsAlone() {
        Fixture f;
        SavedMeeting waiting = meeting("20260101-100000", utc(2026, 1, 1, 10), utc(2026, 1, 1, 10, 30));
        waiting.notes = SavedMeeting::Notes::waiting;
        SavedMeeting off = meeting("20260101-090000", utc(2026, 1, 1, 9), utc(2026, 1, 1, 9, 30));
        off.notes = SavedMeeting::Notes::off;
        auto lib = f.library({waiting, off});
        lib->recoverUnfinished(180, QDateTime::currentDateTimeUtc());
        QVERIFY(recovered(*lib));
        // Ended with its notes still waiting (a quit before they came): no crash, the notes
        // are written once the engine is ready.
        QCOMPARE(lib->meetings().at(0).end, std::optional(utc(2026, 1, 1, 10, 30)));
        QCOMPARE(lib->meetings().at(0).notes, SavedMeeting::Notes::waiting);
        QVERIFY(!lib->meetings().at(0).notesProblem);
        QVERIFY(lib->meetings().at(1) == off);
    }

    void pruning_data() {
        QTest::addColumn<QString>("stored");  // user-defaults value
        QTest::addColumn<QStringList>("left");
        const QStringList all{"20260306-000000", "20260213-000000", "20251201-000000", "20250301-000000"};
        QTest::newRow("days30") << "days30" << QStringList{all.at(0)};
        QTest::newRow("days90") << "days90" << QStringList{all.at(0), all.at(1)};
        QTest::newRow("year") << "year" << QStringList{all.at(0), all.at(1), all.at(2)};
        QTest::newRow("forever") << "forever" << all;
        QTest::newRow("unknown value") << "weekly" << all;
        QTest::newRow("missing") << "" << all;
    }

    void pruning() {
        QFETCH(QString, stored);
        QFETCH(QStringList, left);
        Fixture f;
        VirtualClock clock(utc(2026, 3, 16, 12));
        auto lib = f.library({
            meeting("20260306-000000", utc(2026, 3, 6), utc(2026, 3, 6, 1)),    // 10 days
            meeting("20260213-000000", utc(2026, 2, 13), utc(2026, 2, 13, 1)),  // 31 days
            meeting("20251201-000000", utc(2025, 12, 1), utc(2025, 12, 1, 1)),  // 105 days
            meeting("20250301-000000", utc(2025, 3, 1), utc(2025, 3, 1, 1)),    // 380 days
        });
        for (const SavedMeeting& m : lib->meetings())
            f.voiceFile(m.id);
        UserDefaults defaults(f.tmp.filePath("defaults.json"));
        if (!stored.isEmpty())
            defaults.set("meetingRetention", stored);
        LogWatch log;
        lib->prune(MeetingLibrary::retention(defaults), clock.now());
        QCOMPARE(ids(*lib), left);
        QCOMPARE(f.store.loadAll().size(), left.size());
        const int gone = 4 - int(left.size());
        QCOMPARE(log.countStarting("meetings past retention removed: "), gone ? 1 : 0);
        if (gone)
            QVERIFY(log.lines().contains(QString("meetings past retention removed: %1").arg(gone)));
        for (const char* id : {"20260306-000000", "20250301-000000"})
            QCOMPARE(f.vault.hasPrints(id), left.contains(id));
    }

    void housekeepingPrunesDailyOnTheClock() {
        Fixture f;
        VirtualClock clock(utc(2026, 3, 16, 12));
        auto lib = f.library({meeting("20260220-000000", utc(2026, 2, 20), utc(2026, 2, 20, 1))});  // 24 days
        SavedMeeting crashed = meeting("20260316-100000", utc(2026, 3, 16, 10));
        crashed.notes = SavedMeeting::Notes::waiting;
        lib->put(crashed);
        UserDefaults defaults(f.tmp.filePath("defaults.json"));
        defaults.set("meetingRetention", "days30");
        TaskSlot slot;
        auto task = lib->housekeeping(&clock, &defaults, slot.renew());
        QVERIFY(recovered(*lib));
        // The housekeeping goes on after the recovery on its own turn of the event loop:
        // the launch's prune is done once it sleeps until the next day. Time moved before
        // that would pass unseen by it.
        QVERIFY(waitUntil([&] { return clock.nextTimerIn() == 86400LL * 1000; }));
        QCOMPARE(lib->meetings().size(), 2);
        // The crashed meeting's file was written just now: not quiet, but still closed.
        QCOMPARE(lib->meetings().at(0).notes, SavedMeeting::Notes::failed);
        clock.advance(86400LL * 1000 * 6);
        QVERIFY(waitUntil([&] { return lib->meetings().size() == 1; }));  // 30 days old after the sixth day
        QCOMPARE(lib->meetings().at(0).id, QString("20260316-100000"));
        slot.cancel();
        drainEvents();  // the stop is delivered later and still needs the clock
    }

    void linesStayInTheFileUntilAsked() {
        Fixture f;
        const SavedMeeting m = worded("20260101-100000", utc(2026, 1, 1, 10));
        auto lib = f.library({m});
        // The list keeps what it shows; the lines are only counted.
        const SavedMeeting& listed = lib->meetings().at(0);
        QVERIFY(listed.transcript.isEmpty());
        QCOMPARE(listed.linesOnDisk, 3);
        QVERIFY(listed.hasLines() && listed.keep());
        SavedMeeting sameButLines = m;
        sameButLines.transcript.clear();
        sameButLines.linesOnDisk = 3;
        // Whether the lines left in the file name a voice is noted for the page's first frame.
        sameButLines.voicesOnDisk = std::any_of(m.transcript.cbegin(), m.transcript.cend(),
                                                [](const TranscriptLine& l) { return l.voice.has_value(); });
        QVERIFY(sameButLines.voicesOnDisk);
        QVERIFY(listed == sameButLines);
        // The page and the export read them from the file, on the caller or on a worker.
        QVERIFY(lib->whole(m.id) == m);
        QVERIFY(runTask(lib->wholeMeeting(m.id)) == m);
        QVERIFY(!lib->whole("20990101-000000"));
        QVERIFY(!runTask(lib->wholeMeeting("20990101-000000")));
    }

    void aReadBegunAheadGivesWayToAChange() {
        Fixture f;
        const SavedMeeting m = worded("20260101-100000", utc(2026, 1, 1, 10));
        auto lib = f.library({m});
        lib->readAhead(m.id);
        QVERIFY(runTask(lib->wholeMeeting(m.id)) == m);
        // A change made while a read is under way, here to a line's text only, which leaves
        // the listed record as it was: every later ask has it.
        lib->readAhead(m.id);
        lib->update(m.id, [](SavedMeeting& x) { x.transcript[1].text = QStringLiteral("고친 줄"); });
        SavedMeeting expected = m;
        expected.transcript[1].text = QStringLiteral("고친 줄");
        QVERIFY(lib->meetings().at(0).transcript.isEmpty());
        auto first = lib->wholeMeeting(m.id);
        auto second = lib->wholeMeeting(m.id);
        QCOMPARE(runTask(std::move(first))->transcript, expected.transcript);
        QCOMPARE(runTask(std::move(second))->transcript, expected.transcript);
        lib->readAhead(QStringLiteral("20990101-000000"));  // no such meeting: nothing to read
    }

    // The list's search looks into the lines a listed meeting left in its file: their texts
    // are read on a worker when asked, follow the meeting's changes, and go with it.
    void theLinesLeftInTheFileAreSearched() {
        Fixture f;
        const SavedMeeting m = worded("20260101-100000", utc(2026, 1, 1, 10));
        auto lib = f.library({m});
        const SavedMeeting& listed = lib->meetings().at(0);
        QVERIFY(!lib->spoken(listed));
        QVERIFY(!listed.matches(QStringLiteral("말 2")));
        QSignalSpy read(lib.get(), &MeetingLibrary::spokenRead);
        lib->readSpoken();
        QVERIFY(waitUntil([&] { return read.count() == 1; }, 10000));
        QVERIFY(lib->spoken(lib->meetings().at(0)));
        QVERIFY(lib->meetings().at(0).matches(QStringLiteral("말 2"), lib->spoken(lib->meetings().at(0))));
        QVERIFY(!lib->meetings().at(0).matches(QStringLiteral("없는 말"), lib->spoken(lib->meetings().at(0))));
        lib->readSpoken();  // nothing left to read: no second read
        drainEvents();
        QCOMPARE(read.count(), 1);

        // A line changed and one added: the texts follow, with no read.
        lib->update(m.id, [](SavedMeeting& x) {
            x.transcript[1].text = QStringLiteral("고친 줄");
            x.transcript.append(line(QStringLiteral("e0:4"), x.start.addSecs(300), QStringLiteral("늦게 온 줄"), "화자 1"));
        });
        QVERIFY(written(*lib));
        const SavedMeeting& changed = lib->meetings().at(0);
        QCOMPARE(changed.linesOnDisk, 4);
        QVERIFY(changed.matches(QStringLiteral("늦게 온"), lib->spoken(changed)));
        QVERIFY(changed.matches(QStringLiteral("고친 줄"), lib->spoken(changed)));
        QVERIFY(!changed.matches(QStringLiteral("말 2"), lib->spoken(changed)));

        // Copied before the removal: `changed` is the library's own entry, which goes with it.
        const SavedMeeting gone = changed;
        QVERIFY(lib->remove(m.id));
        QVERIFY(!lib->spoken(gone));
    }

    void changesToAListedMeetingReachItsLines() {
        Fixture f;
        const SavedMeeting m = worded("20260101-100000", utc(2026, 1, 1, 10));
        auto lib = f.library({m});
        lib->update(m.id, [](SavedMeeting& x) {
            QCOMPARE(x.transcript.size(), 3);  // the change sees every line
            x.renameLine("e0:1", "민수");
        });
        QVERIFY(written(*lib));
        SavedMeeting expected = m;
        expected.renameLine("e0:1", "민수");
        QVERIFY(f.store.loadAll().at(0) == expected);
        QVERIFY(lib->meetings().at(0).transcript.isEmpty());
        QCOMPARE(lib->meetings().at(0).linesOnDisk, 3);
        QVERIFY(lib->whole(m.id) == expected);

        // With its file gone the lines are nowhere: the change is refused, not half made.
        // It is found where the change is made, on the writer, not at the call.
        QFile::remove(f.path(m.id + ".json"));
        QSignalSpy failed(lib.get(), &MeetingLibrary::writeFailed);
        lib->update(m.id, [](SavedMeeting& x) { x.pinned = true; });
        QVERIFY(written(*lib));
        QCOMPARE(failed.count(), 1);
        QVERIFY(!lib->meetings().at(0).pinned);
        QVERIFY(!QFile::exists(f.path(m.id + ".json")));
    }

    // On a full disk the changes to a meeting listed without its lines build on each other
    // in memory, not on the older file; a hand edit that cannot be written is not kept;
    // once there is room, everything kept is written.
    void changesOnAFullDiskWaitInMemory() {
        Fixture f;
        QDir().mkpath(f.path(""));
        SmallDisk disk(f.path(""), 512);
        if (!disk.mounted())
            QSKIP("mounting a tmpfs needs root");
        const SavedMeeting m = worded("20260101-100000", utc(2026, 1, 1, 10));
        auto lib = f.library({m});
        QCOMPARE(lib->meetings().at(0).linesOnDisk, 3);
        disk.fillLeaving(0);
        QSignalSpy unsaved(lib.get(), &MeetingLibrary::unsavedChanged);
        QSignalSpy editFailed(lib.get(), &MeetingLibrary::editFailed);
        lib->update(m.id, [](SavedMeeting& x) { x.renameLine("e0:1", "민수"); });
        QVERIFY(written(*lib));
        QVERIFY(lib->isUnsaved(m.id));
        QCOMPARE(unsaved.count(), 1);
        lib->update(m.id, [](SavedMeeting& x) { x.renameLine("e0:3", "지영"); });
        QVERIFY(written(*lib));
        // The edit shows at once; its write's failure takes it back.
        std::optional<bool> kept;
        QVERIFY(lib->edit(m.id, [](SavedMeeting& x) { x.pinned = true; }, [&](bool k) { kept = k; }));
        QVERIFY(written(*lib));
        QCOMPARE(kept, std::optional<bool>(false));
        QCOMPARE(editFailed.count(), 1);
        QVERIFY(!lib->meetings().at(0).pinned);
        SavedMeeting expected = m;
        expected.renameLine("e0:1", "민수");
        expected.renameLine("e0:3", "지영");
        QVERIFY(lib->whole(m.id) == expected);
        QVERIFY(lib->isUnsaved(m.id));
        QVERIFY(!QFile::exists(f.store.unsavedMarkPath(m.id)));  // only a closed meeting is marked

        QFile::remove(f.path("filler"));
        // Tried again on the writer: saved once it is told.
        QVERIFY(!lib->saveUnsaved());
        QVERIFY(written(*lib));
        QVERIFY(!lib->hasUnsaved());
        QCOMPARE(unsaved.count(), 2);
        QVERIFY(f.store.loadAll().at(0) == expected);
        QVERIFY(lib->edit(m.id, [](SavedMeeting& x) { x.pinned = true; }, [&](bool k) { kept = k; }));
        QVERIFY(written(*lib));
        QCOMPARE(kept, std::optional<bool>(true));
        QVERIFY(f.store.loadAll().at(0).pinned);
    }

    void rewritesKeepTheWordsLeftInTheFile_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("update") << "update";
        QTest::newRow("put of a listed copy") << "put";
        QTest::newRow("crash recovery") << "recovery";
    }

    void rewritesKeepTheWordsLeftInTheFile() {
        QFETCH(QString, change);
        Fixture f;
        SavedMeeting m = worded("20260101-100000", utc(2026, 1, 1, 10));
        if (change == "recovery") {
            m.end.reset();
            m.notes = SavedMeeting::Notes::waiting;
        }
        auto lib = f.library({m});
        SavedMeeting expected = m;
        if (change == "update") {
            lib->update(m.id, [](SavedMeeting& x) { x.pinned = true; });
            QVERIFY(written(*lib));
            expected.pinned = true;
        } else if (change == "put") {
            SavedMeeting copy = lib->meetings().at(0);
            copy.title = "새 제목";
            lib->put(copy);
            QVERIFY(written(*lib));
            expected.title = "새 제목";
        } else {
            writeFile(f.path(m.id + ".caf"), wav(600));
            setModified(f.path(m.id + ".json"), QDateTime::currentDateTimeUtc().addSecs(-600));
            lib->recoverUnfinished(180, QDateTime::currentDateTimeUtc());
            QVERIFY(recovered(*lib));
            QVERIFY(written(*lib));
            expected.end = expected.transcript.last().at;
            expected.notes = SavedMeeting::Notes::failed;
            expected.notesProblem = "앱이 꺼졌어요";
            // A meeting a crash cut off says from when on its talk was not kept.
            expected.unheardReason = QStringLiteral("%1 이후의 대화가 저장되지 않았어요")
                                         .arg(Calendar::current().format(QStringLiteral("a h:mm"), expected.transcript.last().at));
        }
        // Byte for byte what writing the whole record gives (at the meeting's revision).
        expected.revision = lib->find(m.id)->revision;
        QCOMPARE(readFile(f.path(m.id + ".json")), expected.encode());
        QVERIFY(lib->meetings().at(0).transcript.isEmpty());
        QCOMPARE(lib->meetings().at(0).linesOnDisk, 3);

        // Deleting the recording drops the words for real, in the file too.
        lib->deleteRecording(m.id);
        QVERIFY(written(*lib));
        // The list read is held while its lines are walked: a line of a list the loop's
        // own expression made would outlive it.
        const QList<SavedMeeting> afterDeletion = f.store.loadAll();
        for (const TranscriptLine& l : afterDeletion.at(0).transcript)
            QVERIFY(!l.words);
        lib->update(m.id, [](SavedMeeting& x) { x.title = "다시"; });
        QVERIFY(written(*lib));
        const QList<SavedMeeting> afterEdit = f.store.loadAll();
        for (const TranscriptLine& l : afterEdit.at(0).transcript)
            QVERIFY(!l.words);
    }

    void theListArrivesFromAWorkerAndRepairsWaitForIt() {
        Fixture f;
        SavedMeeting crashed = meeting("20260101-100000", utc(2026, 1, 1, 10));
        crashed.notes = SavedMeeting::Notes::waiting;
        crashed.transcript.append(line("e0:1", utc(2026, 1, 1, 10, 5), "말"));
        const SavedMeeting old = meeting("20200101-090000", utc(2020, 1, 1, 9), utc(2020, 1, 1, 10));
        const SavedMeeting gone = meeting("20260101-080000", utc(2026, 1, 1, 8), utc(2026, 1, 1, 9));
        for (const SavedMeeting& m : {crashed, old, gone})
            f.store.write(m);
        setModified(f.path(crashed.id + ".json"), QDateTime::currentDateTimeUtc().addSecs(-600));

        MeetingLibrary lib(f.store, &f.vault);
        QSignalSpy loaded(&lib, &MeetingLibrary::loaded);
        QSignalSpy recovered(&lib, &MeetingLibrary::recovered);
        QVERIFY(!lib.isLoaded());
        QVERIFY(lib.meetings().isEmpty());
        // Asked for before the list is there: they wait for it instead of finding nothing.
        lib.recoverUnfinished(180, QDateTime::currentDateTimeUtc());
        lib.prune(Retention::year, utc(2026, 2, 1));
        bool awaited = false;
        auto waiting = [](MeetingLibrary* l, bool* done) -> QCoro::Task<void> {
            co_await l->untilLoaded();
            *done = true;
        }(&lib, &awaited);
        // Changes made meanwhile win over what the folder held.
        const SavedMeeting fresh = meeting("20260102-100000", utc(2026, 1, 2, 10), utc(2026, 1, 2, 11));
        lib.put(fresh);
        lib.remove(gone.id);
        QCOMPARE(ids(lib), QStringList{fresh.id});

        waitLoaded(lib);
        QCOMPARE(loaded.count(), 1);
        QVERIFY(waitUntil([&] { return awaited; }));
        QCOMPARE(ids(lib), (QStringList{fresh.id, crashed.id}));
        QVERIFY(waitUntil([&] { return recovered.count() == 1; }));
        QVERIFY(written(lib));
        const QList<SavedMeeting> onDisk = f.store.loadAll();
        QCOMPARE(onDisk.size(), 2);
        const SavedMeeting repaired = onDisk.at(1);
        QCOMPARE(repaired.id, crashed.id);
        QCOMPARE(repaired.notes, SavedMeeting::Notes::failed);
        QCOMPARE(repaired.end, std::optional(utc(2026, 1, 1, 10, 5)));
        QVERIFY(!QFile::exists(f.path(old.id + ".json")));
        QVERIFY(!QFile::exists(f.path(gone.id + ".json")));
        bool later = false;
        lib.whenLoaded(nullptr, [&later] { later = true; });
        QVERIFY(later);
    }

    void aLibraryGoneBeforeItsListEndsQuietly() {
        Fixture f;
        for (int i = 0; i < 20; ++i)
            f.store.write(worded(QString("20260101-1000%1").arg(i, 2, 10, QLatin1Char('0')), utc(2026, 1, 1, 10, 0, i)));
        auto lib = std::make_unique<MeetingLibrary>(f.store, &f.vault);
        lib.reset();
        drainEvents();
    }

    void aFileWhoseWordsCannotBeReadIsNotWrittenOver() {
        Fixture f;
        QDir().mkpath(f.store.directory());
        // Well-formed around the words, which the list passes over unread.
        QByteArray bytes = worded("20260101-100000", utc(2026, 1, 1, 10)).encode();
        bytes.replace("\"text\" : \"말\"", "\"text\" : 5");
        writeFile(f.path("20260101-100000.json"), bytes);
        MeetingLibrary lib(f.store, &f.vault);
        waitLoaded(lib);
        QCOMPARE(ids(lib), QStringList{"20260101-100000"});
        LogWatch log;
        lib.update("20260101-100000", [](SavedMeeting& m) { m.pinned = true; });
        QVERIFY(written(lib));
        QCOMPARE(log.countStarting("meeting write failed: "), 1);
        QCOMPARE(readFile(f.path("20260101-100000.json")), bytes);
        QCOMPARE(lib.meetings().at(0).pinned, std::optional<bool>(true));
        // The page still opens, without the words.
        QCOMPARE(lib.whole("20260101-100000")->transcript.size(), 3);
        QCOMPARE(log.countStarting("meeting words not read: 20260101-100000"), 1);
    }

    // Every road by which a record the meetings folder refuses reaches the keep: the copy is
    // made on the keep's thread, so a keep whose disk holds a sync holds no main-thread tick
    // (the quit alone waits for it, within its bound, and names what it still holds). Once
    // the disk lets go, the copy holds every line, and a meeting only the keep for now took
    // is said to be so, with its marks in the meetings folder.
    void aKeepWhoseDiskHoldsASyncHoldsNoMainThread_data() {
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("forNow");
        QTest::newRow("an ended meeting's failed write") << "write" << false;
        QTest::newRow("an ended meeting's failed write, kept for now") << "write" << true;
        QTest::newRow("a running meeting's change") << "running" << false;
        QTest::newRow("a running meeting's change, kept for now") << "running" << true;
        QTest::newRow("the retry timer") << "retry" << false;
        QTest::newRow("the retry timer, kept for now") << "retry" << true;
        QTest::newRow("the quit") << "quit" << false;
        QTest::newRow("the quit, kept for now") << "quit" << true;
    }
    void aKeepWhoseDiskHoldsASyncHoldsNoMainThread() {
        QFETCH(QString, road);
        QFETCH(bool, forNow);
        Fixture f;
        VirtualClock clock;
        auto lib = f.library({});
        const QDateTime start = utc(2026, 1, 5, 9);
        SavedMeeting first = meeting("20260105-090000", start);
        first.transcript = {line("e0:1", start.addSecs(5), "첫째 줄", "화자 1")};
        SavedMeeting heard = first;
        heard.transcript.append(line("e0:2", start.addSecs(9), "둘째 줄", "화자 1"));
        if (road == "write")
            heard.end = start.addSecs(600);
        const QString id = first.id;
        // A folder in the file's place: the meetings folder refuses every write of it. For the
        // keep for now, the lasting keep is a file, which refuses it too.
        QVERIFY(QDir().mkpath(f.store.jsonPath(id)));
        const QString keep = f.tmp.filePath(forNow ? "runtime/kept" : "state/kept");
        QFile lasting(f.tmp.filePath("lasting"));
        QVERIFY(lasting.open(QIODevice::WriteOnly));
        lib->setKeep(forNow ? lasting.fileName() : keep, forNow ? keep : QString());
        QSignalSpy told(lib.get(), &MeetingLibrary::keptForNow);
        HeldDisk disk(keep);
        // The meeting waits in memory, unsaved and not kept yet.
        if (road != "write") {
            lib->put(road == "running" ? first : heard);
            QVERIFY(written(*lib));
            QVERIFY(lib->isUnsaved(id));
            QVERIFY(keepsTold(*lib));
            QVERIFY(!QFileInfo::exists(keep + "/" + id + ".json"));
        }

        disk.hold();
        if (road == "write") {
            lib->put(heard);
            QVERIFY(written(*lib));
        } else if (road == "running") {
            lib->keepRunning(heard);
        } else if (road == "retry") {
            lib->setClock(&clock);
            clock.advance(MeetingLibrary::retryMs);
        } else {
            LogWatch log;
            QVERIFY(!lib->keepUnsaved());
            QCOMPARE(log.lines().filter("quit: meeting copies not finished: "),
                     QStringList{"quit: meeting copies not finished: " + id + " (1 waiting for the keep's disk)"});
        }
        QVERIFY(lib->isUnsaved(id));
        QVERIFY2(ticksWhileHeld(disk, 20) >= 20, "the main thread stood still while the keep's disk held a sync");
        // Not told before the disk has it.
        QVERIFY(!lib->isKeptForNow(id));
        QCOMPARE(told.size(), 0);

        disk.release();
        QVERIFY(keepsTold(*lib));
        QCOMPARE(disk.onMainThread(), 0);
        const QList<KeepFolder::Copy> copies = KeepFolder(keep).copies();
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies[0].meeting.transcript.size(), 2);
        QCOMPARE(copies[0].meeting.transcript[1].text, QString("둘째 줄"));
        QCOMPARE(copies[0].meeting.end, heard.end);
        QCOMPARE(lib->isKeptForNow(id), forNow);
        QCOMPARE(told.size(), forNow ? 1 : 0);
        for (const QString& mark : {f.store.keptForNowMarkPath(id), f.store.linesForNowMarkPath(id)})
            QCOMPARE(QFileInfo::exists(mark), forNow);
    }

    // The keep is Velmo's own folder: when it, or the folder of keeps above it, is a link
    // to another folder, nothing there is read back, written or removed, and the log says
    // why.
    // The marks that tell the next launch what a restart took are on the disk itself, as a
    // journal is, before the meeting counts as kept for now: the mark synced, then its
    // folder, so a power cut right after leaves the mark. A sync that fails is logged.
    void theKeptForNowMarksAreOnTheDisk() {
        Fixture f;
        SavedMeeting running = meeting("20260105-090000", utc(2026, 1, 5, 9));
        running.end.reset();
        running.transcript = {line("e0:1", utc(2026, 1, 5, 9).addSecs(5), "첫째 줄", "화자 1")};
        auto lib = f.library({running});
        // A folder in the file's place refuses every write; the lasting keep is a file.
        QVERIFY(QFile::remove(f.store.jsonPath(running.id)));
        QVERIFY(QDir().mkpath(f.store.jsonPath(running.id)));
        QFile lasting(f.tmp.filePath("lasting"));
        QVERIFY(lasting.open(QIODevice::WriteOnly));
        lib->setKeep(lasting.fileName(), f.tmp.filePath("runtime/kept"));
        struct Seen {
            QString path;
            bool folder;
        };
        QList<Seen> syncs;
        const DiskSync::Replacement replacement([&](int fd, bool folder) {
            syncs.append({QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget(), folder});
            return 0;
        });
        SavedMeeting heard = running;
        heard.transcript.append(line("e0:2", utc(2026, 1, 5, 9).addSecs(9), "둘째 줄", "화자 1"));
        lib->put(heard);
        QVERIFY(written(*lib));
        lib->keepRunning(heard);
        QVERIFY(keepsTold(*lib));
        QVERIFY(lib->isKeptForNow(running.id));
        const QString folder = QDir(f.store.directory()).canonicalPath();
        for (const QString& mark : {f.store.keptForNowMarkPath(running.id), f.store.linesForNowMarkPath(running.id)}) {
            QVERIFY(QFileInfo::exists(mark));
            const QString synced = QFileInfo(mark).canonicalFilePath();
            const auto at = std::find_if(syncs.cbegin(), syncs.cend(), [&](const Seen& s) { return s.path == synced && !s.folder; });
            QVERIFY2(at != syncs.cend(), qPrintable(mark + " never synced"));
            QVERIFY2(std::any_of(at, syncs.cend(), [&](const Seen& s) { return s.path == folder && s.folder; }),
                     qPrintable(mark + ": its folder not synced after it"));
        }
    }

    // A disk that loses the mark's write: the failure is logged, as a journal's is.
    void aKeptForNowMarkThatCannotBeSyncedIsLogged() {
        Fixture f;
        SavedMeeting running = meeting("20260105-090000", utc(2026, 1, 5, 9));
        running.end.reset();
        auto lib = f.library({running});
        QVERIFY(QFile::remove(f.store.jsonPath(running.id)));
        QVERIFY(QDir().mkpath(f.store.jsonPath(running.id)));
        QFile lasting(f.tmp.filePath("lasting"));
        QVERIFY(lasting.open(QIODevice::WriteOnly));
        lib->setKeep(lasting.fileName(), f.tmp.filePath("runtime/kept"));
        const DiskSync::Replacement replacement([&](int fd, bool) {
            const QString path = QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget();
            return path.endsWith(QStringLiteral(".kept-for-now")) ? EIO : 0;
        });
        LogWatch log;
        lib->put(running);
        QVERIFY(written(*lib));
        lib->keepRunning(running);
        QVERIFY(keepsTold(*lib));
        QVERIFY(lib->isKeptForNow(running.id));
        QCOMPARE(log.countStarting("meeting kept-for-now mark failed: "), 1);
    }

    void aKeepThatIsALinkIsNeverUsed_data() {
        QTest::addColumn<QString>("linked");
        QTest::newRow("the keep") << "keep";
        QTest::newRow("the folder of keeps") << "parent";
    }
    void aKeepThatIsALinkIsNeverUsed() {
        QFETCH(QString, linked);
        Fixture f;
        const QString elsewhere = f.tmp.filePath("elsewhere");
        const QString parent = f.tmp.filePath("state/kept-meetings");
        const QString keep = parent + "/0123456789abcdef";
        // Another folder of meetings, which the link points at.
        const QString target = linked == "keep" ? elsewhere : elsewhere + "/0123456789abcdef";
        const SavedMeeting theirs = meeting("20260101-100000", utc(2026, 1, 1, 10));
        MeetingStore(target).write(theirs);
        if (linked == "keep") {
            QVERIFY(QDir().mkpath(parent));
            QVERIFY(QFile::link(elsewhere, keep));
        } else {
            QVERIFY(QDir().mkpath(f.tmp.filePath("state")));
            QVERIFY(QFile::link(elsewhere, parent));
        }
        const QString theirFile = MeetingStore(target).jsonPath(theirs.id);
        const QByteArray before = readFile(theirFile);

        LogWatch log;
        auto lib = f.library({});
        lib->setKeep(keep);
        lib->recoverUnfinished(180, utc(2026, 2, 1));
        QVERIFY(waitUntil([&] { return !lib->isRecovering(); }));
        QVERIFY(!lib->find(theirs.id));
        QVERIFY(!QFileInfo::exists(f.store.jsonPath(theirs.id)));
        QCOMPARE(readFile(theirFile), before);
        QVERIFY(log.countStarting("meeting keep refused: ") >= 1);

        // A record of a newer version cannot be written: it is not kept there either.
        SavedMeeting newer = meeting("20260102-100000", utc(2026, 1, 2, 10), utc(2026, 1, 2, 11));
        newer.version = MeetingStore::kKnownVersion + 1;
        lib->put(newer);
        QVERIFY(written(*lib));
        QVERIFY(lib->isUnsaved(newer.id));
        QVERIFY(!lib->keepUnsaved());
        QVERIFY(!QFileInfo::exists(MeetingStore(target).jsonPath(newer.id)));
        // Removing a meeting of the same name removes nothing there.
        lib->put(theirs);
        QVERIFY(lib->remove(theirs.id));
        QCOMPARE(readFile(theirFile), before);
        QVERIFY(lib->removeAll());
        QCOMPARE(readFile(theirFile), before);
    }

    // A deletion of every meeting that fails (a folder that will not let a file go) lists
    // what the folder holds again, read off the main thread, and keeps listed what only
    // this library holds: a meeting the disk refused (unsaved here), and one made after
    // the deletion was handed over behind a write the disk held.
    void aFailedRemoveAllListsTheFolderAndWhatOnlyMemoryHolds_data() {
        QTest::addColumn<bool>("behindAHeldWrite");
        QTest::newRow("nothing waiting") << false;
        QTest::newRow("behind a held write") << true;
    }
    void aFailedRemoveAllListsTheFolderAndWhatOnlyMemoryHolds() {
        QFETCH(bool, behindAHeldWrite);
        Fixture f;
        const SavedMeeting saved = meeting("20260101-100000", utc(2026, 1, 1, 10), utc(2026, 1, 1, 11));
        auto lib = f.library({saved});
        HeldDisk disk(f.store.directory());
        // A folder the deletion cannot empty, in the place of a file of the meeting's.
        QVERIFY(QDir().mkpath(f.path(saved.id + ".journal.set-aside/inside")));
        const SavedMeeting only = meeting("20260102-100000", utc(2026, 1, 2, 10), utc(2026, 1, 2, 11));
        QSignalSpy failed(lib.get(), &MeetingLibrary::removeAllFailed);
        if (!behindAHeldWrite) {
            disk.fail(EIO);
            lib->put(only);
            QVERIFY(waitUntil([&] { return lib->writesPending() == 0; }));
            QVERIFY(lib->isUnsaved(only.id));
            disk.fail(0);
            QVERIFY(!lib->removeAll());
        } else {
            disk.hold();
            lib->putLater(saved.renamed("바뀐 제목"));
            QVERIFY(waitUntil([&] { return disk.holding() > 0; }));
            QVERIFY(lib->removeAll());
            QVERIFY(lib->meetings().isEmpty());
            lib->putLater(only);
            // The held write lands, the deletion fails, and the disk refuses what follows.
            disk.fail(EIO);
        }
        QVERIFY(waitUntil([&] { return lib->writesPending() == 0; }));
        QVERIFY(!QFileInfo::exists(f.store.jsonPath(saved.id)));
        QCOMPARE(lib->meetings().size(), 1);
        QCOMPARE(lib->meetings().first().id, only.id);
        QVERIFY(lib->isUnsaved(only.id));
        QCOMPARE(failed.size(), behindAHeldWrite ? 1 : 0);
    }
    // Writes the disk still holds when the library ends (after the quit's own wait, or
    // handed over since) are lost with the process: each meeting is named in the log and
    // its newest record goes to the keep, whence the next launch writes it back.
    void writesHeldAtTheEndGoToTheKeep() {
        Fixture f;
        LogWatch log;
        const QString keep = f.tmp.filePath("state/kept");
        SavedMeeting ended = meeting("20260101-100000", utc(2026, 1, 1, 10), utc(2026, 1, 1, 11));
        auto lib = f.library({ended});
        lib->setKeep(keep);
        HeldDisk disk(f.store.directory());
        disk.hold();
        lib->putLater(ended.renamed("끝난 뒤 바꾼 제목"));
        QVERIFY(waitUntil([&] { return disk.holding() > 0; }));
        lib.reset();
        QCOMPARE(log.lines().filter("meeting writes not finished at the end: "),
                 QStringList{"meeting writes not finished at the end: 20260101-100000 (1 waiting for the disk)"});
        // (The end waits for the keep's thread within its bound only; on a busy machine the
        // copy may land after it.)
        QString why;
        std::optional<SavedMeeting> kept;
        QVERIFY2(waitUntil([&] {
                     kept = MeetingStore::readMeeting(MeetingStore(keep).jsonPath(ended.id), &why);
                     return kept.has_value();
                 }, 10000),
                 qPrintable(why));
        QCOMPARE(kept->title, std::optional<QString>("끝난 뒤 바꾼 제목"));
    }

    // A quit on a disk slower than its bound keeps the meeting's newest state in the keep;
    // the disk may still take an earlier write of it after that copy was made (a write
    // that outlived the quit), which leaves the record with the later file time but the
    // earlier state. The next launch brings back the copy all the same: of a record and a
    // copy, the one holding the later state of the meeting wins, not the later file.
    void aKeptCopyOfALaterStateWinsOverARecordWrittenAfterIt() {
        Fixture f;
        const QString keep = f.tmp.filePath("state/kept");
        const SavedMeeting ended = meeting("20260101-100000", utc(2026, 1, 1, 10), utc(2026, 1, 1, 11));
        {
            auto lib = f.library({ended});
            lib->setKeep(keep);
            HeldDisk disk(f.store.directory());
            disk.hold();
            QVERIFY(lib->edit(ended.id, [](SavedMeeting& m) { m.pinned = true; }));
            QVERIFY(waitUntil([&] { return disk.holding() > 0; }));
            QVERIFY(lib->edit(ended.id, [](SavedMeeting& m) { m = m.renamed("고친 제목"); }));
            // The quit's bound passes with both still on the writer: the newest goes to
            // the keep.
            QVERIFY(!lib->finishWrites(0));
            QVERIFY(lib->keepUnsaved());
            QVERIFY(keepsTold(*lib));
            // The disk then takes the pin's write, and the process ends before the rename's.
            disk.fail(EIO);
            QVERIFY(written(*lib));
        }
        const QString file = f.store.jsonPath(ended.id);
        const SavedMeeting onDisk = SavedMeeting::decode(fileBytes(file));
        QCOMPARE(onDisk.pinned, std::optional<bool>(true));
        QCOMPARE(onDisk.title, std::optional<QString>());
        // Its file time is later than the copy's, as a write the disk finished after the
        // quit leaves it.
        QFile record(file);
        QVERIFY(record.open(QIODevice::ReadWrite));
        QVERIFY(record.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        record.close();

        // The keep still holds the newer copy: the write of an earlier state let go of
        // nothing.
        const QList<KeepFolder::Copy> kept = KeepFolder(keep).copies();
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept[0].meeting.title, std::optional<QString>("고친 제목"));
        MeetingLibrary next(f.store, &f.vault);
        waitLoaded(next);
        next.setKeep(keep);
        next.recoverUnfinished(180, QDateTime::currentDateTimeUtc());
        QVERIFY(recovered(next));
        QVERIFY(written(next));
        QCOMPARE(next.find(ended.id)->title, std::optional<QString>("고친 제목"));
        QCOMPARE(next.find(ended.id)->pinned, std::optional<bool>(true));
        const SavedMeeting back = SavedMeeting::decode(fileBytes(file));
        QCOMPARE(back.title, std::optional<QString>("고친 제목"));
        QVERIFY(!next.isUnsaved(ended.id));
    }

    // What a quit left of a meeting is weighed all together, wherever it lies: its record
    // and the cut copy of that record's write in the meetings folder, the keep's copy and
    // the cut copy of its write; the newest whole one is what the meeting takes. Reading
    // them is the settling's, off the main thread: with the disk holding every read of a
    // meeting file, the main thread still turns and the list stays shown as it was, and
    // the settled state arrives once the disk lets the reads go.
    void whatAQuitLeftIsWeighedTogetherOffTheMainThread_data() {
        QTest::addColumn<int>("recordCut");    // revision of the record's cut copy; 0: none
        QTest::addColumn<int>("kept");         // revision of the keep's copy
        QTest::addColumn<int>("keptCut");      // revision of the keep's cut copy; 0: none
        QTest::addColumn<QString>("newest");   // the title the meeting takes
        // The record holds revision 10, titled "record".
        QTest::newRow("the meetings folder's cut copy") << 13 << 12 << 0 << "record cut";
        QTest::newRow("the keep's copy") << 12 << 13 << 0 << "kept";
        QTest::newRow("the keep's cut copy") << 12 << 11 << 14 << "kept cut";
        QTest::newRow("the record itself") << 9 << 8 << 9 << "record";
    }
    void whatAQuitLeftIsWeighedTogetherOffTheMainThread() {
        QFETCH(int, recordCut);
        QFETCH(int, kept);
        QFETCH(int, keptCut);
        QFETCH(QString, newest);
        Fixture f;
        const QString keep = f.tmp.filePath("state/kept");
        auto at = [](SavedMeeting m, int revision, const QString& title) {
            m.revision.value = revision;
            m.title = title;
            return m;
        };
        const SavedMeeting m = meeting("20260105-090000", utc(2026, 1, 5, 9), utc(2026, 1, 5, 10));
        auto lib = f.library({at(m, 10, "record")});
        QVERIFY(KeepFolder(keep).keep(at(m, kept, "kept")));
        const QString cuts[2] = {cutCopy(f.store.directory(), m.id, at(m, recordCut, "record cut").encode()),
                                 cutCopy(keep, m.id, at(m, keptCut, "kept cut").encode())};
        if (keptCut == 0)
            QVERIFY(QFile::remove(cuts[1]));

        HeldReads disk;
        lib->setKeep(keep);
        lib->recoverUnfinished(180, QDateTime::currentDateTimeUtc());
        QVERIFY2(waitUntil([&] { return disk.holding() > 0; }), qPrintable(disk.onMainThread().join(", ")));
        // The main thread turns meanwhile, and the list is the one read.
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(1);
        QVERIFY(waitUntil([&] { return ticks >= 3; }));
        QVERIFY(disk.holding() > 0);
        QVERIFY(lib->isRecovering());
        QCOMPARE(lib->find(m.id)->title, std::optional<QString>("record"));

        disk.release();
        QVERIFY(waitUntil([&] { return !lib->isRecovering(); }));
        QVERIFY(written(*lib));
        QVERIFY(keepsTold(*lib));
        QCOMPARE(disk.onMainThread(), QStringList());
        QCOMPARE(lib->find(m.id)->title, std::optional<QString>(newest));
        QCOMPARE(SavedMeeting::decode(readFile(f.store.jsonPath(m.id))).title, std::optional<QString>(newest));
        // Every cut copy went once the newest was in its place; so did the older copy kept.
        for (const QString& cut : cuts)
            QVERIFY2(!QFile::exists(cut), qPrintable(cut));
        QVERIFY(KeepFolder(keep).copies().isEmpty());
    }

    // The launch that keeps house settles what the last run left before it shows the list:
    // the list shown first is the settled one, and the main thread turns while the disk
    // holds the reads.
    void theListShownAtLaunchIsTheSettledOne() {
        Fixture f;
        const QString keep = f.tmp.filePath("state/kept");
        SavedMeeting m = meeting("20260105-090000", utc(2026, 1, 5, 9), utc(2026, 1, 5, 10));
        m.revision.value = 10;
        f.store.write(m);
        SavedMeeting later = m;
        later.revision.value = 13;
        later.title = "고친 제목";
        const QString cut = cutCopy(f.store.directory(), m.id, later.encode());

        std::optional<HeldReads> disk(std::in_place);
        MeetingLibrary lib(f.store, &f.vault);
        lib.setKeep(keep);
        lib.settleAtLaunch();
        QList<std::optional<QString>> shown;
        connect(&lib, &MeetingLibrary::loaded, [&] { shown.append(lib.find(m.id) ? lib.find(m.id)->title : std::nullopt); });
        QVERIFY(waitUntil([&] { return disk->holding() > 0; }));
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(1);
        QVERIFY(waitUntil([&] { return ticks >= 3; }));
        QVERIFY(!lib.isLoaded());
        disk->release();
        waitLoaded(lib);
        QCOMPARE(disk->onMainThread(), QStringList());
        disk.reset();
        QCOMPARE(shown, (QList<std::optional<QString>>{std::optional<QString>("고친 제목")}));
        QVERIFY(!QFile::exists(cut));
        // The recovery takes it as settled.
        lib.recoverUnfinished(180, QDateTime::currentDateTimeUtc());
        QVERIFY(waitUntil([&] { return !lib.isRecovering(); }));
        QCOMPARE(lib.find(m.id)->title, std::optional<QString>("고친 제목"));
    }

    // The launch's recovery finds the journals a crash left and the marks of meetings that
    // ended unsaved in the listing the settling made off the main thread: the main thread
    // lists nothing, and the recovery does its work all the same.
    void theLaunchListsTheMeetingsFolderOffTheMainThread() {
        Fixture f;
        const QDateTime start = utc(2026, 1, 5, 9);
        // A meeting a crash cut off, with a line in its journal its record does not hold.
        const SavedMeeting cut = meeting("20260105-090000", start);
        f.store.write(cut);
        const TranscriptLine said = line("e0:1", start.addSecs(5), "배포는 목요일에 해요", "화자 1");
        f.store.appendJournal(cut.id, QJsonDocument(QJsonObject{{"line", said.toJson()}, {"after", QJsonValue::Null}})
                                              .toJson(QJsonDocument::Compact) + '\n');
        // A meeting whose closed record reached the disk after all, beside its mark.
        const SavedMeeting ended = meeting("20260105-100000", start.addSecs(3600), start.addSecs(7200));
        f.store.write(ended);
        QFile mark(f.store.unsavedMarkPath(ended.id));
        QVERIFY(mark.open(QIODevice::WriteOnly));
        mark.close();

        MainThreadReads reads;
        MeetingLibrary lib(f.store, &f.vault);
        lib.settleAtLaunch();
        waitLoaded(lib);
        lib.recoverUnfinished(180, start.addDays(1));
        QVERIFY(recovered(lib));
        QVERIFY(written(lib));
        QCOMPARE(reads.listings(), QStringList{});
        QVERIFY(!QFile::exists(f.store.journalPath(cut.id)));
        QCOMPARE(SavedMeeting::decode(readFile(f.store.jsonPath(cut.id))).transcript.size(), 1);
        QVERIFY(!QFile::exists(f.store.unsavedMarkPath(ended.id)));
    }

    // The keep's disk (often the meetings folder's own) does not take the quit's copy
    // within its bound: the copy goes to the keep for now, on another file system, and
    // the marks tell a launch after a restart what that took.
    void aCopyTheKeepsDiskHoldsAtTheQuitIsKeptForNow() {
        Fixture f;
        auto lib = f.library({});
        const QDateTime start = utc(2026, 1, 5, 9);
        SavedMeeting running = meeting("20260105-090000", start);
        running.transcript = {line("e0:1", start.addSecs(5), "첫째 줄", "화자 1")};
        // A folder in the file's place: the meetings folder refuses every write of it.
        QVERIFY(QDir().mkpath(f.store.jsonPath(running.id)));
        const QString keep = f.tmp.filePath("state/kept");
        const QString forNow = f.tmp.filePath("runtime/kept");
        lib->setKeep(keep, forNow);
        lib->put(running);
        QVERIFY(written(*lib));
        QVERIFY(lib->isUnsaved(running.id));
        QVERIFY(keepsTold(*lib));
        HeldDisk disk(keep);
        disk.hold();
        SavedMeeting heard = running;
        heard.transcript.append(line("e0:2", start.addSecs(9), "둘째 줄", "화자 1"));
        lib->keepRunning(heard);
        QVERIFY(waitUntil([&] { return disk.holding() > 0; }));

        LogWatch log;
        QVERIFY(lib->keepUnsaved());
        QVERIFY2(log.lines().contains("quit: meeting kept only until a restart: " + running.id), qPrintable(log.lines().join('\n')));
        const QList<KeepFolder::Copy> copies = KeepFolder(forNow).copies();
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies[0].meeting.transcript.size(), 2);
        QCOMPARE(copies[0].meeting.transcript[1].text, QString("둘째 줄"));
        QVERIFY(waitUntil([&] { return QFileInfo::exists(f.store.keptForNowMarkPath(running.id)); }));
        QVERIFY(waitUntil([&] { return QFileInfo::exists(f.store.linesForNowMarkPath(running.id)); }));
        disk.release();
    }

    // A deletion waiting behind writes the disk still held at the quit is not undone by
    // the next launch: the keeps tell it, and the launch finishes it.
    void aDeletionTheDiskHadNotTakenIsFinishedAtTheNextLaunch() {
        Fixture f;
        const QString keep = f.tmp.filePath("state/kept");
        const QString forNow = f.tmp.filePath("runtime/kept");
        const SavedMeeting ended = meeting("20260101-100000", utc(2026, 1, 1, 10), utc(2026, 1, 1, 11));
        const SavedMeeting other = meeting("20260102-100000", utc(2026, 1, 2, 10), utc(2026, 1, 2, 11));
        auto lib = f.library({ended, other});
        lib->setKeep(keep, forNow);
        HeldDisk disk(f.store.directory());
        disk.hold();
        QVERIFY(lib->edit(ended.id, [](SavedMeeting& m) { m.pinned = true; }));
        QVERIFY(waitUntil([&] { return disk.holding() > 0; }));
        QVERIFY(lib->remove(ended.id));
        QVERIFY(!lib->find(ended.id));
        QVERIFY(!lib->finishWrites(0));
        QVERIFY(lib->keepUnsaved());
        QVERIFY(keepsTold(*lib));
        // The meetings folder as the process's end leaves it, the disk holding both.
        const MeetingStore left(f.tmp.filePath("left"));
        QVERIFY(QDir().mkpath(left.directory()));
        for (const QString& name : QDir(f.store.directory()).entryList({"*.json"}, QDir::Files))
            QVERIFY(QFile::copy(f.store.directory() + "/" + name, left.directory() + "/" + name));
        QVERIFY(QFileInfo::exists(left.jsonPath(ended.id)));
        disk.release();
        lib.reset();

        MeetingLibrary next(left, &f.vault);
        waitLoaded(next);
        next.setKeep(keep, forNow);
        next.recoverUnfinished(180, QDateTime::currentDateTimeUtc());
        QVERIFY(recovered(next));
        QVERIFY(written(next));
        QVERIFY(keepsTold(next));
        QVERIFY(!next.find(ended.id));
        QVERIFY(next.find(other.id));
        QVERIFY(!QFileInfo::exists(left.jsonPath(ended.id)));
        QVERIFY(KeepFolder(forNow).removals().isEmpty());
        QVERIFY(KeepFolder(forNow).copies().isEmpty());
    }

    // The meetings folder and the keep on one disk slower than every bound of the quit
    // (or of the end), and no keep for now, or one that refuses: no keep takes the
    // meeting's newest state. A mark in the keep tells the next launch, which names the
    // meeting, its last changes not kept, until the user has read so; unless the disk
    // took the write after the quit after all: the record then holds that state, and the
    // mark goes without a word.
    void aStateNoKeepTookIsNamedAtTheNextLaunch_data() {
        QTest::addColumn<QString>("road");      // "quit" or "end" (the library's end, no quit)
        QTest::addColumn<QString>("forNow");    // "none" or "refusing"
        QTest::addColumn<bool>("diskTakesIt");  // the disk takes the write after the quit
        QTest::newRow("quit, no keep for now") << "quit" << "none" << false;
        QTest::newRow("quit, a keep for now that refuses") << "quit" << "refusing" << false;
        QTest::newRow("the end, no keep for now") << "end" << "none" << false;
        QTest::newRow("quit, the disk takes it after") << "quit" << "none" << true;
    }
    void aStateNoKeepTookIsNamedAtTheNextLaunch() {
        QFETCH(QString, road);
        QFETCH(QString, forNow);
        QFETCH(bool, diskTakesIt);
        Fixture f;
        const QString keep = f.tmp.filePath("state/kept");
        QString forNowFolder;
        if (forNow == "refusing") {
            // A file in the keep's place: it takes neither copies nor marks.
            QVERIFY(QDir().mkpath(f.tmp.filePath("runtime")));
            QFile file(f.tmp.filePath("runtime/kept"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            forNowFolder = file.fileName();
        }
        const SavedMeeting ended = meeting("20260101-100000", utc(2026, 1, 1, 10), utc(2026, 1, 1, 11));
        auto lib = f.library({ended});
        lib->setKeep(keep, forNowFolder);
        QVERIFY(keepsTold(*lib));
        HeldDisk disk(f.tmp.path());
        disk.hold();
        QVERIFY(lib->edit(ended.id, [](SavedMeeting& m) { m = m.renamed("고친 제목"); }));
        QVERIFY(waitUntil([&] { return disk.holding() > 0; }));
        const qint64 revision = lib->find(ended.id)->revision.value;
        QVERIFY(revision > 0);
        if (road == "quit") {
            LogWatch log;
            QVERIFY(!lib->finishWrites(0));
            QVERIFY(!lib->keepUnsaved());
            QCOMPARE(log.countStarting("quit: meeting not kept for now either: " + ended.id), forNow == "refusing" ? 1 : 0);
        } else {
            lib.reset();
        }
        // The mark is there while the disk still holds its sync: an empty file, named.
        const QList<KeepFolder::NotKept> marked{{ended.id, revision}};
        QVERIFY(waitUntil([&] { return KeepFolder(keep).notKept() == marked; }));

        MeetingStore meetings = f.store;
        QString keptThen = keep;
        if (diskTakesIt) {
            disk.release();
            QVERIFY(written(*lib));
            QVERIFY(keepsTold(*lib));
            QCOMPARE(SavedMeeting::decode(fileBytes(f.store.jsonPath(ended.id))).title, std::optional<QString>("고친 제목"));
        } else {
            // The folders as the process's end leaves them, the disk holding the record's
            // write and the copy's.
            meetings = MeetingStore(f.tmp.filePath("left/meetings"));
            keptThen = f.tmp.filePath("left/state/kept");
            for (const auto& [from, to] : {std::pair(f.store.directory(), meetings.directory()), std::pair(keep, keptThen)}) {
                QVERIFY(QDir().mkpath(to));
                for (const QString& name : QDir(from).entryList(QDir::Files))
                    QVERIFY(QFile::copy(from + "/" + name, to + "/" + name));
            }
            disk.release();
        }
        lib.reset();

        LogWatch log;
        MeetingLibrary next(meetings, &f.vault);
        waitLoaded(next);
        next.setKeep(keptThen, forNowFolder);
        QSignalSpy lostChanged(&next, &MeetingLibrary::lostChanged);
        next.recoverUnfinished(180, QDateTime::currentDateTimeUtc());
        QVERIFY(waitUntil([&] { return !next.isRecovering(); }));
        QVERIFY(written(next));
        QVERIFY(keepsTold(next));
        if (diskTakesIt) {
            QVERIFY(next.lostAtRestart().isEmpty());
            QCOMPARE(lostChanged.size(), 0);
            QCOMPARE(log.countStarting("meeting's unkept changes on disk after all: " + ended.id), 1);
            QVERIFY(KeepFolder(keptThen).notKept().isEmpty());
            return;
        }
        QCOMPARE(next.find(ended.id)->title, std::optional<QString>());
        MeetingLibrary::Lost named{ended.id, ended.start, true};
        named.changesNotKept = true;
        QCOMPARE(next.lostAtRestart(), QList<MeetingLibrary::Lost>{named});
        QCOMPARE(log.countStarting("meeting's last changes not kept: " + ended.id), 1);
        // Named until read; then its mark goes.
        QCOMPARE(KeepFolder(keptThen).notKept(), marked);
        next.forgetLost();
        QVERIFY(next.lostAtRestart().isEmpty());
        QVERIFY(keepsTold(next));
        QVERIFY(KeepFolder(keptThen).notKept().isEmpty());
    }

    // A mark whose meeting has no record at all names it by the start its identifier
    // gives; one whose meeting this launch deletes (a deletion the last run's disk had not
    // taken) names nothing, and goes with the meeting.
    void aMarkOfAMeetingWithNoRecordOrDeletedSinceIsHandled() {
        Fixture f;
        const QString keep = f.tmp.filePath("state/kept");
        const SavedMeeting removed = meeting("20260102-100000", utc(2026, 1, 2, 10), utc(2026, 1, 2, 11));
        const QString never = "20260103-100000";
        {
            KeepFolder marks(keep);
            QVERIFY(marks.markNotKept(never, 3));
            QVERIFY(marks.markNotKept(removed.id, 4));
            QVERIFY(marks.markRemoved(removed.id));
        }
        auto lib = f.library({removed});
        lib->setKeep(keep);
        lib->recoverUnfinished(180, QDateTime::currentDateTimeUtc());
        QVERIFY(waitUntil([&] { return !lib->isRecovering(); }));
        QVERIFY(written(*lib));
        QVERIFY(keepsTold(*lib));
        QVERIFY(!lib->find(removed.id));
        MeetingLibrary::Lost named{never, MeetingLibrary::startOfId(never), false};
        named.changesNotKept = true;
        QCOMPARE(lib->lostAtRestart(), QList<MeetingLibrary::Lost>{named});
        QCOMPARE(KeepFolder(keep).notKept(), (QList<KeepFolder::NotKept>{{never, 3}}));
    }

    // A change to a meeting whose lines stay in its file (a long record, listed without
    // them) reads them back where the change is made: on the meetings folder's writer, in
    // its turn, never on the main thread at the call. Here the file is away at the call
    // and back by the writer's turn, behind another meeting's write the disk holds: the
    // change is made and written with every line, the list showing it at once, and the
    // main thread reads nothing of it (nor syncs).
    void aChangesReadOfTheLinesIsMadeInItsTurnOnTheWriter_data() {
        QTest::addColumn<QString>("road");
        QTest::newRow("update") << "update";
        QTest::newRow("edit") << "edit";
    }
    void aChangesReadOfTheLinesIsMadeInItsTurnOnTheWriter() {
        QFETCH(QString, road);
        Fixture f;
        SavedMeeting lengthy = meeting("20260101-100000", utc(2026, 1, 1, 10), utc(2026, 1, 1, 12));
        for (int i = 0; i < 5000; ++i)
            lengthy.transcript.append(line(QString("e0:%1").arg(i), lengthy.start.addSecs(i), QString("줄 %1").arg(i)));
        auto lib = f.library({lengthy});
        QCOMPARE(lib->find(lengthy.id)->linesOnDisk, 5000);
        HeldDisk disk(f.store.directory());
        disk.hold();
        lib->put(meeting("20260102-100000", utc(2026, 1, 2, 10), utc(2026, 1, 2, 11)));
        QVERIFY(waitUntil([&] { return disk.holding() > 0; }));

        const QString file = f.store.jsonPath(lengthy.id);
        QVERIFY(QFile::rename(file, file + ".away"));
        std::optional<bool> kept;
        if (road == "update") {
            lib->update(lengthy.id, [](SavedMeeting& m) { m.pinned = true; });
        } else {
            QVERIFY(lib->edit(lengthy.id, [](SavedMeeting& m) { m.pinned = true; }, [&](bool k) { kept = k; }));
        }
        // A change by hand shows at once; any other once it is made.
        if (road == "edit")
            QCOMPARE(lib->find(lengthy.id)->pinned, std::optional<bool>(true));
        QCOMPARE(lib->find(lengthy.id)->linesOnDisk, 5000);
        QVERIFY(QFile::rename(file + ".away", file));
        disk.release();
        QVERIFY(written(*lib));
        if (road == "edit")
            QCOMPARE(kept, std::optional<bool>(true));
        QCOMPARE(disk.onMainThread(), 0);
        QVERIFY(!lib->isUnsaved(lengthy.id));
        const SavedMeeting onDisk = SavedMeeting::decode(fileBytes(file));
        QCOMPARE(onDisk.pinned, std::optional<bool>(true));
        QCOMPARE(onDisk.transcript.size(), 5000);
        QCOMPARE(onDisk.transcript.last().text, QString("줄 4999"));
        QCOMPARE(lib->find(lengthy.id)->linesOnDisk, 5000);
        QCOMPARE(lib->find(lengthy.id)->pinned, std::optional<bool>(true));
    }

    // A change that needs none of the lines of a meeting whose lines stay in its file (notes
    // written again) shows in the list as soon as it is made, before the disk has taken its write, and the writer makes
    // it to the whole record in its turn. A disk that refuses the write: the change stays,
    // waiting in memory as every refused record does. A record that cannot be read back at
    // all: the change is not made, the list shows the old state again and says so.
    void anUpdateShowsBeforeTheDiskTakesIt_data() {
        QTest::addColumn<QString>("disk");
        QTest::newRow("the disk takes it") << "takes";
        QTest::newRow("the disk refuses it") << "refuses";
        QTest::newRow("the record cannot be read back") << "unreadable";
    }
    void anUpdateShowsBeforeTheDiskTakesIt() {
        QFETCH(QString, disk);
        Fixture f;
        SavedMeeting ended = worded("20260101-100000", utc(2026, 1, 1, 10));
        ended.notes = SavedMeeting::Notes::failed;
        ended.notesProblem = "앱이 꺼졌어요";
        auto lib = f.library({ended});
        QCOMPARE(lib->find(ended.id)->linesOnDisk, 3);
        HeldDisk held(f.store.directory());
        if (disk == "refuses")
            held.fail(ENOSPC);
        else
            held.hold();
        const QString file = f.store.jsonPath(ended.id);
        if (disk == "unreadable")
            QVERIFY(QFile::rename(file, file + ".away"));
        QSignalSpy editFailed(lib.get(), &MeetingLibrary::editFailed);
        QSignalSpy writeFailed(lib.get(), &MeetingLibrary::writeFailed);
        const auto rewrite = [](SavedMeeting& m) {
            m.notes = SavedMeeting::Notes::waiting;
            m.notesProblem.reset();
        };
        lib->update(ended.id, rewrite, MeetingLibrary::Reads::listed);
        QCOMPARE(lib->find(ended.id)->notes, SavedMeeting::Notes::waiting);
        QCOMPARE(lib->find(ended.id)->notesProblem, std::optional<QString>());
        QCOMPARE(lib->find(ended.id)->linesOnDisk, 3);
        if (disk == "takes") {
            // Still shown while the disk holds the write.
            QVERIFY(waitUntil([&] { return held.holding() > 0; }));
            QCOMPARE(lib->find(ended.id)->notes, SavedMeeting::Notes::waiting);
            held.release();
        }
        QVERIFY(written(*lib));
        QCOMPARE(held.onMainThread(), 0);
        if (disk == "unreadable") {
            QCOMPARE(lib->find(ended.id)->notes, SavedMeeting::Notes::failed);
            QCOMPARE(lib->find(ended.id)->notesProblem, std::optional<QString>("앱이 꺼졌어요"));
            QCOMPARE(editFailed.count(), 1);
            QCOMPARE(writeFailed.count(), 1);
            QVERIFY(QFile::rename(file + ".away", file));
            QCOMPARE(SavedMeeting::decode(fileBytes(file)).notes, SavedMeeting::Notes::failed);
            return;
        }
        QCOMPARE(editFailed.count(), 0);
        QCOMPARE(lib->find(ended.id)->notes, SavedMeeting::Notes::waiting);
        QCOMPARE(lib->find(ended.id)->linesOnDisk, 3);
        SavedMeeting expected = ended;
        rewrite(expected);
        expected.revision = lib->find(ended.id)->revision;
        if (disk == "refuses") {
            QCOMPARE(writeFailed.count(), 1);
            QVERIFY(lib->isUnsaved(ended.id));
            QVERIFY(lib->whole(ended.id) == expected);
            return;
        }
        QCOMPARE(writeFailed.count(), 0);
        QVERIFY(!lib->isUnsaved(ended.id));
        QCOMPARE(readFile(file), expected.encode());
    }

    // However short the record, a change to a meeting whose lines, or only their words,
    // stay in its file reads them back where the change is made, on the meetings folder's
    // writer: the main thread reads nothing of the file. A change by hand shows at once,
    // any other once made there; it is made to every line and word, the file holds them
    // all, and the list keeps the lines where it kept them.
    void aShortRecordsChangeReadsNothingOnTheMainThread_data() {
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("linesListed");  // listed with its lines, their words left in the file
        for (const char* road : {"update", "edit"}) {
            QTest::addRow("%s, lines in the file", road) << QString(road) << false;
            QTest::addRow("%s, words in the file", road) << QString(road) << true;
        }
    }
    void aShortRecordsChangeReadsNothingOnTheMainThread() {
        QFETCH(QString, road);
        QFETCH(bool, linesListed);
        Fixture f;
        const SavedMeeting ended = worded("20260101-100000", utc(2026, 1, 1, 10));
        std::unique_ptr<MeetingLibrary> lib;
        if (linesListed) {
            f.store.write(ended);
            QString why;
            const std::optional<SavedMeeting> listed =
                MeetingStore::readMeeting(f.store.jsonPath(ended.id), &why, SavedMeeting::Words::leftOnDisk);
            QVERIFY2(listed, qPrintable(why));
            lib = std::make_unique<MeetingLibrary>(f.store, &f.vault, QList<SavedMeeting>{*listed});
        } else {
            lib = f.library({ended});
        }
        QVERIFY(lib->find(ended.id)->partlyOnDisk());
        const qsizetype linesOnDisk = linesListed ? 0 : 3;
        QCOMPARE(lib->find(ended.id)->linesOnDisk, linesOnDisk);

        MainThreadReads reads;
        const auto change = [](SavedMeeting& m) {
            m.pinned = true;
            for (TranscriptLine& l : m.transcript)
                l.text += " (고침)";
        };
        std::optional<bool> kept;
        if (road == "update")
            lib->update(ended.id, change);
        else
            QVERIFY(lib->edit(ended.id, change, [&](bool k) { kept = k; }));
        if (road == "edit")
            QCOMPARE(lib->find(ended.id)->pinned, std::optional<bool>(true));
        QVERIFY(written(*lib));
        QCOMPARE(reads.files(), QStringList{});

        if (road == "edit")
            QCOMPARE(kept, std::optional<bool>(true));
        QVERIFY(!lib->isUnsaved(ended.id));
        SavedMeeting expected = ended;
        change(expected);
        const SavedMeeting* listed = lib->find(ended.id);
        expected.revision = listed->revision;
        QCOMPARE(readFile(f.store.jsonPath(ended.id)), expected.encode());
        QCOMPARE(listed->pinned, std::optional<bool>(true));
        QCOMPARE(listed->linesOnDisk, linesOnDisk);
        if (linesListed)
            QCOMPARE(listed->transcript.at(0).text, QString("말 1 (고침)"));
    }

    // A meeting whose lines stay in its file, the quit having given up on its writes: the
    // change the disk held then goes to the keep whole (made on the writer, no line read
    // here), and a later change reads nothing of the file on the main thread either. With
    // no whole record of it in memory, that change is refused at once, not made: the disk
    // would take none of it, and the keep no record without its lines.
    void aMeetingTheQuitGaveUpOnIsChangedWithoutAReadOnTheMainThread_data() {
        QTest::addColumn<QString>("road");
        QTest::newRow("update") << "update";
        QTest::newRow("edit") << "edit";
    }
    void aMeetingTheQuitGaveUpOnIsChangedWithoutAReadOnTheMainThread() {
        QFETCH(QString, road);
        Fixture f;
        const QString keep = f.tmp.filePath("state/kept");
        const SavedMeeting ended = worded("20260101-100000", utc(2026, 1, 1, 10));
        auto lib = f.library({ended});
        lib->setKeep(keep);
        QCOMPARE(lib->find(ended.id)->linesOnDisk, 3);
        HeldDisk disk(f.store.directory());
        disk.hold();
        QVERIFY(lib->edit(ended.id, [](SavedMeeting& m) { m.pinned = true; }));
        QVERIFY(waitUntil([&] { return disk.holding() > 0; }));
        QVERIFY(!lib->finishWrites(0));
        QVERIFY(lib->keepUnsaved());
        QVERIFY(keepsTold(*lib));
        QString why;
        const std::optional<SavedMeeting> kept = MeetingStore::readMeeting(MeetingStore(keep).jsonPath(ended.id), &why);
        QVERIFY2(kept, qPrintable(why));
        QCOMPARE(kept->pinned, std::optional<bool>(true));
        QCOMPARE(kept->transcript, ended.transcript);
        // The disk takes the write after all.
        disk.release();
        QVERIFY(written(*lib));
        QVERIFY(!lib->isUnsaved(ended.id));

        MainThreadReads reads;
        QSignalSpy editFailed(lib.get(), &MeetingLibrary::editFailed);
        QSignalSpy writeFailed(lib.get(), &MeetingLibrary::writeFailed);
        const auto retitle = [](SavedMeeting& m) { m = m.renamed("늦은 제목"); };
        if (road == "update")
            lib->update(ended.id, retitle);
        else
            QVERIFY(!lib->edit(ended.id, retitle));
        QCOMPARE(reads.files(), QStringList{});
        QCOMPARE(writeFailed.count(), 1);
        QCOMPARE(editFailed.count(), road == "edit" ? 1 : 0);
        QVERIFY(written(*lib));
        QCOMPARE(lib->find(ended.id)->title, std::optional<QString>());
        QCOMPARE(lib->find(ended.id)->pinned, std::optional<bool>(true));
        QCOMPARE(lib->find(ended.id)->linesOnDisk, 3);
        QVERIFY(!lib->isUnsaved(ended.id));
        QCOMPARE(SavedMeeting::decode(fileBytes(f.store.jsonPath(ended.id))).title, std::optional<QString>());
    }

    // A restart that took what only the keep for now held of a meeting's talk is said on
    // its page, from its last line's time on: the line is found where the change is made,
    // on the writer, never read on the main thread. Said once, also when the next launch
    // finds the mark again before it was read.
    void whatARestartTookIsSaidWithoutAReadOnTheMainThread() {
        Fixture f;
        SavedMeeting ended = meeting("20260101-100000", utc(2026, 1, 1, 10), utc(2026, 1, 1, 10, 30));
        ended.transcript = {line("e0:1", utc(2026, 1, 1, 10, 1), "첫째 줄"), line("e0:2", utc(2026, 1, 1, 10, 7), "둘째 줄")};
        f.store.write(ended);
        writeFile(f.store.keptForNowMarkPath(ended.id), {});
        writeFile(f.store.linesForNowMarkPath(ended.id), {});
        const QString lost = QStringLiteral("디스크 공간이 부족해 %1 이후의 대화가 저장되지 않았어요")
                                 .arg(Calendar::current().format(QStringLiteral("a h:mm"), utc(2026, 1, 1, 10, 7)));
        for (int launch = 0; launch < 2; ++launch) {
            auto lib = f.library({});
            QCOMPARE(lib->find(ended.id)->linesOnDisk, 2);
            MainThreadReads reads;
            lib->recoverUnfinished(180, utc(2026, 1, 2));
            QVERIFY(waitUntil([&] { return !lib->isRecovering(); }));
            QVERIFY(written(*lib));
            QCOMPARE(reads.files(), QStringList{});
            QCOMPARE(lib->lostAtRestart().size(), 1);
            QCOMPARE(lib->find(ended.id)->unheardReason, std::optional<QString>(lost));
            QString why;
            const std::optional<SavedMeeting> onDisk = MeetingStore::readMeeting(f.store.jsonPath(ended.id), &why);
            QVERIFY2(onDisk, qPrintable(why));
            QCOMPARE(onDisk->unheardReason, std::optional<QString>(lost));
            QCOMPARE(onDisk->transcript, ended.transcript);
        }
    }

    // A change to an ended meeting with no write of it waiting (its notes, a late answer,
    // its recording's length, after its end is on the disk): shown at once, written on the
    // writer while the main thread runs on, in the file once the disk lets go; and one the
    // disk refuses goes to the keep, as the end of a meeting that cannot be written does.
    void aChangeToAnEndedMeetingIsWrittenOffTheMainThread_data() {
        QTest::addColumn<int>("fails");
        QTest::newRow("the disk takes it") << 0;
        QTest::newRow("the disk refuses it") << EIO;
    }
    void aChangeToAnEndedMeetingIsWrittenOffTheMainThread() {
        QFETCH(int, fails);
        Fixture f;
        const QString keep = f.tmp.filePath("state/kept");
        const SavedMeeting ended = meeting("20260101-100000", utc(2026, 1, 1, 10), utc(2026, 1, 1, 11));
        auto lib = f.library({ended});
        lib->setKeep(keep);
        HeldDisk disk(f.store.directory());
        if (fails)
            disk.fail(fails);
        else
            disk.hold();
        lib->update(ended.id, [](SavedMeeting& m) {
            m.notes = SavedMeeting::Notes::failed;
            m.recordingSeconds = 42;
        });
        QCOMPARE(lib->find(ended.id)->recordingSeconds, std::optional<double>(42));
        if (!fails) {
            QVERIFY2(ticksWhileHeld(disk, 20) >= 20, "the main thread stood still while the disk held the change's write");
            disk.release();
        }
        QVERIFY(written(*lib));
        QVERIFY(keepsTold(*lib));
        QCOMPARE(disk.onMainThread(), 0);
        const MeetingStore kept(keep);
        const MeetingStore& where = fails ? kept : f.store;
        QString why;
        const std::optional<SavedMeeting> read = MeetingStore::readMeeting(where.jsonPath(ended.id), &why);
        QVERIFY2(read, qPrintable(why));
        QCOMPARE(read->recordingSeconds, std::optional<double>(42));
        QCOMPARE(read->notes, SavedMeeting::Notes::failed);
        QCOMPARE(lib->isUnsaved(ended.id), fails != 0);
    }

    // Every other road a record takes to the disk goes through the writer too: a retry of
    // what the disk refused (each checkpoint's, and the timer's), a meeting put, one put
    // from a copy listed without its lines (read back whole there, then written), and a
    // kept copy the recovery writes back. The main thread runs on while the disk holds
    // the sync, and makes none of its own; once let go the file holds the record. A disk
    // that refuses it: the record waits in memory, a retry logs nothing new, and the keep
    // holds what it held before (the timer's retry keeping it afresh).
    void everyRoadToTheDiskTakesItsTurnOnTheWriter_data() {
        QTest::addColumn<QString>("road");
        QTest::addColumn<int>("refuses");
        for (const char* road : {"checkpoint", "timer", "put", "put listed copy", "kept copy"}) {
            QTest::addRow("%s, the disk holds it", road) << QString(road) << 0;
            QTest::addRow("%s, the disk refuses it", road) << QString(road) << (QByteArray(road).startsWith("put") ? ENOSPC : EIO);
        }
    }
    void everyRoadToTheDiskTakesItsTurnOnTheWriter() {
        QFETCH(QString, road);
        QFETCH(int, refuses);
        Fixture f;
        LogWatch log;
        const QString keep = f.tmp.filePath("state/kept");
        const MeetingStore kept(keep);
        SavedMeeting running = meeting("20260105-090000", utc(2026, 1, 5, 9));
        running.notes = SavedMeeting::Notes::waiting;
        running.transcript = {line("e0:1", utc(2026, 1, 5, 9, 0, 5), "첫째 줄", "화자 1")};
        const SavedMeeting ended = worded("20260101-100000", utc(2026, 1, 1, 10));
        const bool retry = road == "checkpoint" || road == "timer";
        const SavedMeeting& subject = retry ? running : ended;
        VirtualClock clock;
        auto lib = f.library(road == "put listed copy" ? QList<SavedMeeting>{ended} : QList<SavedMeeting>{});
        lib->setKeep(keep);
        HeldDisk disk(f.store.directory());
        if (road == "kept copy") {
            // What a run before left in the keep: a closed meeting its folder refused.
            disk.fail(EIO);
            lib->put(ended);
            QVERIFY(written(*lib));
            QVERIFY(lib->isUnsaved(ended.id));
            lib = f.library({});
            lib->setKeep(keep);
        } else if (retry) {
            // A running meeting the disk refused: no copy of it is kept yet.
            disk.fail(EIO);
            lib->put(running);
            QVERIFY(written(*lib));
            QVERIFY(lib->isUnsaved(running.id));
            QVERIFY(!QFileInfo::exists(kept.jsonPath(running.id)));
            if (road == "timer")
                lib->setClock(&clock);
        }
        const QByteArray before = readFile(f.store.jsonPath(subject.id));
        const int failures = log.countStarting("meeting write failed: ");
        const int syncsOnMain = disk.onMainThread();
        SavedMeeting expected = subject;
        disk.fail(refuses);
        if (!refuses)
            disk.hold();

        if (road == "checkpoint") {
            // Nothing is on the disk yet: the retry has only begun.
            QVERIFY(!lib->saveUnsaved());
        } else if (road == "timer") {
            clock.advance(MeetingLibrary::retryMs);
        } else if (road == "put") {
            lib->put(ended);
        } else if (road == "put listed copy") {
            SavedMeeting copy = lib->meetings().at(0);
            QVERIFY(copy.partlyOnDisk());
            copy.title = "새 제목";
            expected.title = "새 제목";
            lib->put(copy);
        } else {
            lib->recoverUnfinished(180, QDateTime::currentDateTimeUtc());
        }
        if (!refuses) {
            QVERIFY2(ticksWhileHeld(disk, 20) >= 20, "the main thread stood still while the disk held the write");
            disk.release();
        }
        QVERIFY(waitUntil([&] { return !lib->isRecovering(); }));
        QVERIFY(written(*lib));
        QCOMPARE(disk.onMainThread() - syncsOnMain, 0);

        if (!refuses) {
            // Byte for byte what writing the whole record gives (at the meeting's revision).
            expected.revision = lib->find(subject.id)->revision;
            QCOMPARE(readFile(f.store.jsonPath(subject.id)), expected.encode());
            QVERIFY(!lib->isUnsaved(subject.id));
            QVERIFY(keepsTold(*lib));
            QVERIFY(!QFileInfo::exists(kept.jsonPath(subject.id)));
            if (road == "kept copy")
                QCOMPARE(log.countStarting("kept meeting written back: " + ended.id), 1);
            return;
        }
        QVERIFY(lib->isUnsaved(subject.id));
        QVERIFY(lib->whole(subject.id) == expected);
        QCOMPARE(readFile(f.store.jsonPath(subject.id)), before);
        // A retry that fails says nothing new.
        QCOMPARE(log.countStarting("meeting write failed: "), failures + (retry ? 0 : 1));
        if (road == "kept copy")
            QCOMPARE(log.countStarting("kept meeting not written back yet: " + ended.id), 1);
        // Kept: a closed meeting as soon as it is refused, a running one by the timer's
        // retry; the checkpoint's leaves that to the timer and the quit.
        QVERIFY(keepsTold(*lib));
        QString why;
        const std::optional<SavedMeeting> copy = MeetingStore::readMeeting(kept.jsonPath(subject.id), &why);
        if (road == "checkpoint") {
            QVERIFY(!copy);
        } else {
            QVERIFY2(copy, qPrintable(why));
            QVERIFY(*copy == expected);
        }
    }

    // A copy listed without its lines whose words cannot be read back from its file: the
    // file is not written over (on the writer, where the reading is done), the log says
    // why, and the meeting waits in memory as it was given.
    void aPutWhoseWordsCannotBeReadBackLeavesTheFile() {
        Fixture f;
        QDir().mkpath(f.store.directory());
        QByteArray bytes = worded("20260101-100000", utc(2026, 1, 1, 10)).encode();
        bytes.replace("\"text\" : \"말\"", "\"text\" : 5");
        writeFile(f.path("20260101-100000.json"), bytes);
        MeetingLibrary lib(f.store, &f.vault);
        waitLoaded(lib);
        HeldDisk disk(f.store.directory());
        LogWatch log;
        SavedMeeting copy = lib.meetings().at(0);
        copy.pinned = true;
        lib.put(copy);
        QVERIFY(written(lib));
        QCOMPARE(log.countStarting("meeting write failed: the words of 20260101-100000.json could not be read back: "), 1);
        QCOMPARE(readFile(f.path("20260101-100000.json")), bytes);
        QVERIFY(lib.isUnsaved(copy.id));
        QCOMPARE(lib.writeError(copy.id), EIO);
        QCOMPARE(disk.onMainThread(), 0);
        QCOMPARE(lib.meetings().at(0).pinned, std::optional<bool>(true));
    }
};

VELMO_TEST_CLASS(MeetingLibraryTest)
#include "MeetingLibraryTest.moc"
