/*
 * Checks that attempt() turns the outcome of a coroutine into a value or a stored exception, while
 * cancellation is still thrown to the caller. Two small coroutines supply the outcomes, and
 * runTask() brings each result back to the plain test code.
 */
#include <QTest>
#include <stdexcept>

#include "platform/Attempt.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using namespace velmo::test;

namespace {

QCoro::Task<int> answer(int value, bool fail, bool cancel) {
    if (cancel)
        throw Cancelled();
    if (fail)
        throw std::runtime_error("refused");
    co_return value;
}

QCoro::Task<void> nothing(bool fail) {
    if (fail)
        throw std::runtime_error("refused");
    // Makes this a coroutine, so the exception above is raised inside the task and not at the
    // plain call, before attempt() has a task to await.
    co_return;
}

}  // namespace

class AttemptTest : public QObject {
    Q_OBJECT
private slots:
    void valueOrError() {
        const Attempt<int> good = runTask(attempt(answer(7, false, false)));
        QVERIFY(good);
        QCOMPARE(*good, 7);
        QVERIFY(!good.error);

        const Attempt<int> bad = runTask(attempt(answer(7, true, false)));
        QVERIFY(!bad);
        QVERIFY(bad.error);
        // Rethrowing shows that the stored error kept its original type.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, std::rethrow_exception(bad.error));

        QVERIFY(runTask(attempt(nothing(false))));
        QVERIFY(!runTask(attempt(nothing(true))));
    }

    // A cancelled request still unwinds the caller instead of reading as a failure.
    void cancellationPassesThrough() {
        QVERIFY_THROWS_EXCEPTION(Cancelled, runTask(attempt(answer(7, false, true))));
    }
};

VELMO_TEST_CLASS(AttemptTest)
#include "AttemptTest.moc"
