// The developer pane's model: its tables (key titles and states, numbers, the restart
// message), the configuration it shows once the engine answers, the thresholds, the
// GitHub login choice that pushes the credentials once per change, the folder chooser
// and the Slack token.
// ctest-labels: engine-process
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>

#include "platform/FileWriter.h"
#include "settings/DeveloperModel.h"
#include "settings/FolderChooser.h"
#include "support/EngineConfigJson.h"
#include "support/HeldDisk.h"
#include "support/LogWatch.h"
#include "support/SettingsFixture.h"
#include "support/TestMain.h"

using namespace velmo;
using velmo::test::drainEvents;
using velmo::test::HeldDisk;
using velmo::test::kPatienceMs;
using velmo::test::LogWatch;
using velmo::test::ticksWhileHeld;
using velmo::test::SettingsFixture;
using velmo::test::waitUntil;
using Reply = velmo::test::FakeHttpServer::Reply;

// Drives DeveloperModel directly, without loading a page, and checks both the texts it returns and
// what it leaves behind: stored preferences, requests to the fake engine, restarts and files. The
// tests that need an engine or preferences build their own SettingsFixture and call setDefaults
// before setContext, since the context is what lets the model ask the engine. The Slack tests need
// only a temporary folder, but they go through the process-wide FileWriter, so they flush it
// before reading a result. Engine answers arrive through the event loop, hence the waitUntil and
// drainEvents calls between a change and its check.
class DeveloperTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after each test, also after a failed one. The chooser installed in
    // foldersThroughTheChooser holds a reference to a local list, so it must not stay installed
    // once that test has returned.
    void cleanup() { FolderChooser::install({}); }

    // Known key names match in any letter case and unknown ones come back as typed, while states
    // match exactly: "OK" is not "ok" and passes through unchanged. Numbers keep at least one
    // decimal, so 1 gives "1.0", and otherwise enough digits to give back the same double, as the
    // sum 0.1 + 0.2 shows.
    void tables() {
        QCOMPARE(DeveloperModel::keyTitle("OpenRouter"), QStringLiteral("OpenRouter"));
        QCOMPARE(DeveloperModel::keyTitle("OPENROUTER"), QStringLiteral("OpenRouter"));
        QCOMPARE(DeveloperModel::keyTitle("brivana"), QStringLiteral("Brivana"));
        QCOMPARE(DeveloperModel::keyTitle("slack"), QStringLiteral("Slack"));
        QCOMPARE(DeveloperModel::keyTitle("deepgram"), QStringLiteral("deepgram"));
        QCOMPARE(DeveloperModel::keyState("ok"), QStringLiteral("있음"));
        QCOMPARE(DeveloperModel::keyState("missing"), QStringLiteral("없음"));
        QCOMPARE(DeveloperModel::keyState("refused"), QStringLiteral("거절됨"));
        QCOMPARE(DeveloperModel::keyState("credit"), QStringLiteral("잔액 부족"));
        QCOMPARE(DeveloperModel::keyState("OK"), QStringLiteral("OK"));
        QCOMPARE(DeveloperModel::keyState("expired"), QStringLiteral("expired"));
        QCOMPARE(DeveloperModel::number(1), QStringLiteral("1.0"));
        QCOMPARE(DeveloperModel::number(0), QStringLiteral("0.0"));
        QCOMPARE(DeveloperModel::number(0.35), QStringLiteral("0.35"));
        QCOMPARE(DeveloperModel::number(0.1 + 0.2), QStringLiteral("0.30000000000000004"));
        const QString blocker = QStringLiteral("회의가 끝난 뒤에 다시 띄울 수 있어요.");
        // The blocker's own text wins even when the thresholds are invalid too. No message at all
        // (nullopt) is what stands for "may restart".
        QCOMPARE(DeveloperModel::restartMessage(blocker, false), blocker);
        QCOMPARE(DeveloperModel::restartMessage(std::nullopt, false), QStringLiteral("기준값을 고쳐 주세요."));
        QCOMPARE(DeveloperModel::restartMessage(std::nullopt, true), std::nullopt);
    }

    void configurationAndThresholds() {
        SettingsFixture f;
        // The reply has to be in place before setContext, which sets off the request for it.
        f.engine().on("GET", "/config", Reply{200, velmo::test::engineConfig("refused", false)});
        DeveloperModel m;
        m.setDefaults(f.defaults.get());
        QCOMPARE(m.modelsDesc(), QStringLiteral("검색 엔진이 준비되면 보여요"));
        m.setContext(f.context.get());
        QVERIFY(waitUntil([&] { return m.hasConfig(); }));
        QCOMPARE(m.modelsDesc(), QString());
        QCOMPARE(m.sttNow(), QStringLiteral("지금: whisper-1"));
        QCOMPARE(m.ostrelNow(), QStringLiteral("키 파일이 없어서 쓰지 않아요"));
        QCOMPARE(m.ostrelPrompt(), QString());
        QCOMPARE(m.gateDesc(), QStringLiteral("지금: 0.35"));
        QCOMPARE(m.showDesc(), QStringLiteral("지금: 1.0"));
        QCOMPARE(m.showPrompt(), QStringLiteral("0.6"));
        const QVariantList keys = m.keys();
        QCOMPARE(keys.size(), 2);
        QCOMPARE(keys[0].toMap().value("title").toString(), QStringLiteral("OpenRouter"));
        QCOMPARE(keys[0].toMap().value("state").toString(), QStringLiteral("거절됨"));
        QCOMPARE(keys[0].toMap().value("ok").toBool(), false);
        QCOMPARE(keys[1].toMap().value("state").toString(), QStringLiteral("expired"));

        // A name of blanks only counts as no override, so the note about the evaluation numbers
        // stays away until a real name is set.
        m.setSttModel("  ");
        QCOMPARE(m.modelsDesc(), QString());
        m.setAnswerModel("gpt-x");
        QCOMPARE(m.modelsDesc(), QStringLiteral("평가 숫자는 기본 조합 기준이에요."));
        QCOMPARE(f.defaults->stringValue("dev.answerModel"), std::optional<QString>("gpt-x"));

        QCOMPARE(m.restartMessage(), std::nullopt);
        // A decimal comma is accepted as well as a point.
        m.setGate("0,5");
        QVERIFY(m.gateValid());
        // One bad threshold is enough to block: gate is still valid here, yet restart() itself
        // refuses and the fixture's count stays 0.
        m.setShow("abc");
        QVERIFY(!m.showValid());
        QCOMPARE(m.showDesc(), QStringLiteral("0과 1 사이 숫자를 넣어 주세요"));
        QCOMPARE(m.restartMessage(), QStringLiteral("기준값을 고쳐 주세요."));
        m.restart();
        QCOMPARE(f.restarts, 0);
        // An empty field is valid, so clearing the bad text lifts the block and the next restart()
        // goes through.
        m.setShow("");
        QCOMPARE(m.restartMessage(), std::nullopt);
        m.restart();
        QCOMPARE(f.restarts, 1);

        // A starting engine blocks the restart and forgets the configuration.
        f.keeper()->engine()->restart();
        // Checked with no event loop turn in between, so the message has to follow the engine's
        // state at once.
        QCOMPARE(m.restartMessage(), QStringLiteral("검색 엔진이 뜨는 중이에요."));
        // The engine may be ready again before the wait looks, with a configuration already back,
        // so either outcome ends it.
        QVERIFY(waitUntil([&] { return !m.hasConfig() || f.keeper()->engine()->isReady(); }));
    }

    void githubLoginPushesOncePerChange() {
        SettingsFixture f;
        DeveloperModel m;
        m.setDefaults(f.defaults.get());
        m.setContext(f.context.get());
        // Lets requests caused by setContext go out before the baseline is taken; the checks below
        // count from that baseline, not from zero.
        drainEvents();
        const auto pushes = [&] { return f.requests("POST", "/github/credentials").size(); };
        const size_t before = pushes();
        QCOMPARE(m.githubLoginLabel(), QStringLiteral("gh 로그인"));
        m.setGithubLogin("gh");  // already the value: nothing stored, nothing sent
        QVERIFY(!f.defaults->contains("dev.githubLogin"));
        m.setGithubLogin("velmo");
        QCOMPARE(m.githubLoginLabel(), QStringLiteral("Velmo 연결"));
        QVERIFY(waitUntil([&] { return pushes() == before + 1; }));
        m.setGithubLogin("gh");
        QVERIFY(waitUntil([&] { return pushes() == before + 2; }));
        // waitUntil stops as soon as the count fits, so it can't notice one push too many.
        // Draining further gives a late duplicate time to show up.
        drainEvents(20);
        QCOMPARE(pushes(), before + 2);
        // Going back to the default choice stores it explicitly, unlike setting it when nothing
        // had changed.
        QCOMPARE(f.defaults->stringValue("dev.githubLogin"), std::optional<QString>("gh"));
    }

    void foldersThroughTheChooser() {
        SettingsFixture f;
        DeveloperModel m;
        m.setDefaults(f.defaults.get());
        m.setContext(f.context.get());
        QCOMPARE(m.checkoutText(), QStringLiteral("고르지 않았어요. 카드는 GitHub에서 열려요."));
        // An empty result stands for a cancelled dialog and must leave the preference unset.
        FolderChooser::install([](const QString&, const QString&) { return std::optional<QString>(); });
        m.pickEngineRoot();
        QVERIFY(!f.defaults->contains("engineRoot"));
        // Each dialog's title names what is chosen.
        QStringList titles;
        // Both dialogs get the same folder, so only the titles tell which one was opened.
        FolderChooser::install([&titles](const QString& title, const QString&) {
            titles.append(title);
            return std::optional<QString>("/srv/velmo-root");
        });
        m.pickEngineRoot();
        m.pickCheckout();
        QCOMPARE(titles, (QStringList{QStringLiteral("엔진 폴더 고르기"), QStringLiteral("내 체크아웃 폴더 고르기")}));
        QCOMPARE(f.defaults->stringValue("engineRoot"), std::optional<QString>("/srv/velmo-root"));
        QCOMPARE(f.defaults->stringValue("morlundRoot"), std::optional<QString>("/srv/velmo-root"));
        QCOMPARE(m.engineRootText(), QStringLiteral("/srv/velmo-root"));
        QCOMPARE(m.checkoutText(), QStringLiteral("/srv/velmo-root"));
        QCOMPARE(m.symbolsMissing(), QStringLiteral("0개"));
    }

    void slackToken() {
        QTemporaryDir dir;
        DeveloperModel m;
        // Points the model into the temporary folder, where .config/slack doesn't exist yet, so
        // saving also has to create the folders.
        m.setSlackPath(dir.filePath(".config/slack/config.json"));
        m.setSlackToken(" \n ");
        QVERIFY(!m.canSaveToken());
        // saveToken checks for a blank token itself and doesn't rely on the caller having asked
        // canSaveToken.
        m.saveToken();
        QVERIFY(!QFileInfo::exists(dir.filePath(".config/slack/config.json")));
        m.setSlackToken(" xoxb-1 ");
        m.saveToken();
        QVERIFY(FileWriter::shared().flush(kPatienceMs));
        // A successful save empties the field; the failed one below keeps the typed token so that
        // it can be tried again.
        QCOMPARE(m.slackToken(), QString());
        QCOMPARE(m.slackNoteText(), QStringLiteral("저장했어요. --slack으로 다시 만든 검색 데이터부터 써요."));

        DeveloperModel broken;
        // mkpath makes config.json itself a folder, so no file can be written under that name.
        QDir().mkpath(dir.filePath("blocked/config.json"));
        broken.setSlackPath(dir.filePath("blocked/config.json"));
        broken.setSlackToken("xoxb-2");
        broken.saveToken();
        QVERIFY(FileWriter::shared().flush(kPatienceMs));
        QCOMPARE(broken.slackToken(), QStringLiteral("xoxb-2"));
        QCOMPARE(broken.slackNoteText(), QStringLiteral("저장하지 못했어요."));
    }

    // The token waits for the disk's sync on the file writer's thread, never on the main
    // thread: the pane goes on, the typed token stays and the note says nothing new until
    // the disk has answered; then it says how it went. The file is the user's alone, and
    // the token is never logged.
    void slackTokenOnASlowDisk_data() {
        QTest::addColumn<bool>("lost");
        QTest::newRow("written") << false;
        QTest::newRow("the disk loses it") << true;
    }
    void slackTokenOnASlowDisk() {
        QFETCH(bool, lost);
        QTemporaryDir dir;
        const QString file = dir.filePath(".config/slack/config.json");
        HeldDisk disk(dir.path());
        if (lost)
            disk.fail(EIO);
        else
            disk.hold();
        // Watching starts before the model exists, so lines logged while the token is set are
        // caught too.
        LogWatch log;
        DeveloperModel m;
        m.setSlackPath(file);
        const QString before = m.slackNoteText();
        m.setSlackToken("xoxb-secret-9");
        m.saveToken();
        // Only the held disk has a dependable "meanwhile"; the failing one may answer at any
        // moment.
        if (!lost) {
            QCOMPARE(ticksWhileHeld(disk, 5), 5);
            QCOMPARE(m.slackNoteText(), before);
            QCOMPARE(m.slackToken(), QStringLiteral("xoxb-secret-9"));
            // The file must not appear under its final name before the sync has answered.
            QVERIFY(!QFileInfo::exists(file));
        }
        // Release comes before flush, because flush waits for the very write the disk is holding
        // back.
        disk.release();
        QVERIFY(FileWriter::shared().flush(kPatienceMs));
        QCOMPARE(m.slackNoteText(), lost ? QStringLiteral("저장하지 못했어요.")
                                         : QStringLiteral("저장했어요. --slack으로 다시 만든 검색 데이터부터 써요."));
        QCOMPARE(m.slackToken(), lost ? QStringLiteral("xoxb-secret-9") : QString());
        QCOMPARE(QFileInfo::exists(file), !lost);
        // Qt reports the owner's bits a second time as User bits when the owner is the current
        // user, so mode 0600 reads as these four flags. The comparison is exact: a group or other
        // bit would fail it.
        if (!lost)
            QCOMPARE(QFile::permissions(file), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                                   QFileDevice::WriteUser);
        // Hidden files are listed too, so a temporary file left beside the target shows up. After
        // a lost write the folder must hold no file at all.
        QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 lost ? QStringList{} : QStringList{"config.json"});
        QCOMPARE(disk.onMainThread(), 0);
        // Searches for a piece of the token, "secret" from "xoxb-secret-9", so a shortened or
        // partly masked token in the log is found as well.
        for (const QString& line : log.lines())
            QVERIFY2(!line.contains("secret"), qPrintable(line));
    }
};

// The class with Q_OBJECT is defined in a .cpp, so the moc output has to be included below it.
VELMO_TEST_CLASS(DeveloperTest)
#include "DeveloperTest.moc"
