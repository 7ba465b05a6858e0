#include <QDir>
#include <QFileInfo>

#include "archive/store/MeetingLibrary.h"
#include "support/MainThreadReads.h"
#include "support/MeetingFixture.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

QJsonObject voice(const QString& key) {
    return QJsonObject{{"voice", key}, {"channel", "mic"}, {"vector", QJsonArray{0.6, 0.8}}, {"seconds", 4.0}};
}

QString person(MeetingFixture& f, const QString& name) {
    SavedMeeting m;
    m.id = "20251201-100000";
    m.start = QDateTime(QDate(2025, 12, 1), QTime(10, 0), Qt::UTC);
    f.vault->keep({MeetingPrint{"Z", "mic", {1.f, 0.f}, 5, std::nullopt}}, m.id);
    return *f.vault->remember("Z", name, std::nullopt, m);
}

// A meeting that heard two speakers, A and B, one line each, with their prints; the
// source keeps it listening (null when a line did not settle).
std::shared_ptr<ScriptedSource> hearTwoSpeakers(MeetingFixture& f) {
    f.server.on("POST", "/sessions/s1/audio",
                std::vector<FakeHttpServer::Reply>{heardReply("1", "하나", {{"voice", "A"}}),
                                                   heardReply("2", "둘", {{"voice", "B"}})});
    f.server.on("POST", "/sessions/s1/voices", reply({{"voices", QJsonArray{voice("A"), voice("B")}}}));
    f.server.on("POST", "/sessions/s1/names", reply({}));
    auto source = f.startMeeting();
    f.say();
    if (!f.settled())
        return nullptr;
    f.say(2000);
    return f.settled() ? source : nullptr;
}

}  // namespace

