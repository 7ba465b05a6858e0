// The footer's model: which rows show for the account, the update and the tasks, what its
// actions write into the selection, the popover closing before a fix, and the release
// notes opened only as a web address.
#include <QTest>

#include "account/VelmoAccount.h"
#include "mainwindow/SidebarFooterModel.h"
#include "onboarding/LeftoverList.h"
#include "platform/UrlOpener.h"
#include "support/ConnectorViewsFixture.h"
#include "support/TestMain.h"

using namespace velmo;
using K = OnboardingLeftover::Kind;

namespace {

// The model is built with pointers to the selection and the account, so both are declared above
// it: members are built in order and destroyed in reverse, and the model goes first.
struct FooterSetup {
    // A build with an account server (never asked here), unless told otherwise.
    explicit FooterSetup(bool accountServer = true) {
        // The model already exists when this runs, since members are built before the
        // constructor's body. The rows expected below therefore depend on the model reading the
        // server when asked, not keeping a copy from its construction.
        if (accountServer)
            account.server = AccountServer(QUrl(QStringLiteral("https://account.example")));
    }
    MainSelection selection;
    VelmoAccount account{false};  // signed out, touching no stored session
    SidebarFooterModel model{&selection, &account};
};

}  // namespace

// Slots that need the model build their own FooterSetup, so no selection, task or update state
// carries over from one slot or data row to the next.
class SidebarFooterModelTest : public QObject {
    Q_OBJECT
private slots:
    void fixClosesThePopoverBeforeItRuns() {
        FooterSetup s;
        s.model.setLeftovers({OnboardingLeftover::of(K::mic), OnboardingLeftover::of(K::callAudio)});
        QList<std::pair<OnboardingLeftover, bool>> fixed;
        QList<OnboardingLeftover> hidden;
        // Reading showLeftovers() inside the callback is what proves the order: after fixLeftover
        // returns, the popover would look closed whether it closed before or after the fix ran.
        s.model.fix = [&](const OnboardingLeftover& l) { fixed.append({l, s.model.showLeftovers()}); };
        s.model.dismiss = [&](const OnboardingLeftover& l) { hidden.append(l); };

        s.model.setShowLeftovers(true);
        // Dismissing only calls the callback. The model's list still holds both cards afterwards,
        // which is why index 1 below is still callAudio and not past the end.
        s.model.dismissLeftover(0);
        QCOMPARE(hidden, QList<OnboardingLeftover>{OnboardingLeftover::of(K::mic)});
        QVERIFY(s.model.showLeftovers());  // hiding leaves the popover open

        s.model.fixLeftover(1);
        QCOMPARE(fixed.size(), 1);
        QCOMPARE(fixed[0].first, OnboardingLeftover::of(K::callAudio));
        QCOMPARE(fixed[0].second, false);

        s.model.fixLeftover(2);  // no such card
        s.model.dismissLeftover(-1);
        // With two cards the valid indexes are 0 and 1. Both 2 (one past the end) and -1 are
        // ignored, so each list keeps the single entry from the valid call above.
        QCOMPARE(fixed.size(), 1);
        QCOMPARE(hidden.size(), 1);
    }

    void noTasksNoRowAndNoPopover() {
        FooterSetup s;
        s.model.setLeftovers({OnboardingLeftover::of(K::mic)});
        QVERIFY(s.model.rowNames().contains("leftovers"));
        QCOMPARE(s.model.leftoversLabel(), QStringLiteral("남은 일 1개"));
        s.model.setShowLeftovers(true);
        // The list is emptied while the popover is open. The model has to close it by itself, or
        // it would stay open with no row left to belong to.
        s.model.setLeftovers({});
        QVERIFY(!s.model.rowNames().contains("leftovers"));
        QVERIFY(!s.model.showLeftovers());
    }

    // A build without an account server shows neither the account row nor the sign-in card.
    void noAccountServerNoAccountRows() {
        // With false the account keeps the server it was built with, none being set here. Adding a
        // task then brings up its row alone, so the task row does not depend on an account server.
        FooterSetup s(false);
        QCOMPARE(s.model.rowNames(), QStringList{});
        s.model.setLeftovers({OnboardingLeftover::of(K::mic)});
        QCOMPARE(s.model.rowNames(), QStringList{"leftovers"});
    }

