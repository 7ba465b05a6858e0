// ctest-labels: notion-keychain, linear-keychain, gdrive-keychain
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include "account/VelmoAccount.h"
#include "analytics/Analytics.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/OnboardingStore.h"
#include "platform/UserDefaults.h"
#include "support/ConnectorViewsFixture.h"
#include "support/EngineConfigJson.h"
#include "support/MeetingFixture.h"
#include "support/TestMain.h"

using namespace velmo;
using S = OnboardingStep;

namespace {

// Reduces an event to a short line that the tests compare as a list. Each as<> gives a pointer,
// null when the event is of another kind, so the branches are tried in turn. An event of no
// onboarding kind becomes "other" instead of being dropped, so an unexpected one still breaks a
// comparison.
QString describe(const AnalyticsEvent& e) {
    if (const auto* c = e.as<AnalyticsEvent::OnboardingStepCompleted>())
        return QStringLiteral("completed %1%2").arg(rawValue(c->step), c->skipped ? QStringLiteral(" skipped") : QString());
    if (const auto* f = e.as<AnalyticsEvent::OnboardingFinished>())
        return QStringLiteral("finished %1 %2").arg(f->skippedCount).arg(f->practiced ? "practiced" : "unpracticed");
    if (e.as<AnalyticsEvent::OnboardingRestarted>())
        return QStringLiteral("restarted");
    return QStringLiteral("other");
}

}  // namespace