class MeetingNamesTest : public QObject {
    Q_OBJECT
private slots:
    // Three picks × one line or the whole speaker × live or saved.
    void naming_data() {
        QTest::addColumn<QString>("pick");
        QTest::addColumn<bool>("lineOnly");
        QTest::addColumn<bool>("live");
        QTest::addColumn<QString>("name");  // display name of A's first line afterwards
        for (bool live : {true, false})
            for (bool lineOnly : {true, false}) {
                const QString tail = QString(lineOnly ? ", one line" : ", whole speaker") + (live ? ", live" : ", saved");
                QTest::newRow(qPrintable("typed" + tail)) << "typed" << lineOnly << live << "민수";
                QTest::newRow(qPrintable("speaker" + tail)) << "speaker" << lineOnly << live << "지영";
                QTest::newRow(qPrintable("person" + tail)) << "person" << lineOnly << live << "하늘";
            }
    }
    void naming() {
        QFETCH(QString, pick);
        QFETCH(bool, lineOnly);
        QFETCH(bool, live);
        QFETCH(QString, name);
        MeetingFixture f;
        const QString pid = person(f, "하늘");
        f.server.on("POST", "/sessions/s1/audio",
                    std::vector<FakeHttpServer::Reply>{heardReply("1", "하나", {{"voice", "A"}}),
                                                       heardReply("2", "둘", {{"voice", "A"}}),
                                                       heardReply("3", "셋", {{"voice", "B"}})});
        f.server.on("POST", "/sessions/s1/voices", reply({{"voices", QJsonArray{voice("A"), voice("B")}}}));
        f.server.on("POST", "/sessions/s1/names", reply({}));
        auto source = f.startMeeting();
        for (int i = 0; i < 3; ++i) {
            f.say(i * 2000);
            QVERIFY(f.settled());
        }
        QVERIFY(waitUntil([&] { return f.model->prints().size() == 2; }));
        const QString id = f.model->record()->id;
        // B is called 지영 first, so that it is a speaker to merge into.
        f.model->applyName(NamerPick::typed("지영"), "B", {}, id);
        // Its names reach the engine before the requests are cleared: one still on its way
        // would be taken for a push of the saved meeting's names below.
        QVERIFY(waitUntil([&] { return f.requests("/sessions/s1/names").size() >= 1; }));
        if (!live) {
            f.model->stop();
            // The end has remembered 지영 (the prints are in the vault from the start).
            auto remembered = [&] {
                for (const Person& p : f.vault->people())
                    if (p.name == "지영")
                        return true;
                return false;
            };
            QVERIFY(waitUntil(remembered));
        }
        f.events.clear();
        f.server.clearRequests();
        const NamerPick p = pick == "typed" ? NamerPick::typed("민수")
                            : pick == "speaker" ? NamerPick::speaker("B")
                                                : NamerPick::person(pid);
        f.model->applyName(p, "A", lineOnly ? QStringList{"e0:1"} : QStringList{}, id);
        QVERIFY2(live ? f.model->record().has_value() : f.saved(id) != nullptr,
                 live ? "the running meeting has no record" : "the meeting is not listed once ended");
        const SavedMeeting m = live ? *f.model->record() : *f.saved(id);
        QVERIFY2(m.transcript.size() == 3,
                 qPrintable(QStringLiteral("%1 lines held, %2 left in the file, where 3 were heard")
                                .arg(m.transcript.size())
                                .arg(m.linesOnDisk)));
        if (lineOnly) {
            QCOMPARE(m.transcript[0].name, std::optional<QString>(name));
            QVERIFY(!m.transcript[1].name);
        } else {
            QCOMPARE(m.displayName("A"), name);
        }
        const auto* event = f.last<AnalyticsEvent::SpeakerNamed>();
        QVERIFY(event);
        QCOMPARE(event->lineOnly, lineOnly);
        QCOMPARE(event->live, live);
        if (live) {
            QVERIFY(waitUntil([&] { return f.requests("/sessions/s1/names").size() >= 1; }));
            QVERIFY(waitUntil([&] { return f.requests("/sessions/s1/voices").size() >= 1; }));
            // Checkpointed: the list shows it once the disk has it.
            QVERIFY(f.settled());
            QVERIFY2(f.saved(id), "the running meeting is not listed once its checkpoint is on the disk");
            QCOMPARE(f.saved(id)->transcript, m.transcript);
        } else {
            QTest::qWait(50);
            QCOMPARE(f.requests("/sessions/s1/names").size(), size_t(0));
        }
    }

    void unknownMeetingDoesNothing() {
        MeetingFixture f;
        f.model->applyName(NamerPick::typed("민수"), "A", {}, "20990101-000000");
        QCOMPARE(f.count<AnalyticsEvent::SpeakerNamed>(), 0);
    }

    // The voice prints of a meeting that ended are kept like its record when they cannot
    // be written: the trouble line says the meeting is not saved, the library's retry
    // writes them once it can, and the line goes then.
    void unwrittenVoicePrintsAreRetriedAndTold() {
        MeetingFixture f;
        f.defaults->set("rememberPeople", true);
        f.server.on("POST", "/sessions/s1/audio",
                    std::vector<FakeHttpServer::Reply>{heardReply("1", "하나", {{"voice", "A"}}),
                                                       heardReply("2", "둘", {{"voice", "B"}})});
        f.server.on("POST", "/sessions/s1/voices", reply({{"voices", QJsonArray{voice("A"), voice("B")}}}));
        f.startMeeting();
        f.say();
        f.say(2000);
        QVERIFY(f.settled());
        const QString id = f.model->record()->id;
        const QString path = f.vault->meetingFilePath(id);
        QFile::remove(path);           // kept while the meeting ran
        QVERIFY(QDir().mkpath(path));  // the prints' file cannot be written in its place
        f.model->stop();
        const QString notSaved = QStringLiteral("회의가 저장되지 않고 있어요");
        QVERIFY(waitUntil([&] { return f.model->troubleText() == notSaved; }));
        QVERIFY(f.vault->isUnsaved(id));
        QVERIFY(f.vault->hasPrints(id));

        f.clock.advance(MeetingLibrary::retryMs);  // still in the way: kept, still told
        drainEvents();
        QVERIFY(f.vault->isUnsaved(id));
        QCOMPARE(f.model->troubleText(), notSaved);

        QVERIFY(QDir().rmdir(path));
        f.clock.advance(MeetingLibrary::retryMs);
        drainEvents();
        // The prints are written off the main thread and count as saved once the disk has them.
        QTRY_VERIFY(!f.vault->isUnsaved(id));
        QVERIFY(QFileInfo(path).isFile());
        QCOMPARE(f.vault->meetingFile(id)->prints.size(), 2);
        QCOMPARE(f.model->troubleText(), QString());
    }

