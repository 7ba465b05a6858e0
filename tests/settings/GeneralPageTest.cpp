#include <QDir>
#include <QScopeGuard>
#include <cerrno>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "design/Theme.h"
#include "platform/Clipboard.h"
#include "platform/Endpoints.h"
#include "platform/FileWriter.h"
#include "platform/Paths.h"
#include "platform/UrlOpener.h"
#include "settings/GeneralPageModel.h"
#include "settings/LoginItem.h"
#include "support/TestMain.h"
#include "support/HeldDisk.h"
#include "SettingsPageView.h"

using namespace velmo;
using velmo::test::SettingsPagesFixture;
using velmo::test::SettingsPageView;
using velmo::test::HeldDisk;
using velmo::test::kPatienceMs;
using velmo::test::ticksWhileHeld;

namespace {

const QString page = QStringLiteral(R"(
    property SettingsContext ctx: null
    property int licenses: 0
    GeneralPage { objectName: "page"; width: parent.width; context: root.ctx; onShowLicenses: root.licenses++ }
)");

QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

class GeneralPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SettingsPagesFixture> f;
    std::unique_ptr<SettingsPageView> view;
    GeneralPageModel* model = nullptr;

    void show() {
        view = std::make_unique<SettingsPageView>(page);
        QVERIFY2(view->ok(), qPrintable(view->errors()));
        view->useContext(f->context.get());
        model = view->pageModel<GeneralPageModel>();
        QVERIFY(model);
        model->setDefaults(f->defaults.get());
    }
    QString autostart() const { return Paths::autostartFile(); }

private slots:
    void init() {
        QDir(QFileInfo(Paths::autostartFile()).absolutePath()).removeRecursively();
        f = std::make_unique<SettingsPagesFixture>();
    }
    void cleanup() {
        view.reset();
        f.reset();
        QDir(QFileInfo(Paths::autostartFile()).absolutePath()).removeRecursively();
        QFile::remove(QFileInfo(Paths::autostartFile()).absolutePath());
    }

    // On writes the autostart entry, off removes it; each success sends its event and the
    // toggle follows the entry.
    void loginItemOnAndOff() {
        show();
        QVERIFY(!model->loginOn());
        view->click("loginToggle");
        QVERIFY(FileWriter::shared().flush(kPatienceMs));
        QVERIFY(QFileInfo(autostart()).isFile());
        const QString entry = readAll(autostart());
        QVERIFY2(entry.contains("Exec=env VELMO_LOGIN_ITEM=1 \""), qPrintable(entry));
        QVERIFY(entry.startsWith("[Desktop Entry]\n"));
        QVERIFY(view->find("loginToggle")->property("checked").toBool());
        QCOMPARE(model->loginDesc(), QString());
        QVERIFY(!view->shows("loginSettingsButton"));

        view->click("loginToggle");
        QVERIFY(!QFileInfo::exists(autostart()));
        QVERIFY(!view->find("loginToggle")->property("checked").toBool());
        QCOMPARE(f->sent, (QStringList{"setting_changed setting=login_item value=on",
                                       "setting_changed setting=login_item value=off"}));
    }