// Runs the onboarding model against temporary settings, a captured analytics sink and, where
// needed, a fake engine. Qt calls init and cleanup around each test and each data row, so no saved
// progress or event carries over. The model's state is checked from three sides: its own getters,
// the stored JSON and the recorded events.
class OnboardingModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Keeps its file inside dir_, so it has to go before the directory does.
    std::unique_ptr<UserDefaults> defaults_;
    // Holds a plain pointer to defaults_ and is installed as the shared account, so it must be
    // uninstalled and destroyed before them.
    std::unique_ptr<VelmoAccount> account_;
    // Events since init or the last clear, in the order they were sent.
    QStringList events_;

    // Models made here share defaults_, so a second one in the same test starts from what the
    // first saved, as after a relaunch. A null keeper means no engine reports; the arguments begin
    // with the program name, and switches follow it.
    std::unique_ptr<OnboardingModel> makeModel(IndexKeeper* keeper = nullptr, QStringList arguments = {"velmo"}) {
        OnboardingModel::Services services;
        services.arguments = std::move(arguments);
        return std::make_unique<OnboardingModel>(keeper, services, defaults_.get());
    }
    // Reads the saved progress as raw JSON, past the model and its parser. It gives an empty
    // object when nothing was saved.
    QJsonObject stored() const { return defaults_->value(OnboardingStore::key).toObject(); }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        defaults_ = std::make_unique<UserDefaults>(dir_->filePath("defaults.json"));
        account_ = std::make_unique<VelmoAccount>(false, defaults_.get());
        // Done before a test creates its model, so that the model finds this account and not one
        // left over from elsewhere.
        VelmoAccount::useShared(account_.get());
        events_.clear();
        Analytics::sink = [this](const AnalyticsEvent& e) { events_.append(describe(e)); };
    }
    void cleanup() {
        // Undoes init in reverse. The sink goes first because it captures this test object, and
        // the shared pointer is cleared before the account it points to is destroyed.
        Analytics::sink = nullptr;
        VelmoAccount::useShared(nullptr);
        account_.reset();
        defaults_.reset();
        dir_.reset();
    }

    // Welcome to done once, a restart, then the same walk again reports nothing more.
    void walkReportsEachStepUntilCompletedOnce() {
        auto model = makeModel();
        QCOMPARE(model->current(), S::welcome);
        QVERIFY(!defaults_->contains(OnboardingStore::key));  // loading does not save
        model->forward(false);
        QCOMPARE(model->current(), S::account);
        // The event names the step being left, not the one arrived at.
        QCOMPARE(events_, QStringList{"completed welcome"});
        model->forward(false);
        QCOMPARE(model->current(), S::sources);
        // Moves on like forward but records the step as skipped, which later shows up as
        // "completed sources skipped" and as the 1 in "finished 1 unpracticed".
        model->later();
        QCOMPARE(model->current(), S::listen);
        QCOMPARE(model->progress().skipped, std::set<S>{S::sources});
        model->forward(false);  // no practice possible: straight to done
        QCOMPARE(model->current(), S::done);
        QCOMPARE(events_, (QStringList{"completed welcome", "completed account", "completed sources skipped",
                                       "completed listen", "finished 1 unpracticed"}));
        // Set once the finish has been reported and saved with the progress; it keeps the second
        // walk below silent.
        QCOMPARE(model->progress().counted, std::optional<bool>(true));
        // 5 is the raw number of done, although done comes last and account has 6.
        QCOMPARE(stored().value("step").toInt(), 5);
        QCOMPARE(stored().value("finished").toBool(), true);
        QCOMPARE(stored().value("counted").toBool(), true);

        events_.clear();
        model->toggleNotify("figma");
        // Only the kind "notify" is stored, not the name figma, so the dismissal also covers names
        // added later.
        model->dismiss(OnboardingLeftover::notify({"figma"}));
        QCOMPARE(stored().value("dismissed").toArray(), QJsonArray{"notify"});
        model->restart();
        QCOMPARE(events_, QStringList{"restarted"});
        QCOMPARE(model->current(), S::welcome);
        // A restart brings dismissed tasks back by removing the key altogether, while the wishes
        // and the skipped steps survive it.
        QVERIFY(!stored().contains("dismissed"));
        QCOMPARE(model->progress().notify, QSet<QString>{"figma"});
        QCOMPARE(model->progress().skipped, std::set<S>{S::sources});
        // Four moves cover welcome, account, sources and listen; ask and meeting stay hidden
        // because no practice is possible.
        for (int i = 0; i < 4; ++i)
            model->forward(false);
        QCOMPARE(model->current(), S::done);
        // counted outlived the restart, so neither the steps nor the finish are reported a second
        // time.
        QCOMPARE(events_, QStringList{"restarted"});

        // Going back from done clears finished; a new model resumes there.
        model->go(S::listen);
        // Were finished still true, the new model below would resume at done whatever step was
        // saved.
        QVERIFY(!model->progress().finished);
        QCOMPARE(makeModel()->current(), S::listen);
    }

    void unreadableProgressStartsOverAndIsReplaced() {
        // Unreadable on two counts: 7 is no step, and the other required keys are missing.
        defaults_->set(OnboardingStore::key, QJsonObject{{"step", 7}});
        auto model = makeModel();
        QCOMPARE(model->progress(), OnboardingProgress{});
        model->forward(false);
        // The first move writes a complete progress over the bad one: account is 6, and skipped is
        // present though empty.
        QCOMPARE(stored().value("step").toInt(), 6);
        QCOMPARE(stored().value("skipped").toArray(), QJsonArray{});
    }

    void connectedSourceFollowsTheEngineReports() {
        test::ConnectorViewsFixture fx;
        auto model = makeModel(fx.keeper());
        // Shares the keeper and the settings with the other model, so the --no-source argument
        // alone accounts for the different answer.
        auto noSource = makeModel(fx.keeper(), {"velmo", "--no-source"});
        int changes = 0;
        connect(model.get(), &OnboardingModel::factsChanged, this, [&] { ++changes; });
        QVERIFY(!model->connectedSource());

        fx.applyIndex(R"({"chunks":3,"refresh":{"state":"idle"},"repo":"acme/api","connected":true})");
        QVERIFY(model->connectedSource());
        QVERIFY(model->facts().practicePossible);
        // The argument hides a source that the engine does report.
        QVERIFY(!noSource->connectedSource());
        // Asks only that the change was signalled, not how often.
        QVERIFY(changes > 0);

        // Notion saved but not yet reported, then reported with no pages.
        fx.applyIndex(R"({"chunks":0,"refresh":{"state":"idle"},"connected":false})");
        fx.saveNotion();
        // Saving the connection is enough for this fact, but connectedSource waits for the engine
        // to report on the content.
        QVERIFY(model->facts().notionConnected);
        QVERIFY(!model->connectedSource());
        // Connected without a page count is still not a source: the engine has not yet said what
        // it holds.
        fx.applyIndex(R"({"chunks":0,"refresh":{"state":"idle"},"connected":false,"notion":{"connected":true}})");
        QVERIFY(!model->connectedSource());
        // The presence of the count matters, not its size, so 0 pages is enough.
        fx.applyIndex(R"({"chunks":0,"refresh":{"state":"idle"},"connected":false,"notion":{"connected":true,"pages":0}})");
        QVERIFY(model->connectedSource());

        // Cleared search data counts as nothing connected.
        fx.applyIndex(R"({"chunks":0,"refresh":{"state":"idle"},"cleared":true,"notion":{"connected":true,"pages":4}})");
        // Cleared wins over the 4 reported pages.
        QVERIFY(fx.keeper()->cleared());
        QVERIFY(!model->connectedSource());

        // Practice on the sample data without any source.
        fx.applyIndex(R"({"chunks":0,"refresh":{"state":"idle"},"sample":{"ready":true,"questions":[]}})");
        QVERIFY(!model->connectedSource());
        // Practice needs either a connected source or ready sample data, so it can be possible
        // while connectedSource is false.
        QVERIFY(model->facts().practicePossible);
        // The dots follow the visible steps but leave out welcome. ask and meeting are among them
        // because practice is possible.
        QCOMPARE(model->dots(), (QList<S>{S::account, S::sources, S::listen, S::ask, S::meeting, S::done}));
    }

    // An example question answered on the island, then the practice steps left: the answer
    // goes, whichever way the guide leaves them (through the other practice step too, which
    // begins afresh as the page does on every step), and when the guide closes on them, as
    // the guide comes back over its place; it stays while the guide moves from one practice
    // step to the other, and an answer to a question of the user's own, asked before the
    // practice, stays too.
    void leavingThePracticePutsItsAnswerAway_data() {
        // Names the way out of the practice, matched by the branches at the end of the test.
        // "continue" and "later" have no branch of their own and share the last one.
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("ownQuestion");
        QTest::addColumn<bool>("putAway");
        QTest::newRow("back a step") << "back" << false << true;
        QTest::newRow("계속 on the meeting step, to the done step") << "continue" << false << true;
        QTest::newRow("나중에 on the meeting step") << "later" << false << true;
        QTest::newRow("on to the practice meeting") << "meeting" << false << false;
        QTest::newRow("나중에 twice, to the done step") << "later twice" << false << true;
        QTest::newRow("back through the meeting step") << "back through" << false << true;
        QTest::newRow("나중에 twice, the ask page loaded after the question") << "page late" << false << true;
        QTest::newRow("the guide closed on the ask step") << "closed" << false << true;
        QTest::newRow("a question of the user's own") << "back" << true << false;
        QTest::newRow("a question of the user's own, the guide closed") << "closed" << true << false;
    }
    void leavingThePracticePutsItsAnswerAway() {
        QFETCH(QString, road);
        QFETCH(bool, ownQuestion);
        QFETCH(bool, putAway);
        test::ConnectorViewsFixture fx;
        test::MeetingFixture f;
        // The replies are in place before the engine is declared ready on this port, so no request
        // can arrive ahead of them.
        f.server.on("GET", "/config", test::FakeHttpServer::Reply{200, test::engineConfig("ok")});
        f.server.on("POST", "/ask", test::reply({{"cards", QJsonArray{test::card("retry", 4)}}, {"shown", true},
                                                 {"low_confidence", false}, {"best_p", 0.8}}));
        f.server.on("POST", "/answer", test::reply({{"answer", "세 번까지 다시 시도해요 [1]"}, {"cited", QJsonArray{4}}}));
        f.engine.ready(f.server.port());
        // Ready sample data makes practice possible with no source connected; without it the ask
        // step would be hidden and go could not stay there.
        fx.applyIndex(R"({"chunks":0,"refresh":{"state":"idle"},"sample":{"ready":true,"questions":[
            {"text":"결제가 실패하면 몇 번 다시 시도해요?","use":"ask"}]}})");
        OnboardingModel::Services services;
        services.arguments = {"velmo"};
        services.clock = &f.clock;
        // Built by hand instead of with makeModel because it needs the fixture's clock. Being
        // declared after both fixtures, it is destroyed before the keeper and the meeting it
        // points to.
        auto model = std::make_unique<OnboardingModel>(fx.keeper(), services, defaults_.get());
        model->setMeeting(f.model.get());
        const QString question = QStringLiteral("결제가 실패하면 몇 번 다시 시도해요?");
        // True once the current card's answer is complete. The replies come over a socket, so the
        // tests poll this instead of checking right after asking.
        const auto answered = [&] {
            const std::optional<MeetingBlock> card = f.model->current();
            return card && card->answerDone;
        };

        if (ownQuestion) {
            model->askOnIsland(question);
            QVERIFY(test::waitUntil(answered));
            // Makes the user's own question older than the practice that begins next, so the two
            // can be told apart by time.
            f.clock.advance(1000);
        }
        model->go(S::ask);
        QCOMPARE(model->current(), S::ask);
        // A busy machine may load the step's page only after the first question was asked.
        const bool pageLate = road == "page late";
        // The late page takes the same way out as "later twice"; only the moment of beginPractice
        // differs, so the name is swapped and the call is left for after the question.
        if (pageLate)
            road = "later twice";
        else
            model->beginPractice();
        if (!ownQuestion) {
            model->askOnIsland(question);
            QVERIFY(test::waitUntil(answered));
            // Not checked for the late page, since its practice has not begun yet at this point.
            if (!pageLate)
                QCOMPARE(model->latest(S::ask), PracticeOutcome::answered);
        }
        if (pageLate) {
            // Practice now begins later than the question it should cover. The answer must still
            // be put away on leaving, so the start time alone cannot decide whose question it was.
            f.clock.advance(1000);
            model->beginPractice();
        }

        // Each practice step begins afresh as its page comes, a moment later.
        const auto arrive = [&](S step) {
            // Time passes before the step changes, so each fresh start of the practice is later
            // than the answer already on the island.
            f.clock.advance(1000);
            model->go(step);
            QCOMPARE(model->current(), step);
            if (step == S::ask || step == S::meeting)
                model->beginPractice();
        };
        if (road == "back") {
            model->go(S::listen);
        } else if (road == "later twice") {
            f.clock.advance(1000);
            model->later();
            QCOMPARE(model->current(), S::meeting);
            model->beginPractice();
            // Still within the practice: beginning the meeting step afresh must not take the ask
            // step's answer away.
            QVERIFY(f.model->current());
            model->later();
            QCOMPARE(model->current(), S::done);
        } else if (road == "back through") {
            // Visits both practice steps again before leaving, so the answer has outlived two
            // fresh starts when listen is reached.
            arrive(S::meeting);
            arrive(S::ask);
            QVERIFY(f.model->current());
            arrive(S::listen);
        } else if (road == "closed") {
            // Closing the guide does not change the step, so this is a separate way to put the
            // answer away from the moves above.
            model->guideClosed();
        } else if (road == "meeting") {
            // Ends on the other practice step, so the practice has not been left and the answer
            // stays.
            model->forward();
            QCOMPARE(model->current(), S::meeting);
        } else {
            model->go(S::meeting);
            QVERIFY(f.model->current());
            // Both calls lead from the meeting step to done and put the answer away.
            if (road == "continue")
                model->leavePractice();
            else
                model->later();
            QCOMPARE(model->current(), S::done);
        }
        // Compared in both directions: the card must be gone when putAway is true and still there
        // when it is false.
        QCOMPARE(!f.model->current().has_value(), putAway);
        // The island's display is checked apart from the current card, so an answer left on show
        // without its card would be noticed.
        QCOMPARE(f.model->shown().isAnswer(), !putAway);
    }

    // A source connected before the first launch whose first sync still runs as the ask
    // step opens: the step shows the practice material, and turns to the user's own
    // examples (their question prepared with the user's passages) as the sync ends, while
    // the step is still open, not only when the next step opens.
    void theExamplesTurnToTheSourceAsItsFirstSyncEnds() {
        test::ConnectorViewsFixture fx;
        test::MeetingFixture f;
        f.server.on("GET", "/config", test::FakeHttpServer::Reply{200, test::engineConfig("ok")});
        f.server.on("POST", "/ask", test::reply({{"cards", QJsonArray{test::card("run", 4)}}, {"shown", true},
                                                 {"low_confidence", false}, {"best_p", 0.8}}));
        f.engine.ready(f.server.port());
        // Two questions are marked for asking and one as spoken. Both reports below reuse this
        // text, so the sample stays ready throughout and the later switch is due to the source
        // alone.
        const std::string sample = R"("sample":{"ready":true,"questions":[{"text":"결제가 실패하면 몇 번 다시 시도해요?","use":"ask"},
            {"text":"환불은 며칠 걸려요?","use":"ask"},{"text":"결제 한도는 얼마예요?","use":"spoken"}]})";
        // Saved before the model exists, like a connection made before the first launch.
        fx.saveLinear();
        // Linear is connected but its sync is running and no issue count is reported, so it does
        // not count as a source yet.
        fx.applyIndex(R"({"chunks":0,"refresh":{"state":"running","step":"linear"},"linear":{"connected":true},)" + sample + "}");
        OnboardingModel::Services services;
        services.arguments = {"velmo"};
        services.clock = &f.clock;
        auto model = std::make_unique<OnboardingModel>(fx.keeper(), services, defaults_.get());
        model->setMeeting(f.model.get());
        model->go(S::ask);
        QCOMPARE(model->current(), S::ask);
        model->beginPractice();
        QVERIFY(test::waitUntil([&] { return model->examples().has_value(); }));
        QCOMPARE(model->fromSample(), std::optional<bool>(true));
        // The sample entry marked "spoken" is used as it stands.
        QCOMPARE(model->spokenLine(), QStringLiteral("결제 한도는 얼마예요?"));
        // The sample questions are shown without asking the engine about them first.
        QCOMPARE(f.requests("/ask").size(), size_t(0));

        // The engine ends the sync: the step, still open, takes the user's own examples.
        fx.applyIndex(R"({"chunks":40,"built_at":"2026-01-05","refresh":{"state":"done"},)"
                      R"("linear":{"connected":true,"issues":12},)" + sample + "}");
        // The report now has an issue count, so Linear counts as a source.
        QVERIFY(model->connectedSource());
        // Waits for all three together: the material has switched, the examples are there and the
        // checks are over. Stopping at the first would let the request count below be read while
        // it could still grow.
        QVERIFY2(test::waitUntil([&] { return model->fromSample() == std::optional<bool>(false) &&
                                              model->examples().has_value() && !model->checking(); }),
                 "the step kept the practice material after the sync ended");
        // These requests belong to preparing the user's own examples, since the count was 0 while
        // the sample was showing.
        QCOMPARE(f.requests("/ask").size(), size_t(6));
        QVERIFY(!model->examples()->contains(QStringLiteral("결제가 실패하면 몇 번 다시 시도해요?")));
        // For the user's own material the spoken line is composed with this closing phrase, where
        // the sample's line was taken whole.
        QVERIFY(model->spokenLine().endsWith(QStringLiteral(" 혹시 아는 분 있어요?")));
    }

    void previewPinsTheListeningState() {
        auto model = makeModel();
        QVERIFY(model->facts().micAuthorized);  // no permission on this desktop
        // An unknown name is refused through the return value.
        QVERIFY(!model->preview("bogus", QDateTime::currentDateTimeUtc()));
        QVERIFY(model->preview("probing", QDateTime::currentDateTimeUtc()));
        // A pinned preview reports a probe as running and started, though this test never starts
        // one.
        QVERIFY(model->pinned() && model->probing() && model->probeStarted());
        QVERIFY(model->heardVoice());
        QVERIFY(model->preview("nomic", QDateTime::currentDateTimeUtc()));
        // A new preview replaces the former one completely: nothing of the probe or the voice
        // heard under "probing" remains.
        QVERIFY(!model->micConnected() && !model->probeStarted() && !model->heardVoice());
        // No account server in this build: no sign-in task before it.
        QCOMPARE(model->leftovers().first().identifier(), QString("connectMic"));
        // Overrides the permission that this desktop otherwise reports as given, as checked at the
        // top of this test.
        QVERIFY(model->preview("denied", QDateTime::currentDateTimeUtc()));
        QVERIFY(!model->facts().micAuthorized);
    }
};

VELMO_TEST_CLASS(OnboardingModelTest)
#include "OnboardingModelTest.moc"
