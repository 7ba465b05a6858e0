// The clear-search-data page's model on the scripted engine: the message with and without
// a size, the refusal (409) and then the success (200) with exactly one event, and a
// clear that outlives the page left with "취소".
// ctest-labels: engine-process
#include <QSignalSpy>
#include <QTest>

#include "settings/ClearSearchDataModel.h"
#include "support/SettingsFixture.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::SettingsFixture;
using velmo::test::waitUntil;
using Reply = velmo::test::FakeHttpServer::Reply;
using Facts = ClearSearchDataModel::Facts;

class ClearSearchDataTest : public QObject {
    Q_OBJECT
private slots:
    void messageAndStatus() {
        // The code fetched from GitHub goes with the index (the engine downloads it again on
        // the next sync), so the page does not promise a faster sync.
        const QString rest = "를 지워요. 받아 둔 코드도 지워서 다시 동기화하면 처음부터 받아요. 연결은 그대로예요. "
                             "다시 동기화하기 전까지는 질문해도 답을 찾지 못해요.";
        QCOMPARE(ClearSearchDataModel::message(std::nullopt), "이 컴퓨터의 검색 데이터" + rest);
        QCOMPARE(ClearSearchDataModel::message(1073741824), "이 컴퓨터의 검색 데이터 1.0GB" + rest);

        using S = std::optional<std::pair<QString, bool>>;
        QCOMPARE(ClearSearchDataModel::status(Facts{}), S());
        QCOMPARE(ClearSearchDataModel::status(Facts{std::nullopt, false, false, true}),
                 S(std::pair{QStringLiteral("지금은 지울 수 없어요. 잠시 뒤에 다시 해 주세요."), true}));
        QCOMPARE(ClearSearchDataModel::status(Facts{std::nullopt, false, true, true}),
                 S(std::pair{QStringLiteral("회의가 끝난 뒤에 할 수 있어요."), false}));
        QCOMPARE(ClearSearchDataModel::status(Facts{std::nullopt, true, true, true}),
                 S(std::pair{QStringLiteral("동기화가 끝난 뒤에 할 수 있어요."), false}));
    }

    void aRefusalStaysThenASuccessGoesBackWithOneEvent() {
        SettingsFixture f;
        f.applyIndex(R"({"chunks":10,"refresh":{"state":"idle"},"bytes":5242880})");
        f.engine().on("POST", "/index/clear", std::vector<Reply>{Reply{409, R"({"error":"busy"})"}, Reply{200, "{}"}});
        ClearSearchDataModel m;
        m.setContext(f.context.get());
        QVERIFY(m.message().contains(" 5MB를 지워요"));
        QSignalSpy back(&m, &ClearSearchDataModel::back);

        m.clear();
        QVERIFY(m.blocked());
        m.clear();  // a second press while waiting does nothing
        QVERIFY(waitUntil([&] { return m.failed(); }));
        QCOMPARE(f.requests("POST", "/index/clear").size(), size_t(1));
        QVERIFY(!m.blocked());
        QCOMPARE(m.status(), QStringLiteral("지금은 지울 수 없어요. 잠시 뒤에 다시 해 주세요."));
        QVERIFY(m.statusWarns());
        QVERIFY(f.events.isEmpty());
        QCOMPARE(back.count(), 0);

        f.setIndex(R"({"chunks":0,"refresh":{"state":"idle"},"cleared":true})");
        m.clear();
        QVERIFY(waitUntil([&] { return back.count() == 1; }));
        QCOMPARE(f.events, QList<AnalyticsEvent>{AnalyticsEvent::dataCleared(ACleared::searchData)});
        QVERIFY(f.keeper()->cleared());
    }

    void aClearOutlivesThePage() {
        SettingsFixture f;
        f.engine().on("POST", "/index/clear", Reply{200, "{}", "application/json", {}, 300});
        auto m = std::make_unique<ClearSearchDataModel>();
        m->setContext(f.context.get());
        m->clear();
        QVERIFY(waitUntil([&] { return !f.requests("POST", "/index/clear").empty(); }));
        m.reset();  // "취소" while the engine works
        QVERIFY(waitUntil([&] { return f.events.size() == 1; }));
        QCOMPARE(f.events.first(), AnalyticsEvent::dataCleared(ACleared::searchData));
    }
};

VELMO_TEST_CLASS(ClearSearchDataTest)
#include "ClearSearchDataTest.moc"
