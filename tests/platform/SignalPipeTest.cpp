/*
 * Raises real signals in the test process and checks that a SignalPipe reports them later, from
 * the event loop, with the signal number as the argument. The pipe has to exist before the raise,
 * since until then the earlier action for that signal applies. Destroying the pipe puts that
 * earlier action back.
 */
#include <QSignalSpy>
#include <QTest>
#include <csignal>

#include "platform/SignalPipe.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {
// A volatile sig_atomic_t is a type that the language lets a signal handler write.
volatile sig_atomic_t previousHandlerRan = 0;
extern "C" void previousHandler(int) { previousHandlerRan = 1; }
}  // namespace

class SignalPipeTest : public QObject {
    Q_OBJECT
private slots:
    void signalsArriveOnTheEventLoop_data() {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void signalsArriveOnTheEventLoop() {
        QFETCH(int, number);
        SignalPipe pipe;
        QVERIFY(pipe.installed());
        QSignalSpy received(&pipe, &SignalPipe::received);
        ::raise(number);  // would end the test process without the pipe
        QCOMPARE(received.count(), 0);  // nothing runs inside the handler itself
        QVERIFY(test::waitUntil([&] { return received.count() == 1; }));
        QCOMPARE(received.at(0).at(0).toInt(), number);
    }

    // All three are raised before the event loop runs, so they wait together. The repeated SIGUSR1
    // is not merged with the first, and index 1 being SIGUSR2 shows that the order is kept.
    void severalSignalsAreAllDelivered() {
        SignalPipe pipe({SIGUSR1, SIGUSR2});
        QSignalSpy received(&pipe, &SignalPipe::received);
        ::raise(SIGUSR1);
        ::raise(SIGUSR2);
        ::raise(SIGUSR1);
        QVERIFY(test::waitUntil([&] { return received.count() == 3; }));
        QCOMPARE(received.at(1).at(0).toInt(), int(SIGUSR2));
    }

    void previousHandlersComeBack() {
        struct sigaction mine {};
        mine.sa_handler = previousHandler;
        sigemptyset(&mine.sa_mask);
        // Receives the action in force before the test, which the last call puts back.
        struct sigaction saved {};
        ::sigaction(SIGUSR1, &mine, &saved);
        {
            SignalPipe pipe({SIGUSR1});
            QSignalSpy received(&pipe, &SignalPipe::received);
            ::raise(SIGUSR1);
            QVERIFY(test::waitUntil([&] { return received.count() == 1; }));
            // While the pipe lives it replaces the earlier handler and does not call it as well.
            QCOMPARE(int(previousHandlerRan), 0);
        }
        ::raise(SIGUSR1);
        QCOMPARE(int(previousHandlerRan), 1);
        ::sigaction(SIGUSR1, &saved, nullptr);
    }

    void names() {
        QCOMPARE(SignalPipe::name(SIGTERM), QString("SIGTERM"));
        QCOMPARE(SignalPipe::name(SIGHUP), QString("SIGHUP"));
    }
};

VELMO_TEST_CLASS(SignalPipeTest)
#include "SignalPipeTest.moc"
