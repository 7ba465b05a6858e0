#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <thread>

#include "platform/Notifier.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

class NotifierTest : public QObject {
    Q_OBJECT
private slots:
    void postOnTheMainThreadIsHeardAtOnce() {
        Notifier& n = Notifier::shared();
        QSignalSpy started(&n, &Notifier::meetingStarted);
        QSignalSpy heard(&n, &Notifier::callAudioHeard);
        QSignalSpy any(&n, &Notifier::posted);
        n.postMeetingStarted();
        QCOMPARE(started.count(), 1);  // before post() returned
        QCOMPARE(heard.count(), 0);
        QCOMPARE(any.count(), 1);
        QCOMPARE(any.at(0).at(0).toString(), QString("ai.velmo.meetingStarted"));
        n.post("velmo.callAudioHeard");
        QCOMPARE(heard.count(), 1);
        n.post("ai.velmo.somethingElse");
        QCOMPARE(any.count(), 3);
        QCOMPARE(started.count(), 1);
    }

    void postFromAnotherThreadArrivesOnTheMainThread() {
        Notifier& n = Notifier::shared();
        QThread* heardOn = nullptr;
        int count = 0;
        QMetaObject::Connection c = connect(&n, &Notifier::callAudioHeard, this, [&] {
            heardOn = QThread::currentThread();
            ++count;
        });
        std::thread poster([] { Notifier::shared().postCallAudioHeard(); });
        poster.join();
        QVERIFY(test::waitUntil([&] { return count == 1; }));
        QCOMPARE(heardOn, QCoreApplication::instance()->thread());
        disconnect(c);
    }
};

VELMO_TEST_CLASS(NotifierTest)
#include "NotifierTest.moc"
