#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QSet>
#include <QTest>

#include "platform/Endpoints.h"
#include "platform/UrlOpener.h"
#include "settings/OpenSource.h"
#include "analytics/AnalyticsKinds.h"
#include "settings/SentInfoModel.h"
#include "support/TestMain.h"
#include "SettingsPageView.h"

using namespace velmo;
using velmo::test::SettingsPageView;

namespace {

// A bundle naming Velmo's relay and an analytics service, and one naming neither.
const char* const relayBundle =
    "{\"endpoints\":{\"ai-proxy\":\"https://relay.velmo.example\"},"
    "\"analytics\":{\"token\":\"phc_1\",\"host\":\"https://stats.velmo.example\"}}";
const char* const thisBuildBundle = "{\"endpoints\":{\"ai-proxy\":\"\"},\"analytics\":{\"token\":\"\",\"host\":\"\"}}";

// The bundle information replaced by `json` while it lives.
struct BundleInfo {
    explicit BundleInfo(const char* json) {
        QFile info(dir.filePath("info.json"));
        if (info.open(QIODevice::WriteOnly))
            info.write(json);
        info.close();
        before = qgetenv("VELMO_BUNDLE_INFO");
        qputenv("VELMO_BUNDLE_INFO", info.fileName().toUtf8());
        Endpoints::reload();
    }
    ~BundleInfo() {
        if (before.isEmpty())
            qunsetenv("VELMO_BUNDLE_INFO");
        else
            qputenv("VELMO_BUNDLE_INFO", before);
        Endpoints::reload();
    }
    QTemporaryDir dir;
    QByteArray before;
};

const QString licensesPage = QStringLiteral(R"(
    property int backs: 0
    LicensesPage { objectName: "page"; width: parent.width; onBack: root.backs++ }
)");
const QString sentPage = QStringLiteral(R"(
    property int backs: 0
    SentInfoPage { objectName: "page"; width: parent.width; onBack: root.backs++ }
)");

}  // namespace

class LicensesPageTest : public QObject {
    Q_OBJECT
private slots:
    // The build copied the copyright file of every package the page lists.
    void everyListedFileExists() {
        QVERIFY(!OpenSource::entries().isEmpty());
        for (const OpenSource::Entry& e : OpenSource::entries()) {
            const QFileInfo file(OpenSource::file(e.package));
            QVERIFY2(file.isFile() && file.size() > 0, qPrintable(file.filePath()));
        }
    }

    // Two sections, the app's then the engine's, each row with its licence below its
    // name; a click anywhere on a row opens that package's text as a file.
    void rowsOpenTheirFiles() {
        SettingsPageView view(licensesPage, QSize(640, 1600));
        QVERIFY2(view.ok(), qPrintable(view.errors()));
        const QStringList texts = view.texts();
        QVERIFY(texts.contains("‹ 일반"));
        QVERIFY(texts.contains("오픈소스 라이선스"));
        QVERIFY(texts.contains("Velmo가 쓰는 오픈소스예요. 누르면 라이선스를 열어요."));
        QVERIFY(texts.indexOf("앱") < texts.indexOf("검색 엔진"));
        QVERIFY(texts.indexOf("Qt 6") < texts.indexOf("LGPL-3 or GPL-2"));
        const int engineAt = texts.indexOf("검색 엔진");
        QVERIFY(texts.indexOf("cpp-httplib") > engineAt);
        QVERIFY(texts.indexOf("eSpeak NG") < engineAt);

        int rows = 0;
        for (QQuickItem* item : view.treeBelow(view.root()))
            if (item->objectName().startsWith("license:"))
                ++rows;
        QCOMPARE(rows, OpenSource::entries().size());

        ScopedRecordingUrlOpener opener;
        const QList<QQuickItem*> found = view.itemsNamed("license:libsqlite3-0");
        QCOMPARE(found.size(), 1);
        QQuickItem* row = found.first();
        // Near the left edge, far from the arrow.
        QTest::mouseClick(view.window(), Qt::LeftButton, {}, row->mapToScene(QPointF(4, row->height() / 2)).toPoint());
        QCOMPARE(opener->opened, QList<QUrl>{QUrl::fromLocalFile(OpenSource::file("libsqlite3-0"))});
        view.click("backLink");
        QCOMPARE(view.root()->property("backs").toInt(), 1);
    }

