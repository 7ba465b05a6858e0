// The listen step offscreen over the real guide model held in each named preview: what each
// row, note and box shows, the notice copied byte for byte, the probe's long note and its
// way out, and "계속" following the microphone only.
#include <QTest>
#include <qcoro/qcorotimer.h>

#include "connectors/views/AppActivation.h"
#include "design/DesignTypes.h"
#include "design/Motion.h"
#include "meeting/AttendeeNotice.h"
#include "onboarding/OnboardingActions.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/OnboardingTypes.h"
#include "platform/Clipboard.h"
#include "platform/UserDefaults.h"
#include "support/QuickStage.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

using namespace velmo;

namespace {

// Shows the ListenStep page over a real OnboardingModel whose services are small lambdas that
// record into this struct instead of touching the desktop. A test builds a Page, brings the model
// into a state, calls load(), and then reads the page through texts() and named() or clicks on it.
// Neither reader may be used before load(), which creates the stage. Clicks travel from the page
// to the model or to the actions object, and come back as recorded panes, starts and quits or as
// changed texts. The lambdas hold this, so a Page must stay where it was built.
struct Page {
    Page() {
        registerDesignTypes();
        registerOnboardingTypes();
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
        OnboardingModel::Services services;
        services.arguments = {"velmo"};
        services.micConnected = [this] { return micPlugged; };
        services.openPrivacy = [this](const QString& pane) { panes << pane; };
        // Nothing is launched: the program's name is kept and true reports a start that worked.
        services.startDetached = [this](const QString& program, const QStringList&) {
            started << program;
            return true;
        };
        services.quit = [this] { ++quits; };
        // The tone is heard a moment after the probe starts.
        services.probe = [](std::function<bool()>) -> QCoro::Task<CallAudioState> {
            // The 200 ms leave a span in which probing() is true, which stuckBoxButtons needs in
            // order to see the waiting row before the result.
            co_await QCoro::sleepFor(std::chrono::milliseconds(200));
            co_return CallAudioState::granted;
        };
        model = std::make_unique<OnboardingModel>(nullptr, std::move(services), defaults.get());
        // Copying runs the real notice code, so a test that clicks the copy button puts a
        // recording clipboard in place first.
        actions.onCopyNotice = [] { AttendeeNotice::copy(); };
    }
    void load() {
        stage = std::make_unique<test::QuickStage>(
            "import QtQuick\nimport Velmo.Onboarding\nListenStep {}\n",
            QVariantMap{{"model", QVariant::fromValue<QObject*>(model.get())},
                        {"actions", QVariant::fromValue<QObject*>(&actions)}},
            QSize(540, 560));
    }
    // Tests take a null result to mean that the item is not on show, as with the later button once
    // it has been used.
    QQuickItem* named(const QString& name) const { return stage->shown(name); }
    // Every text on show.
    QStringList texts() const {
        QStringList out;
        for (QQuickItem* item : test::QuickStage::treeBelow(stage->root())) {
            // The C++ class behind Text is private to Qt Quick, so it is matched by name;
            // inherits() also accepts types derived from it.
            if (!item->isVisible() || !item->inherits("QQuickText"))
                continue;
            // An item's opacity property does not include its parents', so a text with opacity 1
            // inside a parent with opacity 0 would pass on its own value. The walk up to the root
            // rules that out.
            bool shown = true;
            for (QQuickItem* p = item; p; p = p->parentItem())
                shown = shown && p->isVisible() && p->opacity() > 0;
            if (shown && !item->property("text").toString().isEmpty())
                out << item->property("text").toString();
        }
        return out;
    }

    // Read through the lambda at each call, so flipping it changes nothing on the page until the
    // model asks again.
    bool micPlugged = true;
    QStringList panes;
    QStringList started;
    int quits = 0;
    // Members are destroyed in reverse order: the stage first, then actions, model and defaults,
    // and the folder last. Keep this order, as the page points at the model and the actions, and
    // the model at the defaults.
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<OnboardingModel> model;
    OnboardingActions actions;
    std::unique_ptr<test::QuickStage> stage;
};

}  // namespace

class ListenStepViewTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before every data row as well as every test, and cleanup() runs even after a failed
    // check, so the shared setting does not leak into another test.
    void init() { Motion::shared().setForcedReduceMotion(true); }
    void cleanup() { Motion::shared().setForcedReduceMotion(false); }

    void previews_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");
        // False only for "new" and "denied". A missing microphone does not hold the user back, and
        // neither does call audio that is still being probed or was not heard.
        QTest::addColumn<bool>("canContinue");
        const QString later = "대면 회의만 쓸게요";
        const QString notice = "회의 전에 참석자에게 알려 주세요";
        const QString stuck = "확인음이 들리지 않았어요. 시스템 설정에서 Velmo의 시스템 오디오 녹음이 켜져 있는지 봐 주세요.";
        QTest::newRow("new") << "new" << QStringList{"켜기", later, "회의를 들을 준비를 해요", "녹음은 켤 때만 이 컴퓨터에 남아요."}
                             << QStringList{notice, stuck, "말해 보세요"} << false;
        QTest::newRow("on") << "on" << QStringList{"들려요", "소리가 들어와요", notice, "알릴 문구 복사"}
                            << QStringList{later, stuck, "켜기"} << true;
        QTest::newRow("nomic") << "nomic"
                               << QStringList{"마이크가 없어요", "연결된 마이크가 없어요. 마이크나 이어폰을 연결해 주세요.", "켜기",
                                              later}
                               << QStringList{notice, "말해 보세요"} << true;
        QTest::newRow("denied") << "denied"
                                << QStringList{"시스템 설정에서 켜기", "권한 창을 다시 띄우려면 Velmo를 다시 열어야 해요.",
                                               "Velmo 다시 열기"}
                                << QStringList{notice} << false;
        // The button that stops the wait must be absent here;
        // probeWithoutAnswerOffersToStopWaiting moves the start back in time to bring it out.
        QTest::newRow("probing") << "probing"
                                 << QStringList{"허용을 기다려요", "권한 창이 뜨면 허용을 눌러 주세요. 작은 확인음이 나요.",
                                                "들려요"}
                                 << QStringList{"그만 기다리기", notice} << true;
        QTest::newRow("stuck") << "stuck"
                               << QStringList{"다시 확인", stuck, "시스템 설정 열기", "권한 다시 받기", "진단 정보 복사", later}
                               << QStringList{notice} << true;
    }
    void previews() {
        QFETCH(QString, state);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);
        QFETCH(bool, canContinue);
        Page p;
        // The state is set before load(), so the page is built in it and does not have to change
        // over from another one.
        QVERIFY(p.model->preview(state));
        p.load();
        QVERIFY2(p.stage->ok(), qPrintable(p.stage->errors()));
        // The texts are collected once, without retrying, so the event loop gets a moment to run
        // first.
        QTest::qWait(20);
        const QStringList texts = p.texts();
        // The list is searched for whole strings: "켜기" is not found in "시스템 설정에서 켜기", so the short
        // label can be required or forbidden on its own.
        for (const QString& t : shown)
            QVERIFY2(texts.contains(t), qPrintable(t + " missing from " + texts.join(" | ")));
        for (const QString& t : hidden)
            QVERIFY2(!texts.contains(t), qPrintable(t + " shown"));
        QQuickItem* next = p.named("continue");
        QVERIFY(next);
        QCOMPARE(next->isEnabled(), canContinue);
        QCOMPARE(next->opacity(), canContinue ? 1.0 : 0.35);
    }

    // Later beats silent in the call row; the stuck box and the later note still show.
    void laterOverSilent() {
        Page p;
        QVERIFY(p.model->preview("stuck"));
        // Chosen on top of a silent result, so the row has two states to pick from: "지금 켜기" must
        // win over "다시 확인".
        p.model->callAudioLater();
        p.load();
        QVERIFY(p.stage->ok());
        const QStringList texts = p.texts();
        QVERIFY(texts.contains("지금 켜기"));
        QVERIFY(!texts.contains("다시 확인"));
        QVERIFY(texts.contains("원격 회의를 시작할 때 다시 알려 드릴게요."));
        QVERIFY(p.named("stuckBox"));
        // The stuck row of previews has no notice; the later choice brings it out and takes the
        // later button away.
        QVERIFY(p.named("notice"));
        QVERIFY(!p.named("laterButton"));
    }

    void laterButtonLeavesCallAudioForLater() {
        Page p;
        QVERIFY(p.model->preview("nomic"));
        p.load();
        QVERIFY(p.stage->ok());
        p.stage->click(p.named("laterButton"));
        QTRY_VERIFY(p.model->callAudioLaterChosen());
        QTRY_VERIFY(!p.named("laterButton"));
        QVERIFY(p.texts().contains("원격 회의를 시작할 때 다시 알려 드릴게요."));
        QVERIFY(p.named("notice"));
    }

    void noticeCopiedByteForByte() {
        // Declared before the page, so it is in place for both clicks and outlives everything that
        // could copy.
        ScopedRecordingClipboard clipboard;
        Page p;
        QVERIFY(p.model->preview("on"));
        p.load();
        QVERIFY(p.stage->ok());
        QQuickItem* copy = p.named("copyNotice");
        QVERIFY(copy);
        p.stage->click(copy);
        p.stage->click(copy);
        const QString notice = QStringLiteral(
            "Velmo가 이 회의를 듣고 있어요. 말소리를 받아써서, 질문이 나오면 사내 코드·문서에서 답이 적힌 곳을 찾아 제 화면에 띄워요.");
        QCOMPARE(clipboard->texts, (QStringList{notice, notice}));
        // 47 Hangul syllables of 3 bytes make 141, the middle dot adds 2, and "Velmo", 17 spaces
        // and 3 punctuation marks add 25: 168 in all.
        QCOMPARE(clipboard->last().toUtf8().size(), 168);
        QCOMPARE(copy->property("text").toString(), QStringLiteral("복사했어요"));
    }

    // The microphone unplugged while the user was in another program: coming back shows it.
    void activationChecksAgain() {
        Page p;
        // No preview here, since a preview freezes the permission fields and the new check would
        // change nothing.
        p.load();
        QVERIFY(p.stage->ok());
        QVERIFY(p.texts().contains("말해 보세요"));
        p.micPlugged = false;
        // Plays the user coming back to the application, which is what makes the model ask for the
        // microphone again.
        AppActivation::instance().fire();
        QTRY_VERIFY(p.texts().contains("마이크가 없어요"));
        QVERIFY(p.texts().contains("연결된 마이크가 없어요. 마이크나 이어폰을 연결해 주세요."));
        QVERIFY(p.named("continue")->isEnabled());
    }

    // The stuck box's three ways out reach the desktop's settings, a new check and the
    // clipboard.
    void stuckBoxButtons() {
        ScopedRecordingClipboard clipboard;
        Page p;
        // Set directly instead of through a preview, because the probe at the end has to move the
        // state on from silent to granted.
        p.model->setCallAudio(CallAudioState::silent);
        p.load();
        QVERIFY(p.stage->ok());
        QVERIFY(p.named("stuckBox"));
        p.stage->click(p.named("openSettings"));
        // Call audio leads to the screen capture pane; a refused microphone leads to
        // Privacy_Microphone instead.
        QCOMPARE(p.panes, QStringList{"Privacy_ScreenCapture"});
        p.stage->click(p.named("copyDiagnostics"));
        QCOMPARE(clipboard->texts, QStringList{p.model->diagnosticsText()});
        QCOMPARE(p.named("copyDiagnostics")->property("text").toString(), QStringLiteral("복사했어요"));
        p.stage->click(p.named("resetPermission"));
        // Checked without retrying: the probe must be marked as running by the time the click
        // returns, well inside the fake probe's 200 ms.
        QVERIFY(p.model->probing());
        QTRY_VERIFY(p.texts().contains("허용을 기다려요"));
        QVERIFY(!p.named("stuckBox"));
        QTRY_VERIFY(p.texts().contains("소리가 들어와요"));
        QCOMPARE(p.model->callAudio(), CallAudioState::granted);
    }

    // A refused microphone: "Velmo 다시 열기" starts the application again at this step.
    void reopenForARefusedMicrophone() {
        Page p;
        QVERIFY(p.model->preview("denied"));
        p.load();
        QVERIFY(p.stage->ok());
        QQuickItem* reopen = p.named("noteButton");
        QVERIFY(reopen);
        QCOMPARE(reopen->property("text").toString(), QStringLiteral("Velmo 다시 열기"));
        p.stage->click(reopen);
        // The fake start reports success, and the model is then expected to quit exactly once.
        QTRY_COMPARE(p.started.size(), 1);
        QTRY_COMPARE(p.quits, 1);
        // The step is kept at listen so that the reopened application comes back to this page.
        QCOMPARE(p.model->progress().step, OnboardingStep::listen);
    }

    // The meter runs while the page is shown and stops when it goes.
    void meterFollowsThePage() {
        Page p;
        p.load();
        QVERIFY(p.stage->ok());
        // Without a running meter the check after the reset would pass without proving anything.
        if (!p.model->meterRunning())
            QSKIP("no sound server to record from");
        // Only the stage goes; the model lives on in the Page, so the meter can only have stopped
        // because the page went away.
        p.stage.reset();
        QVERIFY(!p.model->meterRunning());
    }

    void probeWithoutAnswerOffersToStopWaiting() {
        Page p;
        // The start time is given as 31 seconds ago, so the long-wait note appears without the
        // test waiting that long.
        QVERIFY(p.model->preview("probing", QDateTime::currentDateTimeUtc().addSecs(-31)));
        p.load();
        QVERIFY(p.stage->ok());
        QTRY_VERIFY(p.texts().contains("권한 창이 안 보이면 다른 창 뒤에 있을 수 있어요. 시스템 설정에서 직접 켜도 돼요."));
        QQuickItem* stop = p.named("noteButton");
        QVERIFY(stop);
        QCOMPARE(stop->property("text").toString(), QStringLiteral("그만 기다리기"));
        p.stage->click(stop);
        QTRY_VERIFY(!p.model->probing());
    }
};

VELMO_TEST_CLASS(ListenStepViewTest)
#include "ListenStepViewTest.moc"
