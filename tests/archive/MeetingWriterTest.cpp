// The meetings folder's writer: writes made one after the other off the main thread, their
// outcomes told on the main thread in the order the writes were handed over; once a write
// of a meeting fails, its later journal appends (changes over what failed) are refused
// until a whole record of it is written; and a wait for the writes can be bounded, for a
// disk that holds one.
#include <QObject>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "archive/store/MeetingWriter.h"
#include "platform/PlatformError.h"
#include "ArchiveTestUtil.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

// A write that waits on the writer's thread until the test lets it go.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    bool entered = false;
    void pass() {
        std::unique_lock<std::mutex> held(lock);
        entered = true;
        changed.notify_all();
        changed.wait(held, [&] { return open; });
    }
    void release() {
        const std::lock_guard<std::mutex> held(lock);
        open = true;
        changed.notify_all();
    }
    bool wasEntered() {
        const std::lock_guard<std::mutex> held(lock);
        return entered;
    }
};

}  // namespace

class MeetingWriterTest : public QObject {
    Q_OBJECT
private slots:
    // Each row hands over writes of one meeting (w: whole, a: append; a "!" fails it) and
    // gives what is told of each, in order: "+" done, the code of its failure, and which
    // ones ran at all.
    void outcomesInOrderAndNoAppendAfterAFailure_data() {
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<QStringList>("told");
        QTest::addColumn<QStringList>("ran");
        QTest::newRow("all done") << QStringList{"w", "a", "a"} << QStringList{"+", "+", "+"}
                                  << QStringList{"w", "a", "a"};
        QTest::newRow("an append fails: the next is refused")
            << QStringList{"w", "a!", "a", "a"} << QStringList{"+", "5", "5", "5"} << QStringList{"w", "a!"};
        QTest::newRow("a whole write after the failure lets appends go on")
            << QStringList{"a", "a!", "a", "w", "a"} << QStringList{"+", "5", "5", "+", "+"}
            << QStringList{"a", "a!", "w", "a"};
        QTest::newRow("a whole write fails: appends after it are refused")
            << QStringList{"w!", "a", "w", "a"} << QStringList{"5", "5", "+", "+"} << QStringList{"w!", "w", "a"};
    }
    void outcomesInOrderAndNoAppendAfterAFailure() {
        QFETCH(QStringList, writes);
        QFETCH(QStringList, told);
        QFETCH(QStringList, ran);
        QObject context;
        MeetingWriter writer(&context);
        QStringList outcomes;
        QStringList done;
        std::mutex doneLock;
        for (const QString& w : writes) {
            const MeetingWriter::Kind kind = w.startsWith('w') ? MeetingWriter::Kind::whole : MeetingWriter::Kind::append;
            const bool fails = w.endsWith('!');
            writer.post(
                QStringLiteral("20260301-090000"), kind,
                [&done, &doneLock, w, fails] {
                    {
                        const std::lock_guard<std::mutex> held(doneLock);
                        done.append(w);
                    }
                    if (fails)
                        throw PlatformError(EIO, QStringLiteral("lost"));
                },
                [&outcomes](const std::optional<MeetingWriter::Failure>& failure) {
                    outcomes.append(failure ? QString::number(failure->code) : QStringLiteral("+"));
                });
        }
        // Told on the main thread as the event loop runs, nothing left after.
        QVERIFY(waitUntil([&] { return outcomes.size() == writes.size(); }));
        QCOMPARE(outcomes, told);
        QCOMPARE(done, ran);
        QCOMPARE(writer.pending(), 0);
        QVERIFY(writer.waiting().isEmpty());
    }

    // Another meeting's failure refuses nothing of this one.
    void aFailureStaysWithItsMeeting() {
        QObject context;
        MeetingWriter writer(&context);
        QStringList outcomes;
        auto told = [&outcomes](const QString& what) {
            return [&outcomes, what](const std::optional<MeetingWriter::Failure>& failure) {
                outcomes.append(what + (failure ? QStringLiteral("!") : QString()));
            };
        };
        writer.post("a", MeetingWriter::Kind::append, [] { throw PlatformError(EIO, "lost"); }, told("a1"));
        writer.post("b", MeetingWriter::Kind::append, [] {}, told("b1"));
        writer.post("a", MeetingWriter::Kind::append, [] {}, told("a2"));
        QVERIFY(writer.settle());
        QCOMPARE(outcomes, (QStringList{"a1!", "b1", "a2!"}));
    }

    // A write the disk holds: the main thread is not held, a bounded wait gives up and says
    // which meeting is still waiting, and an unbounded one (the write let go) tells all.
    void aWaitForAHeldWriteIsBounded() {
        QObject context;
        MeetingWriter writer(&context);
        Gate gate;
        int told = 0;
        writer.post("held", MeetingWriter::Kind::append, [&gate] { gate.pass(); },
                    [&told](const std::optional<MeetingWriter::Failure>&) { ++told; });
        writer.post("other", MeetingWriter::Kind::whole, [] {},
                    [&told](const std::optional<MeetingWriter::Failure>&) { ++told; });
        QVERIFY(waitUntil([&] { return gate.wasEntered(); }));
        QCOMPARE(writer.pending("held"), 1);
        QVERIFY(!writer.settle({}, 20));
        QCOMPARE(writer.waiting(), (QStringList{"held", "other"}));
        QCOMPARE(told, 0);
        std::thread letGo([&gate] { gate.release(); });
        QVERIFY(writer.settle());
        letGo.join();
        QCOMPARE(told, 2);
        QCOMPARE(writer.pending(), 0);
    }
    // Writes the disk still holds when the writer ends are lost with the process: they are
    // named by meeting, with how many are left, not dropped without a word; nothing is told
    // on the main thread after the end.
    void writesLeftAtTheEndAreNamed() {
        QObject context;
        LogWatch log;
        auto gate = std::make_shared<Gate>();
        int told = 0;
        {
            MeetingWriter writer(&context);
            writer.post("20260301-090000", MeetingWriter::Kind::whole, [gate] { gate->pass(); },
                        [&told](const std::optional<MeetingWriter::Failure>&) { ++told; });
            writer.post("20260301-090000", MeetingWriter::Kind::append, [] {},
                        [&told](const std::optional<MeetingWriter::Failure>&) { ++told; });
            writer.post("20260301-100000", MeetingWriter::Kind::whole, [] {},
                        [&told](const std::optional<MeetingWriter::Failure>&) { ++told; });
            QVERIFY(waitUntil([&] { return gate->wasEntered(); }));
        }
        QCOMPARE(log.lines().filter("meeting writes not finished at the end: "),
                 (QStringList{"meeting writes not finished at the end: 20260301-090000 (2 waiting for the disk)",
                              "meeting writes not finished at the end: 20260301-100000 (1 waiting for the disk)"}));
        gate->release();
        QTest::qWait(0);
        QCOMPARE(told, 0);
    }

    // Ending a writer whose writes are done says nothing, and ends once.
    void anEndWithNothingLeftSaysNothing() {
        QObject context;
        LogWatch log;
        {
            MeetingWriter writer(&context);
            writer.post("20260301-090000", MeetingWriter::Kind::whole, [] {}, {});
            QVERIFY(writer.settle({}, 60'000));
            QVERIFY(writer.end().isEmpty());
            QVERIFY(writer.end().isEmpty());
        }
        QVERIFY(log.countStarting("meeting writes not finished") == 0);
    }
};

VELMO_TEST_CLASS(MeetingWriterTest)
#include "MeetingWriterTest.moc"
