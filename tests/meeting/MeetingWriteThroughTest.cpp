// A running meeting's record on disk keeps up with it: every line, stretch and question
// is there as soon as the meeting has it (what a crash at that moment would leave for the
// next launch), without the record's file being written again for each.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "archive/store/MeetingLibrary.h"
#include "archive/store/MeetingStore.h"
#include "support/MeetingFiles.h"
#include "support/MeetingFixture.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {
namespace write_through {

// What the next launch would recover of the meeting if the process died now: its files
// copied as they stand into a folder of their own, folded and loaded there.
std::optional<SavedMeeting> afterACrash(const MeetingFixture& f, const QString& id) {
    static QTemporaryDir copies;
    static int n = 0;
    const QString folder = copies.filePath(QString::number(++n));
    QDir().mkpath(folder);
    const QString from = f.dir.filePath("meetings");
    for (const QString& name : QDir(from).entryList({id + ".json", id + ".journal"}, QDir::Files))
        QFile::copy(from + "/" + name, folder + "/" + name);
    MeetingStore(folder).foldJournals();
    const QList<SavedMeeting> loaded = MeetingStore(folder).loadAll();
    if (loaded.size() != 1)
        return std::nullopt;
    return loaded.first();
}

}  // namespace write_through
}  // namespace



class MeetingWriteThroughTest : public QObject {
    Q_OBJECT
private slots:
    void onDiskAsSoonAsHeard_data() {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("stretches");
        QTest::addColumn<int>("questions");
        QTest::newRow("three lines, recorded") << true << 3 << 0 << 0;
        QTest::newRow("three lines, not recorded") << false << 3 << 0 << 0;
        QTest::newRow("lines and a stretch not transcribed") << true << 2 << 1 << 0;
        QTest::newRow("a typed question before any line") << true << 0 << 0 << 1;
        QTest::newRow("a typed question after a line, not recorded") << false << 1 << 0 << 1;
    }
    void onDiskAsSoonAsHeard() {
        QFETCH(bool, recording);
        QFETCH(int, lines);
        QFETCH(int, stretches);
        QFETCH(int, questions);
        MeetingFixture f;
        f.defaults->set("recordMeetings", recording);
        std::vector<FakeHttpServer::Reply> replies;
        for (int i = 1; i <= lines; ++i)
            replies.push_back(heardReply(QString::number(i), "줄 " + QString::number(i)));
        for (int i = 0; i < stretches; ++i)
            replies.push_back(reply({{"text", ""}, {"fired", false}, {"error_kind", "key"}}));
        if (!replies.empty())
            f.server.on("POST", sessionAudio, replies);
        f.startMeeting();
        const QString id = f.model->record()->id;
        const QString json = f.library->store().jsonPath(id);
        QByteArray written;
        for (int i = 0; i < lines + stretches; ++i) {
            f.clock.advance(5000);
            f.say(i * 5000);
            QVERIFY(f.settled());
            // After the first line, the record's file is not written again for each one.
            if (i == 0)
                written = fileBytes(json);
            else
                QCOMPARE(fileBytes(json), written);
        }
        for (int i = 0; i < questions; ++i)
            f.model->lookUp("배포 언제 해요?", MeetingBlock::Origin::typed(), false);
        // The question's entries reach the disk in their turn, the answer waiting for none.
        QVERIFY(f.settled());

        const std::optional<SavedMeeting> kept = write_through::afterACrash(f, id);
        QVERIFY(kept);
        QCOMPARE(kept->transcript.size(), lines);
        for (int i = 0; i < lines; ++i)
            QCOMPARE(kept->transcript[i].text, "줄 " + QString::number(i + 1));
        QCOMPARE(kept->unheard.value_or(QList<AudioSpan>()).size(), stretches);
        QCOMPARE(kept->questions.size(), questions);
        if (questions > 0)
            QCOMPARE(kept->questions[0].question, QString("배포 언제 해요?"));

        // A checkpoint with nothing new writes nothing.
        if (lines > 1) {
            const QByteArray journal = fileBytes(f.library->store().journalPath(id));
            f.clock.advance(60'000);
            drainEvents();
            QCOMPARE(fileBytes(json), written);
            QCOMPARE(fileBytes(f.library->store().journalPath(id)), journal);
        }

        // The end writes the record whole and leaves no journal behind.
        f.model->stop();
        QVERIFY(waitUntil([&] { return f.model->notesPending() == 0; }));
        QVERIFY(f.settled());
        QVERIFY(!QFile::exists(f.library->store().journalPath(id)));
        const SavedMeeting closed = SavedMeeting::decode(fileBytes(json));
        QVERIFY(closed.end);
        QCOMPARE(closed.transcript.size(), lines);
        QCOMPARE(closed.questions.size(), questions);
    }
};

VELMO_TEST_CLASS(MeetingWriteThroughTest)
#include "MeetingWriteThroughTest.moc"
