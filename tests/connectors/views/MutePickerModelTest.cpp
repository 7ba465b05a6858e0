// The team and shared-drive pickers' models against the fake engine: what starts on, the
// save rules, the list that is saved, and failed, empty and late lists.
// ctest-labels: engine-process
#include <QTemporaryDir>
#include <QTest>

#include "connectors/views/GDriveDrivesSheetModel.h"
#include "connectors/views/LinearTeamsSheetModel.h"
#include "support/ConnectorViewsFixture.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::ConnectorViewsFixture;
using velmo::test::waitUntil;
using Reply = ConnectorViewsFixture::Reply;

namespace {
const Reply threeTeams{200, R"({"teams":[{"id":"T1","name":"제품","issues":1234},{"id":"T2","name":"디자인","issues":7},)"
                            R"({"id":"T3","name":"운영","issues":0}]})"};
const Reply twoDrives{200, R"({"drives":[{"id":"D1","name":"마케팅","files":1234},{"id":"D2","name":"법무","files":3}]})"};
}  // namespace

class MutePickerModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ConnectorViewsFixture> f_;

    template <typename Model>
    std::unique_ptr<Model> loaded() {
        auto model = std::make_unique<Model>();
        model->setKeeper(f_->keeper());
        model->load();
        waitUntil([&] { return !model->loading(); });
        return model;
    }

