/*
 * Checks the allow list that decides which events and property keys may be sent. The first test
 * fixes the sizes of the list and its link to the event catalogue through the sample events. The
 * second feeds names and keys through the filter, which works in two stages: an unlisted event
 * name yields no result at all, while a listed one yields its properties with the unlisted keys
 * taken out.
 */
#include <QJsonObject>
#include <QSet>
#include <QTest>

#include "analytics/AnalyticsFilter.h"
#include "support/TestMain.h"

using namespace velmo;

class AnalyticsFilterTest : public QObject {
    Q_OBJECT
private slots:
    void allowListIsDerivedFromTheCatalogue() {
        // There are more samples than the 39 event cases, so some cases have more than one.
        QCOMPARE(AnalyticsFilter::allSamples().size(), 41);
        QCOMPARE(AnalyticsFilter::eventNames().size(), 40);
        QCOMPARE(AnalyticsFilter::eventKeys().size(), 60);
        QCOMPARE(AnalyticsFilter::sdkKeys().size(), 27);
        QCOMPARE(AnalyticsFilter::commonKeys().size(), 2);
        // The four key sets do not overlap: 89 keys in all.
        const QSet<QString> all = AnalyticsFilter::sdkKeys() + AnalyticsFilter::commonKeys() +
                                  AnalyticsFilter::eventKeys();
        // The sizes add up exactly, 27 + 2 + 60 = 89. A key present in two of the sets would be
        // merged in the union and make it smaller.
        QCOMPARE(all.size(), 89);
        // Every case has a sample, so every event of the catalogue can leave the process.
        QSet<std::size_t> cases;
        for (const auto& sample : AnalyticsFilter::allSamples())
            cases.insert(sample.caseIndex());
        // Repeated samples of one case collapse in the set, so 41 samples must leave 39 indexes.
        // The cast is there because QCOMPARE wants both sides to have the same type.
        QCOMPARE(cases.size(), qsizetype(AnalyticsEvent::caseCount));
    }

    void filter_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QStringList>("kept");

        const QStringList launch{"first_launch", "login_item", "$os_version", "distinct_id", "token", "build", "account"};
        QTest::newRow("launch keeps all seven") << "app_opened" << launch << true << launch;
        QTest::newRow("unknown key removed")
            << "app_opened" << QStringList{"first_launch", "$ip", "email"} << true << QStringList{"first_launch"};
        // The key list is shared by all events rather than kept per event: percent belongs to
        // text_size_changed, yet it stays on app_opened.
        QTest::newRow("key of another event kept")
            << "app_opened" << QStringList{"percent", "login_item"} << true << QStringList{"percent", "login_item"};
        QTest::newRow("identify passes")
            << "$identify" << QStringList{"distinct_id", "$anon_distinct_id", "token", "$set"} << true
            << QStringList{"distinct_id", "$anon_distinct_id", "token"};
        // Losing every key does not drop the event: the result is present but empty, unlike the
        // rows below, where there is no result.
        QTest::newRow("nothing allowed: empty") << "meeting_deleted" << QStringList{"$ip", "$set_once"} << true
                                                << QStringList{};
        // The name decides first: token is an allowed key, but it cannot save an event whose name
        // is not listed.
        QTest::newRow("life-cycle event dropped") << "Application Opened" << QStringList{"token"} << false
                                                  << QStringList{};
        QTest::newRow("screen view dropped") << "$screen" << QStringList{"$screen_name"} << false << QStringList{};
        QTest::newRow("exception dropped") << "$exception" << QStringList{} << false << QStringList{};
        // Names must match exactly, without case folding or trimming.
        QTest::newRow("letter case differs") << "App_Opened" << QStringList{"first_launch"} << false << QStringList{};
        QTest::newRow("extra space") << "app_opened " << QStringList{"first_launch"} << false << QStringList{};
        QTest::newRow("empty name") << "" << QStringList{} << false << QStringList{};
    }
    void filter() {
        QFETCH(QString, event);
        QFETCH(QStringList, keys);
        QFETCH(bool, sent);
        QFETCH(QStringList, kept);

        QJsonObject props;
        int n = 0;
        // Numbers the keys 1, 2, 3 and so on, so that a value moved to another key would show in
        // the last loop.
        for (const auto& k : keys)
            props.insert(k, ++n);
        const auto result = AnalyticsFilter::filter(event, props);
        QCOMPARE(result.has_value(), sent);
        // A dropped event has no object to look into, so the checks below, which dereference the
        // result, must not run.
        if (!result)
            return;
        QStringList got = result->keys();
        got.sort();
        // Rows list their keys in any order, for example percent before login_item, so both lists
        // are sorted before they are compared.
        kept.sort();
        QCOMPARE(got, kept);
        for (const auto& k : kept)
            QCOMPARE(result->value(k), props.value(k));  // values pass unchanged
    }
};

VELMO_TEST_CLASS(AnalyticsFilterTest)
#include "AnalyticsFilterTest.moc"
