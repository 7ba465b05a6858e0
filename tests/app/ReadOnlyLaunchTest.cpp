// What a launch does when its folders cannot be taken: a folder another Velmo holds keeps
// the terminal's refusal; one that cannot be written opens the meetings read-only when
// they can be read, and is refused with a notice otherwise.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "app/ReadOnlyLaunch.h"
#include "support/TestMain.h"

using namespace velmo;
using Failure = FolderLock::Failure;
using Outcome = ReadOnlyLaunch::Outcome;

// Checks ReadOnlyLaunch through its return values alone: no Velmo is started, and a temporary
// folder is the one thing made on the disk. A table drives the decision from three folder failures
// and whether the meetings can be read; the other tests compare the notice and terminal texts,
// mostly word for word, so a change of wording there has to be made here too. The metatype
// declarations let the test table carry both enums, and stand outside any namespace because the
// macro specializes a Qt template.
Q_DECLARE_METATYPE(velmo::FolderLock::Failure)
Q_DECLARE_METATYPE(velmo::ReadOnlyLaunch::Outcome)

class ReadOnlyLaunchTest : public QObject {
    Q_OBJECT
private slots:
    // QTest pairs this with decide() by its _data suffix and runs decide() once per row. Values go
    // in by position, so each row must follow the order and the types of the columns.
    void decide_data() {
        QTest::addColumn<Failure>("meetings");
        QTest::addColumn<Failure>("engine");
        QTest::addColumn<Failure>("people");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<Outcome>("outcome");
        QTest::newRow("both taken") << Failure::none << Failure::none << Failure::none << true << Outcome::run;
        QTest::newRow("meetings held") << Failure::inUse << Failure::none << Failure::none << true << Outcome::inUse;
        QTest::newRow("engine held") << Failure::none << Failure::inUse << Failure::none << true << Outcome::inUse;
        // A failure that is neither notWritable nor notFolder ends as inUse, even with readable
        // false.
        QTest::newRow("meetings folder a file") << Failure::other << Failure::none << Failure::none << false << Outcome::inUse;
        // One held folder outweighs an unwritable one: readable is true here, yet the outcome is
        // not readOnly.
        QTest::newRow("held beats read-only") << Failure::notWritable << Failure::inUse << Failure::none << true << Outcome::inUse;
        QTest::newRow("meetings read-only, readable") << Failure::notWritable << Failure::none << Failure::none << true << Outcome::readOnly;
        QTest::newRow("both read-only, readable") << Failure::notWritable << Failure::notWritable << Failure::none << true << Outcome::readOnly;
        // One unwritable folder is enough for readOnly, even when the meetings folder itself was
        // taken.
        QTest::newRow("engine read-only") << Failure::none << Failure::notWritable << Failure::none << true << Outcome::readOnly;
        QTest::newRow("people read-only") << Failure::none << Failure::none << Failure::notWritable << true << Outcome::readOnly;
        QTest::newRow("people read-only, meetings held") << Failure::inUse << Failure::none << Failure::notWritable << true << Outcome::inUse;
        // The same failures as in "both read-only, readable"; readable alone turns readOnly into
        // refused.
        QTest::newRow("read-only, unreadable") << Failure::notWritable << Failure::notWritable << Failure::none << false << Outcome::refused;
        // A file where a folder belongs is no other Velmo's doing.
        QTest::newRow("data root a file") << Failure::notFolder << Failure::notFolder << Failure::notFolder << false << Outcome::refused;
        // notFolder counts like notWritable: with readable meetings the launch still opens
        // read-only.
        QTest::newRow("engine root a file") << Failure::none << Failure::notFolder << Failure::none << true << Outcome::readOnly;
        // The held folder stands in the second column; it decides before readable being false
        // could lead to refused.
        QTest::newRow("a file, meetings held") << Failure::notFolder << Failure::inUse << Failure::none << false << Outcome::inUse;
    }
    void decide() {
        QFETCH(Failure, meetings);
        QFETCH(Failure, engine);
        QFETCH(Failure, people);
        QFETCH(bool, readable);
        QFETCH(Outcome, outcome);
        // The braces take meetings, engine, people in that order. All three have one type, so a
        // swap would still compile.
        QCOMPARE(ReadOnlyLaunch::decide({meetings, engine, people}, readable), outcome);
    }