    // The account is signed out, hence the sign-in row and not the account row. The actions return
    // nothing to check: their effect is read back from the selection the model was given.
    void accountRowsAndActions() {
        FooterSetup s;
        QCOMPARE(s.model.rowNames(), QStringList{"signIn"});
        s.model.setCompact(true);
        QCOMPARE(s.model.rowNames(), QStringList{});  // no sign-in card in the compact list

        // Compact is still on and the card is hidden, yet the action still writes its value: the
        // actions do not depend on which rows show. The second settings call replaces the pane set
        // by the first.
        s.model.signIn();
        QCOMPARE(s.selection.signIn(), std::optional<QString>("card"));
        s.model.openAccountSettings();
        QCOMPARE(s.selection.settings(), std::optional(SettingsPane::account));
        s.model.openConnections();
        QCOMPARE(s.selection.settings(), std::optional(SettingsPane::connections));
    }

    // The row shows only with both a known state and a version: "none" with 1.3 and "ready" with
    // an empty version are both hidden. Line and button follow the state alone, so any state here
    // but "ready" gives the download words, even while the row is hidden.
    void updateRow_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("button");
        QTest::newRow("available") << "available" << "1.2" << true << "내려받는 페이지를 열어요" << "받기";
        QTest::newRow("ready") << "ready" << "1.3" << true << "다시 시작하면 바뀌어요" << "다시 시작";
        QTest::newRow("none") << "none" << "1.3" << false << "내려받는 페이지를 열어요" << "받기";
        QTest::newRow("no version") << "ready" << "" << false << "다시 시작하면 바뀌어요" << "다시 시작";
    }
    void updateRow() {
        QFETCH(QString, state);
        QFETCH(QString, version);
        QFETCH(bool, shown);
        QFETCH(QString, line);
        QFETCH(QString, button);
        FooterSetup s;
        s.model.setUpdateState(state);
        s.model.setUpdateVersion(version);
        QCOMPARE(s.model.rowNames().contains("update"), shown);
        QCOMPARE(s.model.updateLine(), line);
        QCOMPARE(s.model.updateButton(), button);
        // With the empty version the title is the bare prefix with its trailing space, which is
        // acceptable only because that row is not shown.
        QCOMPARE(s.model.updateTitle(), "새 버전 " + version);
    }

    // The Korean particle follows how the last digit is read aloud: 2 is "이", ending in a vowel,
    // and takes 로; 3 is "삼", ending in a consonant, and takes 으로.
    void updateHelpParticle() {
        FooterSetup s;
        s.model.setUpdateState(QStringLiteral("ready"));
        s.model.setUpdateVersion(QStringLiteral("1.2"));
        QCOMPARE(s.model.updateHelp(), QStringLiteral("Velmo를 다시 시작해서 1.2로 바꿔요. 회의 기록과 연결은 그대로예요."));
        s.model.setUpdateVersion(QStringLiteral("1.3"));
        QCOMPARE(s.model.updateHelp(), QStringLiteral("Velmo를 다시 시작해서 1.3으로 바꿔요. 회의 기록과 연결은 그대로예요."));
        // Found, not downloaded: the button opens the download page, and the help says so.
        s.model.setUpdateState(QStringLiteral("available"));
        QCOMPARE(s.model.updateHelp(),
                 QStringLiteral("1.3 버전을 내려받는 페이지를 브라우저에서 열어요. 설치한 뒤 Velmo를 다시 시작하면 바뀌어요."));
    }

    // The scheme decides: http and https open, the rest do not, and an empty address counts as not
    // opened. The first row carries a query to show that the address is passed on whole.
    void notesOpenOnlyAsAWebAddress_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://velmo.ai/notes/1.3?since=1.2" << true;
        QTest::newRow("http") << "http://velmo.ai/notes" << true;
        QTest::newRow("a script") << "javascript:alert(1)" << false;
        QTest::newRow("a local file") << "file:///etc/passwd" << false;
        QTest::newRow("another program's scheme") << "velmo://auth?code=1" << false;
        QTest::newRow("none") << "" << false;
    }
    void notesOpenOnlyAsAWebAddress() {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        // The recorder stands in for the real opener while it is in scope, so no browser starts.
        // It has to exist before openNotes() is called.
        ScopedRecordingUrlOpener opener;
        FooterSetup s;
        s.model.setNotesURL(QUrl(address));
        QCOMPARE(s.model.openNotes(), opened);
        QCOMPARE(opener->opened, opened ? QList<QUrl>{QUrl(address)} : QList<QUrl>{});
    }

    void followsTheKeeper() {
        // The engine is declared before the setup so that it is destroyed after it: the model
        // holds a pointer to the engine's keeper.
        test::ConnectorViewsFixture engine;
        QVERIFY(engine.engineReady());
        engine.saveNotion();
        FooterSetup s;
        s.model.setKeeper(engine.keeper());
        int changes = 0;
        connect(&s.model, &SidebarFooterModel::changed, [&] { ++changes; });

        engine.applyIndex(R"({"chunks":1,"repo":"acme/app","refresh":{"state":"running","step":"repo","progress":{"done":42,"total":100}}})");
        // Only that a change was signalled matters. One index update may signal more than once, so
        // no exact count is asked for.
        QVERIFY(changes > 0);
        QCOMPARE(s.model.rowNames(), (QStringList{"sync", "signIn"}));
        QCOMPARE(s.model.syncTitle(), QStringLiteral("처음 동기화 중"));  // the index was never built
        QVERIFY(!s.model.syncRows().isEmpty());
        QVERIFY(s.model.syncFraction() >= 0 && s.model.syncFraction() <= 1);
        // The percent text is empty exactly when the keeper has no fraction. The check accepts
        // either case but not a disagreement between the two.
        QCOMPARE(s.model.syncPercent().isEmpty(), !engine.keeper()->syncFraction().has_value());

        // A refused GitHub key with no sync running: the GitHub row in its place.
        engine.applyIndex(R"({"chunks":1,"repo":"acme/app","refresh":{"state":"failed","errorKind":"key"}})");
        QCOMPARE(s.model.rowNames(), (QStringList{"github", "signIn"}));
        // Once the sync has stopped, the percent and the fraction fall back to empty and 0, so
        // nothing of the earlier running state stays behind.
        QCOMPARE(s.model.syncPercent(), QString());
        QCOMPARE(s.model.syncFraction(), 0.0);
    }

    // An empty voice() map is how the model says there is no voice download, and retrying in that
    // state must not make a row appear.
    void voiceRowWithoutDownload() {
        FooterSetup s;
        QVERIFY(s.model.voice().isEmpty());
        s.model.retryVoice();  // nothing to retry, nothing happens
        QVERIFY(!s.model.rowNames().contains("voice"));
    }

    void cards() {
        // A card's index is its position in the list passed in, the same kind of position that
        // fixLeftover and dismissLeftover take.
        const QVariantList cards = LeftoverList::cards(
            {OnboardingLeftover::notify({"slack", "drive", "jira"}), OnboardingLeftover::of(K::connectMic),
             OnboardingLeftover::of(K::signIn)});
        QCOMPARE(cards.size(), 3);
        const QVariantMap notify = cards[0].toMap();
        // Known service ids become display names; an id without one, such as jira, is shown as
        // given.
        QCOMPARE(notify.value("title").toString(), QStringLiteral("슬랙, Google Drive, jira"));
        QCOMPARE(notify.value("symbol").toString(), QStringLiteral("bell"));
        // A task with nothing to press has an empty string here, where LeftoverList::words gives
        // no value at all.
        QCOMPARE(notify.value("fix").toString(), QString());
        QCOMPARE(notify.value("id").toString(), QStringLiteral("notify"));
        QCOMPARE(cards[1].toMap().value("fix").toString(), QString());
        QCOMPARE(cards[1].toMap().value("hideLabel").toString(), QStringLiteral("마이크 연결 숨기기"));
        QCOMPARE(cards[2].toMap().value("fix").toString(), QStringLiteral("로그인"));
        QCOMPARE(cards[2].toMap().value("index").toInt(), 2);
    }
};

VELMO_TEST_CLASS(SidebarFooterModelTest)
#include "SidebarFooterModelTest.moc"