    void voicesRemembered_data() {
        QTest::addColumn<bool>("remember");
        QTest::newRow("remembering on") << true;
        QTest::newRow("remembering off") << false;
    }
    void voicesRemembered() {
        QFETCH(bool, remember);
        MeetingFixture f;
        f.defaults->set("rememberPeople", remember);
        auto source = hearTwoSpeakers(f);
        QVERIFY(source);
        const QString id = f.model->record()->id;
        f.model->applyName(NamerPick::typed("민수"), "A", {}, id);
        f.model->stop();
        if (!remember) {
            QTest::qWait(200);
            drainEvents();
            QVERIFY(!f.vault->hasPrints(id));
            QVERIFY(f.vault->people().isEmpty());
            return;
        }
        QVERIFY(waitUntil([&] { return f.vault->people().size() == 1; }));
        QCOMPARE(f.vault->people()[0].name, QString("민수"));
        QVERIFY(f.vault->hasPrints(id));
        auto linked = [&](const QString& key) {
            const SavedMeeting* m = f.saved(id);
            if (m && m->voices)
                for (const VoiceEntry& v : *m->voices)
                    if (v.key == key)
                        return v.person.has_value();
            return false;
        };
        QVERIFY(waitUntil([&] { return linked("A"); }));
        // Naming the other speaker of the saved meeting remembers it once the name is on
        // the disk.
        f.model->applyName(NamerPick::typed("지영"), "B", {}, id);
        QVERIFY(waitUntil([&] { return f.vault->people().size() == 2; }));
    }

    // The prints go to the vault while the meeting runs: a crash that takes the meeting's
    // end away leaves them, and the next launch's recovery remembers the speaker named.
    void aSpeakerNamedBeforeACrashIsRememberedAtTheNextLaunch() {
        MeetingFixture f;
        f.defaults->set("rememberPeople", true);
        auto source = hearTwoSpeakers(f);
        QVERIFY(source);
        const QString id = f.model->record()->id;
        f.model->applyName(NamerPick::typed("민수"), "A", {}, id);
        QVERIFY(waitUntil([&] { return f.vault->hasPrints(id); }));
        QCOMPARE(f.vault->meetingFile(id)->prints.size(), 2);
        QVERIFY(f.vault->people().isEmpty());  // remembered only once the meeting is over

        // The process dies here: the next launch reads the folders afresh.
        VoiceVault vault(f.dir.filePath("people"), [] { return true; });
        MeetingLibrary library(MeetingStore(f.dir.filePath("meetings")), &vault);
        QVERIFY(waitUntil([&] { return library.isLoaded(); }));
        bool recovered = false;
        library.recoverUnfinished(180, f.clock.now());
        library.whenRecovered(&library, [&] { recovered = true; });
        QVERIFY(waitUntil([&] { return recovered; }));
        QCOMPARE(vault.people().size(), 1);
        QCOMPARE(vault.people()[0].name, QString("민수"));
        const SavedMeeting m = *library.whole(id);
        QCOMPARE(m.notes, SavedMeeting::Notes::failed);
        QCOMPARE(m.voices->at(0).person, std::optional<QString>(vault.people()[0].id));
    }