    // With a bundle that names Velmo's relay and an analytics service: the AI rows and the
    // practice's, one row per kind the statistics carry and what they leave out, everything
    // through Velmo's server, no policy link, and the way back to the privacy pane.
    void sentInfo() {
        const BundleInfo bundle(relayBundle);
        SettingsPageView view(sentPage);
        QVERIFY2(view.ok(), qPrintable(view.errors()));
        const QStringList texts = view.texts();
        for (const char* title : {"회의 소리", "답에 쓸 근거 5개까지", "최근 대화 세 줄", "회의 정리", "처음 안내의 연습",
                                  "보내지 않는 것"})
            QVERIFY2(texts.contains(QString::fromUtf8(title)), title);
        for (const AnalyticsKinds::Kind& kind : AnalyticsKinds::all())
            QVERIFY2(texts.contains(kind.title) && texts.contains(kind.words), qPrintable(kind.title));
        QVERIFY(!texts.contains("회의 수와 길이, 카드가 뜬 수와 연 수, 앱·Linux 배포판 버전"));
        QVERIFY(texts.contains("회의 기록과 검색 데이터는 이 컴퓨터에 두고, 아래 정보만 밖으로 보내요."));
        QVERIFY(!texts.contains("보내는 곳은 개인정보 처리방침에 있어요"));
        QVERIFY(texts.contains("모두 Velmo 서버를 거쳐 가요. 서버는 전달만 하고 저장하지 않아요."));
        // The row of judging utterances shows only with an engine that has a service for it.
        int rows = 0;
        for (QQuickItem* item : view.treeBelow(view.root()))
            if (QString(item->metaObject()->className()).startsWith("SettingsRow") && item->isVisible())
                ++rows;
        QCOMPARE(rows, 6 + int(AnalyticsKinds::all().size()));
        view.click("backLink");
        QCOMPARE(view.root()->property("backs").toInt(), 1);
        QVERIFY(texts.contains("‹ 개인정보"));
    }

    // This build: no relay and no analytics service. The page names the AI service the
    // sound and the questions go to straight from this computer, and has no statistics.
    void sentInfoOfThisBuild() {
        const BundleInfo bundle(thisBuildBundle);
        const QByteArray before = qgetenv("VELMO_OPENROUTER_DIRECT_URL");
        qputenv("VELMO_OPENROUTER_DIRECT_URL", "https://ai.example.org/api/v1/");
        const auto restore = qScopeGuard([&] {
            if (before.isEmpty())
                qunsetenv("VELMO_OPENROUTER_DIRECT_URL");
            else
                qputenv("VELMO_OPENROUTER_DIRECT_URL", before);
        });
        SettingsPageView view(sentPage);
        QVERIFY2(view.ok(), qPrintable(view.errors()));
        const QStringList texts = view.texts();
        QVERIFY(!texts.contains("모두 Velmo 서버를 거쳐 가요. 서버는 전달만 하고 저장하지 않아요."));
        QVERIFY2(texts.contains("저장한 AI 키로 AI 서비스(https://ai.example.org/api/v1)에 바로 보내요. Velmo 서버는 거치지 않아요."),
                 qPrintable(texts.join('|')));
        for (const char* title : {"회의 소리", "답에 쓸 근거 5개까지", "최근 대화 세 줄", "회의 정리", "처음 안내의 연습"})
            QVERIFY2(texts.contains(QString::fromUtf8(title)), title);
        QVERIFY(view.find("statisticsSection"));
        QVERIFY(!view.shows("statisticsSection"));
        int rows = 0;
        for (QQuickItem* item : view.treeBelow(view.root()))
            if (QString(item->metaObject()->className()).startsWith("SettingsRow") && item->isVisible())
                ++rows;
        QCOMPARE(rows, 5);
    }

