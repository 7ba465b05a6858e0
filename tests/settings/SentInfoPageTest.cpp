// The sent-information page's rows are what the requests carry: an answer's passages and
// conversation lines as the meeting sends them, and the row of judging utterances only when
// the engine has a service that judges.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "analytics/AnalyticsKinds.h"
#include "platform/Endpoints.h"
#include "engine/replies/EngineConfig.h"
#include "meeting/MeetingRules.h"
#include "settings/EngineConfigFetch.h"
#include "settings/SentInfoModel.h"
#include "support/EngineConfigJson.h"
#include "support/SettingsFixture.h"
#include "support/TestMain.h"
#include "support/TaskTestUtil.h"
#include "SettingsPageView.h"

using namespace velmo;
using velmo::test::SettingsFixture;
using velmo::test::SettingsPageView;
using Reply = velmo::test::FakeHttpServer::Reply;

namespace {

const QString sentPage = QStringLiteral(R"(
    property SettingsContext ctx: null
    SentInfoPage { objectName: "page"; width: parent.width; context: root.ctx }
)");

}  // namespace

class SentInfoPageTest : public QObject {
    Q_OBJECT
private slots:
    // What an answer request carries, named as the meeting sends it; no row describes a
    // request this build does not make.
    void answerRows() {
        SettingsPageView view(sentPage);
        QVERIFY2(view.ok(), qPrintable(view.errors()));
        const QStringList texts = view.texts();
        QVERIFY2(texts.contains("답에 쓸 근거 5개까지"), qPrintable(texts.join('|')));
        QVERIFY(texts.contains("답 한 줄을 쓸 때 질문과 함께, 찾은 근거 5개까지의 제목·위치와 원문 앞부분을 보내요. "
                               "근거마다 영문 1,800자(한글 600자) 분량까지예요."));
        QVERIFY(texts.contains("최근 대화 세 줄"));
        QVERIFY(texts.contains("회의 중 질문의 답을 쓸 때 바로 앞 대화를 세 줄까지, 말한 사람 이름과 함께 보내요."));
        for (const char* gone : {"답에 쓸 근거 3개", "질문과 후보 내용 일부"})
            QVERIFY2(!texts.contains(QString::fromUtf8(gone)), gone);
        // No engine, no judging service known: the row stays hidden.
        QVERIFY(view.find("judgingRow"));
        QVERIFY(!view.shows("judgingRow"));
        // The numbers are the meeting's own.
        QVERIFY(SentInfoModel::answerTitle().contains(QString::number(meeting::answerPassages)));
    }

    // The judging row shows exactly when the engine names a model that judges (it names
    // one only with a service to ask).
    void judgingRowFollowsTheEngine_data() {
        QTest::addColumn<bool>("ostrel");
        QTest::newRow("a service judges") << true;
        QTest::newRow("judged on this computer") << false;
    }
    void judgingRowFollowsTheEngine() {
        QFETCH(bool, ostrel);
        SettingsFixture f;
        f.engine().on("GET", "/config", Reply{200, velmo::test::engineConfig("ok", ostrel)});
        SettingsPageView view(sentPage);
        QVERIFY2(view.ok(), qPrintable(view.errors()));
        SentInfoModel* model = view.page()->findChild<SentInfoModel*>();
        QVERIFY(model);
        auto* fetch = model->findChild<EngineConfigFetch*>();
        QVERIFY(fetch);
        view.useContext(f.context.get());
        // The engine's configuration arrives after the page shows (a change told before a
        // spy could be set up counts too, so the wait is for the configuration itself).
        QVERIFY(test::waitUntil([&] { return fetch->config().has_value(); }));
        QCOMPARE(model->judging(), ostrel);
        QCOMPARE(view.shows("judgingRow"), ostrel);
        const QStringList texts = view.texts();
        QCOMPARE(texts.contains("질문인지 알아볼 말"), ostrel);
        QCOMPARE(texts.contains("말이 끝날 때마다 질문인지 알아보려고, 그 말과 바로 앞의 말 한 마디를 보내요."), ostrel);
    }

    // With an analytics service in the bundle, the statistics section lists every kind the
    // batches carry, in the table's order and words (the analytics tests hold the table to
    // the events and the client), and no longer says that only counts and times go.
    void statisticsRowsAreTheKindsSent() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bundle.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{"analytics", QJsonObject{{"token", "tok"}, {"host", "https://stats.example"}}}})
                       .toJson());
        file.close();
        qputenv("VELMO_BUNDLE_INFO", path.toUtf8());
        Endpoints::reload();
        const auto restore = qScopeGuard([] {
            qunsetenv("VELMO_BUNDLE_INFO");
            Endpoints::reload();
        });
        SettingsPageView view(sentPage, QSize(640, 2400));
        QVERIFY2(view.ok(), qPrintable(view.errors()));
        QVERIFY(view.shows("statisticsSection"));
        const QStringList texts = view.texts(view.find("statisticsSection"));
        QStringList expected{QStringLiteral("사용 통계"), QStringLiteral("Velmo를 더 낫게 만들려고 아래 정보를 보내요.")};
        for (const AnalyticsKinds::Kind& kind : AnalyticsKinds::all())
            expected << kind.title << kind.words;
        expected << QStringLiteral("보내지 않는 것") << QStringLiteral("소리, 받아쓴 글, 질문과 답, 카드 내용, 저장소·채널 이름, 이메일");
        QCOMPARE(texts, expected);
        for (const char* understated : {"Velmo를 더 낫게 만들려고 쓰는 횟수와 시간만 보내요.",
                                        "회의 수와 길이, 카드가 뜬 수와 연 수, 앱·Linux 배포판 버전"})
            QVERIFY2(!view.texts().contains(QString::fromUtf8(understated)), understated);
    }

    // The practice's row says what it searches and sends, and when.
    void practiceRow() {
        SettingsPageView view(sentPage);
        QVERIFY2(view.ok(), qPrintable(view.errors()));
        QVERIFY(view.shows("practiceRow"));
        const QStringList texts = view.texts(view.find("practiceRow"));
        QCOMPARE(texts.value(0), QStringLiteral("처음 안내의 연습"));
        QCOMPARE(texts.value(1), SentInfoModel::practiceDesc());
        // The user's own question goes as the step shows examples of the user's sources,
        // which a first sync can hold back past the step's opening.
        QVERIFY(SentInfoModel::practiceDesc().contains(QStringLiteral("‘직접 물어보세요’ 단계에 그 질문이 나오면 누르기 전에")));
        QVERIFY(!SentInfoModel::practiceDesc().contains(QStringLiteral("단계를 열면")));
        // Pressing 들려주기 plays the question here; the practice meeting sends none of its
        // sound to be transcribed (the practice tests hold the model to it).
        QVERIFY(SentInfoModel::practiceDesc().contains(QStringLiteral("들려줄 뿐, 그 소리는 받아쓰기로 보내지 않아요")));
        QVERIFY(!SentInfoModel::practiceDesc().contains(QStringLiteral("목소리를 받아쓰기로 보내요")));
    }

    void judgingIn() {
        QVERIFY(!SentInfoModel::judgingIn(std::nullopt));
        EngineConfig config;
        QVERIFY(!SentInfoModel::judgingIn(config));
        config.models.ostrel = QString();
        QVERIFY(!SentInfoModel::judgingIn(config));
        config.models.ostrel = QStringLiteral("ostrel-1");
        QVERIFY(SentInfoModel::judgingIn(config));
    }
};

VELMO_TEST_CLASS(SentInfoPageTest)
#include "SentInfoPageTest.moc"
