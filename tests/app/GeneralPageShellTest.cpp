/*
 * Drives the settings' general page in a view harness, with a real AppUpdate and a real log report
 * behind it. A fake HTTP server provides the update feed and a virtual clock decides when the
 * first check is due. Tests act through the page's model or the updater, then read visibility and
 * texts back from the QML items. init() builds everything but the view; a test that wants a feed
 * calls startFeed() before show(), which loads the page and fetches its model.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "analytics/Analytics.h"
#include "app/AppUpdate.h"
#include "app/AppUpdateAccess.h"
#include "app/LogReport.h"
#include "design/ViewHarness.h"
#include "platform/Clipboard.h"
#include "platform/Paths.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"
#include "settings/GeneralPageModel.h"
#include "settings/SettingsContext.h"
#include "settings/SettingsTypes.h"
#include "support/FakeHttpServer.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::FakeHttpServer;

namespace {

// Builds a feed with a single entry; feedOffering("0.6.0") gives
// {"versions":[{"version":"0.6.0","page":...}]}.
std::string feedOffering(const QString& version) {
    return QJsonDocument(QJsonObject{{"versions", QJsonArray{QJsonObject{{"version", version},
                                                                         {"page", "https://velmo.ai/download"}}}}})
        .toJson()
        .toStdString();
}

// The context starts as null and is bound rather than assigned, so the page receives it when
// show() sets ctx on the loaded root.
const QString page = QStringLiteral(R"(
    property SettingsContext ctx: null
    GeneralPage { objectName: "page"; width: parent.width; context: root.ctx }
)");

}  // namespace

// The general pane over the shell's own update machinery and problem report.
class GeneralPageShellTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeHttpServer> server;
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppUpdate> update;
    std::unique_ptr<SettingsContext> context;
    std::unique_ptr<test::ViewHarness> view;
    // Borrowed from the loaded page: set by show(), and not to be used once cleanup() has dropped
    // the view.
    GeneralPageModel* model = nullptr;
    QStringList events;

    // Starts the updater as version 0.5.0, so a feed offering 0.6.0 is newer. The first check
    // falls due after 1,000 ms of the virtual clock, which moves only when a test advances it, and
    // opening the download page is replaced by a no-op.
    void startFeed() {
        UpdateController::Options options;
        options.installedVersion = "0.5.0";
        options.clock = clock.get();
        options.defaults = defaults.get();
        options.openPage = [](const QUrl&) {};
        options.firstCheckMs = 1'000;
        update->start([] { return false; }, server->url("/feed.json"), options);
    }
    // Types are registered first because the page's source imports Velmo.Settings. The model is
    // read only after the context has been handed over.
    void show() {
        registerSettingsTypes();
        view = std::make_unique<test::ViewHarness>(page, QSize(640, 1000), "import Velmo.Settings\n");
        QVERIFY2(view->ok(), qPrintable(view->errors()));
        view->root()->setProperty("ctx", QVariant::fromValue(context.get()));
        model = qvariant_cast<GeneralPageModel*>(view->find("page")->property("model"));
        QVERIFY(model);
    }
    bool shows(const QString& name) const { return view->find(name) && view->find(name)->isVisible(); }
    // The update section's description, where a found or ready version is announced; empty when
    // there is nothing to tell.
    QString sectionLine() const { return view->find("updateSection")->property("desc").toString(); }

private slots:
    void init() {
        server = std::make_unique<FakeHttpServer>();
        clock = std::make_unique<VirtualClock>();
        dir = std::make_unique<QTemporaryDir>();
        defaults = std::make_unique<UserDefaults>(dir->filePath("defaults.json"));
        update = std::make_unique<AppUpdate>();
        SettingsActions actions;
        actions.makeReport = [] { return LogReport::attempt(QDateTime::currentDateTime()); };
        context = std::make_unique<SettingsContext>(nullptr, nullptr, nullptr, nullptr, nullptr, actions);
        // The access object is a child of the context and points at the updater, so the context
        // has to be destroyed before the updater.
        context->setUpdates(new AppUpdateAccess(update.get(), context.get()));
        events.clear();
        Analytics::sink = [this](const AnalyticsEvent& e) { events << e.name(); };
    }
    // Takes things down from user to used: the sink first, since it captures this object, then the
    // view that shows the context, the context that reaches the updater, and the updater before
    // the server it asks. The clock, defaults and folder stay until the next init() replaces them,
    // when no updater is left holding them.
    void cleanup() {
        Analytics::sink = nullptr;
        view.reset();
        context.reset();
        update.reset();
        server.reset();
    }

    // No feed: no section, no check, and the automatic-download switch changes nothing
    // but still sends its event.
    void hiddenWithoutAFeed() {
        // startFeed() is deliberately not called, so the updater exists but was never given a feed
        // address.
        show();
        QVERIFY(!shows("updateSection"));
        QVERIFY(!shows("checkUpdatesLink"));
        QVERIFY(model->autoUpdate());
        model->setAutoUpdate(false);
        QCOMPARE(events, QStringList{"setting_changed"});
        model->checkNow();
        QCOMPARE(server->requests("GET", "/feed.json").size(), size_t(0));
    }

    // With the feed the section shows; what a check finds and a ready update appear in its
    // description while the page is shown, and go when the state clears.
    void linesFollowTheUpdateState() {
        server->on("GET", "/feed.json", FakeHttpServer::Reply{200, feedOffering("0.6.0")});
        startFeed();
        show();
        QVERIFY(shows("updateSection"));
        QVERIFY(shows("checkUpdatesLink"));
        QCOMPARE(sectionLine(), QString());
        // The row says what this build does with a newer version: it opens its download page.
        QCOMPARE(view->find("autoUpdateRow")->property("title").toString(), QString("새 버전 자동으로 확인하기"));
        QCOMPARE(view->find("autoUpdateRow")->property("desc").toString(),
                 QString("새 버전이 나오면 알려 드려요. 받기를 누르면 내려받는 페이지가 열려요. 회의 중에는 확인하지 않아요."));

        QSignalSpy finished(update->controller(), &UpdateController::checkFinished);
        clock->advance(1'000);
        // The clock is virtual but the request is real, so the answer may arrive later. The count
        // is looked at first because wait() only notices a signal emitted after it begins, and
        // would time out on one already recorded.
        QVERIFY(finished.count() > 0 || finished.wait(5'000));
        QCOMPARE(sectionLine(), QString("새 버전 0.6.0이 있어요."));

        // A ready version takes over the line from the merely found one. Clearing it empties the
        // line altogether instead of bringing the found version back.
        update->show(QString("0.6.0"));
        QCOMPARE(sectionLine(), QString("새 버전 0.6.0을 받아 뒀어요. 다시 시작하면 바뀌어요."));
        update->show(std::nullopt);
        QCOMPARE(sectionLine(), QString());

        // The switch writes the updater's own setting.
        QVERIFY(update->autoDownload());
        model->setAutoUpdate(false);
        QVERIFY(!update->controller()->automaticallyChecks());
        QVERIFY(events.contains("setting_changed"));

        // A fresh spy, so the signal of the first, scheduled check cannot pass for this one.
        QSignalSpy userCheck(update->controller(), &UpdateController::checkFinished);
        model->checkNow();
        QVERIFY(userCheck.count() > 0 || userCheck.wait(5'000));
        // One request from the scheduled check and one from checkNow(), which still asks the feed
        // with automatic checks switched off.
        QCOMPARE(server->requests("GET", "/feed.json").size(), size_t(2));
    }

    // The report lands in the state folder's reports and is shown in the file manager.
    void reportIntoTheStateFolder() {
        QDir().mkpath(Paths::stateDir());
        QFile log(Paths::stateDir() + "/app.log");
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write("2026-01-05T09:00:00Z launched\n");
        log.close();
        // The state folder is not inside this test's temporary folder, so reports of earlier runs
        // are cleared first.
        QDir(Paths::stateDir() + "/reports").removeRecursively();
        show();
        // Both recorders must be in place before sendReport(), so that the reveal and any copy are
        // recorded for the checks below.
        ScopedRecordingUrlOpener opener;
        ScopedRecordingClipboard clipboard;
        model->sendReport();
        QCOMPARE(opener->revealed.size(), 1);
        const QString archive = opener->revealed.first();
        QVERIFY2(archive.startsWith(Paths::stateDir() + "/reports/Velmo-logs-") && archive.endsWith(".zip"),
                 qPrintable(archive));
        QVERIFY(QFileInfo(archive).isFile());
        // The shipped bundle names no support address: none is copied.
        QVERIFY(clipboard->texts.isEmpty());
        QVERIFY(!model->reportFailed());
    }

    // A file where the reports folder should be: the archive cannot be made.
    void reportFolderCannotBeMade() {
        QDir().mkpath(Paths::stateDir());
        QDir(Paths::stateDir() + "/reports").removeRecursively();
        // Opening for writing creates an empty plain file under the folder's name, which keeps a
        // directory from being made there.
        QFile block(Paths::stateDir() + "/reports");
        QVERIFY(block.open(QIODevice::WriteOnly));
        block.close();
        show();
        ScopedRecordingUrlOpener opener;
        ScopedRecordingClipboard clipboard;
        model->sendReport();
        QVERIFY(model->reportFailed());
        QCOMPARE(view->find("reportNote")->property("text").toString(), QString("로그를 압축하지 못했어요."));
        QVERIFY(opener->revealed.isEmpty());
        QVERIFY(clipboard->texts.isEmpty());
        // Removed again because the state folder outlives this test, and a file left here would
        // block later reports too.
        QFile::remove(Paths::stateDir() + "/reports");
    }
};

VELMO_TEST_CLASS(GeneralPageShellTest)
#include "GeneralPageShellTest.moc"