private slots:
    void init() { f_ = std::make_unique<ConnectorViewsFixture>(); }
    void cleanup() { f_.reset(); }

    void everythingOnWithoutAConnection() {
        QVERIFY(f_->engineReady());
        f_->setTeams(threeTeams);
        const auto model = loaded<LinearTeamsSheetModel>();
        QCOMPARE(model->items().size(), 3);
        QVERIFY(model->isOn("T1") && model->isOn("T2") && model->isOn("T3"));
        QVERIFY(model->canSave() && !model->warning());
        QCOMPARE(model->rows()[0].toMap()["count"].toString(), QString("이슈 1,234개"));
        QVERIFY(model->off().isEmpty());
    }

    // A muted team starts off; a muted id the engine no longer lists leaves on save; the
    // list saved follows the list's order.
    void mutedTeamsAndTheSavedList() {
        f_->saveLinear({"T2", "GONE"});
        f_->setTeams(threeTeams);
        const auto model = loaded<LinearTeamsSheetModel>();
        QVERIFY(model->isOn("T1") && !model->isOn("T2") && model->isOn("T3"));
        model->toggle("T3");
        model->toggle("T1");
        model->toggle("T1");
        QCOMPARE(model->off(), QStringList({"T2", "T3"}));
        model->save();
        QVERIFY(waitUntil([&] { return f_->keeper()->linear()->saved()->muted == QStringList({"T2", "T3"}); }));
        QVERIFY(waitUntil([&] { return !f_->engine().requests("POST", "/linear/credentials").empty(); }));
        QVERIFY(f_->engine().requests("POST", "/linear/credentials").back().body.find(R"("muted_teams":["T2","T3"])") !=
                std::string::npos);
    }

    void everyTeamOffIsRefused() {
        f_->saveLinear();
        f_->setTeams(threeTeams);
        const auto model = loaded<LinearTeamsSheetModel>();
        for (const char* id : {"T1", "T2", "T3"})
            model->toggle(id);
        QVERIFY(model->warning() && !model->canSave());
        model->save();
        QTest::qWait(50);
        QVERIFY(f_->keeper()->linear()->saved()->muted.isEmpty());
        model->toggle("T2");
        QVERIFY(!model->warning() && model->canSave());
    }

    void everyDriveOffIsAllowed() {
        f_->saveGDrive({"D2"});
        f_->setDrives(twoDrives);
        const auto model = loaded<GDriveDrivesSheetModel>();
        QVERIFY(model->isOn("D1") && !model->isOn("D2"));
        QCOMPARE(model->rows()[0].toMap()["count"].toString(), QString("문서 1,234개"));
        model->toggle("D1");
        QVERIFY(!model->warning() && model->canSave());
        model->save();
        QVERIFY(waitUntil([&] { return f_->keeper()->gdrive()->saved()->muted == QStringList({"D1", "D2"}); }));
    }

    // An empty list says the source holds nothing; a list that could not be had says so
    // instead (the user does belong to shared drives when Google did not answer). Neither
    // can be saved.
    void emptyAndFailedListsCannotBeSaved_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("failed");
        // What the sheet says of the failure: its own words (empty here), or the service
        // named with its host ("%1": Linear, then Google Drive).
        QTest::addColumn<QString>("reason");
        QTest::newRow("no teams") << 200 << R"({"teams":[]})" << false << "";
        QTest::newRow("engine error") << 500 << R"({"error_kind":"down"})" << true << "";
        QTest::newRow("service did not answer") << 502 << R"({"error":"google drive did not list the drives","error_kind":"busy"})" << true << "";
        QTest::newRow("not json") << 200 << "nope" << true << "";
        // The service's address answered with a sign-in page of the network: neither the
        // engine's failure nor one to try again later.
        QTest::newRow("a sign-in page") << 502
                                        << R"({"error_kind":"web_page","error_host":"login.hotel.example","error_detail":"a web page"})"
                                        << true << "%1(login.hotel.example) 대신 웹 페이지가 답했어요. 네트워크의 로그인 페이지일 수 있어요";
        QTest::newRow("the service's own status") << 502 << R"({"error_kind":"service","error_host":"api.example","error_detail":"404"})"
                                                  << true << "%1(api.example)가 요청을 받지 않았어요 (404)";
        // A proxy on the way refused the tunnel to the service: the proxy is named.
        QTest::newRow("a proxy refusing the tunnel")
            << 502 << R"({"error_kind":"proxy_denied","error_host":"http://proxy.corp:3128","error_detail":"403"})" << true
            << "프록시 http://proxy.corp:3128이 연결을 거절했어요 (403)";
    }
    void emptyAndFailedListsCannotBeSaved() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(bool, failed);
        QFETCH(QString, reason);
        QVERIFY(f_->process()->client());  // the failures below are the engine's answers
        const QString ownWords = QStringLiteral("목록을 받지 못했어요.");
        f_->saveLinear();
        f_->setTeams(Reply{status, body.toStdString()});
        const auto model = loaded<LinearTeamsSheetModel>();
        QCOMPARE(model->empty(), !failed);
        QCOMPARE(model->failed(), failed);
        QVERIFY(!model->canSave() && !model->warning());
        model->setFailedFallback(ownWords);
        QCOMPARE(model->failedText(), reason.isEmpty() ? ownWords : reason.arg("Linear"));
        f_->setDrives(Reply{status, QString(body).replace("teams", "drives").toStdString()});
        const auto drives = loaded<GDriveDrivesSheetModel>();
        QCOMPARE(drives->empty(), !failed);
        QCOMPARE(drives->failed(), failed);
        QVERIFY(!drives->canSave());
        drives->setFailedFallback(ownWords);
        QCOMPARE(drives->failedText(), reason.isEmpty() ? ownWords : reason.arg("Google Drive"));
        // Loading again starts afresh: the failure goes at once, and the new list comes.
        f_->setDrives(twoDrives);
        drives->load();
        QVERIFY(!drives->failed());
        QCOMPARE(drives->failedText(), ownWords);
        QVERIFY(waitUntil([&] { return !drives->loading(); }));
        QVERIFY(!drives->failed() && drives->canSave());
    }

    // Without a running engine nothing is known of the lists: not "none".
    void withoutAnEngineTheListFails() {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("defaults.json"));
        EngineProcess idle(&f_->clock());
        IndexKeeper keeper(&idle, IndexKeeperServices{&f_->clock(), &defaults});
        GDriveDrivesSheetModel drives;
        drives.setKeeper(&keeper);
        drives.load();
        QVERIFY(waitUntil([&] { return !drives.loading(); }));
        QVERIFY(drives.failed() && !drives.empty() && !drives.canSave());
        LinearTeamsSheetModel teams;
        teams.setKeeper(&keeper);
        teams.load();
        QVERIFY(waitUntil([&] { return !teams.loading(); }));
        QVERIFY(teams.failed() && !teams.empty());
    }

    void whileLoadingNothingCanBeSaved() {
        auto slow = threeTeams;
        slow.delayMs = 300;
        f_->setTeams(slow);
        LinearTeamsSheetModel model;
        model.setKeeper(f_->keeper());
        model.load();
        QVERIFY(model.loading() && !model.canSave() && !model.warning() && !model.empty());
        QVERIFY(waitUntil([&] { return !model.loading(); }));
        QVERIFY(model.canSave());
    }

    // A list that arrives after the sheet closed, or after its model is gone, is dropped.
    void lateListsAreDropped() {
        auto slow = threeTeams;
        slow.delayMs = 200;
        f_->setTeams(slow);
        LinearTeamsSheetModel closed;
        closed.setKeeper(f_->keeper());
        closed.load();
        closed.reset();
        auto gone = std::make_unique<LinearTeamsSheetModel>();
        gone->setKeeper(f_->keeper());
        gone->load();
        gone.reset();
        QVERIFY(waitUntil([&] { return f_->engine().requests("GET", "/linear/teams").size() == 2; }));
        QTest::qWait(400);
        QVERIFY(closed.loading() && closed.items().isEmpty());
    }
};

VELMO_TEST_CLASS(MutePickerModelTest)
#include "MutePickerModelTest.moc"