    // A name typed by hand owns the lines named with it: naming it names them, or, owning
    // none, it is given as any other. In a saved meeting listed without its lines, those
    // lines are found in the whole record the change is made to, on the library's writer:
    // nothing of the file is read on the main thread.
    void aTypedNameOfASavedMeetingNamesItsLinesWithoutAReadOnTheMainThread_data() {
        QTest::addColumn<QString>("pick");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");  // of the lines named "철" before; empty: left so
        QTest::newRow("typed") << "typed" << "@철" << "민수";
        QTest::newRow("speaker") << "speaker" << "@철" << "지영";
        QTest::newRow("person") << "person" << "@철" << "하늘";
        QTest::newRow("typed, owning no line") << "typed" << "@영희" << "";
    }
    void aTypedNameOfASavedMeetingNamesItsLinesWithoutAReadOnTheMainThread() {
        QFETCH(QString, pick);
        QFETCH(QString, key);
        QFETCH(QString, name);
        MeetingFixture f;
        const QString pid = person(f, "하늘");
        const QDateTime start(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
        SavedMeeting saved;
        saved.id = "20260105-090000";
        saved.mode = "inperson";
        saved.start = start;
        saved.end = start.addSecs(600);
        saved.notes = SavedMeeting::Notes::done;
        VoiceEntry b;
        b.key = "B";
        b.name = "지영";
        saved.voices = QList<VoiceEntry>{b};
        for (int i = 1; i <= 3; ++i) {
            TranscriptLine l;
            l.key = QString("e0:%1").arg(i);
            l.at = start.addSecs(i * 60);
            l.text = QString("말 %1").arg(i);
            if (i == 2)
                l.voice = "B";
            else
                l.name = "철";
            saved.transcript.append(l);
        }
        f.putWritten(saved);
        // Listed as a launch lists it: its lines left in the file.
        f.library->relist(saved.withLinesOnDisk());
        QCOMPARE(f.saved(saved.id)->linesOnDisk, 3);

        MainThreadReads reads;
        const NamerPick p = pick == "typed" ? NamerPick::typed("민수")
                            : pick == "speaker" ? NamerPick::speaker("B")
                                                : NamerPick::person(pid);
        f.model->applyName(p, key, {}, saved.id);
        QVERIFY(f.settled());
        QCOMPARE(reads.files(), QStringList{});

        QString why;
        const std::optional<SavedMeeting> onDisk = MeetingStore::readMeeting(f.library->store().jsonPath(saved.id), &why);
        QVERIFY2(onDisk, qPrintable(why));
        QCOMPARE(onDisk->transcript.size(), 3);
        const QString named = name.isEmpty() ? QString("철") : name;
        QCOMPARE(onDisk->transcript[0].name, std::optional<QString>(named));
        QCOMPARE(onDisk->transcript[2].name, std::optional<QString>(named));
        QVERIFY(!onDisk->transcript[1].name);
        QCOMPARE(f.saved(saved.id)->linesOnDisk, 3);
    }

    void checkpointKeepsPinAndTitle() {
        MeetingFixture f;
        f.server.on("POST", "/sessions/s1/audio", heardReply("1", "하나"));
        auto source = f.startMeeting();
        f.say();
        QVERIFY(f.settled());
        const QString id = f.model->record()->id;
        f.model->applyName(NamerPick::typed("민수"), "A", {}, id);  // puts the live record
        QVERIFY(f.saved(id));
        f.library->update(id, [](SavedMeeting& m) {
            m.pinned = true;
            m = m.renamed("주간 회의");
        });
        f.clock.advance(60'000);  // checkpoint
        QCOMPARE(f.saved(id)->pinned, std::optional<bool>(true));
        QCOMPARE(f.saved(id)->title, std::optional<QString>("주간 회의"));
        f.model->stop();
        QVERIFY(f.saved(id));
        QCOMPARE(f.saved(id)->pinned, std::optional<bool>(true));
        QCOMPARE(f.saved(id)->title, std::optional<QString>("주간 회의"));
    }
};

VELMO_TEST_CLASS(MeetingNamesTest)
#include "MeetingNamesTest.moc"