    void theNoticeNamesTheFolderAndWhatItMeans() {
        QCOMPARE(ReadOnlyLaunch::heading("~/.local/share/Velmo/meetings"),
                 QString("~/.local/share/Velmo/meetings 폴더에 쓸 수 없어요"));
        // The flag says whether the meetings can be read. Both texts share the first sentence, and
        // the flag picks the second.
        QCOMPARE(ReadOnlyLaunch::message(true),
                 QString("디스크가 읽기 전용으로 바뀌었거나 이 폴더에 쓸 권한이 없어요. "
                         "저장된 회의는 볼 수 있지만, 새 회의는 시작할 수 없어요."));
        QCOMPARE(ReadOnlyLaunch::message(false),
                 QString("디스크가 읽기 전용으로 바뀌었거나 이 폴더에 쓸 권한이 없어요. "
                         "저장된 회의도 읽을 수 없어서 Velmo를 열 수 없어요."));
    }

    void aFileInTheFoldersPlaceIsNamed() {
        QCOMPARE(ReadOnlyLaunch::notFolderHeading("~/.local/share/Velmo"), QString("~/.local/share/Velmo는 폴더가 아니에요"));
        // Ends with the same sentence as message(false).
        QCOMPARE(ReadOnlyLaunch::notFolderMessage(false),
                 QString("Velmo의 데이터 폴더가 있어야 할 자리에 파일이 있어요. 파일을 옮기거나 이름을 바꾼 뒤 다시 열어 주세요. "
                         "저장된 회의도 읽을 수 없어서 Velmo를 열 수 없어요."));
    }

    void aFolderIsReadableWhenItsEntriesCanBeListed() {
        QTemporaryDir dir;
        QVERIFY(ReadOnlyLaunch::readable(dir.path()));
        // The path is never created, so a missing folder counts as unreadable.
        QVERIFY(!ReadOnlyLaunch::readable(dir.filePath("missing")));
    }

    // A folder held by a Velmo that has quit and still waits for the disk: the refusal says
    // so, since when (local time), and what the user can do, since that Velmo cannot be
    // quit; held by a running one, it asks to quit it as before.
    void aFolderHeldByAVelmoWaitingForTheDiskIsToldAsThat() {
        const QDateTime at = QDateTime::fromString("2026-12-17T18:02:11Z", Qt::ISODate);
        const QString line = ReadOnlyLaunch::inUseLine("~/m", "in use by another process",
                                                       ReadOnlyLaunch::remedies(true, false), FolderLock::Ending{4321, at});
        // The expected time is computed because it depends on the machine's time zone: 18:02:11
        // UTC reads 03:02:11 of the next day at UTC+9.
        const QString local = at.toLocalTime().toString("yyyy-MM-dd HH:mm:ss");
        QCOMPARE(line, "velmo: ~/m is held by the last Velmo (process 4321), which quit at " + local +
                           " and is still waiting for the disk to take its writes; it ends by itself once the disk "
                           "answers, and keeps the folder until then so that none of its writes lands over a newer "
                           "one. If the disk does not answer (a network share or an external disk that went away), "
                           "reconnect it, or restart the computer; meanwhile this launch can use a folder of its own "
                           "(--meetings-dir DIR)\n");
        // Without an Ending the reason passed in appears in parentheses; with one, as above, it is
        // left out.
        QCOMPARE(ReadOnlyLaunch::inUseLine("~/m", "in use by another process", ReadOnlyLaunch::remedies(true, false),
                                           std::nullopt),
                 QString("velmo: ~/m is in use by another Velmo (in use by another process); quit it, or give this "
                         "launch a folder of its own (--meetings-dir DIR)\n"));
        // Both folders held: both are named, each a folder of its own.
        QVERIFY(ReadOnlyLaunch::inUseLine("~/m", "in use by another process", ReadOnlyLaunch::remedies(true, true),
                                          FolderLock::Ending{4321, at})
                    .endsWith("meanwhile this launch can use folders of its own (--meetings-dir DIR1 and "
                              "VELMO_ROOT=DIR2, two different folders)\n"));
        // A single remedy says plain DIR; the numbered DIR1 and DIR2 appear when both folders are
        // held.
        QCOMPARE(ReadOnlyLaunch::remedies(false, true), QStringList{"VELMO_ROOT=DIR"});
    }
};

// The .moc include has to follow because the Q_OBJECT class lives in a .cpp file; without it the
// class's meta-object would be undefined at link time.
VELMO_TEST_CLASS(ReadOnlyLaunchTest)
#include "ReadOnlyLaunchTest.moc"
