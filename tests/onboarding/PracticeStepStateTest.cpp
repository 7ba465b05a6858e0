// What a practice step shows over the real guide model, and the recording of a success:
// only when the shown outcome turns into one, never on the first reading.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "onboarding/OnboardingModel.h"
#include "onboarding/PracticeStepState.h"
#include "platform/UserDefaults.h"
#include "support/TestMain.h"

using namespace velmo;
using S = OnboardingStep;
using PracticeState = OnboardingModel::Practice;

namespace {

// A real guide model with no index keeper, its progress kept in a temporary folder. Members are
// destroyed in reverse order, so the model goes before the defaults it was given by raw pointer,
// and the defaults go before their folder.
struct PracticeGuide {
    PracticeGuide() {
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
        OnboardingModel::Services services;
        services.arguments = {"velmo"};
        model = std::make_unique<OnboardingModel>(nullptr, std::move(services), defaults.get());
        OnboardingProgress p;
        p.step = S::ask;
        // All three steps start as skipped, so a recorded success shows up as entries leaving this
        // set.
        p.skipped = {S::sources, S::ask, S::meeting};
        model->setProgress(p);
    }
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<OnboardingModel> model;
};

}  // namespace

class PracticeStepStateTest : public QObject {
    Q_OBJECT
private slots:
    void successIsRecordedWhenItComes() {
        PracticeGuide g;
        PracticeStepState state;
        // The step is named before the model is attached, so the first reading is already the
        // meeting's. Without a name the state shows the ask step, as the last test relies on.
        state.setStepName("meeting");
        state.setModel(g.model.get());
        QCOMPARE(state.shown(), QStringLiteral("waiting"));
        QCOMPARE(state.mood(), QStringLiteral("listening"));
        QVERIFY(!state.canGoOn());
        QCOMPARE(state.playLabel(), QStringLiteral("들려주기"));
        QVERIFY(state.playEnabled());
        QCOMPARE(state.meetingKey(), QStringLiteral("|false"));
        // Attaching the model and reading "waiting" has recorded nothing.
        QCOMPARE(g.model->progress().skipped.size(), size_t(3));

        // A near match counts as a success too. The checks that follow don't spin the event loop,
        // so the state must take the change over within this call.
        g.model->setPracticed(S::meeting, PracticeState::near);
        QCOMPARE(state.shown(), QStringLiteral("near"));
        QVERIFY(state.canGoOn());
        QCOMPARE(state.playLabel(), QStringLiteral("다시 듣기"));
        QCOMPARE(state.status().value("text").toString(), QStringLiteral("확실한 답을 못 찾아서 가장 가까운 곳을 띄웠어요."));
        // Practising the meeting alone clears both practice steps: three skipped entries become
        // one, and sources stays.
        QCOMPARE(g.model->progress().skipped, std::set<S>{S::sources});
    }

    void mainArea_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QStringList>("examples");  // {"-"}: not chosen yet
        QTest::addColumn<QString>("area");
        const QStringList some{"이 프로젝트는 어떻게 실행해요?", "설치는 어떻게 해요?"};
        QTest::newRow("choosing") << "ask" << QStringList{"-"} << "choosing";
        QTest::newRow("questions") << "ask" << some << "questions";
        QTest::newRow("no questions still lists") << "ask" << QStringList{} << "questions";
        QTest::newRow("meeting line") << "meeting" << some << "meeting";
        QTest::newRow("meeting without a line") << "meeting" << QStringList{} << "";
        QTest::newRow("meeting choosing") << "meeting" << QStringList{"-"} << "choosing";
    }
    void mainArea() {
        QFETCH(QString, step);
        QFETCH(QStringList, examples);
        QFETCH(QString, area);
        PracticeGuide g;
        // "-" leaves the model's examples unset, which gives "choosing". An empty list is still
        // set, so it counts as chosen: the ask step then gives "questions" and the meeting step an
        // empty area.
        if (examples != QStringList{"-"})
            g.model->setExamples(examples);
        PracticeStepState state;
        state.setStepName(step);
        state.setModel(g.model.get());
        QCOMPARE(state.area(), area);
    }

    void anEarlierSuccessIsNotRecordedAgain() {
        PracticeGuide g;
        // The success is in the model before any state is attached, so the state meets it as its
        // first reading, not as a change.
        g.model->setPracticed(S::ask, PracticeState::answered);
        OnboardingProgress p = g.model->progress();
        // Put back after the success, so a recording made on attaching would be seen as these two
        // entries vanishing.
        p.skipped = {S::ask, S::meeting};
        g.model->setProgress(p);
        PracticeStepState state;
        state.setModel(g.model.get());
        QCOMPARE(state.shown(), QStringLiteral("answered"));
        QCOMPARE(state.mood(), QStringLiteral("happy"));
        // The parentheses keep the comma inside the braces from splitting the macro's arguments.
        QCOMPARE(g.model->progress().skipped, (std::set<S>{S::ask, S::meeting}));
    }
};

VELMO_TEST_CLASS(PracticeStepStateTest)
#include "PracticeStepStateTest.moc"
