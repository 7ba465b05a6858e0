#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "platform/UserDefaults.h"
#include "settings/SettingsContext.h"
#include "settings/StoredPreference.h"
#include "support/TestMain.h"

using namespace velmo;

class StoredPreferenceTest : public QObject {
    Q_OBJECT
private slots:
    void readsByRuleWritesAtOnceAndFollowsChanges() {
        QTemporaryDir dir;
        UserDefaults d(dir.filePath("defaults.json"));
        StoredPreference notes;
        notes.setDefaults(&d);
        notes.setKey("meetingNotes");
        notes.setFallback(true);
        QCOMPARE(notes.value(), QVariant(true));
        d.set("meetingNotes", QStringLiteral("NO"));
        QCOMPARE(notes.value(), QVariant(true));  // not a Boolean: on

        QSignalSpy spy(&notes, &StoredPreference::valueChanged);
        notes.setValue(false);
        QCOMPARE(d.boolValue("meetingNotes"), std::optional<bool>(false));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(notes.value(), QVariant(false));
        d.set("meetingNotes", true);  // written elsewhere
        QCOMPARE(spy.count(), 2);
        QCOMPARE(notes.value(), QVariant(true));

        StoredPreference retention;
        retention.setDefaults(&d);
        retention.setKey("meetingRetention");
        retention.setFallback(QStringLiteral("forever"));
        d.set("meetingRetention", QStringLiteral("Days30"));
        QCOMPARE(retention.value(), QVariant(QStringLiteral("forever")));
        retention.setValue(QStringLiteral("days90"));
        QCOMPARE(retention.value(), QVariant(QStringLiteral("days90")));
    }

    void restartBlockerOrder_data() {
        QTest::addColumn<bool>("meeting");
        QTest::addColumn<bool>("sync");
        QTest::addColumn<bool>("notes");
        QTest::addColumn<bool>("starting");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << false << false << false << false << "";
        QTest::newRow("meeting before sync") << true << true << true << true << "회의가 끝난 뒤에 다시 띄울 수 있어요.";
        QTest::newRow("sync before notes") << false << true << true << true << "동기화가 끝난 뒤에 다시 띄울 수 있어요.";
        QTest::newRow("notes before engine") << false << false << true << true << "요약을 다 쓴 뒤에 다시 띄울 수 있어요.";
        QTest::newRow("engine starting") << false << false << false << true << "검색 엔진이 뜨는 중이에요.";
    }
    void restartBlockerOrder() {
        QFETCH(bool, meeting);
        QFETCH(bool, sync);
        QFETCH(bool, notes);
        QFETCH(bool, starting);
        QFETCH(QString, text);
        const auto got = restartBlockerFor({meeting, sync, notes, starting});
        QCOMPARE(got.value_or(QString()), text);
    }

    // A context whose models are gone blocks nothing and its actions do nothing.
    void emptyContextIsHarmless() {
        int copies = 0;
        SettingsActions actions;
        actions.copyNotice = [&] { ++copies; };
        SettingsContext context(nullptr, nullptr, nullptr, nullptr, nullptr, actions);
        QCOMPARE(context.restartBlocker(), std::nullopt);
        context.sync();
        context.copyNotice();
        QCOMPARE(copies, 1);
    }
};

VELMO_TEST_CLASS(StoredPreferenceTest)
#include "StoredPreferenceTest.moc"