    // An address the key may not go to: the section says nothing goes, and that the rows
    // below it, still shown, are what goes once the address is fixed.
    void aRefusedAddressShowsTheRowsAsWhatGoesOnceFixed() {
        const BundleInfo bundle(thisBuildBundle);
        const QByteArray before = qgetenv("VELMO_OPENROUTER_DIRECT_URL");
        qputenv("VELMO_OPENROUTER_DIRECT_URL", "http://nas.local:8080/v1");
        const auto restore = qScopeGuard([&] {
            if (before.isEmpty())
                qunsetenv("VELMO_OPENROUTER_DIRECT_URL");
            else
                qputenv("VELMO_OPENROUTER_DIRECT_URL", before);
        });
        SettingsPageView view(sentPage);
        QVERIFY2(view.ok(), qPrintable(view.errors()));
        const QStringList texts = view.texts(view.find("aiSection"));
        QVERIFY2(texts.contains("AI 서비스 주소(http://nas.local:8080/v1)가 https가 아니어서 AI로는 아무것도 보내지 않아요. "
                                "주소를 고치면 아래 정보를 보내요."),
                 qPrintable(texts.join('|')));
        QVERIFY(texts.contains("회의 소리"));
    }

    void aiDescriptions() {
        QCOMPARE(SentInfoModel::aiDescFor(true, QStringLiteral("https://openrouter.ai/api/v1")),
                 QStringLiteral("모두 Velmo 서버를 거쳐 가요. 서버는 전달만 하고 저장하지 않아요."));
        QCOMPARE(SentInfoModel::aiDescFor(false, QStringLiteral("https://openrouter.ai/api/v1")),
                 QStringLiteral("저장한 AI 키로 AI 서비스(https://openrouter.ai/api/v1)에 바로 보내요. Velmo 서버는 거치지 않아요."));
        // An address with a query is not taken (by the engine either), and its query is not shown.
        QCOMPARE(SentInfoModel::aiDescFor(false, QStringLiteral("https://ai.example.org/v1/?x=1")),
                 QStringLiteral("AI 서비스 주소(https://ai.example.org/v1/?…)가 올바른 주소가 아니어서 AI로는 아무것도 "
                                "보내지 않아요. 주소를 고치면 아래 정보를 보내요."));
        // The engine takes the user's own stored key before the relay.
        QVERIFY(SentInfoModel::viaRelay(true, false));
        QVERIFY(!SentInfoModel::viaRelay(true, true));
        QVERIFY(!SentInfoModel::viaRelay(false, false));
    }

    // The page names only an address something is sent to: an AI service the key may not
    // travel to, and a relay whose address is refused, are named as nowhere things go.
    void refusedAddressesAreNotNamedAsDestinations() {
        QCOMPARE(SentInfoModel::aiDescFor(false, QStringLiteral("http://nas.local:8080/v1")),
                 QStringLiteral("AI 서비스 주소(http://nas.local:8080/v1)가 https가 아니어서 AI로는 아무것도 보내지 않아요. "
                                "주소를 고치면 아래 정보를 보내요."));
        // A malformed address is named as it is written, and not called "not https"; one with
        // a user name or password in it is named as such, with them left out.
        QCOMPARE(SentInfoModel::aiDescFor(false, QStringLiteral("https://ai.example.org:443443/v1")),
                 QStringLiteral("AI 서비스 주소(https://ai.example.org:443443/v1)가 올바른 주소가 아니어서 AI로는 아무것도 "
                                "보내지 않아요. 주소를 고치면 아래 정보를 보내요."));
        QCOMPARE(SentInfoModel::aiDescFor(false, QStringLiteral("https://me:secret@ai.example.org/v1")),
                 QStringLiteral("AI 서비스 주소(https://…@ai.example.org/v1)에 사용자 이름이나 비밀번호가 들어 있어서 "
                                "AI로는 아무것도 보내지 않아요. 주소를 고치면 아래 정보를 보내요."));
        const BundleInfo bundle("{\"endpoints\":{\"ai-proxy\":\"http://relay.lan\","
                                "\"openrouter-direct\":\"http://nas.local:8080/v1\"}}");
        SentInfoModel model;
        QCOMPARE(model.aiDesc(),
                 QStringLiteral("AI 서비스 주소(http://nas.local:8080/v1)가 https가 아니어서 AI로는 아무것도 보내지 않아요. "
                                "주소를 고치면 아래 정보를 보내요."));
    }
};

VELMO_TEST_CLASS(LicensesPageTest)
#include "LicensesPageTest.moc"
