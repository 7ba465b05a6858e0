// ctest-labels: dbus
// The account made at launch while the session's keyring takes every call and answers none
// (a daemon stopped or still starting: each read waits for the bus's 25 s time-out). The
// object is made at once and the main loop goes on; after a few seconds of the injected
// clock the account says that it waits on the keyring, and what needs the token waits too.
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "account/AccountPageModel.h"
#include "account/SecretWorker.h"
#include "account/SessionStore.h"
#include "account/VelmoAccount.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Spawn.h"
#include "platform/UserDefaults.h"
#include "support/SilentSecrets.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::waitUntil;

class VelmoAccountKeyringTest : public QObject {
    Q_OBJECT

    test::SilentSecrets secrets;

private slots:
    void initTestCase() {
        if (!secrets.start())
            QSKIP("no dbus-daemon to run a private bus");
        // Before anything of this process reaches the session bus: libsecret keeps the first.
        qputenv("DBUS_SESSION_BUS_ADDRESS", secrets.address().toUtf8());
        SessionStore::install(nullptr);
    }

    void aSilentKeyringHoldsNeitherTheAccountNorTheLoop() {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("defaults.json"));
        VirtualClock clock;
        QStringList logged;
        const int observer = Log::addObserver([&](const QString& line) { logged << line; });

        bool turned = false;
        QTimer::singleShot(0, [&] { turned = true; });
        auto account = std::make_unique<VelmoAccount>(true, &defaults);
        account->clock = &clock;
        // Made without the token: not signed in, and not called signed out either.
        QVERIFY(!account->loaded());
        QVERIFY(!account->signedIn());
        // The loop turns while the keyring holds the read.
        QVERIFY(waitUntil([&] { return turned && secrets.calls() > 0; }));
        QVERIFY(!account->loaded());
        QVERIFY(!account->keyringWaiting());

        // What needs the token waits for its read: nothing is sent without it.
        auto refreshed = std::make_shared<bool>(false);
        QPointer<VelmoAccount> held(account.get());
        spawnNow([held, refreshed]() -> QCoro::Task<void> {
            auto refreshing = held->refresh();
            co_await std::move(refreshing);
            *refreshed = true;
        });

        {
            AccountPageModel page(account.get());
            QSignalSpy waits(account.get(), &VelmoAccount::keyringWaitingChanged);
            clock.advance(SecretWorker::slowAfterMs - 1);
            QVERIFY(!account->keyringWaiting());
            clock.advance(1);
            QVERIFY(account->keyringWaiting());
            QCOMPARE(waits.count(), 1);
            QCOMPARE(page.subtitleText(), AccountPageModel::keyringLine);
        }
        QVERIFY(logged.join('\n').contains("keyring: no answer in 3 s"));
        QVERIFY(!account->loaded());
        QVERIFY(!*refreshed);

        // Going away while the read waits holds nothing either.
        account.reset();
        QVERIFY(!held);
        // What waited for the read ends with the account instead of staying suspended.
        QVERIFY2(waitUntil([&] { return *refreshed; }), "the refresh still waits for an account that is gone");
        Log::removeObserver(observer);
    }
};

VELMO_TEST_CLASS(VelmoAccountKeyringTest)
#include "VelmoAccountKeyringTest.moc"
