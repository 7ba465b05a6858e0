#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "support/MeetingFixture.h"
#include "support/SmallDisk.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

}  // namespace

class MeetingSavingTest : public QObject {
    Q_OBJECT
private slots:
    // A meeting whose disk fills up keeps its last good checkpoint on disk and tells the
    // user it is no longer being saved, until a checkpoint succeeds again.
    void fullDiskKeepsTheLastCheckpointAndSaysSo() {
        MeetingFixture f;
        QDir().mkpath(f.dir.filePath("meetings"));
        SmallDisk disk(f.dir.filePath("meetings"), 512);
        if (!disk.mounted())
            QSKIP("mounting a tmpfs needs root");
        f.server.on("POST", "/sessions/s1/audio",
                    std::vector<FakeHttpServer::Reply>{heardReply("1", "첫째 줄"), heardReply("2", "둘째 줄"),
                                                       heardReply("3", "셋째 줄")});
        f.startMeeting();
        f.say(0);
        QVERIFY(f.settled());
        f.clock.advance(60'000);
        drainEvents();
        const QString path = f.library->store().jsonPath(f.model->record()->id);
        const QByteArray good = readAll(path);
        QVERIFY(good.contains("첫째 줄"));
        QCOMPARE(f.model->troubleText(), QString());

        disk.fillLeaving(0);
        f.say(1000);
        QVERIFY(f.settled());
        f.clock.advance(60'000);
        drainEvents();
        QCOMPARE(readAll(path), good);
        const QString notSaved = QStringLiteral("디스크 공간이 부족해 회의가 저장되지 않고 있어요");
        QCOMPARE(f.model->troubleText(), notSaved);
        QVERIFY(f.loggedStart("meeting write failed: could not write " + QFileInfo(path).fileName() +
                              ": No space left on device"));
        // A good engine reply clears engine problems, not this one.
        f.say(2000);
        QVERIFY(f.settled());
        QCOMPARE(f.model->troubleText(), notSaved);

        QFile::remove(f.dir.filePath("meetings/filler"));
        f.clock.advance(60'000);
        drainEvents();
        QVERIFY(readAll(path).contains("셋째 줄"));
        QCOMPARE(f.model->troubleText(), QString());
        QCOMPARE(QDir(f.dir.filePath("meetings")).entryList(QDir::Files).filter(".json.").size(), 0);
    }
};

VELMO_TEST_CLASS(MeetingSavingTest)
#include "MeetingSavingTest.moc"