    // An entry kept as a link (a dotfile manager's) stays a link: the file it points to
    // gets the new entry, as every config file in a shared folder does.
    void loginItemWrittenThroughALink() {
        const QString folder = QFileInfo(autostart()).absolutePath();
        QTemporaryDir dotfiles;
        const QString kept = dotfiles.filePath("velmo.desktop");
        QFile old(kept);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("[Desktop Entry]\nHidden=true\n");
        old.close();
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::link(kept, autostart()));
        show();
        model->setLoginOn(true);
        QVERIFY(FileWriter::shared().flush(kPatienceMs));
        QVERIFY(QFileInfo(autostart()).isSymLink());
        QVERIFY2(readAll(kept).contains("Exec=env VELMO_LOGIN_ITEM=1 \""), qPrintable(readAll(kept)));
        QVERIFY(model->loginOn());
    }

    // Turning off an entry that is already gone counts as done.
    void loginItemAlreadyMissing() {
        show();
        model->setLoginOn(false);
        QCOMPARE(model->loginDesc(), QString());
        QCOMPARE(f->sent, QStringList{"setting_changed setting=login_item value=off"});
    }

    // A file where the autostart folder should be: the entry cannot be written, the row
    // says where to fix it and offers the way there, and no event goes out.
    void loginItemBlockedByAFile() {
        const QString folder = QFileInfo(autostart()).absolutePath();
        QDir().mkpath(QFileInfo(folder).absolutePath());
        QFile block(folder);
        QVERIFY(block.open(QIODevice::WriteOnly));
        block.close();
        show();
        ScopedRecordingUrlOpener opener;
        view->click("loginToggle");
        QVERIFY(!view->find("loginToggle")->property("checked").toBool());
        QCOMPARE(model->loginDesc(), QString("시스템 설정의 로그인 항목에서 허용해 주세요."));
        QVERIFY(view->shows("loginSettingsButton"));
        QVERIFY(f->sent.isEmpty());
        view->click("loginSettingsButton");
        // The file in the folder's place is shown, never opened.
        QCOMPARE(opener->revealed, QStringList{folder});
        QVERIFY(opener->opened.isEmpty());
    }

    // An entry that cannot be removed: the removal's own text wins over the other failure.
    void loginItemThatWillNotGo() {
        QDir().mkpath(autostart() + "/inside");  // a folder in the entry's place
        show();
        QVERIFY(model->loginOn());
        ScopedRecordingUrlOpener opener;
        view->click("loginToggle");
        QVERIFY(view->find("loginToggle")->property("checked").toBool());
        QCOMPARE(model->loginDesc(), QString("끄지 못했어요. 시스템 설정의 로그인 항목에서 꺼 주세요."));
        QVERIFY(view->shows("loginSettingsButton"));
        QVERIFY(f->sent.isEmpty());
        view->click("loginSettingsButton");
        QCOMPARE(opener->opened, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(autostart()).absolutePath())});
        // Once the way is clear a later change succeeds and clears both failures.
        QDir(autostart()).removeRecursively();
        model->setLoginOn(true);
        QVERIFY(FileWriter::shared().flush(kPatienceMs));
        QCOMPARE(model->loginDesc(), QString());
        QVERIFY(model->loginOn());
    }

    // The entry waits for the disk's sync on the file writer's thread, never on the main
    // thread: the page goes on and the toggle shows the entry on meanwhile; the event goes
    // out, or the failure shows, once the disk has answered. Turned off meanwhile, the entry
    // on its way is taken back and never lands.
    void loginItemOnASlowDisk_data() {
        QTest::addColumn<QString>("then");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("desc");
        QTest::newRow("written") << "release" << true << QStringList{"setting_changed setting=login_item value=on"}
                                 << "";
        QTest::newRow("turned off while held")
            << "off" << false << QStringList{"setting_changed setting=login_item value=off"} << "";
        QTest::newRow("the disk loses it") << "fail" << false << QStringList{}
                                           << "시스템 설정의 로그인 항목에서 허용해 주세요.";
    }
    void loginItemOnASlowDisk() {
        QFETCH(QString, then);
        QFETCH(bool, on);
        QFETCH(QStringList, sent);
        QFETCH(QString, desc);
        HeldDisk disk(QFileInfo(autostart()).absolutePath());
        if (then == "fail")
            disk.fail(EIO);
        else
            disk.hold();
        show();
        view->click("loginToggle");
        if (then != "fail") {
            QCOMPARE(ticksWhileHeld(disk, 5), 5);
            QVERIFY(view->find("loginToggle")->property("checked").toBool());
            QCOMPARE(model->loginDesc(), QString());
            QVERIFY(f->sent.isEmpty());
        }
        if (then == "off")
            view->click("loginToggle");
        disk.release();
        QVERIFY(FileWriter::shared().flush(kPatienceMs));
        QCOMPARE(view->find("loginToggle")->property("checked").toBool(), on);
        QCOMPARE(QFileInfo::exists(autostart()), on);
        QCOMPARE(f->sent, sent);
        QCOMPARE(model->loginDesc(), desc);
        QCOMPARE(disk.onMainThread(), 0);
    }

    void loginDescription_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("turnOff");
        QTest::addColumn<QString>("desc");
        QTest::addColumn<bool>("help");
        const QString allow = "시스템 설정의 로그인 항목에서 허용해 주세요.";
        QTest::newRow("enabled") << 1 << false << false << "" << false;
        QTest::newRow("not registered") << 0 << false << false << "" << false;
        QTest::newRow("waiting for approval") << 2 << false << false << allow << true;
        QTest::newRow("failed registration") << 0 << true << false << allow << true;
        QTest::newRow("failed removal") << 1 << true << true << "끄지 못했어요. 시스템 설정의 로그인 항목에서 꺼 주세요." << true;
    }
    void loginDescription() {
        QFETCH(int, status);
        QFETCH(bool, failed);
        QFETCH(bool, turnOff);
        QFETCH(QString, desc);
        QFETCH(bool, help);
        const auto s = static_cast<LoginItem::Status>(status);
        QCOMPARE(GeneralPageModel::loginDescription(s, failed, turnOff), desc);
        QCOMPARE(GeneralPageModel::showsLoginHelp(s, failed), help);
    }

    void enabledByEntryText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("plain") << "[Desktop Entry]\nExec=velmo\n" << true;
        QTest::newRow("hidden") << "[Desktop Entry]\nHidden=true\n" << false;
        QTest::newRow("turned off") << "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n" << false;
        QTest::newRow("turned on") << "[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n" << true;
        QTest::newRow("hidden in another group") << "[Desktop Entry]\nExec=v\n[Desktop Action x]\nHidden=true\n" << true;
        QTest::newRow("empty") << "" << true;
    }
    void enabledByEntryText() {
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        QCOMPARE(AutostartLoginItem::enabledByText(text), enabled);
    }

    // The program's path is one quoted argument whatever it holds.
    void execArgument_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("argument");
        QTest::newRow("plain") << "/usr/bin/velmo" << "\"/usr/bin/velmo\"";
        QTest::newRow("space") << "/opt/my apps/velmo" << "\"/opt/my apps/velmo\"";
        QTest::newRow("dollar and quote") << "/a$b\"c" << "\"/a\\\\$b\\\\\"c\"";
        QTest::newRow("backslash") << "/a\\b" << "\"/a\\\\\\\\b\"";
        QTest::newRow("percent") << "/100%/velmo" << "\"/100%%/velmo\"";
    }
    void execArgument() {
        QFETCH(QString, program);
        QFETCH(QString, argument);
        QCOMPARE(AutostartLoginItem::execArgument(program), argument);
    }

    // The island's switch writes the preference, sends its event and has the shell apply
    // it; the position row shows only while a position is remembered.
    void islandAndMeetingPreferences() {
        show();
        QVERIFY(model->islandAlways());
        QVERIFY(!view->shows("anchorRow"));
        f->defaults->set("islandAnchor", "{100, 20}");
        QVERIFY(view->shows("anchorRow"));
        view->click("islandToggle");
        QCOMPARE(f->defaults->boolValue("islandAlways"), std::optional<bool>(false));
        QCOMPARE(f->islandApplied, 1);
        QVERIFY(!view->find("islandToggle")->property("checked").toBool());
        f->defaults->set("islandAlways", true);  // the status menu turns it back on
        QVERIFY(view->find("islandToggle")->property("checked").toBool());
        QCOMPARE(f->islandApplied, 1);

        view->click("openAfterToggle");
        QCOMPARE(f->defaults->boolValue("openAfterMeeting"), std::optional<bool>(false));
        QCOMPARE(f->sent, (QStringList{"setting_changed setting=island_always value=off",
                                       "setting_changed setting=open_after_meeting value=off"}));
    }

    void listenTo() {
        show();
        f->defaults->set("listenTo", "mic");
        QCOMPARE(model->listenLabel(), QString("회의 앱 소리 + 내 마이크"));
        model->setListenTo("mix");  // what is already shown
        QVERIFY(f->sent.isEmpty());
        model->setListenTo("system");
        QCOMPARE(model->listenLabel(), QString("회의 앱 소리만"));
        QCOMPARE(f->defaults->stringValue("listenTo"), std::optional<QString>("system"));
        model->setListenTo("system");
        QCOMPARE(f->sent, QStringList{"setting_changed setting=listen_to value=system"});
    }

    // Without an update feed there is no update section and no check link; the version
    // line and the other links stay.
    void updatesHiddenWithoutAFeed() {
        show();
        QVERIFY(!view->shows("updateSection"));
        QVERIFY(!view->shows("checkUpdatesLink"));
        QVERIFY(view->shows("reportLink"));
        QCOMPARE(view->text("versionText"), "버전 " + Endpoints::version() + " (1) · 베타");
        view->click("licensesLink");
        QCOMPARE(view->root()->property("licenses").toInt(), 1);
    }

    void versionLine_data() {
        QTest::addColumn<QJsonValue>("version");
        QTest::addColumn<QJsonValue>("build");
        QTest::addColumn<QString>("line");
        QTest::newRow("both") << QJsonValue("0.4.2") << QJsonValue("17") << "버전 0.4.2 (17) · 베타";
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QJsonValue(QJsonValue::Undefined)
                                 << "버전 0 (0) · 베타";
        QTest::newRow("not text") << QJsonValue(3) << QJsonValue(true) << "버전 0 (0) · 베타";
    }
    void versionLine() {
        QFETCH(QJsonValue, version);
        QFETCH(QJsonValue, build);
        QFETCH(QString, line);
        QCOMPARE(GeneralPageModel::versionLine(version, build), line);
    }

    // A report reveals the archive and says where it was saved; the shipped bundle names no
    // support address, so none is offered and the clipboard is left alone. A failure says
    // it in the warning colour, and a later success turns the note back.
    void report() {
        show();
        ScopedRecordingUrlOpener opener;
        ScopedRecordingClipboard clipboard;
        QCOMPARE(GeneralPageModel::supportAddress(), QString());
        QVERIFY(!view->shows("reportNote"));
        f->report = std::nullopt;
        view->click("reportLink");
        QCOMPARE(view->text("reportNote"), QString("로그를 압축하지 못했어요."));
        QCOMPARE(view->find("reportNote")->property("color").value<QColor>().name(QColor::HexArgb), Theme::warn().name(QColor::HexArgb));
        QVERIFY(opener->revealed.isEmpty());
        QVERIFY(clipboard->texts.isEmpty());

        f->report = "/tmp/reports/Velmo-logs-20260105-0900.zip";
        view->click("reportLink");
        QCOMPARE(opener->revealed, QStringList{"/tmp/reports/Velmo-logs-20260105-0900.zip"});
        QVERIFY(clipboard->texts.isEmpty());
        QCOMPARE(view->text("reportNote"),
                 QString("회의 대화와 답을 뺀 앱 기록을 압축해 /tmp/reports/Velmo-logs-20260105-0900.zip에 저장하고 "
                         "파일 관리자에서 보여 드렸어요."));
        QCOMPARE(view->find("reportNote")->property("color").value<QColor>().name(QColor::HexArgb), Theme::ink3().name(QColor::HexArgb));

        // No file manager showed it: the note gives the archive's path, to select and copy.
        opener->revealShown = false;
        f->report = QDir::homePath() + "/.local/state/velmo/reports/Velmo-logs-20260105-0901.zip";
        view->click("reportLink");
        QCOMPARE(view->text("reportNote"),
                 QString("회의 대화와 답을 뺀 앱 기록을 압축해 ~/.local/state/velmo/reports/Velmo-logs-20260105-0901.zip에 "
                         "저장했어요."));
        QCOMPARE(view->find("reportNote")->property("selectByMouse").toBool(), true);
    }

    // A packager who names a support address in the bundle information gets it offered:
    // copied, and named in the note.
    void reportWithASupportAddress() {
        QTemporaryDir dir;
        QFile info(dir.filePath("info.json"));
        QVERIFY(info.open(QIODevice::WriteOnly));
        info.write(R"({"support":"help@example.org"})");
        info.close();
        const QByteArray before = qgetenv("VELMO_BUNDLE_INFO");
        qputenv("VELMO_BUNDLE_INFO", info.fileName().toUtf8());
        Endpoints::reload();
        const auto restore = qScopeGuard([&] {
            if (before.isEmpty())
                qunsetenv("VELMO_BUNDLE_INFO");
            else
                qputenv("VELMO_BUNDLE_INFO", before);
            Endpoints::reload();
        });
        show();
        ScopedRecordingUrlOpener opener;
        ScopedRecordingClipboard clipboard;
        f->report = "/tmp/reports/Velmo-logs-20260105-0900.zip";
        view->click("reportLink");
        QCOMPARE(clipboard->texts, QStringList{"help@example.org"});
        QCOMPARE(view->text("reportNote"),
                 QString("회의 대화와 답을 뺀 앱 기록을 압축해 파일 관리자에서 보여 드렸어요. "
                         "help@example.org로 보내 주세요. 주소는 복사해 뒀어요."));
        opener->revealShown = false;
        f->report = QDir::homePath() + "/.local/state/velmo/reports/Velmo-logs-20260105-0901.zip";
        view->click("reportLink");
        QCOMPARE(view->text("reportNote"),
                 QString("회의 대화와 답을 뺀 앱 기록을 압축해 ~/.local/state/velmo/reports/Velmo-logs-20260105-0901.zip에 "
                         "저장했어요. help@example.org로 보내 주세요. 주소는 복사해 뒀어요."));
    }
};

VELMO_TEST_CLASS(GeneralPageTest)
#include "GeneralPageTest.moc"
